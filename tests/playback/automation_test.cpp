#include <gtest/gtest.h>

#include "sequence.h"
#include "score_fixtures.h"

using namespace fixtures;
using zoza::midi::compileTracks;
using zoza::midi::Event;
using zoza::midi::Sequence;

namespace {

std::vector<std::pair<long long, int>> values(const std::vector<Event>& events)
{
    std::vector<std::pair<long long, int>> result;
    for (const Event& e : events)
        result.emplace_back(e.tick, data2(e));
    return result;
}

} // namespace

TEST(Automation, VolumeRampStepsThroughEveryValue)
{
    ScoreBuilder b;
    b.track(0)["channel"]["volume"] = 0;
    mixChange(b.rest(0, 0, 0, 1))["volume"] = mixItem(16, 4);
    const Sequence s = compileTracks(b.compile(), false);
    const auto volume = values(controllers(s, 0, 7));
    ASSERT_EQ(volume.size(), 2u + 127u);
    EXPECT_EQ(volume[0], std::make_pair(0LL, 0)); // set-up
    EXPECT_EQ(volume[1], std::make_pair(0LL, 0)); // the ramp's start value
    for (int i = 1; i <= 127; ++i)
        EXPECT_EQ(volume[std::size_t(i + 1)], std::make_pair((long long)i * 3840 / 127, i)) << i;
}

TEST(Automation, TempoMap)
{
    {
        // 120 to 60 over two quarter notes: one step per beat per minute, every 32 ticks.
        ScoreBuilder b;
        b.rest(0, 0, 0, 4);
        mixChange(b.rest(0, 0, 0, 2))["tempo"] = mixItem(60, 2);
        b.rest(0, 0, 0, 4);
        std::vector<std::pair<long long, int>> expected = {{0, 120}, {960, 120}};
        for (int i = 1; i <= 60; ++i)
            expected.emplace_back(960 + 32 * i, 120 - i);
        EXPECT_EQ(tempi(compileTracks(b.compile(), false)), expected);
    }
    {
        // A following change cuts the steps off at its own tick.
        ScoreBuilder b;
        b.rest(0, 0, 0, 4);
        mixChange(b.rest(0, 0, 0, 4))["tempo"] = mixItem(60, 2);
        mixChange(b.rest(0, 0, 0, 2))["tempo"] = mixItem(200, 0);
        std::vector<std::pair<long long, int>> expected = {{0, 120}, {960, 120}};
        for (int i = 1; i < 30; ++i)
            expected.emplace_back(960 + 32 * i, 120 - i);
        expected.emplace_back(1920, 200);
        EXPECT_EQ(tempi(compileTracks(b.compile(), false)), expected);
    }
    {
        // At the first tick of the score a change replaces the initial entry.
        ScoreBuilder b;
        mixChange(b.rest(0, 0, 0, 1))["tempo"] = mixItem(90, 0);
        EXPECT_EQ(tempi(compileTracks(b.compile(), false)), (std::vector<std::pair<long long, int>>{{0, 90}}));
    }
}

TEST(Automation, ValuesAtNoteStarts)
{
    // With volume points, every note on the track's channel restates the volume in force.
    ScoreBuilder b;
    b.beat(0, 0, 0, 4, {{1, 0}});
    mixChange(b.beat(0, 0, 0, 4, {{1, 0}}))["volume"] = mixItem(8, 0);
    b.beat(0, 0, 0, 2, {{1, 0}});
    const Sequence s = compileTracks(b.compile(), false);
    EXPECT_EQ(values(controllers(s, 0, 7)),
              (std::vector<std::pair<long long, int>>{{0, 104}, {0, 104}, {960, 64}, {960, 64}, {1920, 64}}));
    // Balance and instrument have no points: nothing beyond the set-up.
    EXPECT_EQ(controllers(s, 0, 10).size(), 1u);
    EXPECT_EQ(eventsWithStatus(s, 0xC0).size(), 1u);
}

TEST(Automation, EffectChannelFollowsTheLanes)
{
    ScoreBuilder b;
    b.beat(0, 0, 0, 1, {{2, 0}});
    b.beat(0, 0, 1, 4, {{1, 5}})["notes"][0]["effect"]["bend"] = bend({{0, 0}, {12, 4}});
    const Sequence s = compileTracks(b.compile(), false);
    // Own channel: only the set-up. Effect channel 1: its set-up, then the
    // lanes' default values at the note's start.
    EXPECT_EQ(controllers(s, 0, 7).size(), 1u);
    EXPECT_EQ(values(controllers(s, 1, 7)), (std::vector<std::pair<long long, int>>{{0, 104}, {0, 104}}));
    EXPECT_EQ(values(controllers(s, 1, 10)), (std::vector<std::pair<long long, int>>{{0, 64}, {0, 64}}));
    int programs = 0;
    for (const Event& e : s.events)
        if (status(e) == 0xC1 && data1(e) == 30)
            ++programs;
    EXPECT_EQ(programs, 2);
}

TEST(Automation, IgnoredAndSilencedChanges)
{
    {
        ScoreBuilder b;
        json& change = mixChange(b.beat(0, 0, 0, 1, {{1, 0}}));
        for (const char* key : {"chorus", "reverb", "phaser", "tremolo"})
            change[key] = mixItem(10, 0);
        const Sequence s = compileTracks(b.compile(), false);
        for (const Event& e : s.events) {
            if ((status(e) & 0xF0) == 0xB0) {
                EXPECT_TRUE(data1(e) != 93 && data1(e) != 91 && data1(e) != 95 && data1(e) != 92) << data1(e);
            }
        }
    }
    {
        ScoreBuilder b;
        b.track(0)["isMute"] = true;
        b.beat(0, 0, 0, 4, {{1, 0}});
        mixChange(b.beat(0, 0, 0, 4, {{1, 0}}))["instrument"] = mixItem(40, 0);
        const Sequence s = compileTracks(b.compile(), true);
        EXPECT_TRUE(eventsWithStatus(s, 0xC0).empty());
        EXPECT_TRUE(s.events.empty());
    }
}
