#pragma once

// The stages of the GPIF conversion, shared between its source files.

#include "internal/gpif_tree.h"

#include "zoza_json.h"

#include <map>
#include <set>
#include <vector>

namespace zoza::gp {

using json = zoza::Json;

// A Duration's length in ticks, never less than 1.
int gpifDurationTicks(const json& duration);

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

// Fills the output track's measures from the GPIF bars of its staff (bar
// column) and voice group.
void importGpifBars(GpifDocument& document, const json& measureHeaders, json& outputTrack, int barColumn,
                    int voiceGroup, const std::vector<int>& articulationMidiNotes);

json newMixTableChange();
// Program changes of the GPIF track's sound automations.
void importInstrumentAutomations(const GpifNode& gpifTrack, const json& measureHeaders, json& outputTrack);

void limitSimultaneousDrumHits(GpifDocument& document, json& track);

// Refits a pitched output track onto its strings where notes share a string,
// have negative frets or sound below the last string.
void fitTrackStrings(GpifDocument& document, json& track);
// Folds the output tracks from index first on into one track.
void mergeStaffTracks(json& tracks, std::size_t first, const GpifNode& gpifTrack);
json::iterator findBeatForOnBeatGrace(json::iterator first, json::iterator last, int tick);
void importTempoAutomations(const GpifNode& root, json& song);
void adjustGp8Levels(const GpifDocument& document, json& song);
// Gives a track that shares a channel with an earlier track of another sound
// (program, bank, mixer or channel pair) channels of its own; where none is
// free the file's channels stay and a notice says so.
void separateSharedChannels(GpifDocument& document, json& song);

} // namespace zoza::gp
