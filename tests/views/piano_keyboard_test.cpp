// The keyboard widget: which key a point hits, what a click reports, and what
// the painted keys show (dots, rings, dimmed keys, the disabled look).

#include "piano_keyboard.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

namespace {

class PianoKeyboardTest : public ::testing::Test, private WithViewsApplication {
  protected:
    void SetUp() override
    {
        ensureViewsApplication();
        keyboard.setFixedSize(680, 64);
        keyboard.setMouseTracking(true);
    }

    QImage paint() { return keyboard.grab().toImage(); }

    // Sends a press; whether the widget accepted it.
    bool press(QPointF at, Qt::MouseButton button)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, keyboard.mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(&keyboard, &event);
        return event.isAccepted();
    }

    PianoKeyboard keyboard;
};

TEST_F(PianoKeyboardTest, KeyAtFindsBlackKeysOverWhiteOnes)
{
    const struct {
        double x, y;
        int note;
    } cases[] = {
        {0, 10, 12},      // C0 at the left edge
        {679, 60, 107},   // B7 at the right edge
        {10, 20, 13},     // C#0 covers the upper part of C0 and D0
        {10, 50, 12},     // below the black key the white key answers
        {14, 20, 13},     //
        {14, 50, 14},     // D0
        {406, 50, 69},    // A4, the 34th white key (400.7..412.9), below its black neighbours
        {0, 63.5, -1},    // below the keys
        {680.5, 10, -1},  // right of the keys
        {-0.5, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.keyAt(QPointF(c.x, c.y)), c.note) << c.x << "," << c.y;
    EXPECT_EQ(keyboard.sizeHint(), QSize(680, 64));
    EXPECT_NEAR(keyboard.keyRect(107).right(), 680.0, 1e-9);
}

TEST_F(PianoKeyboardTest, LeftClickReportsTheKeyOtherButtonsAreIgnored)
{
    std::vector<int> clicked;
    keyboard.noteClicked = [&](int note) { clicked.push_back(note); };
    EXPECT_TRUE(press({10, 20}, Qt::LeftButton));
    EXPECT_TRUE(press({10, 50}, Qt::LeftButton));
    EXPECT_FALSE(press({10, 50}, Qt::RightButton));
    EXPECT_TRUE(press({10, 63.8}, Qt::LeftButton)); // no key: accepted, nothing reported
    EXPECT_EQ(clicked, (std::vector<int>{13, 12}));

    keyboard.noteClicked = nullptr;
    EXPECT_TRUE(press({10, 50}, Qt::LeftButton));
}

TEST_F(PianoKeyboardTest, HoverNamesTheKey)
{
    const QPointF at = keyboard.keyRect(61).center();
    QMouseEvent move(QEvent::MouseMove, at, keyboard.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&keyboard, &move);
    EXPECT_EQ(keyboard.toolTip(), QStringLiteral("C#4 (MIDI 61)"));
    QMouseEvent away(QEvent::MouseMove, QPointF(10, 63.8), keyboard.mapToGlobal(QPointF(10, 63.8)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&keyboard, &away);
    EXPECT_EQ(keyboard.toolTip(), QStringLiteral("C#4 (MIDI 61)"));
}

TEST_F(PianoKeyboardTest, MarkersDotsAndRings)
{
    keyboard.markedPitches = {60, 62, 5};
    keyboard.outlinedPitches = {62, 64};
    const QImage image = paint();
    auto centre = [&](int note) {
        const QRectF key = keyboard.keyRect(note);
        return image.pixelColor(int(key.x() + key.width() / 2), int(key.height() - 13));
    };
    // Marked, also when outlined too: a filled red dot.
    for (int note : {60, 62}) {
        const QColor c = centre(note);
        EXPECT_GT(c.red(), 200) << note;
        EXPECT_LT(c.green(), 60) << note;
    }
    // Only outlined: a ring, so the centre shows the white key.
    const QColor ring = centre(64);
    EXPECT_GT(ring.green(), 200);
    const QRectF e4 = keyboard.keyRect(64);
    const QColor edge = image.pixelColor(int(e4.x() + e4.width() / 2 + 3.2), int(e4.height() - 13));
    EXPECT_GT(edge.red(), 150);
    EXPECT_LT(edge.green(), 150);
}

TEST_F(PianoKeyboardTest, UnplayableKeysDimOnlyOnceThePlayableRangeIsKnown)
{
    auto whiteKeyFace = [&](int note) {
        const QRectF key = keyboard.keyRect(note);
        return paint().pixelColor(int(key.x() + key.width() / 2), 50);
    };
    keyboard.playablePitches = {60};
    const QColor undimmed = whiteKeyFace(62);
    EXPECT_GT(undimmed.lightness(), 240);
    keyboard.dimUnplayable = true;
    EXPECT_LT(whiteKeyFace(62).lightness(), undimmed.lightness() - 40);
    EXPECT_GT(whiteKeyFace(60).lightness(), 240);
    // A C key is dimmed too, its label still drawn.
    EXPECT_LT(whiteKeyFace(48).lightness(), undimmed.lightness() - 40);
}

TEST_F(PianoKeyboardTest, DisabledKeyboardPaintsFaded)
{
    const QRectF black = keyboard.keyRect(61);
    const QPoint inBlack(int(black.center().x()), 20);
    const QColor enabled = paint().pixelColor(inBlack);
    keyboard.setEnabled(false);
    const QColor disabled = paint().pixelColor(inBlack);
    EXPECT_LT(enabled.lightness(), 40);
    EXPECT_GT(disabled.lightness(), enabled.lightness() + 30);
}

} // namespace
