#pragma once

// The vertical room of bars and systems: how far each bar's notes, stems,
// rests and marks reach above and below the staff and how much room its
// effects, texts and chords take (BarExtents), and the y values of one
// system's staves and rows once those of its bars are combined
// (SystemLayout).
//
// Lengths are page units measured from the top line of the notation staff,
// positive downwards, unless said otherwise.

#include "bar_layout.h"
#include "beaming.h"
#include "compiled_score.h"
#include "track_decorations.h"

#include <QString>

#include <cstdint>
#include <map>

namespace zoza {

// How a track is shown, from its "settings" (read per system while
// stacking and painting).
struct TrackViewSettings
{
    bool showNotation = true;
    bool showTablature = true;
    bool forceHorizontal = false; // flat beams
    bool diagramsInScore = false; // chord diagrams drawn inside the systems
    bool diagramsAreBelow = false; // as stored
    bool showRhythm = false;
    bool extendRhythmic = false;

    // Chords stand below the staves.
    bool diagramsBelow() const { return diagramsAreBelow && !diagramsInScore; }

    bool operator==(const TrackViewSettings&) const = default;
};

struct BarExtents
{
    double top = 0;    // highest point of notes, rests, stems, ties and their texts
    double bottom = 0; // lowest point of notes, rests and stems (4 gaps when nothing reaches lower)
    double beatText = 0;
    double chordRow = 0;
    double fingeringRows = 0;
    double harmonicRows = 0;
    double effectsBand = 0;
    double vibratoRow = 0;
    double tremoloDip = 0;
    double bendOverVibrato = 0;
    bool hasAccent = false;
    bool hasEffects = false;
    bool hasLetRing = false;
    bool hasOttavaAbove = false;
    bool hasOttavaBelow = false;

    bool operator==(const BarExtents&) const = default;
};

// The vertical layout of one system; every y is an absolute page
// coordinate.
struct SystemLayout
{
    double top = 0;      // where the system's room begins
    double staffTop = 0; // top line of the notation staff (the tablature top without notation)
    double tabTop = 0;
    double bottom = 0;   // where the next system may begin
    double markerLine = 0;
    double beatTextLine = 0;
    double chordLine = 0;
    double tempoLine = 0;
    double alternateEndingLine = 0;
    double directionLine = 0;
    double fingeringHeight = 0; // a height, not a position
    double letRingLine = 0;
    double tripletFeelLine = 0;
    double mixTableLine = 0;
    double lyricsLine = 0;
    std::int64_t page = 0;

    bool operator==(const SystemLayout&) const = default;
};

// The extents of bar `barIndex` of the track as laid out, with its stems
// from the beam layout: `stems`, the stems of the bar's notation as it is
// drawn, when it is given (the notation shown). A beat missing from the
// decorations is an std::out_of_range error ("map::at").
BarExtents computeBarExtents(const Track& track, int barIndex, const BarLayout& layout, bool lastInSystem,
                             const TrackDecorations& decorations, const TrackViewSettings& view,
                             const QString& musicFontFamily, double gap, double tabGap,
                             const BeamLines* stems = nullptr);

// One byte per beat of the bar: note vibrato + 2 x beat vibrato from the
// decorations; bar extents made with other decorations stay valid while
// these are equal.
std::vector<char> vibratoKeys(const Bar& bar, int barIndex, const TrackDecorations& decorations);

// Pixel size of a score font slot: its size in points x 96 / 72 when set,
// else the given default.
double slotPixelSize(int slot, double unset);

// Extra height of the score-text font above the default: 0.1819 with the
// slot's size unset, else max(0, pixels x 1.2 - 4 mm).
double scoreTextExtraHeight();

} // namespace zoza
