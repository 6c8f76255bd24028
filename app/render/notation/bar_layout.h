#pragma once

// The horizontal layout records shared by bar measurement, system packing,
// the vertical stack and the painter: one bar's measure, one bar as placed
// in a system, the systems of a layout, and the per-bar caches that keep
// measures and merged multitrack bars between layouts.
//
// Distances are pixels at 96 dpi before zoom; ticks are score ticks.

#include <QString>

#include "flat_map.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace zoza {

// Onset tick -> x, in tick order.
using OnsetMap = FlatMap<int, double>;

// The start tick and length in ticks of one beat.
struct TupletSpan
{
    int start = 0;
    int duration = 0;

    bool operator==(const TupletSpan&) const = default;
};

// One bar as placed in a system.
struct BarLayout
{
    int bar = 0;                 // index of the bar in the track's bar list
    double x = 0;                // left edge relative to the system's first bar
    double width = 0;
    double contentStart = 0;     // where the rhythmic area begins, relative to the bar
    OnsetMap onsetX;             // absolute start tick of every onset -> x relative to the bar
    double contentEnd = 0;       // where the rhythmic area ends, relative to the bar
    int endTick = 0;             // start + length of the bar
    std::vector<TupletSpan> dottedTuplets;

    bool operator==(const BarLayout&) const = default;
};

// The result of a layout: the systems (lines of bars), each in score order.
struct BarSystems
{
    // The requested width (at least 80) in wrapped layouts; the right edge
    // of the widest system in unwrapped ones.
    double width = 0;
    std::vector<std::vector<BarLayout>> systems;
    // Identifies the packing that wrote `systems`, so that the next layout
    // of the same track can keep the systems an edit does not move. 0: none.
    std::uint64_t packing = 0;
    // What the layout kept of the systems it was handed: the first
    // `keptFront` ones as they were, and those from `tailFrom` on, which
    // were the handed ones from `handedTailFrom` on (tailFrom is the
    // number of systems when no tail was kept). Nothing kept: 0, size, 0.
    size_t keptFront = 0;
    size_t tailFrom = 0;
    size_t handedTailFrom = 0;
    // A single line at natural width kept in place: only the bars from
    // relaidLow to relaidHigh were laid out again, every other bar kept its
    // layout and moved along. -1: not so.
    int relaidLow = -1;
    int relaidHigh = -1;
};

// The measurement of one bar of one track.
struct BarMeasure
{
    double fixedWidth = 0;    // everything that does not scale with the system
    double prefixWidth = 0;   // room before the first onset
    double rhythmicWidth = 0; // from the first onset to the end of the rhythmic area
    OnsetMap onsetX;          // onset tick -> x, the first onset at 0
    std::vector<TupletSpan> dottedTuplets;

    bool operator==(const BarMeasure&) const = default;
};

// The measures of one track's bars, kept between layouts by the page. A bar's
// `valid` byte is cleared by the page when the bar changes; a valid measure
// was made with the settings recorded here.
struct BarMeasureCache
{
    std::vector<BarMeasure> measures;
    std::vector<char> valid;
    int noteSpacing = 0;
    int progressiveScaling = 0;

    // The rest of what a measure depends on besides its bar; a change drops
    // every measure (set by the layout).
    bool notation = false;
    bool chordDiagrams = false;
    QString musicFontFamily;
    // The placeholder beat measured into a bar at the cursor's insertion
    // point: its bar (-1 none), start, length and voice. Moving it makes the
    // old and the new bar be measured again.
    int insertionBar = -1;
    int insertionStart = 0;
    int insertionDuration = 0;
    int insertionVoice = 0;

    // The last packing of these measures: its identity (see
    // BarSystems::packing), its parameters, the first bar of each system,
    // and the range of bars measured since.
    std::uint64_t packing = 0;
    int packedWidth = 0;
    bool packedHorizontal = false;
    bool packedWrap = false;
    std::vector<int> systemStarts;
    int remeasuredLow = -1;
    int remeasuredHigh = -1;
};

// The merged, unjustified layout of every bar of the multitrack view, kept
// while the shown tracks, the font family and the spacing settings stay.
struct MultitrackBarCache
{
    std::vector<int> tracks;
    std::vector<BarLayout> bars;
    QString musicFontFamily;
    int noteSpacing = 0;
    int progressiveScaling = 0;

    // The last packing of the merged bars, as in BarMeasureCache, with the
    // track whose line breaks it followed.
    std::uint64_t packing = 0;
    int packedWidth = 0;
    bool packedHorizontal = false;
    int packedTrack = -1;
    std::vector<int> systemStarts;
};

} // namespace zoza
