/*
 * Collects messages from one MIDI input device in a bounded buffer until they are fetched.
 * connectInput finds the device by name and opens it with callback as its handler; callback
 * appends under the mutex, and takeMessages swaps the buffer out under the same mutex.
 * connectInput returns text only on failure.
 */
#include "midi_input.h"

namespace zoza::midi {

namespace platform = zoza::platform;

InputConnection::~InputConnection()
{
    close();
}

void InputConnection::callback(platform::MidiInHandle, unsigned message, std::uintptr_t instance,
                               std::uintptr_t param1, std::uintptr_t)
{
    if (message != platform::kMimData || instance == 0)
        return;
    // The instance is the address given to midiInputOpen, so the connection must not move while it
    // is open.
    auto* self = reinterpret_cast<InputConnection*>(instance);
    std::lock_guard lock(self->mutex);
    // When the buffer is full, new messages are dropped and the older ones kept.
    if (self->received.size() < kCapacity)
        self->received.push_back(std::uint32_t(param1));
}

void InputConnection::close()
{
    if (handle) {
        platform::midiInputStop(handle);
        platform::midiInputReset(handle);
        platform::midiInputClose(handle);
        handle = nullptr;
    }
    // Locked only after the device calls, since callback takes this mutex too; clearing last also
    // removes messages that arrived during the shutdown.
    std::lock_guard lock(mutex);
    received.clear();
}

std::vector<std::uint32_t> InputConnection::takeMessages()
{
    std::vector<std::uint32_t> taken;
    {
        std::lock_guard lock(mutex);
        taken.swap(received);
    }
    return taken;
}

std::vector<InputDevice> inputDevices()
{
    std::vector<InputDevice> devices;
    const unsigned count = platform::midiInputCount();
    for (unsigned id = 0; id < count; ++id) {
        std::string name;
        // An unnamed device is skipped, so an id can differ from its list position.
        if (platform::midiInputName(id, name) == platform::kMidiOk)
            devices.push_back({int(id), QString::fromStdString(name)});
    }
    return devices;
}

std::string inputErrorText(platform::MidiResult code)
{
    return platform::midiInputErrorText(code);
}

QString connectInput(InputConnection& connection, const QString& deviceName)
{
    connection.close();
    if (deviceName.isEmpty())
        return {};
    int id = -1;
    for (const InputDevice& d : inputDevices())
        if (d.name == deviceName) {
            id = d.id;
            break;
        }
    if (id < 0)
        return QStringLiteral("MIDI input device unavailable: ") + deviceName;
    connection.close();
    platform::MidiInHandle handle = nullptr;
    platform::MidiResult r = platform::midiInputOpen(&handle, unsigned(id), &InputConnection::callback,
                                                     reinterpret_cast<std::uintptr_t>(&connection));
    if (r == platform::kMidiOk) {
        // Stored before the start, so that close() releases the device if starting fails.
        connection.handle = handle;
        r = platform::midiInputStart(handle);
    }
    if (r != platform::kMidiOk) {
        const QString text = QString::fromStdString(inputErrorText(r));
        connection.close();
        return QStringLiteral("MIDI input: ") + text;
    }
    return {};
}

} // namespace zoza::midi
