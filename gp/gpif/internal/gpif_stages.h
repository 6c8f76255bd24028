#pragma once

// The stages of the GPIF conversion, shared between its source files.

#include "internal/gpif_tree.h"

#include "zoza_json.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zoza::gp {

using json = zoza::Json;

// The note value (1 whole, 2 half, ... 128) of each GPIF rhythm's NoteValue.
const std::map<QString, int>& gpifNoteValues();

// A Duration's length in ticks, never less than 1.
int gpifDurationTicks(const json& duration);
// The Duration of a GPIF rhythm.
json gpifDuration(const GpifNode& rhythm);

// Rounds half away from zero to a 32-bit integer.
int roundHalfAway(double value);

// A floating-point number from a trimmed text; 0 when unreadable or not finite.
double gpifDouble(const QString& text);

json importGpifBeat(GpifDocument& document, const GpifNode& beatNode, const json& outputTrack, std::int64_t start,
                    int& velocity, std::map<int, int>& tieFrets, const std::vector<int>& articulationMidiNotes);

json importGpifNote(GpifDocument& document, const GpifNode& noteNode, const json& outputTrack, int velocity,
                    std::map<int, int>& tieFrets, const std::vector<int>& articulationMidiNotes,
                    std::set<int>& usedStrings);

json importGpifBend(const GpifNode& node, const QString& prefix, bool isWhammyBar);
void addBendPoint(json& effect, double offset, double value);

// The bars that the master bars name for one staff after another (a column
// of their lists each). Every list is read on from where the column before
// ended, so that reading all the columns reads each list once, however many
// staves it names.
class GpifBarColumns {
  public:
    // At the first column.
    explicit GpifBarColumns(const GpifNode& masterBars);
    // Moves on to the column; never back.
    void moveTo(int column);
    // The identifier that the master bar names in the column; refuses a list
    // too short to name one.
    QString bar(std::size_t masterBar) const;

  private:
    // Each master bar's list, and where the column's identifier begins in it.
    std::vector<std::pair<const QString*, qsizetype>> lists_;
    int column_ = 0;
};

// Fills the output track's measures from the GPIF bars of its staff (the
// column the bar columns stand at) and voice group.
void importGpifBars(GpifDocument& document, const json& measureHeaders, json& outputTrack,
                    const GpifBarColumns& barColumn, int voiceGroup,
                    const std::vector<int>& articulationMidiNotes);

json newMixTableChange();
// A program change of a GPIF track's sound automations: at the start of the
// score (the track's first sound), or at a tick of a bar. A bar past the
// score's (-1) refuses the track.
struct GpifSoundChange {
    int bar = 0;
    bool atStart = false;
    std::int64_t tick = 0;
    int program = 0;
    int bank = 0;
};
// The program changes of the GPIF track, read once for all of its output
// tracks: one for each place, the last the file gives there, in the order of
// the first.
std::vector<GpifSoundChange> readInstrumentAutomations(const GpifNode& gpifTrack, const json& measureHeaders);
// Puts them on an output track of the GPIF track, once its bars are read.
void importInstrumentAutomations(const std::vector<GpifSoundChange>& changes, json& outputTrack);

void limitSimultaneousDrumHits(GpifDocument& document, json& track);

// Refits a pitched output track onto its strings where notes share a string,
// have negative frets or sound below the last string.
void fitTrackStrings(GpifDocument& document, json& track);
// Folds the output tracks from index first on into one track; refuses a
// track with notes in more than two of their voices.
void mergeStaffTracks(json& tracks, std::size_t first, const GpifNode& gpifTrack);
inline constexpr const char* gpifTooManyVoices =
    "This GPIF instrument requires more than two independent voices";
json::iterator findBeatForOnBeatGrace(json::iterator first, json::iterator last, int tick);
void importTempoAutomations(const GpifNode& root, json& song);
void adjustGp8Levels(const GpifDocument& document, json& song);
// Gives a track that shares a channel with an earlier track of another sound
// (program, bank, mixer or channel pair) channels of its own; where none is
// free the file's channels stay and a notice says so.
void separateSharedChannels(GpifDocument& document, json& song);

} // namespace zoza::gp
