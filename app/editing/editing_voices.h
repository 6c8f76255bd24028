#pragma once

// Moving a note between the two voices of a measure, and octave markings.

#include "editing_targets.h"

#include "zoza_json.h"

#include <optional>

namespace zoza {
struct Score;
}

namespace zoza::editing {

// What the status bar says when the active voice already plays the string.
inline constexpr const char occupiedStringMessage[] = "That string already contains a note in the active voice.";

// "Voice_MoveNoteToActive": the note that the other voice plays on the
// cursor string at `cursorTick` moves into the cursor voice, into the beat
// covering that tick (made, with rests before it, when missing, with the
// source beat's duration). A source beat left without notes becomes a rest.
struct VoiceNoteMove
{
    enum class Kind {
        Nothing,  // the other voice has no such note
        Occupied, // the cursor voice already plays that string there
        Measure,  // one-measure step from `before` to `after`
    };
    Kind kind = Kind::Nothing;
    zoza::Json before;
    zoza::Json after;
    int targetBeat = 0; // the cursor beat afterwards
};
VoiceNoteMove moveNoteToActiveVoice(const zoza::Score& score, const Cursor& cursor, long long cursorTick);

// Whether a beat carries the octave marking (1 8va, 2 15ma, 3 8vb, 4 15mb).
bool hasOctaveMark(const zoza::Json& beat, int octave);

// "Note_8va" ... "Note_15mb": the measure-local document of the selected bars
// (or the cursor bar) in which the target beats carry `octave`, or none when
// they all did. Targets: the selected beats that are not empty, or without a
// selection the cursor beat. Nothing without a target.
std::optional<zoza::Json> octaveMarking(const zoza::Json& document, const Cursor& cursor,
                                        const RangeSelection& selection, int octave);

} // namespace zoza::editing
