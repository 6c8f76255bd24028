// A piano-roll note drag on a long track: one note of bar 500 of a generated
// 1,000-bar track (eighth notes) moved a quarter later and two semitones up
// through the piano roll host's applyPianoRollEdit, which fits it into its new beat,
// chooses its string and commits one measure as an undo step. The undo that
// restores the score between rounds is not timed. Timed in the score view's
// layout and in the piano-roll layout, whose refresh after a commit differs.

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "mainwindow.h"
#include "memory_undo_stack.h"
#include "piano_roll_edit.h"
#include "piano_roll_host.h"
#include "run_benchmarks.h"
#include "score_generator.h"
#include "settings_paths.h"

#include "shell/shell_test_app.h"

#include <QAction>
#include <QTemporaryDir>

namespace doc = zoza::doc;

namespace {

constexpr int editedBar = 500;

std::unique_ptr<MainWindow> makeWindow(const QString& home, bool pianoRollLayout)
{
    auto w = std::make_unique<MainWindow>(home + QStringLiteral("/DazeRurodi.ini"));
    zoza::bench::ScoreShape shape;
    shape.tracks = 1;
    shape.bars = 1000;
    shape.beatsPerBar = 8;
    shape.notesPerBeat = 1;
    w->installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(shape))), true);
    if (pianoRollLayout) {
        w->actions.value(QStringLiteral("View_PianoRoll"))->trigger();
        w->show();
    }
    return w;
}

// The score view's layout, where the commit lays the edited bar out again.
MainWindow& window()
{
    static QTemporaryDir home;
    static std::unique_ptr<MainWindow> made = makeWindow(home.path(), false);
    [[maybe_unused]] static const bool released = zoza::bench::releaseAtTheEnd([] { made.reset(); });
    return *made;
}

// The piano-roll layout, where the commit updates the piano roll's notes of
// the edited bar instead.
MainWindow& pianoRollWindow()
{
    static QTemporaryDir home;
    static std::unique_ptr<MainWindow> made = makeWindow(home.path(), true);
    [[maybe_unused]] static const bool released = zoza::bench::releaseAtTheEnd([] { made.reset(); });
    return *made;
}

PianoRollEdit dragOfFirstNote(const MainWindow& w)
{
    const zoza::Track& track = w.score->tracks[0];
    const zoza::Json& note = w.score->document[doc::document::song][doc::song::tracks][0][doc::track::measures]
                                              [editedBar][doc::measure::voices][0][doc::voice::beats][0]
                                              [doc::beat::notes][0];
    const int string = note[doc::note::string].get<int>();
    const int pitch = track.tuning[size_t(string - 1)] + note[doc::note::value].get<int>();
    PianoRollEdit edit;
    edit.kind = PianoRollEdit::MoveNote;
    edit.bar = editedBar;
    edit.beat = 0;
    edit.note = 0;
    edit.pitch = pitch;
    edit.tick = track.bars[editedBar].start;
    edit.targetBar = editedBar;
    edit.targetTick = edit.tick + 960;
    edit.targetPitch = pitch + 2;
    edit.length = 480;
    return edit;
}

void drag(benchmark::State& state, MainWindow& w)
{
    const PianoRollEdit edit = dragOfFirstNote(w);
    for (auto _ : state) {
        const int before = w.history.index();
        w.pianoRoll->applyPianoRollEdit(edit);
        state.PauseTiming();
        if (w.history.index() != before + 1) {
            state.SkipWithError("the drag committed no step");
            break;
        }
        w.history.undo();
        state.ResumeTiming();
    }
}

void dragOneNote(benchmark::State& state)
{
    drag(state, window());
}

void dragOneNoteInPianoRollLayout(benchmark::State& state)
{
    drag(state, pianoRollWindow());
}

BENCHMARK(dragOneNote)->Unit(benchmark::kMillisecond);
BENCHMARK(dragOneNoteInPianoRollLayout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ensureTestApplication("Zoza Zororo");
    setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/"));
    return zoza::bench::runBenchmarks(argc, argv);
}
