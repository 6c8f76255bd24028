#include "midi_output.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

using namespace zoza::midi;
using namespace playertest;
using zoza::platform::RecordingDevice;

TEST(OutputConnections, OneOpenHandlePerDeviceWhileAnyoneHoldsIt)
{
    RecordingDevice rec;
    auto [a, ea] = openSharedOutput(rec.deviceId());
    auto [b, eb] = openSharedOutput(rec.deviceId());
    ASSERT_TRUE(a);
    EXPECT_EQ(ea, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(rec.openCount(), 1);
    a.reset();
    EXPECT_TRUE(rec.isOpen());
    b.reset();
    EXPECT_FALSE(rec.isOpen());
    EXPECT_TRUE(hasReset(rec.messages())); // reset before close

    // A dead entry is opened again.
    auto [c, ec] = openSharedOutput(rec.deviceId());
    ASSERT_TRUE(c);
    EXPECT_EQ(rec.openCount(), 2);
}

// The last holder lets go of a device left holding a fade, a bend, a
// program, a pitch-bend range, another bank with the first program, and
// another bank with the first program while bank 0 waits for a program:
// before it is silenced and closed it gets back, where it holds another
// value, what a device that nothing has set holds, so that whoever opens it
// next may take it as such.
TEST(OutputConnections, TheLastHolderReturnsTheDeviceToItsResetValues)
{
    RecordingDevice rec;
    auto [connection, error] = openSharedOutput(rec.deviceId());
    ASSERT_TRUE(connection);
    for (const std::uint32_t m : {cc(11, 20, 1), program(30, 1), cc(7, 100, 1), shortMessage(0xE1, 0, 90),
                                  cc(101, 0, 1), cc(100, 0, 1), cc(6, 12, 1), cc(38, 0, 1), cc(0, 8, 2),
                                  program(0, 2), cc(0, 8, 3), program(0, 3), cc(0, 0, 3)})
        ASSERT_EQ(connection->send(m), 0u);
    EXPECT_TRUE(connection->holds(cc(6, 12, 1)));
    connection.reset();
    EXPECT_FALSE(rec.isOpen());
    gmdevice::Device device;
    takeIn(device, rec.messages());
    EXPECT_EQ(gmdevice::differences(device, gmdevice::Device{}), "");
    EXPECT_EQ(countOf(rec.messages(), cc(7, 100, 1)), 1); // at its reset value already
}

TEST(OutputConnections, OpenFailureIsNotCached)
{
    RecordingDevice rec;
    rec.failOpenWith(zoza::platform::kMidiErrorAllocated);
    auto [a, error] = openSharedOutput(rec.deviceId());
    EXPECT_FALSE(a);
    EXPECT_EQ(error, zoza::platform::kMidiErrorAllocated);
    EXPECT_FALSE(outputErrorText(error).empty());
    rec.failOpenWith(0);
    auto [b, ok] = openSharedOutput(rec.deviceId());
    EXPECT_TRUE(b);
    EXPECT_EQ(outputErrorText(0xABCD), "");
}

namespace {
struct SendFixture : ::testing::Test {
    RecordingDevice rec;
    OutputConnections connections;
    std::string error;
    SendPath path{connections, [this](const std::string& text) { error = text; }};
    void SetUp() override { connections[0] = openSharedOutput(rec.deviceId()).first; }
};
} // namespace

TEST_F(SendFixture, SameKeyFromTwoTracksReachesTheDeviceOnce)
{
    path.sendMessage(on(60), 0);
    path.sendMessage(on(60), 1);
    path.sendMessage(off(60), 0); // track 1 still holds it
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{on(60)}));
    path.sendMessage(off(60), 1);
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{on(60), off(60)}));
}

TEST_F(SendFixture, NoteOffsOfNotesNeverSentAndMutedNotesAreDropped)
{
    path.sendMessage(off(61), 0);
    path.trackMask = {false, true};
    path.sendMessage(on(62), 0);
    path.sendMessage(off(62), 0);
    path.sendMessage(on(63), 1);
    path.sendMessage(on(64), 5);  // beyond the mask: audible
    path.sendMessage(on(65), -2); // metronome: audible
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{on(63), on(64), on(65)}));
    EXPECT_FALSE(path.soundingNotes.count({0, noteKey(on(62))}));
}

TEST_F(SendFixture, LiveValuesOverrideControllersAndStateIsRecorded)
{
    path.liveValues[cc(7, 0, 1) & 0xFF00FFFFu] = cc(7, 33, 1);
    path.sendMessage(cc(7, 100, 1), 0);
    path.sendMessage(cc(7, 90, 2), 0); // other channel untouched
    path.sendMessage(program(25, 1), 0);
    path.sendMessage(zoza::midi::shortMessage(0xE1, 0, 70), 0);
    EXPECT_EQ(messagesOf(rec), (std::vector<std::uint32_t>{cc(7, 33, 1), cc(7, 90, 2), program(25, 1), 0x4600E1u}));
    const ControllerState held = path.deviceState().controllers;
    EXPECT_EQ(held.at(stateKey(cc(7, 0, 1))), cc(7, 33, 1));
    EXPECT_EQ(held.at(stateKey(program(0, 1))), program(25, 1));
    EXPECT_EQ(held.size(), 4u);
}

TEST_F(SendFixture, PortWithoutDeviceIsSilentAndARefusalAborts)
{
    path.sendMessage(cc(7, 1, 0, 2), -1); // port index 2 has no device
    EXPECT_TRUE(messagesOf(rec).empty());
    EXPECT_TRUE(path.deviceState().controllers.empty());
    EXPECT_FALSE(path.abort);

    rec.failSendAfter(0, zoza::platform::kMidiErrorNotReady);
    path.sendMessage(cc(7, 1), -1);
    EXPECT_TRUE(path.abort);
    EXPECT_EQ(error, outputErrorText(zoza::platform::kMidiErrorNotReady));
    EXPECT_TRUE(path.deviceState().controllers.empty()); // a refused message changes no state
}
