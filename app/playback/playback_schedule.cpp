#include "playback_schedule.h"

#include <algorithm>
#include <cmath>
#include <deque>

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

namespace {

constexpr int kDataEntry = 6;
constexpr int kDataEntryLsb = 38;
constexpr int kParameterLsb = 100;
constexpr int kParameterMsb = 101;
constexpr int kResetAllControllers = 121;

int controllerOf(std::uint32_t m)
{
    return int((m >> 8) & 0x7F);
}
int valueOf(std::uint32_t m)
{
    return int((m >> 16) & 0x7F);
}
bool isResetAll(std::uint32_t m)
{
    return isControlChange(m) && controllerOf(m) == kResetAllControllers;
}

// Follows one control change into the channel's parameter record, as a
// device applies it.
void trackParameters(ParameterState& parameters, std::uint32_t m)
{
    const std::uint32_t channel = m & 0xFF00000Fu;
    const int controller = controllerOf(m);
    const int value = valueOf(m);
    if (controller == kResetAllControllers) {
        // Reset-all-controllers leaves no parameter selected; the values stay.
        if (auto it = parameters.find(channel); it != parameters.end())
            it->second.selectedMsb = it->second.selectedLsb = 127;
        return;
    }
    if (controller == kParameterMsb) {
        parameters[channel].selectedMsb = value;
        return;
    }
    if (controller == kParameterLsb) {
        parameters[channel].selectedLsb = value;
        return;
    }
    if (controller != kDataEntry && controller != kDataEntryLsb)
        return;
    const auto it = parameters.find(channel);
    if (it == parameters.end())
        return;
    ChannelParameters& p = it->second;
    // Without a parameter selected (127, 127 is "none") a device drops data entry.
    if (p.selectedMsb < 0 || p.selectedLsb < 0 || (p.selectedMsb == 127 && p.selectedLsb == 127))
        return;
    ChannelParameters::Value& v = p.values[p.selectedMsb << 7 | p.selectedLsb];
    if (controller == kDataEntry) {
        v.msb = value;
        v.lsb = -1;
    } else {
        v.lsb = value;
    }
}

} // namespace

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
                if (isControlChange(m))
                    trackParameters(r.parameters, m);
            }
        }
    }
    return r;
}

bool isParameterController(std::uint32_t m)
{
    if (!isControlChange(m))
        return false;
    const int c = controllerOf(m);
    return c == kDataEntry || c == kDataEntryLsb || c == kParameterLsb || c == kParameterMsb;
}

namespace {

// One channel's parameters: each selected, then its value entered; then the
// selection the sequence left.
void sendParameters(std::uint32_t channel, const ChannelParameters& p, const SendFunction& send)
{
    const auto cc = [&](int controller, int value) {
        send(channel | 0xB0u | std::uint32_t(controller) << 8 | std::uint32_t(value) << 16, SourceNone);
    };
    for (const auto& [number, value] : p.values) {
        cc(kParameterMsb, number >> 7);
        cc(kParameterLsb, number & 0x7F);
        if (value.msb >= 0)
            cc(kDataEntry, value.msb);
        if (value.lsb >= 0)
            cc(kDataEntryLsb, value.lsb);
    }
    if (p.selectedMsb >= 0)
        cc(kParameterMsb, p.selectedMsb);
    if (p.selectedLsb >= 0)
        cc(kParameterLsb, p.selectedLsb);
}

} // namespace

void sendChasedState(const ControllerState& controllers, const ParameterState& parameters,
                     const SendFunction& send)
{
    // Reset-all-controllers first: it would undo what is sent after it.
    for (const auto& [key, m] : controllers)
        if (isResetAll(m))
            send(m, SourceNone);
    for (const auto& [key, m] : controllers)
        if (!isResetAll(m) && !isParameterController(m))
            send(m, SourceNone);
    for (const auto& [channel, p] : parameters)
        sendParameters(channel, p, send);
}

LoopStartState loopStartState(const Sequence& sequence, bool metronomeOn)
{
    if (!sequence.loopEnabled)
        return {};
    ChaseResult chased = chase(sequence, metronomeOn, sequence.loopStart);
    return {std::move(chased.controllers), std::move(chased.parameters)};
}

void restoreLoopStartState(const LoopStartState& loopStart, const ControllerState& current,
                           const SendFunction& send)
{
    const auto holds = [&current](std::uint32_t key, std::uint32_t message) {
        const auto it = current.find(key);
        return it != current.end() && it->second == message;
    };
    for (const auto& [key, message] : loopStart.controllers) {
        if (isResetAll(message) || isParameterController(message) || holds(key, message))
            continue;
        send(message, SourceNone);
    }
    // A channel's parameters go again when any of its parameter controllers
    // differs: the data entry alone would land on whatever is selected now.
    for (const auto& [channel, p] : loopStart.parameters) {
        bool same = true;
        for (const int controller : {kDataEntry, kDataEntryLsb, kParameterLsb, kParameterMsb}) {
            const std::uint32_t key = channel | 0xB0u | std::uint32_t(controller) << 8;
            const auto start = loopStart.controllers.find(key);
            const auto now = current.find(key);
            const bool inStart = start != loopStart.controllers.end();
            const bool inNow = now != current.end();
            if (inStart != inNow || (inStart && start->second != now->second))
                same = false;
        }
        if (!same)
            sendParameters(channel, p, send);
    }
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
    record.restored = false;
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
