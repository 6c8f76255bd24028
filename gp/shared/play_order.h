#pragma once

// The order in which the bars of a score are heard: repeat signs, alternate
// endings and the jump directions (Da Capo, Da Segno, Da Segno Segno, Da
// Coda, Da Double Coda, Fine) unrolled. All of it belongs to the measure
// headers, which every track shares. Playback lays out its copy of the score
// in this order.

#include <cstddef>
#include <string>
#include <vector>

namespace zoza {

// What the play order reads of a bar.
struct BarSigns {
    bool isRepeatOpen = false;
    int repeatClose = -1;      // -1: closes no repeat; otherwise the section is played repeatClose + 1 times
    int repeatAlternative = 0; // bit k: the bar belongs to the ending played on pass k + 1
    std::string direction;     // the marker at the bar that jumps go to ("Segno", "Coda", "Fine", ...)
    std::string fromDirection; // the jump at the bar's end ("Da Capo", "Da Segno al Coda", ...)
};

// Whether the bars are heard in an order of their own: some bar opens or
// closes a repeat, belongs to an ending or jumps. Markers alone do not.
bool needsUnrolling(const std::vector<BarSigns>& bars);

// The bar indices in the order they are heard. Throws std::runtime_error
// when the order grows beyond 100,000 bars or takes more than 1,000,000
// steps.
std::vector<int> playOrder(const std::vector<BarSigns>& bars);

// Whether the bar heard at `k` of the order is reached by a jump (a repeat
// going back, a direction) rather than by following the bar heard before it.
// The first bar heard is not.
bool reachedByJump(const std::vector<int>& order, std::size_t k, const std::vector<BarSigns>& bars);

} // namespace zoza
