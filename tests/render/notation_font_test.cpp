// The notation font itself: it registers through Qt, every character code the
// renderer uses has an outline at the sizes it is drawn at, and the symbols
// have the proportions the layout's offsets assume. Writes a labelled sheet
// of all glyphs (glyph-sheet.png in the build folder) for a person to look at.

#include "glyph_paths.h"
#include "notation_text.h"
#include "gui_app.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace notation_font_test {

namespace {

constexpr double mm = 96.0 / 25.4;
constexpr double staffGap = 1.55 * mm;

QString family()
{
    ensureGuiApp();
    static const QString f = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Zoza.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return f;
}

QRectF box(int code, double size)
{
    return zoza::glyphPath(family(), QString(QChar(char16_t(code))), size).boundingRect();
}

struct Use
{
    int first, last;
    std::vector<double> sizes;
    const char* what;
};

// Every code the renderer draws, at the pixel sizes it draws them.
const std::vector<Use>& uses()
{
    static const std::vector<Use> list = {
        {33, 45, {11.15}, "tablature digits, x and parentheses"},
        {47, 47, {16}, "closed wah pedal"},
        {48, 57, {23.622047}, "time-signature digits"},
        {58, 59, {24.377953}, "clefs"},
        {60, 60, {40}, "pick stroke up"},
        {124, 124, {40}, "pick stroke down"},
        {61, 61, {8 * mm}, "whole head"},
        {65, 67, {8 * mm, 8 * mm * 0.55}, "half, filled and dead heads"},
        {62, 62, {40}, "accent"},
        {127, 127, {40}, "heavy accent"},
        {63, 64, {24}, "bend arrows"},
        {68, 70, {22.5, 6.5 * mm, 16}, "accidentals"},
        {72, 79, {6.5 * mm}, "flags"},
        {72, 72, {3.575 * mm}, "grace flag"},
        {80, 84, {7.2 * mm}, "rests"},
        {85, 86, {8 * mm}, "drum heads"},
        {94, 94, {8 * mm}, "drum head"},
        {96, 97, {8 * mm}, "drum heads"},
        {87, 89, {32}, "tremolo strokes"},
        {90, 90, {24, 40}, "vibrato period"},
        {92, 92, {24}, "trill"},
        {99, 99, {15.118111, 9}, "tablature sign"},
        {100, 103, {24}, "triplet-feel marks"},
        {104, 104, {4 * mm, 28}, "tempo quarter note"},
        {110, 116, {12 * mm}, "circled string numbers"},
        {121, 123, {12 * mm}, "circled string numbers 12 to 14"},
        {125, 125, {12 * mm}, "circled string number 16"},
        {117, 120, {24}, "octave signs"},
    };
    return list;
}

} // namespace

TEST(NotationFont, RegistersWithAZozaFamily)
{
    EXPECT_TRUE(family().contains(QLatin1String("Zoza"))) << family().toStdString();
    zoza::setRenderAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets"));
    EXPECT_EQ(zoza::notationFontFamily(), family());
}

TEST(NotationFont, EveryCodeHasAnOutlineAtItsSizes)
{
    ensureGuiApp();
    // The font's own glyph, not one that Qt borrows from another font.
    const QRawFont raw(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Zoza.ttf"), 100);
    ASSERT_TRUE(raw.isValid());
    for (const Use& use : uses())
        for (int code = use.first; code <= use.last; ++code) {
            EXPECT_TRUE(raw.supportsCharacter(char32_t(code))) << use.what << " code " << code;
            for (double size : use.sizes) {
                const QRectF b = box(code, size);
                EXPECT_GT(b.width(), 0.5) << use.what << " code " << code << " at " << size;
                EXPECT_GT(b.height(), 0.5) << use.what << " code " << code << " at " << size;
            }
        }
}

TEST(NotationFont, SymbolsFitTheStaff)
{
    // Note heads are one staff gap high and a little wider.
    for (int code : {65, 66, 67}) {
        const QRectF head = box(code, 8 * mm);
        EXPECT_NEAR(head.height(), staffGap, 0.15 * staffGap) << code;
        EXPECT_GT(head.width(), head.height()) << code;
        EXPECT_LT(head.width(), 1.6 * staffGap) << code;
        EXPECT_NEAR(head.center().y(), 0, 0.05 * staffGap) << code; // centred on the baseline
    }
    // The harmonic diamond's half width takes half the head width, 3..4.25 px.
    EXPECT_GT(box(66, 8 * mm).width(), 6.0);
    EXPECT_LT(box(66, 8 * mm).width(), 8.5);

    // Accidentals are placed with their origin on the note: the sharp and
    // natural centred on it, the flat's bowl on it with the stem above.
    for (int code : {68, 70}) {
        const QRectF a = box(code, 22.5);
        EXPECT_NEAR(a.center().y(), 0, 0.15 * staffGap) << code;
        EXPECT_GT(a.height(), 2.2 * staffGap) << code;
        EXPECT_LT(a.height(), 3.4 * staffGap) << code;
    }
    const QRectF flat = box(69, 22.5);
    EXPECT_LT(flat.top(), -1.8 * staffGap);
    EXPECT_GT(flat.bottom(), 0.2 * staffGap);
    EXPECT_LT(flat.bottom(), 0.8 * staffGap);

    // Time-signature digits each fill half the staff.
    for (int code = 48; code <= 57; ++code)
        EXPECT_NEAR(box(code, 6.25 * mm).height(), 2 * staffGap, 0.2 * staffGap) << code;

    // The treble clef is drawn with its origin on the G line and reaches
    // above and below the staff; the bass clef's origin is the F line.
    const QRectF treble = box(58, 6.45 * mm);
    EXPECT_LT(treble.top(), -4 * staffGap);   // above the top line (3 gaps up)
    EXPECT_GT(treble.bottom(), 1.2 * staffGap); // below the bottom line (1 gap down)
    const QRectF bass = box(59, 6.45 * mm);
    EXPECT_NEAR(bass.top(), -1.1 * staffGap, 0.4 * staffGap);
    EXPECT_GT(bass.bottom(), 1.8 * staffGap);

    // Flags hang from the stem tip: up-stem flags below it, down-stem flags above.
    for (int code = 72; code <= 75; ++code) {
        const QRectF up = box(code, 6.5 * mm);
        EXPECT_GT(up.center().y(), 0) << code;
        EXPECT_GE(up.left(), -1.0) << code;
        const QRectF down = box(code + 4, 6.5 * mm);
        EXPECT_LT(down.center().y(), 0) << code + 4;
    }
    // More flags, taller glyph; rests grow with their hooks.
    EXPECT_LT(box(72, 24).height(), box(75, 24).height());
    EXPECT_LT(box(81, 24).height(), box(84, 24).height());

    // The tablature sign spans most of a six-string tablature (5 gaps of 2.4 mm).
    EXPECT_NEAR(box(99, 15.118111).height(), 5 * 2.4 * mm, 1.5 * 2.4 * mm);

    // One vibrato period is wider than high, and so is the trill's box.
    const QRectF wave = box(90, 24);
    EXPECT_GT(wave.width(), 2 * wave.height());
}

TEST(NotationFont, SwingMarksOpenTheirBracketForTheTriplet)
{
    // The triplet's "3" stands in a gap of its bracket: nothing is inked
    // right below the digit.
    for (int code : {100, 101}) {
        const QPainterPath mark = zoza::glyphPath(family(), QString(QChar(char16_t(code))), 240);
        const QList<QPolygonF> parts = mark.toSubpathPolygons();
        ASSERT_FALSE(parts.isEmpty()) << code;
        QRectF digit = parts.front().boundingRect();
        for (const QPolygonF& part : parts)
            if (part.boundingRect().top() < digit.top())
                digit = part.boundingRect();
        const QRectF below(digit.center().x() - digit.width() / 6, digit.bottom() + 0.5, digit.width() / 3,
                           0.4 * digit.height());
        EXPECT_FALSE(mark.intersects(below)) << code;
    }
}

TEST(NotationFont, TimeSignatureDigitsCentreAsText)
{
    // Set as text, vertically centred on a point, a digit's ink is centred
    // there too, as it is when its outline is centred by its box.
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    zoza::drawTextLayoutFallback(&painter, QStringLiteral("4"), family(), 6.25 * mm * 3, false, false,
                                 QRectF(20, 50, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, true, Qt::black);
    painter.end();
    int top = 1000, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(bottom, 0);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 50, 2.0);
}

TEST(NotationFont, WritesAGlyphSheet)
{
    ensureGuiApp();
    // Each glyph at the size it is drawn at, three times enlarged, with its
    // origin on the middle line of a staff of the same enlargement.
    const int columns = 10, cell = 150;
    const double zoom = 3.0, gap = staffGap * zoom;
    std::map<int, double> codes;
    for (const Use& use : uses())
        for (int code = use.first; code <= use.last; ++code)
            codes.emplace(code, use.sizes.front());
    const int rows = int(codes.size() + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont label(QStringLiteral("DejaVu Sans"));
    label.setPixelSize(11);
    painter.setFont(label);
    int i = 0;
    for (const auto& [code, size] : codes) {
        const QRectF frame((i % columns) * cell, (i / columns) * cell, cell, cell);
        ++i;
        painter.setPen(QColor(200, 210, 240));
        painter.drawRect(frame);
        for (int line = -2; line <= 2; ++line)
            painter.drawLine(QPointF(frame.left(), frame.center().y() + line * gap),
                             QPointF(frame.right(), frame.center().y() + line * gap));
        painter.setPen(Qt::red);
        painter.drawText(frame.adjusted(3, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("%1 at %2 px").arg(code).arg(size, 0, 'f', 1));
        QPainterPath path = zoza::glyphPath(family(), QString(QChar(char16_t(code))), size * zoom);
        path.translate(frame.left() + cell * 0.25, frame.center().y());
        painter.fillPath(path, Qt::black);
    }
    painter.end();
    ASSERT_TRUE(sheet.save(QStringLiteral(ZOZA_BUILD_DIR "/glyph-sheet.png")));
}

} // namespace notation_font_test
