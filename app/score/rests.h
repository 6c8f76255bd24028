#pragma once

// Rest beats and their placement in a voice of a measure of the score document.

#include "zoza_json.h"

namespace zoza {

// A new beat: the default "Beat" as a rest (status 2) of the given "Duration".
// Its "start" is null; the caller sets it.
zoza::Json newRestBeat(const zoza::Json& duration);

// Appends rests to a voice's "beats" (a null value becomes an array) from
// `currentTick` up to `targetTick`, choosing the cheapest exact decomposition
// into durations a GP5 file can store (plain values first, then dotted, then
// tuplets), and advances `currentTick` to the target. Nothing happens when the
// target is not after the current tick. A gap without such a decomposition
// fails with std::runtime_error "This voice position cannot be represented by
// GP5 rests." and leaves the beats and the tick unchanged.
void fillRests(zoza::Json& beats, int& currentTick, int targetTick);

// The index, in the voice's "beats" after the call, of the beat that covers
// `tick`; when no beat covers it, the voice is filled with rests up to the tick
// and a rest of `duration` is appended there. Empty beats (status 0) of the
// voice are removed on every call.
int ensureBeatAt(zoza::Json& measure, int voice, int measureStart, int tick,
                 const zoza::Json& duration);

// Appends a copy of a beat at the end of its voice, without its chord diagram.
// False, and nothing changed, for an index outside the voice or an empty beat.
bool copyBeatToEnd(zoza::Json& measure, int voice, int beat);

} // namespace zoza
