// Decoding, encoding and verified saving of a synthetic 2,000-bar, 8-track
// GP5 file made by our encoder, and of a small one.

#include <sys/resource.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "library.h"
#include "default_objects.h"
#include "gp/api/fixtures.h"

namespace {

using json = zoza::Json;

using zoza::test::makeDocument;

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
