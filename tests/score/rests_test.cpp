/*
 * Checks how gaps in a voice are filled with rest beats, how a beat is found or made at a tick,
 * and how a beat is copied to the end of its voice. Times are absolute ticks, with 960 to a
 * quarter. The cases build beats or a measure from the default templates, and apart from
 * newRestBeat the functions they call edit that JSON in place. A status value of 0 marks an empty
 * beat, 1 a normal one and 2 a rest.
 */
#include "compile_fixtures.h"
#include "rests.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "default_objects.h"
#include "timeline.h"

namespace rests_test {

namespace {

using json = zoza::Json;

// One expected rest: a note value, dotted or not, with enters notes in the time of times. {8,
// false, 3, 2} therefore lasts 480 * 2 / 3 = 320 ticks.
struct Piece {
    int value;
    bool dotted;
    int enters;
    int times;
};

using fixtures::duration;

json beat(int start, int value, int status)
{
    json b = zoza::templateFor("Beat");
    b["start"] = start;
    b["duration"] = duration(value);
    b["status"]["value"] = status;
    return b;
}

json measureWith(json beats)
{
    json m = zoza::templateFor("Measure");
    m["voices"][0]["beats"] = std::move(beats);
    return m;
}

TEST(Rests, NewRestBeatIsTheDefaultBeatAsARest)
{
    // The start stays null in a new rest, so whoever places it in a voice has to set the tick.
    const json rest = zoza::newRestBeat(duration(8, true));
    json expected = zoza::templateFor("Beat");
    expected["duration"] = duration(8, true);
    expected["status"]["value"] = 2;
    EXPECT_EQ(rest, expected);
    EXPECT_TRUE(rest["start"].is_null());
}

TEST(Rests, FillRestsChoosesTheCheapestPieces)
{
    struct Case {
        int gap;
        std::vector<Piece> pieces; // in time order
    };
    // Lengths are cut to whole ticks: 60 * 4 / 7 gives the 34 of a 64th in 7:4. The order of the
    // pieces is part of the expectation: 4800 is 960 then 3840, while 98 is 55 then 43.
    const Case cases[] = {
        {3840, {{1, false, 1, 1}}},
        {2880, {{2, true, 1, 1}}},
        {5760, {{1, true, 1, 1}}},
        {7680, {{1, false, 1, 1}, {1, false, 1, 1}}},
        {4800, {{4, false, 1, 1}, {1, false, 1, 1}}},
        {1680, {{8, true, 1, 1}, {4, false, 1, 1}}},
        {1200, {{16, false, 1, 1}, {4, false, 1, 1}}},
        {320, {{8, false, 3, 2}}},
        {100, {{64, false, 3, 2}, {64, false, 1, 1}}},
        {34, {{64, false, 7, 4}}},
        {36, {{64, false, 13, 8}}},
        {98, {{64, true, 13, 8}, {64, false, 11, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        json beats = json::array({beat(960, 4, 1)});
        // The existing quarter runs from 960 to 1920, so filling begins at its end. The call
        // advances this variable to the target.
        int tick = 1920;
        zoza::fillRests(beats, tick, 1920 + c.gap);
        EXPECT_EQ(tick, 1920 + c.gap);
        ASSERT_EQ(beats.size(), c.pieces.size() + 1);
        int start = 1920;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const json& rest = beats[i + 1];
            const Piece& p = c.pieces[i];
            EXPECT_EQ(rest["duration"], duration(p.value, p.dotted, p.enters, p.times)) << i;
            EXPECT_EQ(rest["status"]["value"], 2);
            EXPECT_EQ(rest["start"], start) << i;
            // Each rest must start where the one before it ended, measured with the truncated
            // length.
            start += zoza::durationTicks(rest["duration"]);
        }
    }
}

TEST(Rests, FillRestsRefusesUnrepresentableGapsAndIgnoresPastTargets)
{
    // 30 ticks is a plain 128th, which durationTicks can measure but fillRests refuses. 35 falls
    // between the 64th tuplets of 34 and 36 ticks.
    for (int gap : {30, 35, 97, 1}) {
        SCOPED_TRACE(gap);
        json beats = json::array({beat(960, 4, 1)});
        const json before = beats;
        int tick = 1920;
        try {
            zoza::fillRests(beats, tick, 1920 + gap);
            FAIL() << "expected a refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "This voice position cannot be represented by GP5 rests.");
        }
        // A refusal must leave no partly filled gap behind, and the caller's tick must still match
        // the beats.
        EXPECT_EQ(beats, before);
        EXPECT_EQ(tick, 1920);
    }
    // A target at or before the tick is not an error: nothing is appended and the tick does not
    // move back.
    for (int target : {1920, 1000}) {
        json beats = json::array();
        int tick = 1920;
        zoza::fillRests(beats, tick, target);
        EXPECT_TRUE(beats.empty());
        EXPECT_EQ(tick, 1920);
    }
    // A null value in place of the beats becomes an array, here with one whole rest of 3840 ticks.
    json nullBeats;
    int tick = 960;
    zoza::fillRests(nullBeats, tick, 960 + 3840);
    ASSERT_TRUE(nullBeats.is_array());
    EXPECT_EQ(nullBeats.size(), 1u);
}

TEST(Rests, EnsureBeatAtFindsOrMakesTheBeat)
{
    const json eighth = duration(8);
    struct Case {
        int tick;
        int index;
        std::vector<int> starts; // of voice 0 after the call
    };
    // Tick 2000 lies inside the second quarter, 1920 to 2880, so that beat is returned and nothing
    // is added. 2880 is the end of the voice and takes the new beat directly, while 3840 needs a
    // rest of 960 ticks first.
    const Case cases[] = {
        {2000, 1, {960, 1920}},
        {960, 0, {960, 1920}},
        {2880, 2, {960, 1920, 2880}},
        {3840, 3, {960, 1920, 2880, 3840}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        json measure = measureWith(json::array({beat(960, 4, 1), beat(1920, 4, 1)}));
        EXPECT_EQ(zoza::ensureBeatAt(measure, 0, 960, c.tick, eighth), c.index);
        const json& beats = measure["voices"][0]["beats"];
        ASSERT_EQ(beats.size(), c.starts.size());
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(beats[i]["start"], c.starts[i]) << i;
        if (c.tick == 3840) {
            EXPECT_EQ(beats[2]["duration"], duration(4)); // the filling quarter rest
            EXPECT_EQ(beats[3]["duration"], eighth);      // the new beat
            EXPECT_EQ(beats[3]["status"]["value"], 2);
        }
    }
}

TEST(Rests, EnsureBeatAtDropsEmptyBeats)
{
    // Once the empty beat is gone the voice holds nothing, so a rest covers 960 to 1920, counted
    // from the measure start in the third argument, and the new beat gets index 1.
    json measure = measureWith(json::array({beat(960, 4, 0)}));
    EXPECT_EQ(zoza::ensureBeatAt(measure, 0, 960, 1920, duration(4)), 1);
    const json& beats = measure["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[0]["start"], 960);
    EXPECT_EQ(beats[0]["status"]["value"], 2);
    EXPECT_EQ(beats[1]["start"], 1920);

    // The empty beat is also removed when an existing beat is returned.
    json mixed = measureWith(json::array({beat(960, 4, 0), beat(960, 4, 1)}));
    // Tick 1000 falls in the normal beat, which was stored at index 1. The returned index counts
    // after the removal, so an index taken before the call may no longer fit.
    EXPECT_EQ(zoza::ensureBeatAt(mixed, 0, 960, 1000, duration(4)), 0);
    EXPECT_EQ(mixed["voices"][0]["beats"].size(), 1u);
}

TEST(Rests, CopyBeatToEnd)
{
    json chorded = beat(1920, 8, 1);
    chorded["effect"]["chord"] = {{"$type", "Chord"}, {"name", "Am"}};
    chorded["notes"] = json::array({{{"string", 2}, {"value", 5}}});
    json measure = measureWith(json::array({beat(960, 4, 1), chorded, beat(2400, 8, 0)}));
    const json before = measure;

    for (int index : {-1, 3, 2}) { // outside the voice, then the empty beat
        EXPECT_FALSE(zoza::copyBeatToEnd(measure, 0, index)) << index;
        EXPECT_EQ(measure, before);
    }

    ASSERT_TRUE(zoza::copyBeatToEnd(measure, 0, 1));
    const json& beats = measure["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[1], chorded); // the source keeps its chord
    // The copy differs from its source in two members: the start, which becomes 2880 because the
    // last beat is an eighth at 2400, and the chord, which is cleared.
    json expected = chorded;
    expected["start"] = 2400 + 480; // after the last beat, whatever its status
    expected["effect"]["chord"] = nullptr;
    EXPECT_EQ(beats[3], expected);
}

} // namespace

} // namespace rests_test
