#include "internal/playback_thread.h"
#include "player.h"

#include "gm_device_model.h"
#include "player_test_support.h"

#include <gtest/gtest.h>

using namespace zoza::midi;
using namespace playertest;
using zoza::platform::RecordedMessage;
using zoza::platform::RecordingDevice;

namespace {

std::array<int, 4> onlyPort(int device)
{
    return {device, -1, -1, -1};
}

// Index of the first message equal to `m` at or after `from`; -1 when none.
long indexOf(const std::vector<std::uint32_t>& ms, std::uint32_t m, std::size_t from = 0)
{
    for (std::size_t i = from; i < ms.size(); ++i)
        if (ms[i] == (m & 0xFFFFFFu))
            return long(i);
    return -1;
}

bool containsInOrder(const std::vector<std::uint32_t>& ms, const std::vector<std::uint32_t>& wanted,
                     std::size_t from = 0)
{
    std::size_t at = from;
    for (std::uint32_t w : wanted) {
        const long i = indexOf(ms, w, at);
        if (i < 0)
            return false;
        at = std::size_t(i) + 1;
    }
    return true;
}

// A long note on track 0 and one on track 1, both held for five seconds.
Sequence twoLongNotes()
{
    return sequenceAt(
        120,
        {ev(0, on(60), 0, 3), ev(0, on(64, 100, 1), 1, 3), ev(9600, off(60), 0), ev(9600, off(64, 1), 1)},
        9600);
}

} // namespace

TEST(PlayerPorts, FoldingAndLeadIn)
{
    const std::array<int, 4> ports{2, 5, 5, -1};
    EXPECT_EQ(leadInMilliseconds(ports, {-200, 0, 100, 0}), 200);
    EXPECT_EQ(leadInMilliseconds(ports, {0, 0, 0, -400}), 0); // port index 3 has no device
    EXPECT_EQ(leadInMilliseconds({1, 1, 1, 1}, {-900, 0, 0, 0}), 500);
    EXPECT_EQ(foldPort(on(60, 100, 0, 2), ports), on(60, 100, 0, 1));
    EXPECT_EQ(foldPort(on(60, 100, 0, 1), ports), on(60, 100, 0, 1));
    EXPECT_EQ(foldPort(on(60, 100, 0, 3), {4, 4, 4, 4}), on(60));
    EXPECT_EQ(foldPort(on(60, 100, 0, 3), {1, 2, 3, 3}), on(60, 100, 0, 2));
}

TEST(Player, PlaysASequenceToTheEndAndSilencesTheDevice)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s = sequenceAt(
        1200,
        {ev(0, program(30)), ev(0, on(60), 0, 3), ev(240, off(60)), ev(240, on(62), 0, 3), ev(480, off(62))},
        480);
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.takeError(), "");
    EXPECT_EQ(player.position(), 480);
    const auto ms = rec.messages();
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{program(30), on(60), off(60), on(62), off(62)}));
    ASSERT_FALSE(ms.empty());
    EXPECT_TRUE(ms.back().reset);
}

TEST(Player, CountInClicksBeforeTheMusic)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s = sequenceAt(600, {ev(0, on(60, 100, 0, 1), 0, 3), ev(480, off(60, 0, 1))}, 480);
    s.countInBeats = 4;
    s.metronomeNotes = {76, 77};
    s.metronomeVelocities = {127, 90};
    // The count-in ignores the metronome switch.
    player.play(s, {-1, rec.deviceId(), -1, -1}, 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));

    const std::uint32_t accent = 0x99u | 76u << 8 | 127u << 16, accentOff = 0x89u | 76u << 8;
    const std::uint32_t click = 0x99u | 77u << 8 | 90u << 16, clickOff = 0x89u | 77u << 8;
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{accent, accentOff, click, clickOff, click,
                                                           clickOff, click, clickOff, on(60), off(60)}));
    EXPECT_TRUE(rec.messages().back().reset);
}

TEST(PlayerCountIn, ClickTimes)
{
    Sequence s;
    s.countInBeats = 4;
    s.metronomeNotes = {176, 37}; // masked to 7 bits
    s.metronomeVelocities = {127, 90};
    CountInPlan plan = countInPlan(s, 0, 0); // 120 bpm, beats of 960 ticks
    ASSERT_EQ(plan.clicks.size(), 4u);
    EXPECT_DOUBLE_EQ(plan.endMs, 2000.0);
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_DOUBLE_EQ(plan.clicks[b].onMs, 500.0 * double(b));
        EXPECT_DOUBLE_EQ(plan.clicks[b].offMs, 500.0 * double(b) + 60); // a quarter beat, at most 60 ms
    }
    EXPECT_EQ(plan.clicks[0].note, 176u & 0x7F);
    EXPECT_EQ(plan.clicks[0].velocity, 127u);
    EXPECT_EQ(plan.clicks[1].note, 37u);
    EXPECT_EQ(plan.clicks[3].velocity, 90u);

    // The tempo in force at the start; a lead-in shortens the count-in.
    s.tempoPoints = {{0, 240}, {1920, 30}};
    plan = countInPlan(s, 1920, 0);
    EXPECT_DOUBLE_EQ(plan.clicks[1].onMs, 2000.0);
    EXPECT_DOUBLE_EQ(plan.clicks[1].offMs, 2060.0);
    plan = countInPlan(s, 0, 300); // beats of 250 ms
    EXPECT_DOUBLE_EQ(plan.endMs, 700.0);
    ASSERT_EQ(plan.clicks.size(), 3u);
    EXPECT_DOUBLE_EQ(plan.clicks[0].offMs, 60.0);
    s.countInBeatTicks = 240; // 62.5 ms beats: clicks of 15.625 ms, the last cut by the end
    plan = countInPlan(s, 0, 240);
    EXPECT_DOUBLE_EQ(plan.endMs, 10.0);
    ASSERT_EQ(plan.clicks.size(), 1u);
    EXPECT_DOUBLE_EQ(plan.clicks[0].offMs, 10.0);
}

TEST(Player, StartInTheMiddleChasesControllersAndStrikesHeldNotesAgain)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s = sequenceAt(1200,
                            {ev(0, cc(121, 0), -1, 0), ev(0, cc(7, 100), 0, 1), ev(0, program(30)),
                             ev(0, on(60), 0, 3), ev(200, cc(7, 80), 0, 1), ev(480, off(60)),
                             ev(480, on(62), 0, 3), ev(600, off(62))},
                            600);
    player.play(s, onlyPort(rec.deviceId()), 300, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{cc(121, 0), program(30), cc(7, 80), on(60),
                                                           off(60), on(62), off(62)}));

    // Inside a loop the held note stays silent until it is struck.
    rec.clear();
    s.loopEnabled = true;
    s.loopEnd = 600;
    s.tempoPoints = s.baseTempoPoints = {{0, 120}}; // time to strike before the wrap
    player.play(s, onlyPort(rec.deviceId()), 300, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(62)) == 1; }, 5s));
    player.stop();
    // The device holds the program and the volume from the run before, as
    // far as this player knows: the whole chase goes out again all the same.
    const auto ms = messagesOf(rec);
    ASSERT_GE(ms.size(), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(ms.begin(), ms.begin() + 4),
              (std::vector<std::uint32_t>{cc(121, 0), program(30), cc(7, 80), on(62)}));
}

TEST(Player, SeekStopsSoundingNotesAndChasesTheTarget)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s =
        sequenceAt(120,
                   {ev(0, program(30)), ev(0, cc(7, 100), 0, 1), ev(0, on(60), 0, 3),
                    ev(960, cc(7, 80), 0, 1), ev(1000, on(62), 0, 3), ev(9600, off(60)), ev(9600, off(62))},
                   9600);
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
    player.seek(1920);
    EXPECT_GE(player.position(), 1920);
    ASSERT_TRUE(
        rec.waitFor([](const auto& ms) { return countOf(ms, on(62)) >= 1 && countOf(ms, on(60)) == 2; }, 5s));
    ASSERT_TRUE(eventually([&] { return player.position() > 1920; }));
    player.stop();
    EXPECT_FALSE(player.isPlaying());

    const auto ms = messagesOf(rec);
    const long firstOff = indexOf(ms, off(60));
    ASSERT_GE(firstOff, 0);
    EXPECT_TRUE(containsInOrder(ms, {program(30), cc(7, 80), on(60), on(62)}, std::size_t(firstOff)));
    EXPECT_EQ(soundingKeys(rec.messages()), std::vector<int>{}); // the stop reset the device
}

TEST(Player, NoteHeldAcrossAJumpInsideALoopEndsWhereTheSequenceEndsIt)
{
    // Passes of 500 ms: a long note, then a marker after its end. The jump
    // strikes the note again (seek) or keeps it sounding (replacement); either
    // way its note-off must come before the marker, not at the wrap.
    enum class Jump { Seek, Replace };
    for (Jump jump : {Jump::Seek, Jump::Replace}) {
        SCOPED_TRACE(jump == Jump::Seek ? "seek" : "replacement");
        RecordingDevice rec;
        Player player(false);
        Sequence s = sequenceAt(
            480, {ev(0, cc(7, 100), 0, 1), ev(0, on(60), 0, 3), ev(3000, off(60)), ev(3200, cc(1, 9), 0, 1)},
            3840);
        s.loopEnabled = true;
        s.loopEnd = 3840;
        player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
        ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
        if (jump == Jump::Seek) {
            player.seek(1000);
        } else {
            ASSERT_TRUE(eventually([&] { return player.position() > 0; })); // a chase with something to send
            player.replaceSequence(s);
        }
        // The jump's chase sends the volume a second time; then comes the marker.
        auto jumpedPastMarker = [](const std::vector<RecordedMessage>& recorded) {
            std::vector<std::uint32_t> ms;
            for (const auto& m : recorded)
                if (!m.reset)
                    ms.push_back(m.message);
            const long first = indexOf(ms, cc(7, 100));
            const long chase = first < 0 ? -1 : indexOf(ms, cc(7, 100), std::size_t(first) + 1);
            return chase >= 0 && indexOf(ms, cc(1, 9), std::size_t(chase)) >= 0;
        };
        ASSERT_TRUE(rec.waitFor(jumpedPastMarker, 5s));
        player.stop();
        const auto ms = messagesOf(rec);
        const long chase = indexOf(ms, cc(7, 100), std::size_t(indexOf(ms, cc(7, 100)) + 1));
        const long marker = indexOf(ms, cc(1, 9), std::size_t(chase));
        const long noteOff = indexOf(ms, off(60), std::size_t(chase));
        ASSERT_GE(noteOff, 0);
        EXPECT_LT(noteOff, marker);
        EXPECT_EQ(soundingKeys(rec.messages()), std::vector<int>{});
    }
}

TEST(Player, LoopWrapsWithNotesEndedBeforeEachPass)
{
    RecordingDevice rec;
    Player player(false);
    // Passes of 250 ms; the last event of a pass comes well before its end, so
    // that a busy machine does not make the thread wrap before sending it.
    Sequence s =
        sequenceAt(240,
                   {ev(0, cc(7, 100), 0, 1), ev(0, on(60), 0, 3), ev(240, off(60)), ev(240, on(62), 0, 3),
                    ev(480, cc(7, 50), 0, 1), ev(1200, off(62)), ev(1500, on(70), 0, 3), ev(1600, off(70))},
                   1920);
    s.loopEnabled = true;
    s.loopStart = 0;
    s.loopEnd = 960;
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    bool sawInside = false;
    ASSERT_TRUE(eventually([&] {
        const long long p = player.position();
        sawInside = sawInside || (p > 0 && p < 960);
        return player.loopCount() >= 3;
    }));
    player.stop();
    EXPECT_TRUE(sawInside);

    const auto ms = messagesOf(rec);
    EXPECT_EQ(indexOf(ms, on(70)), -1); // beyond the loop end
    // Pass after pass: the volume at the loop start comes back, the ringing
    // note ends before the loop starts again.
    const std::vector<std::uint32_t> pass{cc(7, 100), on(60), off(60), on(62), cc(7, 50), off(62)};
    std::vector<std::uint32_t> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_TRUE(containsInOrder(ms, expected));
    for (std::size_t i = 0; i + 1 < ms.size(); ++i) {
        if (ms[i] == on(60)) {
            EXPECT_NE(indexOf(ms, off(60), i), -1);
        }
    }
}

// A loop whose pass widens the pitch-bend range halfway, bends channel 1 and
// fades channel 2 in, both held to the loop end: each return to the loop
// start gives the device the range the loop start has again, through the
// parameter it selects, and leaves no parameter selected, as the sequence
// does; and each pass's first note finds the bend centred and channel 2 at
// full expression, as the sequence has them at the loop start.
TEST(Player, EachLoopPassStartsWithTheStateOfTheLoopStart)
{
    const auto range = [](long long tick, int semitones) {
        std::vector<Event> block;
        for (const auto& [controller, value] :
             {std::pair{101, 0}, {100, 0}, {6, semitones}, {38, 0}, {101, 127}, {100, 127}})
            block.push_back(ev(tick, cc(controller, value, 1), -1, 1));
        return block;
    };
    std::vector<Event> events = range(0, 12);
    events.insert(events.begin(), ev(0, cc(121, 0, 1), -1, 0));
    for (const Event& e : range(480, 24))
        events.push_back(e);
    events.push_back(ev(300, on(60, 100, 1), 0, 3));
    events.push_back(ev(900, off(60, 1)));
    // The bend and the fade end where the loop ends: the pass never sends their end.
    events.push_back(ev(600, zoza::midi::shortMessage(0xE1, 0, 100), 0, 1));
    events.push_back(ev(960, zoza::midi::shortMessage(0xE1, 0, 64), 0, 0));
    events.push_back(ev(0, cc(7, 90, 2), 1, 1));
    events.push_back(ev(600, cc(11, 20, 2), 1, 1));
    events.push_back(ev(700, cc(11, 90, 2), 1, 1));
    events.push_back(ev(960, cc(11, 127, 2), 1, 0));
    // Passes of 180 ms from tick 240, where nothing is sent: only the return sets the state.
    Sequence s = sequenceAt(240, std::move(events), 1920);
    s.loopEnabled = true;
    s.loopStart = 240;
    s.loopEnd = 960;

    RecordingDevice rec;
    Player player(false);
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return player.loopCount() >= 3; }));
    player.stop();

    gmdevice::Device device;
    std::vector<int> ranges{device.channels[1].pitchBendRange()};
    int passes = 0;
    for (const std::uint32_t m : messagesOf(rec)) {
        if (m == on(60, 100, 1)) {
            ++passes;
            SCOPED_TRACE("pass " + std::to_string(passes));
            EXPECT_EQ(device.channels[1].pitchBend, 8192);
            EXPECT_EQ(device.channels[2].controllers[11], 127);
            EXPECT_EQ(device.channels[2].controllers[7], 90);
        }
        device.receive(m);
        if (device.channels[1].pitchBendRange() != ranges.back())
            ranges.push_back(device.channels[1].pitchBendRange());
    }
    EXPECT_GE(passes, 3);
    ASSERT_GE(ranges.size(), 7u);
    EXPECT_EQ(std::vector<int>(ranges.begin(), ranges.begin() + 7),
              (std::vector<int>{2, 12, 24, 12, 24, 12, 24}));
    EXPECT_EQ(device.channels[1].controllers[101], 127);
    EXPECT_EQ(device.channels[1].controllers[100], 127);
}

// An edit while playing that takes a bend and a fade away, while they
// sound: the device ends up holding what the new sequence holds, whatever
// the old one had left (the fade is on a channel that nothing resets).
TEST(Player, AReplacementLeavesNothingTheNewSequenceDoesNotHold)
{
    // Channel 0 is a track's, reset at the start; channel 1 bends and fades
    // in between ticks 960 and 2880 (a quarter of a second).
    const std::vector<Event> kept{ev(0, cc(121, 0), 0, 0),       ev(0, program(30), 0, 2),
                                  ev(0, cc(7, 100, 1), 0, 1),    ev(0, on(60), 0, 3),
                                  ev(960, on(62, 100, 1), 0, 3), ev(2880, off(62, 1), 0, 2),
                                  ev(3840, off(60), 0, 2)};
    std::vector<Event> effects = kept;
    effects.push_back(ev(960, zoza::midi::shortMessage(0xE1, 0, 96), 0, 1));
    for (int k = 0; k < 5; ++k)
        effects.push_back(ev(960 + 320 * k, cc(11, 20 + 25 * k, 1), 0, 1));
    effects.push_back(ev(2880, zoza::midi::shortMessage(0xE1, 0, 64), 0, 0));
    effects.push_back(ev(2880, cc(11, 127, 1), 0, 0));
    const Sequence before = sequenceAt(480, effects, 3840);
    const Sequence after = sequenceAt(480, kept, 3840);

    RecordingDevice rec;
    Player player(false);
    player.play(before, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, cc(11, 20, 1)) == 1; }, 5s));
    player.replaceSequence(after);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    const auto heard = messagesOf(rec);
    ASSERT_EQ(countOf(rec.messages(), cc(11, 120, 1)), 0) << "the replacement came after the fade";

    gmdevice::Device got, expected;
    for (const std::uint32_t m : heard)
        got.receive(m);
    for (const Event& e : after.events)
        expected.receive(e.message);
    EXPECT_EQ(gmdevice::differences(got, expected), "");
}

namespace {

// The sequence with its track's bank select on channel 0 made `bank`, or
// taken away when `bank` is negative.
Sequence onBank(Sequence s, int bank)
{
    const auto isBank = [](const Event& e) { return (e.message & 0xFFFF) == (cc(0, 0) & 0xFFFF); };
    if (bank < 0)
        std::erase_if(s.events, isBank);
    for (Event& e : s.events)
        if (isBank(e))
            e.message = cc(0, bank);
    return s;
}

// The program the sequence gives channel 0 first.
std::uint32_t firstProgram(const Sequence& s)
{
    for (const Event& e : s.events)
        if ((e.message & 0xFF) == 0xC0)
            return e.message;
    return 0;
}

// The sequence without the program changes of channel 0, as a track without
// an instrument plays: its bank select has no program after it.
Sequence withoutProgram(Sequence s)
{
    std::erase_if(s.events, [](const Event& e) { return (e.message & 0xFF) == 0xC0; });
    return s;
}

// The sequence on bank 8 with the first program on channel 0, and a bank
// select of bank 0 with no program after it at tick 240: the device sounds
// bank 8 while bank 0 waits for a program.
Sequence withBankWaiting(Sequence s)
{
    s = onBank(std::move(s), 8);
    for (Event& e : s.events)
        if ((e.message & 0xFF) == 0xC0)
            e.message = program(0);
    s.events.push_back(ev(240, cc(0, 0), 0, 1));
    zoza::midi::sortEvents(s.events);
    return s;
}

} // namespace

// A start, from the first tick and from the middle, after whatever an
// earlier run left on the device: another sequence on another bank with the
// same program (the new one selecting bank 0, or no bank at all, or bank 0
// for a track without an instrument, whose bank select no program follows;
// also after a bank select that still waits for its program), another
// sequence stopped inside its fade and bend with a range of 12 entered and
// the sustain pedal down, or the same sequence, after which something else
// set another program and volume on the device through a handle of its own.
// The device holds what the new sequence from its first tick leaves at the
// start, and at its end what the whole of it leaves.
TEST(Player, AStartAfterAnythingLeavesTheDeviceAsTheWholeSequenceDoes)
{
    const Sequence piece = onBank(generatedPiece(11, false), 0);
    struct Case {
        const char* what;
        Sequence before, after;
        std::uint32_t stopAt; // the earlier run stops once the device has got this
        std::vector<std::uint32_t> elsewhere;
    };
    const std::vector<Case> cases{
        {"another sequence on bank 8", onBank(piece, 8), piece, firstProgram(piece), {}},
        {"another sequence on bank 8, the new one naming none",
         onBank(piece, 8),
         onBank(piece, -1),
         firstProgram(piece),
         {}},
        {"another sequence on bank 8, the new one's track without an instrument",
         onBank(piece, 8),
         withoutProgram(piece),
         firstProgram(piece),
         {}},
        {"a bank select waiting for its program, the new one's track without an instrument",
         withBankWaiting(piece),
         withoutProgram(piece),
         cc(0, 0),
         {}},
        {"another sequence's fade and bend", generatedPiece(1, true), piece, cc(11, 8, 1), {}},
        {"the device changed by a second handle",
         piece,
         piece,
         firstProgram(piece),
         {program(5), cc(7, 127), program(5, 1), cc(7, 127, 1)}},
    };
    for (const Case& c : cases) {
        for (const long long start : {0LL, 4800LL}) {
            SCOPED_TRACE(std::string(c.what) + ", start at " + std::to_string(start));
            RecordingDevice rec;
            Player player(false);
            player.play(c.before, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
            ASSERT_TRUE(rec.waitFor([&](const auto& ms) { return countOf(ms, c.stopAt) == 1; }, 5s));
            player.stop();
            if (!c.elsewhere.empty()) {
                zoza::platform::MidiOutHandle second = nullptr;
                ASSERT_EQ(zoza::platform::midiOutputOpen(&second, unsigned(rec.deviceId())), 0u);
                for (const std::uint32_t m : c.elsewhere)
                    zoza::platform::midiOutputShortMessage(second, m);
                zoza::platform::midiOutputClose(second);
            }
            gmdevice::Device device;
            takeIn(device, rec.messages());
            rec.clear();

            player.play(c.after, onlyPort(rec.deviceId()), start, {0, 0, 0, 0}, false);
            ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
            expectDeviceFollowsTheWholeSequence(device, messagesOf(rec), c.after, start);
        }
    }
}

// The device a player plays on is the one chosen by its number when the run
// starts: after the list of devices changed and another device took the
// number of the one the last run played on, the next run plays on the new
// one and lets the old one go.
TEST(Player, AfterTheDeviceListChangesARunReachesTheDeviceItsNumberNamesNow)
{
    auto unplugged = std::make_unique<RecordingDevice>("Unplugged");
    RecordingDevice first("First");
    const Sequence s = sequenceAt(2400, {ev(0, on(60), 0, 3), ev(96, off(60))}, 96);
    Player player(false);
    player.play(s, onlyPort(first.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    ASSERT_EQ(countOf(first.messages(), on(60)), 1);
    const int number = first.deviceId();
    unplugged.reset();
    RecordingDevice chosen("Chosen");
    ASSERT_EQ(chosen.deviceId(), number);

    player.play(s, onlyPort(chosen.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(messagesOf(chosen), (std::vector<std::uint32_t>{on(60), off(60)}));
    EXPECT_EQ(countOf(first.messages(), on(60)), 1);
    EXPECT_FALSE(first.isOpen());
}

// Track 0 muted: where playback starts, jumps or takes a new sequence while
// track 0 holds a note, the note is not struck; track 1's is.
TEST(Player, HeldNotesOfAMutedTrackAreNotStruckAtAStartAJumpOrAReplacement)
{
    // Track 0 holds key 60 (key 61 in the replacement), track 1 key 64 (65).
    const Sequence s = twoLongNotes();
    const Sequence replacement = sequenceAt(
        120, {ev(0, on(61), 0, 3), ev(0, on(65, 100, 1), 1, 3), ev(9600, off(61)), ev(9600, off(65, 1), 1)},
        9600);
    enum class Move { Start, Jump, Replacement };
    for (const Move move : {Move::Start, Move::Jump, Move::Replacement}) {
        SCOPED_TRACE(move == Move::Start ? "start" : move == Move::Jump ? "jump" : "replacement");
        RecordingDevice rec;
        Player player(false);
        player.setTrackMask({false, true});
        player.play(s, onlyPort(rec.deviceId()), move == Move::Start ? 4800 : 0, {0, 0, 0, 0}, false);
        ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(64, 100, 1)) == 1; }, 5s));
        if (move == Move::Jump) {
            player.seek(4800);
            ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(64, 100, 1)) == 2; }, 5s));
        } else if (move == Move::Replacement) {
            ASSERT_TRUE(eventually([&] { return player.position() > 0; })); // notes held at the position
            player.replaceSequence(replacement);
            ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(65, 100, 1)) == 1; }, 5s));
        }
        player.stop();
        EXPECT_EQ(countOf(rec.messages(), on(60)), 0);
        EXPECT_EQ(countOf(rec.messages(), on(61)), 0);
    }
}

// A loop whose pass is packed with events (a fade, one every 14 ms) on a port
// that plays on time, and a port 40 ms early: every pass's first note on the
// early port goes out ahead of the other port's last events of the pass
// before, not at the wrap.
TEST(Player, AnEarlyPortBeginsEveryPassAheadOfTheWrapWhenThePassIsPacked)
{
    RecordingDevice early, onTime;
    Player player(false);
    std::vector<Event> events{ev(0, on(60), 0, 3), ev(480, off(60), 0, 2)};
    for (long long t = 0; t < 960; t += 27)
        events.push_back(ev(t, cc(11, int(t / 27) % 100, 0, 1), 0, 1)); // 14 ms apart
    events.push_back(ev(959, cc(11, 127, 0, 1), 0, 1));                 // the pass's last event
    Sequence s = sequenceAt(120, events, 960);                          // a pass of half a second
    s.loopEnabled = true;
    s.loopEnd = 960;
    player.play(s, {early.deviceId(), onTime.deviceId(), -1, -1}, 0, {-40, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return player.loopCount() >= 4; }, 10s));
    player.stop();
    const auto times = [](const RecordingDevice& device, std::uint32_t message) {
        std::vector<std::chrono::steady_clock::time_point> out;
        for (const RecordedMessage& m : device.messages())
            if (!m.reset && m.message == (message & 0xFFFFFFu))
                out.push_back(m.time);
        return out;
    };
    const auto strikes = times(early, on(60));
    const auto passEnds = times(onTime, cc(11, 127));
    ASSERT_GE(strikes.size(), 4u);
    ASSERT_GE(passEnds.size(), 3u);
    for (std::size_t pass = 1; pass < 4; ++pass)
        EXPECT_LT(strikes[pass], passEnds[pass - 1]) << "pass " << pass + 1 << " began at the wrap";
}

TEST(Player, SpeedTrainerScalesTheTempoPerPass)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s = sequenceAt(1200, {ev(0, on(60), 0, 3), ev(240, off(60))}, 480);
    s.loopEnabled = true;
    s.loopEnd = 480;
    s.trainerEnabled = true;
    s.trainerStartPercent = 100;
    s.trainerTargetPercent = 300;
    s.trainerStepPercent = 100;
    s.loopPasses = 1; // continues from an earlier run: 200 %
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    EXPECT_EQ(player.loopCount(), 1);
    ASSERT_TRUE(eventually([&] { return player.loopCount() >= 4; }));
    player.stop();
    EXPECT_GE(countOf(rec.messages(), on(60)), 4);
}

TEST(Player, MutingEndsATracksNotesAndUnmutingStrikesThemAgain)
{
    RecordingDevice rec;
    Player player(false);
    player.play(twoLongNotes(), onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor(
        [](const auto& ms) { return countOf(ms, on(64, 100, 1)) == 1 && countOf(ms, on(60)) == 1; }, 5s));
    player.setTrackMask({false, true});
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, off(60)) == 1; }, 5s));
    player.setTrackMask({true, true});
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 2; }, 5s));
    player.stop();
    EXPECT_EQ(countOf(rec.messages(), off(64, 1)), 0);
    EXPECT_TRUE(rec.messages().back().reset);
}

TEST(Player, MaskPostedWhileIdleAppliesToTheNextRun)
{
    RecordingDevice rec;
    Player player(false);
    player.setTrackMask({true, false});
    player.play(sequenceAt(2400,
                           {ev(0, on(60), 0, 3), ev(0, on(64, 100, 1), 1, 3), ev(96, off(60), 0),
                            ev(96, off(64, 1), 1)},
                           96),
                onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{on(60), off(60)}));
}

TEST(Player, RequestsPendingTogetherAreAppliedByPrecedence)
{
    // The count-in holds every request but a stop, so that two requests are
    // pending together when the music starts: a replacement wins over a
    // continuation, and a seek drops a continuation and re-chases the run's
    // own sequence.
    Sequence own = sequenceAt(
        1200, {ev(0, on(60), 0, 3), ev(96, off(60)), ev(480, on(61), 0, 3), ev(576, off(61))}, 600);
    own.countInBeats = 1;
    own.countInBeatTicks = 19200; // one second
    const Sequence replacement = sequenceAt(1200, {ev(0, on(62), 0, 3), ev(96, off(62))}, 96);
    const Sequence continuation = sequenceAt(1200, {ev(0, on(64), 0, 3), ev(600, off(64))}, 600);
    const std::uint32_t click = 0x99u | 37u << 8 | 127u << 16;
    struct Case {
        bool seek;
        std::vector<std::uint32_t> music;
    };
    for (const Case& c : {Case{false, {on(62), off(62)}}, Case{true, {on(61), off(61)}}}) {
        SCOPED_TRACE(c.seek ? "seek and continuation" : "replacement and continuation");
        RecordingDevice rec;
        Player player(false);
        player.play(own, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
        ASSERT_TRUE(rec.waitFor([&](const auto& ms) { return countOf(ms, click) == 1; }, 5s));
        if (c.seek)
            player.seek(480);
        else
            player.replaceSequence(replacement);
        player.queueSequence(continuation);
        ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
        auto ms = messagesOf(rec);
        ASSERT_GE(ms.size(), 2u);
        EXPECT_EQ(std::vector<std::uint32_t>(ms.begin() + 2, ms.end()), c.music); // after the click
    }
}

TEST(Player, RequestsWithoutARunDoNothing)
{
    RecordingDevice rec;
    Player player(false);
    player.stop(); // idle: returns at once
    player.seek(500);
    player.sendLiveMessages({cc(7, 10)});
    player.replaceSequence(twoLongNotes());
    player.queueSequence(twoLongNotes());
    player.setMetronome(true);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(rec.openCount(), 0);

    // A start beyond the end starts at the end and finishes at once.
    Sequence s = twoLongNotes();
    player.play(s, onlyPort(rec.deviceId()), 100000, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.position(), 9600);
    EXPECT_EQ(countOf(rec.messages(), on(60)), 0);

    // All ports negative: the current run stops and nothing starts.
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
    player.play(s, {-1, -1, -1, -1}, 0, {0, 0, 0, 0}, false);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(rec.messages().back().reset);
}

TEST(Player, OutputThatCannotBeOpenedEndsTheRunWithItsText)
{
    RecordingDevice rec;
    rec.failOpenWith(zoza::platform::kMidiErrorAllocated);
    Player player(false);
    player.play(twoLongNotes(), onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.takeError(), outputErrorText(zoza::platform::kMidiErrorAllocated));
    EXPECT_EQ(player.takeError(), "");

    player.play(twoLongNotes(), onlyPort(100000), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.takeError(), outputErrorText(zoza::platform::kMidiErrorBadDeviceId));

    // A code the system has no text for still reports a failure, never an
    // empty text that reads as a normal end.
    rec.failOpenWith(0xBEEF);
    player.play(twoLongNotes(), onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.takeError(), "MIDI output error 48879.");
}

TEST(Player, RefusedMessageEndsTheRunAndResetsTheDevice)
{
    RecordingDevice rec;
    rec.failSendAfter(1, zoza::platform::kMidiErrorDeviceGone);
    Player player(false);
    player.play(twoLongNotes(), onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.takeError(), outputErrorText(zoza::platform::kMidiErrorDeviceGone));
    const auto ms = rec.messages();
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_TRUE(ms.back().reset);
}

TEST(PersistentPlayer, NewSequenceOnTheSameDeviceKeepsTheRun)
{
    RecordingDevice rec;
    Player player(true);
    Sequence a = sequenceAt(120, {ev(0, on(60), -1, 3), ev(9600, off(60), -1)}, 9600);
    Sequence b = sequenceAt(120, {ev(0, on(62), -1, 3), ev(96, off(62), -1)}, 96);
    player.playOnDevice(a, rec.deviceId(), 0);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
    player.playOnDevice(b, rec.deviceId(), 0);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, off(62)) == 1; }, 5s));
    // At its end a persistent run waits for more.
    ASSERT_TRUE(eventually([&] { return player.position() == 96; }));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(rec.openCount(), 1);
    EXPECT_FALSE(hasReset(rec.messages()));
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{on(60), off(60), on(62), off(62)}));

    // Idle, a live message goes straight to the device, once.
    player.sendLiveMessages({cc(7, 90, 2), cc(7, 91, 2)});
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, cc(7, 91, 2)) == 1; }, 5s));
    EXPECT_EQ(countOf(rec.messages(), cc(7, 90, 2)), 0);

    // Another device: the old run ends and a new one starts.
    RecordingDevice other;
    player.playOnDevice(a, other.deviceId(), 0);
    ASSERT_TRUE(other.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
    EXPECT_TRUE(hasReset(rec.messages()));
}

TEST(PersistentPlayer, StartIdleOpensTheDeviceAndTwoPlayersShareIt)
{
    RecordingDevice rec;
    {
        Player preview(true), transport(false);
        preview.startIdle(rec.deviceId());
        ASSERT_TRUE(eventually([&] { return rec.isOpen(); }));
        transport.play(twoLongNotes(), onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
        ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
        EXPECT_EQ(rec.openCount(), 1);
        transport.stop();
        EXPECT_TRUE(preview.isPlaying());
        EXPECT_TRUE(rec.isOpen());
        Player notPersistent(false);
        notPersistent.startIdle(rec.deviceId()); // only a persistent player idles
        EXPECT_FALSE(notPersistent.isPlaying());
    }
    EXPECT_FALSE(rec.isOpen());
}

namespace {

// A metronome click and a note, both held for five seconds.
const std::uint32_t clickOn = on(37, 100, 9), clickOff = off(37, 9);
Sequence heldClickAndNote()
{
    return sequenceAt(
        120, {ev(0, clickOn, -2, 3), ev(0, on(60), 0, 3), ev(9600, clickOff, -2), ev(9600, off(60), 0)},
        9600);
}

} // namespace

TEST(PersistentPlayer, SwitchingTheMetronomeOffEndsASoundingClick)
{
    RecordingDevice rec;
    Player player(true);
    Sequence s = heldClickAndNote();
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, true);
    ASSERT_TRUE(rec.waitFor(
        [&](const auto& ms) { return countOf(ms, clickOn) == 1 && countOf(ms, on(60)) == 1; }, 5s));
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 2; }, 5s));
    player.stop();
    const auto ms = messagesOf(rec);
    EXPECT_EQ(countOf(rec.messages(), clickOn), 1);
    EXPECT_LT(indexOf(ms, clickOff), indexOf(ms, on(60), std::size_t(indexOf(ms, on(60)) + 1)));
}

TEST(Player, TheMetronomeSwitchReachesARunningPlayback)
{
    RecordingDevice rec;
    Player player(false);
    player.play(heldClickAndNote(), onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, true);
    ASSERT_TRUE(rec.waitFor([&](const auto& ms) { return countOf(ms, clickOn) == 1; }, 5s));
    player.setMetronome(false);
    // The sounding click ends at once, long before the end of the sequence.
    ASSERT_TRUE(rec.waitFor([&](const auto& ms) { return countOf(ms, clickOff) == 1; }, 5s));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(countOf(rec.messages(), off(60)), 0);
    player.stop();
}

TEST(Player, ReplacementKeepsNotesTheNewSequenceStillHolds)
{
    RecordingDevice rec;
    Player player(false);
    Sequence a = twoLongNotes();
    player.play(a, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(64, 100, 1)) == 1; }, 5s));
    ASSERT_TRUE(eventually([&] { return player.position() >= 10; })); // past the notes' start
    // The new sequence still holds track 0's note but no longer track 1's.
    Sequence b = sequenceAt(120, {ev(0, on(60), 0, 3), ev(9600, off(60), 0), ev(9000, on(67), 0, 3)}, 9600);
    player.replaceSequence(b);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, off(64, 1)) == 1; }, 5s));
    EXPECT_EQ(countOf(rec.messages(), off(60)), 0);
    EXPECT_EQ(countOf(rec.messages(), on(60)), 1);

    // A queued sequence continues at the position without touching notes.
    player.queueSequence(b);
    EXPECT_TRUE(eventually([&] { return player.position() > 0; }));
    player.stop();
    EXPECT_EQ(countOf(rec.messages(), on(60)), 1);
}

TEST(Player, LoopsThatCouldNeverWrapDoNotSpin)
{
    RecordingDevice rec;
    Player player(false);
    // An empty loop range would wrap without end: the sequence plays straight through.
    Sequence empty = sequenceAt(2400, {ev(0, on(60), 0, 3), ev(96, off(60))}, 96);
    empty.loopEnabled = true;
    empty.loopStart = 50;
    empty.loopEnd = 50;
    player.play(empty, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.loopCount(), 0);
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{on(60), off(60)}));

    // A loop end beyond the sequence's end still wraps when its time comes.
    Sequence longLoop = sequenceAt(2400, {ev(0, on(60), 0, 3), ev(96, off(60))}, 96);
    longLoop.loopEnabled = true;
    longLoop.loopEnd = 192;
    player.play(longLoop, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return player.loopCount() >= 2; }));
    EXPECT_LE(player.position(), 96);
    player.stop();
}

TEST(Player, NextPassNotesSentAheadOfTheWrapAreNotCutByIt)
{
    RecordingDevice rec;
    Player player(false);
    // The port plays 100 ms early, so each pass's first note goes out before
    // the previous pass wraps.
    Sequence s = sequenceAt(240, {ev(0, on(60), 0, 3), ev(480, cc(1, 5), 0, 1), ev(600, off(60))}, 960);
    s.loopEnabled = true;
    s.loopEnd = 960;
    player.play(s, onlyPort(rec.deviceId()), 0, {-100, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return player.loopCount() >= 3; }));
    player.stop();
    const auto ms = messagesOf(rec);
    int strikes = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        if (ms[i] != on(60))
            continue;
        const long controller = indexOf(ms, cc(1, 5), i), noteOff = indexOf(ms, off(60), i);
        if (controller < 0 || noteOff < 0)
            continue; // the last strike, ended by the stop
        ++strikes;
        EXPECT_LT(controller, noteOff) << "strike at " << i << " was cut";
    }
    EXPECT_GE(strikes, 3);
}

TEST(Player, LiveControllerValuesOverrideTheSequence)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s = sequenceAt(
        120, {ev(0, cc(7, 100), 0, 1), ev(0, on(60), 0, 3), ev(1920, cc(7, 50), 0, 1), ev(2400, off(60))},
        2400);
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
    player.sendLiveMessages({cc(7, 20), cc(7, 33), cc(10, 0, 1)});
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    EXPECT_EQ(messagesOf(rec),
              (std::vector<std::uint32_t>{cc(7, 100), on(60), cc(7, 33), cc(10, 0, 1), cc(7, 33), off(60)}));
}

// A bank select among the live values: the device takes the bank in, as the
// channel's program follows it.
TEST(Player, ALiveBankSelectIsFollowedByItsChannelsProgram)
{
    RecordingDevice rec;
    Player player(false);
    Sequence s = sequenceAt(120, {ev(0, program(25), 0, 2), ev(0, on(60), 0, 3), ev(2400, off(60))}, 2400);
    player.play(s, onlyPort(rec.deviceId()), 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, on(60)) == 1; }, 5s));
    player.sendLiveMessages({cc(0, 8)});
    ASSERT_TRUE(rec.waitFor([](const auto& ms) { return countOf(ms, program(25)) == 2; }, 5s));
    player.stop();
    gmdevice::Device device;
    takeIn(device, rec.messages());
    EXPECT_EQ(device.channels[0].bank, 8 << 7);
    EXPECT_EQ(device.channels[0].program, 25);
}
