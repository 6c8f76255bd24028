#pragma once

// The changes of the notation commands: beams between selected beats, the
// accidental spelling of notes, the stem direction of beam groups, finger
// numbers and the tapping, slap and pop marks.

#include "effect_targets.h"

#include <QString>

namespace zoza {
struct Track;
}

namespace zoza::editing {

// "Note_BreakLink", "Note_ForceLink", "Note_AutoLink" and
// "Note_BreakSecondaryBeam" over the range selection (all voices for whole
// bars, else the cursor voice): for each pair of consecutive selected beats of
// a voice (across bar lines) that are both normal beats of an eighth or
// shorter, the later beat gets the break or forced beam, or the cycled count
// of secondary beams kept across the break. False, and nothing changed,
// without a range selection.
bool applyBeamCommand(json& document, const EditScope& scope, const QString& id);

// Note filter of the accidental swap: normal notes only; at the cursor on the
// cursor string.
extern const NoteFilter accidentalTargets;

// Spells every target note with the other accidental; returns how many notes
// changed.
int swapAccidentals(json& document, const EditScope& scope);

// "Note_AutoDirection" (`invert` false) and "Note_InvertDirection": every
// selected beat (at the cursor, the cursor beat) that is a normal beat with
// notes and shorter than a whole note, together with the rest of its beam
// group, gets the stem direction opposite to the one it shows now, or
// automatic direction again. `track` is the compiled cursor track.
void setStemDirections(json& document, const zoza::Track& track, const EditScope& scope, bool invert);

// "Fingering_Left0".."4", "Fingering_Right0".."4" on the notes of the cursor
// beat on the cursor string, and "BeatEffect_Tapping", "BeatEffect_Slap",
// "BeatEffect_Pop" on the cursor beat: the finger or mark is set, or cleared
// when it was already there. `measure` is the cursor bar's measure. False when
// the cursor beat does not exist.
bool applyNotationMark(json& measure, const Cursor& cursor, const QString& id);

} // namespace zoza::editing
