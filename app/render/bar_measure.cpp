/*
 * Works out the horizontal spacing of one bar: the room before its first onset, the x of each
 * onset and the width the rhythm takes. measureBar lays the onsets on a grid taken from the
 * durations of one reference voice, then widens gaps where symbols would collide, compresses short
 * notes, and adds room for effects, lyrics and chord diagrams before tuplets are evened out. Each
 * stage starts from the positions the one before it left and pushes later onsets along, so the
 * order of the stages affects the result. The onset positions leave out the prefix, which is
 * returned beside them.
 */
#include "bar_measure.h"

#include "direction_texts.h"
#include "field_readers.h"
#include "internal/glyph_metrics.h"
#include "layout_rules.h"
#include "glyph_paths.h"
#include "small_sort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zoza {

using namespace layout;

namespace {

// The room an onset's symbols need on each side, relative to its x: the
// decorated defaults and the measured glyphs.
struct OnsetExtents
{
    // The default pair sets the normal distance between onsets, the measured pair the floor that
    // compression may not go below. Left values are negative, so a more negative value means more
    // room.
    double defaultLeft = -8;
    double defaultRight = 7;
    double measuredLeft = -8;
    double measuredRight = 7;
};

char headCharacter(const Note& note, int durationValue, const SpelledNote& spelled)
{
    // A percussion head wins over everything else, and a dead note wins over the duration. What
    // remains is chosen by duration, with quarters and shorter notes sharing the filled head.
    if (spelled.percussionHead != 0)
        return char(spelled.percussionHead);
    if (isDeadNote(note))
        return glyph::DeadHead;
    if (durationValue == 1)
        return glyph::WholeHead;
    if (durationValue == 2)
        return glyph::HalfHead;
    return glyph::FilledHead;
}

bool compactCommon(const Beat& beat, bool singleDigit)
{
    // An empty beat takes no room, so it must not keep the other beats of its tick from being
    // compact.
    if (isEmptyBeat(beat))
        return true;
    if (!singleDigit && beat.durationTicks >= ticksPerQuarter / 2)
        return false;
    if (beat.notes.size() != 1 || beat.isDotted || beat.strokeDirection != StrokeDirection::None ||
        beat.pickStroke != StrokeDirection::None)
        return false;
    const Note& note = beat.notes.front();
    return note.type == NoteType::Normal && note.fret >= 0 && (!singleDigit || note.fret <= 9) && !note.ghostNote &&
           note.slides.empty() && !note.grace && note.harmonicType == HarmonicType::None && note.trillFret < 0;
}

// Room before the first onset (prefix) and the fixed width it starts with.
void prefixRoom(const Track& track, int barIndex, bool notation, double& prefix, double& fixed)
{
    const Bar& bar = track.bars[size_t(barIndex)];
    const int key = std::clamp(bar.keySignature, -7, 7);
    double lead;
    if (barIndex == 0) {
        if (!notation)
            prefix = bar.isRepeatOpen ? mm(16.5) : mm(10.5);
        else if (track.isPercussionTrack)
            prefix = mm(16.3) + (bar.isRepeatOpen ? mm(6) : 0);
        else
            prefix = mm(11.3) + mm(5) + mm(1.75) * std::abs(key) + (bar.isRepeatOpen ? mm(6) : 0);
        // Without an opening repeat the first bar gets a further 1.75 mm that counts in the fixed
        // width but not in the prefix.
        lead = bar.isRepeatOpen ? prefix : prefix + mm(1.75);
    } else {
        const Bar& previous = track.bars[size_t(barIndex) - 1];
        const bool timeChanged = bar.numerator != previous.numerator || bar.denominator != previous.denominator;
        double base = timeChanged ? mm(10.5) : mm(5);
        if (bar.keySignature != previous.keySignature && notation && !track.isPercussionTrack) {
            const int before = std::clamp(previous.keySignature, -7, 7);
            // The number of accidentals to leave room for. A change to no accidentals cancels the
            // old ones, and a smaller signature of the same kind still needs the old count: from 4
            // sharps to 1 sharp gives 4, while from 3 flats to 2 sharps gives 2.
            int n = std::abs(key);
            if (key == 0)
                n = std::abs(before);
            else if ((key > 0) == (before > 0) && std::abs(before) > n)
                n = std::abs(before);
            // Replaces the base instead of adding to it, so the time change is counted again here.
            // From 4 sharps to 1 sharp with a new time signature: 7 + 5 + 5.5 = 17.5 mm.
            base = n * mm(1.75) + mm(5) + (timeChanged ? mm(5.5) : 0);
        }
        prefix = base + (bar.isRepeatOpen ? mm(4) : 0);
        lead = prefix;
    }
    fixed = lead + (bar.repeatClose > 0 ? mm(2) : 0);
}

// The compression factor of a gap of g ticks after `tick`: short notes keep
// only part of their room above the collision floor.
double compression(long long g, int tick, const std::vector<TupletSpan>& dotted, double P)
{
    // A factor of 1 means no compression. Returning early also keeps gaps of zero or less away
    // from the logarithm.
    if (g < 1)
        return 1;
    double k;
    const bool dottedTuplet = std::find(dotted.begin(), dotted.end(), TupletSpan{tick, int(g)}) != dotted.end();
    if (dottedTuplet && 2 * g < 6)
        k = 4;
    else
        k = std::log2(ticksPerQuarter / 2.0 / std::max(30.0, dottedTuplet ? 2.0 * double(g) / 3.0 : double(g)));
    // k counts how many times the gap must be doubled to reach half a quarter. A gap of a quarter
    // of a quarter has k = 1, so P = 1 keeps 2/3 of the spare room and P = 3 keeps none. A dotted
    // tuplet is judged by its undotted length, two thirds of the gap.
    if (k < 0)
        return 1;
    return std::clamp(1 - std::min(4.0, k) * P / 3, 0.0, 1.0);
}

bool hasNewFormatChord(const Beat& beat)
{
    // The object test comes first, so valueNewFormat is reached only with a chord that is an
    // object.
    return beat.chord.is_object() && valueNewFormat(beat.chord, false);
}

} // namespace

// Accepts any fret from 0 up, but only beats shorter than half a quarter. Neither this test nor
// the single-digit one implies the other.
bool isCompactBeat(const Beat& beat)
{
    return compactCommon(beat, false);
}

// Accepts any duration, but a fret of at most 9.
bool isCompactSingleDigitBeat(const Beat& beat)
{
    return compactCommon(beat, true);
}

// Gives all steps within a run of equal tuplet notes the width of the widest one and moves what
// follows by the growth. A run at x 0, 10, 24, 30 has steps 10, 14 and 6, so it becomes 0, 14, 28,
// 42; later onsets and the width grow by 12. The map must iterate in tick order.
void equalizeTupletSpacing(OnsetMap& onsetX, double& width, const std::set<std::pair<int, int>>& tuplets)
{
    if (tuplets.empty() || onsetX.size() < 2)
        return;
    std::vector<std::pair<int, double>> onsets(onsetX.begin(), onsetX.end());
    const size_t n = onsets.size();
    std::vector<double> placed(n);
    double shift = 0;
    placed[0] = onsets[0].second;
    size_t i = 0;
    while (i + 1 < n) {
        const int d = onsets[i + 1].first - onsets[i].first;
        // A step belongs to a tuplet only if a tuplet beat starts at this tick and lasts exactly
        // until the next onset. Other steps keep their width and are just moved.
        if (!tuplets.count({onsets[i].first, d})) {
            placed[i + 1] = onsets[i + 1].second + shift;
            ++i;
            continue;
        }
        size_t last = i + 1;
        while (last + 1 < n && onsets[last + 1].first - onsets[last].first == d &&
               tuplets.count({onsets[last].first, d}))
            ++last;
        double step = 0;
        for (size_t j = i; j < last; ++j)
            step = std::max(step, onsets[j + 1].second - onsets[j].second);
        const double first = onsets[i].second + shift;
        for (size_t j = i; j <= last; ++j)
            placed[j] = first + double(j - i) * step;
        // The chosen step is at least as wide as each step it replaces, so the shift can't shrink
        // and the onsets stay in order.
        shift = placed[last] - onsets[last].second;
        i = last;
    }
    size_t j = 0;
    for (auto& entry : onsetX)
        entry.second = placed[j++];
    width += shift;
}

namespace {

// The beats of one tick, a run of an array.
struct BeatRun
{
    // A half-open range that borrows its storage. The default, with both pointers null, is an
    // empty run that can be looped over.
    const Beat* const* first = nullptr;
    const Beat* const* last = nullptr;
    const Beat* const* begin() const { return first; }
    const Beat* const* end() const { return last; }
};

} // namespace

BarMeasure measureBar(const Track& track, int barIndex, const MeasureSettings& settings)
{
    const Bar& bar = track.bars[size_t(barIndex)];
    const Bar* next = size_t(barIndex) + 1 < track.bars.size() ? &track.bars[size_t(barIndex) + 1] : nullptr;
    const QString& family = settings.musicFontFamily;
    // A note spacing of 100 gives s = 1.4, and the clamp keeps s between 0.7 and 2.8. P runs from
    // 0, which switches compression off, to 3.
    const double s = std::clamp(settings.noteSpacing, 50, 200) * 1.4 / 100;
    const double P = std::clamp(settings.progressiveScaling, 0, 300) / 100.0;
    const long long barEnd = (long long)bar.start + bar.length;
    const double gap = defaultStaffGap;

    double prefix = 0, fixed = 0;
    prefixRoom(track, barIndex, settings.notation, prefix, fixed);

    // Beats, with the placeholder of the insertion point in its bar.
    std::vector<const Beat*> beats;
    beats.reserve(bar.beats.size() + 1);
    for (const Beat& beat : bar.beats)
        beats.push_back(&beat);
    // The placeholder goes in last, so at a shared tick it comes after the bar's own beats.
    const Beat* insertion = settings.insertionBar == barIndex ? settings.insertionBeat : nullptr;
    if (insertion)
        beats.push_back(insertion);
    // The beats at each tick, in the order they come: runs of one array
    // sorted by tick.
    std::vector<const Beat*> byTick(beats);
    sortStable(byTick.begin(), byTick.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });
    FlatMap<int, BeatRun> atTick;
    atTick.reserve(byTick.size());
    for (size_t k = 0; k < byTick.size();) {
        size_t end = k + 1;
        while (end < byTick.size() && byTick[end]->start == byTick[k]->start)
            ++end;
        // The runs point into byTick's storage, so byTick must not be changed while atTick is in
        // use.
        atTick.emplace(byTick[k]->start, BeatRun{byTick.data() + k, byTick.data() + end});
        k = end;
    }
    std::vector<const Beat*> voices[2];
    voices[0].reserve(beats.size());
    for (const Beat* beat : beats)
        if (!isEmptyBeat(*beat))
            voices[beat->voice == 1 ? 1 : 0].push_back(beat);

    // The reference voice holds the shortest note; it sets the grid.
    int reference = 0;
    // Starting at a quarter means that longer notes can't set the grid. A bar with nothing shorter
    // than a half note keeps d0 at a quarter and voice 0 as reference, even if that voice is
    // empty. When both voices share the shortest duration, the one with more beats wins.
    double d0 = ticksPerQuarter;
    for (int v = 0; v < 2; ++v) {
        for (const Beat* beat : voices[v]) {
            const double d = std::max(beat->durationTicks, 30);
            if (d < d0) {
                d0 = d;
                reference = v;
            } else if (d == d0 && v != reference && voices[v].size() > voices[reference].size()) {
                reference = v;
            }
        }
    }
    double u = d0 <= 120 ? 9.636 : d0 <= 240 ? 12.045 : d0 <= 480 ? 14.454 : 20.075;
    u *= s;
    // The exponent falls from 0.5 at P = 0 to 0.35 at P = 2 and above, so long notes gain less
    // over short ones. At P = 0 a beat twice as long as d0 gets about 1.41 times its room.
    const double e = 0.5 - 0.15 * std::min(1.0, 0.5 * P);
    // A bar's beats share a few durations: each one's room is raised to its
    // power once.
    std::array<std::pair<int, double>, 8> rooms;
    size_t roomsKnown = 0;
    auto room = [&](const Beat* beat) {
        const int ticks = std::max(beat->durationTicks, 30);
        for (size_t k = 0; k < roomsKnown; ++k)
            if (rooms[k].first == ticks)
                return rooms[k].second;
        const double made = std::pow(ticks / d0, e) * u;
        // Once the table is full, further durations are computed afresh each time; the result is
        // the same.
        if (roomsKnown < rooms.size())
            rooms[roomsKnown++] = {ticks, made};
        return made;
    };

    OnsetMap referenceX;
    referenceX.reserve(voices[reference].size() + 1);
    double w0 = u;
    if (voices[reference].empty()) {
        referenceX[bar.start] = 0;
    } else {
        double x = 0;
        for (const Beat* beat : voices[reference]) {
            referenceX.emplace(beat->start, x);
            x += room(beat);
        }
        w0 = x;
    }
    // Finds the x of any tick. A tick of the reference voice gives its own x and one before the
    // first gives 0. Others are interpolated, with the bar's end at w0 closing the last stretch:
    // between tick 0 at x 0 and tick 480 at x 20, tick 240 lands at 10.
    auto gridX = [&](int tick) {
        auto it = referenceX.lower_bound(tick);
        if (it != referenceX.end() && it->first == tick)
            return it->second;
        if (it == referenceX.begin())
            return 0.0;
        const auto before = std::prev(it);
        const long long t1 = it == referenceX.end() ? barEnd : it->first;
        const double x1 = it == referenceX.end() ? w0 : it->second;
        // The divisor is at least 1, which covers a last reference onset that lies at or beyond
        // the end of the bar.
        const double fraction =
            std::clamp(double(tick - before->first) / double(std::max(1LL, t1 - before->first)), 0.0, 1.0);
        return before->second + (x1 - before->second) * fraction;
    };

    OnsetMap onsetX;
    onsetX.reserve(beats.size());
    double W = w0;
    for (const Beat* beat : beats) {
        if (isEmptyBeat(*beat))
            continue;
        const double x = gridX(beat->start);
        onsetX.emplace(beat->start, x);
        W = std::max(W, x + room(beat));
    }
    // From here on there is at least one onset. The code below relies on this when it reads index
    // 0 and count - 1.
    if (onsetX.empty())
        onsetX[bar.start] = 0;
    if (insertion) {
        for (const Beat& beat : bar.beats)
            if (!isEmptyBeat(beat) && beat.start == insertion->start) {
                // The placeholder shares its tick with a real beat, so the bar keeps at least 15
                // after that onset. The real beat has already entered the tick, so the lookup adds
                // nothing to the map.
                W = std::max(W, onsetX[insertion->start] + 15);
                break;
            }
    }

    // Accidentals and clustered heads of standard notation push the onset's
    // left edge out.
    FlatMap<int, double> accidentalLeft;
    if (settings.notation && !track.isPercussionTrack) {
        std::vector<const Beat*> noted;
        noted.reserve(bar.beats.size());
        // Rests are left out, which also keeps the average of the head positions from dividing by
        // zero.
        for (const Beat& beat : bar.beats)
            if (!isEmptyBeat(beat) && !beat.notes.empty())
                noted.push_back(&beat);
        // Accidentals hold for the rest of the bar, so the beats of both voices have to be taken
        // in time order.
        sortStable(noted.begin(), noted.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });
        const bool secondVoice = hasSecondVoice(bar);
        FlatMap<int, int> alteration; // staff position -> alteration in force
        alteration.reserve(noted.size() * 2);
        struct Head
        {
            double y;
            const Note* note;
            SpelledNote spelled;
        };
        std::vector<Head> heads;
        for (const Beat* beat : noted) {
            heads.clear();
            double sum = 0;
            for (const Note& note : beat->notes) {
                const SpelledNote spelled = spellPitch(track, note, bar.keySignature);
                const double y = staffY(spelled.position, track.clefTranspose, gap);
                heads.push_back({y, &note, spelled});
                sum += y;
            }
            sortStable(heads.begin(), heads.end(), [](const Head& a, const Head& b) { return a.y < b.y; });
            // A direction set on the beat comes first, then the rule for two voices. Otherwise the
            // average head position decides: on or below the middle line, at 2 gaps, the stem goes
            // up.
            bool up;
            if (beat->beamDirection != VoiceDirection::Automatic)
                up = beat->beamDirection == VoiceDirection::Up;
            else if (secondVoice)
                up = beat->voice == 0;
            else
                up = sum / double(heads.size()) >= 2 * gap;

            double left = 0;
            bool previousDisplaced = false;
            for (size_t i = 0; i < heads.size(); ++i) {
                // Heads this close can't share a column, so every other one moves to the far side
                // of the stem. In a cluster at y 0, 3.5 and 7 only the middle head is displaced.
                const bool displaced = i > 0 && heads[i].y - heads[i - 1].y <= 3.515 && !previousDisplaced;
                previousDisplaced = displaced;
                const Note& note = *heads[i].note;
                const QRectF box = headBounds(family, headCharacter(note, beat->durationValue, heads[i].spelled),
                                              note.harmonicType != HarmonicType::None, beat->durationValue);
                const double shift = displaced ? (up ? box.width() : -box.width()) : 0;
                left = std::min(left, shift + box.left());
            }
            for (const Head& head : heads) {
                if (isTieNote(*head.note))
                    continue;
                const int position = head.spelled.position;
                auto it = alteration.find(position);
                // The first time a staff position comes up, the key signature says what is in
                // force there. Adding 7 before the second remainder keeps negative positions in 0
                // to 6: -1 becomes 6.
                if (it == alteration.end())
                    it = alteration.emplace(position, keySignatureAccidental(((position % 7) + 7) % 7, bar.keySignature))
                             .first;
                if (it->second == head.spelled.alteration)
                    continue;
                const int a = head.spelled.alteration;
                const char sign = a > 0 ? glyph::Sharp : (a == 0 ? glyph::Natural : glyph::Flat);
                const double edge = left - 1.5 - glyphBounds(family, sign, 22.5).width();
                auto [slot, inserted] = accidentalLeft.emplace(beat->start, edge);
                if (!inserted)
                    slot->second = std::min(slot->second, edge);
                // Recorded so that the next note with the same alteration at this position needs
                // no sign, while a different one does.
                it->second = a;
            }
        }
    }

    // Room each onset's symbols need.
    const size_t count = onsetX.size();
    std::vector<int> ticks;
    std::vector<double> x;
    ticks.reserve(count);
    x.reserve(count);
    // ticks, x, extents and placed share one index, the order of onsetX. No onset may be added to
    // or taken from the map until the positions are written back.
    for (const auto& [tick, position] : onsetX) {
        ticks.push_back(tick);
        x.push_back(position);
    }
    std::vector<OnsetExtents> extents(count);
    for (size_t i = 0; i < count; ++i) {
        OnsetExtents& ext = extents[i];
        const auto group = atTick.find(ticks[i]);
        const BeatRun here = group == atTick.end() ? BeatRun{} : group->second;
        const bool singleDigits = std::all_of(here.begin(), here.end(), [](const Beat* b) { return isCompactSingleDigitBeat(*b); });
        const bool compact = std::all_of(here.begin(), here.end(), [](const Beat* b) { return isCompactBeat(*b); });
        // Single digits may move closer together when the spacing is tight. At s = 0.7 the sides
        // shrink from -8 and 7 to -6.8 and 6.1.
        if (singleDigits && s < 1) {
            ext.defaultLeft = -8 + 4 * (1 - s);
            ext.defaultRight = 7 - 3 * (1 - s);
        }
        for (const Beat* beat : here) {
            if (isEmptyBeat(*beat))
                continue;
            if (beat->strokeDirection != StrokeDirection::None)
                ext.defaultLeft = std::min(ext.defaultLeft, -10.5);
            if (beat->pickStroke != StrokeDirection::None) {
                ext.defaultLeft = std::min(ext.defaultLeft, -15.0);
                ext.defaultRight = std::max(ext.defaultRight, 15.0);
            }
            for (const Note& note : beat->notes) {
                if (note.fret > 9)
                    ext.defaultRight = std::max(ext.defaultRight, 9.0);
                if (note.grace)
                    ext.defaultLeft = std::min(ext.defaultLeft, -19.0);
            }
        }
        ext.measuredLeft = ext.defaultLeft;
        ext.measuredRight = ext.defaultRight;
        // The real glyph bounds replace the defaults only when every beat of the tick is compact;
        // otherwise the floor equals the default room.
        if (P > 0 && compact) {
            double left = 0, right = 0;
            for (const Beat* beat : here) {
                if (isEmptyBeat(*beat))
                    continue;
                for (const Note& note : beat->notes) {
                    const QRectF digits = fretBounds(family, note.fret);
                    left = std::min(left, digits.left() - 0.65);
                    right = std::max(right, digits.right() + 0.65);
                    if (!settings.notation)
                        continue;
                    const SpelledNote spelled = spellPitch(track, note, bar.keySignature);
                    const double y = staffY(spelled.position, track.clefTranspose, gap);
                    const QRectF head = headBounds(family, headCharacter(note, beat->durationValue, spelled), false,
                                                   beat->durationValue);
                    // From one gap outside the staff a head has ledger lines, which stick out on
                    // both sides and need the wider margin.
                    const double margin = (y <= -gap || y >= 5 * gap) ? 2.65 : 0.65;
                    left = std::min(left, head.left() - margin);
                    right = std::max(right, head.right() + margin);
                }
            }
            ext.measuredLeft = left;
            ext.measuredRight = right;
        }
        // Applied after the measuring, which overwrites measuredLeft and would otherwise lose the
        // accidental.
        const auto accidental = accidentalLeft.find(ticks[i]);
        if (accidental != accidentalLeft.end()) {
            ext.defaultLeft = std::min(ext.defaultLeft, accidental->second);
            ext.measuredLeft = std::min(ext.measuredLeft, accidental->second);
        }
    }

    // Gaps between onsets: at least the collision room, short notes
    // compressed towards the floor.
    std::vector<TupletSpan> dotted;
    std::set<std::pair<int, int>> tuplets;
    for (const Beat* beat : beats) {
        if (isEmptyBeat(*beat) || beat->durationTicks <= 0 || !isTupletBeat(*beat))
            continue;
        tuplets.emplace(beat->start, beat->durationTicks);
        if (beat->isDotted)
            dotted.push_back({beat->start, beat->durationTicks});
    }
    // Stays at 0.75 up to s = 1 and then grows: s = 1.4 gives 7.05.
    const double clearance = 0.75 + 15.75 * std::max(0.0, s - 1);
    std::vector<double> placed(count);
    placed[0] = x[0];
    for (size_t i = 1; i < count; ++i) {
        const long long g = (long long)ticks[i] - ticks[i - 1];
        const double minimum = clearance + extents[i - 1].defaultRight - extents[i].defaultLeft;
        const double floor = std::max(0.75, extents[i - 1].measuredRight - extents[i].measuredLeft + 0.75);
        double step = std::max(minimum, x[i] - x[i - 1]);
        const double c = compression(g, ticks[i - 1], dotted, P);
        // Only the part above the floor is scaled, so symbols still can't collide. With the
        // default sides and s = 1.4, the minimum is 22.05 and the floor 15.75; a factor of 2/3
        // gives 6.3 x 2/3 + 15.75 = 19.95.
        if (c != 1)
            step = std::max(0.0, step - floor) * c + floor;
        placed[i] = placed[i - 1] + step;
    }
    {
        const size_t last = count - 1;
        // The room from the last onset to the end of the bar follows the same scheme, with the
        // bar's end in place of a next onset and at least 2 kept clear after the last symbol.
        const double floor = std::max(2.0, extents[last].measuredRight + 2);
        const long long g = barEnd - ticks[last];
        const double t0 = W - x[last];
        double tail = t0;
        const double c = compression(g, ticks[last], dotted, P);
        if (c != 1)
            tail = std::max(0.0, t0 - floor) * c + floor;
        if (P > 0) {
            tail = std::max(tail, floor);
            // A last note of at least half a quarter leaves more blank space than needed, so some
            // is trimmed. At most half of the excess over the floor goes: with a tail of 30, a
            // floor of 10 and P = 1, no more than 10, and never more than 3.25 mm.
            if (count >= 2 && g >= ticksPerQuarter / 2 && tail > floor)
                tail -= std::min(P, 1.0) * std::min((tail - floor) / 2, mm(3.25));
        }
        W = placed[last] + tail;
    }
    {
        // Keeps 4 clear in front of the first onset's leftmost symbol. A grace note reaching to
        // -19 needs a prefix of 23, and the fixed width grows by the same amount.
        const double need = 4 - std::min(extents[0].defaultLeft, extents[0].measuredLeft);
        if (prefix < need) {
            fixed += need - prefix;
            prefix = need;
        }
    }

    // Room for effects above the staff and for lyric syllables.
    {
        double shift = 0;
        const double widthBefore = W;
        // Kept apart from placed because the lyric check below compares positions from before any
        // shift.
        std::vector<double> shifted(count);
        for (size_t i = 0; i < count; ++i) {
            shifted[i] = placed[i] + shift;
            const auto group = atTick.find(ticks[i]);
            double need = 0;
            if (group != atTick.end()) {
                bool bend = false, trill = false, harmonic = false;
                for (const Beat* beat : group->second) {
                    if (isEmptyBeat(*beat))
                        continue;
                    bend = bend || !beat->tremoloBar.empty();
                    for (const Note& note : beat->notes) {
                        bend = bend || !note.bend.empty();
                        trill = trill || note.trillFret >= 0;
                        harmonic = harmonic || note.harmonicType != HarmonicType::None;
                    }
                    if (beat->wahDisplay || beat->wahValue == -2)
                        need = std::max(need, 60.0);
                    else if (beat->wahValue != -1)
                        need = std::max(need, 12.0);
                }
                // Effects share the room, so the largest need counts and not the sum.
                need = std::max(need, bend ? 25.0 : trill ? 22.0 : harmonic ? 8.0 : 0.0);
            }
            if (settings.lyricWidths) {
                const auto lyric = settings.lyricWidths->find(ticks[i]);
                if (lyric != settings.lyricWidths->end()) {
                    // The room the syllable already has, up to the next onset or the end of the
                    // bar. A syllable 40 wide with 30 available needs 40 + 6 - 30 = 16 more.
                    const double room = (i + 1 < count ? placed[i + 1] : widthBefore) - placed[i];
                    need = std::max(need, lyric->second + 6 - room);
                }
            }
            // Added after this onset has been placed, so the extra room opens behind it and moves
            // only the onsets that follow.
            shift += need;
        }
        placed = std::move(shifted);
        W += shift;
    }

    // Chord diagrams drawn in the score keep their distance.
    if (settings.chordDiagrams) {
        const double distance = (track.stringCount - 1) * 1.25 * mm(1.2) + 16;
        double shift = 0;
        // Far enough to the left that the first diagram can't fall short of the distance.
        double previous = -1e9;
        for (size_t i = 0; i < count; ++i) {
            // Comes before the tests that skip an onset, so onsets without a diagram move along
            // with the rest.
            placed[i] += shift;
            const auto group = atTick.find(ticks[i]);
            if (group == atTick.end())
                continue;
            if (std::none_of(group->second.begin(), group->second.end(),
                             [](const Beat* b) { return hasNewFormatChord(*b); }))
                continue;
            const double shortfall = distance - (placed[i] - previous);
            if (shortfall > 0) {
                placed[i] += shortfall;
                shift += shortfall;
            }
            previous = placed[i];
        }
        W += shift;
    }

    {
        size_t i = 0;
        for (auto& entry : onsetX)
            entry.second = placed[i++];
    }
    // Runs once all other room has been given out, since later changes to single gaps would make
    // the tuplets uneven again. It works on onsetX, so the positions have to be written back
    // first.
    equalizeTupletSpacing(onsetX, W, tuplets);

    if (!bar.fromDirection.empty()) {
        const double n = double(QString::fromStdString(shortDirectionText(bar.fromDirection)).size());
        // The text is estimated at 7 per character plus 24, and whatever the rhythm doesn't cover
        // goes into the fixed width. Ten characters need 94, so with W = 60 the fixed width is at
        // least 34. Counting in a QString avoids counting the bytes of non-ASCII letters.
        fixed = std::max(fixed, 7 * n + 24 - W);
    }
    // A marker or a change of key in the next bar also gets the 4 extra, not just a double bar set
    // on this one.
    if (bar.hasDoubleBar ||
        (next && (next->hasMarker || !next->markerTitle.empty() || next->keySignature != bar.keySignature ||
                  next->keyMinor != bar.keyMinor)))
        fixed += 4;

    BarMeasure measure;
    measure.fixedWidth = fixed;
    measure.prefixWidth = prefix;
    measure.rhythmicWidth = W;
    measure.onsetX = std::move(onsetX);
    measure.dottedTuplets = std::move(dotted);
    return measure;
}

} // namespace zoza
