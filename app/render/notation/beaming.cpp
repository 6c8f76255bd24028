/*
 * Groups a bar's beats under beams and tuplet brackets, and works out where the stems and the
 * beam's edge run. beamGroups and tupletGroups split the beats of voices 0 and 1 into runs of
 * pointers into bar.beats, so the groups hold only while that vector stays unchanged. A beam group
 * then goes to beamLines, which takes one direction for all its stems from stemsUp and levels
 * their ends onto one line; beatStem serves a beat by itself. Y grows downward from the top staff
 * line, with the middle line at 2 * gap.
 */
#include "beaming.h"

#include "layout_rules.h"
#include "small_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

namespace zoza {

using namespace layout;

namespace {

constexpr int eighth = ticksPerQuarter / 2;

// The beat of the time signature: a dotted quarter in x/8 times that count
// in threes, else a quarter.
long long beatUnit(const Bar& bar)
{
    // 6/8 and 3/8 give three eighths; 5/8 and 4/4 give a quarter.
    return bar.denominator == 8 && bar.numerator % 3 == 0 ? 3 * eighth : ticksPerQuarter;
}

bool beamable(const Beat& beat)
{
    return isNormalBeat(beat) && !beat.notes.empty() && beat.durationValue >= 8;
}

// The beam slot of a beat: the index of the time signature's beam group
// (in eighths) that holds it, or past the listed groups a negative number
// per beat unit counted from the bar start.
long long beamSlot(const Bar& bar, const Beat& beat)
{
    const long long offset = (long long)beat.start - bar.start;
    long long end = 0;
    long long index = 0;
    for (int eighths : bar.beams) {
        // A group of no length is passed over without taking an index. With beams {2, 2}, offsets
        // of 0 and 1 eighths fall in slot 0, 2 and 3 in slot 1.
        if (eighths <= 0)
            continue;
        end += (long long)eighth * eighths;
        if (end > offset)
            return index;
        ++index;
    }
    const long long unit = beatUnit(bar);
    // Division rounds toward zero, so a negative offset is rounded down by hand: one tick before
    // the bar gives -1, not 0.
    const long long q = offset >= 0 ? offset / unit : -((-offset + unit - 1) / unit);
    // Past the listed groups q is 0 or more, so the result is negative and can't equal a group's
    // index.
    return -1 - q;
}

struct HeadRange
{
    double highest = 0; // smallest y
    double lowest = 0;  // largest y
    double sum = 0;
    int count = 0;
};

HeadRange headRange(const Track& track, const Bar& bar, const Beat& beat, double gap)
{
    HeadRange r;
    // Without notes the stem is reckoned from the whole staff, and count stays 0 so that callers
    // can avoid dividing by it.
    if (beat.notes.empty()) {
        r.highest = 0;
        r.lowest = 4 * gap;
        return r;
    }
    r.highest = std::numeric_limits<double>::infinity();
    r.lowest = -std::numeric_limits<double>::infinity();
    for (const Note& note : beat.notes) {
        const double y = noteStaffY(track, note, bar.keySignature, gap);
        r.highest = std::min(r.highest, y);
        r.lowest = std::max(r.lowest, y);
        r.sum += y;
        ++r.count;
    }
    return r;
}

// The stem starts at the head farthest from its tip and gets its full length beyond the nearest
// one, so a chord's spread adds to it.
StemLine stemFor(const HeadRange& heads, bool up, int durationValue, double gap)
{
    const double length = stemLength(durationValue, gap);
    if (up)
        return {heads.lowest, heads.highest - length, true};
    return {heads.highest, heads.lowest + length, false};
}

double onsetOf(const BarLayout& layout, int tick)
{
    const auto it = layout.onsetX.find(tick);
    if (it != layout.onsetX.end())
        return it->second;
    // A beat without an onset of its own (not expected) takes the one before.
    auto after = layout.onsetX.upper_bound(tick);
    // With no onset at or before the tick there is nothing for std::prev to step back to.
    if (after == layout.onsetX.begin())
        return layout.contentStart;
    return std::prev(after)->second;
}

} // namespace

// Values below 4 count as 4 and give 0; 8 gives 1, 16 gives 2, and 12 rounds down to 1.
int flagCount(int durationValue)
{
    // The whole part of log2 of value / 4, without a call into the maths
    // library for every note.
    return std::bit_width(unsigned(std::max(durationValue, 4) / 4)) - 1;
}

double stemLength(int durationValue, double gap)
{
    const double flags = flagCount(durationValue);
    // Up to two flags share the base length; 32nds (three flags) add half a gap, 64ths a whole
    // one.
    return mm(5.5) + 0.5 * gap * std::max(0.0, flags - 2);
}

// A group may hold a single beat. Beats are taken in the bar's stored order, and one that can't be
// beamed, such as a rest, ends its voice's group.
BeatGroups beamGroups(const Bar& bar)
{
    BeatGroups groups;
    for (int voice = 0; voice < 2; ++voice) {
        BeatGroup current;
        for (const Beat& beat : bar.beats) {
            if (beat.voice != voice)
                continue;
            if (!beamable(beat)) {
                if (!current.empty())
                    groups.push_back(std::move(current));
                current.clear();
                continue;
            }
            if (!current.empty()) {
                const Beat& previous = *current.back();
                const bool contiguous = (long long)previous.start + previous.durationTicks == beat.start;
                const bool sameSlot = beamSlot(bar, previous) == beamSlot(bar, beat);
                // forceBeam joins beats across a slot boundary, but not over a gap in time or
                // against breakBeam.
                if (beat.breakBeam || !contiguous || (!sameSlot && !beat.forceBeam)) {
                    groups.push_back(std::move(current));
                    current.clear();
                }
            }
            // Room for a beam's usual few beats at once.
            if (current.capacity() == 0)
                current.reserve(8);
            current.push_back(&beat);
        }
        if (!current.empty())
            groups.push_back(std::move(current));
    }
    return groups;
}

BeatGroups tupletGroups(const Bar& bar)
{
    const long long unit = beatUnit(bar);
    BeatGroups groups;
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<const Beat*> beats;
        beats.reserve(bar.beats.size());
        for (const Beat& beat : bar.beats)
            if (beat.voice == voice)
                beats.push_back(&beat);
        // Each beat is compared only with the one before it, so they must come in time order.
        sortStable(beats.begin(), beats.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });

        BeatGroup current;
        long long g = 0, m = 0, s = 0;
        auto close = [&] {
            if (!current.empty())
                groups.push_back(std::move(current));
            current.clear();
            g = m = s = 0;
        };
        for (const Beat* beat : beats) {
            if (isEmptyBeat(*beat) || !isTupletBeat(*beat)) {
                close();
                continue;
            }
            if (!current.empty()) {
                const Beat& last = *current.back();
                if ((long long)last.start + last.durationTicks != beat->start ||
                    last.tupletEnters != beat->tupletEnters || last.tupletTimes != beat->tupletTimes)
                    close();
            }
            current.push_back(beat);
            // The written length, doubled so that a dot's half stays whole: 2 parts plain, 3
            // dotted.
            const long long w = beat->durationValue > 0 ? (ticksPerWhole / beat->durationValue) * (beat->isDotted ? 3 : 2) : 0;
            g = std::gcd(g, w);
            m = std::max(m, w);
            s += w;
            if (current.size() >= 2) {
                const long long e = beat->tupletEnters;
                const long long o = (long long)beat->start + beat->durationTicks - bar.start;
                const long long step = g * e;
                // The lengths must fill a multiple of tupletEnters of their common unit. The step
                // is 0 when no beat has a length, and the test before % avoids dividing by it.
                bool complete = step > 0 && s % step == 0;
                // Off a beat boundary, the group waits for tupletEnters of its longest value. A
                // triplet quarter and eighth weigh 2u and u: the sum 3u closes the group on a
                // beat, but elsewhere it runs on to 6u.
                if (complete && !(o > 0 && o % unit == 0))
                    complete = s >= e * m;
                if (complete)
                    close();
            }
        }
        // What is still open at the end of the voice is kept as a group, complete or not.
        close();
    }
    return groups;
}

// The first beat with a direction of its own decides for the whole group, then the voice when the
// bar has two, then the heads.
bool stemsUp(const Track& track, const Bar& bar, const BeatGroup& group, double gap)
{
    for (const Beat* beat : group)
        if (beat->beamDirection != VoiceDirection::Automatic)
            return beat->beamDirection == VoiceDirection::Up;
    if (hasSecondVoice(bar))
        return group.empty() || group.front()->voice == 0;
    if (group.empty())
        return false;
    double below = -std::numeric_limits<double>::infinity(); // farthest below the middle line
    double above = -std::numeric_limits<double>::infinity(); // farthest above it
    double signedSquares = 0;
    for (const Beat* beat : group) {
        for (const Note& note : beat->notes) {
            const double b = noteStaffY(track, note, bar.keySignature, gap) - 2 * gap;
            below = std::max(below, b);
            above = std::max(above, -b);
            signedSquares += b * std::abs(b);
        }
    }
    // The farthest head wins, and the stems point from it back toward the middle line.
    if (below - above > 0.001)
        return true;
    if (above - below > 0.001)
        return false;
    // On a tie all heads weigh in by squared distance: 3, -3 and 1 sum to 1, so the stems go up. A
    // sum of 0 sends them down.
    return signedSquares > 0;
}

// Judges by the mean head height, not by the farthest head as stemsUp does; a mean on the middle
// line points up.
StemLine beatStem(const Track& track, const Bar& bar, const Beat& beat, double gap)
{
    const HeadRange heads = headRange(track, bar, beat, gap);
    bool up;
    if (beat.beamDirection != VoiceDirection::Automatic)
        up = beat.beamDirection == VoiceDirection::Up;
    else if (hasSecondVoice(bar))
        up = beat.voice == 0;
    else if (heads.count == 0)
        up = true;
    else
        up = heads.sum / heads.count >= 2 * gap;
    return stemFor(heads, up, beat.durationValue, gap);
}

BeamLines beamLines(const Track& track, const Bar& bar, const BeatGroup& group, double gap, bool forceHorizontal,
                    const BarLayout& layout, double barX)
{
    BeamLines lines;
    if (group.empty())
        return lines;
    const bool up = stemsUp(track, bar, group, gap);
    const size_t n = group.size();
    lines.reserve(n);
    std::vector<StemLine> stems(n);
    std::vector<double> highest(n), xs(n);
    for (size_t i = 0; i < n; ++i) {
        const HeadRange heads = headRange(track, bar, *group[i], gap);
        stems[i] = stemFor(heads, up, group[i]->durationValue, gap);
        highest[i] = heads.highest;
        xs[i] = barX + onsetOf(layout, group[i]->start);
    }

    double slope = 0;
    bool monotonic = true;
    int direction = 0;
    // Equal neighbours don't count as a turn. Heads that both rise and fall leave the beam
    // horizontal.
    for (size_t i = 1; i < n && monotonic; ++i) {
        const double d = highest[i] - highest[i - 1];
        const int sign = d > 0.001 ? 1 : (d < -0.001 ? -1 : 0);
        if (sign != 0) {
            if (direction != 0 && sign != direction)
                monotonic = false;
            direction = sign;
        }
    }
    if (!forceHorizontal && n > 1 && monotonic) {
        slope = (stems[n - 1].stemEndY - stems[0].stemEndY) / double(n - 1);
        const double span = xs[n - 1] - xs[0];
        if (span > 1)
            slope /= span;
        // The beam climbs or falls at most 15 px over 100 px.
        slope = std::clamp(slope, -0.15, 0.15);
    }

    double anchor = up ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
        // Each stem end is carried back along the slope to the first beat's x, where they can be
        // compared. The outermost one places the beam, so stems are only lengthened: level upward
        // ends at -20, -24 and -22 all move to -24.
        const double a = stems[i].stemEndY - (xs[i] - xs[0]) * slope;
        anchor = up ? std::min(anchor, a) : std::max(anchor, a);
    }
    for (size_t i = 0; i < n; ++i) {
        stems[i].stemEndY = anchor + (xs[i] - xs[0]) * slope;
        lines[group[i]] = stems[i];
    }
    return lines;
}

// barX shifts every x alike and only their differences enter the result, so 0 serves here.
BeamLines beamLines(const Track& track, const Bar& bar, const BeatGroup& group, double gap, bool forceHorizontal,
                    const BarLayout& layout)
{
    return beamLines(track, bar, group, gap, forceHorizontal, layout, 0.0);
}

} // namespace zoza
