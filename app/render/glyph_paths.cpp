/*
 * Turns characters of a font into outlines, places them as rests, key signatures, harmonic heads
 * and wavy lines, and fills them. glyphPath is the base for measuring and path filling: it builds
 * an outline once per thread and size and hands out copies. fillGlyphText chooses between three
 * routes: a recorder of boxes gets the outline's box, a PDF painter gets glyph runs, and any other
 * painter fills the outline. The routes agree only because glyphPath and glyphRuns both lay out at
 * buildSize with the origin on the baseline, so change them together.
 */
#include "glyph_paths.h"

#include "drawing_recorder.h"
#include "score_fonts.h"

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zoza {

namespace {

// Pixels per millimetre at 96 dots per inch: the 7.2 mm of a rest come to about 27.2 px.
constexpr double pxPerMm = 96.0 / 25.4;
// Must stay a whole number, as it is cast to int for QFont::setPixelSize while the scale factors
// divide by the uncast value.
constexpr double buildSize = 256.0;

// A text of a font at a size, as the caches of outlines and glyph runs know
// it: keyed without formatting the size, as every symbol of every painted
// system and exported page looks it up.
struct GlyphKey {
    QString family;
    QString text;
    double size;
    // Sizes are compared exactly, so two that differ in the last bit get separate entries. The
    // size goes first because it is the cheapest test.
    bool operator==(const GlyphKey& other) const
    {
        return size == other.size && text == other.text && family == other.family;
    }
};

// Found by QCache and QHash through the key's namespace. It must hash only fields that operator==
// compares, or equal keys could miss each other.
size_t qHash(const GlyphKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.text, key.size);
}

// Being thread-local, the cache needs no lock. Each outline is inserted at cost 1, so the limit of
// 2048 counts outlines.
QCache<GlyphKey, QPainterPath>& threadCache()
{
    thread_local QCache<GlyphKey, QPainterPath> cache(2048);
    return cache;
}

QString codeText(char code)
{
    // Where char is signed, a code above 127 would be negative; the cast keeps it in 0..255 before
    // it becomes a QChar.
    return QString(QChar(static_cast<unsigned char>(code)));
}

} // namespace

QPainterPath glyphPath(const QString& family, const QString& text, double size)
{
    auto& cache = threadCache();
    GlyphKey key{family, text, size};
    if (const QPainterPath* hit = cache.object(key))
        return *hit;

    QFont font(family);
    font.setPixelSize(int(buildSize));
    QPainterPath built;
    built.addText(QPointF(0, 0), font, text);
    // For a size of 24 the factor is 24 / 256 = 0.09375.
    const double factor = size / buildSize;
    auto* path = new QPainterPath(QTransform::fromScale(factor, factor).map(built));
    // Copied before the insert, because from then on the cache owns the object and may delete it.
    // The copy shares its data with the cached path, so it is cheap.
    QPainterPath result = *path;
    cache.insert(std::move(key), path, 1);
    return result;
}

// A PDF is where text is far smaller than paths. Screens, images and print
// previews keep painting the cached outlines.
bool glyphsAsText(QPainter* painter)
{
    // A painter that is not active has no engine, which reads as not a PDF.
    const QPaintEngine* engine = painter->paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

namespace {

// The glyphs of a text placed as glyphPath places their outlines: laid out
// at the build size with the origin on the baseline, then scaled to `size`.
// Cached per thread, emptied when it holds 4096 texts.
QList<QGlyphRun> glyphRuns(const QString& family, const QString& text, double size)
{
    thread_local QHash<GlyphKey, QList<QGlyphRun>> cache;
    GlyphKey key{family, text, size};
    if (const auto hit = cache.constFind(key); hit != cache.cend())
        return *hit;
    // QHash keeps no order of use, so the whole cache goes at once and the texts still in use are
    // laid out again.
    if (cache.size() >= 4096)
        cache.clear();

    QFont font(family);
    font.setPixelSize(int(buildSize));
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs;
    if (line.isValid()) {
        const double factor = size / buildSize;
        // The layout counts y from its top. Subtracting the baseline puts it at y = 0, where
        // addText puts it in glyphPath.
        const double baseline = line.y() + line.ascent();
        for (QGlyphRun run : line.glyphRuns()) {
            QRawFont raw = run.rawFont();
            // The raw font takes the final size itself, but the positions still belong to the 256
            // px layout and are scaled by hand: at size 24, an x of 128 becomes 12.
            raw.setPixelSize(size);
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions)
                position = QPointF(position.x() * factor, (position.y() - baseline) * factor);
            run.setRawFont(raw);
            run.setPositions(positions);
            runs.append(run);
        }
    }
    cache.insert(std::move(key), runs);
    return runs;
}

} // namespace

void fillGlyphText(QPainter* painter, const QString& family, const QString& text, double size, QPointF offset,
                   const QBrush& brush)
{
    if (text.isEmpty())
        return;
    if (paint::DrawingRecorder* recorder = paint::DrawingRecorder::boxesOf(painter)) {
        recorder->addBox(painter, glyphPath(family, text, size).boundingRect().translated(offset));
        return;
    }
    // Glyph runs are painted in the pen's colour, so a gradient or pattern brush has to go through
    // the outline, and so does a size that a raw font cannot take.
    if (!glyphsAsText(painter) || brush.style() != Qt::SolidPattern || !std::isfinite(size) || size <= 0) {
        painter->fillPath(glyphPath(family, text, size).translated(offset), brush);
        return;
    }
    // Text takes the pen's colour. The pen changes only when it must: every
    // change of the painter's state is written into the page as well.
    const QPen pen = painter->pen();
    const bool recolour =
        pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color() != brush.color();
    if (recolour)
        painter->setPen(QPen(brush.color()));
    for (const QGlyphRun& run : glyphRuns(family, text, size))
        painter->drawGlyphRun(offset, run);
    // The caller gets its own pen back; the wavy line, for one, takes its colour from it.
    if (recolour)
        painter->setPen(pen);
}

// A recorder of boxes needs only the stored bounds, so no outline is looked up. On the text route
// source.offset is added again, because glyph.path already contains that move while the source
// text starts at its plain origin.
void fillGlyph(QPainter* painter, const CentredGlyph& glyph, QPointF offset, const QBrush& brush)
{
    if (paint::DrawingRecorder* recorder = paint::DrawingRecorder::boxesOf(painter))
        recorder->addBox(painter, glyph.bounds.translated(offset));
    else if (glyph.source.text.isEmpty())
        painter->fillPath(glyph.path.translated(offset), brush);
    else
        fillGlyphText(painter, glyph.source.family, glyph.source.text, glyph.source.size,
                      glyph.source.offset + offset, brush);
}

namespace detail {
// Only looks the key up, so asking never builds an outline.
bool glyphPathCached(const QString& family, const QString& text, double size)
{
    return threadCache().contains(GlyphKey{family, text, size});
}
} // namespace detail

CentredGlyph harmonicHeadPath(const QString& family, char character, int durationValue)
{
    const CentredGlyph head = centredGlyphPath(family, character);
    // A head 7 px wide gives 3.5; one 10 px wide would give 5 and is held at 4.25.
    const double x = std::clamp(0.5 * head.bounds.width(), 3.0, 4.25);
    QPainterPath path;
    path.moveTo(-x, 0);
    path.lineTo(0, -3);
    path.lineTo(x, 0);
    path.lineTo(0, 3);
    path.closeSubpath();
    // The inner diamond runs in the same direction as the outer one, so a winding fill would paint
    // it solid; the odd-even rule leaves it as a hole.
    if (durationValue <= 2) {
        path.moveTo(-0.7 * x, 0);
        path.lineTo(0, -1.92);
        path.lineTo(0.7 * x, 0);
        path.lineTo(0, 1.92);
        path.closeSubpath();
        path.setFillRule(Qt::OddEvenFill);
    }
    // The empty source makes fillGlyph fill this path, since no character of the font has this
    // shape.
    return {path, path.boundingRect(), {}};
}

QPainterPath restPath(const QString& family, int durationValue, double gap)
{
    return restGlyph(family, durationValue, gap).path;
}

CentredGlyph restGlyph(const QString& family, int durationValue, double gap)
{
    // Values below 4 get the quarter rest. The codes from QuarterRest on follow each other: 8
    // gives log2(2) = 1, the next character, and 32 gives 3. Values in between round down, and
    // from 64 on the last rest serves.
    const int v = std::max(durationValue, 4);
    char character = glyph::SixtyFourthRest;
    if (v < 64)
        character = char(glyph::QuarterRest + int(std::floor(std::log2(v / 4.0))));
    const QString text = codeText(character);
    const double size = 7.2 * pxPerMm;
    QPainterPath path = glyphPath(family, text, size);
    const QRectF box = path.boundingRect();
    // The centre lies at 2 gaps up to a value of 16, at 2.5 for 32 and at 3 for 64.
    const double centreY = 2 * gap + 0.5 * gap * std::max(0.0, std::log2(v / 16.0));
    // Kept in the source as well as applied to the path, so that text and outline land on the same
    // spot.
    const QPointF offset(-(box.left() + box.width() / 2), centreY - (box.top() + box.height() / 2));
    path.translate(offset);
    return {path, path.boundingRect(), {family, text, size, offset}};
}

namespace {

// One sign of the row, with the start of its baseline in pixels from the row's left end and the
// staff's top line.
struct PlacedSign
{
    char character;
    QPointF at;
};

// The characters of a key signature change and where their outlines go.
std::vector<PlacedSign> placedKeySigns(int previousKey, int key, bool shifted)
{
    // Staff places in gaps below the top line, in the order the accidentals
    // are added: sharps F C G D A E B, flats B E A D G C F.
    static constexpr double sharpPlaces[7] = {0, 1.5, -0.5, 1, 2.5, 0.5, 2};
    static constexpr double flatPlaces[7] = {2, 0.5, 2.5, 1, 3, 1.5, 3.5};
    const double step = 1.75 * pxPerMm;
    const double gap = 1.55 * pxPerMm;

    // The place tables hold seven entries, so the counts taken from these keys must not exceed 7.
    previousKey = std::clamp(previousKey, -7, 7);
    key = std::clamp(key, -7, 7);

    auto place = [&](int k, int index) {
        double p = (k > 0 ? sharpPlaces : flatPlaces)[index];
        if (shifted) {
            p += 1;
            // A place below the bottom line, 4 gaps down, moves up an octave, which is seven half
            // gaps. Only the seventh flat gets there: 3.5 becomes 4.5 and then 1.
            if (p > 4)
                p -= 3.5;
        }
        return p * gap;
    };

    std::vector<PlacedSign> result;
    // The x comes from the number of signs already placed, so naturals and new accidentals form
    // one evenly spaced row.
    auto add = [&](char character, double y) { result.push_back({character, QPointF(double(result.size()) * step, y)}); };

    const int previousCount = std::abs(previousKey);
    const int count = std::abs(key);
    int firstNatural = previousCount; // none
    // Naturals cancel only what the new key drops. From 4 sharps to 2, the signs at index 2 and 3
    // become naturals and two sharps follow; from 3 sharps to none there are three naturals. A
    // change between sharps and flats shows the new signs alone.
    if (key == 0)
        firstNatural = 0;
    else if ((previousKey > 0) == (key > 0) && count < previousCount)
        firstNatural = count;
    for (int i = firstNatural; i < previousCount; ++i)
        add(glyph::Natural, place(previousKey, i));
    for (int i = 0; i < count; ++i)
        add(key > 0 ? glyph::Sharp : glyph::Flat, place(key, i));
    return result;
}

constexpr double keySignatureGlyphSize = 6.5 * pxPerMm;

} // namespace

QPainterPath keySignaturePath(const QString& family, int previousKey, int key, bool shifted)
{
    QPainterPath result;
    for (const PlacedSign& sign : placedKeySigns(previousKey, key, shifted))
        result.addPath(glyphPath(family, codeText(sign.character), keySignatureGlyphSize).translated(sign.at));
    return result;
}

void fillKeySignature(QPainter* painter, const QString& family, int previousKey, int key, bool shifted,
                      QPointF offset, const QBrush& brush)
{
    // Outside a PDF all signs are joined and filled in one call.
    if (!glyphsAsText(painter)) {
        painter->fillPath(keySignaturePath(family, previousKey, key, shifted).translated(offset), brush);
        return;
    }
    for (const PlacedSign& sign : placedKeySigns(previousKey, key, shifted))
        fillGlyphText(painter, family, codeText(sign.character), keySignatureGlyphSize, offset + sign.at, brush);
}

void drawWavyLine(QPainter* painter, const QString& family, double x1, double x2, double y, bool wide)
{
    QPainterPath period = glyphPath(family, codeText(glyph::Vibrato), wide ? 40 : 24);
    const QRectF box = period.boundingRect();
    // An empty outline would make the step zero and the division below meaningless.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    period.translate(-box.left(), y - (box.top() + box.height() * 0.5));
    // Neighbouring periods overlap by a tenth of their width, so that the wave shows no seams.
    const double step = 0.9 * box.width();
    const double span = std::isfinite(x2 - x1) ? std::max(x2 - x1, 0.0) : 0.0;
    // Counts the periods that fit whole. With a width of 10 and a span of 28 the step is 9, and
    // floor(18.0001 / 9) + 1 = 3 periods reach exactly 28. The 0.0001 keeps a rounding error from
    // dropping the last one.
    const double n = std::floor((span - box.width() + 0.0001) / step) + 1;
    // A short, reversed or non-finite span still gives one period. The cap is applied before the
    // cast, so a huge span cannot overflow the integer.
    const long long count = n > 1 ? (long long)std::min(n, 1e7) : 1;
    const QBrush brush(painter->pen().color(), Qt::SolidPattern);
    // Moves the ink's left edge to 0, so that the first period starts at x1 and not at its side
    // bearing.
    const QPointF offset(-box.left(), y - (box.top() + box.height() * 0.5));
    for (long long i = 0; i < count; ++i)
        fillGlyphText(painter, family, codeText(glyph::Vibrato), wide ? 40 : 24,
                      offset + QPointF(x1 + double(i) * step, 0), brush);
}

} // namespace zoza
