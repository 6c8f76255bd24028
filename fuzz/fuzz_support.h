#pragma once

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput (one
// input through its reader: every failure must be an exception, never a
// crash, a hang or an allocation beyond the reader's limits) and
// zozaFuzzSeeds (a few inputs made by our own code). It may define
// LLVMFuzzerInitialize for what must exist once (an application object).

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct FuzzSeed {
    std::string name;
    QByteArray bytes;
};

std::vector<FuzzSeed> zozaFuzzSeeds();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace zoza::fuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The parts of an input separated by lines of "\n====\n": how a target that
// reads several texts at once (a song's metadata and its tracks) takes them
// from one input.
inline std::vector<QByteArray> inputParts(const QByteArray& input)
{
    std::vector<QByteArray> parts;
    const QByteArray separator("\n====\n");
    qsizetype from = 0;
    while (true) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0) {
            parts.push_back(input.mid(from));
            return parts;
        }
        parts.push_back(input.mid(from, at - from));
        from = at + separator.size();
    }
}

inline QByteArray joinParts(const std::vector<QByteArray>& parts)
{
    QByteArray joined;
    for (const QByteArray& part : parts)
        joined += (joined.isEmpty() ? QByteArray() : QByteArray("\n====\n")) + part;
    return joined;
}

} // namespace zoza::fuzz
