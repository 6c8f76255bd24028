#pragma once

// Facts of a track that span beats and bars, kept per track by the page:
// which beats lie under a vibrato line (vibrato continues through tied
// notes) and which bars stand under an alternate-ending bracket. Also the
// comparisons that tell, when one bar is replaced by an edit, which of the
// page's derived data must be rebuilt.

#include "compiled_score.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zoza {

// A value per beat, looked up by the beat's address, held bar by bar: a
// bar's values are replaced together when the bar is.
class BeatFlags
{
public:
    // Makes room for `bars` bars, none of them held; the bars assigned next
    // are held once finishAssigning is called.
    void resize(size_t bars);
    void finishAssigning();
    // Holds the values of the beats of `bar` (index `index`), in beat order.
    void assignBar(size_t index, const Bar& bar, std::vector<std::uint16_t> values);
    // Drops the values of a bar: its beats are not held until it is
    // assigned again (the bar is about to be replaced).
    void forgetBar(size_t index);

    // The beat's value; std::out_of_range ("map::at") for a beat not held.
    std::uint16_t at(const Beat* beat) const;
    // The same for beat `beat` of `bar`, held as bar `index`, found without
    // a search.
    std::uint16_t at(size_t index, const Bar& bar, size_t beat) const;
    bool contains(const Beat* beat) const;
    // The beat's value, or `absent` for a beat not held.
    std::uint16_t valueOr(const Beat* beat, std::uint16_t absent) const;
    // Whether the beats of `bar` are held as bar `index`.
    bool holds(size_t index, const Bar& bar) const
    {
        return index < blockOf.size() && blockOf[index] == bar.beats.data() && !bar.beats.empty() &&
               values[index].size() >= bar.beats.size();
    }
    // The number of beats held.
    size_t size() const { return held; }
    // The values of a bar as assigned (empty when not held).
    const std::vector<std::uint16_t>& barValues(size_t index) const { return values.at(index); }

private:
    // The beats of one held bar, [first, last) in memory.
    struct Block
    {
        const Beat* first = nullptr;
        const Beat* last = nullptr;
        size_t bar = 0; // dropped: none
    };
    static constexpr size_t dropped = size_t(-1);
    const std::uint16_t* find(const Beat* beat) const;
    void removeBlock(size_t index);
    void mergeRecent();

    std::vector<std::vector<std::uint16_t>> values; // per bar
    std::vector<const Beat*> blockOf;              // per bar: its block's first beat, null none
    std::vector<char> inRecent;                    // per bar: its block is among `recent`
    // Blocks sorted by address; a replaced bar's block is marked dropped
    // (its memory may come back in a recent block) until the next merge.
    std::vector<Block> blocks;
    std::vector<Block> recent; // blocks of bars assigned since, unsorted
    size_t held = 0;
    bool assigning = false; // between resize and finishAssigning
};

// The vibrato of the notes still sounding as a bar begins, by voice and
// string: bit 2 x (17 x voice + string) note vibrato, the next bit beat
// vibrato.
using VibratoCarry = std::array<std::uint64_t, 2>;

struct TrackDecorations
{
    // Per beat of the track: low byte note vibrato, high byte beat (wide)
    // vibrato, each carried through tied notes.
    BeatFlags vibrato;
    // Per bar: the vibrato carried into it from the bars before.
    std::vector<VibratoCarry> carryIn;
    // Per bar: the alternative-ending mask of the bracket over it, 0 none.
    std::vector<int> voltaPerBar;
    // Per bar: the repeat marks the endings were worked out from (repeat
    // open, repeat close, alternatives).
    std::vector<std::array<int, 3>> repeatMarks;
    // Serial number of this record; a rebuilt record has a new one.
    std::uint64_t stamp = 0;
};

// Builds the decorations of a track with the given stamp.
TrackDecorations buildTrackDecorations(const Track& track, std::uint64_t stamp);

// Brings the decorations up to date after bar `bar` of the track was
// replaced (the bar count unchanged): its vibrato and that of the bars its
// tied notes carry into, and the alternate endings when the bar's repeat
// marks changed. Appends to `changed` every bar whose values changed; the
// record keeps its stamp.
void updateTrackDecorations(TrackDecorations& decorations, const Track& track, int bar, std::vector<int>& changed);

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
