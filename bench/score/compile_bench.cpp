// Compilation speed and memory: whole scores of 1,000 bars x 8 tracks and of
// 1,000,000 beats, and one bar of 64 beats compiled alone.
//
// Counters: document_MiB is the heap taken by the score document;
// peak_heap_MiB the most heap in use at once during the compile above what was
// in use before it (the document excluded); score_MiB what the compiled records
// hold afterwards.

#include <benchmark/benchmark.h>

#include "compile_bar.h"
#include "compile_score.h"
#include "counting_allocator.h"
#include "score_generator.h"

namespace {

using zoza::bench::ScoreShape;

constexpr double kMiB = 1024.0 * 1024.0;

// Compiles a fresh document of the given shape per iteration; the document is
// made and the score destroyed while the clock stands. A document is a copy of
// the generated one (copies are what edits hand to compilation) unless the
// score is so large that two documents would not fit comfortably in memory.
void compileWholeScore(benchmark::State& state, const ScoreShape& shape, bool keepSource)
{
    using namespace zoza::bench;
    const long long empty = heapInUse();
    zoza::Json source = generateScore(shape);
    const long long documentBytes = heapInUse() - empty;
    long long peak = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zoza::Json document = keepSource ? zoza::Json(source) : std::move(source);
        if (!keepSource && document.is_null())
            document = generateScore(shape);
        const long long before = heapInUse();
        resetHeapPeak();
        state.ResumeTiming();

        zoza::Score score = zoza::compileScore(std::move(document));

        state.PauseTiming();
        benchmark::DoNotOptimize(score);
        peak = heapPeak() - before;
        kept = heapInUse() - before;
        score = zoza::Score(); // the document and records go while the clock stands
        state.ResumeTiming();
    }
    const long long beats = static_cast<long long>(shape.tracks) * shape.bars * shape.beatsPerBar;
    state.counters["beats"] = static_cast<double>(beats);
    state.counters["notes"] = static_cast<double>(beats * shape.notesPerBeat);
    state.counters["document_MiB"] = static_cast<double>(documentBytes) / kMiB;
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / kMiB;
    state.counters["score_MiB"] = static_cast<double>(kept) / kMiB;
}

void BM_CompileScore_1000Bars8Tracks(benchmark::State& state)
{
    ScoreShape shape;
    shape.tracks = 8;
    shape.bars = 1000;
    shape.beatsPerBar = 8;
    shape.notesPerBeat = 2;
    shape.effectEveryNth = 10;
    compileWholeScore(state, shape, true);
}
BENCHMARK(BM_CompileScore_1000Bars8Tracks)->Unit(benchmark::kMillisecond);

// One million beats of the default shape (no notes), 64 to the bar.
void BM_CompileScore_MillionBeats(benchmark::State& state)
{
    ScoreShape shape;
    shape.tracks = 1;
    shape.bars = 15625;
    shape.beatsPerBar = 64;
    shape.notesPerBeat = 0;
    shape.effectEveryNth = 0;
    compileWholeScore(state, shape, false);
}
BENCHMARK(BM_CompileScore_MillionBeats)->Unit(benchmark::kMillisecond)->Iterations(2);

// One bar of 64 beats with two notes each, every tenth note with effects.
void BM_CompileBar_64Beats(benchmark::State& state)
{
    ScoreShape shape;
    shape.tracks = 1;
    shape.bars = 1;
    shape.beatsPerBar = 64;
    shape.notesPerBeat = 2;
    shape.effectEveryNth = 10;
    const zoza::Json doc = zoza::bench::generateScore(shape);
    const zoza::Json& measure = doc["song"]["tracks"][0]["measures"][0];
    const zoza::Json& headers = doc["song"]["measureHeaders"];
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::compileBar(measure, headers, 6, 1));
}
BENCHMARK(BM_CompileBar_64Beats)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
