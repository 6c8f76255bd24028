/*
 * Paints chord diagrams into an image and checks them by sampling single pixels or small areas.
 * The painter is scaled by the zoom and the sampling helpers apply the same factor, so the tests
 * give positions in diagram units. The constants and stringX() restate the expected geometry and
 * have to change together with the painter's layout. Chords are built as JSON, with the first fret
 * entry belonging to the rightmost string.
 */
#include "score_chord_diagram.h"

#include "default_objects.h"
#include "document_access.h"
#include "gui_app.h"
#include "score_font_slots.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace score_chord_diagram_test {

using namespace zoza;

namespace {

constexpr double zoom = 4;
// Serves as the distance between string lines and also as the height of a fret row.
constexpr double pitch = 5.669291338582677;
const QPointF anchor(50, 10);
constexpr double gridTop = 10 + 13.039370078740156 + 4.535433070866142; // v
constexpr double markRow = gridTop - 4.535433070866142;

// A fret of -1 mutes the string and 0 leaves it open; other values are absolute frets, not counted
// from firstFret.
Json chord(std::initializer_list<int> frets, int firstFret = 1)
{
    Json c = templateFor("Chord");
    c[doc::chord::name] = "X";
    c[doc::chord::strings] = Json::array();
    for (int fret : frets)
        c[doc::chord::strings].push_back(fret);
    c[doc::chord::firstFret] = firstFret;
    c[doc::chord::newFormat] = true;
    return c;
}

QImage draw(const Json& c)
{
    ensureGuiApp();
    QImage image(int(120 * zoom), int(80 * zoom), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    paintScoreChordDiagram(&painter, anchor, c);
    return image;
}

QRgb at(const QImage& image, double x, double y)
{
    // QImage::pixel() needs a point inside the image, so x must stay below 120 and y below 80.
    return image.pixel(int(x * zoom), int(y * zoom));
}

bool inkAt(const QImage& image, double x, double y)
{
    return qGray(at(image, x, y)) < 128;
}

bool inked(const QImage& image, QRectF area)
{
    // Rounds outwards to whole pixels, so an area may reach slightly past its edges.
    const QRect pixels =
        QRectF(area.x() * zoom, area.y() * zoom, area.width() * zoom, area.height() * zoom).toAlignedRect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// x of string k (1 = the first entry, drawn at the right) of six.
double stringX(int k)
{
    // Six strings span five gaps: string 6 lands at 50 - 2.5 * 5.67 = 35.83 and string 1 at 64.17.
    const double left = anchor.x() - 5 * pitch / 2;
    return left + (6 - k) * pitch;
}

// Beside the string line, inside the fret row: only a dot inks it.
bool dot(const QImage& image, int string, int row)
{
    // Row 0 is the first fret shown, so a fret sits in row fret - firstFret.
    return inkAt(image, stringX(string) + 1.2, gridTop + (row + 0.5) * pitch);
}

} // namespace

TEST(ScoreChordDiagram, MarksDotsAndTheFirstStringOnTheRight)
{
    const QImage image = draw(chord({-1, 3, 2, 0, 1, 0}));
    EXPECT_TRUE(inkAt(image, stringX(1), markRow));       // muted: the cross's centre
    EXPECT_FALSE(inkAt(image, stringX(4), markRow));      // open: a hollow circle
    EXPECT_TRUE(inkAt(image, stringX(4) + 1.9, markRow)); // ... with its ring
    EXPECT_FALSE(inked(image, QRectF(stringX(2) - 1, markRow - 1, 2, 2))); // fretted: no mark above
    // Tests all 30 cells, so a stray dot fails as well as a missing one; -1 and 0 match no row.
    for (int string = 1; string <= 6; ++string)
        for (int row = 0; row < 5; ++row) {
            const int fret = std::vector<int>{-1, 3, 2, 0, 1, 0}[size_t(string - 1)];
            EXPECT_EQ(dot(image, string, row), fret == row + 1) << "string " << string << " row " << row;
        }
    // The nut of a diagram from the first fret.
    EXPECT_TRUE(inkAt(image, stringX(3) + pitch / 2, gridTop - 1.2));
}

TEST(ScoreChordDiagram, BaseFretOutsideFretsAndBarres)
{
    // With first fret 5, fret 9 falls in row 4, the last one, and fret 12 would be row 7.
    Json c = chord({5, 7, 7, 9, 12, -1}, 5);
    Json barre = templateFor("Barre");
    barre[doc::barre::fret] = 5;
    barre[doc::barre::start] = 1;
    barre[doc::barre::end] = 4;
    Json outside = barre;
    outside[doc::barre::fret] = 10;
    c[doc::chord::barres] = Json::array({barre, outside});
    const QImage image = draw(c);

    // The base fret left of the grid, and no nut.
    EXPECT_TRUE(inked(image, QRectF(stringX(6) - 20, gridTop - 1, 16, 10)));
    EXPECT_FALSE(inkAt(image, stringX(3) + pitch / 2, gridTop - 1.2));
    // Frets 5 to 9 show; fret 12 does not.
    EXPECT_TRUE(dot(image, 4, 4));
    for (int row = 0; row < 5; ++row)
        EXPECT_FALSE(dot(image, 5, row)) << "row " << row;
    // The barre of fret 5 runs from string 4 to string 1 between the lines;
    // the one of fret 10 lies outside the diagram.
    EXPECT_TRUE(inkAt(image, stringX(3) + pitch / 2, gridTop + 0.5 * pitch));
    // Between strings 5 and 4, just past the barre's end.
    EXPECT_FALSE(inkAt(image, stringX(5) + pitch / 2, gridTop + 0.5 * pitch));
    EXPECT_FALSE(inked(image, QRectF(stringX(6) - 5, gridTop + 5 * pitch + 1, 40, 5)));
}

TEST(ScoreChordDiagram, FingeringsUnderFrettedStringsOnly)
{
    Json c = chord({0, 2, -1, 3, 0, 0});
    c[doc::chord::show] = true;
    Json finger = {{doc::enumeration::name, "Fingering"}, {doc::enumeration::value, 1}};
    // Each string gets a finger, so the blank places come from the frets alone: strings 1, 5 and 6
    // are open and 3 is muted.
    c[doc::chord::fingerings] = Json::array({finger, finger, finger, finger, finger, finger});
    // 28.35 is five rows of 5.67, the height of the grid; the labels are looked for from 2 below
    // it.
    const double labels = gridTop + 28.346456692913385 + 2;
    QImage image = draw(c);
    for (int string = 1; string <= 6; ++string)
        EXPECT_EQ(inked(image, QRectF(stringX(string) - 3, labels, 6, 9)), string == 2 || string == 4)
            << "string " << string;

    c[doc::chord::show] = false;
    image = draw(c);
    EXPECT_FALSE(inked(image, QRectF(stringX(6) - 3, labels, 40, 9)));
}

TEST(ScoreChordDiagram, OnlyTheNameTakesTheSlotColour)
{
    ScoreFontSettings fonts = theme::defaultScoreFontSettings();
    fonts[7].color = QColor(255, 0, 0);
    theme::setScoreFontSettings(fonts);
    const QImage image = draw(chord({0, 1, 0, 2, 3, -1}));
    // The settings are shared, so they go back to the defaults as soon as the image is drawn.
    theme::setScoreFontSettings(theme::defaultScoreFontSettings());

    bool redName = false;
    for (int y = int(8 * zoom); y < int(gridTop * zoom) - 20; ++y)
        for (int x = int(40 * zoom); x < int(60 * zoom); ++x) {
            const QRgb p = image.pixel(x, y);
            redName = redName || (qRed(p) > 200 && qGreen(p) < 80);
        }
    EXPECT_TRUE(redName);
    // String 6 is muted, so no dot can cover its line here.
    const QRgb grid = at(image, stringX(6), gridTop + 2.5 * pitch); // the leftmost string line
    EXPECT_LT(qRed(grid), 100);
    EXPECT_TRUE(qRed(grid) == qGreen(grid) && qGreen(grid) == qBlue(grid));
}

TEST(ScoreChordDiagram, NothingWithoutStrings)
{
    // The chord still has its name X, and that must not appear either.
    Json c = chord({});
    const QImage image = draw(c);
    EXPECT_FALSE(inked(image, QRectF(0, 0, 120, 80)));
}

} // namespace score_chord_diagram_test
