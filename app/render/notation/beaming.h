#pragma once

// Beams, stems and tuplet brackets of standard notation: which beats of a
// bar share a beam or a tuplet bracket, which way their stems point, and
// where stems end and beams run.
//
// Vertical positions are y below the staff's top line,
// y = (19 - (position + clefTranspose) x 0.5) x gap; the middle line lies at
// 2 x gap. Groups point into the bar they were made from and are valid while
// that bar is.

#include "bar_layout.h"
#include "compiled_score.h"

#include <map>
#include <vector>

namespace zoza {

// Beats of one bar in order.
using BeatGroup = std::vector<const Beat*>;
// A bar's groups: those of the first voice, then those of the second.
using BeatGroups = std::vector<BeatGroup>;

// The stem of one beat.
struct StemLine
{
    double headY = 0;    // the note head where the stem starts
    double stemEndY = 0; // the stem's free end
    bool up = false;

    bool operator==(const StemLine&) const = default;
};

// The stems of every beat of one beam group.
using BeamLines = FlatMap<const Beat*, StemLine>;

// The flags (or beams) of a note value: none for a quarter or longer, one
// for an eighth, two for a sixteenth...
int flagCount(int durationValue);

// 5.5 mm, and half a gap more for every flag beyond the second.
double stemLength(int durationValue, double gap);

// Runs of beamable beats (normal, with notes, eighth or shorter) that the
// time signature's beam groups, breaks and forced beams keep together.
// Groups of one beat are included.
BeatGroups beamGroups(const Bar& bar);

// Runs of tuplet beats that complete a tuplet.
BeatGroups tupletGroups(const Bar& bar);

// Whether the stems of a beam group point up.
bool stemsUp(const Track& track, const Bar& bar, const BeatGroup& group, double gap);

// The stem of a beat outside a beam group.
StemLine beatStem(const Track& track, const Bar& bar, const Beat& beat, double gap);

// The stems of a beam group, ending on one (possibly sloped) beam line;
// onset x positions come from the bar's layout. The second form adds the
// bar's x offset, which changes nothing since only differences of x count.
BeamLines beamLines(const Track& track, const Bar& bar, const BeatGroup& group, double gap, bool forceHorizontal,
                    const BarLayout& layout);
BeamLines beamLines(const Track& track, const Bar& bar, const BeatGroup& group, double gap, bool forceHorizontal,
                    const BarLayout& layout, double barX);

} // namespace zoza
