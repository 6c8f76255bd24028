/*
 * Converts positions between milliseconds, timeline ticks and score ticks, and puts events in
 * playing order. The time conversions walk the tempo points, adding up spans of constant tempo.
 * Going from score to timeline, the segment is found first and the result swung; the way back
 * straightens first and then finds the segment. The searches rely on tempo points, swing points
 * and segments being in ascending tick order.
 */
#include "sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tick_grid.h"

namespace zoza::midi {

namespace {

// The last swing point at or before the position, or nullptr.
const SwingPoint* swingPointAt(const std::vector<SwingPoint>& points, long long tick)
{
    auto it = std::upper_bound(points.begin(), points.end(), tick,
                               [](long long t, const SwingPoint& p) { return t < p.tick; });
    if (it == points.begin())
        return nullptr;
    return &*(it - 1);
}

// Straight position -> swung position: the first note of a pair lasts four
// thirds of a unit, the second two thirds.
long long swing(const std::vector<SwingPoint>& points, long long tick)
{
    const SwingPoint* p = swingPointAt(points, tick);
    if (!p)
        return tick;
    const long long u = p->unit;
    const long long d = tick - p->tick;
    // Outside the pair nothing moves: swinging keeps the pair's total length, so later positions
    // need no correction.
    if (u <= 0 || d < 0 || d >= 2 * u)
        return tick;
    // With a unit of 480, f is 640: offset 240 becomes 320, 480 becomes 640, and 720 becomes 640 +
    // 240 * 320 / 480 = 800.
    const long long f = (4 * u) / 3;
    if (d < u)
        return p->tick + d * f / u;
    return p->tick + f + (d - u) * (2 * u - f) / u;
}

// Swung position -> straight position, the inverse over the same pair.
long long straighten(const std::vector<SwingPoint>& points, long long tick)
{
    // A pair begins at the same tick swung or straight, so the same lookup serves both directions.
    const SwingPoint* p = swingPointAt(points, tick);
    if (!p)
        return tick;
    const long long u = p->unit;
    const long long d = tick - p->tick;
    if (u <= 0 || d < 0 || d >= 2 * u)
        return tick;
    const long long f = (4 * u) / 3;
    if (f <= 0 || 2 * u - f <= 0)
        return tick;
    // With a unit of 480, offset 320 returns to 240. Integer division can lose a tick on a round
    // trip: 1 swings to 1 but straightens to 0.
    if (d < f)
        return p->tick + d * u / f;
    return p->tick + u + (d - f) * u / (2 * u - f);
}

} // namespace

double millisecondsAt(const std::vector<TempoPoint>& points, long long tick)
{
    double bpm = 120, sum = 0;
    long long spanStart = 0;
    for (const TempoPoint& p : points) {
        if (p.tick > tick)
            break;
        sum += ticksToMilliseconds(double(p.tick - spanStart), bpm);
        spanStart = p.tick;
        bpm = p.bpm;
    }
    // With 120 bpm for four quarters and 60 bpm after them, the sixth quarter ends at 2000 + 2000
    // = 4000 ms.
    return sum + ticksToMilliseconds(double(tick - spanStart), bpm);
}

long long tickAtMilliseconds(const std::vector<TempoPoint>& points, double ms)
{
    if (ms <= 0)
        return 0;
    double bpm = 120, spanMs = 0;
    long long spanTick = 0;
    for (const TempoPoint& p : points) {
        const double pointMs = spanMs + ticksToMilliseconds(double(p.tick - spanTick), bpm);
        if (pointMs > ms)
            break;
        spanMs = pointMs;
        spanTick = p.tick;
        bpm = p.bpm;
    }
    return spanTick + static_cast<long long>(std::trunc(millisecondsToTicks(ms - spanMs, bpm)));
}

double Sequence::millisecondsAt(long long tick) const
{
    return midi::millisecondsAt(tempoPoints, tick);
}

long long Sequence::timelineTick(long long score, long long nearTimelineTick) const
{
    // Stays 0 when there are segments but none contains the score position.
    long long result = 0;
    if (segments.empty()) {
        result = std::max(0LL, score - scoreTickOffset);
    } else {
        // Where the position would lie if playback ran on without a jump. Take a bar of 3840 ticks
        // at score tick 960, played at 0 and again at 3840. From timeline tick 4000, score tick
        // 1960 is expected at 4840; the candidates are 1000 and 4840, so the second pass wins. At
        // equal distance the earlier segment is kept.
        const long long expected = nearTimelineTick + (score - scoreTick(nearTimelineTick));
        bool found = false;
        long long bestDistance = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            if (score < s.scoreStart || score >= s.scoreStart + s.length)
                continue;
            // Playing from the first played bar also plays what the timeline
            // holds before it (a lead-in for grace notes).
            const long long candidate =
                (i == 0 && score == s.scoreStart) ? 0 : s.timelineStart + (score - s.scoreStart);
            const long long distance = std::llabs(candidate - expected);
            if (!found || distance < bestDistance) {
                found = true;
                bestDistance = distance;
                result = candidate;
            }
        }
    }
    return swing(swingPoints, result);
}

long long Sequence::scoreTick(long long timeline) const
{
    const long long t = straighten(swingPoints, timeline);
    if (segments.empty())
        return t + scoreTickOffset;
    auto it = std::upper_bound(segments.begin(), segments.end(), t,
                               [](long long v, const Segment& s) { return v < s.timelineStart; });
    const Segment& s = it == segments.begin() ? segments.front() : *(it - 1);
    // A position before the first segment gives that bar's start, one past the last gives its end.
    // The inner max keeps the bounds in order, which std::clamp requires.
    return s.scoreStart + std::clamp(t - s.timelineStart, 0LL, std::max(0LL, s.length));
}

namespace {

bool eventBefore(const Event& a, const Event& b)
{
    if (a.tick != b.tick)
        return a.tick < b.tick;
    // A note-off thus precedes a note-on at the same tick, so a repeated note is released before
    // it is struck again.
    return a.order < b.order;
}

} // namespace

void sortEvents(std::vector<Event>& events)
{
    std::stable_sort(events.begin(), events.end(), eventBefore);
}

void mergeEvents(std::vector<Event>& events, std::size_t firstNew)
{
    // An index beyond the end counts as nothing appended.
    const auto middle = events.begin() + std::ptrdiff_t(std::min(firstNew, events.size()));
    if (!std::is_sorted(events.begin(), middle, eventBefore))
        std::stable_sort(events.begin(), middle, eventBefore);
    std::stable_sort(middle, events.end(), eventBefore);
    // The merge is stable: at equal tick and order, events already in the list stay ahead of the
    // appended ones.
    std::inplace_merge(events.begin(), middle, events.end(), eventBefore);
}

} // namespace zoza::midi
