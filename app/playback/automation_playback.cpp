// Mix automation in playback: instrument, volume and balance lanes as program
// changes and controllers, the tempo lane as tempo-map steps.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "internal/track_compiler_internal.h"

namespace zoza {

// Turns the lane into plain map entries: a point without duration gives one, a point with a
// duration gives a ramp from the lane's value at its tick to its own value. Without a map it does
// nothing.
void AutomationLane::appendTempoSteps(long long upTo, const TempoStepContext& context) const
{
    if (!context.tempoMap)
        return;
    auto& map = *context.tempoMap;
    auto put = [&](long long tick, double value) {
        if (tick < context.minStart)
            return;
        // Shifts song time to playback time: with minStart 960 and leadIn 480, tick 1920 lands on
        // 1440. A later value for the same tick replaces the earlier one.
        map[context.leadIn + tick - context.minStart] = std::clamp(midi::roundHalfAway(value), 1, 1000);
    };
    for (auto it = points.begin(); it != points.end() && it->first <= upTo; ++it) {
        const long long tick = it->first;
        const AutomationPoint& p = it->second;
        const auto following = std::next(it);
        const long long next = following == points.end() ? upTo + 1 : following->first;
        if (p.duration <= 0) {
            put(tick, p.value);
            continue;
        }
        const double s = valueAt(tick);
        put(tick, s);
        // About one step per unit of change: 120 to 123.5 takes 4. The minimum of 1 avoids
        // dividing by zero when nothing changes.
        const long long count = std::max(1LL, (long long)std::ceil(std::fabs(p.value - s)));
        for (long long i = 1; i <= count; ++i) {
            const long long ti = tick + i * p.duration * (long long)ticksPerQuarter / count;
            // The next point takes over at its own tick, cutting short a ramp that would run past
            // it.
            if (ti >= next || ti > upTo)
                break;
            put(ti, double(i) * (p.value - s) / double(count) + s);
        }
    }
}

} // namespace zoza

namespace zoza::midi {

namespace {

// Visits every value the lanes send for timeline ticks in [rangeStart,
// rangeEnd): its lane (0 instrument, 1 volume, 2 balance), tick and value.
template <typename Visit>
void forEachLaneValue(const TrackLanes& lanes, const TimeBase& time, long long rangeStart, long long rangeEnd,
                      Visit visit)
{
    // The range end converted back to song ticks, the reverse of the shift in addValue: with
    // leadIn 480 and minStart 960, 3840 becomes 4320.
    const long long w = rangeEnd + time.minStart - time.leadIn;
    for (int lane = 0; lane < 3; ++lane) {
        const AutomationLane& l = lanes[std::size_t(lane)];
        auto addValue = [&](long long tick, double v) {
            const long long t = tick + time.leadIn - time.minStart;
            if (t < rangeStart || t >= rangeEnd)
                return;
            visit(lane, t, v);
        };
        // Starts at the first point, not at the range, because a ramp begun earlier may still have
        // steps inside it.
        for (auto it = l.points.begin(); it != l.points.end() && it->first <= w; ++it) {
            const long long tick = it->first;
            const AutomationPoint& p = it->second;
            const auto following = std::next(it);
            const long long next = following == l.points.end() ? w + 1 : following->first;
            if (p.duration <= 0) {
                addValue(tick, p.value);
                continue;
            }
            const double s = l.valueAt(tick);
            addValue(tick, s);
            const long long count = std::max(1LL, (long long)std::ceil(std::fabs(p.value - s)));
            for (long long i = 1; i <= count; ++i) {
                const long long ti = tick + i * p.duration * (long long)ticksPerQuarter / count;
                if (ti >= next || ti > w)
                    break;
                addValue(ti, double(i) * (p.value - s) / double(count) + s);
            }
        }
    }
}

} // namespace

// Appends lane by lane, so events are not in tick order across lanes. The channel is merged into
// the status byte and must be 0..15; controllers 7 and 10 are MIDI volume and pan.
void addLaneEvents(std::vector<Event>& events, const TrackLanes& lanes, const TimeBase& time, bool audible,
                   int channel, long long rangeStart, long long rangeEnd)
{
    if (!audible)
        return;
    forEachLaneValue(lanes, time, rangeStart, rangeEnd, [&](int lane, long long t, double v) {
        const int value = std::clamp(roundHalfAway(v), 0, 127);
        if (lane == 0)
            events.push_back(Event{t, shortMessage(0xC0 | channel, value, 0), OrderProgram, SourceNone});
        else
            events.push_back(Event{t, shortMessage(0xB0 | channel, lane == 1 ? 7 : 10, value),
                                   OrderController, SourceNone});
    });
}

// Uses the same walk as addLaneEvents, so the count matches what that appends for an audible
// track; a silent one is counted too.
std::size_t laneEventCount(const TrackLanes& lanes, const TimeBase& time, long long rangeStart,
                           long long rangeEnd)
{
    std::size_t count = 0;
    forEachLaneValue(lanes, time, rangeStart, rangeEnd, [&count](int, long long, double) { ++count; });
    return count;
}

} // namespace zoza::midi
