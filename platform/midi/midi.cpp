/*
 * Turns device numbers and identities into open handles and carries short messages through them.
 * Each listing is built afresh from the built-in entries and the added sources; opening a device
 * picks one entry, runs its opener and wraps the resulting backend in a handle. Output goes from
 * the handle to the backend under the handle's mutex. Input runs the other way: the backend
 * delivers into the handle, which passes the message on to the callback while it is started. The
 * added sources and the replacement synthesizer opener are process-wide state behind one mutex.
 */
#include "midi.h"

#include "internal/midi_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>

namespace zoza::platform {

struct MidiOutputDevice {
    // Two players may send to one handle at the same time; a device gets one
    // message at a time.
    std::mutex mutex;
    // Not null once openOutput has handed out the handle, so sending and resetting use it without
    // a check.
    std::unique_ptr<OutputBackend> backend;
};

// The handle is itself the sink its backend delivers to, so it must keep its address while the
// backend lives. deliveryMutex guards started, closing and startTime; callback and instance are
// set before the backend opens and do not change afterwards.
struct MidiInputDevice : InputSink {
    MidiInputCallback callback = nullptr;
    std::uintptr_t instance = 0;
    std::chrono::steady_clock::time_point startTime;
    std::mutex deliveryMutex;
    bool started = false;
    bool closing = false;
    // Declared last so that it is destroyed first: its destructor ends the deliveries, which still
    // use the mutex and flags above.
    std::unique_ptr<InputBackend> backend;

    void deliver(unsigned kind, std::uintptr_t param1, std::uintptr_t param2) override
    {
        // Held across the callback, so midiInputStop waits for a callback in progress and none
        // runs after it returns until the next start. In turn, a callback must not start, stop,
        // reset or close its own handle: that would lock this mutex twice on one thread.
        std::lock_guard lock(deliveryMutex);
        if (!started || closing || !callback)
            return;
        // A short message gets its time here, replacing the backend's param2: one that arrives 250
        // ms after midiInputStart carries 250. Other kinds keep their param2, which for
        // kMimLongData is the byte count.
        if (kind == kMimData)
            param2 = std::uintptr_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - startTime)
                                        .count());
        callback(this, kind, instance, param1, param2);
    }
};

namespace {

struct Sources {
    std::mutex mutex;
    std::vector<DeviceSource> added;
    OutputOpener synthesizerOpener;
};

// Built on first use, so a source can be added even while other static objects are still being
// initialized.
Sources& sources()
{
    static Sources s;
    return s;
}

// The sources are asked without holding the lock: they keep locks of their own.
std::vector<DeviceSource> addedSources()
{
    std::lock_guard lock(sources().mutex);
    return sources().added;
}

// The position in this list is the device number. With one added source that lists two outputs,
// the synthesizer is 0, the source's devices are 1 and 2, and the first sequencer port is 3.
std::vector<OutputDeviceEntry> outputDevices()
{
    std::vector<OutputDeviceEntry> list;
    list.push_back(detail::softwareSynthesizerEntry());
    {
        // The inner block releases the lock before addedSources takes the same mutex, which is not
        // recursive.
        std::lock_guard lock(sources().mutex);
        if (sources().synthesizerOpener)
            list.back().open = sources().synthesizerOpener;
    }
    for (const DeviceSource& source : addedSources())
        if (source.outputs)
            for (auto& e : source.outputs())
                list.push_back(std::move(e));
    for (auto& e : detail::alsaOutputEntries())
        list.push_back(std::move(e));
    return list;
}

// The identity an entry is known by.
std::string identityOf(const OutputDeviceEntry& entry)
{
    // Listing and lookup both go through this fallback, so an entry without an identity can still
    // be reopened by its name.
    return entry.identity.empty() ? entry.name : entry.identity;
}

// Writes *handle only at the end; on every earlier return the local unique_ptr destroys whatever
// backend the opener had set.
MidiResult openOutput(MidiOutHandle* handle, const OutputDeviceEntry& entry)
{
    std::unique_ptr<OutputBackend> backend;
    MidiResult r = entry.open(backend);
    if (r != kMidiOk)
        return r;
    // An opener that reports success without setting a backend counts as a failure, which is what
    // lets the other calls rely on handle->backend.
    if (!backend)
        return kMidiErrorUnspecified;
    auto* device = new (std::nothrow) MidiOutputDevice;
    if (!device)
        return kMidiErrorNoMemory;
    device->backend = std::move(backend);
    *handle = device;
    return kMidiOk;
}

std::vector<InputDeviceEntry> inputDevices()
{
    std::vector<InputDeviceEntry> list;
    for (const DeviceSource& source : addedSources())
        if (source.inputs)
            for (auto& e : source.inputs())
                list.push_back(std::move(e));
    for (auto& e : detail::alsaInputEntries())
        list.push_back(std::move(e));
    return list;
}

std::string commonErrorText(MidiResult code)
{
    switch (code) {
    case kMidiOk: return "The operation completed successfully.";
    case kMidiErrorUnspecified: return "An unspecified error occurred.";
    case kMidiErrorBadDeviceId: return "The device identifier is out of range.";
    case kMidiErrorAllocated: return "The device is already in use.";
    case kMidiErrorInvalidHandle: return "The device handle is invalid.";
    case kMidiErrorNoDriver: return "No driver is available for the device.";
    case kMidiErrorNoMemory: return "Not enough memory to open the device.";
    case kMidiErrorInvalidParameter: return "An invalid parameter was passed to the device.";
    case kMidiErrorNotReady: return "The device is not ready.";
    case kMidiErrorNoDevice: return "The MIDI device cannot be found.";
    case kMidiErrorNoAudioOutput: return "The software synthesizer cannot reach the audio output.";
    case kMidiErrorDeviceGone: return "The MIDI device was disconnected.";
    case kMidiErrorNoSoundBank: return "The software synthesizer cannot load its sound bank.";
    default: return {};
    }
}

} // namespace

void addDeviceSource(DeviceSource source)
{
    std::lock_guard lock(sources().mutex);
    sources().added.push_back(std::move(source));
}

// Takes effect when the outputs are next listed, since outputDevices copies the opener into the
// entry for device 0.
void setSoftwareSynthesizerOpener(OutputOpener open)
{
    std::lock_guard lock(sources().mutex);
    sources().synthesizerOpener = std::move(open);
}

unsigned midiOutputCount()
{
    return unsigned(outputDevices().size());
}

MidiResult midiOutputName(unsigned deviceId, std::string& name)
{
    auto list = outputDevices();
    if (deviceId >= list.size())
        return kMidiErrorBadDeviceId;
    name = list[deviceId].name;
    return kMidiOk;
}

MidiResult midiOutputIdentity(unsigned deviceId, std::string& identity)
{
    auto list = outputDevices();
    if (deviceId >= list.size())
        return kMidiErrorBadDeviceId;
    identity = identityOf(list[deviceId]);
    return kMidiOk;
}

MidiResult midiOutputOpen(MidiOutHandle* handle, unsigned deviceId)
{
    if (!handle)
        return kMidiErrorInvalidParameter;
    auto list = outputDevices();
    if (deviceId >= list.size())
        return kMidiErrorBadDeviceId;
    return openOutput(handle, list[deviceId]);
}

MidiResult midiOutputOpenIdentified(MidiOutHandle* handle, const std::string& identity)
{
    if (!handle)
        return kMidiErrorInvalidParameter;
    // The search covers a fresh list, so the device is found even if its number has changed since
    // the identity was read. Should two entries share an identity, the first one opens.
    const auto list = outputDevices();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const OutputDeviceEntry& e) { return identityOf(e) == identity; });
    if (it == list.end())
        return kMidiErrorDeviceGone;
    return openOutput(handle, *it);
}

MidiResult midiOutputShortMessage(MidiOutHandle handle, std::uint32_t message)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    std::lock_guard lock(handle->mutex);
    // Drops the unused top byte: 0xFF403C90 reaches the backend as 0x403C90.
    return handle->backend->send(message & 0xFFFFFFu);
}

MidiResult midiOutputReset(MidiOutHandle handle)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    std::lock_guard lock(handle->mutex);
    return handle->backend->reset();
}

// Does not take the mutex, so the caller must have finished every other call on this handle first.
MidiResult midiOutputClose(MidiOutHandle handle)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    delete handle;
    return kMidiOk;
}

std::string midiOutputErrorText(MidiResult code)
{
    return commonErrorText(code);
}

unsigned midiInputCount()
{
    return unsigned(inputDevices().size());
}

MidiResult midiInputName(unsigned deviceId, std::string& name)
{
    auto list = inputDevices();
    if (deviceId >= list.size())
        return kMidiErrorBadDeviceId;
    name = list[deviceId].name;
    return kMidiOk;
}

MidiResult midiInputOpen(MidiInHandle* handle, unsigned deviceId, MidiInputCallback callback,
                         std::uintptr_t instance)
{
    if (!handle)
        return kMidiErrorInvalidParameter;
    auto list = inputDevices();
    if (deviceId >= list.size())
        return kMidiErrorBadDeviceId;
    // The callback and instance are filled in before the backend opens, because the backend may
    // deliver from then on. Such early messages are dropped, as started is still false.
    auto device = std::make_unique<MidiInputDevice>();
    device->callback = callback;
    device->instance = instance;
    MidiResult r = list[deviceId].open(device.get(), device->backend);
    if (r != kMidiOk)
        return r;
    if (!device->backend)
        return kMidiErrorUnspecified;
    *handle = device.release();
    return kMidiOk;
}

MidiResult midiInputStart(MidiInHandle handle)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    std::lock_guard lock(handle->deliveryMutex);
    // Starting a device that is already started keeps the old start time, so its timestamps do not
    // jump back to zero.
    if (!handle->started)
        handle->startTime = std::chrono::steady_clock::now();
    handle->started = true;
    return kMidiOk;
}

MidiResult midiInputStop(MidiInHandle handle)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    std::lock_guard lock(handle->deliveryMutex);
    handle->started = false;
    return kMidiOk;
}

MidiResult midiInputReset(MidiInHandle handle)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    // Short messages are never buffered here, so there is nothing to return.
    std::lock_guard lock(handle->deliveryMutex);
    handle->started = false;
    return kMidiOk;
}

MidiResult midiInputClose(MidiInHandle handle)
{
    if (!handle)
        return kMidiErrorInvalidHandle;
    {
        // The flags are set under the lock, but the lock is released before the backend goes: a
        // receiving thread may be waiting for it in deliver, and joining that thread while holding
        // the lock would never end.
        std::lock_guard lock(handle->deliveryMutex);
        handle->closing = true;
        handle->started = false;
    }
    handle->backend.reset(); // joins any receiving thread
    delete handle;
    return kMidiOk;
}

std::string midiInputErrorText(MidiResult code)
{
    return commonErrorText(code);
}

} // namespace zoza::platform
