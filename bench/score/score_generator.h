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

// A score shaped like the files users open, at any length: a band of up to
// nine tracks (lead, two rhythm parts with chord diagrams, bass, drums, keys,
// a tied pad, an acoustic part with rests, a sung melody), about 4.5 beats
// and 5 notes per track and bar; two voices in every bar, the second empty in
// most; mix-table changes every few bars, markers, lyrics; effects on a third
// of the notes, among them grace notes, and ties. Tracks past the ninth repeat
// the roles.
zoza::Json generateRealShapedScore(int tracks, int bars);

} // namespace zoza::bench
