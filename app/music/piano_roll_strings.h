#pragma once

// String assignment for a note entered or lengthened in the piano roll.

#include <map>

#include "compiled_score.h"
#include "zoza_json.h"

namespace zoza::pianoRoll {

using json = zoza::Json;

// Most nodes the search of assignStringsForDuration visits in one call; it
// then keeps the cheapest arrangement found so far.
inline constexpr long long stringSearchBudget = 200000;

// Makes the note at (measure, voice, beat, note) collide with no other note of
// the track on its string while both sound, moving it (or, dearer, the notes
// it overlaps) to other strings at the same pitch. Measures are read from the
// working copies of `changed` where there are any, else from `measures`; only
// `changed` is written. `maxFret` is the highest usable fret. True with the
// note's final string in `string`; false, with nothing written, when some note
// of the track lies outside the strings or has an unusable sounding length,
// when the note is not found, or when no collision-free arrangement was found.
bool assignStringsForDuration(const json& measures, std::map<int, json>& changed, int measure, int voice,
                              int beat, int note, const zoza::Track& track, int maxFret, int& string);

} // namespace zoza::pianoRoll
