/*
 * Turns a track and a tick into the sets of MIDI pitches to light. highlightPitches hands a
 * callback to visitHighlightedBeats, which finds the bar holding the tick and reports beats in two
 * layers; the callback sends each one through addBeatPitches and notePitch into the set of its
 * layer. The scale layer has no beats and is filled from the scalePitchClasses table instead. Bars
 * must be sorted by start, because the bar is found by binary search.
 */
#include "note_highlights.h"

#include <algorithm>

#include "compiled_score.h"
#include "music_libraries.h"

namespace {

// Takes the last bar that starts at or before the tick, then checks that the bar reaches it.
// *index is written on success only.
const zoza::Bar* barAt(const zoza::Track& track, long long tick, size_t* index)
{
    const auto after = std::upper_bound(track.bars.begin(), track.bars.end(), tick,
                                        [](long long t, const zoza::Bar& bar) { return t < bar.start; });
    if (after == track.bars.begin())
        return nullptr;
    const zoza::Bar& bar = *(after - 1);
    if (tick >= static_cast<long long>(bar.start) + bar.length)
        return nullptr;
    *index = size_t(after - 1 - track.bars.begin());
    return &bar;
}

} // namespace

int notePitch(const zoza::Track& track, int string, int fret, int type, int transposition)
{
    if (type == int(zoza::NoteType::None))
        return -1;
    // A dead note may lack a fret on a fretted track, since the maximum taken below lifts it to
    // the capo or the open string.
    if (fret < 0 && (type != int(zoza::NoteType::Dead) || track.isPercussionTrack))
        return -1;
    int pitch = 0;
    if (track.isPercussionTrack) {
        // A drum note's fret field holds its MIDI note number.
        pitch = fret;
    } else {
        if (string < 1 || size_t(string) > track.tuning.size())
            return -1;
        const int capo = std::max(track.offset, 0);
        // The short fifth string of a banjo lies outside a capo up to fret 4.
        const bool shortString = track.isBanjoTrack && track.stringCount == 5 && string == 5 && track.offset <= 4;
        // Frets count from the nut, not the capo: open string 64 with capo 2 gives 66 for fret 0
        // and 69 for fret 5, before transposition.
        const int effective = shortString ? std::max(fret, 0) : std::max(capo, fret);
        pitch = track.tuning[size_t(string - 1)] + effective + transposition;
    }
    return pitch >= 0 && pitch <= 127 ? pitch : -1;
}

void addBeatPitches(std::set<int>& into, const zoza::Track& track, const zoza::Beat& beat, int transposition)
{
    if (beat.status != zoza::BeatStatus::Normal)
        return;
    for (const zoza::Note& note : beat.notes) {
        const int pitch = notePitch(track, note.string, note.fret, int(note.type), transposition);
        if (pitch >= 0)
            into.insert(pitch);
    }
}

const std::vector<std::vector<int>>& scalePitchClasses()
{
    static const std::vector<std::vector<int>> table = [] {
        std::vector<std::vector<int>> classes;
        for (const zoza::ScaleDefinition& scale : zoza::scaleLibrary())
            classes.push_back(scale.degrees);
        return classes;
    }();
    return table;
}

bool visitHighlightedBeats(const zoza::Track& track, long long tick, int mode, bool sounding,
                           const std::function<void(const zoza::Beat& beat, bool context)>& visit)
{
    size_t barIndex = 0;
    const zoza::Bar* bar = barAt(track, tick, &barIndex);
    if (!bar)
        return false;
    const long long barEnd = static_cast<long long>(bar->start) + bar->length;

    for (const zoza::Beat& beat : bar->beats) {
        // The span is half-open, so of two adjoining beats only the later one is taken at their
        // common tick.
        const bool taken = sounding ? beat.start <= tick && tick < static_cast<long long>(beat.start) + beat.durationTicks
                                    : beat.start == tick;
        if (taken)
            visit(beat, false);
    }

    if (mode == highlightBeatAndBar) {
        // Beats already visited as the first layer come round again here with context true.
        for (const zoza::Beat& beat : bar->beats)
            if (beat.start < barEnd)
                visit(beat, true);
    } else if (mode == highlightBeatAndNext) {
        for (size_t i = barIndex; i < track.bars.size(); ++i) {
            const zoza::Bar& candidate = track.bars[i];
            const long long end = static_cast<long long>(candidate.start) + candidate.length;
            // Looks for the smallest later start, so beats need not be in order. A rest can be the
            // next beat and then adds no pitches.
            long long next = -1;
            for (const zoza::Beat& beat : candidate.beats)
                if (beat.status != zoza::BeatStatus::Empty && beat.start > tick && beat.start < end &&
                    (next < 0 || beat.start < next))
                    next = beat.start;
            if (next < 0)
                continue;
            for (const zoza::Beat& beat : candidate.beats)
                if (beat.start == next)
                    visit(beat, true);
            break;
        }
    }
    return true;
}

PitchHighlights highlightPitches(const zoza::Track& track, long long tick, int mode, int scaleRoot, int scaleIndex,
                                 bool sounding, int transposition)
{
    PitchHighlights result;
    const bool inBar = visitHighlightedBeats(track, tick, mode, sounding, [&](const zoza::Beat& beat, bool context) {
        addBeatPitches(context ? result.contextPitches : result.beatPitches, track, beat, transposition);
    });
    if (!inBar)
        return result;
    if (mode == highlightBeatAndScale) {
        const std::vector<std::vector<int>>& scales = scalePitchClasses();
        if (scaleIndex >= 0 && size_t(scaleIndex) < scales.size()) {
            const std::vector<int>& classes = scales[size_t(scaleIndex)];
            // Adding 120 keeps the remainder non-negative for roots up to 120: p = 0 with root 2
            // gives 118 % 12 = 10.
            for (int p = 0; p <= 127; ++p)
                if (std::find(classes.begin(), classes.end(), (p - scaleRoot + 120) % 12) != classes.end())
                    result.contextPitches.insert(p);
        }
    }
    return result;
}
