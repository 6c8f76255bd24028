/*
 * Gives tests fake MIDI ports whose state is shared by the device object, the list entries and the
 * open backends, so a handle keeps working after its device object is gone. Constructors put that
 * state in one registry and destructors take it out; the two entry functions turn the registry
 * into lists whose callbacks open backends. Sent messages go into a log that tests read or wait
 * on, while injected ones go straight to the sinks of open inputs. One mutex guards the registry
 * and one guards each device's changing data; no function here holds both.
 */
#include "recording_device.h"

#include "device_source.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zoza::platform {

// The name and identity are set before the state is listed and stay unchanged, so they are read
// without this mutex; the other fields need it.
struct RecordingDevice::State {
    std::string name;
    std::string identity; // unique among the recording devices of the process
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // A deque grows without copying what it holds, so recording never stalls
    // the sender for long.
    std::deque<RecordedMessage> messages;
    int opens = 0;
    // Falls again as backends are destroyed, unlike opens, which only grows.
    int openHandles = 0;
    MidiResult openFailure = kMidiOk;
    bool sendLimited = false;
    std::size_t sendsLeft = 0;
    MidiResult sendFailure = kMidiOk;

    void record(std::uint32_t message, bool reset)
    {
        {
            std::lock_guard lock(mutex);
            // The time is taken under the lock, so the log is in time order. The mask drops the
            // top byte: 0x12643C90 is kept as 0x643C90.
            messages.push_back({std::chrono::steady_clock::now(), message & 0xFFFFFFu, reset});
        }
        changed.notify_all();
    }
};

struct TestInputDevice::State {
    std::string name;
    mutable std::mutex mutex;
    // Not owned: each sink must stay alive until the backend that registered it is destroyed.
    std::vector<InputSink*> sinks;
    MidiResult openFailure = kMidiOk;
};

namespace {

struct Registry {
    std::mutex mutex;
    unsigned long made = 0; // recording devices made so far
    std::vector<std::shared_ptr<RecordingDevice::State>> outputs;
    std::vector<std::shared_ptr<TestInputDevice::State>> inputs;
};

std::vector<OutputDeviceEntry> recordingOutputEntries();
std::vector<InputDeviceEntry> testInputEntries();

// The devices join the device lists through a source added on first use.
Registry& registry()
{
    static Registry r;
    // A static initializer runs once, even with several threads, so the source is added a single
    // time; the comma expression merely supplies a value to store.
    static const bool listed = (addDeviceSource({recordingOutputEntries, testInputEntries}), true);
    (void)listed;
    return r;
}

class RecordingBackend : public OutputBackend {
public:
    explicit RecordingBackend(std::shared_ptr<RecordingDevice::State> s) : state_(std::move(s)) {}
    ~RecordingBackend() override
    {
        std::lock_guard lock(state_->mutex);
        --state_->openHandles;
    }
    MidiResult send(std::uint32_t message) override
    {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->sendLimited) {
                // After failSendAfter(2, code), two sends take the count from 2 to 0 and are
                // recorded; the third returns the code and leaves no trace in the log.
                if (state_->sendsLeft == 0)
                    return state_->sendFailure;
                --state_->sendsLeft;
            }
        }
        // Called after the lock is released, because record() takes the same non-recursive mutex.
        state_->record(message, false);
        return kMidiOk;
    }
    MidiResult reset() override
    {
        // Resets neither use up the send allowance nor are refused by it.
        state_->record(0, true);
        return kMidiOk;
    }

private:
    std::shared_ptr<RecordingDevice::State> state_;
};

class TestInputBackend : public InputBackend {
public:
    TestInputBackend(std::shared_ptr<TestInputDevice::State> s, InputSink* sink)
        : state_(std::move(s)), sink_(sink)
    {
        std::lock_guard lock(state_->mutex);
        state_->sinks.push_back(sink_);
    }
    ~TestInputBackend() override
    {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->sinks, sink_);
    }

private:
    std::shared_ptr<TestInputDevice::State> state_;
    InputSink* sink_;
};

std::vector<OutputDeviceEntry> recordingOutputEntries()
{
    std::vector<OutputDeviceEntry> list;
    std::lock_guard lock(registry().mutex);
    for (const auto& s : registry().outputs) {
        // The callback holds its own reference to the state, so an entry copied from the list can
        // still be opened after the device is unlisted.
        list.push_back({s->name,
                        [s](std::unique_ptr<OutputBackend>& backend) -> MidiResult {
                            std::lock_guard lock(s->mutex);
                            if (s->openFailure != kMidiOk)
                                return s->openFailure;
                            ++s->opens;
                            ++s->openHandles;
                            backend = std::make_unique<RecordingBackend>(s);
                            return kMidiOk;
                        },
                        s->identity});
    }
    return list;
}

std::vector<InputDeviceEntry> testInputEntries()
{
    std::vector<InputDeviceEntry> list;
    std::lock_guard lock(registry().mutex);
    for (const auto& s : registry().inputs) {
        list.push_back({s->name, [s](InputSink* sink, std::unique_ptr<InputBackend>& backend) -> MidiResult {
                            {
                                std::lock_guard lock(s->mutex);
                                if (s->openFailure != kMidiOk)
                                    return s->openFailure;
                            }
                            // The backend's constructor locks the state's mutex itself, so the
                            // check above must have let go of it first.
                            backend = std::make_unique<TestInputBackend>(s, sink);
                            return kMidiOk;
                        }});
    }
    return list;
}

} // namespace

RecordingDevice::RecordingDevice(std::string name) : state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    std::lock_guard lock(registry().mutex);
    // The counter never goes back, so devices with equal names, or made after others are gone,
    // still differ.
    state_->identity = "recording device " + std::to_string(++registry().made);
    registry().outputs.push_back(state_);
}

RecordingDevice::~RecordingDevice()
{
    std::lock_guard lock(registry().mutex);
    std::erase(registry().outputs, state_);
}

const std::string& RecordingDevice::name() const
{
    return state_->name;
}

int RecordingDevice::deviceId() const
{
    std::lock_guard lock(registry().mutex);
    // The number is a position, so it drops by one when a device listed earlier is destroyed.
    auto& list = registry().outputs;
    auto it = std::find(list.begin(), list.end(), state_);
    return it == list.end() ? -1 : int(it - list.begin()) + 1; // after the synthesizer
}

std::vector<RecordedMessage> RecordingDevice::messages() const
{
    std::lock_guard lock(state_->mutex);
    return {state_->messages.begin(), state_->messages.end()};
}

void RecordingDevice::clear()
{
    std::lock_guard lock(state_->mutex);
    state_->messages.clear();
}

int RecordingDevice::openCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->opens;
}

bool RecordingDevice::isOpen() const
{
    std::lock_guard lock(state_->mutex);
    return state_->openHandles > 0;
}

bool RecordingDevice::waitFor(const std::function<bool(const std::vector<RecordedMessage>&)>& predicate,
                              std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->mutex);
    // The predicate is tried before any waiting, so messages already logged count. It runs with
    // the mutex held and must use its argument, not call this device's methods, which would lock
    // again.
    return state_->changed.wait_for(lock, timeout, [&] {
        return predicate(std::vector<RecordedMessage>(state_->messages.begin(), state_->messages.end()));
    });
}

void RecordingDevice::failOpenWith(MidiResult code)
{
    std::lock_guard lock(state_->mutex);
    state_->openFailure = code;
}

void RecordingDevice::failSendAfter(std::size_t accepted, MidiResult code)
{
    std::lock_guard lock(state_->mutex);
    // The limit stays on from here; another call replaces the count and the code.
    state_->sendLimited = true;
    state_->sendsLeft = accepted;
    state_->sendFailure = code;
}

TestInputDevice::TestInputDevice(std::string name) : state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    std::lock_guard lock(registry().mutex);
    registry().inputs.push_back(state_);
}

TestInputDevice::~TestInputDevice()
{
    std::lock_guard lock(registry().mutex);
    std::erase(registry().inputs, state_);
}

const std::string& TestInputDevice::name() const
{
    return state_->name;
}

int TestInputDevice::deviceId() const
{
    std::lock_guard lock(registry().mutex);
    auto& list = registry().inputs;
    auto it = std::find(list.begin(), list.end(), state_);
    return it == list.end() ? -1 : int(it - list.begin());
}

bool TestInputDevice::isOpen() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->sinks.empty();
}

void TestInputDevice::inject(std::uint32_t message)
{
    // Held during delivery so that no handle can unregister halfway through the loop. A sink must
    // therefore not open or close this device from deliver().
    std::lock_guard lock(state_->mutex);
    for (auto* sink : state_->sinks)
        sink->deliver(kMimData, message & 0xFFFFFFu, 0);
}

void TestInputDevice::injectLong(const std::vector<unsigned char>& bytes)
{
    std::lock_guard lock(state_->mutex);
    // The sink receives the address of the caller's bytes as an integer, with their length; the
    // address is only sure to hold during this call.
    for (auto* sink : state_->sinks)
        sink->deliver(kMimLongData, reinterpret_cast<std::uintptr_t>(bytes.data()), bytes.size());
}

void TestInputDevice::failOpenWith(MidiResult code)
{
    // Affects later opens only; handles already open go on receiving.
    std::lock_guard lock(state_->mutex);
    state_->openFailure = code;
}

} // namespace zoza::platform
