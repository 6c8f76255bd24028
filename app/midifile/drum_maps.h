#pragma once

// Drum maps: text files of "from=to" note mappings in the folder "drums" of the
// assets folder, and their application to the percussion notes of an export
// sequence.

#include <QString>

#include <array>
#include <vector>

namespace zoza {
struct Score;
}

namespace zoza::midi {
struct Sequence;
}

namespace zoza::midiExport {

struct DrumMap {
    QString name;                // file name with extension
    std::array<int, 128> target; // note n becomes target[n]
    std::array<bool, 128> mapped;
    int count = 0;               // number of mappings read

    DrumMap();
};

// Reads one drum-map file. Throws std::runtime_error "Cannot open drum map: "
// + path, or "<path>:<line>: invalid MIDI mapping" for the first bad line.
DrumMap loadDrumMap(const QString& path);

// Every "*.txt" file of `folder`, in file-name order; files that fail are
// left out and their messages appended to `errors` (one per line) when given.
std::vector<DrumMap> drumMapsIn(const QString& folder, QString* errors);

// The drum maps of the assets folder ("drums" beside the program's "assets/").
std::vector<DrumMap> drumMaps(QString* errors);

// True for a file whose name without its last extension is "General MIDI".
bool isGeneralMidiFile(const QString& name);

// Renumbers the note-on and note-off events of sequence tracks that come from
// percussion tracks of `score` (through `origins`, one score track index per
// sequence track). With `splitUnmapped`, notes the map does not cover move to
// one extra track per source track, named after it with " (Unmapped)"; new
// tracks are appended to the sequence's track names and to `origins`. A map
// without mappings changes nothing.
void applyDrumMap(zoza::midi::Sequence& sequence, const zoza::Score& score, std::vector<int>& origins,
                  const DrumMap& map, bool splitUnmapped);

} // namespace zoza::midiExport
