/*
 * Turns a score into the event sequence for a MIDI file. exportSequence sets the guitar velocities
 * on a playback copy, compiles it and then changes the sequence step by step. The order of the
 * steps matters: origins, made by the split, links sequence tracks back to score tracks for the
 * cleaning, drum mapping and track selection that follow.
 */
#include "midi_export.h"

#include "compiled_score.h"
#include "sequence.h"

#include <algorithm>

namespace zoza::midiExport {

namespace {

constexpr int kPinchVelocity = 127;
constexpr int kPalmMuteVelocity = 40;
constexpr int kNormalVelocity = 110;

// Removes the events the predicate picks, keeping the order of the rest.
template <typename Predicate>
void removeEvents(zoza::midi::Sequence& sequence, Predicate pick)
{
    sequence.events.erase(std::remove_if(sequence.events.begin(), sequence.events.end(), pick),
                          sequence.events.end());
}

} // namespace

void prepareZororoVelocities(zoza::Score& copy, const std::vector<TrackExportFlags>& flags)
{
    // Tracks beyond the end of the shorter list stay as they are.
    for (size_t t = 0; t < copy.tracks.size() && t < flags.size(); ++t) {
        zoza::Track& track = copy.tracks[t];
        if (!flags[t].guitar || track.isPercussionTrack)
            continue;
        for (zoza::Bar& bar : track.bars)
            for (zoza::Beat& beat : bar.beats)
                for (zoza::Note& note : beat.notes) {
                    if (note.type != zoza::NoteType::Normal)
                        continue;
                    // Pinch is tested before palm mute, so a note with both gets 127.
                    if (note.harmonicType == zoza::HarmonicType::Pinch) {
                        note.velocity = kPinchVelocity;
                        note.harmonicType = zoza::HarmonicType::None;
                    } else {
                        note.velocity = note.palmMute ? kPalmMuteVelocity : kNormalVelocity;
                    }
                    note.ghostNote = false;
                }
    }
}

zoza::midi::Sequence exportSequence(const zoza::Score& score, const std::vector<bool>& exportTicks,
                                    const std::vector<TrackExportFlags>& flags, const DrumMap* drumMap,
                                    bool splitUnmapped, bool includeMarkers,
                                    std::vector<InexactMeter>* inexactMeters)
{
    zoza::Score copy = zoza::midi::copyScoreForPlayback(score);
    // Velocities must be set before buildSequence compiles the copy.
    prepareZororoVelocities(copy, flags);
    zoza::midi::Sequence sequence = zoza::midi::buildSequence(copy, false);
    // Runs while the event tracks still match the indexes of `flags`; the split below adds tracks.
    removeEvents(sequence, [&](zoza::midi::Event& event) { return raiseZororoOctave(flags, event); });
    std::vector<int> origins = splitByProgram(sequence, score, flags);
    // Cleaning waits until after the split, which needs the program changes that cleaning removes.
    removeEvents(sequence,
                 [&](const zoza::midi::Event& event) { return isCleanedControlEvent(origins, flags, event); });
    if (drumMap && drumMap->count > 0)
        applyDrumMap(sequence, score, origins, *drumMap, splitUnmapped);
    // Selection renumbers the tracks, after which origins no longer matches them, so the steps
    // that use origins come first.
    selectExportTracks(sequence, origins, exportTicks);
    std::vector<InexactMeter> inexact = exportTempoMap(sequence, score, includeMarkers);
    if (inexactMeters)
        *inexactMeters = std::move(inexact);
    return sequence;
}

} // namespace zoza::midiExport
