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

// Completes a chase at `tick` for devices that may hold anything from
// elsewhere in the piece, from an earlier run or from another sequence:
// every controller, program and pitch bend the sequence sets only after the
// tick gets its reset value; so does, where the device holds another value
// and the chase has none, whatever reset-all-controllers resets (a bend, a
// fade, a pedal) on any channel, and anything else on a channel the sequence
// uses unless the sequence sets it at the tick (a bank select only with a
// program at the tick, which takes it in; a program a bank select waits for
// is not held). Every registered parameter
// (of the three General MIDI ones) that the sequence enters only after the
// tick, or that the device holds at another value on a channel the sequence
// uses and the sequence has not entered by the tick, gets its value at
// power-on, with no parameter selected when the sequence had selected none.
// The rest of what the sequence sets at the tick itself is left to the
// schedule, which sends it at once. The devices then hold what the whole
// sequence from its first tick leaves at the tick.
void completeChase(ChaseResult& chased, const Sequence& sequence, bool metronomeOn, long long tick,
                   const DeviceState& deviceHolds);

// The state at the loop start, chased and completed as for a jump there;
// empty when the sequence does not loop.
struct LoopStartState {
    ControllerState controllers;
    ParameterState parameters;
};
LoopStartState loopStartState(const Sequence& sequence, bool metronomeOn);
// Brings the devices' channels on the ports of `portMask` (bit n = port
// index n) back to the loop-start state, sending (with source -1, as
// sendChasedState orders them) only what differs from what they hold: every
// entry of the loop-start state that the devices do not hold, except
// reset-all-controllers; the reset value of what reset-all-controllers
// resets where the devices hold another value and the loop-start state has
// none; and a channel's parameters when the devices' parameters there differ.
void restoreLoopStartState(const LoopStartState& loopStart, const DeviceState& device, unsigned portMask,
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
