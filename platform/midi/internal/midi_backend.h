#pragma once

// What the device kinds (software synthesizer, recording devices, ALSA
// sequencer ports) provide to the device layer in midi.cpp. Not for callers
// outside platform/midi.

#include "midi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zoza::platform::detail {

class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    virtual MidiResult send(std::uint32_t message) = 0;
    virtual MidiResult reset() = 0;
};

struct OutputDeviceEntry {
    std::string name;
    std::function<MidiResult(std::unique_ptr<OutputBackend>&)> open;
};

// Where an input backend delivers what it receives; the device layer forwards
// it to the user's callback while the device is started.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void deliver(unsigned kind, std::uintptr_t param1, std::uintptr_t param2) = 0;
};

class InputBackend {
public:
    // Stops every delivery before it returns.
    virtual ~InputBackend() = default;
};

struct InputDeviceEntry {
    std::string name;
    std::function<MidiResult(InputSink*, std::unique_ptr<InputBackend>&)> open;
};

OutputDeviceEntry softwareSynthesizerEntry();
std::vector<OutputDeviceEntry> recordingOutputEntries();
std::vector<InputDeviceEntry> testInputEntries();
std::vector<OutputDeviceEntry> alsaOutputEntries();
std::vector<InputDeviceEntry> alsaInputEntries();

// Packs up to three bytes of a message as status | data1 << 8 | data2 << 16.
inline std::uint32_t packShortMessage(const unsigned char* bytes, std::size_t count)
{
    std::uint32_t m = 0;
    for (std::size_t i = 0; i < count && i < 3; ++i)
        m |= std::uint32_t(bytes[i]) << (8 * i);
    return m;
}

// Number of bytes a short message with this status byte carries; 0 for a
// byte that is no status or starts a system-exclusive message.
inline int shortMessageLength(unsigned status)
{
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;
    if (status < 0xE0) return 2;
    if (status < 0xF0) return 3;
    switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF0: case 0xF7: return 0;
    default: return 1;
    }
}

} // namespace zoza::platform::detail
