#pragma once

// MIDI output connections: the open output device, the process-wide cache
// that lets every playback run share one open handle per device, and the send
// path through which a playback run puts every short message on the wire with
// its note and controller bookkeeping.

#include "midi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zoza::midi {

class OutputConnection {
public:
    OutputConnection() = default;
    // Resets and closes the device when it is open.
    ~OutputConnection();
    OutputConnection(const OutputConnection&) = delete;
    OutputConnection& operator=(const OutputConnection&) = delete;

    zoza::platform::MidiOutHandle handle = nullptr;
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
// State key -> the last message.
using ControllerState = std::map<std::uint32_t, std::uint32_t>;

// The send path of one playback run. It never holds a lock while it sends
// except the device's own.
class SendPath {
public:
    // `connections` are the player's four outputs by port index; `reportError`
    // stores a refused message's error text in the player.
    SendPath(const OutputConnections& connections, std::function<void(const std::string&)> reportError);

    void sendMessage(std::uint32_t message, int source);

    NoteMap soundingNotes;         // note-ons a device got and that have not ended
    ControllerState controllerState; // what the devices hold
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
