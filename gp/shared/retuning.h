#pragma once

#include "zoza_json.h"

namespace zoza::editing {

// Re-fingers every note of newTrack, whose notes still hold their strings and
// frets under oldTrack's "strings" and "offset", onto newTrack's own strings
// and capo at the same pitch; notes of one voice that start together never
// share a string. With both flags false every note must be placed, else the
// result is false and newTrack is unchanged. deleteUnplayable removes notes
// that cannot be placed; octaveShiftUnplayable (which wins when both are set)
// moves them by octaves and removes only those no octave fits. On success the
// notes of every beat are ordered by string and beats left without notes are
// rests.
bool preserveTuningPitches(const zoza::Json& oldTrack, zoza::Json& newTrack, bool deleteUnplayable,
                           bool octaveShiftUnplayable);

} // namespace zoza::editing
