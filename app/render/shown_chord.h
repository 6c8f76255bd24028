#pragma once

// A recognised chord as the score shows it: moved by the track's display
// transposition and named with the accidentals its notes are written with.

#include "chords.h"
#include "compiled_score.h"

#include <cstdint>

namespace zoza {

// The chord of `root` and `type` (a root found on the sounding pitches) as
// shown on a track displayed `transposition` semitones away: its root and
// bass moved into 0..11, spelled with sharps or flats as the earliest note
// of the sounding root in the range is written (else as the key signature
// of `track`'s bar at `from`).
chords::Definition shownChord(const Score& score, int track, int root, int type, std::int64_t from,
                              std::int64_t to, bool rangeMode, int transposition);

} // namespace zoza
