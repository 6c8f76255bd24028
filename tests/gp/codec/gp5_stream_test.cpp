/*
 * Checks the bytes, value ranges and failure messages of Gp5Stream, and the JSON helpers used with
 * it. The same calls serve both directions: a writer encodes its argument and appends it, while a
 * reader takes its result from the bytes at the current position, so the value passed there is
 * only a placeholder. Reads advance one shared position and must follow the order of the bytes.
 * Expected bytes are spelled out as literals or built with Bytes, and failures arrive as
 * exceptions that errorOf turns into text.
 */
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "gp5_stream.h"
#include "test_support.h"

using namespace zoza;
using namespace zoza::test;
using gp::Gp5Stream;
using json = zoza::Json;

TEST(Gp5StreamIntegers, WriteLittleEndianAndReadBackWithSign)
{
    Gp5Stream w = writerOf();
    w.int8(255, false);
    w.int16(-2, true);
    w.int32(0x01020304, true);
    w.int16(65535, false);
    EXPECT_EQ(w.written(), hex({0xFF, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF}));

    // The same nine bytes are read with other sign flags than they were written with. FE FF went
    // in as -2 and comes out unsigned as 65534; FF FF went in as 65535 and comes out signed as -1.
    Gp5Stream r = readerOf(w.written(), 5);
    EXPECT_EQ(r.int8(0, false), 255);
    EXPECT_EQ(r.int16(0, false), 65534);
    EXPECT_EQ(r.int32(0, false), 0x01020304);
    EXPECT_EQ(r.int16(0, true), -1);
    EXPECT_EQ(r.position, 9);

    Gp5Stream again = readerOf(hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 5);
    EXPECT_EQ(again.int8(0, true), -1);
    EXPECT_EQ(again.int32(0, false), -1); // width 4 is always the signed pattern
}

TEST(Gp5StreamIntegers, RangeWidthAndTruncationFailures)
{
    const std::string range = "GP5 integer is outside the format range";
    struct Case {
        std::int64_t value;
        int width;
        bool isSigned;
        bool fits;
    };
    // Limits are tried from both sides: 127 fits a signed byte and 128 does not. An unsigned width
    // of 4 refuses -1 when writing, although reading FF FF FF FF gives -1.
    const Case cases[] = {
        {127, 1, true, true},      {128, 1, true, false},    {-128, 1, true, true},   {-129, 1, true, false},
        {255, 1, false, true},     {256, 1, false, false},   {-1, 1, false, false},   {-1, 2, false, false},
        {32767, 2, true, true},    {32768, 2, true, false},  {65535, 2, false, true}, {2147483647, 4, false, true},
        {-1, 4, false, false},     {-2147483648LL, 4, true, true}, {2147483648LL, 4, true, false},
    };
    for (const Case& c : cases) {
        Gp5Stream w = writerOf();
        EXPECT_EQ(errorOf([&] { w.integer(c.value, c.width, c.isSigned); }), c.fits ? "<no error>" : range)
            << c.value << " width " << c.width;
    }
    Gp5Stream w = writerOf();
    EXPECT_EQ(errorOf([&] { w.integer(0, 3, true); }), "Invalid integer width");

    // After two of the five bytes, three remain and int32 needs four. The message names the byte
    // where the failed read began, and the position stays there.
    Gp5Stream r = readerOf(hex({1, 2, 3, 4, 5}), 5);
    r.int16(0, true);
    EXPECT_EQ(errorOf([&] { r.int32(0, true); }), "Truncated Zororo Pro file at byte 2");
    EXPECT_EQ(r.position, 2);
}

TEST(Gp5StreamIntegers, CountsAndReservedBytes)
{
    // A refused count has still been consumed: the second call sees 7, not -1 again. The limit
    // itself is allowed, so 7 passes with limit 7 and 8 fails.
    Gp5Stream r = readerOf(Bytes().i32(-1).i32(7).i32(8).data, 5);
    EXPECT_EQ(errorOf([&] { r.count(0, 10); }), "Zororo Pro count exceeds limit");
    EXPECT_EQ(r.count(0, 7), 7);
    EXPECT_EQ(errorOf([&] { r.count(0, 7); }), "Zororo Pro count exceeds limit");

    Gp5Stream w = writerOf();
    w.reserved(3);
    EXPECT_EQ(w.written(), hex({0, 0, 0}));
    EXPECT_EQ(errorOf([&] { w.reserved(-1); }), "Invalid reserved length");
    EXPECT_EQ(errorOf([&] { w.reserved(134217729); }), "Invalid reserved length");

    // Reading reserved bytes skips them whatever they hold, here nines instead of zeros. The
    // failed request for three must leave the position at 0, or the following request for two
    // would fail as well.
    Gp5Stream short_ = readerOf(hex({9, 9}), 5);
    EXPECT_EQ(errorOf([&] { short_.reserved(3); }), "Truncated reserved data");
    short_.reserved(2);
    EXPECT_EQ(short_.position, 2);
}

TEST(Gp5StreamFloat, EightBytesLeastSignificantFirstAndFinite)
{
    Gp5Stream w = writerOf();
    w.float64(0.75);
    EXPECT_EQ(w.written(), Bytes().f64(0.75).data);
    // Pins the byte order without relying on the Bytes helper: 0.75 is 0x3FE8000000000000, so E8
    // 3F come last.
    EXPECT_EQ(w.written(), hex({0, 0, 0, 0, 0, 0, 0xE8, 0x3F}));
    EXPECT_EQ(errorOf([&] { w.float64(std::numeric_limits<double>::infinity()); }), "Invalid floating point value");
    Gp5Stream r = readerOf(Bytes().f64(std::numeric_limits<double>::quiet_NaN()).data, 5);
    EXPECT_EQ(errorOf([&] { r.float64(0); }), "Invalid floating point value");
}

TEST(Gp5StreamText, ThreeLayoutsWritten)
{
    // Layout 0 writes a 32-bit size that counts the length byte, then that byte, then the text:
    // "Ab" gives 3, 2, 'A', 'b'. Layout 2 writes a 32-bit length and the text. Layout 1 writes a
    // length byte and a zero-padded field of fixedSize bytes, 1 + 30 = 31 here. written() returns
    // everything so far, hence a fresh writer for each layout.
    Gp5Stream w = writerOf();
    w.text("", 0, 0);
    EXPECT_EQ(w.written(), hex({1, 0, 0, 0, 0}));
    w = writerOf();
    w.text("", 2, 0);
    EXPECT_EQ(w.written(), hex({0, 0, 0, 0}));
    w = writerOf();
    w.text("", 1, 30);
    EXPECT_EQ(w.written(), QByteArray(31, '\0'));
    w = writerOf();
    w.text("Ab", 0, 0);
    EXPECT_EQ(w.written(), hex({3, 0, 0, 0, 2, 'A', 'b'}));

    // Thirty characters fill the field exactly and one more is refused rather than cut. In layout
    // 0 the length byte sets the bound, so 256 fails; layout 2 has no such byte and takes up to
    // 1048576.
    const std::string thirty(30, 'x');
    w = writerOf();
    w.text(thirty, 1, 30);
    EXPECT_EQ(w.written(), Bytes().text1(thirty, 30).data);
    EXPECT_EQ(w.written().size(), 31);
    EXPECT_EQ(errorOf([&] { w.text(thirty + "y", 1, 30); }), "GP5 string would be truncated");
    EXPECT_EQ(errorOf([&] { w.text(std::string(256, 'a'), 0, 0); }), "GP5 string would be truncated");
    EXPECT_EQ(errorOf([&] { w.text(std::string(1048577, 'a'), 2, 0); }), "Score string exceeds limit");
    w = writerOf();
    EXPECT_EQ(errorOf([&] { w.text(std::string(1048576, 'a'), 2, 0); }), "<no error>");
}

TEST(Gp5StreamText, Windows1252BothWays)
{
    Gp5Stream w = writerOf();
    // Four characters take eight bytes in UTF-8 but four in Windows-1252, and the length written
    // is the converted one.
    w.text("\u20AC\u00E9\u0178a", 2, 0);
    EXPECT_EQ(w.written(), hex({4, 0, 0, 0, 0x80, 0xE9, 0x9F, 'a'}));
    Gp5Stream r = readerOf(w.written(), 5);
    EXPECT_EQ(r.text("", 2, 0), "\u20AC\u00E9\u0178a");

    const std::string refuse = "GP5 text cannot represent this character (Windows-1252)";
    for (const std::string& bad : {std::string("\u0081"), std::string("\u0100"), std::string("\U0001F3B8"),
                                   std::string("\u2603")}) {
        Gp5Stream ww = writerOf();
        EXPECT_EQ(errorOf([&] { ww.text(bad, 0, 0); }), refuse);
    }
    // In turn: a lead byte without its continuation, an overlong NUL, an encoded surrogate, and a
    // byte that never occurs in UTF-8.
    for (const std::string& bad : {std::string("\xC3"), std::string("\xC0\x80"), std::string("\xED\xA0\x80"),
                                   std::string("a\xFF")}) {
        Gp5Stream ww = writerOf();
        EXPECT_EQ(errorOf([&] { ww.text(bad, 0, 0); }), "Invalid UTF-8 score text");
    }
    // These five bytes have no character in Windows-1252. Reading refuses them just as writing
    // refuses U+0081.
    for (int undefinedByte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        Gp5Stream rr = readerOf(Bytes().i32(1).u8(undefinedByte).data, 5);
        EXPECT_EQ(errorOf([&] { rr.text("", 2, 0); }), "Invalid Windows-1252 text in score");
    }
    Gp5Stream nul = readerOf(Bytes().i32(2).bytes({0, 'z'}).data, 5);
    // The explicit length keeps the leading NUL; built from a plain literal, the expected string
    // would be empty.
    EXPECT_EQ(nul.text("", 2, 0), std::string("\0z", 2));
}

TEST(Gp5StreamText, ReadingFieldSizesAndLimits)
{
    // Field of 10 bytes holding a 4-byte text: the rest is skipped.
    Gp5Stream r = readerOf(Bytes().i32(10).u8(4).bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}).u8(7).data, 5);
    // The size 10 covers the length byte and nine more. Four are text, the other five are skipped,
    // and the next read lands on the 7.
    EXPECT_EQ(r.text("", 0, 0), "abcd");
    EXPECT_EQ(r.int8(0, false), 7);

    Gp5Stream layout1 = readerOf(Bytes().text1("hi", 5).u8(9).data, 5);
    EXPECT_EQ(layout1.text("", 1, 5), "hi");
    EXPECT_EQ(layout1.int8(0, false), 9);

    struct Case {
        QByteArray bytes;
        int layout;
        int fixedSize;
        const char* message;
    };
    // The message tells which step failed. A size or length cut short is a truncated file; a text
    // length larger than its field is an invalid packed length, as with size 3, which leaves two
    // bytes for a text of 3. A field running past the end is a truncated string even if the text
    // itself is there: size 5 needs four bytes after the length byte and finds two.
    const Case cases[] = {
        {Bytes().i32(0).u8(0).data, 0, 0, "Invalid score string length"},
        {Bytes().i32(1048578).data, 0, 0, "Invalid score string length"},
        {Bytes().i32(-1).data, 2, 0, "Invalid score string length"},
        {Bytes().i32(3).u8(3).bytes({'a', 'b'}).data, 0, 0, "Invalid packed string length"},
        {Bytes().i32(5).u8(2).bytes({'a', 'b'}).data, 0, 0, "Truncated score string"},
        {Bytes().i32(4).bytes({'a'}).data, 2, 0, "Truncated score string"},
        {Bytes().u8(31).zeros(30).data, 1, 30, "Invalid packed string length"},
        {Bytes().u8(2).bytes({'a', 'b'}).data, 1, 30, "Truncated score string"},
        {QByteArray(), 1, 30, "Truncated Zororo Pro file at byte 0"},
        {Bytes().bytes({1, 0}).data, 0, 0, "Truncated Zororo Pro file at byte 0"},
    };
    for (const Case& c : cases) {
        Gp5Stream s = readerOf(c.bytes, 5);
        EXPECT_EQ(errorOf([&] { s.text("", c.layout, c.fixedSize); }), c.message) << c.bytes.toHex().toStdString();
    }
}

TEST(Gp5StreamValues, IntValueAndBinders)
{
    EXPECT_EQ(gp::intValue(json{{"$enum", "TripletFeel"}, {"value", 1}}), 1);
    EXPECT_EQ(gp::intValue(true), 1);
    EXPECT_EQ(gp::intValue(2.9), 2);
    EXPECT_EQ(gp::intValue(-2.9), -2);
    EXPECT_EQ(gp::intValue(nullptr), 0);
    // Integers keep their low 32 bits, so 2^32 + 1 becomes 1, whereas an oversized double stops at
    // the largest int.
    EXPECT_EQ(gp::intValue(json(4294967297LL)), 1);
    EXPECT_EQ(gp::intValue(json(1e300)), std::numeric_limits<int>::max());
    EXPECT_EQ(errorOf([] { gp::intValue("3"); }), "[json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ(errorOf([] { gp::intValue(json::object()); }), "[json.exception.out_of_range.403] key 'value' not found");

    // The field binders also write the normalized value back into the object: null becomes false,
    // and the enumeration object becomes 3.
    json object = {{"flag", nullptr}, {"name", "x"}, {"n", {{"$enum", "E"}, {"value", 3}}}, {"bad", 1}};
    Gp5Stream w = writerOf();
    EXPECT_FALSE(w.boolField(object, "flag"));
    EXPECT_EQ(object["flag"], false);
    w.int8Field(object, "n", false);
    EXPECT_EQ(object["n"], 3); // an enumeration member becomes a plain integer
    EXPECT_EQ(errorOf([&] { w.boolField(object, "missing"); }), "[json.exception.out_of_range.403] key 'missing' not found");
    EXPECT_EQ(errorOf([&] { gp::memberFlag(object, "bad"); }), "[json.exception.type_error.302] type must be boolean, but is number");
    EXPECT_EQ(errorOf([&] { w.textField(object, "bad", 0, 0); }), "[json.exception.type_error.302] type must be string, but is number");
    // Only the two successful calls left bytes; the refused fields added nothing.
    EXPECT_EQ(w.written(), hex({0, 3}));

    json flags = json::object();
    // 0x05 is 1 + 4, so a and c are set. The clear bit 2 still stores b as false instead of
    // leaving it out.
    gp::applyFlagBits(flags, 0x05, {{"a", 1}, {"b", 2}, {"c", 4}});
    EXPECT_EQ(flags, (json{{"a", true}, {"b", false}, {"c", true}}));
    EXPECT_EQ(gp::flagsFromMembers(flags, {{"a", 1}, {"b", 2}, {"c", 4}}), 5);
}
