#pragma once

// Devices for tests, kept out of the program. A RecordingDevice is an output
// device that keeps every message it receives with the steady-clock time of
// its arrival; a TestInputDevice is an input device whose messages the test
// injects. Both appear in the device lists while the object exists (recording
// devices right after the software synthesizer, test inputs first among the
// inputs), through a device source of the device layer.

#include "midi.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zoza::platform {

struct RecordedMessage {
    std::chrono::steady_clock::time_point time;
    std::uint32_t message = 0; // the three bytes the device got
    bool reset = false;        // a device reset, not a message
};

class RecordingDevice {
public:
    explicit RecordingDevice(std::string name = "Recording device");
    ~RecordingDevice();
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    const std::string& name() const;
    // The device's current number in the output list; -1 when it is not listed.
    int deviceId() const;

    std::vector<RecordedMessage> messages() const;
    void clear();
    int openCount() const;  // opens so far
    bool isOpen() const;    // at least one handle is open

    // Waits until the predicate holds for the recorded messages or the time
    // runs out; returns whether it held.
    bool waitFor(const std::function<bool(const std::vector<RecordedMessage>&)>& predicate,
                 std::chrono::milliseconds timeout) const;

    // Makes every later open fail with this code (0 = open normally).
    void failOpenWith(MidiResult code);
    // Accepts this many more messages, then refuses each with the code.
    void failSendAfter(std::size_t accepted, MidiResult code);

    struct State;

private:
    std::shared_ptr<State> state_;
};

class TestInputDevice {
public:
    explicit TestInputDevice(std::string name = "Test input");
    ~TestInputDevice();
    TestInputDevice(const TestInputDevice&) = delete;
    TestInputDevice& operator=(const TestInputDevice&) = delete;

    const std::string& name() const;
    int deviceId() const;
    bool isOpen() const;

    // Delivers a short message to every open handle of the device (on the
    // calling thread); dropped by handles that are not started.
    void inject(std::uint32_t message);
    // Delivers system-exclusive bytes as long data.
    void injectLong(const std::vector<unsigned char>& bytes);
    // Makes every later open fail with this code (0 = open normally).
    void failOpenWith(MidiResult code);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace zoza::platform
