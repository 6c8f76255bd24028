#include "playback_schedule.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

using namespace zoza::midi;
using namespace playertest;

namespace {
std::vector<long long> indexes(const Schedule& s)
{
    std::vector<long long> out;
    for (const auto& e : s)
        out.push_back(e.eventIndex);
    return out;
}
} // namespace

TEST(Schedule, TimesFollowTheTempoMapAndPortDelays)
{
    Sequence s;
    s.events = {ev(0, on(60)), ev(960, off(60)), ev(960, on(61, 100, 0, 1)), ev(960, on(62, 100, 0, 2)),
                ev(960, on(63, 100, 0, 3))};
    s.endTick = 960;
    // No tempo point: 120 bpm.
    auto plain = buildSchedule(s, {0, 0, 0, 0}, 0);
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_DOUBLE_EQ(plain[1].ms, 500.0);

    // Delays beyond ±500 are clamped; an earlier port comes first at the same tick.
    auto delayed = buildSchedule(s, {0, -20, -700, 800}, 0);
    EXPECT_EQ(indexes(delayed), (std::vector<long long>{0, 3, 2, 1, 4}));
    EXPECT_DOUBLE_EQ(delayed[1].ms, 0.0);   // 500 - 500
    EXPECT_DOUBLE_EQ(delayed[2].ms, 480.0); // 500 - 20
    EXPECT_DOUBLE_EQ(delayed[4].ms, 1000.0);

    s.tempoPoints = {{0, 60}, {960, 240}};
    EXPECT_DOUBLE_EQ(millisecondsAt(s.tempoPoints, 1920), 1250.0);
    for (long long t : {0LL, 480LL, 960LL, 1500LL})
        EXPECT_EQ(tickAtMilliseconds(s.tempoPoints, millisecondsAt(s.tempoPoints, t) + 1e-6), t);
    EXPECT_EQ(tickAtMilliseconds(s.tempoPoints, -5), 0);
}

// The player's clock, the schedule and the times shown to the user share one
// tempo map: a tempo point below 1 bpm counts as 1 bpm in all of them, so time
// stays finite and moves forward.
TEST(Schedule, EveryClockCountsATempoBelowOneAsOne)
{
    Sequence s;
    s.events = {ev(0, on(60)), ev(960, off(60))};
    s.endTick = 960;
    const double oneBpmQuarter = 60000.0;
    for (int bpm : {0, -30, 1}) {
        s.tempoPoints = {{0, bpm}};
        EXPECT_DOUBLE_EQ(s.millisecondsAt(960), oneBpmQuarter) << bpm;
        EXPECT_DOUBLE_EQ(millisecondsAt(s.tempoPoints, 960), oneBpmQuarter) << bpm;
        EXPECT_EQ(tickAtMilliseconds(s.tempoPoints, oneBpmQuarter / 2), 480) << bpm;
        const Schedule schedule = buildSchedule(s, {0, 0, 0, 0}, 0);
        ASSERT_EQ(schedule.size(), 2u);
        EXPECT_DOUBLE_EQ(schedule[1].ms, oneBpmQuarter) << bpm;
    }
}

TEST(Schedule, WithoutLoopEverythingFromTheStartTick)
{
    Sequence s;
    s.events = {ev(0, on(60)), ev(1000, cc(7, 1)), ev(2000, off(60))};
    s.endTick = 2000;
    EXPECT_EQ(indexes(buildSchedule(s, {0, 0, 0, 0}, 1000)), (std::vector<long long>{1, 2}));
}

TEST(Schedule, LoopPullsInNoteOffsOfItsNotesAndDropsTheRest)
{
    Sequence s;
    s.loopEnabled = true;
    s.loopStart = 0;
    s.loopEnd = 3840;
    s.events = {ev(500, on(50)),  ev(1500, on(60)), ev(2000, off(50)), ev(3000, on(62)),
                ev(3500, off(60)), ev(4000, on(70)), ev(4100, off(70)), ev(4200, off(62))};
    s.endTick = 5000;
    // From 1000: the note struck at 500 loses its note-off; the one ringing
    // past the loop end gets its note-off just before the loop end; events
    // after the loop end are gone.
    auto schedule = buildSchedule(s, {-30, 0, 0, 0}, 1000);
    EXPECT_EQ(indexes(schedule), (std::vector<long long>{1, 3, 4, 7}));
    const double expected = std::min(millisecondsAt({}, 3840) - 0.001, millisecondsAt({}, 3839) - 30);
    EXPECT_DOUBLE_EQ(schedule.back().ms, expected);
    auto noDelay = buildSchedule(s, {0, 0, 0, 0}, 1000);
    EXPECT_DOUBLE_EQ(noDelay.back().ms, millisecondsAt({}, 3839));
    auto late = buildSchedule(s, {300, 0, 0, 0}, 1000); // never after the loop end
    auto pulledIn = std::find_if(late.begin(), late.end(), [](const ScheduleEntry& e) { return e.eventIndex == 7; });
    ASSERT_NE(pulledIn, late.end());
    EXPECT_DOUBLE_EQ(pulledIn->ms, millisecondsAt({}, 3840) - 0.001);

    // A jump that leaves the note struck at 500 sounding keeps its note-off.
    const NoteMap held{{{0, noteKey(on(50))}, on(50)}};
    EXPECT_EQ(indexes(buildSchedule(s, {0, 0, 0, 0}, 1000, held)), (std::vector<long long>{1, 2, 3, 4, 7}));

    s.loopEnabled = false;
    EXPECT_EQ(indexes(buildSchedule(s, {0, 0, 0, 0}, 1000)), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Schedule, RepeatedNotesPairFirstInFirstOut)
{
    Sequence s;
    s.loopEnabled = true;
    s.loopEnd = 1000;
    // First strike before the start, second inside: the first note-off pairs
    // with the first strike and is dropped; the second belongs to the loop.
    s.events = {ev(100, on(60)), ev(300, on(60)), ev(500, off(60)), ev(1200, off(60))};
    s.endTick = 1500;
    EXPECT_EQ(indexes(buildSchedule(s, {0, 0, 0, 0}, 200)), (std::vector<long long>{1, 3}));
}

TEST(Chase, StateBeforeTheTick)
{
    Sequence s;
    s.events = {ev(0, cc(7, 100)), ev(0, program(30)), ev(0, on(60)), ev(100, on(62)), ev(200, off(60)),
                ev(200, cc(7, 80)), ev(300, cc(10, 5)), ev(300, on(64)), ev(300, on(35, 100, 9), -2)};
    s.endTick = 400;
    EXPECT_TRUE(chase(s, true, 0).controllers.empty());
    EXPECT_TRUE(chase(s, true, 0).heldNotes.empty());

    auto at300 = chase(s, true, 300);
    EXPECT_EQ(at300.controllers,
              (ControllerState{{stateKey(cc(7, 0)), cc(7, 80)}, {stateKey(program(0)), program(30)}}));
    EXPECT_EQ(at300.heldNotes, (NoteMap{{{0, noteKey(on(62))}, on(62)}}));

    auto later = chase(s, false, 350);
    EXPECT_EQ(later.heldNotes.size(), 2u); // 62 and 64, not the metronome
    EXPECT_TRUE(chase(s, true, 350).heldNotes.count({-2, noteKey(on(35, 100, 9))}));
}

// Completed for devices that may hold anything: what the sequence sets only
// later comes back to a device's reset value (a range entered later to two
// semitones with none selected), what it sets at the tick is left to the
// schedule, and of what the devices hold a bend, a fade or a pedal is reset,
// also where the sequence sets it at the tick, and so is anything else on a
// channel the sequence uses (a controller, a range and its selection that
// an earlier run left), but not another channel's set-up.
TEST(Chase, CompletedForDevicesThatMayHoldAnything)
{
    const auto bend = [](int msb, int channel) { return shortMessage(0xE0 | channel, 0, msb); };
    Sequence s;
    s.events = {ev(0, cc(121, 0)),  ev(0, cc(7, 90)),       ev(0, program(30)),   ev(200, cc(1, 5, 2)),
                ev(200, cc(10, 5)), ev(300, cc(11, 40, 1)), ev(300, bend(90, 0)), ev(300, cc(1, 7, 2))};
    for (const auto& [controller, value] :
         {std::pair{101, 0}, {100, 0}, {6, 7}, {38, 0}, {101, 127}, {100, 127}})
        s.events.push_back(ev(400, cc(controller, value, 3)));
    s.endTick = 500;
    ChannelParameters wideRange;
    wideRange.selectedMsb = wideRange.selectedLsb = 0;
    wideRange.values[0] = {12, 0};
    const DeviceState deviceHolds{{{stateKey(bend(0, 5)), bend(100, 5)},
                                   {stateKey(program(0, 6)), program(40, 6)},
                                   {stateKey(cc(1, 0, 2)), cc(1, 9, 2)},
                                   {stateKey(cc(7, 0)), cc(7, 30)},
                                   {stateKey(cc(10, 0)), cc(10, 20)},
                                   {stateKey(cc(91, 0)), cc(91, 40)},
                                   {stateKey(cc(93, 0, 2)), cc(93, 0, 2)}},
                                  {{stateKey(cc(0, 0, 2)) & 0xFF00000Fu, wideRange}}};
    ChaseResult chased = chase(s, true, 200);
    completeChase(chased, s, true, 200, deviceHolds);
    EXPECT_EQ(chased.controllers, (ControllerState{{stateKey(cc(121, 0)), cc(121, 0)},
                                                   {stateKey(cc(7, 0)), cc(7, 90)},
                                                   {stateKey(cc(91, 0)), cc(91, 0)},
                                                   {stateKey(program(0)), program(30)},
                                                   {stateKey(cc(11, 0, 1)), cc(11, 127, 1)},
                                                   {stateKey(bend(0, 0)), bend(64, 0)},
                                                   {stateKey(cc(1, 0, 2)), cc(1, 0, 2)},
                                                   {stateKey(bend(0, 5)), bend(64, 5)}}));
    ASSERT_EQ(chased.parameters.size(), 2u);
    for (const int channel : {2, 3}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const ChannelParameters& range = chased.parameters.at(stateKey(cc(0, 0, channel)) & 0xFF00000Fu);
        EXPECT_EQ(range.selectedMsb, 127);
        EXPECT_EQ(range.selectedLsb, 127);
        ASSERT_EQ(range.values.size(), 1u);
        EXPECT_EQ(range.values.at(0).msb, 2);
        EXPECT_EQ(range.values.at(0).lsb, 0);
    }

    // Entered at the tick itself, the range is the schedule's.
    chased = chase(s, true, 400);
    completeChase(chased, s, true, 400, DeviceState{});
    EXPECT_TRUE(chased.parameters.empty());
}

TEST(LoopState, RestoreSendsOnlyWhatDiffersAndNeverAResetAll)
{
    Sequence s;
    s.loopEnabled = true;
    s.loopStart = 500;
    s.loopEnd = 1000;
    s.events = {ev(0, cc(121, 0)), ev(0, cc(7, 100)), ev(0, cc(10, 64)), ev(600, cc(7, 50))};
    s.endTick = 1000;
    const LoopStartState start = loopStartState(s, true);
    EXPECT_EQ(start.controllers.size(), 3u);
    ControllerState current{{stateKey(cc(7, 0)), cc(7, 50)}, {stateKey(cc(10, 0)), cc(10, 64)}};
    std::vector<std::uint32_t> sent;
    restoreLoopStartState(start, DeviceState{current}, 0xF, [&](std::uint32_t m, int source) {
        EXPECT_EQ(source, -1);
        sent.push_back(m);
    });
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{cc(7, 100)}));

    s.loopEnabled = false;
    EXPECT_TRUE(loopStartState(s, true).controllers.empty());
}

TEST(Trainer, PercentageAndPassTempo)
{
    struct Case { int start, target, step, pass, expected; };
    for (const Case& c : std::vector<Case>{{50, 100, 10, 0, 50}, {50, 100, 10, 1, 60}, {50, 100, 10, 5, 100},
                                           {50, 100, 10, 9, 100}, {120, 80, 15, 2, 90}, {120, 80, 15, 9, 80},
                                           {50, 100, -5, 3, 50}, {50, 100, 10, -2, 50}})
        EXPECT_EQ(trainerPercentage(c.start, c.target, c.step, c.pass), c.expected)
            << c.start << " " << c.target << " " << c.step << " " << c.pass;

    Sequence s;
    s.trainerEnabled = true;
    s.baseTempoPoints = {{0, 125}, {960, 1}};
    auto points = passTempoPoints(s, 0); // 50 %
    EXPECT_EQ(points[0].bpm, 63);        // 62.5 rounds away from zero
    EXPECT_EQ(points[1].bpm, 1);         // never below 1
    s.trainerEnabled = false;
    EXPECT_EQ(passTempoPoints(s, 0)[0].bpm, 125);
}

TEST(Prefetch, NextPassUnderItsTempo)
{
    Sequence s = sequenceAt(120, {ev(0, on(60)), ev(480, off(60)), ev(960, on(62)), ev(1400, off(62))}, 1920);
    PrefetchRecord record;
    prefetchNextPass(s, {0, 0, 0, 0}, record);
    EXPECT_EQ(record.pass, -1); // no loop: nothing

    s.loopEnabled = true;
    s.loopStart = 960;
    s.loopEnd = 1920;
    s.trainerEnabled = true;
    s.loopPasses = 4; // next pass 5 plays at 100 %
    record.restoredPorts = 0xF;
    prefetchNextPass(s, {0, 0, 0, 0}, record);
    EXPECT_EQ(record.pass, 5);
    EXPECT_EQ(record.restoredPorts, 0u);
    EXPECT_DOUBLE_EQ(record.loopStartMs, 500.0);
    EXPECT_EQ(indexes(record.schedule), (std::vector<long long>{2, 3}));
    s.loopPasses = 0; // next pass 1 at 60 %
    prefetchNextPass(s, {0, 0, 0, 0}, record);
    EXPECT_DOUBLE_EQ(record.loopStartMs, 500.0 * 120 / 72);
}
