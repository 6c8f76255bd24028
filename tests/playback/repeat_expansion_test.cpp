/*
 * Checks the order in which expandRepeats plays a score's bars, as zero-based indices into the bar
 * list. Short text layouts are turned into Bar lists, and each result is compared with a
 * hand-written order covering repeats, alternative endings and direction jumps. A second test
 * builds long repeated sections directly, to pin down how much expansion is accepted and how
 * excess is reported.
 */
#include "repeat_expansion.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "compiled_score.h"

using zoza::Bar;
using zoza::expandRepeats;

namespace {

// A bar description: "o" opens, "cN" closes with N repeats, "aM" ending mask M,
// "d:Name" direction, "j:Jump" jump at the end of the bar.
std::vector<Bar> bars(std::initializer_list<std::vector<std::string>> layouts)
{
    std::vector<Bar> result;
    for (const auto& layout : layouts) {
        Bar bar;
        // -1 marks a bar without a closing sign, which keeps it distinct from "c0", a close with
        // zero repeats.
        bar.repeatClose = -1;
        for (const std::string& item : layout) {
            if (item == "o")
                bar.isRepeatOpen = true;
            else if (item[0] == 'c')
                bar.repeatClose = std::stoi(item.substr(1));
            else if (item[0] == 'a')
                bar.repeatAlternative = std::stoi(item.substr(1));
            else if (item.rfind("d:", 0) == 0)
                bar.direction = item.substr(2);
            else if (item.rfind("j:", 0) == 0)
                bar.fromDirection = item.substr(2);
        }
        result.push_back(bar);
    }
    return result;
}

} // namespace

// Each score's bars are heard in the order of the case.
TEST(RepeatExpansion, Table)
{
    struct Case {
        const char* name;
        std::vector<Bar> bars;
        std::vector<int> order;
    };
    // A close with N repeats gives N + 1 passes, so "c3" plays its bar four times. Ending masks
    // count passes from bit 0: "a1" is the first pass, "a2" the second. After a da capo the
    // finished repeat isn't taken again: the last case goes 0, 1, 0, 2, jumps, then plays 0, 2, 3.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"plain", bars({{}, {}, {}}), {0, 1, 2}},
        {"self repeat once", bars({{"o", "c1"}}), {0, 0}},
        {"self repeat three times", bars({{"o", "c3"}}), {0, 0, 0, 0}},
        {"close with no repeats", bars({{"o", "c0"}}), {0}},
        {"close without open", bars({{}, {"c1"}, {}, {}}), {0, 1, 0, 1, 2, 3}},
        {"endings", bars({{"o"}, {"a1", "c1"}, {"a2"}, {}}), {0, 1, 0, 2, 3}},
        {"ending spans two bars", bars({{"o"}, {"a1"}, {"c1"}, {"a2"}}), {0, 1, 2, 0, 3}},
        {"da capo al fine", bars({{}, {"d:Fine"}, {"j:Da Capo al Fine"}}), {0, 1, 2, 0, 1}},
        {"segno and coda",
         bars({{}, {"d:Segno"}, {"j:Da Coda"}, {"j:Da Segno al Coda"}, {"d:Coda"}}),
         {0, 1, 2, 3, 1, 2, 4}},
        {"da segno without segno", bars({{}, {"j:Da Segno"}, {}}), {0, 1, 2}},
        {"unknown jump", bars({{}, {"j:Somewhere"}, {}}), {0, 1, 2}},
        {"close and da capo on one bar", bars({{"o"}, {"c1", "j:Da Capo"}, {}}), {0, 1, 0, 1, 2}},
        {"second close after finished repeat", bars({{"c1"}, {}, {"c1"}}), {0, 0, 1, 2, 1, 2}},
        {"da capo after repeat plays second ending",
         bars({{"o"}, {"a1", "c1"}, {"a2", "j:Da Capo"}, {}}),
         {0, 1, 0, 2, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandRepeats(c.bars), c.order) << c.name;
    }
}

TEST(RepeatExpansion, LengthLimit)
{
    // Needs a count of at least 1, since front() and back() require a non-empty vector.
    auto section = [](int count) {
        std::vector<Bar> result(count);
        for (Bar& bar : result)
            bar.repeatClose = -1;
        result.front().isRepeatOpen = true;
        result.back().repeatClose = 255;
        return result;
    };
    // 255 repeats make 256 passes, so 390 bars expand to 99,840 entries and must still succeed.
    EXPECT_EQ(expandRepeats(section(390)).size(), 390u * 256u);
    // 400 bars would give 102,400 entries, which must throw instead of returning a shortened
    // order.
    try {
        expandRepeats(section(400));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Repeat expansion exceeds the supported playback length.");
    }
}
