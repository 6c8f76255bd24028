/*
 * Checks how retimeBeats lays the beats of each voice end to end from a given start tick. A beat's
 * start is written first, then the position grows by the beat's duration unless its status counts
 * as 0. The measure is changed in place, so the failure cases also pin down how far the writing
 * got before the exception.
 */
#include "timeline.h"

#include <gtest/gtest.h>

#include "compile_fixtures.h"

using json = zoza::Json;
using fixtures::beat;
using fixtures::duration;

namespace {

std::vector<std::int64_t> starts(const json& voice)
{
    std::vector<std::int64_t> result;
    for (const json& b : voice["beats"])
        result.push_back(b["start"].get<std::int64_t>());
    return result;
}

using Starts = std::vector<std::int64_t>;

} // namespace

TEST(RetimeBeats, EmptyBeatsTakeNoTimeAndRestsDo)
{
    // The first quarter ends at 1920, the empty eighth there adds nothing, and the eighth rest
    // adds 480, which puts the last quarter at 2400.
    json measure = fixtures::measure(json::array({beat(duration(4), 1, 0), beat(duration(8), 0, 0),
                                                  beat(duration(8), 2, 0), beat(duration(4), 1, 0)}));
    zoza::retimeBeats(measure, 960);
    EXPECT_EQ(starts(measure["voices"][0]), (Starts{960, 1920, 1920, 2400}));
}

TEST(RetimeBeats, EveryVoiceStartsAtTheMeasureStart)
{
    json measure = fixtures::measure(json::array({beat(duration(1)), beat(duration(1))}));
    // Lengths are truncated beat by beat, with no fraction carried on: 320, 90 and 90 * 8 / 13 =
    // 55 ticks put the last beat at 5265.
    measure["voices"][1]["beats"] = json::array({beat(duration(8, false, 3, 2), 1, 0),
                                                 beat(duration(64, true), 1, 0),
                                                 beat(duration(64, true, 13, 8), 1, 0),
                                                 beat(duration(4), 1, 0)});
    zoza::retimeBeats(measure, 4800);
    EXPECT_EQ(starts(measure["voices"][0]), (Starts{4800, 8640}));
    EXPECT_EQ(starts(measure["voices"][1]), (Starts{4800, 5120, 5210, 5265}));
}

TEST(RetimeBeats, StatusIsConvertedLikeAnInteger)
{
    // The second beat counts as empty, so the third shares its start of 1920, while the first
    // takes its full 960 ticks.
    json measure = fixtures::measure(json::array({beat(duration(4)), beat(duration(4)), beat(duration(4))}));
    measure["voices"][0]["beats"][0]["status"]["value"] = true;  // counts 1
    measure["voices"][0]["beats"][1]["status"]["value"] = 0.7;   // truncated to 0
    zoza::retimeBeats(measure, 960);
    EXPECT_EQ(starts(measure["voices"][0]), (Starts{960, 1920, 1920}));
}

TEST(RetimeBeats, LastStartMustLieOnTheTickLine)
{
    // Chosen so that the second beat starts exactly on 2147483647, the largest signed 32-bit
    // value.
    const std::int64_t start = 2147483647LL - 960;
    json ok = fixtures::measure(json::array({beat(duration(4)), beat(duration(4))}));
    zoza::retimeBeats(ok, start); // the last beat ends after the limit: allowed
    EXPECT_EQ(starts(ok["voices"][0]), (Starts{start, 2147483647LL}));

    // The third beat would start 960 ticks past the limit. It keeps its 5 because the position is
    // checked before it is written.
    json tooLong = fixtures::measure(json::array({beat(duration(4)), beat(duration(4)), beat(duration(4), 1, 5)}));
    EXPECT_THROW_MESSAGE(zoza::retimeBeats(tooLong, start), std::runtime_error,
                         "Score timeline exceeds its supported length.");
    // The beats before the failing one keep their new starts.
    EXPECT_EQ(starts(tooLong["voices"][0]), (Starts{start, 2147483647LL, 5}));
}

TEST(RetimeBeats, MissingMembers)
{
    json empty = fixtures::measure();
    const json before = empty;
    zoza::retimeBeats(empty, 960);
    EXPECT_EQ(empty, before);

    // A missing member ends up as null, which is what the JSON library's non-const operator[]
    // inserts, and null holds nothing to lay out.
    json noVoices = {{"headerIndex", 0}};
    zoza::retimeBeats(noVoices, 960);
    EXPECT_EQ(noVoices, (json{{"headerIndex", 0}, {"voices", nullptr}}));

    json noBeats = {{"voices", json::array({json::object()})}};
    zoza::retimeBeats(noBeats, 960);
    EXPECT_TRUE(noBeats["voices"][0]["beats"].is_null());

    // A beat without a status fails after its start has been written.
    json noStatus = fixtures::measure(json::array({beat(duration(4), 1, 5)}));
    noStatus["voices"][0]["beats"][0].erase("status");
    EXPECT_THROW(zoza::retimeBeats(noStatus, 960), json::out_of_range);
    EXPECT_EQ(noStatus["voices"][0]["beats"][0]["start"], 960);

    // A note value of 0 has no length, so the error of durationTicks comes through.
    json zeroValue = fixtures::measure(json::array({beat(duration(0))}));
    EXPECT_THROW_MESSAGE(zoza::retimeBeats(zeroValue, 960), std::runtime_error, "Invalid duration");
}
