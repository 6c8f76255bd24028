#pragma once

// What an output device holds, as far as the messages it took tell, and the
// rules by which a General MIDI device applies them: the state key of a
// setting, the value a device holds where nothing has set one, what
// reset-all-controllers resets, the registered parameters that data entry
// sets through the selected parameter, and a bank select that waits for the
// next program change. Also the order in which settings go to a device so
// that each of them takes effect.

#include "sequence.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace zoza::midi {

constexpr bool isControlChange(std::uint32_t m)
{
    return (m & 0xF0u) == 0xB0u;
}
constexpr bool isProgramChange(std::uint32_t m)
{
    return (m & 0xF0u) == 0xC0u;
}
constexpr bool isPitchBend(std::uint32_t m)
{
    return (m & 0xF0u) == 0xE0u;
}
// A control change, program change or pitch bend: what a device keeps.
constexpr bool isSetting(std::uint32_t m)
{
    return isControlChange(m) || isProgramChange(m) || isPitchBend(m);
}
constexpr int controllerOf(std::uint32_t m)
{
    return int((m >> 8) & 0x7F);
}
constexpr int valueOf(std::uint32_t m)
{
    return int((m >> 16) & 0x7F);
}
// State key: port index, status and channel (and controller number for a
// control change) of a control change, program change or pitch bend.
constexpr std::uint32_t stateKey(std::uint32_t m)
{
    return (m & 0xF0u) == 0xB0u ? (m & 0xFF000000u) | (m & 0x7FFFu) : (m & 0xFF000000u) | (m & 0xFFu);
}
// Port index and channel of a message.
constexpr std::uint32_t channelOf(std::uint32_t m)
{
    return m & 0xFF00000Fu;
}

inline constexpr int kBankSelect = 0;
inline constexpr int kDataEntry = 6;
inline constexpr int kBankSelectLsb = 32;
inline constexpr int kDataEntryLsb = 38;
inline constexpr int kParameterLsb = 100;
inline constexpr int kParameterMsb = 101;
inline constexpr int kResetAllControllers = 121;
inline constexpr int kNoParameter = 127; // 127 in both selection controllers selects no parameter

constexpr bool isResetAll(std::uint32_t m)
{
    return isControlChange(m) && controllerOf(m) == kResetAllControllers;
}
constexpr bool isBankSelect(std::uint32_t m)
{
    return isControlChange(m) && (controllerOf(m) == kBankSelect || controllerOf(m) == kBankSelectLsb);
}
// True for the controllers that select a registered parameter or enter its
// value (6, 38, 100, 101): they are sent as parameters, not one by one.
constexpr bool isParameterController(std::uint32_t m)
{
    const int c = controllerOf(m);
    return isControlChange(m) &&
           (c == kDataEntry || c == kDataEntryLsb || c == kParameterLsb || c == kParameterMsb);
}

// State key -> the last message.
using ControllerState = std::map<std::uint32_t, std::uint32_t>;

// What registered-parameter data entry has left on one channel: a data entry
// (controllers 6 and 38) lands on the parameter that controllers 101 and 100
// select, so the last data entry alone does not say what a device holds.
struct ChannelParameters {
    int selectedMsb = -1; // controller 101 as the sequence leaves it; -1 never set
    int selectedLsb = -1; // controller 100; reset-all-controllers makes both 127 (none)
    struct Value {
        int msb = -1; // data entry, controller 6; -1 not sent
        int lsb = -1; // controller 38
    };
    std::map<int, Value> values; // parameter number (101 value << 7 | 100 value) -> value
};
// Port index and channel (message & 0xFF00000F) -> what data entry set there.
using ParameterState = std::map<std::uint32_t, ChannelParameters>;

// What devices hold as far as the messages they took tell: the last control
// change, program change and pitch bend per channel (and controller), with
// what reset-all-controllers and a device reset returned to their reset
// values, and the registered parameters. A key nothing has set is unknown.
struct DeviceState {
    ControllerState controllers;
    ParameterState parameters;
    // Port index and channel where a bank select came after the last program
    // change: the device takes the bank in only at the next program change.
    std::set<std::uint32_t> bankWaiting;
};

// What a device holds for a state key that nothing has set since it was
// switched on or reset (General MIDI): pitch bend centred, the first
// program, volume 100, pan centred, expression full, no parameter selected,
// any other controller 0. None for the parameter controllers (their state
// is the parameters') and the channel mode messages (120 to 127).
std::optional<std::uint32_t> resetValue(std::uint32_t key);
// What reset-all-controllers leaves under a state key, as General MIDI
// devices apply it: pitch bend centred, modulation, expression and the
// pedals at their reset values, no parameter selected. None for what it
// leaves as it is.
std::optional<std::uint32_t> valueAfterResetAll(std::uint32_t key);
inline bool resetByResetAll(std::uint32_t key)
{
    return valueAfterResetAll(key).has_value();
}
// The value of a registered parameter at power-on; none for a parameter
// other than the three General MIDI ones.
std::optional<ChannelParameters::Value> parameterAtPowerOn(int number);
// The parameter a channel's data entry lands on; -1 when none is selected
// (never selected, or 127, 127), where a device drops data entry.
int selectedParameter(const ChannelParameters& parameters);

// Follows one control change into the parameter record of its channel, as a
// device applies it (reset-all-controllers leaves no parameter selected).
void followParameters(ParameterState& parameters, std::uint32_t message);
// Follows one message a device took into what it holds.
void followDevice(DeviceState& device, std::uint32_t message);
// True when the device holds exactly this control change, program change or
// pitch bend; a program is not held while a bank select waits for it.
bool holds(const DeviceState& device, std::uint32_t message);
// True when a device's parameters on a channel are those of `wanted`: each of
// its values and its selection (what `wanted` leaves unset is not looked at).
bool holdsParameters(const ParameterState& device, std::uint32_t channel, const ChannelParameters& wanted);

using SendFunction = std::function<void(std::uint32_t message, int source)>;

// Sends (with source -1) settings to devices that hold `device`: every
// reset-all-controllers first, as it would undo what comes after it; then
// the bank selects and after them the programs, as a device takes a bank in
// only at the next program change (a channel that gets a bank and no program
// here gets again the program it holds, or the first one); then the other
// controllers and pitch bends, each group in ascending key order; last each
// channel's registered parameters, each with its parameter selected before
// its data entry, and then the selection the settings leave.
void sendChasedState(const ControllerState& controllers, const ParameterState& parameters,
                     const DeviceState& device, const SendFunction& send);

// Sends (with source -1) what returns devices holding `device` to what a
// device that nothing has set holds: the reset value of every controller,
// program and pitch bend that has another, and the power-on value of every
// registered parameter entered, with none selected; nothing they hold
// already but a program that a bank select needs after it.
void sendResetValues(const DeviceState& device, const SendFunction& send);

} // namespace zoza::midi
