#pragma once

// Mix-table automation: the mix table changes of a compiled score turned into
// timelines. Every track has one lane per channel parameter (instrument,
// volume, balance, chorus, reverb, phaser, tremolo) and the score has one tempo
// lane. A lane holds its start value, the points at which its value changes and
// one precomputed linear ramp per point.
//
// Lane units: instrument, the MIDI program number; volume to tremolo, the MIDI
// controller scale 0..127 (eight times the document's 0..16 scale, clamped);
// tempo, quarter notes per minute.

#include <array>
#include <limits>
#include <map>
#include <vector>

#include "zoza_json.h"

namespace zoza {

struct Score;

// Parameter keys of a mix table change. The position is the lane index within
// a track (0..6); the last entry names the score's tempo lane.
inline constexpr std::array<const char*, 8> mixParameterNames = {
    "instrument", "volume", "balance", "chorus", "reverb", "phaser", "tremolo", "tempo"};

inline constexpr int mixTrackLaneCount = 7;

// One change of a lane.
struct AutomationPoint {
    double value = 0.0; // the value reached at the end of the ramp
    int duration = 0;   // ramp length in quarter notes, 0..127; 0 is immediate
    // The value at which the ramp starts; NaN means "none": the ramp starts at
    // the lane's value at the point's tick.
    double from = std::numeric_limits<double>::quiet_NaN();
    bool restore = false; // made by a change marked "_restore"
};

// One precomputed ramp: from `from` at `start` to `to` at `end`.
struct AutomationSegment {
    long long start = 0;
    long long end = 0; // start + duration * ticksPerQuarter
    double from = 0.0;
    double to = 0.0;
};

// Context of the playback engine's tempo-map extension (appendTempoSteps):
// the map from timeline tick to quarter notes per minute that receives the
// steps, and the offsets that turn a score tick into a timeline tick
// (timeline = leadIn + scoreTick - minStart).
struct TempoStepContext {
    std::map<long long, int>* tempoMap = nullptr;
    long long minStart = 0;
    long long leadIn = 0;
};

struct AutomationLane {
    double initial = 0.0;                           // the value before the first point
    std::map<long long, AutomationPoint> points; // by tick, one point per tick
    std::vector<AutomationSegment> segments;        // one per point, in tick order, once built

    // The lane's value at a tick: `initial` before the first point; from a
    // point's tick on, the value along that point's ramp, and after the ramp's
    // end the point's value. Only reads; cannot fail.
    double valueAt(long long tick) const;

    // Writes the lane's tempo changes up to a score tick into the context's
    // tempo map. Defined by the playback engine (app/playback).
    void appendTempoSteps(long long upTo, const TempoStepContext& context) const;
};

using TrackLanes = std::array<AutomationLane, mixTrackLaneCount>;

struct MixAutomation {
    std::vector<TrackLanes> tracks; // one per compiled track, lanes in parameter order
    AutomationLane tempo;
};

// One mix table change of the score with its position.
struct MixTableEvent {
    int track = 0; // 0-based
    int bar = 0;   // 0-based index of the compiled bar in the track
    int voice = 0;
    int beat = 0;  // index among the beats of its voice in that bar
    int tick = 0;  // the beat's start plus the change's "_gpifOffset"
    zoza::Json change; // a copy of the beat's mix table change
};

// Working entry of buildMixAutomation. `change` refers to the compiled beat's
// mix table change and is valid while the score lives.
struct MixChangeRef {
    long long tick = 0;
    int track = 0;
    const zoza::Json* change = nullptr;
};

// Builds the automation of a compiled score. Keeps no reference to the score.
// Errors of the JSON library (a track "channel" that is not an object, item
// members of the wrong type) pass through unchanged.
MixAutomation buildMixAutomation(const Score& score);

// Every mix table change of the score with its position, stably sorted by tick.
std::vector<MixTableEvent> mixTableEvents(const Score& score);

// The channel state of one track at one tick in the Mix Table dialog's scale:
// an object with the integer members "instrument", "volume", "balance",
// "chorus", "reverb", "phaser", "tremolo", "bank" and "tempo". The track index
// must name a track of the score.
zoza::Json mixStateAt(const Score& score, int track, long long tick);

} // namespace zoza
