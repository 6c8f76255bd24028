/*
 * Works out, bar by bar, which beats of a track sound with vibrato and which alternate-ending mask
 * covers the bar, and repairs both after one bar is replaced. Ties hand vibrato across bar lines,
 * so a forward pass stores what enters each bar, and an update restarts from that stored state.
 * BeatFlags keeps the flags per bar and finds them by a beat's address; after resize it has to be
 * filled and closed with finishAssigning before such lookups work. The barChange functions compare
 * a bar with its replacement, to tell which derived data the swap touches.
 */
#include "track_decorations.h"

#include "layout_rules.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace zoza {

using namespace layout;

namespace {

// Strings 0 to 16 can carry vibrato; at two bits each they take 34 of the 64 bits of a voice's
// state.
constexpr int vibratoStrings = 17;

// The vibrato values of a bar's beats, given what the bars before carry
// into it; returns what it carries on.
VibratoCarry barVibrato(const Bar& bar, VibratoCarry open, std::vector<std::uint16_t>& values)
{
    values.clear();
    values.reserve(bar.beats.size());
    for (const Beat& beat : bar.beats) {
        std::uint64_t& state = open[beat.voice == 1 ? 1 : 0];
        // A rest ends what its voice was holding, so a tie after it inherits nothing.
        if (isRestBeat(beat))
            state = 0;
        bool noteVibrato = false, beatVibrato = false;
        for (const Note& note : beat.notes) {
            bool noteOn = note.vibrato;
            bool beatOn = beat.vibrato;
            // A note on a string outside the range still adds its own flags to the beat but
            // neither inherits nor carries on; shifting by its string number could leave the 64
            // bits.
            const bool known = note.string >= 0 && note.string < vibratoStrings;
            const int bit = known ? 2 * note.string : 0;
            // A tied note inherits both flags of the last note on its string. For string 2, bit is
            // 4: bit 4 holds the note vibrato, bit 5 the beat vibrato.
            if (isTieNote(note) && known) {
                noteOn = noteOn || ((state >> bit) & 1) != 0;
                beatOn = beatOn || ((state >> (bit + 1)) & 1) != 0;
            }
            // Both bits are overwritten even when they become 0, so an untied note without vibrato
            // ends the chain on its string.
            if (known)
                state = (state & ~(std::uint64_t(3) << bit)) | (std::uint64_t(noteOn) << bit) |
                        (std::uint64_t(beatOn) << (bit + 1));
            noteVibrato = noteVibrato || noteOn;
            beatVibrato = beatVibrato || beatOn;
        }
        // The low byte holds the note vibrato, the high byte the beat vibrato: 0x101 means both.
        values.push_back(std::uint16_t((noteVibrato ? 1 : 0) | (beatVibrato ? 0x100 : 0)));
    }
    return open;
}

// Alternate-ending brackets run from their bar to the bar that closes the
// repeat, unless another repeat or ending starts first.
std::vector<int> voltas(const Track& track)
{
    const size_t n = track.bars.size();
    std::vector<int> perBar(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int mask = track.bars[i].repeatAlternative;
        if (mask == 0)
            continue;
        // end stays n until a closing bar is found. The scan starts at the ending's own bar, which
        // may close the repeat itself. With mask 1 on bar 3 and a close on bar 4, both bars get 1;
        // if bar 4 opens a repeat instead, only bar 3 does.
        size_t end = n;
        for (size_t k = i; k < n; ++k) {
            const Bar& bar = track.bars[k];
            if (k > i && (bar.isRepeatOpen || bar.repeatAlternative != 0))
                break;
            if (bar.repeatClose >= 0) {
                end = k;
                break;
            }
        }
        if (end == n)
            perBar[i] = mask;
        else
            for (size_t k = i; k <= end; ++k)
                perBar[k] = mask;
    }
    return perBar;
}

// std::less gives a total order even for pointers into different arrays, which the built-in < does
// not guarantee; each bar's beats are a separate array.
bool blockBefore(const Beat* first, const Beat* beat)
{
    return std::less<const Beat*>()(first, beat);
}

} // namespace

// Empties everything and starts the filling phase, in which assignBar merely appends blocks. They
// are unsorted until finishAssigning, so the searches by address cannot be relied on before it.
void BeatFlags::resize(size_t bars)
{
    values.assign(bars, {});
    blockOf.assign(bars, nullptr);
    inRecent.assign(bars, 0);
    blocks.clear();
    recent.clear();
    held = 0;
    assigning = true;
}

void BeatFlags::finishAssigning()
{
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return blockBefore(a.first, b.first); });
    assigning = false;
}

// Takes the bar's block out of the lookup while leaving its values. The old beats are never read,
// only their addresses compared, so their storage may already be gone. index must be below the
// size given to resize.
void BeatFlags::removeBlock(size_t index)
{
    const Beat* first = blockOf[index];
    if (!first)
        return;
    if (inRecent[index]) {
        const auto it = std::find_if(recent.begin(), recent.end(), [&](const Block& b) { return b.bar == index; });
        if (it != recent.end()) {
            held -= size_t(it->last - it->first);
            recent.erase(it);
        }
    } else {
        const auto it = std::lower_bound(blocks.begin(), blocks.end(), first, [](const Block& block, const Beat* beat) {
            return blockBefore(block.first, beat);
        });
        if (it != blocks.end() && it->first == first && it->bar == index) {
            held -= size_t(it->last - it->first);
            // The entry is only marked: the sorted order survives and nothing has to be shifted.
            // mergeRecent erases it later.
            it->bar = dropped;
        }
    }
    blockOf[index] = nullptr;
    inRecent[index] = 0;
}

// Sorts just the few recent blocks and merges them into the sorted list, cheaper than sorting
// everything again. Dropped blocks go first, since a newer block may reuse their address and would
// then stand beside a stale twin.
void BeatFlags::mergeRecent()
{
    std::erase_if(blocks, [](const Block& block) { return block.bar == dropped; });
    const auto byAddress = [](const Block& a, const Block& b) { return blockBefore(a.first, b.first); };
    std::sort(recent.begin(), recent.end(), byAddress);
    const size_t middle = blocks.size();
    blocks.insert(blocks.end(), recent.begin(), recent.end());
    std::inplace_merge(blocks.begin(), blocks.begin() + std::ptrdiff_t(middle), blocks.end(), byAddress);
    for (const Block& block : recent)
        inRecent[block.bar] = 0;
    recent.clear();
}

// Replaces the bar's flags and records where its beats now lie. The block holds plain pointers
// into bar.beats, so it goes stale when that vector reallocates or dies; the bar then has to be
// assigned again or forgotten.
void BeatFlags::assignBar(size_t index, const Bar& bar, std::vector<std::uint16_t> barValues)
{
    removeBlock(index);
    values.at(index) = std::move(barValues);
    if (bar.beats.empty())
        return;
    const Block block{bar.beats.data(), bar.beats.data() + bar.beats.size(), index};
    blockOf[index] = block.first;
    held += bar.beats.size();
    if (assigning) {
        blocks.push_back(block);
        return;
    }
    // A bar replaced later waits among the recent blocks; a few dozen of
    // them are merged at once.
    recent.push_back(block);
    inRecent[index] = 1;
    if (recent.size() > 32)
        mergeRecent();
}

// An index out of range is ignored. The flags themselves stay in values, but no beat address leads
// to them any more.
void BeatFlags::forgetBar(size_t index)
{
    if (index < blockOf.size())
        removeBlock(index);
}

const std::uint16_t* BeatFlags::find(const Beat* beat) const
{
    const Block* found = nullptr;
    // upper_bound gives the first block starting after the beat, so the one before it is the only
    // sorted candidate. With blocks starting at 100 and 200, a beat at 150 steps back to 100 and
    // is then checked against that block's end.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), beat,
                               [](const Beat* b, const Block& block) { return blockBefore(b, block.first); });
    if (it != blocks.begin()) {
        --it;
        if (it->bar != dropped && std::less<const Beat*>()(beat, it->last))
            found = &*it;
    }
    // Blocks replaced since the last merge are unsorted and scanned one by one; assignBar keeps
    // them to 32 at most.
    if (!found)
        for (const Block& block : recent)
            if (!blockBefore(beat, block.first) && std::less<const Beat*>()(beat, block.last)) {
                found = &block;
                break;
            }
    if (!found)
        return nullptr;
    const std::vector<std::uint16_t>& barValues = values[found->bar];
    const size_t k = size_t(beat - found->first);
    return k < barValues.size() ? &barValues[k] : nullptr;
}

std::uint16_t BeatFlags::at(const Beat* beat) const
{
    const std::uint16_t* value = find(beat);
    if (!value)
        throw std::out_of_range("map::at");
    return *value;
}

// Needs no search, as the bar is known. The address check makes a copied or reallocated bar throw
// instead of reading flags recorded for other storage.
std::uint16_t BeatFlags::at(size_t index, const Bar& bar, size_t beat) const
{
    if (index >= blockOf.size() || blockOf[index] != bar.beats.data() || beat >= values[index].size() ||
        beat >= bar.beats.size())
        throw std::out_of_range("map::at");
    return values[index][beat];
}

bool BeatFlags::contains(const Beat* beat) const
{
    return find(beat) != nullptr;
}

std::uint16_t BeatFlags::valueOr(const Beat* beat, std::uint16_t absent) const
{
    const std::uint16_t* value = find(beat);
    return value ? *value : absent;
}

TrackDecorations buildTrackDecorations(const Track& track, std::uint64_t stamp)
{
    TrackDecorations decorations;
    decorations.stamp = stamp;
    const size_t n = track.bars.size();
    decorations.vibrato.resize(n);
    decorations.carryIn.assign(n, VibratoCarry{});
    VibratoCarry carry{};
    std::vector<std::uint16_t> values;
    for (size_t b = 0; b < n; ++b) {
        // Stored before the bar is evaluated, so that an update can start at any bar without
        // replaying those before it.
        decorations.carryIn[b] = carry;
        carry = barVibrato(track.bars[b], carry, values);
        decorations.vibrato.assignBar(b, track.bars[b], values);
    }
    decorations.vibrato.finishAssigning();
    decorations.voltaPerBar = voltas(track);
    decorations.repeatMarks.reserve(n);
    for (const Bar& bar : track.bars)
        decorations.repeatMarks.push_back({bar.isRepeatOpen ? 1 : 0, bar.repeatClose, bar.repeatAlternative});
    return decorations;
}

// Only the given bar may have been replaced since the last call. Indexes are appended to changed
// without clearing it, and a bar whose vibrato and ending both change appears twice.
void updateTrackDecorations(TrackDecorations& decorations, const Track& track, int bar, std::vector<int>& changed)
{
    const size_t n = track.bars.size();
    // A different bar count or an index out of range leaves nothing to repair from: all is rebuilt
    // under the old stamp and every bar reported.
    if (decorations.carryIn.size() != n || decorations.voltaPerBar.size() != n || bar < 0 || size_t(bar) >= n) {
        const std::uint64_t stamp = decorations.stamp;
        decorations = buildTrackDecorations(track, stamp);
        for (size_t b = 0; b < n; ++b)
            changed.push_back(int(b));
        return;
    }
    // From the replaced bar on, until what a bar carries on is what the
    // next bar was given before.
    std::vector<std::uint16_t> values;
    for (size_t b = size_t(bar); b < n; ++b) {
        const VibratoCarry carry = barVibrato(track.bars[b], decorations.carryIn[b], values);
        // Has to come before assignBar, which overwrites the values compared here.
        if (values != decorations.vibrato.barValues(b))
            changed.push_back(int(b));
        // Done even when the flags are equal, because the replaced bar's beats lie at new
        // addresses.
        decorations.vibrato.assignBar(b, track.bars[b], values);
        // Say bar 4 gains vibrato on a string, bar 5 ties it and bar 6 strikes that string anew:
        // bars 4 and 5 change, bar 6 carries on what it did before, and the loop stops there.
        if (b + 1 == n || decorations.carryIn[b + 1] == carry)
            break;
        decorations.carryIn[b + 1] = carry;
    }
    // The endings are worked out again when the bar's repeat marks changed.
    const Bar& replaced = track.bars[size_t(bar)];
    const std::array<int, 3> marks{replaced.isRepeatOpen ? 1 : 0, replaced.repeatClose, replaced.repeatAlternative};
    if (decorations.repeatMarks.size() == n && decorations.repeatMarks[size_t(bar)] == marks)
        return;
    std::vector<int> perBar = voltas(track);
    for (size_t b = 0; b < n; ++b)
        if (perBar[b] != decorations.voltaPerBar[b])
            changed.push_back(int(b));
    decorations.voltaPerBar = std::move(perBar);
    decorations.repeatMarks.assign(n, {});
    for (size_t b = 0; b < n; ++b)
        decorations.repeatMarks[b] = {track.bars[b].isRepeatOpen ? 1 : 0, track.bars[b].repeatClose,
                                      track.bars[b].repeatAlternative};
}

// Returns the most ticks that grace notes played before the beat take ahead of the bar's start, 0
// when there are none. Only beats on the bar's first tick count.
int graceLeadIn(const Bar& bar)
{
    int lead = 0;
    for (const Beat& beat : bar.beats) {
        if (beat.start != bar.start || !isNormalBeat(beat))
            continue;
        for (const Note& note : beat.notes) {
            if (isEmptyNote(note) || isTieNote(note) || !note.grace || note.grace->isOnBeat)
                continue;
            int ticks;
            if (beat.durationTicks < 4) {
                ticks = 1;
            } else {
                const int d = note.grace->duration > 0 ? ticksPerWhole / note.grace->duration : beat.durationTicks;
                // A grace note takes at most half its beat: on a beat of 960 ticks, d = 120 stays
                // 120 while d = 640 becomes 480. Without a duration d is the whole beat, so half
                // is taken; a d of 0 is raised to 1.
                ticks = d <= beat.durationTicks / 2 ? std::max(d, 1) : beat.durationTicks / 2;
            }
            lead = std::max(lead, ticks);
        }
    }
    return lead;
}

namespace barChange {

namespace {

// Index of every beat within its voice, in bar order.
std::vector<int> voiceIndexes(const Bar& bar)
{
    // Voices count separately: beats of voices 0, 1, 0, 1 get 0, 0, 1, 1.
    std::vector<int> indexes;
    indexes.reserve(bar.beats.size());
    int counts[2] = {0, 0};
    for (const Beat& beat : bar.beats)
        indexes.push_back(counts[beat.voice == 1 ? 1 : 0]++);
    return indexes;
}

// Widened before adding, so that start plus length cannot overflow int.
long long barEnd(const Bar& bar)
{
    return (long long)bar.start + bar.length;
}

using MixEntry = std::tuple<int, int, int, const Json*>;

// The entries point into the bar's own beats and are valid only while it lives unchanged. Beats
// starting at or past the bar's end are left out.
std::vector<MixEntry> mixChanges(const Bar& bar)
{
    std::vector<MixEntry> list;
    const std::vector<int> indexes = voiceIndexes(bar);
    for (size_t i = 0; i < bar.beats.size(); ++i) {
        const Beat& beat = bar.beats[i];
        if (beat.mixTableChange.is_object() && beat.start < barEnd(bar))
            list.emplace_back(indexes[i], beat.start, beat.voice, &beat.mixTableChange);
    }
    return list;
}

// Covers just the beats without a mix-table object; those with one are compared by mixChanges.
std::vector<std::pair<int, int>> beatTempos(const Bar& bar)
{
    std::vector<std::pair<int, int>> list;
    for (const Beat& beat : bar.beats)
        if (!beat.mixTableChange.is_object() && beat.mixTempo > 0 && beat.start < barEnd(bar))
            list.emplace_back(beat.start, beat.mixTempo);
    return list;
}

auto rhythm(const Bar& bar)
{
    std::vector<std::tuple<int, int, bool, int, int, int, int>> list;
    for (const Beat& beat : bar.beats)
        if (!isEmptyBeat(beat))
            list.emplace_back(beat.tupletTimes, beat.tupletEnters, beat.isDotted, beat.durationValue,
                              beat.durationTicks, beat.start, beat.voice);
    return list;
}

// Start ticks of the first voice's beats with at least one untied note; a beat made only of ties
// is left out.
std::vector<int> soundingBeats(const Bar& bar)
{
    std::vector<int> list;
    for (const Beat& beat : bar.beats)
        if (beat.voice == 0 && isNormalBeat(beat) &&
            std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return !isTieNote(n); }))
            list.push_back(beat.start);
    return list;
}

} // namespace

// Compares the mix-table contents, not the pointers, which differ between two bars even when their
// contents are equal.
bool mixChanged(const Bar& current, const Bar& replacement)
{
    const auto a = mixChanges(current);
    const auto b = mixChanges(replacement);
    return !std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MixEntry& x, const MixEntry& y) {
        return std::get<0>(x) == std::get<0>(y) && std::get<1>(x) == std::get<1>(y) &&
               std::get<2>(x) == std::get<2>(y) && *std::get<3>(x) == *std::get<3>(y);
    });
}

bool beatTempoChanged(const Bar& current, const Bar& replacement)
{
    return beatTempos(current) != beatTempos(replacement);
}

// Repeats and directions count only for the first track; start, length, triplet feel and grace
// lead-in count for every track.
bool timingChanged(const Bar& current, const Bar& replacement, bool firstTrack)
{
    const bool placeChanged = current.start != replacement.start || current.length != replacement.length;
    if (firstTrack &&
        (placeChanged || current.isRepeatOpen != replacement.isRepeatOpen ||
         current.repeatClose != replacement.repeatClose ||
         current.repeatAlternative != replacement.repeatAlternative || current.direction != replacement.direction ||
         current.fromDirection != replacement.fromDirection))
        return true;
    if (current.tripletFeel != replacement.tripletFeel)
        return true;
    // The feel is the same in both bars here, and the rhythm matters only when there is one. A
    // moved bar needs no comparison, as the next test reports it anyway.
    if (current.tripletFeel != TripletFeel::None && current.start == replacement.start && rhythm(current) != rhythm(replacement))
        return true;
    if (placeChanged)
        return true;
    return graceLeadIn(current) != graceLeadIn(replacement);
}

bool lyricBeatsChanged(const Bar& current, const Bar& replacement)
{
    return soundingBeats(current) != soundingBeats(replacement);
}

} // namespace barChange

} // namespace zoza
