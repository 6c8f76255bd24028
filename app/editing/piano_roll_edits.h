#pragma once

// The score side of the piano roll: its edit records turned into changed
// measures of one track (notes placed by pitch and tick, cut into beats, tied
// across bars, bars appended past the end), the effect toggles over selected
// notes and the string moves of selected notes. Everything here works on
// copies; the window commits the outcome as one undo step.

#include "compiled_score.h"
#include "piano_roll_edit.h"
#include "zoza_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zoza::pianoRoll {

using json = zoza::Json;
using MeasureMap = std::map<int, json>;

// The working copy of `measure` in `changed`, copied from `measures` on first
// use.
json& cachedMeasureCopy(const json& measures, MeasureMap& changed, int measure);

// Fits the beat of the note at (measure, voice, beat, note) to `lengthTicks`
// within its bar when the beat holds only that normal note: the beat is cut
// to the length (in tied pieces when one value cannot write it), plain rests
// after it are swallowed and the room up to the next kept beat is refilled
// with rests. Gives up silently, leaving the voice as it was.
void placePianoRollNote(const json& measures, MeasureMap& changed, const zoza::Track& track, int measure, int voice,
                        int beat, int note, int lengthTicks);

// Continues the note into the following bars with tie notes on its string
// when `lengthTicks` runs past its bar's end. True when the length is
// expressed (also when it ends in its own bar); false when it cannot be.
bool resizePianoRollNote(const json& measures, MeasureMap& changed, const zoza::Track& track, int measure, int voice,
                         int beat, int note, int lengthTicks);

// A string and fret for a pitch on a fretted track.
struct StringChoice
{
    int string = 0;
    int fret = 0;
};

// The cheapest string that can play `pitch` within `fretCount` frets and at or
// above the capo, staying on `currentString` when it can; none when no string
// reaches the pitch.
std::optional<StringChoice> chooseString(const zoza::Track& track, int fretCount, int pitch, int currentString);

// The track object's "fretCount" (default 24) clamped to low..99.
int trackFretCount(const json& trackObject, int low);

// A copy of `document` with bars appended (copying the last bar's header) until
// its first track reaches `tick`, recompiled; none when the score already
// reaches the tick or 256 bars are not enough.
std::optional<zoza::Score> documentCoveringTick(const zoza::Score& score, std::int64_t tick);

// The cursor to show after an edit: track, bar, voice, beat, string.
struct EditCursor
{
    int track = 0;
    int bar = 0;
    int voice = 0;
    int beat = 0;
    int string = 1;
};

// What an edit produced.
struct EditOutcome
{
    enum Result {
        Unchanged, // nothing to do, silently
        Refused,   // the score cannot take the edit: beep
        Changed,   // commit `measures` (or `document`) as one step
    };
    Result result = Unchanged;
    QString label;
    int track = 0;
    // The changed measures of the track, unchanged copies dropped.
    MeasureMap measures;
    // The whole lengthened document, with the changed measures in it, when
    // the edit appended bars.
    std::optional<json> document;
    EditCursor after;
    // An added note: where it landed (bar, beat index, start tick, string,
    // pitch), for the piano roll to select it.
    int placedBar = -1;
    int placedBeat = -1;
    int placedTick = -1;
    int placedString = -1;
    int placedPitch = -1;
};

// The drum pads' notes and preferred strings in pad order; empty without pads.
using PadStrings = std::vector<std::pair<int, int>>;

// One edit of a pitched track (add, move, length, delete). `cursor` is the
// score view's cursor, kept where the edit does not move it.
EditOutcome applyEdit(const zoza::Score& score, const PianoRollEdit& edit, const EditCursor& cursor);

// A paste (a list of adds) or a move (a list of moves) of a pitched track.
EditOutcome applyEditList(const zoza::Score& score, const QList<PianoRollEdit>& edits, const EditCursor& cursor);

// Edits of a percussion track: notes at the exact drum note on a free lane.
EditOutcome applyDrumEdits(const zoza::Score& score, const QList<PianoRollEdit>& edits, const EditCursor& cursor,
                           const PadStrings& pads);

// A list that starts with a delete: the tie chains of its deletes of the
// first edit's track and voice removed ("Piano roll: delete notes").
EditOutcome deleteNotes(const zoza::Score& score, const QList<PianoRollEdit>& edits, const EditCursor& cursor);

// Whether effect `id` can be applied to every selected note.
bool isEffectApplicable(const zoza::Score& score, const QString& id, const QList<PianoRollEdit>& selection);

// The dialog-backed effect ids, the toggle ids.
bool isDialogEffect(const QString& id);
bool isToggleEffect(const QString& id);

// Switches a toggle effect on or off over the selection
// ("Piano roll: note effects").
EditOutcome toggleEffect(const zoza::Score& score, const QString& id, const QList<PianoRollEdit>& selection,
                         const EditCursor& cursor);

// "Note_MoveUp", "Note_MoveDown", "Note_TransposeUpSemitone" and
// "Note_TransposeDownSemitone" over the selection, each note with its tie
// chain; labelled `label`.
EditOutcome moveSelectedNotes(const zoza::Score& score, const QString& id, const QList<PianoRollEdit>& selection,
                              const EditCursor& cursor, const QString& label);

} // namespace zoza::pianoRoll
