/*
 * Works out a bar's stems and groups once for the painter, and the side of the stem on which each
 * head of a beat goes. buildBarNotation forms the beam groups first, because they decide which
 * beats get a stem of their own and which take the one their beam gives them. noteHeadLayout
 * depends on the order noteHeadLines produces: y ascending, so neighbours in the list are
 * neighbours on the staff.
 */
#include "bar_notation.h"

#include "layout_rules.h"
#include "small_sort.h"

#include <algorithm>
#include <cmath>

namespace zoza {

using namespace layout;

BarNotation buildBarNotation(const Track& track, const Bar& bar, const BarLayout& layout, double gap,
                             bool forceHorizontal)
{
    BarNotation notation;
    notation.beamGroups = beamGroups(bar);
    notation.tupletGroups = tupletGroups(bar);
    for (const BeatGroup& group : notation.beamGroups)
        if (group.size() >= 2)
            for (const Beat* beat : group)
                notation.beamedBeats.insert(beat);
    // A beamed beat's stem is the beam's: its own is not worked out.
    notation.stems.reserve(bar.beats.size());
    for (const Beat& beat : bar.beats) {
        if (isEmptyBeat(beat))
            continue;
        // The address points into bar.beats, so the notation holds only while that container keeps
        // its elements in place.
        notation.beats.push_back(&beat);
        if (!beat.notes.empty() && !notation.beamedBeats.count(&beat))
            notation.stems[&beat] = beatStem(track, bar, beat, gap);
    }
    // Stable, so beats with the same start keep the bar's order.
    sortStable(notation.beats.begin(), notation.beats.end(),
                     [](const Beat* a, const Beat* b) { return a->start < b->start; });
    for (const BeatGroup& group : notation.beamGroups) {
        if (group.size() < 2)
            continue;
        for (const auto& [beat, stem] : beamLines(track, bar, group, gap, forceHorizontal, layout))
            notation.stems[beat] = stem;
    }
    return notation;
}

std::vector<NoteHeadLine> noteHeadLines(const Track& track, const Bar& bar, const Beat& beat, double lineGap)
{
    std::vector<NoteHeadLine> lines;
    lines.reserve(beat.notes.size());
    for (const Note& note : beat.notes)
        lines.emplace_back(noteStaffY(track, note, bar.keySignature, lineGap), &note);
    const bool percussion = track.isPercussionTrack;
    sortStable(lines.begin(), lines.end(), [percussion](const NoteHeadLine& a, const NoteHeadLine& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return percussion && a.second->string > b.second->string;
    });
    return lines;
}

NoteHeadLayout noteHeadLayout(const Track& track, const Bar& bar, const Beat& beat, double lineGap, bool stemUp)
{
    return noteHeadLayout(noteHeadLines(track, bar, beat, lineGap), lineGap, stemUp);
}

NoteHeadLayout noteHeadLayout(const std::vector<NoteHeadLine>& lines, double lineGap, bool stemUp)
{
    NoteHeadLayout layout;
    if (lines.empty())
        return layout;
    layout.displaced.reserve(lines.size());

    // Clusters of heads a second apart alternate sides from their anchor,
    // the note on the highest string number.
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = start + 1;
        // Each head is compared with the one before it, so a cluster can be taller than the limit:
        // with lineGap 10 the limit is 6, and heads at 0, 5 and 10 form one cluster.
        while (end < lines.size() && lines[end].first - lines[end - 1].first <= 0.6 * lineGap)
            ++end;
        size_t anchor = start;
        for (size_t i = start; i < end; ++i)
            if (lines[i].second->string > lines[anchor].second->string)
                anchor = i;
        // Parity of the distance from the anchor: with the anchor in the middle of three heads,
        // the outer two are displaced. The anchor itself never is, so each cluster leaves a
        // candidate for stemNote.
        for (size_t i = start; i < end; ++i)
            layout.displaced[lines[i].second] = (i > anchor ? i - anchor : anchor - i) % 2 == 1;
        start = end;
    }

    // y grows downwards, so the last line is the lowest head, where an upward stem starts.
    const double base = stemUp ? lines.back().first : lines.front().first;
    double nearest = 0;
    for (const auto& [y, note] : lines) {
        if (layout.displaced[note])
            continue;
        const double distance = std::abs(y - base);
        if (!layout.stemNote || distance < nearest ||
            (distance == nearest && note->string > layout.stemNote->string)) {
            layout.stemNote = note;
            nearest = distance;
        }
    }
    // Unlike stemNote, baseNote may be a displaced head. The exact comparison works because base
    // was copied from this list.
    for (const auto& [y, note] : lines)
        if (y == base && (!layout.baseNote || note->string > layout.baseNote->string))
            layout.baseNote = note;
    return layout;
}

} // namespace zoza
