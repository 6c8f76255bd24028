#pragma once

// How a device kind plugs into the device layer (midi.h): the built-in kinds
// (the software synthesizer, the sequencer ports) and the devices that tests
// add from their own support library through a device source.

#include "midi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zoza::platform {

class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    virtual MidiResult send(std::uint32_t message) = 0;
    virtual MidiResult reset() = 0;
};

// Opens a device: sets the backend and returns kMidiOk, or returns the failure.
using OutputOpener = std::function<MidiResult(std::unique_ptr<OutputBackend>&)>;

struct OutputDeviceEntry {
    std::string name;
    OutputOpener open;
    // Names this device and no other listed, and stays the same while it is
    // listed; the name when empty.
    std::string identity;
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

// Devices listed besides the built-in ones, asked for their current lists each
// time the device layer lists its devices: their outputs come right after the
// software synthesizer, their inputs before the sequencer's.
struct DeviceSource {
    std::function<std::vector<OutputDeviceEntry>()> outputs;
    std::function<std::vector<InputDeviceEntry>()> inputs;
};

// Adds a source for the rest of the process. Thread-safe.
void addDeviceSource(DeviceSource source);

// While set, output device 0 keeps its name and number but opens through this
// function instead of the sounding synthesizer; an empty function restores
// the synthesizer. Thread-safe; handles already open are not affected.
void setSoftwareSynthesizerOpener(OutputOpener open);

} // namespace zoza::platform
