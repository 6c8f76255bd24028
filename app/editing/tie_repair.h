#pragma once

// Keeps ties meaningful after an edit removed or changed notes: a tie note
// continues the note that sounds last on the same string of the same voice,
// and only while that note still sounds the same fret when the tie starts.

#include "zoza_json.h"

#include <vector>

namespace zoza {
struct Score;
struct Track;
} // namespace zoza

namespace zoza::editing {

class ScoreDraft;

// Turns every tie note ("type" 2) of track `track` of the score document
// that lost its predecessor into a normal note ("type" 1), walking voice 0
// and then voice 1 through the measures in order. A rest releases every
// string; an empty beat is passed over; a note sounds from its beat's start
// for its beat's length times its "durationPercent" (at least one tick).
// Notes whose string is not 1..the track's string count are ignored. A track
// index outside the document does nothing.
void repairOrphanTies(zoza::Json& document, int track);

// After a draft changed measures of track `track` from bar `firstBar` on
// (none before it), repairs in the draft the ties of the track that lost
// their notes: from that bar as long as what sounds on the strings differs
// from what sounded before the edit, and past its last changed bar. Ties
// the edit cannot reach stay as they are. `compiled`, the compiled track of
// the draft's document when given, tells faster what sounds before the bar.
void repairTiesFrom(ScoreDraft& draft, int track, int firstBar, const zoza::Track* compiled = nullptr);

// When bars `first`..`from`-1 are removed: the measures of track `track`
// from bar `from` on, up to the last whose ties lost their notes and are
// released (the others between as they are); empty when no tie loses its
// note. `compiled`, the compiled track of the document when given, tells
// faster what sounds before the bars.
std::vector<zoza::Json> tiesAfterRemoval(const zoza::Json& document, int track, int first, int from,
                                         const zoza::Track* compiled = nullptr);

// The measure-local document of the measures of track `track` that change
// when `measure` replaces bar `bar` of the score's document (or of
// `document`, with its compiled track when given) and the ties that lost
// their notes are repaired.
zoza::Json replaceMeasureRepairingTies(const zoza::Score& score, int track, int bar, zoza::Json measure);
zoza::Json replaceMeasureRepairingTies(const zoza::Json& document, int track, int bar, zoza::Json measure,
                                       const zoza::Track* compiled = nullptr);

} // namespace zoza::editing
