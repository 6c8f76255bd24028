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

struct ChaseResult {
    ControllerState controllers; // controllers, programs and pitch bends set before the tick
    ParameterState parameters;   // registered parameters set before the tick
    NoteMap heldNotes;           // notes struck before the tick and still held
};
ChaseResult chase(const Sequence& sequence, bool metronomeOn, long long tick);

using SendFunction = std::function<void(std::uint32_t message, int source)>;

// True for the controllers that select a registered parameter or enter its
// value (6, 38, 100, 101): they are sent as parameters, not one by one.
bool isParameterController(std::uint32_t message);
// Sends (with source -1) a chased state to devices: every reset-all-controllers
// first, then the other controllers, programs and pitch bends in ascending key
// order, then each channel's registered parameters, each with its parameter
// selected before its data entry, and last the selection the sequence left.
void sendChasedState(const ControllerState& controllers, const ParameterState& parameters,
                     const SendFunction& send);

// The controller state at the loop start; empty when the sequence does not loop.
struct LoopStartState {
    ControllerState controllers;
    ParameterState parameters;
};
LoopStartState loopStartState(const Sequence& sequence, bool metronomeOn);
// Sends (with source -1) every entry of the loop-start state that the devices
// do not already hold, except reset-all-controllers; a channel whose
// parameter controllers differ from the loop start gets its parameters again
// as sendChasedState sends them.
void restoreLoopStartState(const LoopStartState& loopStart, const ControllerState& current,
                           const SendFunction& send);

struct PrefetchRecord {
    Schedule schedule;
    std::size_t index = 0;
    int pass = -1;          // the pass it belongs to; -1 none
    double loopStartMs = 0; // loop start under that pass's tempo
    bool restored = false;  // the loop-start state has been restored for that pass
};
// Prepares the next pass's schedule of a looping sequence; does nothing otherwise.
void prefetchNextPass(const Sequence& runSequence, const std::array<int, 4>& portDelaysMs,
                      PrefetchRecord& record);

// The speed trainer's tempo percentage for pass n.
int trainerPercentage(int startPercent, int targetPercent, int stepPercent, int pass);
// The base tempo points scaled for pass n (100 % when the trainer is off).
std::vector<TempoPoint> passTempoPoints(const Sequence& sequence, int pass);

} // namespace zoza::midi
