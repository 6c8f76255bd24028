// Play on scores of 250, 1,000 and 4,000 bars x 4 and 8 tracks: the time
// from the command to the first note-on at the output device, from the start
// and from the middle bar with the score's whole sequence compiled ahead, and
// from the start right after an edit, when Play waits for the worker to
// compile it; and the building of the whole playback sequence alone.
// Arguments: bars, tracks.

#include "window_fixture.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "memory_undo_stack.h"
#include "navigation.h"
#include "recording_device.h"
#include "run_benchmarks.h"
#include "transport.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QSettings>

#include <chrono>

namespace {

bool isNoteOn(std::uint32_t message)
{
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) > 0;
}

struct Setup {
    zoza::platform::RecordingDevice recorder{"Benchmark recorder"};
    WindowTest test;
    std::unique_ptr<MainWindow> window;

    Setup(int bars, int tracks)
    {
        QSettings settings(test.settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", QString::fromStdString(recorder.name()));
        for (const char* port : {"Playback/Device2", "Playback/Device3", "Playback/Device4"})
            settings.setValue(port, "@none");
        settings.sync();
        window = test.makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(bars, tracks))),
                             true);
    }
};

// One window at a time, with the score of the shape asked for last.
Setup& setup(const benchmark::State& state)
{
    static std::unique_ptr<Setup> s;
    [[maybe_unused]] static const bool released = zoza::bench::releaseAtTheEnd([] { s.reset(); });
    static std::pair<std::int64_t, std::int64_t> shape;
    if (!s || shape != std::pair{state.range(0), state.range(1)}) {
        s.reset();
        s = std::make_unique<Setup>(int(state.range(0)), int(state.range(1)));
        shape = {state.range(0), state.range(1)};
    }
    return *s;
}

// Triggers `action` and times the first note-on the device receives. With
// `edited`, an edit step that changes nothing is applied first, so that Play
// waits for the sequence to be compiled; otherwise it is compiled ahead.
void playToFirstNoteOn(benchmark::State& state, const char* action, bool middle, bool edited = false)
{
    Setup& s = setup(state);
    QAction* play = s.window->actions.value(action);
    for (auto _ : state) {
        s.window->transport->stopPlayback();
        if (middle)
            s.window->navigation->selectBar(s.window->score->barCount / 2);
        if (edited) {
            ScoreEditCommand(
                QStringLiteral("Nothing"), [](bool) {}, 0, 0)
                .redo();
        } else {
            s.window->transport->compileInBackground();
            while (!s.window->transport->wholeSequenceKept())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        s.recorder.clear();
        const auto start = std::chrono::steady_clock::now();
        play->trigger();
        // The window's events run meanwhile: Play right after an edit starts
        // once the worker's compile reaches the window.
        std::chrono::steady_clock::time_point first{};
        const auto noteOn = [&](const std::vector<zoza::platform::RecordedMessage>& messages) {
            for (const auto& m : messages) {
                if (!m.reset && isNoteOn(m.message)) {
                    first = m.time;
                    return true;
                }
            }
            return false;
        };
        while (!s.recorder.waitFor(noteOn, std::chrono::milliseconds(1)) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    }
    s.window->transport->stopPlayback();
}

void BM_PlayToFirstNoteOn(benchmark::State& state)
{
    playToFirstNoteOn(state, "Transport_PlayFromStart", false);
}

void BM_PlayFromTheMiddleToFirstNoteOn(benchmark::State& state)
{
    playToFirstNoteOn(state, "Transport_Play", true);
}

void BM_PlayRightAfterAnEditToFirstNoteOn(benchmark::State& state)
{
    playToFirstNoteOn(state, "Transport_PlayFromStart", false, true);
}

void BM_MakePlaybackSequence(benchmark::State& state)
{
    Setup& s = setup(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.window->transport->makePlaybackSequence(true));
}

// Registered shape by shape, so that each score is made once.
void registerAll()
{
    for (int tracks : {4, 8})
        for (int bars : {250, 1000, 4000}) {
            const auto timedPlay = [&](const char* name, void (*body)(benchmark::State&), int iterations) {
                benchmark::RegisterBenchmark(name, body)
                    ->Args({bars, tracks})
                    ->ArgNames({"bars", "tracks"})
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations);
            };
            timedPlay("BM_PlayToFirstNoteOn", BM_PlayToFirstNoteOn, 20);
            timedPlay("BM_PlayFromTheMiddleToFirstNoteOn", BM_PlayFromTheMiddleToFirstNoteOn, 20);
            timedPlay("BM_PlayRightAfterAnEditToFirstNoteOn", BM_PlayRightAfterAnEditToFirstNoteOn, 5);
            benchmark::RegisterBenchmark("BM_MakePlaybackSequence", BM_MakePlaybackSequence)
                ->Args({bars, tracks})
                ->ArgNames({"bars", "tracks"})
                ->Unit(benchmark::kMillisecond);
        }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    return zoza::bench::runBenchmarks(argc, argv);
}
