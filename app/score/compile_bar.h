#pragma once

// compileBar: one measure of one track, with the measure header it selects,
// compiled into a zoza::Bar. Used by zoza::compileScore for every measure and by
// the main window alone to replace one bar after a per-measure edit; both give
// the same record for the same measure.

#include <vector>

#include "zoza_json.h"

#include "compiled_score.h"
#include "bounded_readers.h"
#include "score_limits.h"

namespace zoza {

// Compiles `measure` (a "Measure" object of a track) against `measureHeaders`
// (the song's "measureHeaders"). `stringCount` bounds every note's "string",
// `barCount` the measure's "headerIndex". The arguments are only read.
// Failures are exceptions (std::runtime_error "Unsupported voice count", "Too
// many beats in bar", "Too many notes in beat", "Invalid tremolo picking
// duration", "Invalid note sound duration", "Invalid grace duration", "Score
// value out of bounds", or the JSON library's exceptions); no bar is returned.
Bar compileBar(const zoza::Json& measure, const zoza::Json& measureHeaders,
               int stringCount, int barCount);

// The points of a "BendEffect" (a note's bend or a beat's tremolo bar), sorted
// stably by position; empty unless `curve` is an object holding "points".
std::vector<BendPoint> bendPoints(const zoza::Json& curve);

} // namespace zoza
