// The piano roll canvas's painting, checked at a few pixels of a grab.

#include "piano_roll_fixture.h"

#include <QImage>

using namespace prfx;

namespace {

QColor pixel(const QImage& image, QPointF at)
{
    return image.pixelColor(at.toPoint());
}

// Light scheme colours.
const QColor rowLight(0xfa, 0xfb, 0xfd);
const QColor scaleRowLight(0xf6, 0xf8, 0xfc);

bool lightPalette(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() > 127;
}

} // namespace

TEST(PianoRollPaint, NotesRowsAndTheAreaAfterTheScore)
{
    json doc = document({{{beat(2, {note(1, 0)}), beat(2, {note(1, 3)})}, {}}});
    doc["song"]["tracks"][0]["color"] = {{"$type", "Color"}, {"r", 255}, {"g", 255}, {"b", 0}};
    CanvasHarness h(doc);
    PianoRollCanvas& c = *h.canvas;
    if (!lightPalette(c))
        GTEST_SKIP() << "expects the light scheme";
    c.selection.insert(PianoRollCanvas::itemKey(c.items[1]));
    c.cursorTick = -1; // no cursor over the notes
    const QImage image = c.grab().toImage();

    // Fill right of the string number: yellow, and inverted when selected.
    const QRectF plain = c.items[0].rect, chosen = c.items[1].rect;
    EXPECT_EQ(pixel(image, {plain.right() - 5, plain.center().y()}), QColor(255, 255, 0));
    EXPECT_EQ(pixel(image, {chosen.right() - 5, chosen.center().y()}), QColor(0, 0, 255));
    // Outlines: black, white when selected.
    EXPECT_EQ(pixel(image, {plain.center().x(), plain.top()}), QColor(Qt::black));
    EXPECT_EQ(pixel(image, {chosen.center().x(), chosen.top()}), QColor(Qt::white));

    // Rows between grid lines: a black-key row is striped 15% toward black.
    const double x = c.tickToX(960 + 120);
    auto rowCentre = [&](int pitch) { return (127 - pitch + 0.5) * c.rowHeight; };
    EXPECT_EQ(pixel(image, {x, rowCentre(60)}), rowLight);
    EXPECT_EQ(pixel(image, {x, rowCentre(61)}), QColor(213, 213, 215));

    // After the end of the score (one bar ends at x 268.8).
    EXPECT_EQ(pixel(image, {400, rowCentre(30)}), QColor(0xe6, 0xe9, 0xee));
    // The end-of-score line.
    EXPECT_EQ(pixel(image, {268.8, rowCentre(30)}), QColor(0x71, 0x7d, 0x8f));
}

TEST(PianoRollPaint, ScaleStripesReplaceKeyStripes)
{
    CanvasHarness h(document({{{}, {}}}));
    PianoRollCanvas& c = *h.canvas;
    if (!lightPalette(c))
        GTEST_SKIP() << "expects the light scheme";
    c.scaleMask = 1; // C only
    c.cursorTick = -1;
    const QImage image = c.grab().toImage();
    const double x = c.tickToX(960 + 120);
    auto rowCentre = [&](int pitch) { return (127 - pitch + 0.5) * c.rowHeight; };
    EXPECT_EQ(pixel(image, {x, rowCentre(61)}), scaleRowLight) << "no black-key stripe";
    // #f6f8fc moved 25% toward #0055ff.
    EXPECT_EQ(pixel(image, {x, rowCentre(60)}), QColor(185, 207, 253));
}

TEST(PianoRollPaint, CursorPlayheadAndMarkers)
{
    // A note high above the visible window.
    CanvasHarness h(document({{{beat(1, {note(1, 20)})}, {}}, {{}, {}}}));
    PianoRollCanvas& c = *h.canvas;
    if (!lightPalette(c))
        GTEST_SKIP() << "expects the light scheme";
    c.visibleTop = 1000;
    c.visibleHeight = 400;
    c.playheadTick = 4800;
    c.cursorTick = 1920;
    c.cursorPitch = 50;
    const QImage image = c.grab().toImage();

    const QRectF cursor = c.focusRect();
    const QColor inside = pixel(image, cursor.center());
    EXPECT_GT(inside.red(), inside.blue()) << "the cursor's yellow tint";

    const double head = c.tickToX(4800);
    EXPECT_EQ(pixel(image, {head, 3}), QColor(0x1e, 0x8b, 0x4b)) << "playhead head";
    EXPECT_EQ(pixel(image, {head, 1500}), QColor(0x1e, 0x8b, 0x4b)) << "playhead line";

    // An upward triangle at the top of the visible window for the note above it.
    const double markerX = c.tickToX(960) + 7;
    EXPECT_EQ(pixel(image, {markerX, 1000 + 8}), c.trackColor(0));
    EXPECT_NE(pixel(image, {markerX, 1000 + 400 - 8}), c.trackColor(0)) << "none at the bottom";
}

TEST(PianoRollPaint, WithoutAScoreOnlyTheBackground)
{
    ensureApplication();
    PianoRollCanvas c;
    if (!lightPalette(c))
        GTEST_SKIP() << "expects the light scheme";
    const QImage image = c.grab().toImage();
    const QColor base = c.palette().color(QPalette::Base);
    for (QPoint at : {QPoint(0, 0), QPoint(450, 600), QPoint(899, 1249)})
        EXPECT_EQ(image.pixelColor(at), base);
}
