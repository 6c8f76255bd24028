// Decoding, encoding and verified saving of a synthetic 2,000-bar, 8-track
// GP5 file made by our encoder, and of a small one.

#include <sys/resource.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/score/compile_score.h"
#include "gp/api/library.h"
#include "gp/shared/default_objects.h"

namespace {

using json = nlohmann::json;

// Bars of four quarter-note beats of one note each, in every track.
json makeDocument(int bars, int tracks)
{
    json song = zoza::templateFor("Song");
    song["versionTuple"] = {5, 1, 0};
    song["pageSetup"]["headerAndFooter"] = 511;
    for (int i = 0; i < bars; ++i) {
        json header = zoza::templateFor("MeasureHeader");
        header["number"] = i + 1;
        header["start"] = 960 + 3840LL * i;
        song["measureHeaders"].push_back(header);
    }
    for (int t = 0; t < tracks; ++t) {
        json track = zoza::templateFor("Track");
        track["number"] = t + 1;
        track["name"] = "Track " + std::to_string(t + 1);
        track["channel"]["channel"] = t % 9;
        track["channel"]["effectChannel"] = 16 + t % 9;
        track["clefTranspose"] = 0;
        track["clefTransposeSecondary"] = 0;
        int number = 1;
        for (int pitch : {64, 59, 55, 50, 45, 40})
            track["strings"].push_back(json{{"$type", "ZororoString"}, {"number", number++}, {"value", pitch}});
        for (int i = 0; i < bars; ++i) {
            json measure = zoza::templateFor("Measure");
            measure["headerIndex"] = i;
            for (int b = 0; b < 4; ++b) {
                json beat = zoza::templateFor("Beat");
                beat["status"]["value"] = 1;
                beat["start"] = 960 + 3840LL * i + 960 * b;
                for (int n = 0; n < 1; ++n) {
                    json note = zoza::templateFor("Note");
                    note["string"] = 1 + (b + i + t + 3 * n) % 6;
                    note["value"] = (b * 3 + i + n) % 12;
                    note["type"]["value"] = 1;
                    beat["notes"].push_back(note);
                }
                measure["voices"][0]["beats"].push_back(beat);
            }
            track["measures"].push_back(measure);
        }
        song["tracks"].push_back(track);
    }
    return json{{"schema", "zoza.score"}, {"schemaVersion", 2}, {"sourceVersion", "FICHIER ZORORO PRO v5.10"},
                {"song", song}};
}

const QByteArray& fileOf(int bars)
{
    static const QByteArray large = zoza::gp::encode(makeDocument(2000, 8));
    static const QByteArray small = zoza::gp::encode(makeDocument(16, 2));
    return bars == 2000 ? large : small;
}

void reportPeak(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["fileKiB"] = static_cast<double>(fileOf(static_cast<int>(state.range(0))).size()) / 1024.0;
}

void decode(benchmark::State& state)
{
    const QByteArray& bytes = fileOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::decode(bytes));
    reportPeak(state);
}

void decodeAndCompile(benchmark::State& state)
{
    const QByteArray& bytes = fileOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::compileScore(zoza::gp::decode(bytes)));
    reportPeak(state);
}

void encode(benchmark::State& state)
{
    const json document = zoza::gp::decode(fileOf(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::encode(document));
    reportPeak(state);
}

void saveFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const json document = zoza::gp::decode(fileOf(static_cast<int>(state.range(0))));
    const QString path = dir.filePath("bench.gp5");
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::saveFile(document, path, QString(), nullptr));
    reportPeak(state);
}

} // namespace

BENCHMARK(decode)->Arg(16)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndCompile)->Arg(16)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Arg(16)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(saveFile)->Arg(16)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
