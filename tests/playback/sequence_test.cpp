/*
 * Checks the sequence type by itself, on values filled in by hand without a score. The conversions
 * go between score ticks, timeline ticks and milliseconds, using tempo points, swing points,
 * segments and the score offset. The remaining tests cover the order of events and the packing of
 * a short MIDI message into 32 bits.
 */
#include "sequence.h"

#include <gtest/gtest.h>

#include <random>

using namespace zoza::midi;

// A quarter is 960 ticks, so at 120 beats per minute it lasts 500 ms. With no segments and no
// offset, ticks map to themselves, but a negative position is held at 0.
TEST(SequenceConversions, EmptySequenceIsStraight120Bpm)
{
    Sequence s;
    EXPECT_DOUBLE_EQ(s.millisecondsAt(960), 500.0);
    EXPECT_EQ(s.timelineTick(1234, 0), 1234);
    EXPECT_EQ(s.timelineTick(-5, 0), 0);
    EXPECT_EQ(s.scoreTick(777), 777);
}

TEST(SequenceConversions, TempoPointAtRequestedTickApplies)
{
    Sequence s;
    s.tempoPoints = {{0, 60}};
    EXPECT_DOUBLE_EQ(s.millisecondsAt(960), 1000.0);

    s.tempoPoints = {{0, 120}, {960, 60}};
    EXPECT_DOUBLE_EQ(s.millisecondsAt(960), 500.0);
    // The first quarter takes 500 ms at 120 and the second 1000 ms at 60. At tick 960 itself the
    // new tempo has had no time to count yet.
    EXPECT_DOUBLE_EQ(s.millisecondsAt(1920), 1500.0);
    EXPECT_DOUBLE_EQ(s.millisecondsAt(480), 250.0);
}

TEST(SequenceConversions, SwingTable)
{
    Sequence s;
    s.swingPoints = {{0, 480}};
    struct Case { long long straight; long long swung; };
    // The first 480 ticks stretch to 640 and the second 480 shrink to 320, so 240 becomes 320 and
    // 720 becomes 640 + 160 = 800. One point covers one pair, hence 1200 is unchanged. Each row is
    // checked in both directions.
    for (Case c : {Case{0, 0}, Case{240, 320}, Case{480, 640}, Case{720, 800}, Case{960, 960},
                   Case{1200, 1200}}) {
        EXPECT_EQ(s.timelineTick(c.straight, 0), c.swung) << c.straight;
        EXPECT_EQ(s.scoreTick(c.swung), c.straight) << c.swung;
    }
    Sequence sixteenth;
    sixteenth.swingPoints = {{0, 240}};
    EXPECT_EQ(sixteenth.timelineTick(240, 0), 320);
    EXPECT_EQ(sixteenth.scoreTick(320), 240);
}

TEST(SequenceConversions, RepeatedBarChoosesNearestPass)
{
    Sequence s;
    s.segments = {{0, 960, 3840, 0}, {3840, 960, 3840, 0}};
    struct Case { long long score; long long near; long long expected; };
    // Score tick 1920 is played at 960 and at 4800. From 3900 the distances are 2940 and 900, so
    // the second pass wins; from 0 the first does.
    for (Case c : {Case{1920, 3900, 4800}, Case{1920, 0, 960}, Case{960, 0, 0}, Case{960, 3900, 3840},
                   Case{100, 0, 0} /* not in any played bar */}) {
        EXPECT_EQ(s.timelineTick(c.score, c.near), c.expected) << c.score << " near " << c.near;
    }
    EXPECT_EQ(s.scoreTick(4800), 1920);
    EXPECT_EQ(s.scoreTick(100000), 960 + 3840); // the end of the last bar
    EXPECT_EQ(s.scoreTick(-50), 960);           // before all segments: the first one's start
}

TEST(SequenceConversions, OffsetWithoutSegments)
{
    Sequence s;
    s.scoreTickOffset = 960;
    EXPECT_EQ(s.timelineTick(960, 0), 0);
    EXPECT_EQ(s.timelineTick(1920, 0), 960);
    // Subtracting the offset would give -860, which is held at 0.
    EXPECT_EQ(s.timelineTick(100, 0), 0);
    EXPECT_EQ(s.scoreTick(0), 960);
}

TEST(SequenceEvents, StableSortByTickThenOrder)
{
    std::vector<Event> events = {
        {10, 1, 3, 0}, {10, 2, 2, 0}, {5, 3, 3, 0}, {10, 4, 2, 0}, {10, 5, 3, 0},
    };
    sortEvents(events);
    std::vector<std::uint32_t> messages;
    for (const Event& e : events)
        messages.push_back(e.message);
    // Tick 5 comes first although it was added third. At tick 10 the events of order 2 precede
    // those of order 3, and ties keep their insertion order: 2 before 4, 1 before 5.
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{3, 2, 4, 1, 5}));
}

// Merging events appended to an ordered list (the metronome's clicks) gives
// the order a full stable sort gives, whatever the two parts hold.
TEST(SequenceEvents, MergingAppendedEventsOrdersThemAsSortingAllDoes)
{
    // The fixed seed repeats the same rounds on each run, so a reported round can be reproduced.
    std::mt19937 random(7);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 500; ++round) {
        std::vector<zoza::midi::Event> events(size_t(pick(0, 60)));
        for (size_t i = 0; i < events.size(); ++i)
            // Few ticks and orders, so that many events tie; the message tells them apart.
            events[i] = {pick(0, 12), std::uint32_t(i), pick(0, 3), 0};
        // Can be 0 or the full size, so the rounds include lists with nothing before or nothing
        // after the join.
        const size_t firstNew = size_t(pick(0, int(events.size())));
        // The list before the appended events is in order, as the compiler leaves it,
        // except in some rounds.
        if (pick(0, 3) > 0)
            zoza::midi::sortEvents(events);
        // Copied after the optional sort, so both methods start from the same list and ties have
        // one right order.
        std::vector<zoza::midi::Event> sorted = events;
        zoza::midi::sortEvents(sorted);
        zoza::midi::mergeEvents(events, firstNew);
        std::vector<std::uint32_t> merged, expected;
        for (size_t i = 0; i < events.size(); ++i) {
            merged.push_back(events[i].message);
            expected.push_back(sorted[i].message);
        }
        ASSERT_EQ(merged, expected) << "round " << round;
    }
}

TEST(SequenceEvents, ShortMessageLayout)
{
    // From the lowest byte upwards: status, first data byte, second data byte, port. The channel
    // stays inside the status, as in 0xE3 below.
    EXPECT_EQ(shortMessage(0x90, 60, 100, 2), 0x90u | (60u << 8) | (100u << 16) | (2u << 24));
    constexpr std::uint32_t m = shortMessage(0xE3, 0x7F, 0x40, 3);
    EXPECT_EQ(messageStatus(m), 0xE3);
    EXPECT_EQ(messageData1(m), 0x7F);
    EXPECT_EQ(messageData2(m), 0x40);
    EXPECT_EQ(messagePort(m), 3);
}
