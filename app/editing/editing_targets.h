#pragma once

// What an editing command works on: the cursor, the range selection of the
// score view as a value, the walk over the selected beats, and the
// measure-local documents that carry only the measures a command changed.
// Shared by every editing command, so that they all pick the same beats.

#include "zoza_json.h"

#include <functional>
#include <map>

namespace zoza::editing {

// The edit cursor: track, bar, voice, beat (the voice's beat count is the
// insertion point after the last beat) and string (1 is the first string).
struct Cursor
{
    int track = 0;
    int bar = 0;
    int voice = 0;
    int beat = 0;
    int string = 1;

    bool operator==(const Cursor&) const = default;
};

// The score view's range selection. The anchor may lie after the end.
struct RangeSelection
{
    bool active = false;
    bool wholeBars = false;
    int anchorBar = 0;
    long long anchorTick = 0;
    int endBar = 0;
    long long endTick = 0;

    int lowerBar() const;
    int upperBar() const;
    // The score view's rule: false without an active selection; with both
    // ends ordered by bar and then tick, false outside the bars between them;
    // in the first bar a tick before the first tick, and in the last bar a
    // tick after the last tick, count only when the selection covers whole
    // bars.
    bool isSelected(int bar, long long tick) const;
};

// Calls `visit` for every beat of track `track` of `document` (a score
// document or a measure-local one) that lies in a selected bar and whose
// "start" passes RangeSelection::isSelected: bar by bar from the lower to the
// upper selected bar, voice 0 then voice 1 (only the cursor voice unless the
// selection covers whole bars), beats in order. Bars or voices the document
// does not hold are skipped. The beat may be changed, but its voice must not
// be resized from inside the visit.
void forEachSelectedBeat(zoza::Json& document, int track, const RangeSelection& selection, int cursorVoice,
                         const std::function<void(int bar, int voice, zoza::Json& beat)>& visit);

// The measure-local document of `track` for editing bars first..last: every
// member of the track object except "measures" is copied, and "measures"
// holds copies of those bars at their indexes (null before them).
zoza::Json measureLocalDocument(const zoza::Json& document, int track, int firstBar, int lastBar);

// A measure-local document holding the given measures of one track at their
// bar indexes (null elsewhere); the measures are moved out of the map.
zoza::Json localMeasuresDocument(int track, std::map<int, zoza::Json> measures);

// The measure-local document of the measures of `editedTrack` (a changed
// copy of the track object at `track`) that differ from the document's: a
// null element for every measure that is unchanged.
zoza::Json changedMeasuresDocument(const zoza::Json& document, int track, const zoza::Json& editedTrack);

} // namespace zoza::editing
