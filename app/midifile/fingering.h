#pragma once

// String placement for the notes of one imported track: every note gets a
// string of the tuning so that notes sounding together lie on different
// strings and no melodic note lies below its open string.

#include "midi_reader.h"

#include <map>
#include <vector>

namespace zoza::midiImport {

// note index -> 0-based string. True when every note found a string; false
// (with an empty result) when the track cannot be played on the tuning.
// Throws std::runtime_error when the exhaustive search exceeds its budget.
bool findFingering(const std::vector<Note>& notes, const std::vector<int>& tuning, bool drum,
                   std::map<int, int>& result);

// The onset-by-onset placement alone; strings chosen at earlier onsets are
// never revised. May leave a partial result when it returns false.
bool placeGreedy(const std::vector<Note>& notes, const std::vector<int>& tuning, bool drum,
                 std::map<int, int>& result);

} // namespace zoza::midiImport
