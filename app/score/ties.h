#pragma once

// Ties and beat links: a tied note continues the note that sounds last on the
// same string before it (in this bar or an earlier bar of the same track and
// voice), repeating its fret and velocity with the note type tie (2).

#include "zoza_json.h"

namespace zoza {

// The "Note_Tie" operation on `measure` (the caller's copy of the track's
// measure at `bar`; `document` is only read): turns a tie on the string of the
// selected beat back into a normal note, or else makes the selected position a
// tie of the note that sounds before it. A beat index equal to the voice's beat
// count names the position after the last beat, where a rest of `duration` is
// appended to receive the tie. Returns true when the measure was changed.
bool toggleNoteTie(const zoza::Json& document, zoza::Json& measure, int track, int bar,
                   int voice, int beat, int string, const zoza::Json& duration);

// The "Beat_Link" operation: every string from 1 to `stringCount` that the
// selected beat does not play and on which a note sounds before it gets a tied
// note. Returns true when at least one tied note was added.
bool linkBeat(const zoza::Json& document, zoza::Json& measure, int track, int bar,
              int voice, int beat, int stringCount, const zoza::Json& duration);

} // namespace zoza
