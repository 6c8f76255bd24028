// Typing, undo and layout switches with real keys in a shown window holding
// a score shaped like the files users open: a band of eight tracks of 600
// bars. A fret typed on a note of the first track (the key "5" on the score
// view), the Ctrl+Z that takes it back, and a switch to each layout as its
// entry in the View menu makes it, each including the relayout and the
// events it leaves waiting. Arguments: layout (0 page, 1 vertical, 2
// horizontal).

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "mainwindow.h"
#include "navigation.h"
#include "run_benchmarks.h"
#include "score_generator.h"
#include "score_page.h"
#include "settings_paths.h"

#include "shell/shell_test_app.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const layoutActions[] = {"View_PageMode", "View_VerticalScreenMode", "View_HorizontalScreenMode"};

MainWindow& window()
{
    static QTemporaryDir home;
    static std::unique_ptr<MainWindow> made;
    [[maybe_unused]] static const bool released = zoza::bench::releaseAtTheEnd([] { made.reset(); });
    if (!made) {
        const QString settings = home.path() + QStringLiteral("/DazeRurodi.ini");
        QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("Playback/Device"), QStringLiteral("@none"));
        made = std::make_unique<MainWindow>(settings);
        made->preferences.previewNotes = false;
        made->installScore(
            std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateRealShapedScore(8, 600))), true);
        made->resize(1280, 900);
        made->show();
        made->activateWindow();
        QCoreApplication::processEvents();
    }
    return *made;
}

void settle()
{
    QCoreApplication::processEvents();
}

void switchTo(MainWindow& w, int layout)
{
    w.actions.value(QLatin1String(layoutActions[layout]))->trigger();
    settle();
}

// The cursor on the first note of a bar of the first track that walks
// through the score, the score view holding the keyboard.
void placeCursor(MainWindow& w, int& bar)
{
    ScorePage& page = *w.scorePage;
    const zoza::Track& track = w.score->tracks[0];
    do
        bar = (bar + 37) % int(track.bars.size());
    while (track.bars[size_t(bar)].beats.empty() || track.bars[size_t(bar)].beats[0].notes.empty());
    page.selectionActive = false;
    page.cursorBar = bar;
    page.cursorVoice = 0;
    page.cursorBeat = 0;
    page.cursorString = track.bars[size_t(bar)].beats[0].notes[0].string;
    w.navigation->followCursor(false);
    w.navigation->restoreEditorFocus();
    settle();
}

void press(QKeyCombination key)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window().scorePage, key.key(), key.keyboardModifiers());
}

void BM_TypeAFret(benchmark::State& state)
{
    MainWindow& w = window();
    switchTo(w, int(state.range(0)));
    int bar = 0;
    for (auto _ : state) {
        state.PauseTiming();
        placeCursor(w, bar);
        state.ResumeTiming();
        press(Qt::Key_5);
        settle();
        state.PauseTiming();
        press(Qt::ControlModifier | Qt::Key_Z);
        settle();
        state.ResumeTiming();
    }
}

void BM_UndoAFret(benchmark::State& state)
{
    MainWindow& w = window();
    switchTo(w, int(state.range(0)));
    int bar = 0;
    for (auto _ : state) {
        state.PauseTiming();
        placeCursor(w, bar);
        press(Qt::Key_5);
        settle();
        state.ResumeTiming();
        press(Qt::ControlModifier | Qt::Key_Z);
        settle();
    }
}

// From the page layout to the one asked for, or from the horizontal one
// to the page layout.
void BM_SwitchLayout(benchmark::State& state)
{
    MainWindow& w = window();
    const int to = int(state.range(0));
    const int from = to == 0 ? 2 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        switchTo(w, from);
        state.ResumeTiming();
        switchTo(w, to);
    }
}

BENCHMARK(BM_TypeAFret)->DenseRange(0, 2)->ArgName("layout")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoAFret)->DenseRange(0, 2)->ArgName("layout")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchLayout)->DenseRange(0, 2)->ArgName("layout")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureTestApplication("Zoza Zororo");
    setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/"));
    return zoza::bench::runBenchmarks(argc, argv);
}
