// Decoding, encoding and verified saving of GP5 files made by our encoder, as
// a caller of the library gets them: the process's heap is left as the system
// sets it up. Files:
// - real9x224 and real9x2000: scores shaped like the files users open (nine
//   tracks, two voices per bar with the second mostly empty, chords and
//   diagrams, mix-table changes, markers, lyrics, effects on a third of the
//   notes, grace notes and ties; score_generator.h), 224 and 2,000 bars;
// - large2000x8: 2,000 bars of 8 tracks, one quarter note per beat;
// - dense10k: one track of 10,000 notes (two per beat, every tenth with effects);
// - small: 16 bars of 2 tracks.
// Every timing includes freeing what the operation made: a document dropped
// by the interface costs what building it cost, so "destroy" times that alone,
// and "copy" a copy of the decoded document made and freed outside the
// decoder (what edits and undo do).
//
// peakRssMiB is the most memory the process held during that benchmark
// (the peak is reset to what is resident before it starts); run one benchmark per process
// (--benchmark_filter) for figures free of what earlier ones left behind.
// The files are made in a child process, so that what the generator's
// document leaves in the allocator is not counted as the codec's memory.
// The saved file goes to memory (/dev/shm) where the system has it.

#include <fstream>
#include <initializer_list>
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
#include "score/run_benchmarks.h"
#include "score/score_generator.h"

namespace {

using json = zoza::Json;

enum File : int { Small, Dense, Large, Real224, Real2000, FileCount };

constexpr const char* kFileNames[FileCount] = {"small", "dense10k", "large2000x8", "real9x224", "real9x2000"};

QByteArray makeFile(int which)
{
    if (which == Real224)
        return zoza::gp::encode(zoza::bench::generateRealShapedScore(9, 224));
    if (which == Real2000)
        return zoza::gp::encode(zoza::bench::generateRealShapedScore(9, 2000));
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
    static QByteArray files[FileCount];
    QByteArray& file = files[which];
    if (file.isEmpty())
        file = fileFromChild(which);
    return file;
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

void decode(benchmark::State& state, int which)
{
    const QByteArray& bytes = fileOf(which);
    zoza::gp::decode(bytes);
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::decode(bytes));
    report(state, which);
}

void destroy(benchmark::State& state, int which)
{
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

void decodeAndCompile(benchmark::State& state, int which)
{
    const QByteArray& bytes = fileOf(which);
    zoza::compileScore(zoza::gp::decode(bytes));
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::compileScore(zoza::gp::decode(bytes)));
    report(state, which);
}

void copy(benchmark::State& state, int which)
{
    const json document = zoza::gp::decode(fileOf(which));
    { json warm = document; }
    resetPeak();
    for (auto _ : state) {
        json copied = document;
        benchmark::DoNotOptimize(copied);
    }
    report(state, which);
}

void encode(benchmark::State& state, int which)
{
    const json document = zoza::gp::decode(fileOf(which));
    zoza::gp::encode(document);
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoza::gp::encode(document));
    report(state, which);
}

void saveFile(benchmark::State& state, int which)
{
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

void registerAll()
{
    using Run = void (*)(benchmark::State&, int);
    struct Kind {
        const char* name;
        Run run;
        std::initializer_list<int> files;
    };
    const Kind kinds[] = {
        {"decode", decode, {Small, Dense, Large, Real224, Real2000}},
        {"destroy", destroy, {Dense, Large, Real224, Real2000}},
        {"copy", copy, {Real224, Real2000}},
        {"decodeAndCompile", decodeAndCompile, {Small, Large, Real224}},
        {"encode", encode, {Small, Dense, Large, Real224, Real2000}},
        {"saveFile", saveFile, {Small, Dense, Large, Real224, Real2000}},
    };
    for (const Kind& kind : kinds) {
        for (int which : kind.files) {
            const std::string name = std::string(kind.name) + "/" + kFileNames[which];
            benchmark::RegisterBenchmark(name.c_str(), kind.run, which)->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    return zoza::bench::runBenchmarks(argc, argv);
}
