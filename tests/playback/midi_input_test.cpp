/*
 * Checks how a connection opens a MIDI input device by name and buffers what it sends. The tests
 * play the driver: messages injected into a TestInputDevice arrive in the connection's bounded
 * buffer and wait there until takeMessages hands them over in order and empties it. Closing
 * releases the device and discards what still waits. Connecting answers with a text that is empty
 * on success.
 */
#include "midi_input.h"

#include "recording_device.h"

#include <gtest/gtest.h>

using namespace zoza::midi;
using zoza::platform::TestInputDevice;

TEST(MidiInput, ListsDevicesByName)
{
    TestInputDevice a("Keyboard A"), b("Keyboard B");
    const auto devices = inputDevices();
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[std::size_t(a.deviceId())].name, QString("Keyboard A"));
    EXPECT_EQ(devices[std::size_t(b.deviceId())].id, b.deviceId());
}

TEST(MidiInput, QueuesMessagesInOrderUpToItsBound)
{
    TestInputDevice keys("Keys");
    InputConnection connection;
    ASSERT_EQ(connectInput(connection, "Keys"), QString());
    EXPECT_TRUE(keys.isOpen());

    // Short messages carry the status in the low byte: 0x403C90 is status 0x90, key 0x3C (60) and
    // velocity 0x40 (64).
    keys.inject(0x403C90);
    keys.inject(0xFE); // active sensing is queued like a note; the consumer filters
    keys.injectLong({0xF0, 0x41, 0xF7}); // system exclusive is ignored
    EXPECT_EQ(connection.takeMessages(), (std::vector<std::uint32_t>{0x403C90, 0xFE}));
    EXPECT_TRUE(connection.takeMessages().empty());

    // Here i runs from 0 to 4096. The last message kept has i = 4095, and 4095 % 128 = 127, so it
    // is 0x7F90; the dropped one would be 0x0090.
    for (std::uint32_t i = 0; i < InputConnection::kCapacity + 1; ++i)
        keys.inject(0x90 | (i % 128) << 8);
    auto taken = connection.takeMessages();
    ASSERT_EQ(taken.size(), InputConnection::kCapacity); // the 4097th was dropped
    EXPECT_EQ(taken.back(), 0x90u | ((InputConnection::kCapacity - 1) % 128) << 8);
    // After a drain the buffer takes messages again.
    keys.inject(0x403C80);
    EXPECT_EQ(connection.takeMessages(), (std::vector<std::uint32_t>{0x403C80}));

    keys.inject(0x403C90);
    connection.close(); // closes the device and empties the buffer
    EXPECT_FALSE(keys.isOpen());
    EXPECT_EQ(connection.handle, nullptr);
    EXPECT_TRUE(connection.takeMessages().empty());
    keys.inject(0x403C90);
    EXPECT_TRUE(connection.takeMessages().empty());
}

TEST(MidiInput, ClosingAnUnopenedConnectionOnlyEmptiesIt)
{
    InputConnection connection;
    // The callback finds its connection through the address in the third argument, so it needs no
    // open device. The short message is stored and the long one is not, which leaves one entry.
    InputConnection::callback(nullptr, zoza::platform::kMimData, reinterpret_cast<std::uintptr_t>(&connection),
                              0x90, 0);
    InputConnection::callback(nullptr, zoza::platform::kMimLongData,
                              reinterpret_cast<std::uintptr_t>(&connection), 0x90, 0);
    EXPECT_EQ(connection.received.size(), 1u);
    connection.close();
    EXPECT_TRUE(connection.received.empty());
}

TEST(MidiInput, FailuresGiveStatusTexts)
{
    InputConnection connection;
    EXPECT_EQ(connectInput(connection, ""), QString());
    EXPECT_EQ(connectInput(connection, "No Such Keyboard"), QString("MIDI input device unavailable: No Such Keyboard"));

    TestInputDevice busy("Busy keys");
    busy.failOpenWith(zoza::platform::kMidiErrorAllocated);
    EXPECT_EQ(connectInput(connection, "Busy keys"),
              "MIDI input: " + QString::fromStdString(inputErrorText(zoza::platform::kMidiErrorAllocated)));
    EXPECT_EQ(connection.handle, nullptr);
    EXPECT_FALSE(inputErrorText(zoza::platform::kMidiErrorAllocated).empty());
}
