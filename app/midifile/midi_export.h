#pragma once

// The whole MIDI export of a score: the options the user keeps between
// exports, the fixed velocities of guitar tracks, and the chain from the
// compiled score to the sequence the writer takes.

#include "drum_maps.h"
#include "export_transforms.h"

#include <QString>

#include <vector>

namespace zoza {
struct Score;
}

namespace zoza::midi {
struct Sequence;
}

namespace zoza::midiExport {

// The options kept under the "MidiExport/" settings keys.
struct ExportMidiOptions {
    QString drumMap;         // file name of the chosen map; empty for "General MIDI"
    bool splitUnmapped = false;
    bool alwaysCleanCC = false;
    bool alwaysShreddage = false;
    bool alwaysSplitProgramChanges = false;
    bool includeMarkers = true;
};

// On a playback copy of a score: every normal note of a non-percussion track
// with the guitar flag gets a fixed velocity and loses its ghost flag: 127
// for a pinch harmonic (which is removed so the note sounds as written), else
// 40 when palm-muted, else 110. Tied and dead notes keep theirs.
void prepareZororoVelocities(zoza::Score& copy, const std::vector<TrackExportFlags>& flags);

// The sequence to write for `score`: velocities prepared on a copy, compiled
// with solo and mute ignored, guitar tracks raised an octave, split at
// program changes, cleaned, drum-mapped with `drumMap` when it maps anything
// (unmapped notes to their own track with `splitUnmapped`), reduced to the
// ticked tracks and given its tempo map, time signatures and, with
// `includeMarkers`, markers. `flags` and `exportTicks` have one entry per
// score track. The bars written in another time signature go to
// `inexactMeters` when it is given.
zoza::midi::Sequence exportSequence(const zoza::Score& score, const std::vector<bool>& exportTicks,
                                    const std::vector<TrackExportFlags>& flags, const DrumMap* drumMap,
                                    bool splitUnmapped, bool includeMarkers,
                                    std::vector<InexactMeter>* inexactMeters = nullptr);

} // namespace zoza::midiExport
