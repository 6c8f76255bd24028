#pragma once

// Synthetic score documents for the benchmarks.

#include "zoza_json.h"

namespace zoza::bench {

struct ScoreShape
{
    int tracks = 1;
    int bars = 1;
    int beatsPerBar = 8;   // equal beats filling a 4/4 bar (1, 2, 4, ... 64)
    int notesPerBeat = 1;  // 0..6
    int effectEveryNth = 10; // every n-th note carries effects (0: none)
};

// A valid score document of the given shape, laid out on the timeline.
zoza::Json generateScore(const ScoreShape& shape);

} // namespace zoza::bench
