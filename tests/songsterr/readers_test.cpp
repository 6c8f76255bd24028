// Fraction arithmetic and the tolerant readers of Songsterr values.

#include "songsterr_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using zoza::Fraction;
using zoza::Json;

namespace {

// Checks the value layer that song conversion rests on: exact fractions, note lengths, and field
// readers that answer with a fallback instead of failing. Most tests walk a table of inputs and
// expected results, and the fraction tests compare through text(), which prints the stored
// numerator and denominator, so an unreduced result such as 2/4 fails even where its value is
// right. The field readers take parsed JSON of the wrong type or shape without throwing, while the
// parser itself must reject malformed text.
std::string text(const Fraction& f)
{
    return std::to_string(f.numerator()) + "/" + std::to_string(f.denominator());
}

// The sign ends up in the numerator, zero becomes 0/1, and a zero denominator counts as 1. The
// smallest 64-bit integer over -2 must give 2^62, although that numerator has no positive 64-bit
// counterpart to negate into.
TEST(SongsterrFraction, ConstructionNormalises)
{
    const struct {
        std::int64_t n, d;
        const char* expected;
    } cases[] = {
        {6, -4, "-3/2"},    {0, -7, "0/1"},
        {5, 0, "5/1"},      {-12, -18, "2/3"},
        {48, 64, "3/4"},    {7, 7, "1/1"},
        {3840, 960, "4/1"}, {std::numeric_limits<std::int64_t>::min(), -2, "4611686018427387904/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(Fraction(c.n, c.d)), c.expected) << c.n << "/" << c.d;
}

TEST(SongsterrFraction, ArithmeticAndOrder)
{
    EXPECT_EQ(text(Fraction(1, 4) + Fraction(1, 12)), "1/3");
    EXPECT_EQ(text(Fraction(3, 8) * Fraction(2, 3)), "1/4");
    EXPECT_EQ(text(Fraction(1, 2) + Fraction(-1, 2)), "0/1");
    EXPECT_TRUE(Fraction(1, 3) < Fraction(1, 2));
    EXPECT_TRUE(Fraction(-1, 2) < Fraction(0, 1));
    EXPECT_TRUE(Fraction(2, 4) >= Fraction(1, 2));
    EXPECT_FALSE(Fraction(1, 3) >= Fraction(1, 2));
    EXPECT_EQ(Fraction(2, 4), Fraction(1, 2));
}

TEST(SongsterrFraction, HugeValuesStayDefinedAndClose)
{
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // Sums and products past 64 bits neither overflow nor flip sign.
    const Fraction sum = Fraction(big, 1) + Fraction(big, 1);
    EXPECT_GT(sum.numerator(), 0);
    // Either a larger sum or one held at the 64-bit maximum passes; a smaller one does not.
    EXPECT_TRUE(Fraction(big, 1) < sum || sum == Fraction(big, 1));
    // The exact denominator is near 2^126, so the product has to be approximated. It may come down
    // to zero but never below it.
    const Fraction tiny = Fraction(1, big - 1) * Fraction(1, big - 2);
    EXPECT_GT(tiny.denominator(), 0);
    EXPECT_TRUE(tiny >= Fraction(0, 1));
    // Both factors exceed 1 by roughly 2^-63, and the approximation must not flatten their product
    // to exactly 1.
    const Fraction ratio = Fraction(big, big - 1) * Fraction(big - 2, big - 3);
    EXPECT_TRUE(Fraction(1, 1) < ratio);
    EXPECT_TRUE(ratio < Fraction(2, 1));
}

// The length is 1/type, times 2 - 1/2^dots, times times/tuplet: a dotted quarter is 1/4 * 3/2 =
// 3/8, and a triplet eighth is 1/8 * 2/3 = 1/12. Dots count from 0 to 15, and 16 or -1 act as
// none. A type or tuplet of 0 acts as 1, whereas a times of 0 gives a zero length.
TEST(SongsterrFraction, NoteValueLengths)
{
    const struct {
        int type, dots, tuplet, times;
        const char* expected;
    } cases[] = {
        {4, 0, 1, 1, "1/4"},   {4, 1, 1, 1, "3/8"},  {2, 2, 1, 1, "7/8"}, {8, 0, 3, 2, "1/12"},
        {16, 0, 5, 4, "1/20"}, {4, 16, 1, 1, "1/4"}, {8, 1, 3, 2, "1/8"}, {4, 15, 1, 1, "65535/131072"},
        {4, -1, 1, 1, "1/4"},  {4, 0, 0, 1, "1/4"},  {4, 0, 3, 0, "0/1"}, {0, 0, 1, 1, "1/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(zoza::songsterrDurationFraction(c.type, c.dots, c.tuplet, c.times)), c.expected)
            << c.type << " " << c.dots << " " << c.tuplet << ":" << c.times;
}

// The last argument matters for whole numbers alone: 960 is 960/3840 = 1/4 when read as ticks and
// 960/1 otherwise. Decimals and pairs read the same both ways, and a pair needs exactly two
// integers.
TEST(SongsterrReaders, FractionFields)
{
    const struct {
        const char* value;
        const char* withTicks;
        const char* withoutTicks;
    } cases[] = {
        {R"({"position": 960})", "1/4", "960/1"},
        {R"({"position": 0.375})", "3/8", "3/8"},
        {R"({"position": [3, 8]})", "3/8", "3/8"},
        {R"({"position": [3, 0]})", "0/1", "0/1"},
        {R"({"position": [3.0, 8]})", "0/1", "0/1"},
        {R"({"position": [3, 8, 1]})", "0/1", "0/1"},
        {R"({"position": "3/8"})", "0/1", "0/1"},
        {R"({"position": true})", "0/1", "0/1"},
        {R"({"position": null})", "0/1", "0/1"},
        {R"({"other": 960})", "0/1", "0/1"},
        {R"([960])", "0/1", "0/1"},
        {R"({"position": -0.5})", "-1/2", "-1/2"},
        // A pair entry beyond 32 bits is read as its low 32 bits: 2^32 reads as 0.
        {R"({"position": [1, 4294967296]})", "0/1", "0/1"},
        // A decimal too large for a tick count has no fraction.
        {R"({"position": 1e300})", "0/1", "0/1"},
        {R"({"position": -1e300})", "0/1", "0/1"},
    };
    for (const auto& c : cases) {
        const Json value = Json::parse(c.value);
        EXPECT_EQ(text(zoza::readSongsterrFraction(value, "position", true)), c.withTicks) << c.value;
        EXPECT_EQ(text(zoza::readSongsterrFraction(value, "position", false)), c.withoutTicks) << c.value;
    }
}

// Decimals are cut towards zero, so -2.5 gives -2. The number 1 is not true, and true is not 1.
TEST(SongsterrReaders, FieldReadersFallBack)
{
    const struct {
        const char* value;
        int asInt; // fallback 7
        bool asBool;
        const char* asText; // fallback "x"
    } cases[] = {
        {R"({"f": 4.9})", 4, false, "x"},
        {R"({"f": -2.5})", -2, false, "x"},
        {R"({"f": "8"})", 7, false, "8"},
        {R"({"f": true})", 7, true, "x"},
        {R"({"f": 1})", 1, false, "x"},
        {R"({"f": null})", 7, false, "x"},
        {R"({"g": 3})", 7, false, "x"},
        {R"([1, 2])", 7, false, "x"},
        {R"({"f": "h\u00e9"})", 7, false, "h\u00e9"},
        // Beyond the 32-bit range: clamped, never undefined.
        {R"({"f": 1e12})", 2147483647, false, "x"},
        {R"({"f": -1e12})", -2147483647 - 1, false, "x"},
        {R"({"f": 1e308})", 2147483647, false, "x"},
        {R"({"f": 5000000000})", 2147483647, false, "x"},
        {R"({"f": -5000000000})", -2147483647 - 1, false, "x"},
        {R"({"f": 18446744073709551615})", 2147483647, false, "x"},
    };
    // Each value goes through all three readers, so a field that suits one also proves the
    // fallback of the others.
    for (const auto& c : cases) {
        const Json value = Json::parse(c.value);
        EXPECT_EQ(zoza::songsterrInt(value, "f", 7), c.asInt) << c.value;
        EXPECT_EQ(zoza::songsterrBool(value, "f"), c.asBool) << c.value;
        EXPECT_EQ(zoza::songsterrString(value, "f", QStringLiteral("x")), QString::fromUtf8(c.asText))
            << c.value;
    }
}

TEST(SongsterrReaders, ArraysOrTheSharedEmptyOne)
{
    const Json voices = Json::parse(R"({"voices": [1, 2], "object": {"a": 1}, "nothing": null})");
    EXPECT_EQ(zoza::songsterrArray(voices, "voices").size(), 2u);
    const Json& fromObject = zoza::songsterrArray(voices, "object");
    const Json& fromNull = zoza::songsterrArray(voices, "nothing");
    EXPECT_TRUE(fromObject.is_array());
    EXPECT_TRUE(fromObject.empty());
    // Equal addresses show that one shared empty array is returned, not a new one per call.
    EXPECT_EQ(&fromObject, &fromNull);
    // The argument here is a temporary, so the returned reference must not point into it.
    EXPECT_EQ(&fromObject, &zoza::songsterrArray(Json(3), "voices"));
    int visited = 0;
    for ([[maybe_unused]] const Json& v : fromNull)
        ++visited;
    EXPECT_EQ(visited, 0);
}

TEST(SongsterrReaders, ParsingIsStrict)
{
    EXPECT_EQ(zoza::parseSongsterrJson(" {\"a\": [1, 2]}\n"), Json::parse(R"({"a": [1, 2]})"));
    EXPECT_EQ(zoza::parseSongsterrJson("\"caf\xc3\xa9\"").get<std::string>(), "caf\xc3\xa9");
    // In order: no input, trailing text, a second value, a comment, a trailing comma, an unclosed
    // array, and a byte that is not valid UTF-8.
    for (const char* bad :
         {"", "{\"a\": 1} word", "{\"a\": 1} {}", "/* c */ {}", "{\"a\": 1,}", "[1, 2", "\"\xff\""}) {
        EXPECT_THROW(zoza::parseSongsterrJson(QByteArray(bad)), Json::parse_error) << bad;
    }
}

} // namespace
