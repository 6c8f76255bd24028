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

bool beatBefore(const std::pair<const Beat*, std::uint16_t>& entry, const Beat* beat)
{
    return std::less<const Beat*>()(entry.first, beat);
}

} // namespace

void BeatFlags::sort()
{
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::less<const Beat*>()(a.first, b.first); });
}

std::uint16_t BeatFlags::at(const Beat* beat) const
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), beat, beatBefore);
    if (it == entries.end() || it->first != beat)
        throw std::out_of_range("map::at");
    return it->second;
}

bool BeatFlags::contains(const Beat* beat) const
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), beat, beatBefore);
    return it != entries.end() && it->first == beat;
}

TrackDecorations buildTrackDecorations(const Track& track, std::uint64_t stamp)
{
    TrackDecorations decorations;
    decorations.stamp = stamp;
    size_t beats = 0;
    for (const Bar& bar : track.bars)
        beats += bar.beats.size();
    decorations.vibrato.reserve(beats);

    // Vibrato of the notes still sounding, by voice and string: (note
    // vibrato, beat vibrato); a string without a sounding note holds
    // (false, false).
    constexpr int strings = 17;
    std::pair<bool, bool> open[2][strings] = {};
    for (const Bar& bar : track.bars) {
        for (const Beat& beat : bar.beats) {
            const int voice = beat.voice == 1 ? 1 : 0;
            if (isRestBeat(beat))
                std::fill(std::begin(open[voice]), std::end(open[voice]), std::pair{false, false});
            bool noteVibrato = false, beatVibrato = false;
            for (const Note& note : beat.notes) {
                std::pair<bool, bool> pair{note.vibrato, beat.vibrato};
                const bool known = note.string >= 0 && note.string < strings;
                if (isTieNote(note) && known) {
                    const std::pair<bool, bool> before = open[voice][note.string];
                    pair = {before.first || note.vibrato, before.second || beat.vibrato};
                }
                if (known)
                    open[voice][note.string] = pair;
                noteVibrato = noteVibrato || pair.first;
                beatVibrato = beatVibrato || pair.second;
            }
            decorations.vibrato.add(&beat, std::uint16_t((noteVibrato ? 1 : 0) | (beatVibrato ? 0x100 : 0)));
        }
    }
    decorations.vibrato.sort();

    // Alternate-ending brackets run from their bar to the bar that closes
    // the repeat, unless another repeat or ending starts first.
    const size_t n = track.bars.size();
    decorations.voltaPerBar.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int mask = track.bars[i].repeatAlternative;
        if (mask == 0)
            continue;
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
            decorations.voltaPerBar[i] = mask;
        else
            for (size_t k = i; k <= end; ++k)
                decorations.voltaPerBar[k] = mask;
    }
    return decorations;
}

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
    std::vector<int> indexes;
    indexes.reserve(bar.beats.size());
    int counts[2] = {0, 0};
    for (const Beat& beat : bar.beats)
        indexes.push_back(counts[beat.voice == 1 ? 1 : 0]++);
    return indexes;
}

long long barEnd(const Bar& bar)
{
    return (long long)bar.start + bar.length;
}

using MixEntry = std::tuple<int, int, int, const Json*>;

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
