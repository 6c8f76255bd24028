// Layout speed of a generated score of 1,000 bars x 4 tracks (eighth notes,
// two notes a beat, effects on every tenth note) in page mode: the whole
// layout from empty caches, and the relayout after an edit of one bar.
// Single-track (the current track) and multitrack views.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "render/page_layout_fixture.h"
#include "score_generator.h"

namespace {

std::shared_ptr<zoza::Score> generated()
{
    zoza::bench::ScoreShape shape;
    shape.tracks = 4;
    shape.bars = 1000;
    shape.beatsPerBar = 8;
    shape.notesPerBeat = 2;
    shape.effectEveryNth = 10;
    return std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(shape)));
}

const std::shared_ptr<zoza::Score>& sharedScore()
{
    static const std::shared_ptr<zoza::Score> score = generated();
    return score;
}

void prepare(zoza::ScorePageLayout& page, bool multitrack)
{
    page.score = std::make_shared<zoza::Score>(*sharedScore());
    page.musicFontFamily = layoutfix::family();
    page.multitrack = multitrack;
}

void layoutFromScratch(benchmark::State& state, bool multitrack)
{
    zoza::ScorePageLayout page;
    prepare(page, multitrack);
    layoutfix::layoutPage(page, false); // the per-thread glyph outlines exist from here on
    for (auto _ : state)
        layoutfix::layoutPage(page, false);
    state.counters["systems"] = double(page.systems.size());
    state.counters["pages"] = double(page.pages.size());
}

// Changes one fret of a bar, as a per-measure edit does: the page is told
// before the compiled bar is replaced, then laid out keeping its caches.
void relayoutAfterEdit(benchmark::State& state, bool multitrack)
{
    zoza::ScorePageLayout page;
    prepare(page, multitrack);
    layoutfix::layoutPage(page, false);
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
        layoutfix::layoutPage(page, true);
    }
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

BENCHMARK(BM_PageLayoutFromScratch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRelayoutAfterOneBarEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultitrackPageLayoutFromScratch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultitrackPageRelayoutAfterOneBarEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ensureGuiApp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
