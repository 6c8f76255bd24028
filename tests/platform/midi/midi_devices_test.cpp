/*
 * Opens, feeds and closes MIDI ports through the platform functions and checks what reaches
 * recording devices and an input callback. Each test makes its own devices, whose deviceId() is
 * the number to open. Recorded messages are read only after the handle is closed, and in the
 * two-thread test after both senders are joined as well. Input travels from inject() to collect(),
 * which finds its Collected through the instance value given at open.
 */
#include "midi.h"
#include "recording_device.h"
#include "software_synth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace zoza::platform;
using namespace std::chrono_literals;

TEST(MidiOutput, SynthesizerFirstThenRecordingDevices)
{
    RecordingDevice a("Recorder A");
    RecordingDevice b("Recorder B");
    ASSERT_GE(midiOutputCount(), 3u);
    std::string name;
    ASSERT_EQ(midiOutputName(0, name), kMidiOk);
    EXPECT_EQ(name, kSoftwareSynthesizerName);
    ASSERT_EQ(midiOutputName(unsigned(a.deviceId()), name), kMidiOk);
    EXPECT_EQ(name, "Recorder A");
    ASSERT_EQ(midiOutputName(unsigned(b.deviceId()), name), kMidiOk);
    EXPECT_EQ(name, "Recorder B");
    // Ids run from 0 to the count less one, so the count itself is the first bad id.
    EXPECT_EQ(midiOutputName(midiOutputCount(), name), kMidiErrorBadDeviceId);

    // Without a sequencer there are simply no sequencer ports.
    if (!std::filesystem::exists("/dev/snd/seq")) {
        // Exactly three: the synthesizer at 0 and the two recorders.
        EXPECT_EQ(midiOutputCount(), 3u);
        EXPECT_EQ(midiInputCount(), 0u);
    }
}

TEST(MidiOutput, RecorderKeepsMessagesInOrderWithTimesAndResets)
{
    RecordingDevice rec;
    MidiOutHandle h = nullptr;
    ASSERT_EQ(midiOutputOpen(&h, unsigned(rec.deviceId())), kMidiOk);
    EXPECT_TRUE(rec.isOpen());
    // The port byte never reaches a device.
    EXPECT_EQ(midiOutputShortMessage(h, 0x03403C90u), kMidiOk);
    EXPECT_EQ(midiOutputShortMessage(h, 0x00003C80u), kMidiOk);
    EXPECT_EQ(midiOutputReset(h), kMidiOk);
    EXPECT_EQ(midiOutputClose(h), kMidiOk);
    EXPECT_FALSE(rec.isOpen());

    auto m = rec.messages();
    ASSERT_EQ(m.size(), 3u);
    // Sent as 0x03403C90: status 0x90, note 0x3C and velocity 0x40 stay, the top byte 0x03 is
    // gone.
    EXPECT_EQ(m[0].message, 0x403C90u);
    EXPECT_EQ(m[1].message, 0x3C80u);
    // The reset is recorded as an entry of its own, which makes three from two messages.
    EXPECT_TRUE(m[2].reset);
    EXPECT_LE(m[0].time, m[1].time);
    EXPECT_LE(m[1].time, m[2].time);
}

TEST(MidiOutput, FailuresAreCodesWithTexts)
{
    RecordingDevice rec;
    MidiOutHandle h = nullptr;
    EXPECT_EQ(midiOutputOpen(&h, 100000), kMidiErrorBadDeviceId);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(midiOutputErrorText(kMidiErrorBadDeviceId).empty());

    rec.failOpenWith(kMidiErrorAllocated);
    EXPECT_EQ(midiOutputOpen(&h, unsigned(rec.deviceId())), kMidiErrorAllocated);
    // A refused open must not count as one.
    EXPECT_EQ(rec.openCount(), 0);
    rec.failOpenWith(kMidiOk);

    ASSERT_EQ(midiOutputOpen(&h, unsigned(rec.deviceId())), kMidiOk);
    // Lets one send through and fails the next, so the recorder ends with a single message.
    rec.failSendAfter(1, kMidiErrorNotReady);
    EXPECT_EQ(midiOutputShortMessage(h, 0x90), kMidiOk);
    EXPECT_EQ(midiOutputShortMessage(h, 0x90), kMidiErrorNotReady);
    midiOutputClose(h);
    EXPECT_EQ(rec.messages().size(), 1u);

    EXPECT_EQ(midiOutputShortMessage(nullptr, 0x90), kMidiErrorInvalidHandle);
    EXPECT_EQ(midiOutputErrorText(0xBEEF), "");
    EXPECT_EQ(midiInputErrorText(0xBEEF), "");
}

TEST(MidiOutput, OneHandleTakesMessagesFromTwoThreads)
{
    RecordingDevice rec;
    MidiOutHandle h = nullptr;
    ASSERT_EQ(midiOutputOpen(&h, unsigned(rec.deviceId())), kMidiOk);
    // The two threads differ in the status byte's channel; i % 128 keeps the data byte within its
    // seven bits.
    auto sendMany = [h](std::uint32_t status) {
        for (int i = 0; i < 500; ++i)
            midiOutputShortMessage(h, status | std::uint32_t(i % 128) << 8);
    };
    std::thread t1(sendMany, 0x90u), t2(sendMany, 0x91u);
    t1.join();
    t2.join();
    midiOutputClose(h);
    // Twice 500: a lost or doubled message shows in the count. The order between the threads is
    // left open.
    EXPECT_EQ(rec.messages().size(), 1000u);
}

namespace {
struct Collected {
    std::mutex mutex;
    std::vector<std::pair<unsigned, std::uintptr_t>> items;
};
// The instance value is the address of a Collected, which must therefore outlive the open handle.
// The lock lets messages arrive on a thread other than the test's.
void collect(MidiInHandle, unsigned kind, std::uintptr_t instance, std::uintptr_t p1, std::uintptr_t)
{
    auto* c = reinterpret_cast<Collected*>(instance);
    std::lock_guard lock(c->mutex);
    c->items.emplace_back(kind, p1);
}
} // namespace

TEST(MidiInput, DeliversOnlyWhileStarted)
{
    TestInputDevice in("Keys");
    std::string name;
    ASSERT_EQ(midiInputName(unsigned(in.deviceId()), name), kMidiOk);
    EXPECT_EQ(name, "Keys");

    Collected c;
    MidiInHandle h = nullptr;
    ASSERT_EQ(midiInputOpen(&h, unsigned(in.deviceId()), collect, reinterpret_cast<std::uintptr_t>(&c)), kMidiOk);
    in.inject(0x403C90); // not started yet
    ASSERT_EQ(midiInputStart(h), kMidiOk);
    in.inject(0x403E90);
    in.injectLong({0xF0, 0x7E, 0xF7});
    ASSERT_EQ(midiInputStop(h), kMidiOk);
    in.inject(0x404090);
    ASSERT_EQ(midiInputClose(h), kMidiOk);
    EXPECT_FALSE(in.isOpen());
    in.inject(0x404190); // closed: reaches nobody

    // Five messages were injected; only the short and the long one between start and stop arrive.
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0], (std::pair<unsigned, std::uintptr_t>{kMimData, 0x403E90}));
    EXPECT_EQ(c.items[1].first, kMimLongData);
}

TEST(MidiInput, OpenFailures)
{
    TestInputDevice in;
    MidiInHandle h = nullptr;
    // An instance of 0 will do here, since no open succeeds and collect() is never called.
    EXPECT_EQ(midiInputOpen(&h, 100000, collect, 0), kMidiErrorBadDeviceId);
    in.failOpenWith(kMidiErrorAllocated);
    EXPECT_EQ(midiInputOpen(&h, unsigned(in.deviceId()), collect, 0), kMidiErrorAllocated);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(midiInputErrorText(kMidiErrorAllocated).empty());
}
