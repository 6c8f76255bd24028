#pragma once

#include <vector>

#include "play_order.h"

namespace zoza {
struct Bar;

// What the play order reads of each bar of a track.
std::vector<BarSigns> barSignsOf(const std::vector<Bar>& bars);

// The play order of a track's bars: bar indices in the order they are heard,
// with repeats, alternate endings and jumps (Da Capo, Da Segno, Da Coda, Fine)
// unrolled. Throws std::runtime_error when the order grows beyond 100,000 bars
// or takes more than 1,000,000 steps.
std::vector<int> expandRepeats(const std::vector<Bar>& bars);

} // namespace zoza
