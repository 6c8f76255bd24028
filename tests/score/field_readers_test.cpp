/*
 * Pins down how single members of a score's JSON objects are read: which types convert, when a
 * default applies and which exception a bad member raises. Readers given a default accept a
 * missing key but not a member of the wrong type, while the strict ones fail on the missing key.
 * failure() turns a JSON exception into its text and id, and contains() looks for the telling
 * part, so the library's message prefix is not compared. The note and beat predicates and the two
 * in-place sorts come last.
 */
#include "field_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using json = zoza::Json;
using namespace zoza;

namespace {

// Runs f and returns the JSON library's message of the exception it throws,
// with the id; "" when nothing is thrown.
template <typename F>
std::string failure(F f, int* id = nullptr)
{
    try {
        f();
    } catch (const json::exception& e) {
        // Catches the JSON library's exceptions alone. The range check throws std::runtime_error,
        // which would pass straight through, so the out-of-range loop below has a try block of its
        // own.
        if (id)
            *id = e.id;
        // The text is copied into the returned string before the exception object is destroyed.
        return e.what();
    }
    return {};
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(FieldReaders, IntegerReaderConversions)
{
    // Fractions are cut toward zero, not rounded or floored: 3.9 gives 3 and -3.9 gives -3.
    EXPECT_EQ(valueFret(json{{"fret", 3.9}}, 0), 3);
    EXPECT_EQ(valueFret(json{{"fret", -3.9}}, 0), -3);
    EXPECT_EQ(valueFret(json{{"fret", true}}, 0), 1);
    EXPECT_EQ(valueFret(json::object(), 7), 7);
    EXPECT_EQ(valueString(json{{"string", 4}}, 0), 4);
    EXPECT_EQ(valueStart(json{{"start", 4294967297ull}}, 0), 1); // low 32 bits

    int id = 0;
    // A member that is present but null is a type error; the default stands in for an absent key
    // only.
    std::string text = failure([] { valueFret(json{{"fret", nullptr}}, 0); }, &id);
    EXPECT_EQ(id, 302);
    EXPECT_TRUE(contains(text, "type must be number, but is null")) << text;

    text = failure([] { valueFret(json::array({1}), 0); }, &id);
    EXPECT_EQ(id, 306);
    EXPECT_TRUE(contains(text, "cannot use value() with array")) << text;

    text = failure([] { valueValue(json{{"value", "3"}}, 0); }, &id);
    EXPECT_TRUE(contains(text, "type must be number, but is string")) << text;

    // A floating-point number the 32-bit range cannot hold is refused, not cast.
    for (const double huge : {1e300, -1e10, 2147483648.0, std::nan("")}) {
        try {
            valueFret(json{{"fret", huge}}, 0);
            ADD_FAILURE() << huge;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Score value out of bounds");
        }
        EXPECT_THROW(enumValue(json{{"value", huge}}), std::runtime_error);
    }
    // The limit applies to the value after truncation: 2147483647.9 still fits, while 2147483648.0
    // above does not.
    EXPECT_EQ(valueFret(json{{"fret", 2147483647.9}}, 0), 2147483647);
    EXPECT_EQ(valueFret(json{{"fret", -2147483648.5}}, 0), -2147483647 - 1);
}

TEST(FieldReaders, BooleanAndDoubleReaders)
{
    EXPECT_TRUE(valueVibrato(json{{"vibrato", true}}, false));
    EXPECT_TRUE(valueSharp(json::object(), true));
    // Booleans are strict in one direction: true reads as the number 1, but the number 1 does not
    // read as true.
    std::string text = failure([] { valueVibrato(json{{"vibrato", 1}}, false); });
    EXPECT_TRUE(contains(text, "type must be boolean, but is number")) << text;

    EXPECT_DOUBLE_EQ(valueDurationPercent(json{{"durationPercent", 1}}, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(valueDurationPercent(json{{"durationPercent", true}}, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(valueDurationPercent(json::object(), 0.5), 0.5);
    text = failure([] { valueDurationPercent(json{{"durationPercent", "x"}}, 0.5); });
    EXPECT_TRUE(contains(text, "type must be number, but is string")) << text;
}

TEST(FieldReaders, StrictReadersReturnReferencesAndFail)
{
    json note = {{"velocity", 95}};
    // Comparing addresses proves that the reader returns the member inside the object and not a
    // copy.
    EXPECT_EQ(&atVelocity(note), &note["velocity"]);
    int id = 0;
    std::string text = failure([] { atVelocity(json::object()); }, &id);
    EXPECT_EQ(id, 403);
    EXPECT_TRUE(contains(text, "key 'velocity' not found")) << text;
    text = failure([] { atMixTableChange(json(5)); }, &id);
    EXPECT_EQ(id, 304);
    EXPECT_TRUE(contains(text, "cannot use at() with number")) << text;
}

TEST(FieldReaders, EnumerationReaders)
{
    EXPECT_EQ(enumValue(json{{"$enum", "NoteType"}, {"value", 2}}), 2);
    int id = 0;
    std::string text = failure([] { enumValue(json{{"$enum", "NoteType"}}); }, &id);
    EXPECT_EQ(id, 403);
    EXPECT_TRUE(contains(text, "key 'value' not found")) << text;
    // The key exists here but holds an array, so the failure is the type error 302 and not the
    // missing key 403.
    text = failure([] { enumValue(json{{"$enum", "KeySignature"}, {"value", {0, 0}}}); }, &id);
    EXPECT_EQ(id, 302);

    // The tolerant reader returns its fallback, here -9, for anything but an integer, so 2.0 and
    // true are refused although enumerations could be read from them numerically. Integers keep
    // their low 32 bits: 4294967295 becomes -1.
    struct Case { json e; int expected; };
    const Case cases[] = {
        {json{{"value", 7}}, 7},           {json{{"value", 2.0}}, -9},
        {json{{"value", true}}, -9},       {json{{"value", nullptr}}, -9},
        {json(5), -9},                     {json::object(), -9},
        {json{{"value", -1}}, -1},         {json{{"value", 4294967295ull}}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enumValueOr(c.e, -9), c.expected) << c.e.dump();
}

TEST(FieldReaders, NoteAndBeatPredicates)
{
    json note = {{"effect", {{"ghostNote", true}}}, {"type", {{"value", 3}}}};
    EXPECT_TRUE(isGhostOrDeadNote(true, note));
    EXPECT_TRUE(isGhostOrDeadNote(false, note));
    json plain = {{"effect", json::object()}, {"type", {{"value", 1}}}};
    EXPECT_FALSE(isGhostOrDeadNote(true, plain));
    EXPECT_FALSE(isGhostOrDeadNote(false, plain));

    // With true the predicate fails in value(), with false in at(), so the flag selects which
    // member is read. Each call gets a fresh object, since operator[] on a mutable JSON object
    // inserts a null for a missing key.
    json bare = json::object();
    std::string text = failure([&] { isGhostOrDeadNote(true, bare); });
    EXPECT_TRUE(contains(text, "cannot use value() with null")) << text;
    json bare2 = json::object();
    text = failure([&] { isGhostOrDeadNote(false, bare2); });
    EXPECT_TRUE(contains(text, "cannot use at() with null")) << text;

    json beat = {{"duration", {{"isDotted", true}, {"tuplet", {{"enters", 3.0}}}}}};
    EXPECT_TRUE(beatIsDotted(beat));
    EXPECT_TRUE(beatHasTupletEnters(3, beat));
    EXPECT_FALSE(beatHasTupletEnters(5, beat));
    json empty = json::object();
    EXPECT_FALSE(beatHasTupletEnters(3, empty));
    json empty2 = json::object();
    text = failure([&] { beatIsDotted(empty2); });
    EXPECT_TRUE(contains(text, "type must be boolean, but is null")) << text;
}

TEST(FieldReaders, StableSortsByStringAndPosition)
{
    json notes = json::array();
    int tag = 0;
    // The tags record the original positions. Strings 3, 1, 3, 2 carry tags 0 to 3, so a stable
    // sort must leave tag 0 before tag 2 on string 3.
    for (int string : {3, 1, 3, 2})
        notes.push_back({{"string", string}, {"tag", tag++}});
    sortNotesByString(notes);
    std::vector<int> strings, tags;
    for (const auto& n : notes) {
        strings.push_back(n["string"]);
        tags.push_back(n["tag"]);
    }
    EXPECT_EQ(strings, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 0, 2}));

    json points = json::array({{{"position", 6}}, {{"position", 0}}, {{"position", 3}}});
    sortBendPointsByPosition(points);
    EXPECT_EQ(points[0]["position"], 0);
    EXPECT_EQ(points[2]["position"], 6);

    // Two elements are needed for a comparison to take place, and the comparison is what reads the
    // missing key.
    json broken = json::array({{{"string", 1}}, json::object()});
    EXPECT_TRUE(contains(failure([&] { sortNotesByString(broken); }), "key 'string' not found"));
}
