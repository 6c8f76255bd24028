/*
 * Checks the text around the music on a score page, from the expansion of header and footer
 * templates to the placing of the title block. The tests write fields into a default song, then
 * compare the strings or text items that come back. Which lines appear depends both on those
 * fields and on a bit set in the page setup. Tests that measure text start the GUI application
 * first, because Qt font metrics need it. Positions are mostly compared with the item above, so
 * they do not rest on the height of a particular font.
 */
#include "page_texts.h"

#include "gui_app.h"
#include "new_score.h"
#include "score_font_slots.h"
#include "score_page_fixture.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace zoza;
using pagefix::Json;

namespace {

Json defaultSong()
{
    // Returned by value, so each test edits a song of its own.
    return newScoreDocument()[doc::document::song];
}

QFont titleFont()
{
    return theme::scoreFont(0, 35.90550994873047, false, false);
}

} // namespace

TEST(HeaderFooterText, TemplatesExpand)
{
    Json song = defaultSong();
    song[doc::song::title] = "Song";
    song[doc::song::artist] = "";
    song[doc::song::words] = "Ann";
    song[doc::song::music] = "Bob";
    song[doc::song::copyright] = "2024";
    const struct
    {
        const char* pattern;
        int page, count;
        const char* expected;
    } cases[] = {
        {"%title% - page %n% of %p%", 2, 5, "Song - page 2 of 5"},
        {"%TITLE% %Title%", 1, 1, "Song Song"},
        {"  By %artist%  ", 1, 1, ""},             // only empty fields: no line
        {"%artist%%title%", 1, 1, "Song"},         // one field filled is enough
        {"Page %N%", 3, 4, "Page 3"},              // no field placeholder at all
        {"%WORDSMUSIC%", 1, 1, "Ann / Bob"},       // combined credits
        {"%wordsAndMusic%", 1, 1, "Ann / Bob"},
        {"  Copyright %copyright%\n", 1, 1, "Copyright 2024"},
    };
    // Placeholder names match in either case, and the finished line is trimmed at both ends.
    for (const auto& c : cases)
        EXPECT_EQ(expandHeaderFooterText(song, QString::fromUtf8(c.pattern), c.page, c.count), c.expected)
            << c.pattern;

    // With one credit blank the separator goes too: "Ann", not "Ann / ".
    song[doc::song::music] = "";
    EXPECT_EQ(expandHeaderFooterText(song, QStringLiteral("%WORDSMUSIC%"), 1, 1), "Ann");
}

TEST(HeaderFooterText, ElementsFollowThePageSetup)
{
    Json song = defaultSong();
    song[doc::song::title] = "Song";
    song[doc::song::subtitle] = "Sub";
    song[doc::song::words] = " Ann ";
    song[doc::song::music] = "ann";
    // The two names differ only in case and outer spaces, and still count as the same.
    EXPECT_TRUE(sameWordsAndMusic(song));
    // The combined line replaces the separate credits.
    EXPECT_EQ(headerFooterText(song, WordsAndMusicElement, 1, 1), "Words & Music by  Ann");
    EXPECT_EQ(headerFooterText(song, WordsElement, 1, 1), "");
    EXPECT_EQ(headerFooterText(song, MusicElement, 1, 1), "");
    // A copyright template with an empty field is not shown, second line and all.
    EXPECT_EQ(headerFooterText(song, CopyrightElement, 1, 1), "");
    EXPECT_EQ(headerFooterText(song, PageNumberElement, 2, 7), "Page 2/7");

    // Without the combined line the separate credits come back; the element
    // set may be an enumerated value.
    song[doc::song::pageSetup][doc::pageSetup::headerAndFooter] = {
        {doc::enumeration::name, "HeaderFooterElements"}, {doc::enumeration::value, 511 & ~(1 << 6)}};
    // 511 has nine bits set; clearing bit 6 gives 447 and turns the combined line off. The second
    // space comes from the field, since " Ann " goes in as it stands and only the ends of the
    // finished line are trimmed.
    EXPECT_EQ(headerFooterText(song, WordsElement, 1, 1), "Words by  Ann");
    EXPECT_EQ(headerFooterText(song, WordsAndMusicElement, 1, 1), "");

    // Bit 0 off hides the title.
    song[doc::song::pageSetup][doc::pageSetup::headerAndFooter] = 511 & ~1;
    EXPECT_EQ(headerFooterText(song, TitleElement, 1, 1), "");
    EXPECT_EQ(headerFooterText(song, SubtitleElement, 1, 1), "Sub");
}

TEST(HeaderBlock, CreditsAndTheirGaps)
{
    ensureGuiApp();
    Json song = defaultSong();
    song[doc::song::title] = "Song";
    song[doc::song::artist] = "Artist";

    // No credits: the block ends at the bottom of the last header line.
    HeaderBlock block = layoutHeaderBlock(song, 40, 50, 600);
    ASSERT_EQ(block.items.size(), 2u);
    EXPECT_EQ(block.items[0].y, 50);
    EXPECT_DOUBLE_EQ(block.items[1].y, block.items[0].y + block.items[0].height + 3.7795276641845703);
    EXPECT_DOUBLE_EQ(block.bottom, block.items[1].y + block.items[1].height);

    // Words and music in two columns, 2 mm below, 3 mm under them.
    song[doc::song::words] = "Ann";
    song[doc::song::music] = "Bob";
    block = layoutHeaderBlock(song, 40, 50, 600);
    ASSERT_EQ(block.items.size(), 4u);
    // With credits the items run title, artist, words, music.
    const TextItem& words = block.items[2];
    const TextItem& music = block.items[3];
    const double c = block.items[1].y + block.items[1].height + 7.559055328369141;
    EXPECT_DOUBLE_EQ(words.y, c);
    EXPECT_EQ(words.kind, WordsElement);
    // The columns share the width less 18: (600 - 18) / 2 = 291 each. Music starts at 40 + 600 -
    // 291 = 349, which is 18 after words ends at 331.
    EXPECT_DOUBLE_EQ(words.width, (600 - 18) / 2.0);
    EXPECT_DOUBLE_EQ(music.x, 40 + 600 - words.width);
    EXPECT_EQ(music.alignment, int(Qt::AlignRight));
    EXPECT_DOUBLE_EQ(words.scaleY, 1.06);
    // This space below belongs to the credits; without them the block ended flush with its last
    // line.
    EXPECT_DOUBLE_EQ(block.bottom, music.y + music.height + 11.338582992553711);

    // Title off: the subtitle is the first line.
    song[doc::song::subtitle] = "Sub";
    song[doc::song::pageSetup][doc::pageSetup::headerAndFooter] = 510;
    // 510 is 511 with bit 0 cleared. The subtitle takes the given y of 50, so a hidden title
    // leaves no gap above it.
    block = layoutHeaderBlock(song, 40, 50, 600);
    EXPECT_EQ(block.items.front().kind, SubtitleElement);
    EXPECT_EQ(block.items.front().y, 50);
}

TEST(HeaderBlock, TitleShrinksToFit)
{
    ensureGuiApp();
    const QFont font = titleFont();
    const QString title = QStringLiteral("A title of some length");
    // The widths below derive from this measured advance, so the ratios hold with whichever font
    // Qt picks.
    const double advance = QFontMetricsF(font).horizontalAdvance(title);

    const TextItem fits = makeTextItem(TitleElement, title, font, 0, 0, advance + 10, Qt::AlignHCenter, 35.9);
    EXPECT_EQ(fits.scaleX, 1);
    EXPECT_EQ(fits.font.pixelSize(), font.pixelSize());

    const double f = 0.9;
    // The fit counts 2 more than the advance: a width of 0.9 * (advance + 2) gives a horizontal
    // scale of 0.9 and leaves the type size alone.
    const TextItem squeezed = makeTextItem(TitleElement, title, font, 0, 0, (advance + 2) * f, Qt::AlignHCenter, 35.9);
    EXPECT_NEAR(squeezed.scaleX, f, 1e-9);
    EXPECT_EQ(squeezed.font.pixelSize(), font.pixelSize());

    const double g = 0.5;
    // The line break turns into a space, so the width is measured on the joined text.
    const TextItem shrunk = makeTextItem(TitleElement, title + QStringLiteral("\nsecond line"), font, 0, 0,
                                         (QFontMetricsF(font).horizontalAdvance(title + QStringLiteral(" second line")) + 2) * g,
                                         Qt::AlignHCenter, 35.9);
    // Squeezing stops at 0.8 and the em size takes the rest: 0.5 / 0.8 = 0.625, so 35.9 becomes
    // 22.4375. The font gets whole pixels by truncation, here 22, while emSize keeps the fraction.
    EXPECT_EQ(shrunk.scaleX, 0.8);
    EXPECT_NEAR(shrunk.emSize, 35.9 * g / 0.8, 1e-9);
    EXPECT_EQ(shrunk.font.pixelSize(), int(35.9 * g / 0.8));
    EXPECT_EQ(shrunk.text, title + QStringLiteral(" second line")); // one line
    EXPECT_EQ(shrunk.layout->lineCount(), 1);
    EXPECT_NEAR(shrunk.height, shrunk.emSize * 1.1, 1e-9);

    // A title of hundreds of letters is set no smaller than 3 mm, and cut
    // to the width there, the cut shown.
    const QString endless = QString(QStringLiteral("An endless title ")).repeated(25);
    const TextItem cut = makeTextItem(TitleElement, endless, font, 0, 0, 600, Qt::AlignHCenter, 35.9);
    EXPECT_NEAR(cut.emSize, 11.338582677165354, 1e-9);
    EXPECT_EQ(cut.font.pixelSize(), 11);
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026))) << cut.text.toStdString();
    // Without its last character, the ellipsis, the text must be a prefix of the title; trimming
    // allows for a cut beside a space.
    EXPECT_TRUE(endless.startsWith(cut.text.chopped(1).trimmed())) << cut.text.toStdString();
    EXPECT_LE(QFontMetricsF(cut.font).horizontalAdvance(cut.text) * cut.scaleX, 600);
    // The lower bound catches a cut made too early, which the check above would let pass.
    EXPECT_GT(QFontMetricsF(cut.font).horizontalAdvance(cut.text) * cut.scaleX, 500); // as much as it holds
}

TEST(HeaderBlock, OtherTextsWrapAndKeepTheirLines)
{
    ensureGuiApp();
    const QFont font = theme::scoreFont(7, 10, false, false);
    const TextItem item = makeTextItem(CopyrightElement, QStringLiteral("one\r\ntwo\rthree"), font, 5, 6, 300,
                                       Qt::AlignHCenter, 0);
    // An em size of 0 falls back to the pixel size of the font.
    EXPECT_EQ(item.emSize, font.pixelSize());
    // Both \r\n and a lone \r become a single \n, so no empty line slips in.
    EXPECT_EQ(item.text, QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(item.layout->lineCount(), 3);
    EXPECT_DOUBLE_EQ(item.height, 3 * item.emSize * 1.1);
}
