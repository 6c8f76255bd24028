/*
 * Reduces a track's bars to the signs that the play order depends on, one entry per bar, so the
 * resulting indices fit the bar list as well.
 */
#include "repeat_expansion.h"

#include "compiled_score.h"

namespace zoza {

std::vector<BarSigns> barSignsOf(const std::vector<Bar>& bars)
{
    std::vector<BarSigns> signs;
    signs.reserve(bars.size());
    for (const Bar& bar : bars)
        signs.push_back(BarSigns{bar.isRepeatOpen, bar.repeatClose, bar.repeatAlternative, bar.direction,
                                 bar.fromDirection});
    return signs;
}

std::vector<int> expandRepeats(const std::vector<Bar>& bars)
{
    return playOrder(barSignsOf(bars));
}

} // namespace zoza
