// The open road of a score file: the bytes decoded into a score document,
// which is then compiled into the score the editor shows and plays. What
// decodes must compile or be refused with an exception.

#include "gp_seeds.h"

#include <exception>

#include "compile_score.h"
#include "library.h"

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    return gpFileSeeds();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        zoza::compileScore(zoza::gp::decode(bytes));
    } catch (const std::exception&) {
    }
    return 0;
}
