// The commit path with a large score: one note of bar 500 of a generated
// score of 1,000 bars x 8 tracks (eighth notes, two notes a beat, effects on
// every tenth note) is changed and committed through the main window, then
// undone. Each figure includes compiling the bar, the history step and the
// score view's relayout. The three ways a command can commit such an edit:
// the single-measure step, a measure-local document and a full document copy.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "mainwindow.h"
#include "score_generator.h"
#include "score_page.h"
#include "settings_paths.h"

#include "shell/shell_test_app.h"

#include <QTemporaryDir>

#include <functional>
#include <map>

namespace doc = zoza::doc;

namespace {

constexpr int editedBar = 500;

MainWindow& window()
{
    static QTemporaryDir home;
    static std::unique_ptr<MainWindow> made = [] {
        auto w = std::make_unique<MainWindow>(home.path() + QStringLiteral("/DazeRurodi.ini"));
        zoza::bench::ScoreShape shape;
        shape.tracks = 8;
        shape.bars = 1000;
        shape.beatsPerBar = 8;
        shape.notesPerBeat = 2;
        shape.effectEveryNth = 10;
        w->installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(shape))), true);
        w->scorePage->cursorBar = editedBar; // the edit happens where the user is
        return w;
    }();
    return *made;
}

// The measure of bar 500 of track 1 with its first note moved one fret.
zoza::Json editedMeasure(MainWindow& w)
{
    zoza::Json measure = w.currentMeasure(0, editedBar);
    zoza::Json& fret = measure[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0][doc::note::value];
    fret = (fret.get<int>() + 1) % 13;
    return measure;
}

const MainWindow::Selection at{0, editedBar, 0, 0, 1};

enum class Commit { SingleMeasure, LocalDocument, FullDocument };

// Builds what the command hands to the commit (not timed) and commits it.
std::function<void()> prepareCommit(MainWindow& w, Commit kind)
{
    switch (kind) {
    case Commit::SingleMeasure: {
        auto measure = std::make_shared<zoza::Json>(editedMeasure(w));
        return [&w, measure] { w.commitSingleMeasure("Enter fret", 0, editedBar, std::move(*measure), at, false); };
    }
    case Commit::LocalDocument: {
        std::map<int, zoza::Json> measures;
        measures[editedBar] = editedMeasure(w);
        auto local = std::make_shared<zoza::Json>(MainWindow::localMeasuresDocument(0, std::move(measures)));
        return [&w, local] { w.commitDocument("Enter fret", std::move(*local), at); };
    }
    case Commit::FullDocument:
    default: {
        auto copy = std::make_shared<zoza::Json>(w.score->document);
        (*copy)[doc::document::song][doc::song::tracks][0][doc::track::measures][editedBar] = editedMeasure(w);
        return [&w, copy] { w.commitDocument("Enter fret", std::move(*copy), at); };
    }
    }
}

void commitOneNote(benchmark::State& state, Commit kind)
{
    MainWindow& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        const std::function<void()> commit = prepareCommit(w, kind);
        state.ResumeTiming();
        commit();
        state.PauseTiming();
        w.history.undo();
        state.ResumeTiming();
    }
    state.counters["steps"] = double(w.history.count());
}

void undoOneNote(benchmark::State& state, Commit kind)
{
    MainWindow& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        prepareCommit(w, kind)();
        state.ResumeTiming();
        w.history.undo();
    }
}

BENCHMARK_CAPTURE(commitOneNote, SingleMeasure, Commit::SingleMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(undoOneNote, SingleMeasure, Commit::SingleMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(commitOneNote, LocalDocument, Commit::LocalDocument)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(undoOneNote, LocalDocument, Commit::LocalDocument)->Unit(benchmark::kMillisecond);
// Preparing a full copy takes far longer than what is timed: a few rounds.
BENCHMARK_CAPTURE(commitOneNote, FullDocumentCopy, Commit::FullDocument)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(undoOneNote, FullDocumentCopy, Commit::FullDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    ensureTestApplication("Zoza Zororo");
    setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
