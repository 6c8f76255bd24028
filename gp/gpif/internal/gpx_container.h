#pragma once

// The container of the sixth-generation files: a small file system of 4,096-byte
// sectors ("BCFS"), stored plainly or packed with a bit-oriented back-reference
// scheme ("BCFZ"). These functions turn such a file into the bytes of the
// embedded score.gpif.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

#include "load_stops.h"
#include "open_account.h"
#include "read_failure.h"
#include "require.h"
#include "score_limits.h"

namespace zoza::gp::gpx {

inline constexpr std::int64_t sectorBytes = 4096;

// Thrown by the bit reader when a read would pass the last bit of the input;
// unpackContainer always catches it.
class EndOfBits : public std::runtime_error
{
public:
    EndOfBits() : std::runtime_error("Truncated GPX compressed data") {}
};

inline std::uint32_t readUInt32LE(const QByteArray& bytes, std::int64_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}

// Reads the bit stream from its first bit onwards, most significant bit of a
// byte first.
class BitReader
{
public:
    BitReader(const QByteArray& bytes, std::int64_t firstBit)
        : bytes_(bytes), position_(firstBit), end_(std::int64_t(bytes.size()) * 8)
    {
    }

    int bit()
    {
        if (position_ >= end_)
            throw EndOfBits();
        const auto byte = static_cast<unsigned char>(bytes_[qsizetype(position_ >> 3)]);
        const int value = (byte >> (7 - (position_ & 7))) & 1;
        ++position_;
        return value;
    }

    // count bits, the first read becoming the most significant one
    std::uint32_t bitsHighFirst(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | std::uint32_t(bit());
        return value;
    }

    // count bits, the first read becoming the least significant one
    std::uint32_t bitsLowFirst(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint32_t(bit()) << i;
        return value;
    }

private:
    const QByteArray& bytes_;
    std::int64_t position_;
    std::int64_t end_;
};

// The file-system image of a container, without its "BCFS" magic. An open
// that could not hold the image it declares is refused before the image is
// made: a container of a few kilobytes may declare a hundred megabytes.
inline QByteArray unpackContainer(const QByteArray& input)
{
    require(input.size() <= maxScoreFileBytes, ReadFailureKind::TooLarge, "GPX file exceeds 128 MB limit");
    if (input.startsWith("BCFS"))
        return input.mid(4);
    require(input.startsWith("BCFZ"), "Unsupported GPX container");
    require(input.size() >= 8, ReadFailureKind::CutShort, "Truncated GPX filesystem");
    const std::int64_t declared = readUInt32LE(input, 4);
    require(declared >= 4 && declared <= maxScoreFileBytes, "Invalid GPX decompressed size");
    if (const OpenAccount* account = currentOpenAccount())
        account->refuseAtLeast(declared);

    QByteArray output;
    output.reserve(qsizetype(declared));
    BitReader bits(input, 64);
    // A safe point of the load after every megabyte made: the whole image
    // may take seconds.
    qsizetype nextSafePoint = 0;
    try {
        while (output.size() < declared) {
            if (output.size() >= nextSafePoint) {
                loads::safePoint();
                nextSafePoint = output.size() + (1 << 20);
            }
            if (bits.bit() == 1) {
                const int wordSize = int(bits.bitsHighFirst(4));
                const std::int64_t offset = bits.bitsLowFirst(wordSize);
                const std::int64_t length = bits.bitsLowFirst(wordSize);
                const std::int64_t n = std::min(offset, length);
                require(n >= 1 && offset <= output.size(), "Invalid GPX compressed back-reference");
                // The source ends at or before the current end, so it never
                // overlaps what is appended. A last item that passes the
                // declared size is cut there: the packer of these files runs
                // a byte past the end as often as a byte short of it.
                const qsizetype from = output.size() - qsizetype(offset);
                const qsizetype take = qsizetype(std::min<std::int64_t>(n, declared - output.size()));
                for (qsizetype i = 0; i < take; ++i)
                    output.append(output.at(from + i));
            } else {
                const int count = int(bits.bitsLowFirst(2));
                for (int i = 0; i < count; ++i) {
                    const char byte = char(bits.bitsHighFirst(8));
                    if (output.size() < declared)
                        output.append(byte);
                }
            }
        }
    } catch (const EndOfBits&) {
        // Writers drop the final zero byte of a whole number of sectors; the
        // bits may also end inside a byte past the declared size.
        if (output.size() < declared) {
            require(output.size() + 1 == declared && (declared - 4) % sectorBytes == 0,
                    ReadFailureKind::CutShort, "Truncated GPX compressed data");
            output.append('\0');
        }
    }
    require(output.startsWith("BCFS"), "Invalid decompressed GPX filesystem");
    output.remove(0, 4); // in place, where a copy would hold the image twice
    return output;
}

// The bytes of the embedded score.gpif (never empty).
inline QByteArray extractScoreGpif(const QByteArray& input)
{
    const QByteArray image = unpackContainer(input);
    const std::int64_t size = image.size();
    QByteArray result;
    bool found = false;
    if (size >= 4100) {
        std::int64_t position = sectorBytes;
        while (position + 3 < size) {
            if (std::int32_t(readUInt32LE(image, position)) != 2) {
                position += sectorBytes;
                continue;
            }
            // The scan resumes after the entry, or past its furthest data
            // sector, so data sectors are never taken for entries.
            std::int64_t next = position + sectorBytes;
            require(position + sectorBytes - 1 < size, ReadFailureKind::CutShort, "Truncated GPX file entry");

            QByteArray rawName = image.mid(qsizetype(position + 4), 127);
            const qsizetype zero = rawName.indexOf('\0');
            if (zero >= 0)
                rawName.truncate(zero);
            QString name = QString::fromLatin1(rawName);
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const bool isScore = name.compare(QLatin1String("score.gpif"), Qt::CaseInsensitive) == 0
                                 || name.endsWith(QLatin1String("/score.gpif"), Qt::CaseInsensitive);

            const std::int64_t fileSize = readUInt32LE(image, position + 140);
            require(fileSize <= maxScoreFileBytes, ReadFailureKind::TooLarge,
                    "GPX embedded file exceeds 128 MB limit");

            QByteArray collected;
            std::int64_t listed = 0;
            bool terminated = false;
            // 987 slots: the last one fills the sector's final four bytes.
            for (std::int64_t slot = position + 148; slot <= position + 4092; slot += 4) {
                const std::int64_t sector = readUInt32LE(image, slot);
                if (sector == 0) {
                    terminated = true;
                    break;
                }
                ++listed;
                // Sector numbers are at most 2^32 - 1, so this cannot overflow.
                const std::int64_t sectorEnd = sector * sectorBytes + sectorBytes;
                require(sectorEnd <= size, ReadFailureKind::CutShort, "GPX file references a missing sector");
                if (isScore && collected.size() < fileSize) {
                    const std::int64_t take = std::min<std::int64_t>(fileSize - collected.size(), sectorBytes);
                    collected.append(image.constData() + sector * sectorBytes, qsizetype(take));
                }
                next = std::max(next, sectorEnd);
            }
            require(terminated && listed * sectorBytes >= fileSize, "Incomplete GPX file sector table");

            if (isScore) {
                require(!found, "Multiple score.gpif files in GPX container");
                require(!collected.isEmpty(), "Empty GPX score.gpif");
                result = collected;
                found = true;
            }
            position = next;
        }
    }
    require(found, ReadFailureKind::NotAScore, "This GPX file does not contain score.gpif");
    return result;
}

} // namespace zoza::gp::gpx
