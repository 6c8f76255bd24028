// Arbitrary bytes through zoza::gp::decode, and what decodes through
// zoza::gp::encode: every failure must be an exception, never a crash, a hang
// or an allocation beyond the codec's limits.

#include "gp_seeds.h"

#include <exception>

#include "library.h"

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    return gpFileSeeds();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    zoza::Json document;
    try {
        document = zoza::gp::decode(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        const QByteArray written = zoza::gp::encode(document);
        zoza::gp::decode(written);
    } catch (const std::exception&) {
    }
    return 0;
}
