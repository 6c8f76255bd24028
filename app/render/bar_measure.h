#pragma once

// Bar measurement: how wide one bar of one track must be and where each of
// its onsets sits before the bar is packed into a system. Room is reserved
// for clef, key and time signatures and repeat signs; onsets are spaced by
// duration, kept apart where their symbols would collide, compressed
// progressively for short notes, and moved apart for effects, lyrics,
// chord diagrams and tuplets.

#include "bar_layout.h"
#include "compiled_score.h"

#include <QString>

#include <map>
#include <set>
#include <utility>

namespace zoza {

// What a measure depends on besides the bar and its neighbours.
struct MeasureSettings
{
    bool notation = true;                // the standard-notation staff is shown
    const Beat* insertionBeat = nullptr; // placeholder beat at the cursor's insertion point
    int insertionBar = -1;               // its bar
    bool chordDiagrams = false;          // chord diagrams are drawn in the score
    const std::map<int, double>* lyricWidths = nullptr; // tick -> width of the syllable there
    QString musicFontFamily;
    int noteSpacing = 100;        // percent, clamped to 50..200
    int progressiveScaling = 100; // percent, clamped to 0..300
};

// Measures bar `barIndex` of the track.
BarMeasure measureBar(const Track& track, int barIndex, const MeasureSettings& settings);

// A beat whose fret number and head need no more room than the default:
// an empty beat, or one shorter than an eighth with one plain fretted note
// and no decoration.
bool isCompactBeat(const Beat& beat);
// The same without the length limit, for a fret of one digit.
bool isCompactSingleDigitBeat(const Beat& beat);

// Evens out runs of equal tuplet beats: each run of onsets spaced by the
// same tuplet duration gets the run's largest step throughout, and the
// onsets after it (and the width) move by what the run grew. The tuplets are
// (start, duration) pairs.
void equalizeTupletSpacing(OnsetMap& onsetX, double& width, const std::set<std::pair<int, int>>& tuplets);

} // namespace zoza
