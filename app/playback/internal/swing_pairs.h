#pragma once

#include <utility>
#include <vector>

#include "compiled_score.h"

namespace zoza::midi {

// Triplet feel of a bar: the unit of one straight note of a pair (480 for
// eighths, 240 for sixteenths), or 0 when the bar has no such feel.
int swingUnit(const zoza::Bar& bar);
// Length of the swung first note of a pair: four thirds of the unit.
inline int swungFirstLength(int unit) { return unit * 4 / 3; }

// The straight pairs of a bar that triplet feel swings, as indices into
// bar.beats: voice 0 first, then voice 1, each in order of start.
std::vector<std::pair<std::size_t, std::size_t>> swingPairs(const zoza::Bar& bar);

} // namespace zoza::midi
