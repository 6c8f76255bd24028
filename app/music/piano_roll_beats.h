#pragma once

// The piano roll edits by tick and length; a voice of a measure is a row of
// beats whose lengths are note values. These functions bridge the two.

#include <vector>

#include "zoza_json.h"

namespace zoza::pianoRoll {

using json = zoza::Json;

// The cheapest sequence of "Duration" objects (note values, dotted or not,
// plain or in 3:2, 5:4 and 7:4 tuplets; a tuplet piece costs four plain
// ones) whose lengths add up to `ticks`, longest pieces first on equal cost.
// False, with `out` empty, for a negative length, one above 131072 ticks, or
// one that no such sequence reaches. `out` is cleared first.
bool decomposeTicks(int ticks, std::vector<json>& out);

// Makes voice `voice` of `measure` have a beat starting at `tick` (absolute,
// inside the measure that starts at `measureStart`) and returns its index: an
// existing beat there, the tail of a beat split into tied pieces at the tick,
// or a new rest after rests filling a gap (its value from `entryTicks`). Empty
// beats are removed first. A split that cannot be written inserts a sixteenth
// rest before the covering beat instead and returns its index.
int splitBeatAt(json& measure, int voice, int measureStart, int tick, int entryTicks);

// Cuts `beat` into consecutive pieces of the given durations, the first
// beginning `offset` ticks into the beat. Each piece carries every note still
// sounding there, with its sounding fraction of the piece; normal notes become
// tie notes in every piece but the first when `firstKeepsTypes` is set, in
// every piece otherwise. A normal piece left without notes becomes a rest.
std::vector<json> beatPieces(const json& beat, const std::vector<json>& durations, bool firstKeepsTypes,
                             int offset);

} // namespace zoza::pianoRoll
