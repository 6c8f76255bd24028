// Layout speed of generated scores of 250, 1,000 and 4,000 bars x 4 and 8
// tracks (eighth notes, two notes a beat, effects on every tenth note) in
// page mode: the whole layout from empty caches, and the relayout of the
// score view after an edit of one bar, as the main window runs it.
// Single-track (the current track) and multitrack views. Arguments: bars,
// tracks.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "render/page_layout_fixture.h"
#include "run_benchmarks.h"
#include "score_generator.h"
#include "score_page.h"

#include <map>
#include <utility>

namespace {

// One compiled score per shape, made on first use and kept for the run.
const std::shared_ptr<zoza::Score>& sharedScore(int bars, int tracks)
{
    static std::map<std::pair<int, int>, std::shared_ptr<zoza::Score>> scores;
    auto& score = scores[{bars, tracks}];
    if (!score) {
        zoza::bench::ScoreShape shape;
        shape.tracks = tracks;
        shape.bars = bars;
        shape.beatsPerBar = 8;
        shape.notesPerBeat = 2;
        shape.effectEveryNth = 10;
        score = std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(shape)));
    }
    return score;
}

void prepare(ScorePage& page, const benchmark::State& state, bool multitrack)
{
    page.score = std::make_shared<zoza::Score>(*sharedScore(int(state.range(0)), int(state.range(1))));
    page.musicFontFamily = layoutfix::family();
    page.multitrack = multitrack;
}

void layoutFromScratch(benchmark::State& state, bool multitrack)
{
    ScorePage page;
    prepare(page, state, multitrack);
    page.relayout(false); // the per-thread glyph outlines exist from here on
    for (auto _ : state)
        page.relayout(false);
    state.counters["systems"] = double(page.systems.size());
    state.counters["pages"] = double(page.pages.size());
}

// Changes one fret of a bar, as a per-measure edit does: the page is told
// before the compiled bar is replaced, then laid out keeping its caches.
// The edited bar walks through the score.
void relayoutAfterEdit(benchmark::State& state, bool multitrack)
{
    ScorePage page;
    prepare(page, state, multitrack);
    page.relayout(false);
    zoza::Track& track = page.score->tracks[0];
    int bar = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar = (bar + 37) % int(track.bars.size());
        zoza::Bar replacement = track.bars[size_t(bar)];
        zoza::Note& note = replacement.beats[0].notes[0];
        note.fret = (note.fret + 5) % 13;
        state.ResumeTiming();

        page.invalidateMeasure(0, track.bars[size_t(bar)], replacement);
        track.bars[size_t(bar)] = std::move(replacement);
        page.relayout(true);
    }
    state.counters["systems"] = double(page.systems.size());
}

void BM_PageLayoutFromScratch(benchmark::State& state)
{
    layoutFromScratch(state, false);
}
void BM_PageRelayoutAfterOneBarEdit(benchmark::State& state)
{
    relayoutAfterEdit(state, false);
}
void BM_MultitrackPageLayoutFromScratch(benchmark::State& state)
{
    layoutFromScratch(state, true);
}
void BM_MultitrackPageRelayoutAfterOneBarEdit(benchmark::State& state)
{
    relayoutAfterEdit(state, true);
}

void shapes(benchmark::internal::Benchmark* b)
{
    for (int tracks : {4, 8})
        for (int bars : {250, 1000, 4000})
            b->Args({bars, tracks});
    b->ArgNames({"bars", "tracks"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PageLayoutFromScratch)->Apply(shapes);
BENCHMARK(BM_PageRelayoutAfterOneBarEdit)->Apply(shapes);
BENCHMARK(BM_MultitrackPageLayoutFromScratch)->Apply(shapes);
BENCHMARK(BM_MultitrackPageRelayoutAfterOneBarEdit)->Apply(shapes);

} // namespace

int main(int argc, char** argv)
{
    ensureGuiApp();
    return zoza::bench::runBenchmarks(argc, argv);
}
