#include "chord_diagram.h"
#include "chord_names.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::json;
using zoza::chords::Definition;

namespace {

Definition chord(int root, int type, int extension = 0, bool add = false)
{
    Definition d;
    d.root = root;
    d.type = type;
    d.bass = root;
    d.extension = extension;
    d.add = add;
    return d;
}

void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "music_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

} // namespace

TEST(ChordNames, PitchClassNames)
{
    EXPECT_EQ(zoza::pitchClassName(-1, false), "B");
    EXPECT_EQ(zoza::pitchClassName(13, true), "C#");
    EXPECT_EQ(zoza::pitchClassName(3, false), "Eb");
    EXPECT_EQ(zoza::pitchClassName(10, true), "A#");
    EXPECT_EQ(zoza::chordQualitySuffix().size(), 15);
    EXPECT_EQ(zoza::chordQualitySuffix()[6], "minMaj7");
}

TEST(ChordNames, DisplayNames)
{
    struct Case {
        Definition d;
        const char* name;
    };
    Definition flat5 = chord(0, 1);
    flat5.fifth = 1;
    Definition overE = chord(0, 0);
    overE.bass = 4;
    Definition noFifth = chord(0, 14);
    noFifth.omissions[2] = true;
    Definition altered = chord(10, 5, 1);
    altered.sharp = false;
    altered.tonality = 2;
    altered.ninth = 1;
    altered.eleventh = 2;
    Definition unknown = chord(2, 20);
    const Case cases[] = {
        {chord(0, 0), "Cmaj"},
        {chord(0, 1), "C7"},
        {chord(0, 1, 1), "C9"},
        {chord(0, 0, 1), "C9"},
        {chord(0, 0, 1, true), "Cmajadd9"},
        {chord(0, 5, 2), "Cmin11"},
        {chord(0, 9, 1), "Csus49"},
        {flat5, "C7/5-"},
        {overE, "Cmaj/E"},
        {noFifth, "C5 (no5)"},
        {chord(0, 2, 3), "Cmaj13"},
        {chord(0, 6, 1), "CminMaj9"},
        {chord(0, 4, 2), "Cmin11"},
        {chord(0, 12, 1), "Cdim9"},
        {altered, "Bbmin9+/9-/11+"},
        {unknown, "D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoza::chordDisplayName(c.d), c.name) << c.name;
}

TEST(ChordNames, HasDiagram)
{
    json open = zoza::chords::newChordObject(6);
    EXPECT_FALSE(zoza::chordHasDiagram(open)); // all strings muted
    open["strings"][2] = 0;
    EXPECT_TRUE(zoza::chordHasDiagram(open));
    EXPECT_FALSE(zoza::chordHasDiagram(zoza::chords::namedChordObject("Am", 6)));
    json noStrings = open;
    noStrings.erase("strings");
    EXPECT_FALSE(zoza::chordHasDiagram(noStrings));
    json noFlag = open;
    noFlag.erase("newFormat");
    EXPECT_FALSE(zoza::chordHasDiagram(noFlag));
    EXPECT_FALSE(zoza::chordHasDiagram(json()));
    EXPECT_FALSE(zoza::chordHasDiagram(json::array()));
}

TEST(ChordDiagram, PaintsGridDotsMarkersAndBarres)
{
    ensureGuiApp();
    QPalette palette;
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);

    // 160 x 200 uses the large sizes: cell = min((200 - 26 - 36) / 5, (160 - 32) / 5) = 25.6, the
    // grid from x = 20 to 148 with string 1 on the right, the top fret line at y = 36.
    json c = zoza::chords::newChordObject(6);
    c["name"] = "G";
    c["strings"] = {7, 0, -1, 5, 5, 5};
    c["firstFret"] = 5;
    c["barres"] = json::array({{{"$type", "Barre"}, {"fret", 5}, {"start", 6}, {"end", 4}},
                               {{"$type", "Barre"}, {"fret", 6}, {"start", 7}, {"end", 4}},
                               {{"$type", "Barre"}, {"fret", 10}, {"start", 6}, {"end", 4}}});
    QImage image(160, 200, QImage::Format_RGB32);
    auto paint = [&](const json& chord, const std::vector<int>& tuning) {
        image.fill(Qt::white);
        QPainter painter(&image);
        zoza::paintChordDiagram(&painter, QRectF(0, 0, 160, 200), chord, palette, true, tuning, 0);
    };
    auto gray = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    auto darkNear = [&](double x, double y) {
        int darkest = 255;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                darkest = std::min(darkest, gray(int(x) + dx, int(y) + dy));
        return darkest < 100;
    };
    auto clearNear = [&](double x, double y) {
        int lightest = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                lightest = std::max(lightest, 255 - gray(int(x) + dx, int(y) + dy));
        return lightest < 55;
    };
    auto inkBelow = [&](double x) { // dark pixels in the label box under a string
        int count = 0;
        for (int px = int(x) - 10; px < int(x) + 10; ++px)
            for (int py = 36 + 128 + 4; py < 36 + 128 + 19; ++py)
                count += gray(px, py) < 128;
        return count;
    };
    const double cell = 25.6, top = 36;
    auto stringX = [&](int i) { return 148 - i * cell; };
    auto rowY = [&](int row) { return top + (row + 0.5) * cell; };

    paint(c, {});
    EXPECT_TRUE(darkNear(stringX(0) + 4, rowY(2)));                 // fret 7: a dot in the third row
    EXPECT_TRUE(clearNear(stringX(0) + 4, rowY(0)));                // and none in the first
    EXPECT_TRUE(darkNear((stringX(4) + stringX(5)) / 2, rowY(0)));  // the barre over strings 4 to 6
    EXPECT_TRUE(clearNear((stringX(3) + stringX(4)) / 2, rowY(1))); // a barre past the strings: none
    EXPECT_TRUE(clearNear((stringX(4) + stringX(5)) / 2, rowY(5))); // a barre below the rows: none
    EXPECT_GT(gray(int((stringX(1) + stringX(2)) / 2), 35), 100);   // a thin top line, no nut
    EXPECT_TRUE(darkNear(stringX(1), top - 13 - 6.5));              // open second string: a circle
    EXPECT_TRUE(clearNear(stringX(1), top - 13));                   // that is hollow
    EXPECT_TRUE(darkNear(stringX(2), top - 13));                    // muted third string: a cross
    EXPECT_EQ(inkBelow(stringX(1)), 0);                             // no tuning, no fingers: no labels

    // With the nut (a first fret of 0 shows as 1) the top line is thick.
    c["firstFret"] = 0;
    paint(c, {});
    EXPECT_LT(gray(int((stringX(1) + stringX(2)) / 2), 35), 100);

    // With a tuning every played string is named below the grid; a muted one is not.
    paint(c, music::standardTuning);
    EXPECT_GT(inkBelow(stringX(1)), 0);
    EXPECT_GT(inkBelow(stringX(0)), 0);
    EXPECT_EQ(inkBelow(stringX(2)), 0);

    // A chord without strings draws nothing.
    paint(zoza::chords::newChordObject(0), {});
    QImage blank(160, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(image, blank);
}
