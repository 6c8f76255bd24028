#pragma once

// Conversion of read MIDI tracks into a fretted score document: bars from the
// file's time signatures, beats of standard durations cut on two quantisation
// grids, strings and frets from the fret placement, ties across beats and
// bars, and the file's tempo changes.

#include "midi_reader.h"

#include "zoza_json.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zoza::midiImport {

// The import choices for one MIDI track; entry k belongs to the file's k-th track.
struct ImportTrackSettings {
    bool import = false;
    std::vector<int> tuning; // MIDI pitch of each string, string 1 first
    int channel = 0;
    int effectChannel = 0;
    int port = 1;
    int program = 0;
    int octaveShift = 0;
    zoza::Json track; // the track object to fill, or null for the base document's first track
};

// One duration the conversion may write: its length in ticks and its "Duration".
using ImportDuration = std::pair<int, zoza::Json>;

// The 28 note durations (whole to sixty-fourth, plain and dotted, straight and
// triplet), longest first.
std::vector<ImportDuration> importDurations();

// The notes of a track octave-shifted, their starts rounded to the position
// grid and their lengths to the length grid (at least one grid step).
std::vector<Note> quantizeTrackNotes(const MidiTrack& track, const ImportTrackSettings& settings,
                                     int positionGrid, int lengthGrid);

// Told how far a conversion has come (`done` of `total` steps) now and then;
// returning false stops it with ImportCancelled. Called on the converting thread.
using ImportProgress = std::function<bool(long long done, long long total)>;

// A conversion stopped through its ImportProgress.
struct ImportCancelled : std::runtime_error {
    ImportCancelled() : std::runtime_error("MIDI import cancelled.") {}
};

// The score document of the ticked tracks, built on `baseDocument` (a new
// score document). Throws std::runtime_error with a message for the user;
// every track is placed and counted before any is built, so that a score
// beyond the limits of score_limits.h is refused before it costs anything.
zoza::Json midiToScore(const MidiFile& file, const std::vector<ImportTrackSettings>& settings,
                           int positionGrid, int lengthGrid, zoza::Json baseDocument,
                           const ImportProgress& progress = {});

} // namespace zoza::midiImport
