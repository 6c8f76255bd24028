/*
 * Keeps a record of the settings a MIDI device has taken and sends the messages that bring a
 * device to a wanted state. followDevice updates a DeviceState message by message and passes
 * controllers on to followParameters, while holds and holdsParameters compare that record with
 * what is wanted. sendResetValues uses both comparisons to gather what differs from the reset
 * values, then leaves the order of sending to sendChasedState. Neither sender changes the record,
 * so it stays right only if each message sent is also followed, in the order sent.
 */
#include "device_state.h"

namespace zoza::midi {

namespace {

// The status sits in the low byte, the controller above it, then the value, with the port index
// left in the top byte: channel 0x01000002, controller 7 and value 100 give 0x016407B2. Nothing is
// masked, so controller and value must already be 0 to 127.
std::uint32_t control(std::uint32_t channel, int controller, int value)
{
    return channel | 0xB0u | std::uint32_t(controller) << 8 | std::uint32_t(value) << 16;
}

// What the device holds under a state key, or its reset value.
std::optional<std::uint32_t> heldOrReset(const DeviceState& device, std::uint32_t key)
{
    if (const auto it = device.controllers.find(key); it != device.controllers.end())
        return it->second;
    return resetValue(key);
}

// One channel's parameters: each selected, then its value entered; then the
// selection they leave.
void sendParameters(std::uint32_t channel, const ChannelParameters& p, const SendFunction& send)
{
    const auto cc = [&](int controller, int value) { send(control(channel, controller, value), SourceNone); };
    for (const auto& [number, value] : p.values) {
        cc(kParameterMsb, number >> 7);
        cc(kParameterLsb, number & 0x7F);
        // The msb goes first because a new msb clears the recorded lsb in followParameters; in the
        // other order the lsb would be lost.
        if (value.msb >= 0)
            cc(kDataEntry, value.msb);
        if (value.lsb >= 0)
            cc(kDataEntryLsb, value.lsb);
    }
    // The loop leaves its last parameter selected, so without this a later data entry would land
    // on that one.
    if (p.selectedMsb >= 0)
        cc(kParameterMsb, p.selectedMsb);
    if (p.selectedLsb >= 0)
        cc(kParameterLsb, p.selectedLsb);
}

} // namespace

std::optional<std::uint32_t> resetValue(std::uint32_t key)
{
    const std::uint32_t channel = channelOf(key);
    // A centred bend is 8192: 64 in the upper data byte, 0 in the lower.
    if (isPitchBend(key))
        return channel | 0xE0u | 64u << 16;
    if (isProgramChange(key))
        return channel | 0xC0u;
    if (!isControlChange(key) || isParameterController(key))
        return std::nullopt;
    const int controller = controllerOf(key);
    if (controller >= 120)
        return std::nullopt;
    int value = 0;
    if (controller == 7)
        value = 100;
    else if (controller == 10)
        value = 64;
    else if (controller == 11)
        value = 127;
    else if (controller == 98 || controller == 99) // no non-registered parameter selected
        value = kNoParameter;
    return control(channel, controller, value);
}

std::optional<std::uint32_t> valueAfterResetAll(std::uint32_t key)
{
    if (isPitchBend(key))
        return resetValue(key);
    if (!isControlChange(key))
        return std::nullopt;
    const int c = controllerOf(key);
    if (c == 1 || c == 11 || (c >= 64 && c <= 67))
        return resetValue(key);
    if (c >= 98 && c <= 101) // no parameter selected, registered or not
        return control(channelOf(key), c, kNoParameter);
    return std::nullopt;
}

std::optional<ChannelParameters::Value> parameterAtPowerOn(int number)
{
    switch (number) {
    case 0: // pitch-bend sensitivity: two semitones
        return ChannelParameters::Value{2, 0};
    case 1: // fine tuning, centred
    case 2: // coarse tuning, centred
        return ChannelParameters::Value{64, 0};
    default:
        return std::nullopt;
    }
}

int selectedParameter(const ChannelParameters& p)
{
    // Only 127 in both halves means none: 101 at 0 with 100 at 127 is still parameter 127.
    if (p.selectedMsb < 0 || p.selectedLsb < 0 ||
        (p.selectedMsb == kNoParameter && p.selectedLsb == kNoParameter))
        return -1;
    return p.selectedMsb << 7 | p.selectedLsb;
}

void followParameters(ParameterState& parameters, std::uint32_t m)
{
    if (!isControlChange(m))
        return;
    const std::uint32_t channel = channelOf(m);
    const int controller = controllerOf(m);
    const int value = valueOf(m);
    if (controller == kResetAllControllers) {
        // Reset-all-controllers leaves no parameter selected; the values stay.
        if (auto it = parameters.find(channel); it != parameters.end())
            it->second.selectedMsb = it->second.selectedLsb = kNoParameter;
        return;
    }
    if (controller == kParameterMsb) {
        parameters[channel].selectedMsb = value;
        return;
    }
    if (controller == kParameterLsb) {
        parameters[channel].selectedLsb = value;
        return;
    }
    if (controller != kDataEntry && controller != kDataEntryLsb)
        return;
    // Uses find, not [], so that data entry on a channel without a record is dropped and creates
    // none.
    const auto it = parameters.find(channel);
    if (it == parameters.end())
        return;
    ChannelParameters& p = it->second;
    const int number = selectedParameter(p);
    if (number < 0)
        return;
    ChannelParameters::Value& v = p.values[number];
    if (controller == kDataEntry) {
        v.msb = value;
        // After 6 = 2, 38 = 50, 6 = 3 the record is 3 with the lsb unset, not 3 and 50.
        v.lsb = -1;
    } else {
        v.lsb = value;
    }
}

void followDevice(DeviceState& device, std::uint32_t m)
{
    if (!isSetting(m))
        return;
    device.controllers[stateKey(m)] = m;
    const std::uint32_t channel = channelOf(m);
    if (isProgramChange(m))
        device.bankWaiting.erase(channel);
    if (!isControlChange(m))
        return;
    if (isBankSelect(m))
        device.bankWaiting.insert(channel);
    if (!isResetAll(m)) {
        followParameters(device.parameters, m);
        return;
    }
    // The device's selection is known from here on: none.
    device.parameters.try_emplace(channel);
    // followParameters clears the selection only of a channel it already has, hence the entry made
    // just before.
    followParameters(device.parameters, m);
    // valueAfterResetAll looks only at channel and controller, so the 0 has no effect. Volume and
    // pan yield nothing and keep what they held.
    for (int controller = 0; controller < 128; ++controller)
        if (const auto value = valueAfterResetAll(control(channel, controller, 0)))
            device.controllers[stateKey(*value)] = *value;
    const std::uint32_t bend = *valueAfterResetAll(channel | 0xE0u);
    device.controllers[stateKey(bend)] = bend;
}

bool holds(const DeviceState& device, std::uint32_t m)
{
    const auto it = device.controllers.find(stateKey(m));
    if (it == device.controllers.end() || it->second != m)
        return false;
    // Even an equal program must be sent again while a bank waits, or the bank would never be
    // taken in.
    return !isProgramChange(m) || !device.bankWaiting.count(channelOf(m));
}

bool holdsParameters(const ParameterState& device, std::uint32_t channel, const ChannelParameters& wanted)
{
    const auto it = device.find(channel);
    if (it == device.end())
        return wanted.values.empty() && wanted.selectedMsb < 0 && wanted.selectedLsb < 0;
    const ChannelParameters& held = it->second;
    for (const auto& [number, value] : wanted.values) {
        const auto v = held.values.find(number);
        if (v == held.values.end() || v->second.msb != value.msb ||
            (value.lsb >= 0 && v->second.lsb != value.lsb))
            return false;
    }
    return (wanted.selectedMsb < 0 || held.selectedMsb == wanted.selectedMsb) &&
           (wanted.selectedLsb < 0 || held.selectedLsb == wanted.selectedLsb);
}

void sendChasedState(const ControllerState& controllers, const ParameterState& parameters,
                     const DeviceState& device, const SendFunction& send)
{
    const auto sendWhere = [&](auto wanted) {
        for (const auto& [key, m] : controllers)
            if (wanted(m))
                send(m, SourceNone);
    };
    sendWhere(isResetAll);
    sendWhere(isBankSelect);
    // Two bank selects on one channel (0 and 32) share one program key, so the program goes out
    // once. If the device holds program 5 and only a bank is wanted, 5 is sent again; with no
    // program known, the first one is.
    ControllerState programs;
    for (const auto& [key, m] : controllers) {
        if (isProgramChange(m))
            programs[key] = m;
        else if (isBankSelect(m))
            if (const std::uint32_t program = stateKey(channelOf(m) | 0xC0u); !controllers.count(program))
                programs[program] = *heldOrReset(device, program);
    }
    for (const auto& [key, m] : programs)
        send(m, SourceNone);
    // Parameter controllers are held back here because a data entry sent by key order would land
    // on whatever parameter happens to be selected.
    sendWhere([](std::uint32_t m) {
        return !isResetAll(m) && !isBankSelect(m) && !isProgramChange(m) && !isParameterController(m);
    });
    for (const auto& [channel, p] : parameters)
        sendParameters(channel, p, send);
}

void sendResetValues(const DeviceState& device, const SendFunction& send)
{
    ControllerState controllers;
    // Only keys the device has a message for are visited; a volume of 80 becomes 100, one already
    // at 100 is skipped.
    for (const auto& [key, message] : device.controllers)
        if (const auto value = resetValue(key); value && !holds(device, *value))
            controllers[key] = *value;
    ParameterState parameters;
    for (const auto& [channel, held] : device.parameters) {
        ChannelParameters p;
        p.selectedMsb = p.selectedLsb = kNoParameter;
        for (const auto& [number, value] : held.values)
            if (const auto atPowerOn = parameterAtPowerOn(number))
                p.values[number] = *atPowerOn;
        // One difference resends the channel's whole set. With parameter 0 held as 12 and no lsb,
        // this leads to 101 = 0, 100 = 0, 6 = 2, 38 = 0, then 101 and 100 = 127.
        if (!holdsParameters(device.parameters, channel, p))
            parameters[channel] = std::move(p);
    }
    sendChasedState(controllers, parameters, device, send);
}

} // namespace zoza::midi
