// Play on a 1,000-bar score of 8 tracks: the time from the command to the
// first note-on at the output device, sequence building included, and the
// building of the playback sequence alone.

#include "window_fixture.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "recording_device.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QSettings>

#include <chrono>

namespace {

bool isNoteOn(std::uint32_t message)
{
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) > 0;
}

struct Setup
{
    zoza::platform::RecordingDevice recorder{"Benchmark recorder"};
    WindowTest test;
    std::unique_ptr<MainWindow> window;

    Setup()
    {
        QSettings settings(test.settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", QString::fromStdString(recorder.name()));
        for (const char* port : {"Playback/Device2", "Playback/Device3", "Playback/Device4"})
            settings.setValue(port, "@none");
        settings.sync();
        window = test.makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(1000, 8))), true);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_PlayToFirstNoteOn(benchmark::State& state)
{
    Setup& s = setup();
    QAction* play = s.window->actions.value("Transport_PlayFromStart");
    for (auto _ : state) {
        s.window->stopPlayback();
        s.recorder.clear();
        const auto start = std::chrono::steady_clock::now();
        play->trigger();
        std::chrono::steady_clock::time_point first{};
        s.recorder.waitFor(
            [&](const std::vector<zoza::platform::RecordedMessage>& messages) {
                for (const auto& m : messages) {
                    if (!m.reset && isNoteOn(m.message)) {
                        first = m.time;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    }
    s.window->stopPlayback();
}

void BM_MakePlaybackSequence(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.window->makePlaybackSequence(true));
}

} // namespace

BENCHMARK(BM_PlayToFirstNoteOn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MakePlaybackSequence)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
