#include "playback_schedule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <set>

#include "tick_grid.h"

namespace zoza::midi {

Schedule buildSchedule(const Sequence& sequence, const std::array<int, 4>& portDelaysMs, long long fromTick)
{
    return buildSchedule(sequence, sequence.tempoPoints, portDelaysMs, fromTick);
}

Schedule buildSchedule(const Sequence& sequence, const std::array<int, 4>& portDelaysMs, long long fromTick,
                       const NoteMap& heldAtFrom)
{
    return buildSchedule(sequence, sequence.tempoPoints, portDelaysMs, fromTick, heldAtFrom);
}

Schedule buildSchedule(const Sequence& s, const std::vector<TempoPoint>& points,
                       const std::array<int, 4>& portDelaysMs, long long fromTick, const NoteMap& heldAtFrom)
{
    const auto& events = s.events;
    const std::size_t n = events.size();

    std::vector<char> paired, beyond;
    if (s.loopEnabled) {
        paired.assign(n, 1);
        beyond.assign(n, 0);
        std::map<std::pair<int, std::uint32_t>, std::deque<bool>> open;
        bool reachedFrom = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Event& e = events[i];
            if (!reachedFrom && e.tick >= fromTick) {
                reachedFrom = true;
                // A note the devices hold at fromTick belongs to the played
                // part: the next note-off of its key ends it.
                for (const auto& [key, message] : heldAtFrom)
                    if (auto it = open.find(key); it != open.end() && !it->second.empty())
                        it->second.front() = true;
            }
            if (isNoteOn(e.message)) {
                open[{e.source, noteKey(e.message)}].push_back(e.tick >= fromTick && e.tick < s.loopEnd);
            } else if (isNoteOff(e.message)) {
                auto it = open.find({e.source, noteKey(e.message)});
                if (it == open.end() || it->second.empty() || !it->second.front()) {
                    paired[i] = 0;
                } else {
                    beyond[i] = e.tick >= s.loopEnd;
                }
                if (it != open.end() && !it->second.empty())
                    it->second.pop_front();
            }
        }
    }

    // Without a loop nothing before fromTick is kept: the walk starts there.
    std::size_t first = 0;
    if (!s.loopEnabled)
        first = std::size_t(std::lower_bound(events.begin(), events.end(), fromTick,
                                             [](const Event& e, long long tick) { return e.tick < tick; }) -
                            events.begin());
    const double loopEndMs = s.loopEnabled ? millisecondsAt(points, s.loopEnd) : 0;
    const double beforeLoopEndMs = s.loopEnabled ? millisecondsAt(points, s.loopEnd - 1) : 0;
    Schedule schedule;
    schedule.reserve(n - first);
    // Each kept event's millisecond, walking events and tempo points together.
    double bpm = 120, spanMs = 0;
    long long spanTick = 0;
    std::size_t p = 0;
    for (std::size_t i = first; i < n; ++i) {
        const Event& e = events[i];
        const bool isBeyond = s.loopEnabled && beyond[i];
        if (!(e.tick >= fromTick || isBeyond))
            continue;
        if (s.loopEnabled && !(paired[i] && (e.tick < s.loopEnd || isBeyond)))
            continue;
        while (p < points.size() && points[p].tick <= e.tick) {
            spanMs += ticksToMilliseconds(double(points[p].tick - spanTick), bpm);
            spanTick = points[p].tick;
            bpm = points[p].bpm;
            ++p;
        }
        const double ms = spanMs + ticksToMilliseconds(double(e.tick - spanTick), bpm);
        const double d = std::clamp(portDelaysMs[(e.message >> 24) & 3], -500, 500);
        const double due = isBeyond ? std::min(loopEndMs - 0.001, beforeLoopEndMs + d) : ms + d;
        schedule.push_back({static_cast<long long>(i), due});
    }
    // In event order the times only go back where ports differ in delay or a
    // note-off is pulled in before the loop end.
    const auto byTime = [](const ScheduleEntry& a, const ScheduleEntry& b) { return a.ms < b.ms; };
    if (!std::is_sorted(schedule.begin(), schedule.end(), byTime))
        std::stable_sort(schedule.begin(), schedule.end(), byTime);
    return schedule;
}

ChaseResult chase(const Sequence& sequence, bool metronomeOn, long long tick)
{
    ChaseResult r;
    for (const Event& e : sequence.events) {
        if (e.tick > tick)
            break;
        if (e.source == SourceMetronome && !metronomeOn)
            continue;
        const std::uint32_t m = e.message;
        if (isNoteOff(m)) {
            r.heldNotes.erase({e.source, noteKey(m)});
        } else if (isNoteOn(m)) {
            if (e.tick < tick)
                r.heldNotes[{e.source, noteKey(m)}] = m;
        } else if (isControlChange(m) || isProgramChange(m) || isPitchBend(m)) {
            if (e.tick < tick) {
                r.controllers[stateKey(m)] = m;
                followParameters(r.parameters, m);
            }
        }
    }
    return r;
}

namespace {

// A slot per port index, channel and controller, program or pitch bend.
constexpr std::size_t kSlotsPerChannel = 130;
constexpr std::size_t kSlots = 4 * 16 * kSlotsPerChannel;

std::size_t slotOf(std::uint32_t key)
{
    const std::size_t channel = ((key >> 24) & 3) * 16 + (key & 0x0F);
    std::size_t within = 129; // program change
    if (isControlChange(key))
        within = std::size_t(controllerOf(key));
    else if (isPitchBend(key))
        within = 128;
    return channel * kSlotsPerChannel + within;
}

} // namespace

void completeChase(ChaseResult& chased, const Sequence& sequence, bool metronomeOn, long long tick,
                   const DeviceState& deviceHolds)
{
    const auto& events = sequence.events;
    // The channels (per port index) the sequence uses.
    std::array<bool, 4 * 16> used{};
    const auto channelIndex = [](std::uint32_t m) { return std::size_t(((m >> 24) & 3) * 16 + (m & 0x0F)); };
    for (const Event& event : events)
        if (event.source != SourceMetronome || metronomeOn)
            used[channelIndex(event.message)] = true;
    // What the sequence sets at the tick (1) and only after it (2), per slot.
    std::vector<char> when(kSlots, 0);
    std::vector<std::uint32_t> laterKeys;
    // Parameters entered at the tick and after it, and channels whose
    // selection changes after it, by following the sequence on from the chase.
    ParameterState following = chased.parameters;
    std::set<std::pair<std::uint32_t, int>> enteredAtTick, enteredLater;
    std::set<std::uint32_t> selectedLater;
    auto e = std::lower_bound(events.begin(), events.end(), tick,
                              [](const Event& event, long long t) { return event.tick < t; });
    for (; e != events.end(); ++e) {
        if (e->source == SourceMetronome && !metronomeOn)
            continue;
        const std::uint32_t m = e->message;
        if (!isControlChange(m) && !isProgramChange(m) && !isPitchBend(m))
            continue;
        const bool atTick = e->tick == tick;
        const std::uint32_t key = stateKey(m);
        char& seen = when[slotOf(key)];
        if (atTick) {
            seen = 1;
        } else if (seen == 0) {
            seen = 2;
            laterKeys.push_back(key);
        }
        if (!isControlChange(m))
            continue;
        const std::uint32_t channel = m & 0xFF00000Fu;
        const int controller = controllerOf(m);
        if (controller == kDataEntry || controller == kDataEntryLsb) {
            if (const auto p = following.find(channel); p != following.end())
                if (const int number = selectedParameter(p->second); number >= 0)
                    (atTick ? enteredAtTick : enteredLater).insert({channel, number});
        } else if ((controller == kParameterMsb || controller == kParameterLsb) && !atTick) {
            selectedLater.insert(channel);
        }
        followParameters(following, m);
    }

    for (const std::uint32_t key : laterKeys)
        if (!chased.controllers.count(key))
            if (const auto value = resetValue(key))
                chased.controllers[key] = *value;
    // A bend, a fade or a pedal the devices hold goes back at once, also
    // where the sequence sets it again at the tick; on the sequence's own
    // channels, so does whatever else an earlier run or sequence left there
    // and the sequence does not set at the tick. A bank select at the tick
    // with no program there (a track without an instrument) waits on the
    // device, which sounds its old bank meanwhile: that bank goes back too.
    // A program a bank select waits for is not held.
    const auto setAtTick = [&](std::uint32_t key) {
        return when[slotOf(key)] == 1 &&
               (!isBankSelect(key) || when[slotOf(stateKey(channelOf(key) | 0xC0u))] == 1);
    };
    for (const auto& [key, message] : deviceHolds.controllers) {
        if (chased.controllers.count(key))
            continue;
        const auto value = resetValue(key);
        if (!value || holds(deviceHolds, *value))
            continue;
        if (resetByResetAll(key) || (used[channelIndex(key)] && !setAtTick(key)))
            chased.controllers[key] = *value;
    }

    for (const auto& [channel, number] : enteredLater) {
        if (enteredAtTick.count({channel, number}))
            continue;
        const auto value = parameterAtPowerOn(number);
        if (!value)
            continue;
        ChannelParameters& p = chased.parameters[channel];
        if (p.values.emplace(number, *value).second && p.selectedMsb < 0)
            selectedLater.insert(channel);
    }
    // A parameter value or selection the devices hold on a channel of the
    // sequence, where the sequence has entered or selected none by the tick.
    for (const auto& [channel, held] : deviceHolds.parameters) {
        if (!used[channelIndex(channel)])
            continue;
        ChannelParameters* own = nullptr;
        if (const auto it = chased.parameters.find(channel); it != chased.parameters.end())
            own = &it->second;
        for (const auto& [number, value] : held.values) {
            const auto atPowerOn = parameterAtPowerOn(number);
            if (!atPowerOn || (own && own->values.count(number)) || enteredAtTick.count({channel, number}) ||
                (value.msb == atPowerOn->msb && (value.lsb < 0 || value.lsb == atPowerOn->lsb)))
                continue;
            own = &chased.parameters[channel];
            own->values.emplace(number, *atPowerOn);
            if (own->selectedMsb < 0)
                selectedLater.insert(channel);
        }
        const bool heldSelected = (held.selectedMsb >= 0 || held.selectedLsb >= 0) &&
                                  !(held.selectedMsb == kNoParameter && held.selectedLsb == kNoParameter);
        const bool resetAtStart =
            chased.controllers.count(stateKey(channel | 0xB0u | kResetAllControllers << 8));
        if (heldSelected && (!own || own->selectedMsb < 0) && !resetAtStart)
            selectedLater.insert(channel);
    }
    for (const std::uint32_t channel : selectedLater) {
        ChannelParameters& p = chased.parameters[channel];
        if (p.selectedMsb < 0 || p.selectedLsb < 0)
            p.selectedMsb = p.selectedLsb = kNoParameter;
    }
}

LoopStartState loopStartState(const Sequence& sequence, bool metronomeOn)
{
    if (!sequence.loopEnabled)
        return {};
    ChaseResult chased = chase(sequence, metronomeOn, sequence.loopStart);
    completeChase(chased, sequence, metronomeOn, sequence.loopStart, DeviceState{});
    return {std::move(chased.controllers), std::move(chased.parameters)};
}

void restoreLoopStartState(const LoopStartState& loopStart, const DeviceState& device, unsigned portMask,
                           const SendFunction& send)
{
    const auto onPorts = [portMask](std::uint32_t key) { return (portMask >> ((key >> 24) & 3)) & 1u; };
    ControllerState differing;
    for (const auto& [key, message] : loopStart.controllers)
        if (onPorts(key) && !isResetAll(message) && !isParameterController(message) &&
            !holds(device, message))
            differing[key] = message;
    // A bend, a fade or a pedal the pass left on a channel where the loop
    // start has none (the sequence sets it at the loop start itself, or not
    // at all): back to its reset value.
    for (const auto& [key, message] : device.controllers) {
        if (!onPorts(key) || !resetByResetAll(key) || loopStart.controllers.count(key))
            continue;
        if (const auto value = resetValue(key); value && *value != message)
            differing[key] = *value;
    }
    ParameterState parameters;
    for (const auto& [channel, p] : loopStart.parameters)
        if (onPorts(channel) && !holdsParameters(device.parameters, channel, p))
            parameters[channel] = p;
    sendChasedState(differing, parameters, device, send);
}

void prefetchNextPass(const Sequence& run, const std::array<int, 4>& portDelaysMs, PrefetchRecord& record)
{
    if (!run.loopEnabled)
        return;
    const int n = run.loopPasses + 1;
    // Only the tempo differs between passes, so the run's events serve the
    // next pass's schedule without copying them.
    const std::vector<TempoPoint> points = run.trainerEnabled ? passTempoPoints(run, n) : run.tempoPoints;
    record.loopStartMs = millisecondsAt(points, run.loopStart);
    record.schedule = buildSchedule(run, points, portDelaysMs, run.loopStart);
    record.index = 0;
    record.pass = n;
    record.restoredPorts = 0;
}

int trainerPercentage(int start, int target, int step, int pass)
{
    const long long f = (long long)std::max(step, 0) * std::max(pass, 0);
    if (target < start)
        return int(std::max<long long>(target, start - f));
    return int(std::min<long long>(target, start + f));
}

std::vector<TempoPoint> passTempoPoints(const Sequence& s, int pass)
{
    const int percent = s.trainerEnabled ? trainerPercentage(s.trainerStartPercent, s.trainerTargetPercent,
                                                             s.trainerStepPercent, pass)
                                         : 100;
    std::vector<TempoPoint> points = s.baseTempoPoints;
    for (TempoPoint& p : points)
        p.bpm = int(std::max<long long>(1, std::llround(double((long long)p.bpm * percent) / 100.0)));
    return points;
}

} // namespace zoza::midi
