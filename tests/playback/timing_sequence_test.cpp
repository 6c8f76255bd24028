/*
 * Checks the sequence that carries timing without sound: tempo points, swing points and the
 * segments of the played bars. Scores go through timingOf, which derives the tempo automation
 * first and passes it on. The cases cover a grace note's lead-in, ramps replayed on each pass,
 * repeats that are given up and tempo changes inside swung pairs.
 */
#include <gtest/gtest.h>

#include "timing_sequence.h"
#include "mix_automation.h"
#include "score_fixtures.h"

using namespace fixtures;
using zoza::midi::Sequence;
using zoza::midi::timingSequence;

namespace {

Sequence timingOf(const zoza::Score& score)
{
    return timingSequence(score, zoza::buildMixAutomation(score).tempo);
}

} // namespace

TEST(TimingSequence, SingleBar)
{
    ScoreBuilder b;
    b.beat(0, 0, 0, 1, {{1, 0}});
    const Sequence s = timingOf(b.compile());
    // The opening tempo and the start of the bar each give a point, so tick 0 appears twice.
    EXPECT_EQ(tempi(s), (std::vector<std::pair<long long, int>>{{0, 120}, {0, 120}}));
    ASSERT_EQ(s.segments.size(), 1u);
    EXPECT_EQ(s.segments[0].timelineStart, 0);
    EXPECT_EQ(s.segments[0].scoreStart, 960);
    EXPECT_EQ(s.segments[0].length, 3840);
    EXPECT_EQ(s.endTick, 3840);
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(timingOf(zoza::Score{}).tempoPoints.empty());
}

TEST(TimingSequence, GraceLeadIn)
{
    // Type 1 is a normal note and type 2 a tie. The lead of a sixteenth, 3840 / 16 = 240 ticks,
    // delays the first segment and the end alike.
    for (int type : {1, 2}) {
        ScoreBuilder b;
        json& beat = b.beat(0, 0, 0, 4, {{1, 0, type}});
        beat["notes"][0]["effect"]["grace"] = grace(2, 16, 0);
        const Sequence s = timingOf(b.compile());
        const long long lead = type == 1 ? 240 : 0; // a tied note adds none
        EXPECT_EQ(s.segments.front().timelineStart, lead) << type;
        EXPECT_EQ(s.endTick, 3840 + lead) << type;
    }
}

TEST(TimingSequence, TempoRampOnEveryPass)
{
    ScoreBuilder b(2);
    b.header(0)["isRepeatOpen"] = true;
    b.header(0)["repeatClose"] = 1;
    b.rest(0, 0, 0, 4);
    // The half rest starts at 960 and the change lasts two quarters, so the tempo falls from 120
    // to 100 in 20 steps of 96 ticks, ending at 2880 of the pass.
    mixChange(b.rest(0, 0, 0, 2))["tempo"] = mixItem(100, 2);
    const Sequence s = timingOf(b.compile());

    std::vector<std::pair<long long, int>> expected = {{0, 120}};
    for (long long pass : {0LL, 3840LL}) {
        expected.emplace_back(pass, 120);
        expected.emplace_back(pass + 960, 120);
        for (int i = 1; i <= 20; ++i)
            expected.emplace_back(pass + 960 + 96 * i, 120 - i);
    }
    // Bar 1 follows the second pass directly and keeps the 100 the ramp reached, whereas the jump
    // back had returned to 120.
    expected.emplace_back(7680, 100);
    EXPECT_EQ(tempi(s), expected);
    EXPECT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.endTick, 11520);
}

TEST(TimingSequence, UnplayableRepeatsPlayEveryBarOnce)
{
    std::vector<zoza::Bar> bars;
    for (int i = 0; i < 400; ++i)
        bars.push_back(recordBar(960 + 3840 * i));
    bars.front().isRepeatOpen = true;
    // Honouring this would mean 256 passes of 400 bars, 102400 played bars. The result falls back
    // to a single pass in written order.
    bars.back().repeatClose = 255;
    const zoza::Score score = recordScore({recordGuitar(bars)});
    const Sequence s = timingOf(score);
    ASSERT_EQ(s.segments.size(), 400u);
    EXPECT_EQ(s.segments.back().barIndex, 399);
    EXPECT_EQ(s.endTick, 400LL * 3840);
}

TEST(TimingSequence, SwungPairsAndTempoInsideThem)
{
    ScoreBuilder b;
    b.header(0)["tripletFeel"] = enumeration("TripletFeel", 1);
    b.beat(0, 0, 0, 8, {{1, 0}});
    // The change sits on the second eighth, at 480 when straight. Swing moves that note to 640,
    // and the tempo point has to move with it.
    mixChange(b.beat(0, 0, 0, 8, {{1, 0}}))["tempo"] = mixItem(90, 0);
    b.beat(0, 0, 0, 4, {{1, 0}});
    b.beat(0, 0, 0, 2, {{1, 0}});
    const Sequence s = timingOf(b.compile());
    ASSERT_EQ(s.swingPoints.size(), 1u);
    EXPECT_EQ(s.swingPoints[0].tick, 0);
    EXPECT_EQ(s.swingPoints[0].unit, 480);
    EXPECT_EQ(tempi(s), (std::vector<std::pair<long long, int>>{{0, 120}, {0, 120}, {640, 90}}));
    // The score page maps the second eighth to its swung place.
    EXPECT_EQ(s.timelineTick(1440, 0), 640);
}
