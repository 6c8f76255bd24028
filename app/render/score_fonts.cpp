/*
 * Makes the fonts of the score's texts and the centred or baseline-anchored outlines of its
 * notation glyphs. The slot fonts read the theme's table at each call, so a new setting shows at
 * the next one. Results that are costly to measure or to outline are kept, in per-thread stores or
 * in a cache the caller owns, and the stores that could grow with their keys are bounded. A
 * centred outline is made at the origin, measured, then moved so that the middle of its box lies
 * at (0, 0).
 */
#include "score_fonts.h"

#include "drawing_recorder.h"

#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "score_font_slots.h"

#include <QFontMetricsF>
#include <QHash>

#include <QPainter>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zoza {

namespace {

constexpr int scoreTextSlot = 7;
constexpr int lyricsSlot = 4;
constexpr double centredGlyphSize = 30.236221313476563; // 8 mm
constexpr double tupletDigitSize = 11.149606704711914;  // 2.95 mm

// An outline of text kept per thread under `key`, made by `make` at its
// first use with its box worked out; the outlines are let go when 256 are
// kept.
template <class Key, class Make>
QPainterPath keptOutline(std::map<Key, QPainterPath>& kept, Key key, Make make)
{
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    if (kept.size() >= 256)
        kept.clear();
    QPainterPath outline = make();
    // The result is dropped on purpose: QPainterPath remembers its bounds, so the copies handed
    // out need not work them out again.
    outline.boundingRect();
    return kept.emplace(std::move(key), std::move(outline)).first->second;
}

} // namespace

QFont scoreTextFont(double pixelSize, bool bold, bool italic)
{
    return theme::fontFromSetting(&theme::scoreFontSettings()[scoreTextSlot], pixelSize, bold, italic);
}

// A bold or italic of -1 means normal and upright here, since this function has no caller's
// default to fall back on as fontFromSetting has.
QFont lyricsFont(double pixelSize)
{
    const ScoreFontSetting& slot = theme::scoreFontSettings()[lyricsSlot];
    QFont font(slot.family.isEmpty() ? QStringLiteral("Times New Roman") : slot.family);
    font.setPixelSize(theme::scoreFontPixels(slot.size > 0 ? slot.size * 96.0 / 72.0 : pixelSize));
    font.setWeight(slot.bold >= 1 ? QFont::Bold : QFont::Normal);
    font.setItalic(slot.italic >= 1);
    return font;
}

QFont plainScoreFont(double pixelSize)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(theme::scoreFontPixels(pixelSize));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QFont barNumberFont()
{
    return scoreTextFont(layout::mm(2.175), false, false);
}

QPointF barNumberOrigin(double barX, double staffTop)
{
    return {barX + 3, staffTop - 3};
}

QRectF barNumberRect(int bar, double barX, double staffTop)
{
    // Kept per thread for the font they were measured in: the tempo marks
    // of a long strip ask for the numbers under them at every layout.
    struct Measured {
        QFont font;
        double ascent = 0;
        double height = 0;
        std::vector<double> advances; // by bar, NaN until measured
    };
    thread_local std::optional<Measured> measured;
    const QFont font = barNumberFont();
    // The advances belong to one font. When the ScoreText slot changes, the font compares unequal
    // and all of them are dropped together with the old ascent and height.
    if (!measured || !(measured->font == font)) {
        const QFontMetricsF& metrics = layout::fontMetrics(font);
        measured = Measured{font, metrics.ascent(), metrics.ascent() + metrics.descent(), {}};
    }
    constexpr int keptBars = 1 << 16;
    double advance = 0;
    // The index is also the position in the vector, so the limit bounds its memory; a negative or
    // larger index is measured at each call instead.
    if (bar >= 0 && bar < keptBars) {
        // Growing fills the gap with NaN: asking first for bar 9 makes ten entries, of which just
        // the last is then measured, as the text "10".
        if (size_t(bar) >= measured->advances.size())
            measured->advances.resize(size_t(bar) + 1, std::numeric_limits<double>::quiet_NaN());
        double& kept = measured->advances[size_t(bar)];
        if (std::isnan(kept))
            kept = layout::textAdvance(font, QString::number(bar + 1));
        advance = kept;
    } else {
        advance = layout::textAdvance(font, QString::number(bar + 1));
    }
    const QPointF origin = barNumberOrigin(barX, staffTop);
    // The origin is on the baseline, so the top is one ascent higher. With barX 100, staffTop 50
    // and an ascent of 9, the origin is (103, 47) and the box starts at (103, 38).
    return QRectF(origin.x(), origin.y() - measured->ascent, advance, measured->height);
}

namespace {

QFont buildSmallTextFont(bool bold, bool italic)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(10);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

} // namespace

QFont smallTextFont(bool bold, bool italic)
{
    // Made once per thread: the painters set it for many of the texts they
    // draw.
    thread_local const QFont fonts[4] = {buildSmallTextFont(false, false), buildSmallTextFont(false, true),
                                         buildSmallTextFont(true, false), buildSmallTextFont(true, true)};
    // Bold counts 2 and italic 1, which must match the order of the four fonts above: bold upright
    // is entry 2.
    return fonts[(bold ? 2 : 0) + (italic ? 1 : 0)];
}

void drawSmallText(QPainter* painter, const QColor& textColor, const QString& text, double x, double y,
                   bool bold, bool italic)
{
    painter->setFont(smallTextFont(bold, italic));
    painter->setPen(textColor);
    paint::drawText(painter, QPointF(x, y), text);
}

CentredGlyph centredGlyphPath(const QString& family, char glyph)
{
    const QString text(QChar(static_cast<unsigned char>(glyph)));
    QPainterPath path = glyphPath(family, text, centredGlyphSize);
    const QRectF box = path.boundingRect();
    // A box from 2 to 12 across has its middle at 7, so the path moves by -7. The offset is stored
    // beside the moved path, so that the glyph can also be placed from its family, text and size.
    const QPointF offset(-(box.left() + box.width() / 2), -(box.top() + box.height() / 2));
    path.translate(offset);
    return {path, path.boundingRect(), {family, text, centredGlyphSize, offset}};
}

const CentredGlyph& cachedCentredGlyph(CentredGlyphCache& cache, QString& cacheFamily,
                                       const QString& family, int code)
{
    // The codes alone are the keys, so glyphs of two families must not mix. Clearing ends the
    // references returned earlier; adding an entry does not, as std::map keeps its nodes in place.
    if (cacheFamily != family) {
        cache.clear();
        cacheFamily = family;
    }
    auto it = cache.find(code);
    // The cast keeps the low eight bits, so a miss on code + 0x100 would store the plain glyph
    // under that key. Harmonic heads must be in the cache before they are asked for here.
    if (it == cache.end())
        it = cache.emplace(code, centredGlyphPath(family, char(code))).first;
    return it->second;
}

QPainterPath tupletDigitsPath(const QString& family, const QString& text)
{
    return tupletDigitsGlyph(family, text).path;
}

CentredGlyph tupletDigitsGlyph(const QString& family, const QString& text)
{
    // Kept per thread: the painters and the layout's measures ask for the
    // same few numbers over and over.
    thread_local QHash<std::pair<QString, QString>, CentredGlyph> made;
    std::pair<QString, QString> key(family, text);
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    if (made.size() >= 4096)
        made.clear();
    QString codes;
    // Whole code points are read, so that digits beyond the first Unicode plane are seen as one
    // character. The text "(3)" becomes ",", TabDigitZero + 3 and "-".
    for (char32_t c : text.toUcs4()) {
        if (QChar::isDigit(c))
            codes += QChar(char16_t(glyph::TabDigitZero + QChar::digitValue(c)));
        else if (c == U'x')
            codes += QChar('+');
        else if (c == U'(')
            codes += QChar(',');
        else if (c == U')')
            codes += QChar('-');
    }
    QPainterPath path = glyphPath(family, codes, tupletDigitSize);
    const QRectF box = path.boundingRect();
    const QPointF offset(-(box.left() + box.width() / 2), -(box.top() + box.height() / 2));
    path.translate(offset);
    CentredGlyph glyph{path, path.boundingRect(), {family, codes, tupletDigitSize, offset}};
    made.insert(std::move(key), glyph);
    return glyph;
}

QPainterPath tupletNumberPath(int enters, double baseline)
{
    thread_local std::map<std::pair<int, double>, QPainterPath> made;
    // The baseline is compared exactly, so two values that differ in the last bit are kept as two
    // outlines.
    return keptOutline(made, std::pair<int, double>(enters, baseline), [&] {
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(10);
        font.setWeight(QFont::Black);
        font.setItalic(true);
        QPainterPath number;
        number.addText(QPointF(0, baseline), font, QString::number(enters));
        return number;
    });
}

QPainterPath tabSignPath(const QString& family, int size)
{
    thread_local std::map<std::pair<QString, int>, QPainterPath> made;
    // The size goes to the font unrounded and unchecked, so it must be above 0.
    return keptOutline(made, std::pair<QString, int>(family, size), [&] {
        QFont font(family);
        font.setPixelSize(size);
        QPainterPath sign;
        sign.addText(QPointF(0, 0), font, QString(QChar(99)));
        return sign;
    });
}

} // namespace zoza
