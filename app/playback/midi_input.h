#pragma once

// MIDI input: one open input device whose short messages are queued, in a
// bounded buffer, for the interface thread to take.

#include "midi.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

namespace zoza::midi {

class InputConnection {
public:
    // At most this many messages wait; later ones are dropped until a drain.
    static constexpr std::size_t kCapacity = 4096;

    InputConnection() = default;
    ~InputConnection();
    InputConnection(const InputConnection&) = delete;
    InputConnection& operator=(const InputConnection&) = delete;

    // The device callback: queues a short message (MIM_DATA only).
    static void callback(zoza::platform::MidiInHandle handle, unsigned message, std::uintptr_t instance,
                         std::uintptr_t param1, std::uintptr_t param2);
    // Stops, resets and closes the device when open, then empties the buffer.
    void close();
    // Takes every queued message, in arrival order.
    std::vector<std::uint32_t> takeMessages();

    std::mutex mutex;
    std::vector<std::uint32_t> received;
    zoza::platform::MidiInHandle handle = nullptr;
};

struct InputDevice {
    int id = 0;
    QString name;
};

// The input devices; one whose description cannot be read is left out and the
// others keep their ids.
std::vector<InputDevice> inputDevices();

// The system's text for an input error code; empty for an unknown code.
std::string inputErrorText(zoza::platform::MidiResult code);

// Closes the connection and, when a name is given, opens and starts the
// device of that name. Returns the status-bar text of a failure ("MIDI input:
// ..." or "MIDI input device unavailable: ..."), empty on success or when no
// name is given.
QString connectInput(InputConnection& connection, const QString& deviceName);

} // namespace zoza::midi
