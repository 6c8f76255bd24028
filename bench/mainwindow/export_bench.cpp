// PDF export of a large score through the main window: a generated score of
// 1,000 bars x 4 tracks (eighth notes, two notes a beat, effects on every
// tenth note) written as a PDF file, one track as the export does by
// default, and all four tracks in the multitrack view. Each figure includes
// laying out the off-screen pages, painting them and writing the file.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "mainwindow.h"
#include "print_export.h"
#include "run_benchmarks.h"
#include "score_generator.h"
#include "score_page.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

QTemporaryDir& exportHome()
{
    static QTemporaryDir home;
    return home;
}

MainWindow& exportWindow()
{
    static std::unique_ptr<MainWindow> made = [] {
        auto w = std::make_unique<MainWindow>(exportHome().path() + QStringLiteral("/DazeRurodi.ini"));
        zoza::bench::ScoreShape shape;
        shape.tracks = 4;
        shape.bars = 1000;
        shape.beatsPerBar = 8;
        shape.notesPerBeat = 2;
        shape.effectEveryNth = 10;
        w->installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(shape))), true);
        return w;
    }();
    [[maybe_unused]] static const bool released = zoza::bench::releaseAtTheEnd([] { made.reset(); });
    return *made;
}

void exportPdf(benchmark::State& state, bool multitrack)
{
    MainWindow& w = exportWindow();
    w.scorePage->multitrack = multitrack;
    const QString path = exportHome().path() + QStringLiteral("/large.pdf");
    for (auto _ : state)
        w.printExport->exportPdf(0, path);
    const std::unique_ptr<ScorePage> page(w.printExport->createOffscreenPage(0, true));
    state.counters["pages"] = double(page->pages.size());
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    w.scorePage->multitrack = false;
}

BENCHMARK_CAPTURE(exportPdf, OneTrack, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportPdf, FourTracks, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
