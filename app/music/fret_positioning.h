#pragma once

// Automatic choice of strings and frets for the notes of a range of bars.

#include "zoza_json.h"

namespace zoza::editing {

// Most nodes the search for one start tick visits; it then keeps the best
// placement found so far.
inline constexpr long long positionSearchBudget = 20000;

// Places anew every note of bars firstBar..lastBar (0-based, inclusive) of a
// fretted track object, keeping each pitch: notes that start together take
// distinct strings, frets stay low and close together, and the hand moves
// little from one start tick to the next. Tie notes and the notes they
// continue, and dead notes, keep their strings. Grace-note and trill frets
// move with their notes. A start tick whose notes cannot all be placed keeps
// them as they are. The notes of every beat of the range end up ordered by
// string. JSON errors of the track surface as the JSON library's exceptions.
void automaticPosition(zoza::Json& track, int firstBar, int lastBar);

} // namespace zoza::editing
