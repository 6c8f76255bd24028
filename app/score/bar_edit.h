#pragma once

// Inserting and deleting one bar of a score document: the measure header and
// the measure at the same position in every track, keeping the bar-number
// references of the song (lyrics lines, the clipboard range) on the same music.

#include "zoza_json.h"

namespace zoza {

// Inserts one bar at `position` (0..bar count, the count appending) with the
// time signature, key signature and triplet feel of the bar at `sourceIndex`
// (negative: the bar now at the position, or the last bar when appending).
// With `recompute`, the timeline is recomputed at the end. Fails with
// std::runtime_error "Score bar limit reached." at 100,000 bars, before
// changing anything.
void insertBars(zoza::Json& document, int position, int sourceIndex, bool recompute);

// Deletes the bar at `index`. Fails with std::runtime_error "A score needs at
// least one bar. Use Clear to empty the last bar." on a one-bar score, before
// changing anything.
void deleteBars(zoza::Json& document, int index, bool recompute);

// Keeps the 1-based bar references of `song` (the "startingMeasure" of every
// lyrics line with text, the clipboard's "startMeasure" and "stopMeasure") on
// the same music after a bar was inserted (`inserted` true) or deleted at the
// 0-based `position`, and within 1..bar count.
void renumberMeasureReferences(zoza::Json& song, int position, bool inserted);
// The same with the bar count after the change given, for a song object
// that holds the references without the bars.
void renumberMeasureReferences(zoza::Json& song, int position, bool inserted, long long barCount);

// The header a bar inserted after (or before) `source` gets: the measure
// header template with the time signature, key and triplet feel of `source`.
zoza::Json insertedHeader(const zoza::Json& source);

} // namespace zoza
