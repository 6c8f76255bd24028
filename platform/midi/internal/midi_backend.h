#pragma once

// The built-in device kinds (software synthesizer, ALSA sequencer ports) as
// the device layer in midi.cpp lists them, and helpers they share.

#include "device_source.h"

#include <cstdint>
#include <vector>

namespace zoza::platform::detail {

OutputDeviceEntry softwareSynthesizerEntry();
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
