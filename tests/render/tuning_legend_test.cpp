#include "tuning_legend.h"

#include "glyph_paths.h"
#include "layout_fixtures.h"
#include "score_font_slots.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <set>

namespace tuning_legend_test {

using namespace zoza;

namespace {

constexpr double line = 10.204724311828613;
constexpr double row = 12.925984067916868;
constexpr double below = 13.984251976013184;
constexpr double zoom = 4;

Track strings(int count, int capo = 0)
{
    Track track = layoutfix::guitar();
    track.stringCount = count;
    track.tuning.assign(size_t(count), 40);
    track.offset = capo;
    return track;
}

// The legend drawn at (10, 20), four image pixels to a page unit.
QImage legend(const Track& track, bool showTuning)
{
    QImage image(int(200 * zoom), int(120 * zoom), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    drawTuningLegend(&painter, track, showTuning, layoutfix::family(), QPointF(10, 20), Qt::white, Qt::black);
    return image;
}

// Whether anything is drawn in a rectangle given in page units.
bool inked(const QImage& image, QRectF area)
{
    const QRect pixels = QRectF(area.x() * zoom, area.y() * zoom, area.width() * zoom, area.height() * zoom)
                             .toAlignedRect()
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

class TuningLegend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureGuiApp();
        QStandardPaths::setTestModeEnabled(true); // no user tuning library
    }
    void TearDown() override { theme::setScoreFontSettings(theme::defaultScoreFontSettings()); }
};

} // namespace

TEST_F(TuningLegend, EveryStringHasItsOwnCircledNumber)
{
    std::set<char16_t> codes;
    for (int i = 0; i < 16; ++i) {
        const char16_t code = tuningLegendGlyph(i);
        // Not the octave signs (117 to 120) nor the down stroke (124).
        EXPECT_FALSE((code >= 117 && code <= 120) || code == 124) << "string " << i + 1;
        EXPECT_FALSE(glyphPath(layoutfix::family(), QString(QChar(code)), 45).isEmpty()) << "string " << i + 1;
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 16u);
    EXPECT_EQ(tuningLegendGlyph(0), 110);
    EXPECT_EQ(tuningLegendGlyph(13), 123);
}

TEST_F(TuningLegend, HeightReservedOnThePage)
{
    const Track drums = [] {
        Track t = strings(6, 2);
        t.isPercussionTrack = true;
        return t;
    }();
    const struct
    {
        Track track;
        bool indicate;
        double height;
    } cases[] = {
        {strings(6), true, line + 3 * row + below},
        {strings(7, 2), true, line + 4 * row + line + below},
        {strings(6), false, 0},
        {strings(6, 2), false, 24.188976287841797},
        {drums, true, 24.188976287841797}, // a drum track shows its capo only
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(tuningLegendHeight(c.track, c.indicate), c.height);

    ScoreFontSettings fonts = theme::defaultScoreFontSettings();
    fonts[7].size = 12;
    theme::setScoreFontSettings(fonts);
    EXPECT_DOUBLE_EQ(tuningLegendHeight(strings(6, 2), false), 16 + below);
    EXPECT_DOUBLE_EQ(tuningLegendHeight(strings(4), true), 16 + 2 * row + below);
}

TEST_F(TuningLegend, StringsFillTwoColumnsRowByRow)
{
    const QImage image = legend(strings(7), true);
    const double top = 20 + line; // no tuning label
    const double columns[] = {10, 10 + 41.57480239868164};
    for (int i = 0; i < 7; ++i) {
        const double cy = top + (i % 4) * row;
        EXPECT_TRUE(inked(image, QRectF(columns[i / 4], cy - 4, 21, 8))) << "number of string " << i + 1;
        EXPECT_TRUE(inked(image, QRectF(columns[i / 4] + 15.76, cy - 4, 20, 8))) << "name of string " << i + 1;
    }
    // String 8's place stays empty, and nothing runs below the rows.
    EXPECT_FALSE(inked(image, QRectF(columns[1], top + 3 * row - 5, 40, 10)));
    EXPECT_FALSE(inked(image, QRectF(0, top + 4 * row, 200, 40)));
}

TEST_F(TuningLegend, CapoLineWithoutTuning)
{
    EXPECT_FALSE(inked(legend(strings(6), false), QRectF(0, 0, 200, 120)));

    Track drums = strings(6, 3);
    drums.isPercussionTrack = true;
    const QImage image = legend(drums, false); // the painter never shows a drum tuning
    EXPECT_TRUE(inked(image, QRectF(10, 20 - line, 40, line)));
    EXPECT_FALSE(inked(image, QRectF(0, 22, 200, 98)));
}

TEST_F(TuningLegend, CapoLineUnderTheRowsKeepsClearOfTheLastRow)
{
    const QImage image = legend(strings(6, 2), true);
    const double lastRow = 20 + line + 2 * row; // centre of the third row
    const double capo = lastRow + row;          // where the rows end
    // The last row's number and name end above the capo line's ink, which
    // lies within the room the page reserves for it.
    EXPECT_TRUE(inked(image, QRectF(10, capo - 4, 40, 10)));
    bool clearBand = false;
    for (double y = lastRow + 3; y < capo && !clearBand; y += 0.25)
        clearBand = !inked(image, QRectF(0, y, 200, 0.5));
    EXPECT_TRUE(clearBand) << "the capo line touches the last row";
    EXPECT_FALSE(inked(image, QRectF(0, capo + line, 200, 40)));
}

} // namespace tuning_legend_test
