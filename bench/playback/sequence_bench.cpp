// Building the playback sequence of a large score, and the time conversions
// that the player and the score view call while playing (which must not
// allocate).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "zoza_json.h"

#include "sequence.h"
#include "compiled_score.h"

namespace {

// Shared by the replaced operator new, which adds to it, and BM_Conversions, which reads
// differences. It is constant-initialized, so allocations made by static initializers before main
// can already count.
std::atomic<long long> allocations{0};

} // namespace

// Replaces the global operator new for the whole program, so library allocations made through it
// count too. A zero size becomes one byte because malloc(0) may return null, which would be taken
// for a failure and throw.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms must release with free, since the memory comes from malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int barCount = 1000;
constexpr int trackCount = 8;

// 1,000 bars of eight eighth notes on 8 tracks; every 16 bars a four-bar
// section is repeated; a tenth of the notes carry an effect; a tempo change
// every 50 bars.
zoza::Score largeScore()
{
    zoza::Score score;
    score.barCount = barCount;
    zoza::Json entries = zoza::Json::array();
    int noteCounter = 0;
    for (int t = 0; t < trackCount; ++t) {
        zoza::Track track;
        track.name = "Track " + std::to_string(t + 1);
        track.stringCount = 6;
        track.tuning = {64, 59, 55, 50, 45, 40};
        track.instrument = 25 + t;
        track.channel = 2 * t;
        track.effectChannel = 2 * t + 1;
        for (int b = 0; b < barCount; ++b) {
            zoza::Bar bar;
            bar.numerator = 4;
            bar.denominator = 4;
            // A quarter is 960 ticks and the first bar starts at 960, so bar 2 starts at 960 +
            // 7680 = 8640.
            bar.start = 960 + 3840 * b;
            bar.length = 3840;
            bar.headerIndex = b;
            bar.repeatClose = -1;
            // Bars 8 to 11, 24 to 27 and so on form the repeats. The last opens at 984 and closes
            // at 987, so none is left open at the end.
            bar.isRepeatOpen = b % 16 == 8;
            if (b % 16 == 11)
                bar.repeatClose = 1;
            for (int i = 0; i < 8; ++i) {
                zoza::Beat beat;
                beat.start = bar.start + 480 * i;
                beat.durationTicks = 480;
                beat.durationValue = 8;
                beat.tupletEnters = beat.tupletTimes = 1;
                beat.status = zoza::BeatStatus::Normal;
                // Only the first track carries tempo changes: 100 at bar 0, 110 at bar 50, 120 at
                // bar 100, 130 at bar 150, then 100 again at bar 200.
                if (t == 0 && i == 0 && b % 50 == 0)
                    beat.mixTableChange = {{"tempo", {{"value", 100 + b % 40}, {"duration", 0}}}};
                zoza::Note note;
                note.string = 1 + (i + t) % 6;
                note.fret = (b + i) % 12;
                note.type = zoza::NoteType::Normal;
                note.velocity = 95;
                // The counter runs on across bars and tracks. Four of every 40 notes, or five
                // bars, get an effect; a track has 8,000 notes, so each one starts at the same
                // point of the cycle.
                switch (noteCounter++ % 40) {
                case 0: note.bend = {{0, 0, false}, {6, 4, false}, {12, 4, false}}; break;
                case 10: note.vibrato = true; break;
                case 20: note.slides = {zoza::SlideType::Shift}; break;
                case 30: note.slides = {zoza::SlideType::OutDownwards}; break;
                default: break;
                }
                beat.notes.push_back(note);
                bar.beats.push_back(std::move(beat));
            }
            track.bars.push_back(std::move(bar));
        }
        score.tracks.push_back(std::move(track));
        entries.push_back({{"channel", {{"volume", 100}, {"balance", 64}}}, {"port", 1}});
    }
    score.document = {{"song", {{"tracks", entries}}}};
    return score;
}

const zoza::Score& score()
{
    static const zoza::Score s = largeScore();
    return s;
}

void BM_BuildSequence(benchmark::State& state)
{
    std::size_t events = 0;
    score(); // built once, outside the timing
    for (auto _ : state) {
        // The sequence is destroyed at the end of each iteration, so its release is timed along
        // with the building.
        zoza::midi::Sequence s = zoza::midi::buildSequence(score(), false);
        events = s.events.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["events"] = double(events);
}
BENCHMARK(BM_BuildSequence)->Unit(benchmark::kMillisecond);

void BM_Conversions(benchmark::State& state)
{
    const zoza::midi::Sequence s = zoza::midi::buildSequence(score(), false);
    long long t = 0;
    const long long end = s.endTick;
    long long before = 0;
    long long calls = 0;
    for (auto _ : state) {
        before = allocations.load();
        // Jumps through the sequence and wraps, keeping t in [0, end); endTick must not be zero
        // here.
        t = (t + 7919) % end;
        benchmark::DoNotOptimize(s.millisecondsAt(t));
        const long long score = s.scoreTick(t);
        benchmark::DoNotOptimize(s.timelineTick(score, t));
        benchmark::DoNotOptimize(score);
        calls += allocations.load() - before;
    }
    // A total over all iterations, not an average, so a single allocation shows.
    state.counters["allocations"] = double(calls);
}
BENCHMARK(BM_Conversions);

} // namespace

BENCHMARK_MAIN();
