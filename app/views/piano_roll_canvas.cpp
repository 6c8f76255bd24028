// The piano roll canvas's data: note items, background notes and onsets built
// from the compiled score, the tick/pitch geometry, the cursor with its
// deferred notifications, and the queries the ruler, gutter and view use.

#include "piano_roll_canvas.h"
#include "internal/piano_roll_pitch.h"

#include "compiled_score.h"
#include "document_access.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace doc = zoza::doc;
using zoza::pianoRollView::countsUnderPitchRule;
using zoza::pianoRollView::maxTick;
using zoza::pianoRollView::soundingPitch;

namespace {

// Sounding length of a note in its beat: the written length times the
// sounding fraction, rounded half away from zero, at least one tick.
int noteLength(const zoza::Beat& beat, const zoza::Note& note)
{
    // A beat of 960 ticks at a fraction of 0.5 gives 480. Capping before the rounding keeps the
    // result within an int.
    const double exact = std::min(double(beat.durationTicks) * note.durationPercent, double(maxTick));
    return int(std::max<long long>(std::llround(exact), 1));
}

// The conditions are independent, so a note can carry several ids. Note effects come first, then
// those of its beat, which all notes of the beat share.
QStringList effectIds(const zoza::Beat& beat, const zoza::Note& note)
{
    QStringList ids;
    auto add = [&ids](bool condition, const char* id) {
        if (condition)
            ids << QLatin1String(id);
    };
    add(note.type == zoza::NoteType::Dead, "NoteEffect_DeadNote");
    add(note.ghostNote, "NoteEffect_GhostNote");
    add(note.accentuatedNote, "NoteEffect_Accent");
    add(note.heavyAccentuatedNote, "NoteEffect_HeavyAccent");
    add(note.hammer, "NoteEffect_HammerOnPullOff");
    add(note.palmMute, "NoteEffect_PalmMute");
    add(note.letRing, "NoteEffect_LetRing");
    add(note.staccato, "NoteEffect_Staccato");
    add(note.vibrato, "NoteEffect_Vibrato");
    add(!note.bend.empty(), "NoteEffect_Bend");
    add(note.grace.has_value(), "NoteEffect_GraceNote");
    add(note.trillFret >= 0, "NoteEffect_Trill");
    add(note.harmonicType == zoza::HarmonicType::Natural, "NoteEffect_Harmonic_Natural");
    // Harmonic types numbered above 1 share this one id.
    add(int(note.harmonicType) > 1, "NoteEffect_Harmonic_Artificial");
    add(note.tremoloPicking > 0, "NoteEffect_TremoloPicking_1");
    add(!note.slides.empty(), "NoteEffect_LegatoSlide");
    add(beat.vibrato, "BeatEffect_WideVibrato");
    add(beat.fadeIn, "BeatEffect_FadeIn");
    add(beat.pickStroke == zoza::StrokeDirection::Up, "BeatEffect_PickStroke_Up");
    add(beat.pickStroke == zoza::StrokeDirection::Down, "BeatEffect_PickStroke_Down");
    add(beat.strokeDirection == zoza::StrokeDirection::Up, "BeatEffect_Upstroke");
    add(beat.strokeDirection == zoza::StrokeDirection::Down, "BeatEffect_Downstroke");
    add(beat.slapEffect == zoza::SlapEffect::Tapping, "BeatEffect_Tapping");
    add(beat.slapEffect == zoza::SlapEffect::Slap, "BeatEffect_Slap");
    add(beat.slapEffect == zoza::SlapEffect::Pop, "BeatEffect_Pop");
    add(!beat.tremoloBar.empty(), "BeatEffect_TremoloBar");
    return ids;
}

// Joins the rectangles of each run of blockSize entries, so a search can skip a whole run with one
// test. Block k covers the entries from k * blockSize on, an arrangement itemAt relies on; the
// bounds must be collected again whenever the list changes.
template <typename T>
std::vector<QRectF> collectBlockBounds(const std::vector<T>& list)
{
    std::vector<QRectF> bounds;
    // Division rounded up, since the last block may be partly filled.
    bounds.reserve((list.size() + PianoRollCanvas::blockSize - 1) / PianoRollCanvas::blockSize);
    for (std::size_t i = 0; i < list.size(); i += PianoRollCanvas::blockSize) {
        QRectF r = list[i].rect;
        const std::size_t end = std::min(list.size(), i + PianoRollCanvas::blockSize);
        for (std::size_t j = i + 1; j < end; ++j)
            r = r.united(list[j].rect);
        bounds.push_back(r);
    }
    return bounds;
}

// A cautious test for updateBars: a tie anywhere in the bar counts, even one that does not
// continue a note from the bar before.
bool holdsTieInVoice(const zoza::Bar& bar, int voice)
{
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        for (const zoza::Note& note : beat.notes)
            if (note.type == zoza::NoteType::Tied)
                return true;
    }
    return false;
}

} // namespace

namespace zoza::pianoRollView {

// Checks the type at each level on the way down, so a document of an unexpected shape gives null.
// The pointer leads into the score's own document and must not be kept across changes to it.
const zoza::Json* trackObject(const zoza::Score& score, int track)
{
    const zoza::Json& document = score.document;
    if (!document.is_object())
        return nullptr;
    const auto song = document.find(doc::document::song);
    if (song == document.end() || !song->is_object())
        return nullptr;
    const auto tracks = song->find(doc::song::tracks);
    if (tracks == song->end() || !tracks->is_array() || track < 0 || std::size_t(track) >= tracks->size())
        return nullptr;
    const zoza::Json& t = (*tracks)[std::size_t(track)];
    return t.is_object() ? &t : nullptr;
}

int fretCountOf(const zoza::Score& score, int track)
{
    const zoza::Json* object = trackObject(score, track);
    if (!object)
        return 24;
    const zoza::Json& t = *object;
    const auto count = t.find(doc::track::fretCount);
    // A value that is not a number counts as missing; 120 would be cut to 99.
    const int value = count != t.end() && count->is_number() ? count->get<int>() : 24;
    return std::clamp(value, 0, 99);
}

// Passing this test makes the tuning lookup in soundingPitch valid: the string has to lie within
// both the string count and the tuning, which may differ in size.
bool countsUnderPitchRule(const zoza::Track& track, const zoza::Note& note)
{
    return note.type != zoza::NoteType::None && note.fret >= 0 && note.string >= 1 && note.string <= track.stringCount
           && std::size_t(note.string) <= track.tuning.size();
}

// Call it only for notes that pass countsUnderPitchRule, as the tuning is indexed unchecked. With
// open string 40 and capo 3, fret 0 sounds 43 and fret 5 sounds 45.
int soundingPitch(const zoza::Track& track, const zoza::Note& note)
{
    if (track.isPercussionTrack)
        return note.fret;
    const int open = track.tuning[std::size_t(note.string - 1)];
    if (bypassesCapo(track, note.string))
        return open + note.fret;
    return open + std::max(note.fret, track.offset);
}

bool bypassesCapo(const zoza::Track& track, int string)
{
    return track.isBanjoTrack && track.stringCount == 5 && string == 5 && track.offset <= 4;
}

// With strings tuned 64 and 59, pitch 64 needs fret 0 or fret 5, so bits 0 and 1 are set and the
// mask is 3. A capo at 2 rules out the first string and leaves 2.
quint64 stringsForPitch(const zoza::Track& track, int pitch, int fretCount)
{
    quint64 mask = 0;
    // The limit of 64 keeps the shift below within the mask's width.
    for (int s = 1; s <= track.stringCount && s <= 64 && std::size_t(s) <= track.tuning.size(); ++s) {
        const int f = pitch - track.tuning[std::size_t(s - 1)];
        if (f < 0 || f > fretCount)
            continue;
        if (f >= track.offset || bypassesCapo(track, s))
            mask |= quint64(1) << (s - 1);
    }
    return mask;
}

// On a fretted track one string able to reach the pitch is enough.
bool pitchPlayable(const zoza::Score* score, int track, int soundingPitch)
{
    if (!score || track < 0 || std::size_t(track) >= score->tracks.size())
        return false;
    const zoza::Track& t = score->tracks[std::size_t(track)];
    if (t.isPercussionTrack)
        return soundingPitch >= 0 && soundingPitch <= 127;
    return stringsForPitch(t, soundingPitch, fretCountOf(*score, track)) != 0;
}

} // namespace zoza::pianoRollView

PianoRollCanvas::PianoRollCanvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Delivers mouse moves even while no button is held.
    setMouseTracking(true);
    rebuildNotes();
}

PianoRollCanvas::~PianoRollCanvas() = default;

// The bar sits above bit 32, the beat in bits 16 to 31 and the note in the lowest 16: bar 2, beat
// 3, note 1 gives 8590131201. Keys stay unique while beat and note are below 65536. They name
// positions rather than notes, so after an edit an old key may point to a different note;
// restorePendingSelection exists for that case.
qint64 PianoRollCanvas::itemKey(const PianoRollNoteItem& item)
{
    return (qint64(item.bar) << 32) | (qint64(item.beat) << 16) | qint64(item.note);
}

// The common guard against a missing score or an invalid track index. The pointer leads into the
// score's track list, so fetch it again after anything that may change the score.
const zoza::Track* PianoRollCanvas::currentTrack() const
{
    if (!score || track < 0 || std::size_t(track) >= score->tracks.size())
        return nullptr;
    return &score->tracks[std::size_t(track)];
}

// Pixels per tick, at 960 ticks to a quarter note: 80 pixels per quarter at zoom 1.5 gives 0.125.
double PianoRollCanvas::scale() const
{
    return quarterPixels * horizontalZoom / 960.0;
}

// The first tick after the last bar, hence an exclusive end. It is 0 when there is no track or no
// bar.
qint64 PianoRollCanvas::scoreEndTick() const
{
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty())
        return 0;
    return qint64(t->bars.back().start) + t->bars.back().length;
}

// Returns -1 only when there are no bars. A tick before the first bar gives 0 and one past the end
// gives the last bar, so a result does not prove that the bar contains the tick. tickToX depends
// on this to extend positions beyond the score.
int PianoRollCanvas::barHolding(qint64 tick) const
{
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty())
        return -1;
    const auto it = std::upper_bound(t->bars.begin(), t->bars.end(), tick,
                                     [](qint64 value, const zoza::Bar& bar) { return value < bar.start; });
    if (it == t->bars.begin())
        return 0;
    return int(it - t->bars.begin()) - 1;
}

void PianoRollCanvas::notifyChanged()
{
    update();
    if (changed)
        changed();
}

void PianoRollCanvas::applySize()
{
    // Both end pitches have a row: pitches 21 to 108 at 10 pixels each make 88 rows and a height
    // of 881.
    const double height = (highestPitch - lowestPitch + 1) * rowHeight + 1;
    setFixedSize(std::max(contentWidth, minimumWidth), int(height));
}

// Rebuilds everything derived from the score, in an order that matters. Bar positions come first
// because note rectangles are computed from them, then the items and background notes, then the
// onset index that needs both the onsets and the bar positions. The pending selection is resolved
// last, against the finished items.
void PianoRollCanvas::rebuildNotes()
{
    items.clear();
    itemBlockBounds.clear();
    backgroundNotes.clear();
    backgroundBlockBounds.clear();
    onsets.clear();
    onsetIndex.clear();
    barX.clear();
    // This and the preview cache refer to the old contents; -1 marks them as unset.
    pressedItem = -1;
    previewCache.tick = -1;

    const zoza::Track* t = currentTrack();
    if (!t) {
        setFixedSize(900, 1250);
        notifyChanged();
        return;
    }

    const double pixelsPerTick = scale();
    double x = 0;
    barX.reserve(t->bars.size());
    for (const zoza::Bar& bar : t->bars) {
        // Left edges are running sums of the bar lengths, so bars sit next to each other on
        // screen.
        barX.push_back(x);
        x += bar.length * pixelsPerTick;
    }
    const double lastWidth = t->bars.empty() ? 0.0 : t->bars.back().length * pixelsPerTick;
    // Leaves room after the score as wide as the last bar, but at least 90 pixels: two bars of 480
    // pixels give 1440.
    const double width = std::round(x + std::max(lastWidth, 90.0));
    // The upper limit is the largest size Qt allows for a widget.
    contentWidth = int(std::clamp(width, 900.0, 16777215.0));
    applySize();

    for (int b = 0; b < int(t->bars.size()); ++b)
        addBarNotes(b);
    itemBlockBounds = collectBlockBounds(items);

    if (showOtherTracks) {
        for (int other = 0; other < int(score->tracks.size()); ++other)
            if (other != track && !excludedTracks.count(other))
                addOtherTrackNotes(other);
        backgroundBlockBounds = collectBlockBounds(backgroundNotes);
    }
    rebuildOnsetIndex();

    // A negative tick means the cursor has not been placed yet. An existing position is kept
    // across rebuilds.
    if (cursorTick < 0 && !t->bars.empty()) {
        cursorBar = 0;
        cursorTick = t->bars.front().start;
    }
    restorePendingSelection();
    notifyChanged();
}

// Appends the items and onsets of one bar. Bar positions must be filled already, and bars have to
// be added in ascending order, because a tie looks back through the items for the note it
// continues.
void PianoRollCanvas::addBarNotes(int barIndex)
{
    const zoza::Track& t = *currentTrack();
    const zoza::Bar& bar = t.bars[std::size_t(barIndex)];
    int beatIndex = -1;
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        // Counted before empty beats are skipped, so the stored index is the beat's place among
        // all beats of this voice in the bar.
        ++beatIndex;
        if (beat.status == zoza::BeatStatus::Empty)
            continue;
        for (int i = 0; i < int(beat.notes.size()); ++i) {
            const zoza::Note& note = beat.notes[std::size_t(i)];
            if (!countsUnderPitchRule(t, note))
                continue;
            const int pitch = soundingPitch(t, note) + displayTransposition;
            const bool tie = note.type == zoza::NoteType::Tied;
            // A tie starts no new sound and so makes no onset. Onsets are recorded ahead of the
            // range check below, which means notes outside the visible rows still have one.
            if (!tie)
                onsets.push_back({beat.start, pitch, track});
            if (pitch < lowestPitch || pitch > highestPitch)
                continue;
            const int length = noteLength(beat, note);
            if (tie) {
                bool extended = false;
                for (auto it = items.rbegin(); it != items.rend(); ++it) {
                    // The earlier note must have the same string and pitch and reach at least to
                    // the start of the tie; a gap of one tick breaks the connection. Searching
                    // backwards finds the most recently added match.
                    if (it->string == note.string && it->pitch == pitch && it->start < beat.start
                        && qint64(it->start) + it->length >= beat.start) {
                        // An item from 0 with length 960 and a tie at 960 with length 480 become
                        // one item of length 960 - 0 + 480 = 1440. The maximum keeps an item that
                        // already reaches further from being shortened.
                        const qint64 merged = std::max<qint64>(it->length, qint64(beat.start) - it->start + length);
                        it->length = int(std::min(merged, maxTick));
                        it->rect = noteRect(it->pitch, it->start, it->length);
                        extended = true;
                        break;
                    }
                }
                // A tie that finds nothing to continue falls through and becomes an item of its
                // own.
                if (extended)
                    continue;
            }
            PianoRollNoteItem item;
            item.bar = barIndex;
            item.beat = beatIndex;
            item.note = i;
            item.pitch = pitch;
            item.start = beat.start;
            item.length = length;
            item.string = note.string;
            item.rect = noteRect(pitch, beat.start, length);
            item.effects = effectIds(beat, note);
            items.push_back(std::move(item));
        }
    }
}

// The counterpart of addBarNotes for the tracks behind the shown one. It takes the beats of all
// voices, applies that track's own transposition and keeps no effects or selection positions.
void PianoRollCanvas::addOtherTrackNotes(int other)
{
    if (!score || other < 0 || std::size_t(other) >= score->tracks.size() || other == track
        || excludedTracks.count(other))
        return;
    const zoza::Track& t = score->tracks[std::size_t(other)];
    const int transposition = trackTransposition ? trackTransposition(other) : 0;
    // Ties search back no further than this point, so they cannot lengthen a note of a track added
    // earlier.
    const std::size_t firstOfCall = backgroundNotes.size();
    for (const zoza::Bar& bar : t.bars) {
        for (const zoza::Beat& beat : bar.beats) {
            if (beat.status == zoza::BeatStatus::Empty)
                continue;
            for (const zoza::Note& note : beat.notes) {
                if (!countsUnderPitchRule(t, note))
                    continue;
                const int pitch = soundingPitch(t, note) + transposition;
                const bool tie = note.type == zoza::NoteType::Tied;
                // The track index stored here lets updateBars discard the shown track's onsets and
                // leave these alone.
                if (!tie)
                    onsets.push_back({beat.start, pitch, other});
                if (pitch < lowestPitch || pitch > highestPitch)
                    continue;
                const int length = noteLength(beat, note);
                if (tie) {
                    bool extended = false;
                    for (std::size_t k = backgroundNotes.size(); k > firstOfCall; --k) {
                        PianoRollBackgroundNote& bg = backgroundNotes[k - 1];
                        if (bg.string == note.string && bg.pitch == pitch && bg.start < beat.start
                            && qint64(bg.start) + bg.length >= beat.start) {
                            const qint64 merged = std::max<qint64>(bg.length, qint64(beat.start) - bg.start + length);
                            bg.length = int(std::min(merged, maxTick));
                            bg.rect = noteRect(bg.pitch, bg.start, bg.length);
                            extended = true;
                            break;
                        }
                    }
                    if (extended)
                        continue;
                }
                backgroundNotes.push_back({other, note.string, pitch, beat.start, length,
                                           noteRect(pitch, beat.start, length)});
            }
        }
    }
}

// Pairs each onset's x with its index, sorted by x, so that onsets can be looked up by position.
// It has to run again whenever the onsets or the bar positions change.
void PianoRollCanvas::rebuildOnsetIndex()
{
    onsetIndex.clear();
    onsetIndex.reserve(onsets.size());
    for (int i = 0; i < int(onsets.size()); ++i)
        onsetIndex.emplace_back(barX.empty() ? 7.0 : tickToX(onsets[std::size_t(i)].tick) + 7, i);
    // The stable sort keeps onsets at the same x in the order they have in the onsets list.
    std::stable_sort(onsetIndex.begin(), onsetIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Replaces the items and onsets of bars first to last and leaves the rest in place. An invalid
// range, a changed bar count or shifted bars lead to a full rebuild instead. Background notes are
// not touched here, so changes to other tracks need rebuildNotes.
void PianoRollCanvas::updateBars(int first, int last)
{
    const zoza::Track* t = currentTrack();
    if (!t)
        return;
    const int count = int(t->bars.size());
    bool full = count != int(barX.size()) || first < 0 || last < first || last >= count;
    if (!full) {
        double x = 0;
        const double pixelsPerTick = scale();
        for (int b = 0; b < count; ++b) {
            // Once a bar edge has moved by more than this tolerance, the stored rectangles of the
            // notes after it no longer fit.
            if (std::abs(x - barX[std::size_t(b)]) > 0.01) {
                full = true;
                break;
            }
            x += t->bars[std::size_t(b)].length * pixelsPerTick;
        }
    }
    if (full) {
        rebuildNotes();
        return;
    }

    // A tie at the start of the range continues a note from an earlier bar,
    // and an earlier item may reach into the range: rebuild from its bar.
    while (first > 0) {
        // Repeats until nothing moves: a tie in bar 5 pulls the start back to 4, an item from bar
        // 3 that reaches into bar 4 pulls it to 3, and then bar 3 is checked for ties in turn. The
        // start can only decrease, so the loop ends at bar 0 at the latest.
        int candidate = holdsTieInVoice(t->bars[std::size_t(first)], voice) ? first - 1 : first;
        bool moved = true;
        while (moved) {
            moved = false;
            const qint64 candidateStart = t->bars[std::size_t(candidate)].start;
            for (const PianoRollNoteItem& item : items) {
                if (item.bar < candidate && qint64(item.start) + item.length > candidateStart) {
                    candidate = item.bar;
                    moved = true;
                    break;
                }
            }
        }
        if (candidate == first)
            break;
        first = candidate;
    }
    // Ties in the bars that follow may have lengthened items about to be replaced, so those bars
    // must be read again to lengthen the new ones.
    while (last + 1 < count && holdsTieInVoice(t->bars[std::size_t(last + 1)], voice))
        ++last;

    std::vector<PianoRollNoteItem> later;
    std::vector<PianoRollNoteItem> kept;
    // Splits off the items on both sides of the range; those inside it are dropped. Setting the
    // later ones aside lets addBarNotes append in bar order and keeps its search for tied notes to
    // the items before them.
    for (PianoRollNoteItem& item : items) {
        if (item.bar < first)
            kept.push_back(std::move(item));
        else if (item.bar > last)
            later.push_back(std::move(item));
    }
    items = std::move(kept);
    // Taken after the range has been widened, so that it covers all bars that are read again.
    const qint64 rangeStart = t->bars[std::size_t(first)].start;
    const qint64 rangeEnd = qint64(t->bars[std::size_t(last)].start) + t->bars[std::size_t(last)].length;
    // addBarNotes records these onsets anew; keeping the old ones would double them.
    std::erase_if(onsets, [&](const PianoRollOnset& o) {
        return o.track == track && o.tick >= rangeStart && o.tick < rangeEnd;
    });
    for (int b = first; b <= last; ++b)
        addBarNotes(b);
    for (PianoRollNoteItem& item : later)
        items.push_back(std::move(item));
    // Items have changed places, so the old blocks no longer match their indices.
    itemBlockBounds = collectBlockBounds(items);
    rebuildOnsetIndex();
    previewCache.tick = -1;
    pressedItem = -1;
    restorePendingSelection();
    notifyChanged();
}

// The bar's left edge plus the distance from its start: with the edge at 480, a bar start of 3840
// and a scale of 0.125, tick 4800 lies at 600. Ticks outside the score continue at the same scale.
double PianoRollCanvas::tickToX(qint64 tick) const
{
    const zoza::Track* t = currentTrack();
    if (!t || barX.empty() || t->bars.empty())
        return 0;
    int b = barHolding(tick);
    // The score may have gained or lost bars since the positions were computed, so the index is
    // held within both lists.
    b = std::min(b, int(barX.size()) - 1);
    b = std::min(b, int(t->bars.size()) - 1);
    return barX[std::size_t(b)] + double(tick - t->bars[std::size_t(b)].start) * scale();
}

QRectF PianoRollCanvas::noteRect(int pitch, qint64 start, int length) const
{
    const double x = barX.empty() ? 1.0 : tickToX(start) + 1;
    const double y = (highestPitch - pitch) * rowHeight + 2;
    return QRectF(x, y, std::max(length * scale() - 2, 4.0), rowHeight - 4);
}

int PianoRollCanvas::pitchAtY(double y) const
{
    // Row 0 is the highest pitch: with 108 on top and rows of 10 pixels, y = 25 is row 2, pitch
    // 106. Rounding down also places a negative y above the top row, from where the clamp brings
    // it back.
    const int pitch = highestPitch - int(std::floor(y / rowHeight));
    return std::clamp(pitch, lowestPitch, highestPitch);
}

// Prefers the selected item under the cursor, then the first selected item, and without either
// uses the cursor's own cell, one grid step wide.
QRectF PianoRollCanvas::focusRect() const
{
    const PianoRollNoteItem* chosen = nullptr;
    if (!selection.isEmpty()) {
        for (const PianoRollNoteItem& item : items) {
            if (!selection.contains(itemKey(item)))
                continue;
            if (item.start == cursorTick && item.pitch == cursorPitch) {
                chosen = &item;
                break;
            }
            if (!chosen)
                chosen = &item;
        }
    }
    if (chosen)
        return QRectF(tickToX(chosen->start), (highestPitch - chosen->pitch) * rowHeight,
                      std::max(chosen->length * scale(), 2.0), rowHeight);
    return QRectF(tickToX(cursorTick), (highestPitch - cursorPitch) * rowHeight,
                  std::max(gridTicks * scale(), 2.0), rowHeight);
}

// Searches from the end, so of two overlapping items the later one is found. Blocks and items are
// widened by the same 2 pixels; without the block's margin a point just outside its outermost item
// would be missed.
int PianoRollCanvas::itemAt(QPointF point) const
{
    for (int block = int(itemBlockBounds.size()) - 1; block >= 0; --block) {
        if (!itemBlockBounds[std::size_t(block)].adjusted(-2, -2, 2, 2).contains(point))
            continue;
        const int begin = block * blockSize;
        const int end = std::min(int(items.size()), begin + blockSize);
        for (int i = end - 1; i >= begin; --i)
            if (items[std::size_t(i)].rect.adjusted(-2, -2, 2, 2).contains(point))
                return i;
    }
    return -1;
}

PianoRollGridPosition PianoRollCanvas::gridPositionAtX(double x) const
{
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty() || barX.empty())
        return {};
    const auto it = std::upper_bound(barX.begin(), barX.end(), x);
    int bar = it == barX.begin() ? 0 : int(it - barX.begin()) - 1;
    bar = std::min({bar, int(barX.size()) - 1, int(t->bars.size()) - 1});
    const zoza::Bar& b = t->bars[std::size_t(bar)];
    qint64 offset = qint64(std::floor((x - barX[std::size_t(bar)]) / scale()));
    // The inner maximum gives a bar of length 0 the valid range 0 to 0.
    offset = std::clamp<qint64>(offset, 0, std::max(b.length - 1, 0));
    // Rounds down to the grid line at or before the point, counted from the bar's start: offset
    // 700 on a grid of 240 becomes 480.
    if (gridTicks > 1)
        offset -= offset % gridTicks;
    return {bar, b.start + offset};
}

// Rounds to the nearest grid line, with the grid starting afresh at each bar. On a grid of 240 in
// a bar from 3840, tick 4000 gives (160 + 120) / 240 = 1 step, so 4080, while 3950 falls back to
// 3840. The result may equal the score's end, which lies in no bar.
qint64 PianoRollCanvas::snapTick(qint64 tick) const
{
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty())
        return tick;
    const qint64 g = std::max(gridTicks, 1);
    const qint64 h = g / 2;
    const qint64 firstStart = t->bars.front().start;
    const qint64 lastStart = t->bars.back().start;
    const qint64 end = lastStart + t->bars.back().length;
    tick = std::max(tick, firstStart);
    if (tick >= maxTick)
        tick = maxTick - 1;
    // Past the end the last bar's grid simply continues, so a position there is not pulled back
    // into the score.
    if (tick >= end) {
        const qint64 snapped = (tick - lastStart + h) / g * g + lastStart;
        return std::min(snapped, maxTick - 1);
    }
    const qint64 s = t->bars[std::size_t(barHolding(tick))].start;
    const qint64 snapped = (tick - s + h) / g * g + s;
    return std::clamp(snapped, firstStart, end);
}

// The end has to lie after the start, so up to three candidates are tried: the snapped point, the
// snapped start, and the snapped start plus one grid step. From start 0 on a grid of 240, a drag
// of 50 ticks snaps to 0 twice and then gives 240.
qint64 PianoRollCanvas::endTickAtX(double x, qint64 start) const
{
    const double d = barX.empty() ? x : x - tickToX(start);
    const qint64 g = std::max(gridTicks, 1);
    qint64 c = snapTick(start + std::llround(d / scale()));
    if (c <= start)
        c = snapTick(start);
    if (c <= start)
        c = snapTick(start + g);
    // Guarantees a length of at least one tick even where no candidate passed the start.
    return std::min(std::max(start + 1, c), maxTick);
}

bool PianoRollCanvas::isPitchPlayable(int pitch) const
{
    // Rows show transposed pitches, while playability is judged by the sounding one, so the shift
    // added in addBarNotes is taken off again.
    return zoza::pianoRollView::pitchPlayable(score, track, pitch - displayTransposition);
}

QColor PianoRollCanvas::trackColor(int index) const
{
    const QColor fallback(117, 171, 222);
    if (!score || index < 0 || std::size_t(index) >= score->tracks.size())
        return fallback;
    const zoza::Json* t = zoza::pianoRollView::trackObject(*score, index);
    if (!t)
        return fallback;
    const auto color = t->find(doc::track::color);
    if (color == t->end() || !color->is_object())
        return fallback;
    // Each channel falls back separately, so a colour lacking one component keeps the others.
    // Values outside 0 to 255 are clamped.
    auto channel = [&](const char* key, int fallbackValue) {
        const auto v = color->find(key);
        const int value = v != color->end() && v->is_number() ? v->get<int>() : fallbackValue;
        return std::clamp(value, 0, 255);
    };
    return QColor(channel(doc::color::r, 117), channel(doc::color::g, 171), channel(doc::color::b, 222));
}

// The cursor counts only while nothing is selected. The pointers lead into the item list and hold
// until it is next rebuilt.
std::vector<const PianoRollNoteItem*> PianoRollCanvas::selectedItems() const
{
    std::vector<const PianoRollNoteItem*> chosen;
    if (!selection.isEmpty()) {
        for (const PianoRollNoteItem& item : items)
            if (selection.contains(itemKey(item)))
                chosen.push_back(&item);
        return chosen;
    }
    for (const PianoRollNoteItem& item : items)
        if (item.start == cursorTick && item.pitch == cursorPitch)
            chosen.push_back(&item);
    return chosen;
}

// Moves the cursor to a free position, keeping it inside the score and the visible pitches. A tick
// at or past the end asks the owner for another bar instead, if it can provide one.
void PianoRollCanvas::setCursorTick(qint64 tick, int pitch)
{
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty())
        return;
    tick = std::max<qint64>(tick, t->bars.front().start);
    const qint64 end = scoreEndTick();
    if (tick >= end && appendBar) {
        // The request waits for the event loop and leaves the cursor where it is until then.
        // Further requests in the meantime are dropped, so the first one decides the target.
        if (!appendBarPending) {
            appendBarPending = true;
            QTimer::singleShot(0, this, [this, tick, pitch] { deliverAppendRequest(tick, pitch); });
        }
        return;
    }
    // Without a way to append bars the cursor stops at the last tick, the end itself being
    // exclusive.
    tick = std::min(tick, end - 1);
    cursorBar = std::clamp(barHolding(tick), 0, int(t->bars.size()) - 1);
    cursorTick = tick;
    // Tells a cursor placed freely from one that moveCursorToSelection has put on a note.
    cursorFree = true;
    cursorPitch = std::clamp(pitch, lowestPitch, highestPitch);
    queueCursorNotification();
    notifyChanged();
}

void PianoRollCanvas::deliverAppendRequest(qint64 tick, int pitch)
{
    // Cleared before the cursor is set below, so that a tick still beyond the grown score can
    // queue a request for one more bar.
    appendBarPending = false;
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty())
        return;
    const bool appended = appendBar ? appendBar() : false;
    // Read again after the callback, which may have changed the score or its tracks; the pointer
    // fetched above must not be used from here on.
    const qint64 end = scoreEndTick();
    if (!currentTrack() || end <= 0)
        return;
    // When the owner would not grow the score the cursor stops on its last tick.
    setCursorTick(appended || tick < end ? tick : end - 1, pitch);
}

// Several moves before the event loop runs lead to a single notification. It reports the final
// position, as the values are read on delivery.
void PianoRollCanvas::queueCursorNotification()
{
    if (cursorNotifyPending)
        return;
    cursorNotifyPending = true;
    QTimer::singleShot(0, this, [this] { deliverCursorNotification(); });
}

void PianoRollCanvas::deliverCursorNotification()
{
    cursorNotifyPending = false;
    const zoza::Track* t = currentTrack();
    // The track or its bars may have changed between queueing and delivery, so the position is
    // checked once more.
    if (!t || cursorBar < 0 || cursorBar >= int(t->bars.size()) || !cursorMoved)
        return;
    cursorMoved(track, voice, cursorBar, int(cursorTick));
}

// Goes to the selected item with the earliest start, and to the lowest pitch among those starting
// together. If no item is selected the cursor stays put and no notification is sent.
void PianoRollCanvas::moveCursorToSelection()
{
    const PianoRollNoteItem* earliest = nullptr;
    for (const PianoRollNoteItem& item : items) {
        if (!selection.contains(itemKey(item)))
            continue;
        if (!earliest || item.start < earliest->start
            || (item.start == earliest->start && item.pitch < earliest->pitch))
            earliest = &item;
    }
    if (!earliest)
        return;
    cursorBar = earliest->bar;
    cursorTick = earliest->start;
    cursorPitch = earliest->pitch;
    cursorFree = false;
    queueCursorNotification();
    notifyChanged();
}

// Carries a selection across an edit. Item keys change with positions, so the wanted notes are
// named by tick and displayed pitch and matched against the rebuilt items.
void PianoRollCanvas::restorePendingSelection()
{
    if (pendingSelection.isEmpty())
        return;
    selection.clear();
    const QSet<qint64> wanted(pendingSelection.begin(), pendingSelection.end());
    for (const PianoRollNoteItem& item : items) {
        if (wanted.contains(zoza::pianoRollView::pendingPair(item.start, item.pitch)))
            selection.insert(itemKey(item));
    }
    // Emptied even if some pairs matched nothing, so that a pending selection is applied once and
    // does not return at a later rebuild.
    pendingSelection.clear();
    pendingSelectionLocked = false;
    moveCursorToSelection();
}
