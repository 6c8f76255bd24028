/*
 * Remembers the bounding boxes of symbols so that each outline is measured once per thread and
 * family. Each public function packs its arguments into a 64-bit key and passes a callable that
 * builds the outline; cached runs it only on a miss. The family is not part of the key, so
 * boxesFor has to drop the old boxes whenever it changes.
 */
#include "internal/glyph_metrics.h"

#include "glyph_paths.h"
#include "score_fonts.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace zoza::layout {

namespace {

struct Metrics
{
    QString family;
    bool started = false;
    std::unordered_map<std::uint64_t, QRectF> boxes;
};

// Fills the key's top byte, so equal numbers from different functions do not collide.
enum Kind : std::uint64_t { Head = 1, Fret, Glyph, Rest };

// Packs a size into 32 bits as the bit pattern of its float. Sizes that round to the same float
// share a box.
std::uint64_t sizeBits(double size)
{
    float f = float(size);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Kind in bits 56 to 63, `a` in 32 to 55, `b` in 0 to 31; higher bits of `a` and `b` are cut off.
// Fret 12 gives 0x020000000000000C.
std::uint64_t key(Kind kind, std::uint64_t a, std::uint64_t b)
{
    return (std::uint64_t(kind) << 56) | ((a & 0xFFFFFF) << 32) | (b & 0xFFFFFFFF);
}

// The boxes of the family, emptied when another family is asked for.
std::unordered_map<std::uint64_t, QRectF>& boxesFor(const QString& family)
{
    thread_local Metrics metrics;
    // Switching back and forth between two families empties the map every time.
    if (!metrics.started || metrics.family != family) {
        metrics.boxes.clear();
        metrics.family = family;
        metrics.started = true;
    }
    return metrics.boxes;
}

template<typename Make>
QRectF cached(const QString& family, std::uint64_t k, Make make)
{
    auto& boxes = boxesFor(family);
    const auto it = boxes.find(k);
    if (it != boxes.end())
        return it->second;
    const QRectF box = make();
    boxes.emplace(k, box);
    return box;
}

} // namespace

QRectF headBounds(const QString& family, char head, bool harmonic, int durationValue)
{
    // The duration counts only for diamonds, hollow (2) or filled (1), so a plain head has one
    // entry for all durations.
    const std::uint64_t variant = harmonic ? (durationValue <= 2 ? 2 : 1) : 0;
    return cached(family, key(Head, std::uint64_t((unsigned char)head), variant), [&] {
        return harmonic ? harmonicHeadPath(family, head, durationValue).bounds : centredGlyphPath(family, head).bounds;
    });
}

QRectF fretBounds(const QString& family, int fret)
{
    // The cast keeps a negative number within the low 32 bits.
    return cached(family, key(Fret, 0, std::uint32_t(fret)), [&] {
        return tupletDigitsPath(family, QString::number(fret)).boundingRect();
    });
}

QRectF glyphBounds(const QString& family, char code, double size)
{
    return cached(family, key(Glyph, std::uint64_t((unsigned char)code), sizeBits(size)), [&] {
        return glyphPath(family, QString(QChar((unsigned char)code)), size).boundingRect();
    });
}

QRectF restBounds(const QString& family, int durationValue, double gap)
{
    // The gap belongs in the key because the rest's vertical place depends on it.
    return cached(family, key(Rest, std::uint32_t(durationValue), sizeBits(gap)), [&] {
        return restPath(family, durationValue, gap).boundingRect();
    });
}

} // namespace zoza::layout
