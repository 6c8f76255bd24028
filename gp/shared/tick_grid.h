#pragma once

// The tick grid on which every score position and length is counted, and the
// one conversion between ticks and time. Nothing here needs more than the
// standard library, so any header may include it.

#include <algorithm>

namespace zoza {

// Ticks to the quarter note and to the whole note.
inline constexpr int ticksPerQuarter = 960;
inline constexpr int ticksPerWhole = 4 * ticksPerQuarter;

// The tick at which the first bar of a score starts: one quarter note in.
inline constexpr int firstBarTick = ticksPerQuarter;

// A tempo below 1 quarter note per minute counts as 1: time stays finite and
// moves forward.
constexpr double playableBpm(double bpm)
{
    return std::max(bpm, 1.0);
}

// Milliseconds taken by `ticks` at `bpm` quarter notes per minute.
constexpr double ticksToMilliseconds(double ticks, double bpm)
{
    return ticks * 60000.0 / (playableBpm(bpm) * ticksPerQuarter);
}

// Ticks (fractional) played in `milliseconds` at `bpm` quarter notes per minute.
constexpr double millisecondsToTicks(double milliseconds, double bpm)
{
    return playableBpm(bpm) * milliseconds * ticksPerQuarter / 60000.0;
}

} // namespace zoza
