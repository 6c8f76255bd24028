// The hash of a file, whichever way the processor computes it, is the one
// Qt computes: block boundaries, the one- and two-block tails, and a whole file.

#include "sha256.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace {

TEST(Sha256, EveryLengthHashesAsQtDoes)
{
    QByteArray bytes;
    std::uint32_t seed = 12345;
    for (int length = 0; length <= 300; ++length) {
        EXPECT_EQ(zoza::gp::sha256Hex(bytes),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString())
            << length << " bytes";
        seed = seed * 1664525u + 1013904223u;
        bytes.append(static_cast<char>(seed >> 24));
    }
    QByteArray file(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>((i * 131) ^ (i >> 7));
    EXPECT_EQ(zoza::gp::sha256Hex(file),
              QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_EQ(zoza::gp::sha256Hex(QByteArray("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
