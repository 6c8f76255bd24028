#pragma once

// Facts of a track that span beats and bars, kept per track by the page:
// which beats lie under a vibrato line (vibrato continues through tied
// notes) and which bars stand under an alternate-ending bracket. Also the
// comparisons that tell, when one bar is replaced by an edit, which of the
// page's derived data must be rebuilt.

#include "compiled_score.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zoza {

// A value per beat, looked up by the beat's address: built once in any
// order, then sorted.
class BeatFlags
{
public:
    void reserve(size_t n) { entries.reserve(n); }
    void add(const Beat* beat, std::uint16_t value) { entries.emplace_back(beat, value); }
    void sort();

    // The beat's value; std::out_of_range ("map::at") for a beat not held.
    std::uint16_t at(const Beat* beat) const;
    bool contains(const Beat* beat) const;
    size_t size() const { return entries.size(); }

private:
    std::vector<std::pair<const Beat*, std::uint16_t>> entries;
};

struct TrackDecorations
{
    // Per beat of the track: low byte note vibrato, high byte beat (wide)
    // vibrato, each carried through tied notes.
    BeatFlags vibrato;
    // Per bar: the alternative-ending mask of the bracket over it, 0 none.
    std::vector<int> voltaPerBar;
    // Serial number of this record; a rebuilt record has a new one.
    std::uint64_t stamp = 0;
};

// Builds the decorations of a track with the given stamp.
TrackDecorations buildTrackDecorations(const Track& track, std::uint64_t stamp);

// The comparisons of a bar before and after an edit.
namespace barChange {

// The bars' mix-table changes differ (beat, tick, voice or content).
bool mixChanged(const Bar& current, const Bar& replacement);
// The tempos of beats without a mix-table object differ.
bool beatTempoChanged(const Bar& current, const Bar& replacement);
// The bar's timing for playback differs; repeat marks and directions count
// only on the first track.
bool timingChanged(const Bar& current, const Bar& replacement, bool firstTrack);
// The start ticks of the beats that take lyric syllables differ.
bool lyricBeatsChanged(const Bar& current, const Bar& replacement);

} // namespace barChange

// Ticks that grace notes before the bar's first beat take from it: for each
// plain note of a normal beat at the bar's start with a grace note played
// before the beat, 1 for a beat shorter than 4 ticks, else the grace's
// length limited to half the beat (at least 1); the largest of them.
int graceLeadIn(const Bar& bar);

} // namespace zoza
