#pragma once

// What the painter needs of a bar of standard notation: the stems, beam
// groups and tuplet groups of its beats (BarNotation, cached per bar by the
// page), and the order and side of a beat's note heads (clustered heads a
// second apart go to the other side of the stem).

#include "bar_layout.h"
#include "beaming.h"
#include "compiled_score.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zoza {

struct BarNotation
{
    FlatMap<const Beat*, StemLine> stems; // every beat with notes
    FlatSet<const Beat*> beamedBeats;     // beats in a beam group of two or more
    BeatGroups beamGroups;
    BeatGroups tupletGroups;
    std::vector<const Beat*> beats; // beats with content, stable-sorted by start
};

// Builds the notation of a bar; beams are flat with forceHorizontal.
BarNotation buildBarNotation(const Track& track, const Bar& bar, const BarLayout& layout, double gap,
                             bool forceHorizontal);

// A note head and its y below the staff's top line.
using NoteHeadLine = std::pair<double, const Note*>;

// The beat's note heads from the highest down; on a percussion track
// heads at one height put the higher string number first.
std::vector<NoteHeadLine> noteHeadLines(const Track& track, const Bar& bar, const Beat& beat, double lineGap);

struct NoteHeadLayout
{
    const Note* stemNote = nullptr; // the undisplaced head nearest the stem's base
    const Note* baseNote = nullptr; // at the stem's base, the highest string number
    FlatMap<const Note*, bool> displaced; // drawn on the other side of the stem
};

NoteHeadLayout noteHeadLayout(const Track& track, const Bar& bar, const Beat& beat, double lineGap, bool stemUp);
// The same, from the beat's note heads as noteHeadLines gives them.
NoteHeadLayout noteHeadLayout(const std::vector<NoteHeadLine>& lines, double lineGap, bool stemUp);

} // namespace zoza
