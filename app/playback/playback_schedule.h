#pragma once

// The playback schedule: the events still to be sent from a position, each at
// the millisecond it is due on its port; and the reconstruction of what the
// devices should hold at a position (controllers and held notes), the loop
// start state, the prefetch of the next loop pass and the speed trainer's
// tempo rule. All of it runs on the playback thread and shares nothing.

#include "midi_output.h"
#include "sequence.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zoza::midi {

struct ScheduleEntry {
    long long eventIndex = 0; // index into the sequence's events
    double ms = 0;            // due time on the timeline, port delay included
};
using Schedule = std::vector<ScheduleEntry>;

// The schedule of the sequence from `fromTick`, port delays clamped to
// [-500, 500] ms. With a loop, events from the loop end on are dropped except
// the note-offs of notes struck inside the played part of the loop, which are
// pulled in just before the loop end, and note-offs of notes struck before
// `fromTick` are dropped.
Schedule buildSchedule(const Sequence& sequence, const std::array<int, 4>& portDelaysMs, long long fromTick);
// The same for a jump that leaves the devices holding `heldAtFrom` (notes
// struck before `fromTick` that the jump keeps sounding or strikes again):
// with a loop, their note-offs stay in the schedule, so that they end where
// the sequence ends them instead of ringing on until the loop wraps.
Schedule buildSchedule(const Sequence& sequence, const std::array<int, 4>& portDelaysMs, long long fromTick,
                       const NoteMap& heldAtFrom);
// The same under other tempo points than the sequence's own.
Schedule buildSchedule(const Sequence& sequence, const std::vector<TempoPoint>& tempoPoints,
                       const std::array<int, 4>& portDelaysMs, long long fromTick,
                       const NoteMap& heldAtFrom = {});

struct ChaseResult {
    ControllerState controllers; // controllers, programs and pitch bends set before the tick
    ParameterState parameters;   // registered parameters set before the tick
    NoteMap heldNotes;           // notes struck before the tick and still held
};
ChaseResult chase(const Sequence& sequence, bool metronomeOn, long long tick);

// True for the controllers that select a registered parameter or enter its
// value (6, 38, 100, 101): they are sent as parameters, not one by one.
bool isParameterController(std::uint32_t message);
// Follows one control change into the parameter record of its channel, as a
// device applies it (reset-all-controllers leaves no parameter selected).
void followParameters(ParameterState& parameters, std::uint32_t message);
// Follows one message a device took into what it holds, as a General MIDI
// device applies it: reset-all-controllers returns a bend, modulation,
// expression and the pedals to their reset values and leaves no parameter
// selected.
void followDevice(DeviceState& device, std::uint32_t message);

// What a device holds for a state key that nothing has set since it was
// switched on or reset (General MIDI): pitch bend centred, the first
// program, volume 100, pan centred, expression full, no parameter selected,
// any other controller 0. None for the
// parameter controllers (their state is the parameters') and the channel
// mode messages (120 to 127).
std::optional<std::uint32_t> resetValue(std::uint32_t key);
// True for what reset-all-controllers returns to its reset value: pitch
// bend, modulation, expression and the pedals.
bool resetByResetAll(std::uint32_t key);

// Completes a chase at `tick` for devices that may hold anything from
// elsewhere in the piece, from an earlier run or from another sequence:
// every controller, program and pitch bend the sequence sets only after the
// tick gets its reset value; so does, where the device holds another value
// and the chase has none, whatever reset-all-controllers resets (a bend, a
// fade, a pedal) on any channel, and anything else on a channel the sequence
// uses unless the sequence sets it at the tick. Every registered parameter
// (of the three General MIDI ones) that the sequence enters only after the
// tick, or that the device holds at another value on a channel the sequence
// uses and the sequence has not entered by the tick, gets its value at
// power-on, with no parameter selected when the sequence had selected none.
// The rest of what the sequence sets at the tick itself is left to the
// schedule, which sends it at once. The devices then hold what the whole
// sequence from its first tick leaves at the tick.
void completeChase(ChaseResult& chased, const Sequence& sequence, bool metronomeOn, long long tick,
                   const DeviceState& deviceHolds);

using SendFunction = std::function<void(std::uint32_t message, int source)>;

// Sends (with source -1) a chased state to devices: every reset-all-controllers
// first, then the other controllers, programs and pitch bends in ascending key
// order, then each channel's registered parameters, each with its parameter
// selected before its data entry, and last the selection the sequence left.
// With `device`, what the devices hold (followed through what is sent here),
// only what they do not hold yet is sent, reset-all-controllers always.
void sendChasedState(const ControllerState& controllers, const ParameterState& parameters,
                     const SendFunction& send, DeviceState* device = nullptr);

// Sends (with source -1) what returns devices holding `device` to what a
// device that nothing has set holds: the reset value of every controller,
// program and pitch bend that has another, and the power-on value of every
// registered parameter entered, with none selected; nothing they hold already.
void sendResetValues(const DeviceState& device, const SendFunction& send);

// The state at the loop start, chased and completed as for a jump there;
// empty when the sequence does not loop.
struct LoopStartState {
    ControllerState controllers;
    ParameterState parameters;
};
LoopStartState loopStartState(const Sequence& sequence, bool metronomeOn);
// Brings the devices' channels on the ports of `portMask` (bit n = port
// index n) back to the loop-start state, sending (with source -1) only what
// differs from what they hold: every entry of the loop-start state that the
// devices do not hold, except reset-all-controllers; the reset value of
// what reset-all-controllers resets where the devices hold another value and
// the loop-start state has none; and a channel's parameters, as
// sendChasedState sends them, when the devices' parameters there differ.
void restoreLoopStartState(const LoopStartState& loopStart, const ControllerState& current,
                           const ParameterState& currentParameters, unsigned portMask,
                           const SendFunction& send);

struct PrefetchRecord {
    Schedule schedule;
    std::size_t index = 0;
    int pass = -1;          // the pass it belongs to; -1 none
    double loopStartMs = 0; // loop start under that pass's tempo
    // The port indices (bit n = port index n) on which the loop-start state
    // has been restored for that pass.
    unsigned restoredPorts = 0;
};
// Prepares the next pass's schedule of a looping sequence; does nothing otherwise.
void prefetchNextPass(const Sequence& runSequence, const std::array<int, 4>& portDelaysMs,
                      PrefetchRecord& record);

// The speed trainer's tempo percentage for pass n.
int trainerPercentage(int startPercent, int targetPercent, int stepPercent, int pass);
// The base tempo points scaled for pass n (100 % when the trainer is off).
std::vector<TempoPoint> passTempoPoints(const Sequence& sequence, int pass);

} // namespace zoza::midi
