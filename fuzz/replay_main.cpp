// The program every fuzz target also builds as, without the fuzzing engine:
//   fuzz_<name>_replay [folder...]        runs the seeds and every file of the
//                                         folders through the target; a folder
//                                         that is missing or holds no file
//                                         fails the run (the stored cases
//                                         would silently go untested)
//   fuzz_<name>_replay --write-seeds <folder>
//                                         writes the seeds, to start a fuzzing run
// The test suite runs it with the target's stored inputs (cases found by
// fuzzing), so that every target compiles and runs on every build.

#include "fuzz_support.h"

#include <QDir>
#include <QFile>

#include <cstdio>

// A target without an initializer gets this one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

namespace {

void run(const QByteArray& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           std::size_t(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(folder);
        for (const FuzzSeed& seed : zozaFuzzSeeds()) {
            QFile file(QDir(folder).filePath(QString::fromStdString(seed.name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed.bytes) != seed.bytes.size()) {
                std::fprintf(stderr, "could not write %s\n", seed.name.c_str());
                return 1;
            }
        }
        return 0;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    for (const FuzzSeed& seed : zozaFuzzSeeds()) {
        run(seed.bytes);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        const QDir folder(QString::fromLocal8Bit(argv[i]));
        const QFileInfoList inputs = folder.entryInfoList(QDir::Files, QDir::Name);
        if (!folder.exists() || inputs.isEmpty()) {
            std::fprintf(stderr, "no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const QFileInfo& info : inputs) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "could not read %s\n", qPrintable(info.filePath()));
                return 1;
            }
            run(file.readAll());
            ++count;
        }
    }
    std::printf("%d inputs replayed\n", count);
    return 0;
}
