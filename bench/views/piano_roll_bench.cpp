// The piano roll's repaint: a 200-bar dense track (sixteen beats a bar, four
// notes a beat, effects on every tenth note, their icons drawn) shown in a
// 1,400 x 800 px view, rendered whole (ruler, gutter and note grid) as the
// screen repaints it while scrolling. Arguments: horizontal zoom in percent
// (25 shows the most bars at once) and whether the other three tracks are
// drawn behind.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "piano_roll_view.h"
#include "run_benchmarks.h"
#include "score_generator.h"

#include "shell/shell_test_app.h"

#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

namespace {

void PianoRollRepaint(benchmark::State& state)
{
    zoza::bench::ScoreShape shape;
    shape.tracks = 4;
    shape.bars = 200;
    shape.beatsPerBar = 16;
    shape.notesPerBeat = 4;
    shape.effectEveryNth = 10;
    const zoza::Score score = zoza::compileScore(zoza::bench::generateScore(shape));

    QPixmap iconPixmap(16, 16);
    iconPixmap.fill(Qt::darkBlue);
    const QIcon icon(iconPixmap);

    PianoRollView view(nullptr, 0, 0);
    view.actionIcon = [&icon](const QString&) { return icon; };
    view.resize(1400, 800);
    view.show();
    view.horizontalZoom = state.range(0) / 100.0;
    view.showOtherTracks = state.range(1) != 0;
    view.setScore(&score);
    view.showBar(100);
    // Rows of the generated notes in the middle of the window.
    view.scrollArea->verticalScrollBar()->setValue(int(60 * view.canvas->rowHeight));

    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["items"] = double(view.canvas->items.size());
    state.counters["background"] = double(view.canvas->backgroundNotes.size());
}
BENCHMARK(PianoRollRepaint)
    ->ArgNames({"zoom", "others"})
    ->Args({100, 0})
    ->Args({25, 0})
    ->Args({25, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureTestApplication("Zoza Zororo");
    return zoza::bench::runBenchmarks(argc, argv);
}
