/*
 * Checks how the table of score fonts and a caller's wishes combine into a QFont. A slot's own
 * settings come first, and a neutral value there leaves the matter to the caller or to Times New
 * Roman. The table is shared state, so the tests use a fixture that puts the defaults back before
 * and after each one.
 */
#include "score_font_slots.h"
#include "render/score_font_fixture.h"

#include <gtest/gtest.h>

namespace {

// TEST_F takes the suite name from the class, so this empty subclass names the suite and keeps the
// fixture's reset.
class ScoreFonts : public ScoreFontFixture
{
};

} // namespace

TEST_F(ScoreFonts, DefaultTableFollowsTheSlotList)
{
    const char* keys[] = {"Title", "Subtitle", "Headings", "Credits", "Lyrics", "BeatText", "Markers", "ScoreText"};
    const ScoreFontSettings& table = zoza::theme::scoreFontSettings();
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(scoreFontSlots[size_t(i)].key, keys[i]);
        EXPECT_TRUE(table[size_t(i)].family.isEmpty());
        EXPECT_EQ(table[size_t(i)].size, 0);
        EXPECT_FALSE(table[size_t(i)].color.isValid());
        // 1 forces the style on, 0 forces it off and -1 takes the caller's choice.
        EXPECT_EQ(table[size_t(i)].bold, i == 6 ? 1 : i == 7 ? -1 : 0) << i;
        EXPECT_EQ(table[size_t(i)].italic, i == 7 ? -1 : 0) << i;
    }
    EXPECT_STREQ(scoreFontSlots[2].label, "Artist and album");
    EXPECT_STREQ(scoreFontSlots[7].label, "Other Score Text");
}

TEST_F(ScoreFonts, SizeFamilyAndStyleRules)
{
    setSlot(0, {QStringLiteral("DejaVu Serif"), 12, -1, -1, QColor()});
    for (bool bold : {false, true}) {
        const QFont f = zoza::theme::scoreFont(0, 30, bold, !bold);
        // The slot size beats the requested 30: 12 comes out as 16 pixels, a factor of 4/3.
        EXPECT_EQ(f.pixelSize(), 16);
        EXPECT_EQ(f.family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(f.weight(), bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(f.italic(), !bold);
    }

    setSlot(1, {QString(), 0, 0, 1, QColor(Qt::red)});
    struct Case
    {
        double requested;
        int pixels;
    } sizes[] = {{13.5, 14}, {12.5, 13}, {12.49, 12}, {0.2, 1}, {0, 1}, {-5, 1}};
    // A slot size of 0 uses the request, rounded to the nearest pixel with halves going up, and at
    // least 1.
    for (const Case& c : sizes) {
        const QFont f = zoza::theme::scoreFont(1, c.requested, true, false);
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.requested;
        EXPECT_EQ(f.family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(f.weight(), QFont::Normal); // the slot says not bold
        EXPECT_TRUE(f.italic());              // the slot says italic
    }

    // The markers slot starts bold whatever the caller asks for.
    EXPECT_EQ(zoza::theme::scoreFont(6, 11, false, false).weight(), QFont::Bold);
}

TEST_F(ScoreFonts, NoSlotIsPlainTimesWithTheDefaults)
{
    // Gives the last slot settings unlike the defaults, so an outside index mapped onto it would
    // show.
    setSlot(7, {QStringLiteral("DejaVu Sans"), 20, 1, 1, QColor()});
    for (int slot : {8, -1, 42}) {
        const QFont f = zoza::theme::scoreFont(slot, 10.6, true, false);
        EXPECT_EQ(f.family(), QStringLiteral("Times New Roman")) << slot;
        EXPECT_EQ(f.pixelSize(), 11) << slot;
        EXPECT_EQ(f.weight(), QFont::Bold) << slot;
        EXPECT_FALSE(f.italic()) << slot;
        EXPECT_EQ(zoza::theme::scoreFontFamily(slot), QStringLiteral("Times New Roman")) << slot;
    }
    EXPECT_EQ(zoza::theme::scoreFontFamily(7), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(zoza::theme::scoreFontFamily(3), QStringLiteral("Times New Roman"));
}
