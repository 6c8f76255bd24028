/*
 * Checks the outlines built from the notation font: plain and centred glyphs, harmonic heads,
 * rests, key signatures, wavy lines and tuplet digits, then a line of symbols filled into a PDF
 * and an image. family() loads the font once and gives the tests its name, and code() turns a
 * character into the text to look up. Expected shapes and sizes are mostly assembled here from
 * glyphPath(), so those tests rest on it; its scaling and cache have tests of their own. The PDF
 * test also runs pdftoppm and pdffonts, which must be installed.
 */
#include "glyph_paths.h"
#include "score_fonts.h"
#include "gui_app.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace glyph_paths_test {

namespace {

constexpr double mm = 96.0 / 25.4;
constexpr double gap = 1.55 * mm;

const QString& family()
{
    // The font database needs the application object, so this comes before the static below is
    // first initialised; later calls return at once.
    ensureGuiApp();
    static const QString f = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Zoza.ttf"));
        // A font that fails to load has no families, and value(0) then gives an empty name instead
        // of reading past the list.
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return f;
}

QString code(char c)
{
    return QString(QChar(c));
}

} // namespace

TEST(GlyphPath, ScalesTheOutlineAndCachesPerThreadBySizeAndText)
{
    const QPainterPath big = zoza::glyphPath(family(), code('B'), 40);
    const QPainterPath small = zoza::glyphPath(family(), code('B'), 20);
    // Doubling the size must double the width almost exactly, which holds only if the outline is
    // scaled without rounding to whole pixels.
    EXPECT_NEAR(big.boundingRect().width(), 2 * small.boundingRect().width(), 1e-9);

    zoza::glyphPath(family(), code('D'), 22.5);
    EXPECT_TRUE(zoza::detail::glyphPathCached(family(), code('D'), 22.5));
    // The cache tells sizes apart exactly: one ten-millionth more is a different entry and is
    // missing until it is asked for itself.
    EXPECT_FALSE(zoza::detail::glyphPathCached(family(), code('D'), 22.5000001));
    zoza::glyphPath(family(), code('D'), 22.5000001);
    EXPECT_TRUE(zoza::detail::glyphPathCached(family(), code('D'), 22.5000001));

    // Starts as true so that the check passes only if the other thread really wrote false; the
    // join comes before the value is read.
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = zoza::detail::glyphPathCached(family(), code('D'), 22.5); }).join();
    EXPECT_FALSE(seenElsewhere);
}

TEST(GlyphPath, EvictsTheLeastRecentlyUsedBeyond2048Entries)
{
    // A new thread begins with an empty cache of its own, so the entries can be counted exactly
    // whatever other tests have cached: 2 of 'B' and 2046 of '!', at sizes 3 to 2048, fill it to
    // 2048.
    std::thread([] {
        zoza::glyphPath(family(), code('B'), 1.0);
        zoza::glyphPath(family(), code('B'), 2.0);
        for (int i = 0; i < 2046; ++i)
            zoza::glyphPath(family(), code('!'), 3.0 + i);
        // Without this second use 'B' at 1.0 would be the oldest entry and the one to go; with it,
        // 'B' at 2.0 is.
        zoza::glyphPath(family(), code('B'), 1.0); // used again: now the newest
        zoza::glyphPath(family(), code('!'), 5000.0); // the 2049th entry
        EXPECT_TRUE(zoza::detail::glyphPathCached(family(), code('B'), 1.0));
        EXPECT_FALSE(zoza::detail::glyphPathCached(family(), code('B'), 2.0));
    }).join();
}

TEST(CentredGlyphs, CentredOnTheOriginAndRebuiltWhenTheFamilyChanges)
{
    const zoza::CentredGlyph head = zoza::centredGlyphPath(family(), 'B');
    EXPECT_NEAR(head.bounds.center().x(), 0, 1e-9);
    EXPECT_NEAR(head.bounds.center().y(), 0, 1e-9);
    // The stored bounds must equal the path's own exactly, since callers may use either.
    EXPECT_EQ(head.bounds, head.path.boundingRect());

    zoza::CentredGlyphCache cache;
    QString cacheFamily;
    // The bounds are copied out, so the later calls that change the cache cannot affect them.
    const QRectF first = zoza::cachedCentredGlyph(cache, cacheFamily, family(), 'B').bounds;
    EXPECT_EQ(first, head.bounds);
    EXPECT_EQ(cache.size(), 1u);
    zoza::cachedCentredGlyph(cache, cacheFamily, family(), 'A');
    EXPECT_EQ(cache.size(), 2u);
    // A new family drops both earlier entries before adding its own, hence a size of 1 and not 3.
    // Only the bookkeeping is checked, so the named family need not be installed.
    zoza::cachedCentredGlyph(cache, cacheFamily, QStringLiteral("Other Family"), 'B');
    EXPECT_EQ(cacheFamily, QStringLiteral("Other Family"));
    EXPECT_EQ(cache.size(), 1u);
}

TEST(HarmonicHead, DiamondHollowForWholeAndHalfNotes)
{
    // The diamond takes half the width of the ordinary head, held to 3..4.25 px, while its height
    // stays 6 px. A head 7 px wide would give a half width of 3.5, one 10 px wide gives 4.25.
    const double headHalfWidth = std::clamp(zoza::centredGlyphPath(family(), 'B').bounds.width() / 2, 3.0, 4.25);
    for (int duration : {1, 2, 4, 8}) {
        const zoza::CentredGlyph g = zoza::harmonicHeadPath(family(), 'B', duration);
        EXPECT_NEAR(g.bounds.width(), 2 * headHalfWidth, 1e-9) << duration;
        EXPECT_NEAR(g.bounds.height(), 6, 1e-9) << duration;
        const bool hollow = duration <= 2;
        EXPECT_EQ(g.path.contains(QPointF(0, 0)), !hollow) << duration;
        // Half a pixel inside the lower tip there is ink for every duration: in a hollow head this
        // point lies in the rim, below the hole.
        EXPECT_TRUE(g.path.contains(QPointF(0, 2.5))) << duration;
    }
    // Half width is held within 3..4.25 px, whatever the head glyph.
    EXPECT_NEAR(zoza::harmonicHeadPath(family(), '=', 4).bounds.width(), 8.5, 1e-9);
}

TEST(RestPath, GlyphByDurationCentredOnTheMiddleLineAndLowerForShortRests)
{
    struct Case
    {
        int duration;
        char glyph;
        // Staff gaps from the top line at y 0 down to the rest's centre: 2 is the middle line,
        // about 11.7 px. The 128th reuses the 64th's glyph half a gap lower.
        double centreGaps;
    } cases[] = {{4, 'P', 2},  {8, 'Q', 2},  {16, 'R', 2}, {32, 'S', 2.5}, {64, 'T', 3}, {128, 'T', 3.5},
                 // Whole and half rests are drawn as bars; asked for anyway,
                 // they get the quarter rest rather than a flag glyph.
                 {2, 'P', 2}, {1, 'P', 2}};
    for (const Case& c : cases) {
        const QRectF b = zoza::restPath(family(), c.duration, gap).boundingRect();
        EXPECT_NEAR(b.center().x(), 0, 1e-6) << c.duration;
        EXPECT_NEAR(b.center().y(), c.centreGaps * gap, 1e-6) << c.duration;
        const QRectF glyph = zoza::glyphPath(family(), code(c.glyph), 7.2 * mm).boundingRect();
        EXPECT_NEAR(b.width(), glyph.width(), 1e-6) << c.duration;
        EXPECT_NEAR(b.height(), glyph.height(), 1e-6) << c.duration;
    }
}

TEST(KeySignaturePath, NaturalsThenAccidentalsAtTheirPlaces)
{
    struct Glyph
    {
        char character;
        // Negative places lie above the top line, as -0.5 does for the third sharp.
        double place; // staff gaps below the top line
    };
    struct Case
    {
        int previous, key;
        // Moves every sign one gap down: the first flat goes from 2 to 3, and the natural
        // cancelling the first sharp from 0 to 1.
        bool shifted;
        // The signs in drawing order, left to right. Naturals cancel only what the new key drops:
        // from 4 sharps to 2, the third and fourth (-0.5 and 1) get naturals, then the two kept
        // sharps follow. A key of 9 stops at seven sharps.
        std::vector<Glyph> glyphs;
    } cases[] = {
        {0, 2, false, {{'D', 0}, {'D', 1.5}}},
        {4, 2, false, {{'F', -0.5}, {'F', 1}, {'D', 0}, {'D', 1.5}}},
        {-3, 0, false, {{'F', 2}, {'F', 0.5}, {'F', 2.5}}},
        {3, -2, false, {{'E', 2}, {'E', 0.5}}},     // opposite signs: no naturals
        {2, 5, false, {{'D', 0}, {'D', 1.5}, {'D', -0.5}, {'D', 1}, {'D', 2.5}}},
        {0, -7, true, {{'E', 3}, {'E', 1.5}, {'E', 3.5}, {'E', 2}, {'E', 4}, {'E', 2.5}, {'E', 1}}},
        {0, 9, false, {{'D', 0}, {'D', 1.5}, {'D', -0.5}, {'D', 1}, {'D', 2.5}, {'D', 0.5}, {'D', 2}}},
        {1, 0, true, {{'F', 1}}},
        {0, 0, false, {}},
    };
    for (const Case& c : cases) {
        // Rebuilds the signature sign by sign, each 1.75 mm right of the one before. Naturals and
        // accidentals share one run of columns, so a natural pushes the sharps after it to the
        // right.
        QPainterPath expected;
        for (size_t i = 0; i < c.glyphs.size(); ++i)
            expected.addPath(zoza::glyphPath(family(), code(c.glyphs[i].character), 6.5 * mm)
                                 .translated(double(i) * 1.75 * mm, c.glyphs[i].place * gap));
        const QPainterPath actual = zoza::keySignaturePath(family(), c.previous, c.key, c.shifted);
        // The element count is compared first because its failure shows both numbers, which tells
        // a missing or extra sign from a misplaced one.
        EXPECT_EQ(actual.elementCount(), expected.elementCount()) << c.previous << " -> " << c.key;
        EXPECT_TRUE(actual == expected) << c.previous << " -> " << c.key;
    }
}

TEST(WavyLine, RepeatsThePeriodInThePenColourAndDrawsOneWhenShort)
{
    const QRectF period = zoza::glyphPath(family(), code('Z'), 24).boundingRect();
    // Draws one line at y 30 on white and returns the first and last columns with ink.
    auto inkColumns = [&](double x1, double x2, bool wide) {
        QImage image(400, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QColor(200, 0, 0));
        zoza::drawWavyLine(&p, family(), x1, x2, 30, wide);
        p.end();
        // Starting values outside the 400 x 60 image: the first inked pixel replaces them, and a
        // blank drawing leaves them and fails the checks.
        int left = 1000, right = -1, top = 1000, bottom = -1;
        bool onlyPenColour = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == Qt::white)
                    continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                // A pixel only partly covered is the pen's red mixed with white, about (228, 128,
                // 128) at half cover, so green equals blue and red is no less.
                onlyPenColour = onlyPenColour && c.green() == c.blue() && c.red() >= c.green();
            }
        EXPECT_TRUE(onlyPenColour);
        // The last row reaches down to bottom + 1: ink in rows 28 to 31 is centred on (28 + 31 +
        // 1) / 2 = 30.
        EXPECT_NEAR((top + bottom + 1) / 2.0, 30, 1.5);
        return std::pair(left, right);
    };
    // Two pixels are less than one period, yet a whole period is drawn, running past the end asked
    // for.
    const auto shortSpan = inkColumns(20, 22, false);
    EXPECT_NEAR(shortSpan.first, 20, 1);
    EXPECT_NEAR(shortSpan.second, 20 + period.width(), 1.5);

    // A long span is filled with repeats that stop short of its end rather than pass it, leaving
    // less than nine tenths of a period empty.
    const auto longSpan = inkColumns(20, 220, false);
    EXPECT_NEAR(longSpan.first, 20, 1);
    EXPECT_LE(longSpan.second, 221);
    EXPECT_GE(longSpan.second, 220 - 0.9 * period.width());

    const auto wide = inkColumns(20, 22, true);
    // The wide form is as broad as the same glyph at size 40 instead of 24.
    EXPECT_NEAR(wide.second - wide.first, period.width() * 40 / 24, 1.5);
}

TEST(TupletDigitsPath, MapsDigitsXAndParenthesesAndDropsTheRest)
{
    auto elements = [&](const QString& text) { return zoza::tupletDigitsPath(family(), text).elementCount(); };
    auto glyphElements = [&](char c) { return zoza::glyphPath(family(), code(c), 11.15).elementCount(); };

    const QPainterPath three = zoza::tupletDigitsPath(family(), QStringLiteral("3"));
    EXPECT_NEAR(three.boundingRect().center().x(), 0, 1e-9);
    EXPECT_NEAR(three.boundingRect().center().y(), 0, 1e-9);
    // Digits map to consecutive characters from '!' for 0, so 3 becomes '$'; the parentheses
    // become ',' and '-', and x becomes '+'.
    EXPECT_EQ(elements(QStringLiteral("3")), glyphElements('$'));
    EXPECT_EQ(elements(QStringLiteral("(3)")), glyphElements(',') + glyphElements('$') + glyphElements('-'));
    EXPECT_GT(zoza::tupletDigitsPath(family(), QStringLiteral("(3)")).boundingRect().width(),
              three.boundingRect().width());
    // A dropped character must take no room either, or the centred digit would shift and the paths
    // differ.
    EXPECT_TRUE(zoza::tupletDigitsPath(family(), QStringLiteral("3:")) == three);
    EXPECT_TRUE(zoza::tupletDigitsPath(family(), QStringLiteral("<3>")) == three);
    EXPECT_TRUE(zoza::tupletDigitsPath(family(), QString(QChar(0x0663))) == three); // Arabic-Indic three
    // This digit lies beyond U+FFFF and takes two QChars, so the text has to be read by code point
    // and not by QChar.
    EXPECT_TRUE(zoza::tupletDigitsPath(family(), QString::fromUcs4(U"\U0001D7D1")) == three); // bold three
    EXPECT_EQ(elements(QStringLiteral("x")), glyphElements('+'));
    EXPECT_EQ(elements(QStringLiteral("12")), glyphElements('"') + glyphElements('#'));
    EXPECT_TRUE(zoza::tupletDigitsPath(family(), QStringLiteral("ab: ")).isEmpty());
}

namespace {

// The symbols of a line of music, each a text of the notation font at a size
// and where its outline goes.
struct PlacedText
{
    QString text;
    double size;
    QPointF offset;
};

const std::vector<PlacedText>& musicLine()
{
    // Coordinates are in pixels at 96 to the inch and stay within both the A6 page and the 300 x
    // 120 image. The mix of sizes and the text of several characters exercise scaling and advance.
    static const std::vector<PlacedText> line = {
        {code('B'), 8 * mm, {40, 60}},       // filled head
        {code('A'), 8 * mm, {80, 52}},       // half head
        {code('D'), 22.5, {20, 66}},         // sharp
        {QStringLiteral("!\"#"), 11.15, {120, 70}}, // fret digits 0 1 2 in one text
        {code(':'), 8 * mm, {160, 75}},      // clef
        {code('P'), 7.2 * mm, {230, 60}},    // quarter rest
    };
    return line;
}

// Writes a one-page PDF of the line, scaled as the export scales a page, and
// rasterises it; the page and the file's fonts as pdffonts lists them.
struct WrittenLine
{
    // Null when pdftoppm is missing, fails or exceeds its minute; the test asserts on this before
    // comparing pixels.
    QImage page;
    QString fonts;
    qint64 bytes = 0;
};

WrittenLine writeLine(const QString& folder, bool throughGlyphText)
{
    const QString pdf = folder + (throughGlyphText ? "/text.pdf" : "/paths.pdf");
    {
        // The block ends the painter and then the writer, so the PDF is complete on disk before
        // its size is read and the tools open it.
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A6));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        // 1200 dots to the inch over 96 pixels to the inch: one unit here is one pixel of the
        // layout.
        painter.scale(12.5, 12.5);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const PlacedText& t : musicLine()) {
            if (throughGlyphText)
                zoza::fillGlyphText(&painter, family(), t.text, t.size, t.offset, QColor(Qt::black));
            else
                painter.fillPath(zoza::glyphPath(family(), t.text, t.size).translated(t.offset), QColor(Qt::black));
        }
    }
    WrittenLine written;
    written.bytes = QFile(pdf).size();
    QProcess raster;
    // With -singlefile the output is the given root plus ".png" with no page number, which is the
    // name read back below.
    raster.start(QStringLiteral("pdftoppm"), {"-r", "150", "-gray", "-png", "-singlefile", pdf, pdf});
    if (raster.waitForFinished(60000) && raster.exitCode() == 0)
        written.page = QImage(pdf + ".png");
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    if (fonts.waitForFinished(60000))
        written.fonts = QString::fromUtf8(fonts.readAllStandardOutput());
    return written;
}

} // namespace

TEST(GlyphText, APdfGetsTheSymbolsAsEmbeddedTextWhereTheirOutlinesWouldBe)
{
    const QTemporaryDir folder;
    const WrittenLine paths = writeLine(folder.path(), false);
    const WrittenLine text = writeLine(folder.path(), true);
    ASSERT_FALSE(paths.page.isNull());
    ASSERT_FALSE(text.page.isNull());
    ASSERT_EQ(paths.page.size(), text.page.size());

    // The same ink in the same places: the edges' shading may differ, so ink
    // counts as kept where the other page has ink within a pixel of it.
    auto dark = [](const QImage& page, int x, int y) {
        // Points off the page count as light, so looking around a pixel at the edge needs no check
        // of its own.
        return x >= 0 && y >= 0 && x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < 128;
    };
    auto near = [&](const QImage& page, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dark(page, x + dx, y + dy))
                    return true;
        return false;
    };
    int ink = 0;
    int moved = 0;
    for (int y = 0; y < paths.page.height(); ++y)
        for (int x = 0; x < paths.page.width(); ++x) {
            ink += dark(paths.page, x, y);
            // Looks both ways: ink of the outlines missing from the text page, and ink of the text
            // that the outlines lack.
            moved += (dark(paths.page, x, y) && !near(text.page, x, y)) ||
                     (dark(text.page, x, y) && !near(paths.page, x, y));
        }
    // Two blank pages would agree perfectly; this makes sure there was something to compare.
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(moved, 0) << moved << " of " << ink;

    // The notation font is embedded once, and no outline is written out.
    const QString name = QString(family()).remove(QLatin1Char(' '));
    // PDF font names carry no spaces, and an embedded subset has a prefix before the name, so rows
    // are matched by containing the name with its spaces removed.
    int rows = 0;
    for (const QString& row : text.fonts.split('\n'))
        if (row.contains(name)) {
            ++rows;
            // simplified() reduces the padding between the columns to single spaces, so that " yes
            // " can match.
            EXPECT_TRUE(row.simplified().contains(QLatin1String(" yes "))) << row.toStdString();
        }
    EXPECT_EQ(rows, 1) << text.fonts.toStdString();
    EXPECT_FALSE(paths.fonts.contains(name)) << paths.fonts.toStdString();
    EXPECT_LT(text.bytes, paths.bytes);
}

TEST(GlyphText, AnImageGetsTheCachedOutline)
{
    QImage viaText(300, 120, QImage::Format_RGB32);
    QImage viaPath(300, 120, QImage::Format_RGB32);
    viaText.fill(Qt::white);
    viaPath.fill(Qt::white);
    {
        QPainter a(&viaText);
        QPainter b(&viaPath);
        for (const PlacedText& t : musicLine()) {
            zoza::fillGlyphText(&a, family(), t.text, t.size, t.offset, QColor(Qt::black));
            b.fillPath(zoza::glyphPath(family(), t.text, t.size).translated(t.offset), QColor(Qt::black));
        }
    }
    // No tolerance here, unlike the PDF: on an image both ways must fill the same outline and give
    // identical pixels. The block above ends both painters first.
    EXPECT_EQ(viaText, viaPath);
}

} // namespace glyph_paths_test
