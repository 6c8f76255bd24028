#pragma once

// Tick arithmetic and the bar timeline of a score document. Score time is
// counted in ticks on the grid of tick_grid.h: 960 to the quarter note and 3840
// to the whole note; the first bar of a score starts at tick 960. A single
// duration or bar length is a 32-bit value, a running position along the score
// a 64-bit one that may not pass 2,147,483,647.

#include <cstdint>
#include <utility>
#include <vector>

#include "tick_grid.h"
#include "zoza_json.h"

namespace zoza {

using json = zoza::Json;

// The length in ticks of a "Duration" object: 3840 / "value", plus half of that
// when "isDotted", times "tuplet"."times", divided by "tuplet"."enters"; every
// step 32-bit integer arithmetic truncating toward zero. Members are read
// strictly (the JSON library's out_of_range / type_error on a missing or
// mistyped member). A "value" or "enters" of 0 has no length and fails with
// std::runtime_error "Invalid duration" instead of dividing by zero.
int durationTicks(const json& duration);

// The length in ticks of a "MeasureHeader": "timeSignature"."numerator" × 3840
// / "timeSignature"."denominator"."value" (the denominator's dot and tuplet do
// not count). A denominator of 0 fails with std::runtime_error
// "Invalid time signature".
int measureTicks(const json& header);

// Lays the bars of the document out on the tick line: every measure header gets
// "number" i + 1 and "start" (960 for the first bar, then the previous start
// plus the previous bar's length), and element i of every track's "measures"
// gets "headerIndex" i and its beats retimed from that start. Fails with
// std::runtime_error "Score timeline exceeds its supported length." when a bar
// would end after tick 2,147,483,647; what was visited before keeps its new
// values (callers work on a copy and drop it on failure). A track with fewer
// measures than headers fails with std::runtime_error "Inconsistent bar count".
void recomputeTimeline(json& document);

// Sets the time signature numerator/denominator on measure headers first..last
// (0-based, both included; nothing when last < first): the denominator becomes
// a fresh default "Duration" with the given "value" and the beams [2, 2, 2, 2].
// Then recomputes the timeline. Values are not range-checked here (compilation
// does that); indexes outside the header list fail with the JSON library's
// out_of_range error.
void setTimeSignature(json& document, int first, int last, int numerator, int denominator);

// The same change of one measure header, without recomputing anything.
void setHeaderTimeSignature(json& header, int numerator, int denominator);

// One entry of the duration catalogue: the length in ticks and its "Duration".
using DurationEntry = std::pair<int, json>;

// The 160 note durations from which rests are made up (note values 1..128,
// plain and dotted, plain and in 3:2, 5:4, 6:4, 7:4, 9:8 ... 13:8 tuplets),
// longest first. Built once per process on first use (thread-safe), then only
// read. A walk from the front that takes each entry as often as it fits fills
// a gap with the fewest, simplest values.
const std::vector<DurationEntry>& durationCatalogue();

// Stamps the "start" of every beat of a "Measure" object: every voice starts at
// measureStart and each beat whose "status"."value" is not 0 advances the
// position by its duration's ticks (an empty beat takes no time). A beat that
// would start at 2^31 ticks or later fails with std::runtime_error
// "Score timeline exceeds its supported length." (the beats before it keep
// their new starts); the end of a voice may pass that tick. A missing "voices"
// or "beats" member is added as null and walked as empty.
void retimeBeats(json& measure, std::int64_t measureStart);

} // namespace zoza
