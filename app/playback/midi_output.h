#pragma once

// MIDI output connections: the open output device with the record of what
// it holds, the process-wide cache that lets every playback run share one
// open handle per device, and the send path through which a playback run
// puts every short message on the wire with its note bookkeeping.

#include "device_state.h"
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
    // or pitch bend (its port index is ignored), as `zoza::midi::holds` tells.
    bool holds(std::uint32_t message) const;

    zoza::platform::MidiOutHandle handle = nullptr;

private:
    mutable std::mutex mutex_; // guards state_: runs of two players may share the device
    DeviceState state_;
};

using OutputConnections = std::array<std::shared_ptr<OutputConnection>, 4>;

// The open connection of the device listed under this number now, opening
// it when no one holds it: a connection is found by the device's identity,
// so that it is never one to a device that had the number before. On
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
