#include "midi_output.h"

#include <mutex>

namespace zoza::midi {

namespace platform = zoza::platform;

OutputConnection::~OutputConnection()
{
    if (handle) {
        platform::midiOutputReset(handle);
        platform::midiOutputClose(handle);
    }
}

namespace {
struct OutputCache {
    std::mutex mutex;
    std::map<int, std::weak_ptr<OutputConnection>> connections;
};
OutputCache& outputCache()
{
    static OutputCache cache;
    return cache;
}
} // namespace

std::pair<std::shared_ptr<OutputConnection>, platform::MidiResult> openSharedOutput(int deviceId)
{
    auto& cache = outputCache();
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.connections.find(deviceId); it != cache.connections.end())
        if (auto existing = it->second.lock())
            return {existing, platform::kMidiOk};
    if (deviceId < 0)
        return {nullptr, platform::kMidiErrorBadDeviceId};
    auto connection = std::make_shared<OutputConnection>();
    const platform::MidiResult r = platform::midiOutputOpen(&connection->handle, unsigned(deviceId));
    if (r != platform::kMidiOk) {
        connection->handle = nullptr;
        return {nullptr, r};
    }
    cache.connections[deviceId] = connection;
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
        if (!isAudible(source))
            return;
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
        if (auto it = liveValues.find(m & 0xFF00FFFFu); it != liveValues.end())
            m = it->second;
    }
    output(m);
}

void SendPath::output(std::uint32_t m)
{
    const std::shared_ptr<OutputConnection> connection = connections_[(m >> 24) & 3];
    if (!connection || !connection->handle)
        return;
    const platform::MidiResult r = platform::midiOutputShortMessage(connection->handle, m & 0xFFFFFFu);
    if (r != platform::kMidiOk) {
        if (reportError_)
            reportError_(outputFailureText(r));
        abort = true;
        return;
    }
    if (isControlChange(m) || isProgramChange(m) || isPitchBend(m))
        controllerState[stateKey(m)] = m;
}

} // namespace zoza::midi
