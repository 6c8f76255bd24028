// Note entry from the piano keyboard and the drum pads: a click toggles the
// clicked pitch (or drum sound) at the cursor. A pitch the cursor beat already
// holds is removed as one undo step; any other is placed on a free string by
// the keyboard note entry.

#include "instrument_views.h"

#include <algorithm>

#include "compiled_score.h"
#include "document_access.h"
#include "score_page.h"

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Written as the status of a beat whose last note was removed.
constexpr int restStatus = 2;

// A note without a type, or with type 0, does not count: removeNotesAt never removes it, even when
// its pitch matches.
bool noteCounts(const Json& note)
{
    return note.contains(doc::note::type) && zoza::enumValueOr(note.at(doc::note::type), 0) != 0;
}

// The pitch the keyboard shows for a note of the track.
int shownPitch(const zoza::Track& track, const Json& note, int transposition)
{
    // On a percussion track the stored value is the drum note itself, so neither tuning nor
    // transposition applies. On other tracks it is a fret.
    const int value = zoza::valueValue(note, 0);
    if (track.isPercussionTrack)
        return value;
    const int string = zoza::valueString(note, 0);
    // Strings are numbered from 1. A string outside the tuning gives -1, which equals no key with
    // a pitch of 0 or more.
    if (string < 1 || size_t(string) > track.tuning.size())
        return -1;
    const int fret = std::max(value, 0);
    // The fifth string of a five-string banjo ignores an offset of up to 4.
    const bool shortString = track.isBanjoTrack && track.stringCount == 5 && string == 5 && track.offset <= 4;
    // The offset acts as the lowest fret: with an open string of 64 and offset 2, fret 0 shows 66
    // and fret 3 shows 67. On the banjo's short string fret 0 stays at the open pitch.
    return track.tuning[size_t(string - 1)] + (shortString ? fret : std::max(fret, track.offset)) + transposition;
}

// Removes the matching notes of the beats starting at `tick` in the given
// voices; a beat left without notes becomes a rest. Whether any was removed.
template <typename Matches>
bool removeNotesAt(Json& measure, qint64 tick, int onlyVoice, Matches matches)
{
    // Changes the measure it is given, so callers pass a copy and keep the original for the undo
    // step.
    bool removed = false;
    Json& voices = measure.at(doc::measure::voices);
    for (size_t v = 0; v < voices.size(); ++v) {
        // A negative onlyVoice means all voices.
        if (onlyVoice >= 0 && int(v) != onlyVoice)
            continue;
        for (Json& beat : voices.at(v).at(doc::voice::beats)) {
            // Only beats that start exactly at the tick match; a longer beat still sounding there
            // is passed over.
            if (zoza::valueStart(beat, -1) != tick)
                continue;
            Json& notes = beat.at(doc::beat::notes);
            const size_t before = notes.size();
            Json kept = Json::array();
            for (Json& note : notes)
                if (!(noteCounts(note) && matches(note)))
                    kept.push_back(std::move(note));
            if (kept.size() == before)
                continue;
            notes = std::move(kept);
            removed = true;
            if (notes.empty()) {
                // The status may be stored as an object with a value field or as a bare number,
                // and the form found is kept. A missing status is created as a bare number.
                Json& status = beat[doc::beat::status];
                if (status.is_object())
                    status[doc::enumeration::value] = restStatus;
                else
                    status = restStatus;
            }
        }
    }
    return removed;
}

} // namespace

namespace zoza::window {

// Mirrors the guard of the score edits: entry is refused without a score, during load or save,
// while playing, and while a playhead is shown, tick 0 included.
bool InstrumentViews::instrumentEntryRefused() const
{
    const ScoreSession& session = context.session;
    return !session.score || session.loading || session.saving || context.playbackRunning() ||
           context.scoreView.playheadTick >= 0;
}

// Takes both measures by value and moves them into the step, so a caller that is done with `after`
// can move it in without a copy.
void InstrumentViews::pushInstrumentRemoval(const QString& label, const Selection& at, Json before, Json after)
{
    MeasureStep step;
    step.label = label;
    step.track = at.track;
    step.bar = at.bar;
    step.before = std::move(before);
    step.after = std::move(after);
    context.pushMeasureStep(std::move(step));
}

void InstrumentViews::clickKeyboardNote(int pitch)
{
    if (instrumentEntryRefused())
        return;
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage& page = context.scoreView;
    // A click on a key ends the range selection, even if the track test below then rejects the
    // click.
    page.selectionActive = false;
    page.update();
    page.cursorOnStaff = false;

    const Selection at = context.cursor();
    if (at.track < 0 || size_t(at.track) >= score->tracks.size())
        return;
    const zoza::Track& track = score->tracks[size_t(at.track)];
    const int transposition = context.displayTransposition(at.track);
    const Json before = context.session.currentMeasure(at.track, at.bar);
    Json after = before;
    const qint64 tick = page.cursorTick();
    // Looks only in the cursor's voice, and compares pitches as the keyboard shows them, display
    // transposition included.
    const bool removed = removeNotesAt(after, tick, at.voice, [&](const Json& note) {
        return shownPitch(track, note, transposition) == pitch;
    });
    if (removed) {
        pushInstrumentRemoval(QStringLiteral("Delete piano note"), at, before, std::move(after));
        context.restoreEditorFocus();
    } else {
        // The display transposition is taken off again before entry: key 60 under a transposition
        // of 12 is entered as 48. Drum notes go in as clicked.
        context.editWithPitch(track.isPercussionTrack ? pitch : pitch - transposition, -1);
    }
    updateInstrumentViews();
}

void InstrumentViews::clickPercussionNote(int note, int string)
{
    if (instrumentEntryRefused())
        return;
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage& page = context.scoreView;
    const Selection at = context.cursor();
    // Tested before the selection is cleared, so a pad click on a track that is not percussion
    // changes nothing.
    if (at.track < 0 || size_t(at.track) >= score->tracks.size() || !score->tracks[size_t(at.track)].isPercussionTrack)
        return;
    page.selectionActive = false;
    page.update();
    page.cursorOnStaff = false;
    context.forgetFretDigit();

    const Json before = context.session.currentMeasure(at.track, at.bar);
    Json after = before;
    const qint64 tick = page.cursorTick();
    // Searches all voices, unlike the piano click, and compares the stored drum note directly. The
    // fallback of -1 keeps a note without a value from matching a pad.
    const bool removed =
        removeNotesAt(after, tick, -1, [note](const Json& entry) { return zoza::valueValue(entry, -1) == note; });
    if (removed) {
        pushInstrumentRemoval(QStringLiteral("Delete drum notes"), at, before, std::move(after));
    } else {
        // The pad's string goes along with the note, where the piano click passes -1.
        context.editWithPitch(note, string);
    }
    context.restoreEditorFocus();
    updateInstrumentViews();
}

} // namespace zoza::window
