// Writes the seed corpus of the fuzzer: GP3, GP4 and GP5 files made by our
// own byte builder and encoder.

#include <cstdio>

#include <QDir>
#include <QFile>

#include "gp/api/old_files.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_gp_seeds <folder>\n");
        return 2;
    }
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    using namespace zoza::test;
    json dense = makeDocument(3, 2, {5, 0, 0});
    dense["song"]["measureHeaders"][1]["direction"] = json{{"$type", "DirectionSign"}, {"name", "Segno"}};
    const std::pair<const char*, QByteArray> seeds[] = {
        {"v300.gp3", gp3File()},
        {"v406.gp4", gp406File()},
        {"v510.gp5", gp510File()},
        {"v500.gp5", zoza::gp::encode(dense)},
    };
    for (const auto& [name, bytes] : seeds) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    return 0;
}
