/*
 * Collects the mix table changes of a compiled score, orders them by tick and writes them as
 * points into track and tempo lanes, from which linear ramps are computed. Start values and points
 * must be complete before buildSegments runs, because a ramp may begin at the value its
 * predecessor has reached. valueAt reads the finished ramps, or derives them on the fly when they
 * have not been built. mixTableEvents walks the same beats separately to list the changes with
 * their positions, and mixStateAt builds a fresh automation for each query.
 */
#include "mix_automation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "compiled_score.h"

namespace zoza {

using json = zoza::Json;

namespace {

constexpr int instrumentLane = 0;
constexpr int volumeLane = 1;
constexpr int balanceLane = 2;
constexpr int tempoParameter = 7;

// The value of a ramp at a tick: along the ramp while the tick lies before its
// end, the ramp's target from its end on.
double rampValue(const AutomationSegment& s, long long tick)
{
    // A ramp of zero length skips this branch, which also keeps the division below from dividing
    // by zero. A ramp from 40 to 80 over ticks 0 to 100 gives 50 at tick 25 and 80 from tick 100
    // on.
    if (std::max(s.start, tick) < s.end) {
        double f = static_cast<double>(tick - s.start) / static_cast<double>(s.end - s.start);
        f = std::clamp(f, 0.0, 1.0);
        return s.from + (s.to - s.from) * f;
    }
    return s.to;
}

// The ramp a point starts, given the ramp built before it (or none).
AutomationSegment rampOf(long long tick, const AutomationPoint& point, double initial,
                         const AutomationSegment* previous)
{
    // A point inside the previous ramp cuts that ramp short and continues from the value reached:
    // with 0 to 100 over 400 ticks, a point at tick 200 starts from 50.
    const double current = previous ? rampValue(*previous, tick) : initial;
    AutomationSegment s;
    s.start = tick;
    s.end = tick + static_cast<long long>(point.duration) * ticksPerQuarter;
    s.from = std::isnan(point.from) ? current : point.from;
    s.to = point.value;
    return s;
}

void buildSegments(AutomationLane& lane)
{
    lane.segments.clear();
    lane.segments.reserve(lane.points.size());
    for (const auto& [tick, point] : lane.points) {
        // The pointer is used only while rampOf computes the new ramp, before push_back changes
        // the vector.
        const AutomationSegment* previous = lane.segments.empty() ? nullptr : &lane.segments.back();
        lane.segments.push_back(rampOf(tick, point, lane.initial, previous));
    }
}

void setPoint(AutomationLane& lane, long long tick, double value, int duration, bool restore)
{
    AutomationPoint point;
    point.value = value;
    point.duration = duration;
    point.restore = restore;
    // Looked up before the point is replaced, since the restored value survives only as the new
    // point's from. A restore to 100 followed by a change to 60 on the same tick ramps from 100 to
    // 60, not from the lane's earlier value.
    const auto existing = lane.points.find(tick);
    // An ordinary change on the tick of a restoring one ramps from the restored value.
    if (existing != lane.points.end() && existing->second.restore && !restore)
        point.from = existing->second.value;
    // The last write on a tick wins, so the order in which callers apply changes decides the
    // result.
    lane.points[tick] = point;
}

// The tick at which a beat's mix table change takes effect.
long long changeTick(const Beat& beat)
{
    long long tick = beat.start;
    const auto offset = beat.mixTableChange.find("_gpifOffset");
    if (offset != beat.mixTableChange.end())
        tick += offset->get<int>();
    return tick;
}

// Tests the beat's own start, not the tick moved by "_gpifOffset", so a change may take effect
// outside the bar its beat starts in.
bool beatInsideBar(const Beat& beat, const Bar& bar)
{
    return static_cast<long long>(beat.start) < static_cast<long long>(bar.start) + bar.length;
}

const json& trackChannel(const Score& score, size_t track)
{
    return score.document.at("song").at("tracks").at(track).at("channel");
}

long long roundHalfAway(double v)
{
    return std::llround(v);
}

} // namespace

double AutomationLane::valueAt(long long tick) const
{
    if (points.empty())
        return initial;

    // Equal counts are the sign that the ramps are built. Code that replaces a point on an
    // existing tick leaves the counts equal and must call buildSegments again, or the old ramp
    // stays in use.
    if (segments.size() == points.size()) {
        // Finds the first ramp starting after the tick; the one before it governs. With starts 0,
        // 100 and 200, tick 100 reads the ramp that starts at 100.
        const auto after = std::upper_bound(
            segments.begin(), segments.end(), tick,
            [](long long t, const AutomationSegment& s) { return t < s.start; });
        if (after == segments.begin())
            return initial;
        return rampValue(*std::prev(after), tick);
    }

    // Ramps not precomputed: derive them point by point as the builder does.
    AutomationSegment current;
    bool any = false;
    for (const auto& [pointTick, point] : points) {
        if (pointTick > tick)
            break;
        // Passing current as its own predecessor works because rampOf returns by value and the
        // assignment happens afterwards.
        current = rampOf(pointTick, point, initial, any ? &current : nullptr);
        any = true;
    }
    return any ? rampValue(current, tick) : initial;
}

MixAutomation buildMixAutomation(const Score& score)
{
    MixAutomation automation;
    automation.tracks.resize(score.tracks.size());
    automation.tempo.initial = static_cast<double>(score.tempo);

    for (size_t i = 0; i < score.tracks.size(); ++i) {
        TrackLanes& lanes = automation.tracks[i];
        lanes[instrumentLane].initial = score.tracks[i].instrument;
        const json& channel = trackChannel(score, i);
        // Channel values are taken over as they stand, without the factor of eight applied to the
        // values of changes below.
        lanes[1].initial = channel.value("volume", 100);
        lanes[2].initial = channel.value("balance", 64);
        lanes[3].initial = channel.value("chorus", 0);
        lanes[4].initial = channel.value("reverb", 0);
        lanes[5].initial = channel.value("phaser", 0);
        lanes[6].initial = channel.value("tremolo", 0);
    }

    struct Entry {
        MixChangeRef ref;
        bool restore;
    };
    std::vector<Entry> entries;
    for (size_t t = 0; t < score.tracks.size(); ++t) {
        for (const Bar& bar : score.tracks[t].bars) {
            for (const Beat& beat : bar.beats) {
                if (!beatInsideBar(beat, bar) || !beat.mixTableChange.is_object())
                    continue;
                const json& change = beat.mixTableChange;
                // Only a pointer to the change is stored, which holds because the score is const
                // and outlives this call.
                entries.push_back({{changeTick(beat), static_cast<int>(t), &change},
                                   change.value("_restore", false)});
            }
        }
    }
    // At one tick a restoring change comes first, so that an ordinary change
    // there stays in force.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Entries equal in both tests keep the order of collection. Of two ordinary all-track
        // volume changes on one tick, the one from the higher track index is applied last and
        // stays.
        if (a.ref.tick != b.ref.tick)
            return a.ref.tick < b.ref.tick;
        return a.restore && !b.restore;
    });

    // Chorus, reverb, phaser and tremolo changes do not reach the lanes.
    static constexpr int applied[] = {instrumentLane, volumeLane, balanceLane, tempoParameter};
    for (const Entry& entry : entries) {
        const json& change = *entry.ref.change;
        for (int p : applied) {
            const auto member = change.find(mixParameterNames[static_cast<size_t>(p)]);
            if (member == change.end() || !member->is_object())
                continue;
            const json& item = *member;

            // An item without a "value" member still sets a point, with the value 0.
            double value = 0.0;
            const auto valueIt = item.find("value");
            if (valueIt != item.end()) {
                value = valueIt->get<double>();
                // Document values are scaled by eight: 8 becomes 64, while 16 would give 128 and
                // is clamped to 127.
                if (p == volumeLane || p == balanceLane)
                    value = std::clamp(value * 8.0, 0.0, 127.0);
            }
            // An instrument is a program number, so it switches at once; ramping would pass
            // through unrelated programs.
            const int duration = p == instrumentLane ? 0 : std::clamp(item.value("duration", 0), 0, 127);

            // The tempo belongs to the whole score, so a change on any track writes the one tempo
            // lane and "allTracks" is not consulted.
            if (p == tempoParameter) {
                setPoint(automation.tempo, entry.ref.tick, value, duration, entry.restore);
                continue;
            }
            const bool allTracks = p != instrumentLane && item.value("allTracks", false);
            for (size_t t = 0; t < automation.tracks.size(); ++t)
                if (static_cast<int>(t) == entry.ref.track || allTracks)
                    setPoint(automation.tracks[t][static_cast<size_t>(p)], entry.ref.tick, value,
                             duration, entry.restore);
        }
    }

    buildSegments(automation.tempo);
    for (TrackLanes& lanes : automation.tracks)
        for (AutomationLane& lane : lanes)
            buildSegments(lane);
    return automation;
}

std::vector<MixTableEvent> mixTableEvents(const Score& score)
{
    std::vector<MixTableEvent> events;
    for (size_t t = 0; t < score.tracks.size(); ++t) {
        const std::vector<Bar>& bars = score.tracks[t].bars;
        for (size_t b = 0; b < bars.size(); ++b) {
            int counters[2] = {0, 0};
            for (const Beat& beat : bars[b].beats) {
                if (beat.voice < 0 || beat.voice > 1)
                    throw std::out_of_range("Beat voice outside the bar");
                // Counted before the filter below, so the index also covers beats without a
                // change. The counters restart in each bar.
                const int index = counters[beat.voice]++;
                if (!beat.mixTableChange.is_object() || !beatInsideBar(beat, bars[b]))
                    continue;
                MixTableEvent event;
                event.track = static_cast<int>(t);
                event.bar = static_cast<int>(b);
                event.voice = beat.voice;
                event.beat = index;
                event.tick = static_cast<int>(changeTick(beat));
                event.change = beat.mixTableChange;
                events.push_back(std::move(event));
            }
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const MixTableEvent& a, const MixTableEvent& b) { return a.tick < b.tick; });
    return events;
}

json mixStateAt(const Score& score, int track, long long tick)
{
    const MixAutomation automation = buildMixAutomation(score);
    // A negative track turns into a huge index, so at() throws std::out_of_range for it as for one
    // past the end.
    const TrackLanes& lanes = automation.tracks.at(static_cast<size_t>(track));

    json state = json::object();
    for (size_t i = 0; i < lanes.size(); ++i) {
        // Scales back with halves rounded away from zero: 100 gives 12.5 and shows as 13, 127
        // gives 15.875 and shows as 16.
        const double v = lanes[i].valueAt(tick);
        // The Mix Table dialog shows volume to tremolo on its 0..16 scale.
        state[mixParameterNames[i]] = roundHalfAway(i == instrumentLane ? v : v / 8.0);
    }
    // The bank has no lane, so it comes from the track's channel and is the same at every tick.
    state["bank"] = trackChannel(score, static_cast<size_t>(track)).value("bank", 0);
    state["tempo"] = roundHalfAway(automation.tempo.valueAt(tick));
    return state;
}

} // namespace zoza
