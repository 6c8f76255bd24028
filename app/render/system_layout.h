#pragma once

// System layout: the measured bars of a score packed into systems (lines
// of bars) of a given width and justified, every bar and onset placed
// horizontally. One track is laid out by layoutTrackBars (page, vertical and
// horizontal views); several tracks sharing one grid by layoutMultitrackBars.
//
// Both keep their work in caches owned by the caller: measures per bar and
// track (BarMeasureCache) and merged multitrack bars (MultitrackBarCache);
// only bars whose entry is invalid are measured or merged again. Given the
// same BarSystems as its previous call, layoutTrackBars also keeps the
// systems that a re-measured bar cannot move.

#include "bar_layout.h"
#include "bar_measure.h"
#include "compiled_score.h"

#include <QString>

#include <map>
#include <vector>

namespace zoza {

// Lays out one track. width: the system width in pixels (the horizontal
// view and measuring passes give 100000000); notation: the standard staff is
// shown; insertionBeat / insertionBar: the placeholder at the cursor's
// insertion point (null / -1 when none); chordDiagrams: chord diagrams are
// drawn in the score; horizontal: one line at natural width; wrap: breaking
// into systems is allowed; lyricWidths: tick -> syllable width, or null;
// cache: the track's measures, or null; noteSpacing and progressiveScaling:
// the view percentages (clamped to 50..200 and 0..300). With measureOnly and
// a cache only the cache is brought up to date and the result has no systems.
void layoutTrackBars(BarSystems& result, const Track& track, int width, bool notation, const Beat* insertionBeat,
                     int insertionBar, bool chordDiagrams, bool horizontal, bool wrap,
                     const std::map<int, double>* lyricWidths, BarMeasureCache* cache, const QString& musicFontFamily,
                     int noteSpacing, int progressiveScaling, bool measureOnly);

// Lays out the shown tracks on one grid: every track's bars are measured
// (trackCaches, or a temporary map when null), merged bar by bar (cache,
// optional), packed and justified. lyricWidths: track -> tick -> width.
void layoutMultitrackBars(BarSystems& result, const Score& score, const std::vector<int>& shownTracks, int width,
                          int currentTrack, const Beat* insertionBeat, int insertionBar, bool horizontal,
                          const std::map<int, std::map<int, double>>* lyricWidths,
                          std::map<int, BarMeasureCache>* trackCaches, const QString& musicFontFamily, int noteSpacing,
                          int progressiveScaling, MultitrackBarCache* cache);

// Stretches or compresses a system's rhythmic areas by scale a, with
// progressive weight p (0 linear .. 1 in proportion to sqrt(20 g)) when
// stretching, and sets every bar's x. Returns the last bar's contentEnd.
double justifySystem(std::vector<BarLayout>& system, double a, double p);

} // namespace zoza
