// Painting speed: one A4 page of a dense generated score (4 tracks, eighth
// notes, two notes a beat, effects on every tenth note) painted into an
// image at 100 % zoom, as the screen repaints it while scrolling. The
// multitrack view shows all four tracks; the single-track view the first.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "render/layout_fixtures.h"
#include "score_generator.h"
#include "score_page.h"

#include <QImage>
#include <QPainter>

namespace {

std::shared_ptr<zoza::Score> denseScore()
{
    zoza::bench::ScoreShape shape;
    shape.tracks = 4;
    shape.bars = 120;
    shape.beatsPerBar = 8;
    shape.notesPerBeat = 2;
    shape.effectEveryNth = 10;
    return std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(shape)));
}

void paintPage(benchmark::State& state, bool multitrack)
{
    ScorePage view;
    view.musicFontFamily = layoutfix::family();
    view.multitrack = multitrack;
    view.score = denseScore();
    view.relayout(false);
    const size_t pageIndex = view.pages.size() > 1 ? 1 : 0; // a full page, past the header
    const QRectF page = view.pages.at(pageIndex);
    QImage image(page.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(-page.topLeft());
        view.paintScore(&painter, page);
    };
    paint(); // glyph outlines are cached per thread from here on
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["pages"] = double(view.pages.size());
    state.counters["systems"] = double(view.systems.size());
}

void BM_PaintPageMultitrack(benchmark::State& state)
{
    paintPage(state, true);
}
void BM_PaintPageSingleTrack(benchmark::State& state)
{
    paintPage(state, false);
}

BENCHMARK(BM_PaintPageMultitrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPageSingleTrack)->Unit(benchmark::kMillisecond);

} // namespace
