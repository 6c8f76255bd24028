/*
 * Draws short strings into white images and checks where the ink lands, so text placement is
 * judged by pixels and not by the drawing code's own report. One helper paints through the
 * fallback route, a second finds the ink's extent and inked rows, and a third counts text lines
 * from those rows. The remaining tests check the GDI+ route's answers when it is unavailable,
 * line-break normalisation, the per-thread outline flag and the conversion of GDI+ path data to a
 * Qt path.
 */
#include "notation_text.h"
#include "gui_app.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Rows and columns that received ink, for an image filled white.
struct Ink
{
    // The extremes start inside out so that the first inked pixel replaces all four. An image
    // without ink keeps right at -1, which the tests use as the sign that nothing was drawn.
    int left = 100000, right = -1, top = 100000, bottom = -1;
    std::vector<bool> rows;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    ink.rows.assign(size_t(image.height()), false);
    // A pixel counts as ink unless it is exactly white, so faint antialiased edges widen the
    // bounds a little. The position checks therefore need tolerances.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Qt::white) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                ink.rows[size_t(y)] = true;
            }
    return ink;
}

// Number of separate bands of inked rows (text lines).
int bands(const Ink& ink)
{
    int count = 0;
    // A band starts at an inked row whose predecessor is blank: rows 0 1 1 0 1 give 2. Testing y
    // == 0 first keeps the index from going below the first row. A letter with a blank row inside
    // it, such as a lone i, would count twice, so the strings counted this way include tall
    // unbroken letters.
    for (size_t y = 0; y < ink.rows.size(); ++y)
        if (ink.rows[y] && (y == 0 || !ink.rows[y - 1]))
            ++count;
    return count;
}

// The rectangle is in pixels of a 300 by 200 image, so it has to lie inside that area for the ink
// to be found. Each call also expects the drawing function to report success, including calls that
// should leave the image blank.
Ink fallback(const QString& text, QRectF rect, int alignment, bool noWrap = false, double emSize = 20)
{
    ensureGuiApp();
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    EXPECT_TRUE(zoza::drawTextLayoutFallback(&p, text, QStringLiteral("DejaVu Sans"), emSize, false, false, rect,
                                             alignment, noWrap, Qt::black));
    // Painting ends before the pixels are read.
    p.end();
    return inkOf(image);
}

} // namespace

TEST(NotationText, WithoutGdiplusNothingIsDrawnOrMeasured)
{
    ensureGuiApp();
    EXPECT_FALSE(zoza::gdiplusAvailable());
    EXPECT_NE(zoza::notationFontCollection().status, zoza::gdiplus::Status::Ok);
    EXPECT_EQ(zoza::notationFontCollection().collection, nullptr);

    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QRectF box(10, 10, 50, 30);
    // Both outline settings are tried because neither may make the GDI+ route draw. The scope
    // object ends with each pass, so one setting does not carry over into the next.
    for (bool outline : {false, true}) {
        zoza::OutlineTextScope scope(outline);
        for (const QString& family : {QStringLiteral("Zoza Notation"), QStringLiteral("DejaVu Sans")}) {
            EXPECT_FALSE(zoza::drawTextGdiplus(&p, QStringLiteral("4"), family, 20, false, false, box, Qt::AlignLeft,
                                               Qt::white, false, false, Qt::black));
            EXPECT_FALSE(zoza::drawTextGdiplus(&p, QStringLiteral("n"), family, 45, false, false, QRectF(60, 20, 0, 0),
                                               Qt::AlignRight | Qt::AlignVCenter, Qt::white, true, true, Qt::black));
        }
        // Empty text counts as drawn.
        EXPECT_TRUE(zoza::drawTextGdiplus(&p, QString(), QStringLiteral("Zoza Notation"), 20, false, false, box, 0,
                                          Qt::white, false, false, Qt::black));
    }
    p.end();
    // One look at the shared image covers all the calls above: black ink from any of them would
    // have moved right away from -1.
    EXPECT_EQ(inkOf(image).right, -1);
    EXPECT_EQ(zoza::measureTextGdiplus(QStringLiteral("Title"), QStringLiteral("DejaVu Sans"), 20, true, false, 300),
              QSizeF(-1, -1));
    // Empty text counts as success when drawn but still has no measured size; (-1, -1) is the
    // answer in both measuring cases here.
    EXPECT_EQ(zoza::measureTextGdiplus(QString(), QStringLiteral("DejaVu Sans"), 20, true, false, 300), QSizeF(-1, -1));
}

TEST(NotationText, LineBreaksAreNormalised)
{
    // A carriage return pairs only with a line feed directly after it. So \r\r\n is a lone return
    // plus a pair, giving two breaks, and \n\r is two breaks as well because the order is
    // reversed.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\rb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\r\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a\nb")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(zoza::normaliseLineBreaks(in), out) << in.toStdString();
}

TEST(NotationText, OutlineFlagIsPerThreadAndRestored)
{
    EXPECT_FALSE(zoza::outlineTextEnabled());
    {
        zoza::OutlineTextScope scope(true);
        EXPECT_TRUE(zoza::outlineTextEnabled());
        // Starting from true means the check passes only if the new thread ran and read false,
        // although this thread has the flag set. The join comes before the read, so the two
        // threads do not race on the variable.
        bool other = true;
        std::thread([&] { other = zoza::outlineTextEnabled(); }).join();
        EXPECT_FALSE(other);
    }
    EXPECT_FALSE(zoza::outlineTextEnabled());
}

TEST(NotationText, FallbackDrawsEachLineBreakAsANewLine)
{
    // The box is wide enough for each of these short strings, so a second band can come only from
    // a line break and not from wrapping.
    const QRectF box(10, 10, 280, 180);
    EXPECT_EQ(bands(fallback(QStringLiteral("Ab"), box, Qt::AlignLeft)), 1);
    for (const QString& text : {QStringLiteral("Ab\r\nCd"), QStringLiteral("Ab\rCd"), QStringLiteral("Ab\nCd"),
                                QStringLiteral("Ab") + QChar(0x2028) + QStringLiteral("Cd")})
        EXPECT_EQ(bands(fallback(text, box, Qt::AlignLeft)), 2) << text.toStdString();
    // A narrow box wraps words unless wrapping is off.
    EXPECT_EQ(bands(fallback(QStringLiteral("Abc Def"), QRectF(10, 10, 40, 180), Qt::AlignLeft)), 2);
    EXPECT_EQ(bands(fallback(QStringLiteral("Abc Def"), QRectF(10, 10, 40, 180), Qt::AlignLeft, true)), 1);
}

TEST(NotationText, FallbackAlignsInTheRectangle)
{
    // The box spans x 20 to 280 and y 20 to 180, which gives the centre (150, 100) expected below.
    // The vertical tolerances are wider because ink does not fill the full height of a text line.
    const QRectF box(20, 20, 260, 160);
    const Ink left = fallback(QStringLiteral("Hi"), box, Qt::AlignLeft | Qt::AlignTop);
    const Ink right = fallback(QStringLiteral("Hi"), box, Qt::AlignRight | Qt::AlignBottom);
    const Ink centre = fallback(QStringLiteral("Hi"), box, Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_NEAR(left.left, 20, 4);
    EXPECT_NEAR(left.top, 20, 8);
    EXPECT_NEAR(right.right, 280, 4);
    EXPECT_NEAR(right.bottom, 180, 8);
    EXPECT_NEAR((centre.left + centre.right) / 2.0, 150, 3);
    EXPECT_NEAR((centre.top + centre.bottom) / 2.0, 100, 6);
    EXPECT_NEAR(right.right - right.left, left.right - left.left, 2); // scaled from 64 px, same width

    // An anchoring empty rectangle: the text ends at the anchor, centred on its y.
    const Ink anchored = fallback(QStringLiteral("Hi"), QRectF(200, 100, 0, 0), Qt::AlignRight | Qt::AlignVCenter, true);
    EXPECT_NEAR(anchored.right, 200, 3);
    EXPECT_NEAR((anchored.top + anchored.bottom) / 2.0, 100, 6);

    // An unusable size draws nothing and still reports success.
    EXPECT_EQ(fallback(QStringLiteral("Hi"), box, Qt::AlignLeft, false, 0).right, -1);
}

TEST(NotationText, PathDataConversion)
{
    using zoza::gdiplus::PathData;
    // The expected element count includes the line Qt adds when a figure is closed away from its
    // start. The triangle is a move, two lines and that closing line, 4 in all; the closed curve
    // is a move, three curve elements and a closing line, 5. Rejected data must give an empty
    // path, hence 0.
    struct Case
    {
        const char* what;
        PathData data;
        bool ok;
        int elements;
    } cases[] = {
        {"closed triangle", {{{0, 0}, {160, 0}, {160, 160}}, {0, 1, 0x81}, true}, true, 4},
        {"bezier closed by its end point", {{{0, 0}, {16, 0}, {32, 16}, {32, 32}}, {0, 3, 3, 0x83}, false}, true, 5},
        {"two figures", {{{0, 0}, {16, 0}, {32, 0}, {48, 0}}, {0, 0x81, 0, 1}, false}, true, 5},
        {"bezier short of points", {{{0, 0}, {16, 0}, {32, 16}}, {0, 3, 3}, false}, false, 0},
        {"bezier followed by a line", {{{0, 0}, {16, 0}, {32, 16}, {48, 0}}, {0, 3, 1, 3}, false}, false, 0},
        {"unknown type", {{{0, 0}, {16, 0}}, {0, 2}, false}, false, 0},
        {"unknown flag", {{{0, 0}, {16, 0}}, {0, 0x21}, false}, false, 0},
        {"types missing", {{{0, 0}, {16, 0}}, {0}, false}, false, 0},
    };
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected result, so a conversion that forgets to
        // write it fails the check.
        bool ok = !c.ok;
        const QPainterPath path = zoza::pathFromGdiplusData(c.data, 16, QPointF(5, 7), &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(path.elementCount(), c.elements) << c.what;
        if (c.ok) {
            // The first point is (0, 0) in each accepted case, so it lands exactly on the offset
            // (5, 7) whatever the scale.
            EXPECT_EQ(path.elementAt(0).x, 5) << c.what;
            EXPECT_EQ(path.elementAt(0).y, 7) << c.what;
            EXPECT_EQ(path.fillRule(), c.data.winding ? Qt::WindingFill : Qt::OddEvenFill) << c.what;
        }
    }
    bool ok = false;
    // With scale 16 and no offset, the coordinate 160 becomes 160 / 16 = 10, so the triangle fills
    // a 10 by 10 box.
    const QPainterPath triangle = zoza::pathFromGdiplusData(cases[0].data, 16, QPointF(0, 0), &ok);
    EXPECT_EQ(triangle.boundingRect(), QRectF(0, 0, 10, 10));
}
