/*
 * Finds one entry of a ZIP archive by its place in the central directory and returns its unpacked
 * bytes. The search goes from the record at the archive's end to the directory, then header by
 * header to the wanted entry, and from there to its local header and data. Each header is checked
 * to lie inside the archive before its fields are read, and a check that fails gives nothing
 * instead of partial data.
 */
#include "internal/zip_entry.h"

#include "load_stops.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace zoza::gp {

namespace {

// Reads low byte first, so the bytes 50 4b 05 06 give 0x06054b50. There is no range check: the
// caller must know that at + 4 lies within the array.
std::uint32_t u32(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}

std::uint16_t u16(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
}

constexpr qint64 endOfDirectorySize = 22;
constexpr qint64 centralHeaderSize = 46;
constexpr qint64 localHeaderSize = 30;

std::optional<QByteArray> inflateExactly(const char* data, qint64 size, qint64 expected)
{
    QByteArray out(qsizetype(expected), Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits mean raw deflate data, without the zlib header and checksum, which is
    // how ZIP stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    // A few megabytes at a time, with a safe point of the load between: a
    // whole score of a hundred megabytes takes the better part of a second.
    constexpr qint64 stretch = 4 << 20;
    int result = Z_OK;
    for (qint64 room = expected; result == Z_OK;) {
        loads::safePoint();
        const qint64 give = std::min(room, stretch);
        stream.avail_out = uInt(give);
        // The last stretch asks to finish: 10 MiB go as 4, 4 and 2. A stream with more to give
        // then returns an error instead of Z_OK, which ends the loop.
        result = inflate(&stream, give == room ? Z_FINISH : Z_NO_FLUSH);
        room -= give - qint64(stream.avail_out);
    }
    const bool complete = result == Z_STREAM_END && qint64(stream.total_out) == expected;
    inflateEnd(&stream);
    if (!complete)
        return std::nullopt; // corrupt, truncated, or longer or shorter than declared
    return out;
}

} // namespace

std::optional<QByteArray> readZipEntry(const QByteArray& archive, int index)
{
    const qint64 size = archive.size();
    // The end-of-directory record is searched backwards over at most a 64 KiB
    // comment, as Qt's reader does, so both see the same directory.
    qint64 eod = -1;
    for (qint64 i = 0; i <= 65535; ++i) {
        const qint64 pos = size - endOfDirectorySize - i;
        if (pos < 0)
            break;
        if (u32(archive, pos) == 0x06054b50) {
            eod = pos;
            break;
        }
    }
    if (eod < 0 || index < 0)
        return std::nullopt;
    const qint64 directoryStart = u32(archive, eod + 16);
    const int entries = u16(archive, eod + 10);
    if (index >= entries)
        return std::nullopt;

    qint64 at = directoryStart;
    for (int i = 0;; ++i) {
        if (at + centralHeaderSize > size || u32(archive, at) != 0x02014b50)
            return std::nullopt;
        if (i == index)
            break;
        // Headers vary in length by name, extra field and comment, so an entry is reached by
        // walking: an 18-byte name alone makes a step of 64.
        at += centralHeaderSize + u16(archive, at + 28) + u16(archive, at + 30) + u16(archive, at + 32);
    }

    const qint64 compressedSize = u32(archive, at + 20);
    const qint64 uncompressedSize = u32(archive, at + 24);
    const qint64 local = u32(archive, at + 42);
    if (local + localHeaderSize > size || u32(archive, local) != 0x04034b50)
        return std::nullopt;
    const int method = u16(archive, local + 8);
    // The local header has its own name and extra lengths, which may differ from the directory's.
    const qint64 dataStart = local + localHeaderSize + u16(archive, local + 26) + u16(archive, local + 28);
    if (dataStart > size || compressedSize > size - dataStart)
        return std::nullopt;
    const char* data = archive.constData() + dataStart;

    if (method == 0) {
        if (compressedSize != uncompressedSize)
            return std::nullopt;
        // This copies the bytes, so the result does not depend on the archive staying alive.
        return QByteArray(data, qsizetype(compressedSize));
    }
    if (method == 8)
        return inflateExactly(data, compressedSize, uncompressedSize);
    return std::nullopt;
}

} // namespace zoza::gp
