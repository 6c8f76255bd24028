#pragma once

// Playable fret shapes of a chord on a fretted instrument.

#include <vector>

#include "chords.h"

namespace zoza::chords {

// Most search nodes one call visits, across all its fret windows.
inline constexpr unsigned long long voicingSearchBudget = 350000;
// Most shapes one call returns.
inline constexpr std::size_t voicingLimit = 240;

// The fret shapes that sound every required tone of the chord with its bass
// note lowest, on the open-string pitches `tuning` (first string first) raised
// by `capo`, using frets up to `maxFret`. `level` 0 ("Simple"), 1 ("Medium")
// or 2 ("All") widens the fret span and, from 2 on, allows muted strings
// between sounding ones and open strings high on the neck. Ranked by window
// and ease, best first, as complete Chord objects with fingers and barres.
// Empty when nothing is required, the tuning is empty or has more than seven
// strings, or the chord needs more tones than there are strings.
std::vector<json> voicings(const Definition& definition, const std::vector<int>& tuning, int capo, int level,
                           int maxFret);

} // namespace zoza::chords
