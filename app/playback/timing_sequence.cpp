/*
 * Works out when the bars of a score are played, at what tempo and with which swing, without
 * making events. Repeats are expanded first, then the played bars are laid end to end behind a
 * lead-in for grace notes. Tempo steps and swing pairs are gathered once by score tick and moved
 * to the timeline for each pass of a bar, so a repeated bar brings its own along again. Within a
 * bar the swing points must be stored before the tempo steps, because those steps are placed
 * through them.
 */
#include "timing_sequence.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "repeat_expansion.h"
#include "internal/swing_pairs.h"
#include "internal/track_compiler_internal.h"
#include "compiled_score.h"
#include "mix_automation.h"

namespace zoza::midi {

namespace {

struct TempoStep {
    long long tick = 0; // score tick
    int bpm = 120;
};

// Rounds to a whole tempo and never goes below 1, so a lane value of 0 still gives a usable one.
int bpmOf(double value)
{
    return std::max(1, roundHalfAway(value));
}

// Flattens the lane into whole-bpm steps in score ticks, ascending up to lastEnd. A point without
// duration gives one step, a point with duration gives a staircase.
std::vector<TempoStep> tempoSteps(const zoza::AutomationLane& lane, long long lastEnd)
{
    std::vector<TempoStep> steps;
    for (auto it = lane.points.begin(); it != lane.points.end() && it->first <= lastEnd; ++it) {
        const long long tick = it->first;
        const zoza::AutomationPoint& p = it->second;
        const auto following = std::next(it);
        // A ramp ends early where the next point begins, which keeps the steps sorted for the
        // binary search in timingSequence.
        const long long next = following == lane.points.end() ? lastEnd + 1 : following->first;
        if (p.duration <= 0) {
            steps.push_back(TempoStep{tick, bpmOf(p.value)});
            continue;
        }
        const double s = lane.valueAt(tick);
        steps.push_back(TempoStep{tick, bpmOf(s)});
        // About one step per bpm: from 100 to 104 over two quarters there are four, half a quarter
        // apart, giving 101, 102, 103 and 104. The minimum of 1 avoids dividing by zero when start
        // and target are equal.
        const long long count = std::max(1LL, (long long)std::ceil(std::fabs(p.value - s)));
        for (long long j = 1; j <= count; ++j) {
            const long long tj = tick + (long long)p.duration * ticksPerQuarter * j / count;
            if (tj >= next || tj > lastEnd)
                break;
            steps.push_back(TempoStep{tj, bpmOf(s + double(j) * (p.value - s) / double(count))});
        }
    }
    return steps;
}

// Finds the longest grace note played ahead of a beat that starts exactly at p, across all tracks;
// 0 if there is none.
long long leadInAt(const zoza::Score& score, long long p)
{
    long long leadIn = 0;
    for (const zoza::Track& track : score.tracks) {
        const zoza::Bar* containing = nullptr;
        // The last bar starting at or before p wins, so this counts on bars in ascending order.
        // The check below then rejects a p beyond that bar's end.
        for (const zoza::Bar& bar : track.bars)
            if (bar.start <= p)
                containing = &bar;
        if (!containing || p >= (long long)containing->start + containing->length)
            continue;
        for (const zoza::Beat& beat : containing->beats) {
            if (beat.start != p || beat.status != BeatStatus::Normal)
                continue;
            for (const zoza::Note& note : beat.notes)
                if (note.type != NoteType::Tied && note.type != NoteType::None && note.grace && !note.grace->isOnBeat)
                    leadIn = std::max(leadIn, graceLength(beat.durationTicks, note.grace->duration));
        }
    }
    return leadIn;
}

} // namespace

Sequence timingSequence(const zoza::Score& score, const zoza::AutomationLane& tempoLane)
{
    Sequence sequence;
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return sequence;
    const std::vector<zoza::Bar>& bars = score.tracks.front().bars;
    const long long lastEnd = (long long)bars.back().start + bars.back().length;

    const std::vector<TempoStep> steps = tempoSteps(tempoLane, lastEnd);

    std::vector<int> order;
    try {
        order = zoza::expandRepeats(bars);
    } catch (...) {
        // The score page's timing treats every bar as played once.
        order.resize(bars.size());
        std::iota(order.begin(), order.end(), 0);
    }

    // Keyed by the tick of a pair's first beat, so tracks that swing together give a single point;
    // where units differ, the later track's stays.
    std::map<long long, int> pairs;
    for (const zoza::Track& track : score.tracks)
        for (const zoza::Bar& bar : track.bars) {
            const int unit = swingUnit(bar);
            if (unit == 0)
                continue;
            for (const auto& pair : swingPairs(bar))
                pairs[bar.beats[pair.first].start] = unit;
        }

    long long leadIn = 0;
    if (!order.empty())
        leadIn = leadInAt(score, bars[std::size_t(order.front())].start);

    // Covers the lead-in, which lies before the first played bar. Without a lead-in the first
    // bar's own point follows at the same tick.
    sequence.tempoPoints.push_back(TempoPoint{0, std::max(1, score.tempo)});
    std::vector<Segment> segments;
    segments.reserve(order.size());
    long long position = leadIn;
    for (int index : order) {
        const zoza::Bar& bar = bars[std::size_t(index)];
        const long long start = bar.start;
        const long long end = start + bar.length;
        segments.push_back(Segment{position, start, bar.length, index});
        for (auto it = pairs.lower_bound(start); it != pairs.end() && it->first < end; ++it)
            sequence.swingPoints.push_back(SwingPoint{position + (it->first - start), it->second});
        // Each pass restates the tempo that holds at the bar's start, so a jump back does not keep
        // the tempo of the bar it came from.
        sequence.tempoPoints.push_back(TempoPoint{position, bpmOf(tempoLane.valueAt(start))});
        // Steps are sorted by tick; those inside this bar follow its start.
        auto step = std::upper_bound(steps.begin(), steps.end(), start,
                                     [](long long t, const TempoStep& s) { return t < s.tick; });
        for (; step != steps.end() && step->tick < end; ++step) {
            // Swung through the swing points so far (no segments yet: plain swing).
            const long long straight = position + (step->tick - start);
            sequence.tempoPoints.push_back(TempoPoint{sequence.timelineTick(straight, 0), step->bpm});
        }
        position += bar.length;
    }
    // Handed over only after the loop, because the timelineTick calls above count on an empty
    // segment list.
    sequence.segments = std::move(segments);
    sequence.endTick = position;
    return sequence;
}

} // namespace zoza::midi
