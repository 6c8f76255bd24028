#pragma once

#include "sequence.h"

namespace zoza {
struct AutomationLane;
}

namespace zoza::midi {

// A sequence that holds only the timing of a score: its tempo map, swing
// points and played-bar segments, with no events, following the same rules
// as the full build. An unplayable repeat structure falls back to every bar
// once. Throws nothing of its own.
Sequence timingSequence(const zoza::Score& score, const zoza::AutomationLane& tempoLane);

} // namespace zoza::midi
