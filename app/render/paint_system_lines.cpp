// Lines that run along a staff over a run of beats: the wavy vibrato lines
// (note vibrato and the wider beat vibrato), the octave signs with their
// dashed extensions, "P.M." for palm muting and "let ring".

#include "score_page.h"

#include "internal/text_metrics.h"

#include "drawing_recorder.h"
#include "glyph_paths.h"
#include "layout_rules.h"
#include "small_sort.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace zoza;
using namespace zoza::layout;

namespace {

// Made once per thread: every bar's "let ring" asks for it.
const QFont& italicTimes()
{
    // The reference returned stays valid for as long as the thread that made it, so it must not be
    // handed to another thread that may outlive this one.
    thread_local const QFont font = [] {
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(10);
        font.setItalic(true);
        return font;
    }();
    return font;
}

// The square cap adds half the pen width, 0.35, beyond each end. A dashed line and the hook at its
// end therefore meet in a filled corner.
QPen dashPen(const QColor& color, Qt::PenStyle style)
{
    return QPen(QBrush(color), 0.7, style, Qt::SquareCap, Qt::BevelJoin);
}

// The end is exclusive: a beat that follows without a gap starts at exactly this tick. The start
// is widened before the addition, so the sum is made in 64 bits.
qint64 beatEnd(const Beat& beat)
{
    return qint64(beat.start) + beat.durationTicks;
}

// One muted note is enough for the whole beat. A beat without notes gives false, so a rest ends a
// run of palm muting.
bool palmMuted(const Beat& beat)
{
    return std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.palmMute; });
}

} // namespace

// Run indices in the result count within its own entry lists, which begin at the first bar taken
// and not at the start of the system. They can't be used with the lists of another result.
std::shared_ptr<const ScorePage::SystemLines> ScorePage::systemLines(int index, int fromBar, int toBar)
{
    // The bars asked for, and as many beside them as the runs crossing
    // their ends reach into: the run of a line is found whole.
    const std::vector<BarLayout>& all = systemBars[size_t(index)];
    // The binary search needs the system's bars in ascending order. The second search starts where
    // this one ended, so the range can be empty but never reversed.
    auto from = std::partition_point(all.begin(), all.end(),
                                     [&](const BarLayout& layout) { return layout.bar < fromBar; });
    auto to =
        std::partition_point(from, all.end(), [&](const BarLayout& layout) { return layout.bar <= toBar; });
    // Each pass builds the lines anew from a wider range: 2 more bars on each side, then 4, then
    // 8. Doubling keeps the number of passes small even when a run crosses the whole system.
    for (std::ptrdiff_t reach = 2;; reach *= 2) {
        std::shared_ptr<const SystemLines> lines = systemLines(int(index), from, to);
        // A run that begins at the first beat of the bars taken may have
        // begun before them, one that ends at the last may run on.
        const bool open = std::any_of(lines->runs.begin(), lines->runs.end(), [&](const LineRun& run) {
            // The same choice of list as in the builder's add(): a run's indices mean nothing in
            // the other list, since the two are ordered differently.
            const auto& list =
                run.kind == LineRun::Vibrato ? lines->vibrato[run.voice] : lines->positions[run.voice];
            // Touching the edge counts as open even if the run really ends there, which costs one
            // more pass at most per widening. With 6 entries, a run over 3 to 5 is open as long as
            // bars follow.
            return (from != all.begin() && run.first == 0) ||
                   (to != all.end() && run.last + 1 == list.size());
        });
        // A run may still touch an edge when the whole system is taken. The second half of the
        // test ends the loop then.
        if (!open || (from == all.begin() && to == all.end()))
            return lines;
        // The step is cut to the bars that are left on each side, so neither iterator leaves the
        // vector.
        from = from - std::min(reach, from - all.begin());
        to = to + std::min(reach, all.end() - to);
    }
}

// Builds entries and runs for the bars in [from, to). The entries point at the beats and bars of
// the score instead of copying them, so the result holds only until those vectors change.
std::shared_ptr<const ScorePage::SystemLines>
ScorePage::systemLines(int index, std::vector<BarLayout>::const_iterator from,
                       std::vector<BarLayout>::const_iterator to)
{
    auto lines = std::make_shared<SystemLines>();
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const auto layouts = [&] {
        struct Range {
            std::vector<BarLayout>::const_iterator first, last;
            auto begin() const { return first; }
            auto end() const { return last; }
        };
        return Range{from, to};
    }();

    // Every beat with content per voice, in bar order, with the two limits
    // and its vibrato.
    std::vector<LineEntry>* vibratoEntries = lines->vibrato;
    std::vector<LineEntry>* positions = lines->positions;
    const std::shared_ptr<const TrackDecorations> decorations = trackDecorations(t);
    std::vector<const Beat*> beats;
    for (const BarLayout& layout : layouts) {
        // Layouts whose bar number is negative or beyond this track's bars add no entries. The
        // sign is tested first because the cast would turn a negative number into a huge one.
        if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
            continue;
        const Bar& bar = track.bars[size_t(layout.bar)];
        const double barX = systemLeft + layout.x;
        // False both without decorations and when they don't hold for this bar. The beats then
        // count as having no vibrato, and the pointer is not used below.
        const bool held = decorations && decorations->vibrato.holds(size_t(layout.bar), bar);
        for (int voice = 0; voice < 2; ++voice) {
            beats.clear();
            for (const Beat& beat : bar.beats)
                if (beat.voice == voice && !isEmptyBeat(beat))
                    beats.push_back(&beat);
            // A stable sort: beats of one voice with the same start keep the order they have in
            // the bar.
            sortStable(beats.begin(), beats.end(),
                             [](const Beat* a, const Beat* b) { return a->start < b->start; });
            for (const Beat* beat : beats) {
                // A beat whose start has no onset in the layout is put at the start of the bar's
                // content.
                const auto onset = layout.onsetX.find(beat->start);
                const double x = barX + (onset != layout.onsetX.end() ? onset->second : layout.contentStart);
                // The low byte stands for note vibrato, the high byte for beat vibrato: 0x0100
                // sets just the wide flag. The beat's index comes from pointer subtraction, which
                // works because the list holds pointers into bar.beats and not copies.
                const std::uint16_t vibrato =
                    held ? decorations->vibrato.at(size_t(layout.bar), bar, size_t(beat - bar.beats.data()))
                         : 0;
                const bool noteVibrato = (vibrato & 0xff) != 0;
                const bool beatVibrato = (vibrato >> 8) != 0;
                vibratoEntries[voice].push_back(
                    {beat, &bar, layout.bar, x, barX + layout.width - 7, noteVibrato, beatVibrato});
                // The limit here is 5 before the next onset in the bar, while the vibrato entry
                // above runs to 7 before the bar's end. With barX 100, width 200 and the next
                // onset at 80, the two limits are 175 and 293.
                const auto next = layout.onsetX.upper_bound(beat->start);
                positions[voice].push_back(
                    {beat, &bar, layout.bar, x,
                     next != layout.onsetX.end() ? barX + next->second - 5 : barX + layout.width - 7,
                     noteVibrato, beatVibrato});
            }
        }
    }
    // Palm muting and octave signs are gathered from left to right. Entries with an equal x keep
    // their order in time, thanks to the stable sort. The vibrato lists stay in bar order.
    for (int voice = 0; voice < 2; ++voice)
        sortStable(positions[voice].begin(), positions[voice].end(),
                         [](const LineEntry& a, const LineEntry& b) { return a.x < b.x; });

    // Both ends are inclusive, and first must be a valid index. The bar range is taken over all
    // entries of the run, as a list sorted by x need not be sorted by bar; painting uses it to
    // decide whether the run is drawn.
    const auto add = [&](LineRun::Kind kind, int voice, bool wide, size_t first, size_t last) {
        const std::vector<LineEntry>& list =
            kind == LineRun::Vibrato ? vibratoEntries[voice] : positions[voice];
        int low = list[first].bar;
        int high = low;
        for (size_t k = first; k <= last; ++k) {
            low = std::min(low, list[k].bar);
            high = std::max(high, list[k].bar);
        }
        lines->runs.push_back({kind, voice, wide, first, last, low, high});
    };

    // Vibrato lines: note vibrato, then beat vibrato, per voice.
    for (int voice = 0; voice < 2; ++voice) {
        const std::vector<LineEntry>& entries = vibratoEntries[voice];
        // The two passes are independent: a beat with both flags lands in a narrow run and in a
        // wide one.
        for (int wide = 0; wide < 2; ++wide) {
            auto flag = [&](const LineEntry& e) { return wide ? e.beatVibrato : e.noteVibrato; };
            size_t i = 0;
            while (i < entries.size()) {
                if (!flag(entries[i])) {
                    ++i;
                    continue;
                }
                size_t last = i;
                while (last + 1 < entries.size()) {
                    const Beat& previous = *entries[last].beat;
                    const Beat& next = *entries[last + 1].beat;
                    // One tied note on a string that the previous beat also plays is enough to
                    // join the two beats.
                    bool tied = false;
                    for (const Note& n : next.notes)
                        if (isTieNote(n))
                            for (const Note& p : previous.notes)
                                tied = tied || p.string == n.string;
                    // The next beat must carry the flag, start exactly where the previous one
                    // ends, and be tied to it. A beat at 0 lasting 480 is continued by a tied one
                    // at 480; a struck note there begins a line of its own.
                    if (!flag(entries[last + 1]) || next.start != beatEnd(previous) || !tied)
                        break;
                    ++last;
                }
                add(LineRun::Vibrato, voice, wide != 0, i, last);
                // The entry that broke the run is tested again as a possible start. As last is at
                // least i, the loop moves on each time.
                i = last + 1;
            }
        }
    }

    // Palm muting: over each run of muted beats.
    for (int voice = 0; voice < 2; ++voice) {
        const std::vector<LineEntry>& list = positions[voice];
        std::optional<size_t> first;
        size_t last = 0;
        bool wideVibrato = false;
        // Ends the open run, if there is one, and clears its state, so it may be called at any
        // point. Clearing the flag keeps the wide vibrato of one run from raising the next.
        auto close = [&] {
            if (first)
                add(LineRun::PalmMute, voice, wideVibrato, *first, last);
            first.reset();
            wideVibrato = false;
        };
        for (size_t k = 0; k < list.size(); ++k) {
            const LineEntry& entry = list[k];
            if (!palmMuted(*entry.beat)) {
                close();
                continue;
            }
            // Beats that touch or overlap stay together. After a muted beat that ends at 960, one
            // at 960 continues the run, while one at 1200 closes it and opens the next.
            if (first && beatEnd(*list[last].beat) < entry.beat->start)
                close();
            if (!first)
                first = k;
            last = k;
            // Set after any close above, so it belongs to the run this entry is in. One beat with
            // wide vibrato raises the whole "P.M." mark from 10 to 40 above the tablature.
            wideVibrato = wideVibrato || entry.beatVibrato;
        }
        close();
    }

    // Octave signs over or under the staff.
    bool octaves = false;
    // Looked up beforehand because finding the height of the signs walks through the notation of
    // every bar in the system.
    for (const auto& list : lines->positions)
        for (const LineEntry& entry : list)
            octaves = octaves || entry.beat->octave != Octave::None;
    if (octaves) {
        // Measured over the whole system and not just the bars taken, so the signs stand at the
        // same height whichever bars were asked for.
        lines->octaveLines = octaveSignLines(index);
        for (int voice = 0; voice < 2; ++voice) {
            const std::vector<LineEntry>& list = positions[voice];
            std::optional<size_t> first;
            size_t last = 0;
            Octave kind = Octave::None;
            auto close = [&] {
                if (first)
                    add(LineRun::Octave, voice, false, *first, last);
                first.reset();
                kind = Octave::None;
            };
            for (size_t k = 0; k < list.size(); ++k) {
                const Octave octave = list[k].beat->octave;
                if (octave == Octave::None) {
                    close();
                    continue;
                }
                // A change of sign ends the run as a gap does, so all beats of a run share one
                // octave. Closing clears first, and the block below then opens a run with the new
                // sign.
                if (first && (octave != kind || beatEnd(*list[last].beat) < list[k].beat->start))
                    close();
                if (!first) {
                    first = k;
                    kind = octave;
                }
                last = k;
            }
            close();
        }
    }
    return lines;
}

void ScorePage::paintSystemLines(QPainter* painter, int index)
{
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const double staffTop = system.staffTop;
    const double tabTop = system.tabTop;
    const double gap = staffLineGap;
    const QColor ink = textColor;
    const std::shared_ptr<const SystemLines> lines = placedSystemLines(index);

    painter->save();
    painter->setPen(ink);
    const QFont& font = italicTimes();
    for (const LineRun& run : lines->runs) {
        if (!placingBars(run.firstBar, run.lastBar))
            continue;
        const std::vector<LineEntry>& entries =
            run.kind == LineRun::Vibrato ? lines->vibrato[run.voice] : lines->positions[run.voice];
        const LineEntry& first = entries[run.first];
        const LineEntry& last = entries[run.last];
        switch (run.kind) {
        case LineRun::Vibrato: {
            // Y grows downwards. Both heights start at their lowest place and can only move up, so
            // the one straight line clears every beat of the run.
            double yn = staffTop - 15;
            double yt = tabTop - 16;
            bool noteVibratoToo = false;
            for (size_t k = run.first; k <= run.last; ++k) {
                const Beat& beat = *entries[k].beat;
                const Bar& bar = *entries[k].barOf;
                noteVibratoToo = noteVibratoToo || entries[k].noteVibrato;
                double hi = 1e9;
                double mean = 0;
                for (const Note& n : beat.notes) {
                    // The smallest y is the highest head. Dividing each term by the count gives
                    // the mean without a division by zero for a beat with no notes.
                    const double y = staffTop + noteStaffY(track, n, bar.keySignature, gap);
                    hi = std::min(hi, y);
                    mean += y / double(beat.notes.size());
                }
                // A direction set on the beat wins, then the voice if the bar has a second one.
                // Otherwise the stem goes up when the mean of the heads lies on or below the
                // middle line.
                bool up = true;
                if (beat.beamDirection != VoiceDirection::Automatic)
                    up = beat.beamDirection == VoiceDirection::Up;
                else if (hasSecondVoice(bar))
                    up = beat.voice == 0;
                else
                    up = beat.notes.empty() || mean >= staffTop + 2 * gap;
                // Up to a value of 16 the stem keeps its base length; 32 adds half a gap (log2(8)
                // - 2 = 1) and 64 a whole one. The floor of 4 keeps the argument of the logarithm
                // at 1 or more.
                const double length =
                    20.787 + std::max(std::log2(std::max(beat.durationValue, 4) / 4.0) - 2, 0.0) * gap * 0.5;
                const double beatTop = beat.notes.empty() ? staffTop : (up ? hi - length : hi);
                // A stem pointing down leaves the highest head as the top. Beats whose two tuplet
                // numbers differ, such as 3 and 2, get 15 more room.
                yn = std::min(yn, beatTop - (beat.tupletEnters == beat.tupletTimes ? 13 : 28));
                int lowestString = beat.notes.empty() ? 1 : track.stringCount;
                for (const Note& n : beat.notes) {
                    const double y = staffTop + noteStaffY(track, n, bar.keySignature, gap);
                    yn = std::min(yn, y - 15);
                    lowestString = std::min(lowestString, n.string);
                    // Bends push the line up with their height: a point of 4 needs 6 * 4 + 20 = 44
                    // above the head. Points at zero or below need no room.
                    for (const BendPoint& p : n.bend)
                        if (p.value > 0) {
                            yn = std::min(yn, y - 6.0 * p.value - 20);
                            yt = std::min(yt, tabTop + (n.string - 1) * tabLineGap - 6.0 * p.value - 18);
                        }
                }
                for (const BendPoint& p : beat.tremoloBar)
                    if (p.value > 0) {
                        yn = std::min(yn, beatTop - 3.0 * p.value - 18);
                        yt = std::min(yt, tabTop + (lowestString - 1) * tabLineGap - 3.0 * p.value - 18);
                    }
            }
            // The limit is the end of the last beat's bar, so the line is cut 4 before the next
            // beat of the voice. It keeps a length of at least 1 when that beat stands very close.
            const double x1 = first.x;
            double x2 = last.limit;
            if (run.last + 1 < entries.size())
                x2 = std::min(x2, entries[run.last + 1].x - 4);
            x2 = std::max(x2, x1 + 1);
            // Where the run also has note vibrato, the wide line goes 13 higher so that the two
            // don't overlap.
            const double r = run.wide && noteVibratoToo ? 13 : 0;
            if (showNotation)
                drawWavyLine(painter, musicFontFamily, x1, x2, yn - r, run.wide);
            if (showTablature)
                drawWavyLine(painter, musicFontFamily, x1, x2, yt - r, run.wide);
            break;
        }
        case LineRun::PalmMute: {
            // "P.M." and a dashed line over the run. Without the tablature
            // the mark stands at the bottom of the system as stacked, over
            // what the placement of the marks below added.
            const double y = showTablature ? tabTop - (run.wide ? 40 : 10)
                                           : systemBottom(system) - roomAddedBelow(size_t(index)) - 8;
            // The mark is identified by the bar of the run's first beat and that beat's index in
            // the bar, so a run that starts at another beat is another mark. The scope lasts to
            // the end of this case and encloses all the drawing.
            const MovableMarkScope moved(
                *this, painter, index,
                movableMark(MovableMark::PalmMute, first.bar, int(first.beat - first.barOf->beats.data())));
            painter->save();
            painter->setFont(font);
            painter->setPen(ink);
            paint::drawText(painter, QPointF(first.x - 3, y), QStringLiteral("P.M."));
            const double a = layout::textAdvance(font, QStringLiteral("P.M."));
            // A single beat gets no line, nor does a run whose end lies within the text. With
            // first.x at 100 and a text width of 20, the dashes start at 121, so last.x must be
            // beyond 117.
            if (run.last > run.first && last.x + 4 > first.x - 3 + a + 4) {
                painter->setPen(dashPen(ink, Qt::DashLine));
                paint::drawLine(painter, QPointF(first.x - 3 + a + 4, y - 3), QPointF(last.x + 4, y - 3));
                // The hook is just 4 long; a solid pen keeps the dash pattern from breaking it.
                painter->setPen(dashPen(ink, Qt::SolidLine));
                paint::drawLine(painter, QPointF(last.x + 4, y - 3), QPointF(last.x + 4, y - 7));
            }
            painter->restore();
            break;
        }
        case LineRun::Octave: {
            if (!showNotation)
                break;
            // The first beat can speak for the whole run, since a run ends where the octave
            // changes.
            const Octave kind = first.beat->octave;
            const bool above = kind == Octave::OctaveUp || kind == Octave::TwoOctavesUp;
            const double y = above ? lines->octaveLines.first : lines->octaveLines.second;
            const QString sign = octaveSignText(kind);
            const QRectF box = glyphPath(musicFontFamily, sign, octaveSignSize).boundingRect();
            // Moves the glyph by its real outline: the left edge goes to 3 before the beat, and
            // the middle of its height onto the dashed line.
            const QPointF shift(first.x - 3 - box.left(), y - box.center().y());
            fillGlyphText(painter, musicFontFamily, sign, octaveSignSize, shift, ink);
            const double r = box.right() + shift.x() + 4;
            // At least 7 of line remains after the sign, even when the last beat's limit lies
            // under it.
            const double e = std::max(last.limit, r + 7);
            painter->save();
            painter->setPen(dashPen(ink, Qt::DashLine));
            paint::drawLine(painter, QPointF(r, y), QPointF(e, y));
            painter->setPen(dashPen(ink, Qt::SolidLine));
            // The hook points to the staff: down from a line above it, up from one below.
            paint::drawLine(painter, QPointF(e, y), QPointF(e, above ? y + 5 : y - 5));
            painter->restore();
            break;
        }
        }
    }
    painter->restore();
}

// Returns the y of the signs above and below the staff, staffTop included. They start 18 outside
// the outer staff lines and are only pushed further out by stems and heads.
std::pair<double, double> ScorePage::octaveSignLines(int index)
{
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const double staffTop = system.staffTop;
    const double gap = staffLineGap;
    double upper = staffTop - 18;
    double lower = staffTop + 4 * gap + 18;
    for (const BarLayout& layout : systemBars[size_t(index)]) {
        if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
            continue;
        const Bar& bar = track.bars[size_t(layout.bar)];
        const std::shared_ptr<const BarNotation> notation = barNotation(track, bar, layout);
        // Stem positions are relative to the staff, hence the added staffTop. Taking the smaller
        // and larger of head and stem end covers stems in both directions.
        for (const auto& [beat, stem] : notation->stems) {
            upper = std::min(upper, std::min(stem.headY, stem.stemEndY) + staffTop - 18);
            lower = std::max(lower, std::max(stem.headY, stem.stemEndY) + staffTop + 18);
        }
        // The heads are measured as well, so notes that have no entry in the stems count too.
        for (const Beat& beat : bar.beats)
            for (const Note& n : beat.notes) {
                const double y = staffTop + noteStaffY(track, n, bar.keySignature, gap);
                upper = std::min(upper, y - 18);
                lower = std::max(lower, y + 18);
            }
    }
    return {upper, lower};
}

// The last branch takes every other value, None included. The runs that are painted carry a real
// sign, as None closes a run.
QString ScorePage::octaveSignText(Octave kind)
{
    const char16_t code = kind == Octave::OctaveUp       ? 0x75
                          : kind == Octave::TwoOctavesUp ? 0x77
                          : kind == Octave::OctaveDown   ? 0x76
                                                         : 0x78;
    return QString(QChar(code));
}

// Works on one bar at a time, so a run ends with its bar and the next bar writes the text again.
// The layout's bar number must be a valid index into the track's bars.
void ScorePage::paintLetRing(QPainter* painter, int index, const BarLayout& layout)
{
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const auto rings = [](const Beat& beat) {
        return std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.letRing; });
    };
    // Most bars ring nowhere.
    if (std::none_of(bar.beats.begin(), bar.beats.end(), rings))
        return;
    const double barX = systemLeft + layout.x;
    const QFont& font = italicTimes();
    const QString text = QStringLiteral("let ring");
    const double y = system.letRingLine;
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<const Beat*> beats;
        for (const Beat& beat : bar.beats)
            if (beat.voice == voice && !isEmptyBeat(beat))
                beats.push_back(&beat);
        sortStable(beats.begin(), beats.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });
        bool open = false;
        double xs = 0;
        double xe = 0;
        const Beat* runStart = nullptr;
        // Uses the start and end that the loop has stored, so it must be called before they are
        // set for another run. With no run open it does nothing.
        auto close = [&] {
            if (!open)
                return;
            open = false;
            const MovableMarkScope moved(
                *this, painter, index,
                movableMark(MovableMark::LetRing, layout.bar, int(runStart - bar.beats.data())));
            painter->save();
            painter->setFont(font);
            painter->setPen(textColor);
            paint::drawText(painter, QPointF(xs, y), text);
            const double a = layout::textAdvance(font, text);
            // Unlike palm muting, a single beat may get a line. With xs at 50 and a text width of
            // 35, the dashes start at 90 and are left out unless xe is greater.
            if (xe > xs + 5 + a) {
                painter->setPen(dashPen(textColor, Qt::DashLine));
                paint::drawLine(painter, QPointF(xs + 5 + a, y - 3), QPointF(xe, y - 3));
                painter->setPen(dashPen(textColor, Qt::SolidLine));
                paint::drawLine(painter, QPointF(xe, y - 3), QPointF(xe, y - 7));
            }
            painter->restore();
        };
        // A beat without ringing notes ends the run; a gap in time between two ringing beats does
        // not.
        for (const Beat* beat : beats) {
            if (!rings(*beat)) {
                close();
                continue;
            }
            const auto onset = layout.onsetX.find(beat->start);
            if (!open) {
                open = true;
                runStart = beat;
                xs = barX + (onset != layout.onsetX.end() ? onset->second : layout.contentStart) - 4;
            }
            const auto next = layout.onsetX.upper_bound(beat->start);
            // Overwritten for each ringing beat, so that closing finds the end of the last one: 8
            // before the next onset, or 7 before the end of the bar.
            xe = next != layout.onsetX.end() ? barX + next->second - 8 : barX + layout.width - 7;
        }
        close();
    }
}
