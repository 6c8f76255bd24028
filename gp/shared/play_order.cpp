/*
 * Unrolls the bars into the list of indices as heard. playOrder first pairs the repeat signs into
 * spans and collects the markers, then walks the bars with a stack of active repeats. Each bar
 * visited is played or passed over according to its ending; then a jump, a repeat going back or
 * the next bar decides where the walk goes on.
 */
#include "play_order.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace zoza {

namespace {

constexpr std::size_t maxPlayedBars = 100000;
constexpr long long maxSteps = 1000000;

[[noreturn]] void tooLong()
{
    throw std::runtime_error("Repeat expansion exceeds the supported playback length.");
}

struct RepeatSpan {
    int open = 0;
    int close = 0;
    int passes = 1;
};

// A repeat being walked. endingMask holds on over the unmarked bars after an ending's first, until
// another ending begins or the repeat goes back.
struct ActiveRepeat {
    int open = 0;
    int close = 0;
    int passes = 1;
    int pass = 1;
    int endingMask = 0; // 0 = not inside an alternate ending
};

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Bit 0 stands for the first pass: pass 3 with mask 4 gives (4 >> 2) & 1 = 1. A pass after the
// eighth belongs to no ending.
bool passIsInMask(int pass, int mask)
{
    return pass >= 1 && pass <= 8 && ((mask >> (pass - 1)) & 1) != 0;
}

} // namespace

bool needsUnrolling(const std::vector<BarSigns>& bars)
{
    for (const BarSigns& bar : bars)
        if (bar.isRepeatOpen || bar.repeatClose >= 0 || bar.repeatAlternative != 0 ||
            !bar.fromDirection.empty())
            return true;
    return false;
}

bool reachedByJump(const std::vector<int>& order, std::size_t k, const std::vector<BarSigns>& bars)
{
    if (k == 0 || k >= order.size())
        return false;
    const int previous = order[k - 1];
    const int bar = order[k];
    // Back (a repeat, a jump back, the same bar again), or forward past the
    // next bar from a bar that jumps.
    if (previous >= bar)
        return true;
    // A gap after a bar without a direction is an ending passed over, not a jump.
    return bar != previous + 1 && !bars[std::size_t(previous)].fromDirection.empty();
}

std::vector<int> playOrder(const std::vector<BarSigns>& bars)
{
    std::vector<int> order;
    const int count = int(bars.size());
    if (count == 0)
        return order;

    // Pair the repeat signs. A close without an open repeats from the bar
    // after the last close that left no repeat open (bar 0 when none).
    std::map<int, RepeatSpan> repeats;
    {
        std::vector<int> opens;
        int defaultOpen = 0;
        for (int i = 0; i < count; ++i) {
            // The open goes in before the close is looked at, so a bar with both signs repeats by
            // itself.
            if (bars[i].isRepeatOpen)
                opens.push_back(i);
            if (bars[i].repeatClose >= 0) {
                int open = defaultOpen;
                if (!opens.empty()) {
                    open = opens.back();
                    opens.pop_back();
                }
                // With no open sign, a close at bar 1 with repeatClose 1 gives the span 0 to 1
                // with 2 passes, heard as 0, 1, 0, 1.
                repeats[open] = RepeatSpan{open, i, bars[i].repeatClose + 1};
                if (opens.empty())
                    defaultOpen = i + 1;
            }
        }
    }

    // Jump targets: the last bar carrying each direction name.
    std::map<std::string, int> markers;
    for (int i = 0; i < count; ++i)
        if (!bars[i].direction.empty())
            markers[bars[i].direction] = i;
    auto marker = [&](const std::string& name) {
        auto it = markers.find(name);
        return it == markers.end() ? -1 : it->second;
    };

    std::vector<ActiveRepeat> stack;
    int lastPass = 1;
    bool jumped = false;
    std::string targetSuffix;
    std::set<int> takenJumps;
    long long budget = maxSteps;

    int l = 0;
    for (;;) {
        if (order.size() >= maxPlayedBars)
            tooLong();
        const BarSigns& bar = bars[l];

        // After a jump no repeat is entered. One that has just gone back is already on top of the
        // stack and must keep its pass.
        if (!jumped) {
            auto it = repeats.find(l);
            if (it != repeats.end() && (stack.empty() || stack.back().open != l))
                stack.push_back(ActiveRepeat{it->second.open, it->second.close, it->second.passes, 1, 0});
        }

        const int mask = bar.repeatAlternative;
        int next = l + 1;
        bool played = false;
        bool jumpTaken = false;
        // Outside a repeat the pass that ended the last one decides: after two passes the ending
        // of mask 2 is played and that of mask 1 is not.
        if (stack.empty()) {
            played = mask == 0 || passIsInMask(lastPass, mask);
        } else {
            if (mask != 0)
                stack.back().endingMask = mask;
            played = true;
            for (const ActiveRepeat& r : stack)
                if (r.endingMask != 0 && !passIsInMask(r.pass, r.endingMask))
                    played = false;
        }

        if (played) {
            order.push_back(l);
            if (jumped && targetSuffix == "Fine" && bar.direction == "Fine")
                break;

            const std::string& jump = bar.fromDirection;
            // Each jump is taken once, or a Da Capo would go round for ever. One without a target
            // is not recorded and may still be taken on a later visit.
            if (!jump.empty() && !takenJumps.count(l)) {
                int target = -1;
                std::string suffix;
                if (jump == "Da Coda" || jump == "Da Double Coda") {
                    const std::string name = jump.substr(3);
                    if (targetSuffix == name)
                        target = marker(name);
                } else {
                    // Da Segno Segno is tested before Da Segno, which is a prefix of it.
                    if (startsWith(jump, "Da Capo"))
                        target = 0;
                    else if (startsWith(jump, "Da Segno Segno"))
                        target = marker("Segno Segno");
                    else if (startsWith(jump, "Da Segno"))
                        target = marker("Segno");
                    // "Da Capo al Fine" leaves "Fine", which ends the walk at that marker; "Coda"
                    // lets a later Da Coda be taken.
                    const auto al = jump.find(" al ");
                    if (al != std::string::npos)
                        suffix = jump.substr(al + 4);
                }
                if (target >= 0) {
                    takenJumps.insert(l);
                    targetSuffix = suffix;
                    stack.clear();
                    jumped = true;
                    next = target;
                    jumpTaken = true;
                }
            }
        }

        // Closing a repeat (also for a bar of an ending that is not played
        // on this pass; an empty stack passes such bars over).
        if (!jumpTaken && !stack.empty() && stack.back().close == l) {
            ActiveRepeat& top = stack.back();
            if (top.pass < top.passes) {
                next = top.open;
                ++top.pass;
                top.endingMask = 0;
            } else {
                lastPass = top.pass;
                stack.pop_back();
                next = l + 1;
            }
        }

        if (next >= count)
            break;
        // Bars passed over count here too, though they do not lengthen the order.
        if (--budget <= 0)
            tooLong();
        l = next;
    }
    return order;
}

} // namespace zoza
