// Plays a dense 30-second sequence into a recording device and reports how
// late each message arrived against its schedule, and the CPU the playback
// thread used. Lateness is measured from the earliest arrival-minus-schedule of the
// run, so it is relative to the least late message (a few microseconds).

#include "playback_schedule.h"
#include "player.h"

#include "recording_device.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace zoza::midi;

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of every thread but the calling one: during a run, the playback
// thread's (the recording device records on it).
double otherThreadsCpuSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// 16 channels, four-note chords on every 32nd note at 120 bpm, with a
// controller sweep: about 2,300 messages a second.
Sequence denseSequence(double seconds)
{
    Sequence s;
    s.tempoPoints = {{0, 120}};
    const long long end = (long long)(seconds * 1920);
    for (long long t = 0; t < end; t += 120) {
        for (int ch = 0; ch < 16; ++ch) {
            const int source = ch;
            s.events.push_back({t, shortMessage(0xB0 | ch, 11, int((t / 120 + ch) % 128)), 1, source});
            for (int n = 0; n < 4; ++n) {
                const int key = 40 + ch + n * 5;
                s.events.push_back({t, shortMessage(0x90 | ch, key, 90), 3, source});
                s.events.push_back({t + 100, shortMessage(0x80 | ch, key, 0), 2, source});
            }
        }
    }
    sortEvents(s.events);
    s.endTick = end + 120;
    return s;
}

void BM_PlayerLateness(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    const Sequence sequence = denseSequence(seconds);
    const Schedule schedule = buildSchedule(sequence, {0, 0, 0, 0}, 0);
    for (auto _ : state) {
        zoza::platform::RecordingDevice recorder("Benchmark recorder");
        Player player(false);
        const double cpu0 = otherThreadsCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        player.play(sequence, {recorder.deviceId(), -1, -1, -1}, 0, {0, 0, 0, 0}, false);
        while (player.isPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = otherThreadsCpuSeconds() - cpu0;
        const auto got = recorder.messages();

        // The recorder gets exactly the scheduled messages, in schedule order
        // (then the end-of-run reset).
        std::vector<double> lateness;
        lateness.reserve(schedule.size());
        const std::size_t n = std::min(schedule.size(), got.size());
        double origin = 1e300;
        for (std::size_t i = 0; i < n; ++i) {
            const double arrival = std::chrono::duration<double, std::milli>(got[i].time - wall0).count();
            origin = std::min(origin, arrival - schedule[i].ms);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double arrival = std::chrono::duration<double, std::milli>(got[i].time - wall0).count();
            lateness.push_back(arrival - schedule[i].ms - origin);
        }
        state.counters["scheduled"] = double(schedule.size());
        state.counters["received"] = double(got.size());
        if (!lateness.empty()) {
            const auto worst = std::max_element(lateness.begin(), lateness.end()) - lateness.begin();
            state.counters["worst_index"] = double(worst);
            if (std::getenv("ZOZA_BENCH_DETAIL"))
                for (long i = std::max(0L, long(worst) - 8); i < std::min(long(lateness.size()), long(worst) + 4); ++i)
                    std::fprintf(stderr, "%ld sched %.3f late %.3f\n", i, schedule[std::size_t(i)].ms, lateness[std::size_t(i)]);
        }
        std::sort(lateness.begin(), lateness.end());
        auto at = [&](double q) { return lateness.empty() ? 0.0 : lateness[std::size_t(q * double(lateness.size() - 1))]; };
        state.counters["messages"] = double(n);
        state.counters["late_median_ms"] = at(0.5);
        state.counters["late_p99_ms"] = at(0.99);
        state.counters["late_max_ms"] = lateness.empty() ? 0.0 : lateness.back();
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
    }
}

} // namespace

BENCHMARK(BM_PlayerLateness)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
