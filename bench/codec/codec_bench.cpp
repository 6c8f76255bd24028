// Decoding, encoding and verified saving of GP5 files made by our encoder: a
// 2,000-bar, 8-track file, a dense single-track file of 10,000 notes (two per
// beat, every tenth with effects) and a small one. Every timing includes
// freeing what the operation made: a document dropped by the interface costs
// what building it cost, so "destroy" times that alone.
//
// peakRssMiB is the most memory the process held during that benchmark
// (the peak is reset to what is resident before it starts); run one benchmark per process
// (--benchmark_filter) for figures free of what earlier ones left behind.
// The files are made in a child process, so that what the generator's
// document leaves in the allocator is not counted as the codec's memory.
// The saved file goes to memory (/dev/shm) where the system has it.
// The heap is set up as the program sets it up (memory.h).

#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "default_objects.h"
#include "gp/api/fixtures.h"
#include "library.h"
#include "memory.h"
#include "score/score_generator.h"

namespace {

using json = zoza::Json;

enum File : int { Small = 16, Dense = 10000, Large = 2000 };

QByteArray makeFile(int which)
{
    if (which == Large)
        return zoza::gp::encode(zoza::test::makeDocument(2000, 8));
    if (which == Dense) {
        zoza::bench::ScoreShape shape;
        shape.tracks = 1;
        shape.bars = 625;
        shape.beatsPerBar = 8;
        shape.notesPerBeat = 2;
        shape.effectEveryNth = 10;
        return zoza::gp::encode(zoza::bench::generateScore(shape));
    }
    return zoza::gp::encode(zoza::test::makeDocument(16, 2));
}

// The file made by a child process and passed back through a pipe: the
// generator's document and what freeing it leaves behind stay in the child.
QByteArray fileFromChild(int which)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(ends[0]);
        const QByteArray bytes = makeFile(which);
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = write(ends[1], p, static_cast<std::size_t>(left));
            if (n <= 0)
                _exit(1);
            p += n;
            left -= n;
        }
        _exit(0);
    }
    close(ends[1]);
    QByteArray bytes;
    char piece[65536];
    ssize_t n = 0;
    while ((n = read(ends[0], piece, sizeof piece)) > 0)
        bytes.append(piece, static_cast<qsizetype>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.isEmpty())
        throw std::runtime_error("making the benchmark file failed");
    return bytes;
}

// Each file is made on first use only, so that a benchmark run alone carries
// nothing of the others.
const QByteArray& fileOf(int which)
{
    if (which == Large) {
        static const QByteArray large = fileFromChild(Large);
        return large;
    }
    if (which == Dense) {
        static const QByteArray dense = fileFromChild(Dense);
        return dense;
    }
    static const QByteArray small = fileFromChild(Small);
    return small;
}

// Peak resident memory since the last reset, in MiB (Linux: VmHWM).
double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// Called after one untimed run of the operation, so that the first timed
// iteration does not pay for faulting in fresh memory, which a program that
// opens and saves scores has already done.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void report(benchmark::State& state, int which)
{
    state.counters["peakRssMiB"] = peakResidentMiB();
    state.counters["fileKiB"] = static_cast<double>(fileOf(which).size()) / 1024.0;
}

void decode(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const QByteArray& bytes = fileOf(which);
    zoza::gp::decode(bytes);
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::decode(bytes));
    report(state, which);
}

void destroy(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const QByteArray& bytes = fileOf(which);
    zoza::gp::decode(bytes);
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        json document = zoza::gp::decode(bytes);
        state.ResumeTiming();
        document = json();
    }
    report(state, which);
}

void decodeAndCompile(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const QByteArray& bytes = fileOf(which);
    zoza::compileScore(zoza::gp::decode(bytes));
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::compileScore(zoza::gp::decode(bytes)));
    report(state, which);
}

void encode(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const json document = zoza::gp::decode(fileOf(which));
    zoza::gp::encode(document);
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::encode(document));
    report(state, which);
}

void saveFile(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    // In memory where the system has it: the disk's flush on commit is not
    // the codec's time.
    QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/zoza-bench-XXXXXX")
                                                                         : QString());
    const json document = zoza::gp::decode(fileOf(which));
    const QString path = dir.filePath("bench.gp5");
    zoza::gp::saveFile(document, path, QString(), nullptr);
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::saveFile(document, path, QString(), nullptr));
    report(state, which);
}

} // namespace

BENCHMARK(decode)->Arg(Small)->Arg(Dense)->Arg(Large)->Unit(benchmark::kMillisecond);
BENCHMARK(destroy)->Arg(Dense)->Arg(Large)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndCompile)->Arg(Small)->Arg(Large)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Arg(Small)->Arg(Dense)->Arg(Large)->Unit(benchmark::kMillisecond);
BENCHMARK(saveFile)->Arg(Small)->Arg(Dense)->Arg(Large)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    zoza::platform::tuneHeapForDocuments();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
