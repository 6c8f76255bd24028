/*
 * Checks how the score view's fonts come out of a requested size and style combined with the font
 * slots, numbered settings that can replace family, size, weight and slant. Tests that depend on a
 * slot fill it with setSlot first and then ask for the font, since the slot's content at that
 * moment decides the result. The last two tests go past font properties: one paints text and reads
 * the pixels back, the other compares the boxes of bar numbers while the slot changes.
 */
#include "score_fonts.h"
#include "score_font_slots.h"
#include "render/score_font_fixture.h"
#include "gui_app.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class ScoreTextFonts : public ScoreFontFixture
{
};

} // namespace

TEST_F(ScoreTextFonts, ScoreTextSlotSizeAndWeight)
{
    // No slot has been set here yet, so the arguments decide. A size of 0.4 is raised to 1, as Qt
    // takes no pixel size of 0.
    EXPECT_EQ(zoza::scoreTextFont(11, true, false).weight(), QFont::Bold);
    EXPECT_EQ(zoza::scoreTextFont(0.4, false, false).pixelSize(), 1);
    EXPECT_EQ(zoza::scoreTextFont(11.338582677165354, false, true).pixelSize(), 11);
    EXPECT_TRUE(zoza::scoreTextFont(11, false, true).italic());

    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels, whatever size is requested. The
    // 0 after the size turns bold off even though the caller asks for it.
    setSlot(7, {QString(), 12, 0, -1, QColor()});
    for (double requested : {5.0, 11.0, 40.0})
        EXPECT_EQ(zoza::scoreTextFont(requested, true, false).pixelSize(), 16) << requested;
    EXPECT_EQ(zoza::scoreTextFont(11, true, false).weight(), QFont::Normal);
}

TEST_F(ScoreTextFonts, LyricsAreBoldOrItalicOnlyWhenTheSlotSaysSo)
{
    // Unset (-1) and off (0) must look alike for lyrics, and a slot size of 0 leaves the requested
    // 12 in force.
    for (int value : {-1, 0}) {
        setSlot(4, {QString(), 0, value, value, QColor()});
        const QFont f = zoza::lyricsFont(12);
        EXPECT_EQ(f.weight(), QFont::Normal) << value;
        EXPECT_FALSE(f.italic()) << value;
        EXPECT_EQ(f.pixelSize(), 12);
        EXPECT_EQ(f.family(), QStringLiteral("Times New Roman"));
    }
    setSlot(4, {QStringLiteral("DejaVu Sans"), 9, 1, 1, QColor()});
    const QFont f = zoza::lyricsFont(12);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(f.pixelSize(), 12); // 9 pt
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans"));
}

TEST_F(ScoreTextFonts, PlainFontIgnoresTheSlots)
{
    // Every value here differs from what is expected below, so a font that read the slot would
    // show it.
    setSlot(7, {QStringLiteral("DejaVu Sans"), 20, 1, 1, QColor()});
    const QFont f = zoza::plainScoreFont(7.5);
    EXPECT_EQ(f.family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(f.pixelSize(), 8);
    EXPECT_EQ(f.weight(), QFont::Normal);
    EXPECT_FALSE(f.italic());
}

TEST_F(ScoreTextFonts, SmallTextSitsOnItsBaseline)
{
    ensureGuiApp();
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    zoza::drawSmallText(&p, QColor(0, 0, 200), QStringLiteral("1., 2."), 5, 25, true, false);
    EXPECT_EQ(p.font().pixelSize(), 10);
    EXPECT_EQ(p.font().weight(), QFont::Bold);
    p.end();
    // Rows are counted downwards, so the lowest painted row has the largest y.
    int lowest = -1, highest = 1000;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Qt::white) {
                lowest = std::max(lowest, y);
                highest = std::min(highest, y);
            }
    EXPECT_LE(lowest, 26);  // nothing below the baseline but the comma
    EXPECT_GE(highest, 14); // about 10 px tall
}

// A bar number's box is the number's advance and the font's height from
// its origin, in the font in force when it is asked for: the boxes kept
// for one font are not handed out after the slot changed.
TEST_F(ScoreTextFonts, ABarNumbersBoxFollowsTheFontInForce)
{
    ensureGuiApp();
    // The label is one more than the index, so bar 99 is measured as "100" and bar -1 as "0". The
    // origin lies on the baseline, hence the ascent is taken off for the top.
    const auto expected = [](int bar, double x, double staffTop) {
        const QFont font = zoza::barNumberFont();
        const QFontMetricsF metrics(font);
        const QPointF origin = zoza::barNumberOrigin(x, staffTop);
        return QRectF(origin.x(), origin.y() - metrics.ascent(),
                      metrics.horizontalAdvance(QString::number(bar + 1)),
                      metrics.ascent() + metrics.descent());
    };
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.left() - b.left()) < 1e-9 && std::abs(a.top() - b.top()) < 1e-9 &&
               std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
    };
    // The last setting repeats the first, so going back to an earlier font is covered too.
    const std::vector<ScoreFontSetting> settings = {
        {QString(), 0, -1, -1, QColor()},
        {QStringLiteral("DejaVu Sans"), 20, 1, 0, QColor()},
        {QStringLiteral("DejaVu Serif"), 9, 0, 1, QColor()},
        {QString(), 0, -1, -1, QColor()},
    };
    for (const ScoreFontSetting& setting : settings) {
        setSlot(7, setting);
        // Numbers asked for twice, past the numbers kept and below zero.
        for (const int bar : {0, 8, 99, 1234, 0, 99, 70000, -1})
            EXPECT_TRUE(near(zoza::barNumberRect(bar, 17.5, 40), expected(bar, 17.5, 40)))
                << setting.family.toStdString() << " " << setting.size << ", bar " << bar;
    }
}
