#pragma once

// Placement of a chord played on a MIDI instrument onto distinct strings of a
// fretted track.

#include <vector>

namespace zoza::midiChord {

struct Fingering {
    int string = 0; // 1-based, string 1 is the first entry of the tuning
    int fret = 0;
};

// One string and fret per pitch (pitches given highest first, so that the
// k-th pitch is drawn towards string k + 1), on distinct strings, at the
// lowest cost found by a search of at most 60000 nodes. Flagged strings
// (indexed by string number) are allowed but dearer. False, with `out`
// empty, when the chord cannot be placed or the search found no placement.
bool place(const std::vector<int>& pitches, const std::vector<int>& tuning, int offset, int maxFret,
           const std::vector<bool>& flaggedStrings, std::vector<Fingering>& out);

} // namespace zoza::midiChord
