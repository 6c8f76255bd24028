// The layout with the placement of its marks, in each layout of the score
// view: a score shaped like the files users open (a band of four tracks,
// the lead shown; sections, tempo changes, chords, lyrics, effects) of 250
// to 4,000 bars laid out from empty caches, and laid out again after an
// edit of one bar at 250 and 2,000 bars, as the main window runs it. The
// edited bar walks through the score. Arguments: layout (0 page, 1 vertical,
// 2 horizontal), bars.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "render/page_layout_fixture.h"
#include "run_benchmarks.h"
#include "score_generator.h"
#include "score_page.h"

#include <map>

namespace {

const std::shared_ptr<zoza::Score>& sharedScore(int bars)
{
    static std::map<int, std::shared_ptr<zoza::Score>> scores;
    auto& score = scores[bars];
    if (!score)
        score = std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateRealShapedScore(4, bars)));
    return score;
}

void prepare(ScorePage& page, const benchmark::State& state)
{
    page.score = std::make_shared<zoza::Score>(*sharedScore(int(state.range(1))));
    page.musicFontFamily = layoutfix::family();
    page.viewportWidth = 1200;
    page.viewportHeight = 800;
    switch (state.range(0)) {
    case 0:
        page.offscreen = true;
        break;
    case 1:
        page.pageMode = false;
        page.verticalMode = true;
        break;
    default:
        page.pageMode = false;
        page.horizontalMode = true;
        break;
    }
}

void BM_LayoutFromScratch(benchmark::State& state)
{
    ScorePage page;
    prepare(page, state);
    page.relayout(false); // the per-thread glyph outlines exist from here on
    for (auto _ : state)
        page.relayout(false);
    state.counters["systems"] = double(page.systems.size());
}

// Moves the first note of a bar by some frets, as a per-measure edit does:
// the page is told before the compiled bar is replaced, then laid out
// keeping its caches.
void BM_RelayoutAfterAnEdit(benchmark::State& state)
{
    ScorePage page;
    prepare(page, state);
    page.relayout(false);
    zoza::Track& track = page.score->tracks[0];
    int bar = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zoza::Bar replacement;
        do {
            bar = (bar + 37) % int(track.bars.size());
            replacement = track.bars[size_t(bar)];
        } while (replacement.beats.empty() || replacement.beats[0].notes.empty());
        zoza::Note& note = replacement.beats[0].notes[0];
        note.fret = (note.fret + 5) % 13;
        state.ResumeTiming();

        page.invalidateMeasure(0, track.bars[size_t(bar)], replacement);
        track.bars[size_t(bar)] = std::move(replacement);
        page.relayout(true);
    }
    state.counters["systems"] = double(page.systems.size());
}

BENCHMARK(BM_LayoutFromScratch)
    ->ArgsProduct({{0, 1, 2}, {250, 500, 1000, 2000, 4000}})
    ->ArgNames({"layout", "bars"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutAfterAnEdit)
    ->ArgsProduct({{0, 1, 2}, {250, 2000}})
    ->ArgNames({"layout", "bars"})
    ->Unit(benchmark::kMillisecond);

} // namespace
