/*
 * Sends short MIDI messages to shared output devices and keeps, beside each open handle, a record
 * of the settings the device accepted. A playback run's messages enter at sendMessage, which uses
 * the run's sounding notes to decide what must go out, and pass through output to the connection
 * for the port in the message's top byte. The connection sends first and records afterwards.
 * Connections are cached weakly by device identity, so the cache never keeps a device open. Each
 * connection's record has its own mutex, while a send path's note and controller maps have none.
 */
#include "midi_output.h"

#include <algorithm>
#include <mutex>

namespace zoza::midi {

namespace platform = zoza::platform;

namespace {

// The top byte holds the run's port index, which means nothing to the device, so it is cleared
// before recording: 0x016407B0 is followed as 0x006407B0.
constexpr std::uint32_t kPortBits = 0xFF000000u;

} // namespace

OutputConnection::~OutputConnection()
{
    if (!handle)
        return;
    // Back to what a device nothing has set holds, where it holds another
    // value: a later connection to it knows nothing of this one.
    sendResetValues(
        state_, [this](std::uint32_t m, int) { platform::midiOutputShortMessage(handle, m & 0xFFFFFFu); });
    // The reset values above need the open handle, so silencing and closing come last.
    platform::midiOutputReset(handle);
    platform::midiOutputClose(handle);
}

platform::MidiResult OutputConnection::send(std::uint32_t message)
{
    const platform::MidiResult r = platform::midiOutputShortMessage(handle, message & 0xFFFFFFu);
    // A refused message leaves the record unchanged, because the device still holds its former
    // value.
    if (r == platform::kMidiOk && isSetting(message)) {
        std::lock_guard lock(mutex_);
        followDevice(state_, message & ~kPortBits);
    }
    return r;
}

platform::MidiResult OutputConnection::reset()
{
    const platform::MidiResult r = platform::midiOutputReset(handle);
    if (r == platform::kMidiOk) {
        std::lock_guard lock(mutex_);
        for (unsigned channel = 0; channel < 16; ++channel)
            followDevice(state_, platform::sustainReleaseAtReset(channel));
    }
    return r;
}

DeviceState OutputConnection::holds() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

bool OutputConnection::holds(std::uint32_t message) const
{
    std::lock_guard lock(mutex_);
    return zoza::midi::holds(state_, message & ~kPortBits);
}

namespace {
// By the device's identity, not its number, which another device may take
// when the list of devices changes.
struct OutputCache {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<OutputConnection>> connections;
};
OutputCache& outputCache()
{
    static OutputCache cache;
    return cache;
}
} // namespace

std::pair<std::shared_ptr<OutputConnection>, platform::MidiResult> openSharedOutput(int deviceId)
{
    if (deviceId < 0)
        return {nullptr, platform::kMidiErrorBadDeviceId};
    std::string identity;
    if (const platform::MidiResult r = platform::midiOutputIdentity(unsigned(deviceId), identity);
        r != platform::kMidiOk)
        return {nullptr, r};
    auto& cache = outputCache();
    // The lock spans both lookup and opening, so two callers asking for one device cannot both
    // open it.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.connections.find(identity); it != cache.connections.end())
        if (auto existing = it->second.lock())
            return {existing, platform::kMidiOk};
    auto connection = std::make_shared<OutputConnection>();
    const platform::MidiResult r = platform::midiOutputOpenIdentified(&connection->handle, identity);
    if (r != platform::kMidiOk) {
        // A null handle makes the destructor skip the reset and close of a device that never
        // opened.
        connection->handle = nullptr;
        return {nullptr, r};
    }
    cache.connections[identity] = connection;
    return {connection, platform::kMidiOk};
}

std::string outputErrorText(platform::MidiResult code)
{
    return platform::midiOutputErrorText(code);
}

std::string outputFailureText(platform::MidiResult code)
{
    std::string text = outputErrorText(code);
    if (text.empty())
        text = "MIDI output error " + std::to_string(code) + ".";
    return text;
}

SendPath::SendPath(const OutputConnections& connections, std::function<void(const std::string&)> reportError)
    : connections_(connections), reportError_(std::move(reportError))
{
}

void SendPath::sendMessage(std::uint32_t m, int source)
{
    const std::uint32_t k = noteKey(m);
    if (isProgramChange(m) || isPitchBend(m)) {
        output(m);
        return;
    }
    if (isNoteOn(m)) {
        // A muted source's note-on is not stored, so its note-off is dropped too. Note-offs are
        // not tested against the mask, so a note already sounding when its track is muted still
        // ends.
        if (!isAudible(source))
            return;
        // Only other sources count here, so one source striking its own held note again still
        // reaches the device.
        bool otherHolds = false;
        for (const auto& [key, message] : soundingNotes)
            if (key.second == k && key.first != source) {
                otherHolds = true;
                break;
            }
        soundingNotes[{source, k}] = m;
        // The device already sounds this note for another track.
        if (!otherHolds)
            output(m);
        return;
    }
    if (isNoteOff(m)) {
        if (soundingNotes.erase({source, k}) == 0)
            return;
        for (const auto& [key, message] : soundingNotes)
            if (key.second == k)
                return; // another source still holds the note
        output(m);
        return;
    }
    if (isControlChange(m)) {
        // The lookup clears the value byte, so 0x006407B0 is sought as 0x000007B0, and a live
        // value replaces the run's own for that controller.
        if (auto it = liveValues.find(m & 0xFF00FFFFu); it != liveValues.end())
            m = it->second;
    }
    output(m);
}

DeviceState SendPath::deviceState() const
{
    DeviceState state;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        const std::shared_ptr<OutputConnection> connection = connections_[i];
        if (!connection || std::find(connections_.begin(), connections_.begin() + std::ptrdiff_t(i),
                                     connection) != connections_.begin() + std::ptrdiff_t(i))
            continue; // no device, or one the run reaches on a lower port index
        const std::uint32_t port = std::uint32_t(i) << 24;
        DeviceState held = connection->holds();
        // Recorded keys have port 0 and the ports are visited in ascending order, so each new key
        // belongs at the end.
        for (const auto& [key, message] : held.controllers)
            state.controllers.emplace_hint(state.controllers.end(), key | port, message | port);
        for (auto& [channel, parameters] : held.parameters)
            state.parameters.emplace(channel | port, std::move(parameters));
        for (const std::uint32_t channel : held.bankWaiting)
            state.bankWaiting.insert(channel | port);
    }
    return state;
}

bool SendPath::holds(std::uint32_t m) const
{
    const std::shared_ptr<OutputConnection> connection = connections_[(m >> 24) & 3];
    return connection && connection->holds(m);
}

void SendPath::output(std::uint32_t m)
{
    // The local copy keeps the connection alive until the send returns.
    const std::shared_ptr<OutputConnection> connection = connections_[(m >> 24) & 3];
    if (!connection || !connection->handle)
        return;
    const platform::MidiResult r = connection->send(m);
    if (r != platform::kMidiOk) {
        if (reportError_)
            reportError_(outputFailureText(r));
        abort = true;
    }
}

} // namespace zoza::midi
