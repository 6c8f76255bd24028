#pragma once

// Small helpers for the player tests: building sequences and reading what a
// recording device got.

#include "sequence.h"

#include "gm_device_model.h"
#include "recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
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

// A piece of 9,600 ticks (1.25 s) on channel 0, a track's own (reset, bank,
// program, volume and pan at the start, notes throughout), and channel 1, its
// effect channel (program, volume and pan at each of its notes), varied by
// `seed`. With `effects` it also enters a pitch-bend range of 12 on channel
// 1 at the start, holds the sustain pedal on channel 0, and from tick 960
// bends and fades in on channel 1 (to 92, never full), holding both to its end.
inline Sequence generatedPiece(unsigned seed, bool effects)
{
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    constexpr long long end = 9600;
    std::vector<Event> events{ev(0, cc(121, 0), 0, 0), ev(0, cc(0, pick(0, 8)), 0, 1),
                              ev(0, program(pick(0, 127)), 0, 2), ev(0, cc(7, pick(60, 127)), 0, 1),
                              ev(0, cc(10, pick(0, 127)), 0, 1)};
    for (long long t = 0; t < end; t += 480) {
        const int key = pick(40, 80);
        events.push_back(ev(t, on(key), 0, 3));
        events.push_back(ev(t + 400, off(key), 0, 2));
    }
    for (long long t = 240 * pick(0, 3); t + 200 < end; t += 240 * pick(3, 6)) {
        const int key = pick(40, 80);
        events.push_back(ev(t, program(pick(0, 127), 1), 0, 2));
        events.push_back(ev(t, cc(7, pick(40, 127), 1), 0, 1));
        events.push_back(ev(t, cc(10, pick(0, 127), 1), 0, 1));
        events.push_back(ev(t, on(key, 100, 1), 0, 3));
        events.push_back(ev(t + 200, off(key, 1), 0, 2));
    }
    if (effects) {
        for (const auto& [controller, value] : {std::pair{101, 0}, {100, 0}, {6, 12}, {38, 0}})
            events.push_back(ev(0, cc(controller, value, 1), 0, 1));
        events.push_back(ev(120 * pick(1, 4), cc(64, 127), 0, 1));
        for (int k = 0; k < 24; ++k) {
            events.push_back(ev(960 + 80 * k, cc(11, 4 * k, 1), 0, 1));
            events.push_back(ev(960 + 80 * k, zoza::midi::shortMessage(0xE1, 0, 64 + k), 0, 1));
        }
    }
    return sequenceAt(480, std::move(events), end);
}

// A device model that got everything a device recorded, resets included.
inline void takeIn(gmdevice::Device& device, const std::vector<zoza::platform::RecordedMessage>& ms)
{
    for (const auto& m : ms) {
        if (m.reset)
            device.reset();
        else
            device.receive(m.message);
    }
}

// The controller, program and pitch-bend messages among `messages`, in order.
inline std::vector<std::uint32_t> settingsOf(const std::vector<std::uint32_t>& messages)
{
    std::vector<std::uint32_t> out;
    for (const std::uint32_t m : messages)
        if ((m & 0xE0) != 0x80)
            out.push_back(m);
    return out;
}

// The same messages of a sequence's events from `from` (timeline tick) on,
// as a run sends them when nothing is delayed.
inline std::vector<std::uint32_t> settingsFrom(const Sequence& whole, long long from)
{
    std::vector<std::uint32_t> out;
    for (const Event& e : whole.events)
        if (e.tick >= from && (e.message & 0xE0) != 0x80)
            out.push_back(e.message & 0xFFFFFF);
    return out;
}

// A device at power-on that got every event of the whole sequence before `tick`.
inline gmdevice::Device holdingBefore(const Sequence& whole, long long tick)
{
    gmdevice::Device device;
    for (const Event& e : whole.events)
        if (e.tick < tick)
            device.receive(e.message);
    return device;
}

// The channels (bit n = channel n) on which a sequence plays something,
// metronome clicks left out.
inline unsigned channelsOf(const Sequence& whole)
{
    unsigned channels = 0;
    for (const Event& e : whole.events)
        if (e.source != zoza::midi::SourceMetronome)
            channels |= 1u << (e.message & 0x0F);
    return channels;
}

// A run of `whole` that started or jumped to `target` (timeline tick) last
// and then played to the end, on a device that held `before` when the run
// began and then got `heard` (the run's messages): where the sequence takes
// over from there and has sent what it sets at the target itself, the device
// holds on every channel the sequence plays on what the whole sequence from
// its first tick leaves there; at the end, what it leaves at its end.
inline void expectDeviceFollowsTheWholeSequence(const gmdevice::Device& before,
                                                const std::vector<std::uint32_t>& heard,
                                                const Sequence& whole, long long target)
{
    const unsigned channels = channelsOf(whole);
    const std::vector<std::uint32_t> got = settingsOf(heard);
    const std::vector<std::uint32_t> scheduled = settingsFrom(whole, target);
    ASSERT_GE(got.size(), scheduled.size());
    const std::size_t taken = got.size() - scheduled.size();
    ASSERT_TRUE(std::equal(scheduled.begin(), scheduled.end(), got.begin() + std::ptrdiff_t(taken)))
        << "after the move the device does not get the whole sequence's events";
    const std::size_t atTarget = scheduled.size() - settingsFrom(whole, target + 1).size();
    const auto fed = [&](std::size_t count) {
        gmdevice::Device device = before;
        for (std::size_t i = 0; i < count; ++i)
            device.receive(got[i]);
        return device;
    };
    EXPECT_EQ(gmdevice::differences(fed(taken + atTarget), holdingBefore(whole, target + 1), channels), "");
    EXPECT_EQ(gmdevice::differences(fed(got.size()), holdingBefore(whole, whole.endTick + 1), channels), "");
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
