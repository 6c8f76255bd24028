#pragma once

// Small helpers for the player tests: building sequences and reading what a
// recording device got.

#include "sequence.h"

#include "recording_device.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace playertest {

using zoza::midi::Event;
using zoza::midi::Sequence;
using namespace std::chrono_literals;

inline constexpr std::uint32_t on(int key, int velocity = 100, int channel = 0, int port = 0)
{
    return zoza::midi::shortMessage(0x90 | channel, key, velocity, port);
}
inline constexpr std::uint32_t off(int key, int channel = 0, int port = 0)
{
    return zoza::midi::shortMessage(0x80 | channel, key, 0, port);
}
inline constexpr std::uint32_t cc(int controller, int value, int channel = 0, int port = 0)
{
    return zoza::midi::shortMessage(0xB0 | channel, controller, value, port);
}
inline constexpr std::uint32_t program(int number, int channel = 0, int port = 0)
{
    return zoza::midi::shortMessage(0xC0 | channel, number, 0, port);
}

// A sequence at the given tempo (fast tempos keep the tests short).
inline Sequence sequenceAt(int bpm, std::vector<Event> events, long long endTick)
{
    Sequence s;
    s.tempoPoints = {{0, bpm}};
    s.baseTempoPoints = s.tempoPoints;
    s.events = std::move(events);
    zoza::midi::sortEvents(s.events);
    s.endTick = endTick;
    return s;
}

inline Event ev(long long tick, std::uint32_t message, int source = 0, int order = 2)
{
    return Event{tick, message, order, source};
}

// The messages (no resets) in arrival order.
inline std::vector<std::uint32_t> messagesOf(const zoza::platform::RecordingDevice& device)
{
    std::vector<std::uint32_t> out;
    for (const auto& m : device.messages())
        if (!m.reset)
            out.push_back(m.message);
    return out;
}

inline int countOf(const std::vector<zoza::platform::RecordedMessage>& ms, std::uint32_t message)
{
    return int(std::count_if(ms.begin(), ms.end(),
                             [&](const auto& m) { return !m.reset && m.message == (message & 0xFFFFFFu); }));
}

inline bool hasReset(const std::vector<zoza::platform::RecordedMessage>& ms)
{
    return std::any_of(ms.begin(), ms.end(), [](const auto& m) { return m.reset; });
}

// Keys the device still sounds after everything it got (a reset silences all).
inline std::vector<int> soundingKeys(const std::vector<zoza::platform::RecordedMessage>& ms)
{
    std::vector<int> keys;
    for (const auto& m : ms) {
        if (m.reset) {
            keys.clear();
            continue;
        }
        const int status = int(m.message & 0xF0), key = int((m.message >> 8) & 0x7F);
        const int velocity = int((m.message >> 16) & 0x7F);
        if (status == 0x90 && velocity > 0)
            keys.push_back(key);
        else if (status == 0x80 || status == 0x90) {
            if (auto it = std::find(keys.begin(), keys.end(), key); it != keys.end())
                keys.erase(it);
        }
    }
    return keys;
}

// Waits (without asserting how long it takes) until the condition holds.
template <class F>
bool eventually(F condition, std::chrono::milliseconds timeout = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace playertest
