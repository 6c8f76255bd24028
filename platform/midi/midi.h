#pragma once

// The MIDI device layer: output and input devices by number, opened through
// opaque handles, with short messages packed as status | data1 << 8 | data2 << 16.
//
// Output devices, in this order: the built-in software synthesizer (always
// device 0), the devices of added device sources (device_source.h; tests add
// theirs), then every writable port of the ALSA sequencer. Input devices: the
// devices of added sources, then every readable sequencer port. Without a
// sequencer there are simply no ALSA devices. A device number stays valid as
// long as the set of devices does not change; an output device's identity
// names it as long as it is listed, whatever comes and goes around it.
//
// Every operation returns a result code; 0 is success. The text of a code
// comes from midiOutputErrorText / midiInputErrorText (empty for a code this
// layer does not know).

#include <cstdint>
#include <string>

namespace zoza::platform {

using MidiResult = unsigned;

inline constexpr MidiResult kMidiOk = 0;
inline constexpr MidiResult kMidiErrorUnspecified = 1;
inline constexpr MidiResult kMidiErrorBadDeviceId = 2;
inline constexpr MidiResult kMidiErrorAllocated = 4;
inline constexpr MidiResult kMidiErrorInvalidHandle = 5;
inline constexpr MidiResult kMidiErrorNoDriver = 6;
inline constexpr MidiResult kMidiErrorNoMemory = 7;
inline constexpr MidiResult kMidiErrorInvalidParameter = 11;
inline constexpr MidiResult kMidiErrorNotReady = 67;
inline constexpr MidiResult kMidiErrorNoDevice = 68;
inline constexpr MidiResult kMidiErrorNoAudioOutput = 72;
inline constexpr MidiResult kMidiErrorDeviceGone = 73;
inline constexpr MidiResult kMidiErrorNoSoundBank = 74;

// Input callback message kinds.
inline constexpr unsigned kMimOpen = 0x3C1;
inline constexpr unsigned kMimClose = 0x3C2;
inline constexpr unsigned kMimData = 0x3C3;     // param1 = short message, param2 = ms since start
inline constexpr unsigned kMimLongData = 0x3C4; // param1 = pointer to the bytes, param2 = their count

// Output

struct MidiOutputDevice;
using MidiOutHandle = MidiOutputDevice*;

// Number of output devices.
unsigned midiOutputCount();
// The device's name; kMidiErrorBadDeviceId when there is no such device.
MidiResult midiOutputName(unsigned deviceId, std::string& name);
// The identity of the device listed under this number now: a text that
// names this device and no other listed, and stays the same while it is
// listed; kMidiErrorBadDeviceId when there is no such device.
MidiResult midiOutputIdentity(unsigned deviceId, std::string& identity);
// Opens a device; *handle is set only on success.
MidiResult midiOutputOpen(MidiOutHandle* handle, unsigned deviceId);
// Opens the device with this identity; kMidiErrorDeviceGone when it is no
// longer listed.
MidiResult midiOutputOpenIdentified(MidiOutHandle* handle, const std::string& identity);
// Sends the low three bytes of a short message.
MidiResult midiOutputShortMessage(MidiOutHandle handle, std::uint32_t message);
// Silences the device: every note off, and on every channel the sustain
// pedal released with the message sustainReleaseAtReset gives.
MidiResult midiOutputReset(MidiOutHandle handle);
// The release of the sustain pedal (controller 64 at 0) on a channel (0 to
// 15) that a device reset makes.
constexpr std::uint32_t sustainReleaseAtReset(unsigned channel)
{
    return 0xB0u | (channel & 0x0Fu) | 64u << 8;
}
// Closes the device and frees the handle.
MidiResult midiOutputClose(MidiOutHandle handle);
// The text of an output result code; empty for an unknown code.
std::string midiOutputErrorText(MidiResult code);

// Input

struct MidiInputDevice;
using MidiInHandle = MidiInputDevice*;
using MidiInputCallback = void (*)(MidiInHandle handle, unsigned message, std::uintptr_t instance,
                                   std::uintptr_t param1, std::uintptr_t param2);

unsigned midiInputCount();
MidiResult midiInputName(unsigned deviceId, std::string& name);
// Opens a device; messages reach the callback (on a thread of the layer) only
// between midiInputStart and midiInputStop.
MidiResult midiInputOpen(MidiInHandle* handle, unsigned deviceId, MidiInputCallback callback,
                         std::uintptr_t instance);
MidiResult midiInputStart(MidiInHandle handle);
MidiResult midiInputStop(MidiInHandle handle);
MidiResult midiInputReset(MidiInHandle handle);
// Closes the device; no callback runs after this returns.
MidiResult midiInputClose(MidiInHandle handle);
std::string midiInputErrorText(MidiResult code);

} // namespace zoza::platform
