#pragma once

// MIDI output connections: the open output device with the record of what
// it holds, the process-wide cache that lets every playback run share one
// open handle per device, and the send path through which a playback run
// puts every short message on the wire with its note bookkeeping.

#include "midi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zoza::midi {

// State key -> the last message.
using ControllerState = std::map<std::uint32_t, std::uint32_t>;

// What registered-parameter data entry has left on one channel: a data entry
// (controllers 6 and 38) lands on the parameter that controllers 101 and 100
// select, so the last data entry alone does not say what a device holds.
struct ChannelParameters {
    int selectedMsb = -1; // controller 101 as the sequence leaves it; -1 never set
    int selectedLsb = -1; // controller 100; reset-all-controllers makes both 127 (none)
    struct Value {
        int msb = -1; // data entry, controller 6; -1 not sent
        int lsb = -1; // controller 38
    };
    std::map<int, Value> values; // parameter number (101 value << 7 | 100 value) -> value
};
// Port index and channel (message & 0xFF00000F) -> what data entry set there.
using ParameterState = std::map<std::uint32_t, ChannelParameters>;

// What devices hold as far as the messages they got tell: the last control
// change, program change and pitch bend per channel (and controller), with
// what reset-all-controllers and a device reset returned to their reset
// values, and the registered parameters. A key nothing has set is unknown.
struct DeviceState {
    ControllerState controllers;
    ParameterState parameters;
};

// One open output device, and what it holds. The record lives as long as the
// connection, across the runs of every player that shares it; when the last
// holder lets go, the device is returned to its reset values (what differs),
// silenced and closed, so that whoever opens it next finds it as a device
// that nothing has set.
class OutputConnection {
public:
    OutputConnection() = default;
    ~OutputConnection();
    OutputConnection(const OutputConnection&) = delete;
    OutputConnection& operator=(const OutputConnection&) = delete;

    // Sends the low three bytes of a short message and, when the device takes
    // it, follows it into the record.
    zoza::platform::MidiResult send(std::uint32_t message);
    // Silences the device (every note off, sustain released) and records it.
    zoza::platform::MidiResult reset();
    // What the device holds, every key with port index 0.
    DeviceState holds() const;
    // True when the device holds exactly this control change, program change
    // or pitch bend (its port index is ignored).
    bool holds(std::uint32_t message) const;

    zoza::platform::MidiOutHandle handle = nullptr;

private:
    mutable std::mutex mutex_; // guards state_: runs of two players may share the device
    DeviceState state_;
};

using OutputConnections = std::array<std::shared_ptr<OutputConnection>, 4>;

// The open connection of a device, opening it when no one holds it. On
// failure: null and the error code; nothing is cached.
std::pair<std::shared_ptr<OutputConnection>, zoza::platform::MidiResult> openSharedOutput(int deviceId);

// The system's text for an output error code; empty for an unknown code.
std::string outputErrorText(zoza::platform::MidiResult code);
// The text a failed output reports: the system's text, or the code's number
// when the system has none. Never empty, so that a failure is never taken for
// the end of playback.
std::string outputFailureText(zoza::platform::MidiResult code);

// Note key: port index, key and channel of a note message with the status
// made note-on and the velocity cleared; a note-on and its note-off share it.
constexpr std::uint32_t noteKey(std::uint32_t m)
{
    return (m & 0xFF00FF00u) | 0x90u | (m & 0x0Fu);
}
// State key: port index, status and channel (and controller number for a
// control change) of a control change, program change or pitch bend.
constexpr std::uint32_t stateKey(std::uint32_t m)
{
    return (m & 0xF0u) == 0xB0u ? (m & 0xFF000000u) | (m & 0x7FFFu) : (m & 0xFF000000u) | (m & 0xFFu);
}
// The note-off (velocity 0) of a note message, same port, channel and key.
constexpr std::uint32_t noteOffOf(std::uint32_t m)
{
    return (m & 0xFF00FF00u) | 0x80u | (m & 0x0Fu);
}
constexpr bool isNoteOn(std::uint32_t m) { return (m & 0xF0u) == 0x90u && ((m >> 16) & 0xFFu) > 0; }
constexpr bool isNoteOff(std::uint32_t m)
{
    return (m & 0xF0u) == 0x80u || ((m & 0xF0u) == 0x90u && ((m >> 16) & 0xFFu) == 0);
}
constexpr bool isControlChange(std::uint32_t m) { return (m & 0xF0u) == 0xB0u; }
constexpr bool isProgramChange(std::uint32_t m) { return (m & 0xF0u) == 0xC0u; }
constexpr bool isPitchBend(std::uint32_t m) { return (m & 0xF0u) == 0xE0u; }

// {source, note key} -> message. Source: track index, -1 set-up and live, -2 metronome.
using NoteMap = std::map<std::pair<int, std::uint32_t>, std::uint32_t>;

// The send path of one playback run. It never holds a lock while it sends
// except the device's own.
class SendPath {
public:
    // `connections` are the player's four outputs by port index; `reportError`
    // stores a refused message's error text in the player.
    SendPath(const OutputConnections& connections, std::function<void(const std::string&)> reportError);

    void sendMessage(std::uint32_t message, int source);

    // What the devices of the run hold, each under the port index the run
    // sends it on (the lowest of its ports).
    DeviceState deviceState() const;
    // True when the device on the message's port index holds exactly this
    // control change, program change or pitch bend.
    bool holds(std::uint32_t message) const;

    NoteMap soundingNotes;         // note-ons a device got and that have not ended
    std::map<std::uint32_t, std::uint32_t> liveValues; // live controller messages by message & 0xFF00FFFF
    std::vector<bool> trackMask;   // audible flag per track index; empty = all audible
    bool abort = false;            // a device refused a message

    bool isAudible(int source) const
    {
        return source < 0 || std::size_t(source) >= trackMask.size() || trackMask[std::size_t(source)];
    }

private:
    void output(std::uint32_t message);

    const OutputConnections& connections_;
    std::function<void(const std::string&)> reportError_;
};

} // namespace zoza::midi
