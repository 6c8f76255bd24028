// The piano roll's clipboard ("piano" payloads of whole note objects with
// their time offsets and display pitches) and the placement check that tells
// whether a drawn or resized note can be played on the track at all.

#include "piano_roll_canvas.h"
#include "internal/piano_roll_pitch.h"

#include "compiled_score.h"
#include "document_access.h"
#include "piano_payload_keys.h"
#include "system_clipboard.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace doc = zoza::doc;
using namespace zoza::pianoRollView;

namespace {

// Copies selected notes to the clipboard, pastes them at the cursor, and answers whether a note
// could be placed at a given tick and pitch. Copying writes one entry per selected item, timed
// from the earliest one. Pasting checks the whole payload before it touches the score, has the
// owner append bars until the notes fit, then hands over one batch of AddNote edits. The placement
// check is separate from both: it gathers the notes overlapping the wanted span and walks through
// their starts and ends, testing at each change whether all sounding notes can have different
// strings.
constexpr std::size_t maxPayloadNotes = 4096;
constexpr int maxNoteLength = 131072;
constexpr qint64 maxDeltaTick = (qint64(1) << 30) - 1;
constexpr int maxAppendedBars = 10000;

// The member of a JSON object, or null when the value is not an object or lacks it.
const zoza::Json* member(const zoza::Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A null array gives null, so lookups can be chained through member() and checked once at the end.
const zoza::Json* element(const zoza::Json* array, int index)
{
    if (!array || !array->is_array() || index < 0 || std::size_t(index) >= array->size())
        return nullptr;
    return &(*array)[std::size_t(index)];
}

bool readInteger(const zoza::Json& entry, const char* key, qint64& out)
{
    const zoza::Json* value = member(entry, key);
    if (!value || !value->is_number())
        return false;
    // Fractions are cut off, so 480.7 reads as 480. The 9e15 bound lies just below 2^53, where
    // doubles still hold every integer exactly, and keeps the conversion within qint64.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (!std::isfinite(d) || std::abs(d) > 9e15)
            return false;
        out = qint64(d);
    } else if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(u);
    } else {
        out = value->get<qint64>();
    }
    return true;
}

struct PastedNote {
    qint64 deltaTick = 0;
    int pitch = 0;
    int length = 0;
    zoza::Json note;
};

struct StringEvent {
    qint64 tick = 0;
    int note = 0;
    bool isStart = false;
};

// Kuhn's augmenting paths: every active note gets a string of its own.
struct StringMatcher {
    // Both vectors are held by reference: the caller flips active flags between calls to
    // assignable(), and masks must have an entry for each flag. Bit s of a mask means that the
    // note can be played on string s + 1.
    const std::vector<quint64>& masks;
    const std::vector<bool>& active;
    std::vector<int> owner;
    std::vector<bool> visited;
    int strings;

    // Takes a free string, or asks the present owner of a string to move to another. With note 0
    // able to use strings 1 and 2 and note 1 only string 1, note 0 first gets string 1; note 1
    // then pushes it to string 2. The visited marks stop the recursion from trying a string twice.
    bool tryAssign(int i)
    {
        for (int s = 0; s < strings; ++s) {
            if (visited[std::size_t(s)] || !((masks[std::size_t(i)] >> s) & 1))
                continue;
            visited[std::size_t(s)] = true;
            if (owner[std::size_t(s)] == -1 || tryAssign(owner[std::size_t(s)])) {
                owner[std::size_t(s)] = i;
                return true;
            }
        }
        return false;
    }

    bool assignable()
    {
        std::fill(owner.begin(), owner.end(), -1);
        for (int i = 0; i < int(masks.size()); ++i) {
            if (!active[std::size_t(i)])
                continue;
            // The marks belong to one search, so they are cleared for each note, while owner keeps
            // the strings given so far.
            std::fill(visited.begin(), visited.end(), false);
            if (!tryAssign(i))
                return false;
        }
        return true;
    }
};

} // namespace

bool PianoRollCanvas::copySelection()
{
    const std::vector<const PianoRollNoteItem*> chosen = selectedItems();
    if (chosen.empty() || !score)
        return false;
    // A payload paste would refuse is never written: a cut of it would lose
    // the notes.
    if (chosen.size() > maxPayloadNotes) {
        QApplication::beep();
        return false;
    }
    int first = std::numeric_limits<int>::max();
    for (const PianoRollNoteItem* item : chosen)
        first = std::min(first, item->start);

    // The note objects come from the document's JSON, reached by the item's bar, beat and note
    // indices. If a level of that path is missing, the entry is still written, with a null note.
    const zoza::Json* song = member(score->document, doc::document::song);
    const zoza::Json* trackObject = song ? element(member(*song, doc::song::tracks), track) : nullptr;
    const zoza::Json* measures = trackObject ? member(*trackObject, doc::track::measures) : nullptr;
    zoza::Json payload = zoza::Json::array();
    for (const PianoRollNoteItem* item : chosen) {
        const zoza::Json* measure = element(measures, item->bar);
        const zoza::Json* voiceObject = measure ? element(member(*measure, doc::measure::voices), voice) : nullptr;
        const zoza::Json* beat = voiceObject ? element(member(*voiceObject, doc::voice::beats), item->beat) : nullptr;
        const zoza::Json* note = beat ? element(member(*beat, doc::beat::notes), item->note) : nullptr;
        payload.push_back({{doc::pianoPayload::deltaTick, item->start - first},
                           {doc::pianoPayload::pitch, item->pitch},
                           {doc::pianoPayload::length, item->length},
                           {doc::pianoPayload::note, note ? *note : zoza::Json()}});
    }
    zoza::writeClipboard("piano", payload);
    if (selectionChanged)
        selectionChanged();
    return true;
}

void PianoRollCanvas::paste()
{
    const zoza::ClipboardCache& envelope = zoza::readClipboard();
    if (envelope.kind != "piano" || !envelope.payload.is_array() || envelope.payload.empty()
        || envelope.payload.size() > maxPayloadNotes)
        return;
    std::vector<PastedNote> entries;
    entries.reserve(envelope.payload.size());
    for (const zoza::Json& entry : envelope.payload) {
        // One bad entry drops the whole paste, which is harmless here because nothing has been
        // changed yet.
        if (!entry.is_object())
            return;
        qint64 delta = 0, pitch = 0, length = 0;
        if (!readInteger(entry, doc::pianoPayload::deltaTick, delta) || !readInteger(entry, doc::pianoPayload::pitch, pitch)
            || !readInteger(entry, doc::pianoPayload::length, length))
            return;
        if (pitch < 0 || pitch > 127 || delta < 0 || delta > maxDeltaTick || length < 1 || length > maxNoteLength)
            return;
        const zoza::Json* note = member(entry, doc::pianoPayload::note);
        entries.push_back({delta, int(pitch), int(length), note ? *note : zoza::Json()});
    }
    if (!score || score->tracks.empty() || cursorTick < 0)
        return;

    const qint64 origin = cursorTick;
    qint64 last = origin;
    for (const PastedNote& entry : entries)
        last = std::max(last, origin + entry.deltaTick);

    // Grow the score bar by bar until the latest start fits; the owner
    // rebuilds the canvas inside each call.
    for (int calls = 0; calls < maxAppendedBars; ++calls) {
        // Fetched again on each pass, and once more after the loop, because appendBar() lets the
        // owner rebuild and an earlier pointer may no longer hold.
        const zoza::Track* t = currentTrack();
        // The end tick is exclusive: a last start at 3840 in a score ending at 3840 still needs
        // another bar.
        if (!t || t->bars.empty() || last < scoreEndTick() || !appendBar)
            break;
        if (!appendBar())
            break;
    }
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty())
        return;

    const qint64 firstStart = t->bars.front().start;
    const qint64 end = scoreEndTick();
    QList<PianoRollEdit> edits;
    QList<qint64> pairs;
    for (const PastedNote& entry : entries) {
        const qint64 tick = origin + entry.deltaTick;
        // Starts that still lie past the end, because appending stopped early, are left out; the
        // others are pasted.
        if (tick < firstStart || tick >= end)
            continue;
        PianoRollEdit edit;
        edit.kind = PianoRollEdit::AddNote;
        edit.track = track;
        edit.voice = voice;
        edit.bar = edit.targetBar = barHolding(tick);
        // The payload holds display pitches and an edit holds sounding ones: display pitch 64 with
        // a transposition of 12 becomes 52. The pair for the pending selection keeps the display
        // pitch.
        edit.pitch = edit.targetPitch = entry.pitch - displayTransposition;
        edit.tick = edit.targetTick = int(tick);
        edit.gridTicks = gridTicks;
        edit.length = entry.length;
        edit.noteJson = entry.note;
        edits.append(edit);
        pairs.append(pendingPair(tick, entry.pitch));
    }
    if (edits.isEmpty())
        return;
    selection.clear();
    pressedItem = -1;
    // The new notes have no item keys yet, so they are remembered by tick and pitch. This must be
    // set before handOver(), as it is cleared right after.
    pendingSelection = pairs;
    pendingSelectionLocked = true;
    handOver(edits);
    pendingSelectionLocked = false;
    pendingSelection.clear();
}

bool PianoRollCanvas::canPreviewNote(qint64 tick, int pitch, qint64 length, int ignoredItem) const
{
    const zoza::Track* t = currentTrack();
    if (!t || !isPitchPlayable(pitch) || length <= 0)
        return false;
    PianoRollPreviewCache& cache = previewCache;
    // The key holds only the four arguments, yet the answer also depends on the score, track,
    // transposition and items, so a change in those calls for an emptied cache.
    if (cache.tick == tick && cache.length == length && cache.pitch == pitch && cache.ignoredItem == ignoredItem)
        return cache.result;
    // Storing false first means that the early failures below are cached without further code.
    cache = {tick, length, pitch, ignoredItem, false};

    if (t->bars.empty() || t->stringCount < 1 || t->stringCount > 32)
        return false;
    if (t->isPercussionTrack) {
        cache.result = true;
        return pitch < 128;
    }
    const qint64 end = scoreEndTick();
    // Comparing with maxTick - tick bounds the length before tick + length is computed.
    if (tick < t->bars.front().start || tick >= end || length > maxTick - tick)
        return false;

    const int fretCount = fretCountOf(*score, track);
    const int sounding = pitch - displayTransposition;
    // Index 0 is the wanted note; the notes found in the score follow from index 1.
    std::vector<quint64> masks{stringsForPitch(*t, sounding, fretCount)};
    if (masks[0] == 0)
        return false;

    bool hasIgnored = false;
    int ignoredString = 0, ignoredPitch = 0, ignoredStart = 0;
    if (ignoredItem >= 0 && ignoredItem < int(items.size())) {
        const PianoRollNoteItem& item = items[std::size_t(ignoredItem)];
        hasIgnored = true;
        ignoredString = item.string;
        ignoredPitch = item.pitch;
        ignoredStart = item.start;
    }

    const qint64 windowEnd = std::min(end, tick + length);
    std::vector<StringEvent> events;
    for (int b = std::max(barHolding(tick), 0); b < int(t->bars.size()) && t->bars[std::size_t(b)].start < windowEnd;
         ++b) {
        for (const zoza::Beat& beat : t->bars[std::size_t(b)].beats) {
            if (beat.status == zoza::BeatStatus::Empty)
                continue;
            for (const zoza::Note& note : beat.notes) {
                if (note.type == zoza::NoteType::None || note.string < 1 || note.string > t->stringCount
                    || note.fret < 0 || !std::isfinite(note.durationPercent) || note.durationPercent <= 0)
                    continue;
                const int q = soundingPitch(*t, note);
                const bool tie = note.type == zoza::NoteType::Tied;
                // A note being resized must not compete with itself. Later tied notes of the same
                // string and pitch are skipped too, since an item may be a merged tie chain.
                if (hasIgnored && note.string == ignoredString && q + displayTransposition == ignoredPitch
                    && (beat.start == ignoredStart || (tie && beat.start > ignoredStart)))
                    continue;
                // Capped before rounding so that the result stays in range. A beat of 480 ticks at
                // 0.5 sounds for 240, and a tiny share still counts as one tick.
                const double exact = std::min(double(beat.durationTicks) * note.durationPercent, double(maxTick));
                const qint64 noteEnd = beat.start + std::max<qint64>(std::llround(exact), 1);
                // Spans are half-open: a note ending at 960 does not clash with one starting at
                // 960.
                if (!(beat.start < windowEnd && tick < noteEnd))
                    continue;
                quint64 mask;
                // Tied and dead notes are bound to their written string, so string 3 gives mask 4.
                // Other notes may move to any string that can play their pitch.
                if (tie || note.type == zoza::NoteType::Dead)
                    mask = quint64(1) << (note.string - 1);
                else
                    mask = stringsForPitch(*t, q, fretCount);
                if (mask == 0)
                    return false;
                const int k = int(masks.size());
                masks.push_back(mask);
                // A note already sounding at the wanted tick counts as starting there.
                events.push_back({std::max<qint64>(tick, beat.start), k, true});
                events.push_back({std::min(windowEnd, noteEnd), k, false});
            }
        }
    }
    // Ends before starts at equal ticks.
    std::sort(events.begin(), events.end(), [](const StringEvent& a, const StringEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        return !a.isStart && b.isStart;
    });

    std::vector<bool> active(masks.size(), false);
    // The wanted note has no events, so it stays active for the whole sweep.
    active[0] = true;
    StringMatcher matcher{masks, active, std::vector<int>(std::size_t(t->stringCount), -1),
                          std::vector<bool>(std::size_t(t->stringCount), false), t->stringCount};
    if (!matcher.assignable())
        return false;
    std::size_t i = 0;
    while (i < events.size()) {
        const qint64 groupTick = events[i].tick;
        // Only ends can fall on windowEnd, and they merely free strings.
        if (groupTick >= windowEnd)
            break;
        // All changes at one tick are applied before testing, so a string released there can be
        // used by a note starting there.
        for (; i < events.size() && events[i].tick == groupTick; ++i)
            active[std::size_t(events[i].note)] = events[i].isStart;
        if (!matcher.assignable())
            return false;
    }
    cache.result = true;
    return true;
}
