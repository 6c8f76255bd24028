// What a page shows of a long score text: each line cut to its room where a
// reader sees a character end, never between a letter and its accents, the
// two halves of a flag or the parts of an emoji sequence.

#include "shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `count` copies of `unit` after `prefix`.
std::string repeated(const std::string& prefix, const std::string& unit, int count)
{
    std::string text = prefix;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

const std::string accented = "e\u0301";                                  // 3 bytes, one character
const std::string flag = "\U0001F1EB\U0001F1F7";                         // 8 bytes
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // 18 bytes
const std::string arabic = "\u0628\u0651\u064E";                         // 6 bytes: a letter, two marks
const std::string hebrew = "\u05E9\u05C1\u05B8";                         // 6 bytes: a letter, two marks

} // namespace

// Each case's room of 300 bytes ends inside a character, between two of
// its code points; what is shown ends before that character. The expected
// texts are built from whole characters, counted by hand.
TEST(ShownText, ALineIsCutWhereAReaderSeesACharacterEnd)
{
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain letters", std::string(1 << 20, 'x'), std::string(300, 'x')},
        // a + 99 accented letters is 298 bytes; the room ends after the next e.
        {"a combining accent", repeated("a", accented, 1000), repeated("a", accented, 99)},
        // 5 + 36 flags is 293 bytes; the room ends after the next flag's first half.
        {"a flag", repeated("abcde", flag, 1000), repeated("abcde", flag, 36)},
        // 8 + 16 families is 296 bytes; the room ends after the next one's man.
        {"an emoji sequence", repeated("abcdefgh", family, 1000), repeated("abcdefgh", family, 16)},
        // 2 + 49 letters is 296 bytes; the room ends after the next one's first mark.
        {"right to left, Arabic", repeated("ab", arabic, 1000), repeated("ab", arabic, 49)},
        {"right to left, Hebrew", repeated("ab", hebrew, 1000), repeated("ab", hebrew, 49)},
        // One character longer than the room is cut between its code points
        // (a and 149 marks, 299 bytes) rather than left out.
        {"a letter under 200 marks", repeated("a", "\u0301", 200), repeated("a", "\u0301", 149)},
        {"every line on its own",
         repeated("a", accented, 1000) + "\n" + repeated("abcde", flag, 1000) + "\nend",
         repeated("a", accented, 99) + "\n" + repeated("abcde", flag, 36) + "\nend"},
        {"short lines stay whole", "C\u0301 " + flag + family + "\n" + arabic,
         "C\u0301 " + flag + family + "\n" + arabic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoza::shownText(c.text).toStdString(), c.shown) << c.what;
}

TEST(ShownText, ALineEditsLengthIsCutWhereAReaderSeesACharacterEnd)
{
    struct Case {
        const char* what;
        QString text;
        qsizetype length; // in UTF-16 units, as a line edit counts
        QString shown;
    };
    const auto q = [](const std::string& text) { return QString::fromStdString(text); };
    const Case cases[] = {
        {"a text that fits", QStringLiteral("abc"), 40, QStringLiteral("abc")},
        {"plain letters", QString(100, QLatin1Char('x')), 40, QString(40, QLatin1Char('x'))},
        {"a combining accent", q("ab" + accented), 3, QStringLiteral("ab")},
        {"a letter outside the basic plane", q("a\U0001D11E"), 2, QStringLiteral("a")},
        {"a flag", q("a" + flag), 3, QStringLiteral("a")},
        {"an emoji sequence", q("a" + family + "b"), 6, QStringLiteral("a")},
        {"right to left", q("ab" + arabic + arabic), 7, q("ab" + arabic)},
        {"nothing", QStringLiteral("abc"), 0, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoza::shownPrefix(c.text, c.length), c.shown) << c.what;
}
