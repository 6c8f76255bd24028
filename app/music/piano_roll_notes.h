#pragma once

// The piano roll's note model over a track's measures: a note with the tie
// notes that continue it, the removal of notes into working copies of
// measures, and the display name of a MIDI pitch.

#include <QString>

#include <compare>
#include <map>
#include <set>
#include <vector>

#include "zoza_json.h"

namespace zoza::pianoRoll {

using json = zoza::Json;

// A note within one voice of a track.
struct NotePosition {
    int measure = 0;
    int beat = 0;
    int note = 0;

    auto operator<=>(const NotePosition&) const = default;
};

// The note at (measure, voice, beat, note) followed by the tie notes on its
// string that continue it, in order of time; empty for a position outside the
// measures or a note without a string.
std::vector<NotePosition> tieChain(const json& measures, int measure, int voice, int beat, int note);

// Removes the notes of `positions` from voice `voice` (0 or 1) into the
// working copies of `changed`, copying a measure from `measures` on first use.
// A beat left without notes becomes a rest of the same length. Positions
// outside the measures are skipped.
void removeNotes(const json& measures, std::map<int, json>& changed, int voice,
                 const std::set<NotePosition>& positions);

} // namespace zoza::pianoRoll

namespace zoza {

// "C4" for 60, "C#4" for 61: sharp note names with the octave pitch / 12 - 1.
QString pitchName(int pitch);

} // namespace zoza
