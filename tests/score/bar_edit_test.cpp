/*
 * Exercises inserting and deleting bars in a JSON score document through zoza::insertBars and
 * zoza::deleteBars. score() builds documents whose headers and measures carry marks that tell the
 * bars apart; setReferences() points lyric lines and the clipboard at bar numbers, and
 * references() reads them back as one flat vector in the same order. The tests then check how
 * those references move, what a new bar copies from its source, how numbers and starts are laid
 * out when the last argument is true, and that a refused call leaves the document equal to a copy
 * taken before it.
 */
#include "bar_edit.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "default_objects.h"

namespace bar_edit_test {

namespace {

using json = zoza::Json;

// A document of `bars` 4/4 bars and `tracks` tracks, laid out on the tick line.
// Header i has numerator i + 1 so that bars can be told apart.
json score(int bars, int tracks = 2)
{
    json song = zoza::templateFor("Song");
    for (int i = 0; i < bars; ++i) {
        json header = zoza::templateFor("MeasureHeader");
        header["number"] = i + 1;
        // Starts step by 3840 ticks whatever the numerator says, so index 2 starts at 960 + 2 *
        // 3840 = 8640. A test that compares recomputed starts has to make the numerators equal
        // first.
        header["start"] = 960 + i * 3840;
        header["timeSignature"]["numerator"] = i + 1;
        song["measureHeaders"].push_back(header);
    }
    for (int t = 0; t < tracks; ++t) {
        json track = zoza::templateFor("Track");
        for (int i = 0; i < bars; ++i) {
            json measure = zoza::templateFor("Measure");
            measure["headerIndex"] = i;
            // The mark cycles through 0, 1 and 2, so it identifies a measure uniquely only in
            // scores of up to three bars.
            measure["lineBreak"]["value"] = i % 3; // a mark of which measure this is
            track["measures"].push_back(measure);
        }
        song["tracks"].push_back(track);
    }
    return {{"schema", "zoza.score"}, {"schemaVersion", 2}, {"song", song}};
}

void setReferences(json& doc, std::vector<int> lines, int start, int stop)
{
    json& lyricLines = doc["song"]["lyrics"]["lines"];
    for (size_t i = 0; i < lines.size(); ++i) {
        lyricLines[i]["startingMeasure"] = lines[i];
        // The text must not be empty: a line without text keeps its bar number, and the expected
        // shifts would not happen.
        lyricLines[i]["lyrics"] = "la";
    }
    json clipboard = zoza::templateFor("Clipboard");
    clipboard["startMeasure"] = start;
    clipboard["stopMeasure"] = stop;
    doc["song"]["clipboard"] = clipboard;
}

// Reads through a const document, where operator[] cannot create missing members, so
// setReferences() must have filled at least this many lines before.
std::vector<int> references(const json& doc, size_t lines)
{
    std::vector<int> result;
    for (size_t i = 0; i < lines; ++i)
        result.push_back(doc["song"]["lyrics"]["lines"][i]["startingMeasure"].get<int>());
    result.push_back(doc["song"]["clipboard"]["startMeasure"].get<int>());
    result.push_back(doc["song"]["clipboard"]["stopMeasure"].get<int>());
    return result;
}

TEST(BarEdit, ReferencesFollowTheMusic)
{
    struct Case {
        const char* name;
        int bars;
        bool insert;
        // A zero-based index, while the references are one-based bar numbers: position 2 means bar
        // 3.
        int position;
        std::vector<int> lines;
        int start, stop;
        std::vector<int> expected; // lines, then start and stop
    };
    // Inserting at position 2 pushes old bar 3 to 4, so 3 becomes 4 and 2 stays. Deleting position
    // 2 turns 5 into 4, while a reference to the deleted bar 3 stays 3 and now names the bar that
    // followed. Clamping uses the new bar count: six bars plus one make 99 into 7, and 0 and -4
    // into 1.
    const Case cases[] = {
        {"insert at the start", 6, true, 0, {1, 6}, 1, 3, {2, 7, 2, 4}},
        {"insert in the middle", 6, true, 2, {2, 3}, 3, 6, {2, 4, 4, 7}},
        {"insert at the end", 6, true, 6, {1, 6}, 6, 6, {1, 6, 6, 6}},
        {"delete bar 3", 6, false, 2, {5, 3, 2}, 2, 5, {4, 3, 2, 2, 4}},
        {"delete the last bar", 6, false, 5, {6, 1}, 4, 6, {5, 1, 4, 5}},
        {"out-of-range references are clamped", 6, true, 6, {0, -4, 99}, 1, 1, {1, 1, 7, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = score(c.bars);
        setReferences(doc, c.lines, c.start, c.stop);
        if (c.insert)
            zoza::insertBars(doc, c.position, -1, false);
        else
            zoza::deleteBars(doc, c.position, false);
        EXPECT_EQ(references(doc, c.lines.size()), c.expected);
    }
}

// With text the reference would drop from 3 to 2 when the first bar goes. Without it the 3 stays,
// even though only two bars remain.
TEST(BarEdit, LyricLinesWithoutTextKeepTheirBar)
{
    json doc = score(3);
    doc["song"]["lyrics"]["lines"][0]["startingMeasure"] = 3;
    doc["song"]["lyrics"]["lines"][0]["lyrics"] = "";
    zoza::deleteBars(doc, 0, false);
    EXPECT_EQ(doc["song"]["lyrics"]["lines"][0]["startingMeasure"], 3);
}

TEST(BarEdit, InsertCopiesTheSourceBarsSignatures)
{
    struct Case {
        int position;
        int source;
        int expectedNumerator; // numerator i + 1 marks bar index i
    };
    // Source -1 takes the bar now at the position (3 gives index 3, numerator 4), or the last bar
    // when inserting at the end (10 gives index 9, numerator 10). An explicit source 7 wins over
    // position 5.
    const Case cases[] = {{3, -1, 4}, {10, -1, 10}, {0, -1, 1}, {5, 7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        json doc = score(10);
        // Only this header gets the special members below, so copying from a different bar would
        // show as a mismatch.
        json& source = doc["song"]["measureHeaders"][c.expectedNumerator - 1];
        source["timeSignature"]["beams"] = {3, 3, 2};
        source["keySignature"]["value"] = {-2, 1};
        source["tripletFeel"]["value"] = 1;
        source["marker"] = zoza::templateFor("Marker");
        source["isRepeatOpen"] = true;
        source["repeatClose"] = 2;
        source["hasDoubleBar"] = true;
        // Copied by value because the insertion moves elements of the header array, after which
        // the reference no longer names the source bar.
        const json sourceCopy = source;

        zoza::insertBars(doc, c.position, c.source, false);
        const json& headers = doc["song"]["measureHeaders"];
        ASSERT_EQ(headers.size(), 11u);
        // Starting from the template shows that marker, repeats and double bar stay behind, and
        // that number and start keep the template's values when nothing is recomputed.
        json expected = zoza::templateFor("MeasureHeader");
        expected["timeSignature"] = sourceCopy["timeSignature"];
        expected["keySignature"] = sourceCopy["keySignature"];
        expected["tripletFeel"] = sourceCopy["tripletFeel"];
        EXPECT_EQ(headers[c.position], expected);
        for (const json& track : doc["song"]["tracks"]) {
            ASSERT_EQ(track["measures"].size(), 11u);
            EXPECT_EQ(track["measures"][c.position], zoza::templateFor("Measure"));
        }
    }
}

TEST(BarEdit, RecomputeLaysTheBarsOut)
{
    json doc = score(3);
    // Equal 4/4 bars last 4 * 960 = 3840 ticks each, which gives the even steps in starts below.
    for (json& header : doc["song"]["measureHeaders"])
        header["timeSignature"]["numerator"] = 4;
    zoza::insertBars(doc, 1, 0, true);
    const json& headers = doc["song"]["measureHeaders"];
    const int starts[] = {960, 4800, 8640, 12480};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(headers[i]["number"], i + 1);
        EXPECT_EQ(headers[i]["start"], starts[i]);
        EXPECT_EQ(doc["song"]["tracks"][1]["measures"][i]["headerIndex"], i);
    }

    // The original marks 0, 1, 2 became 0, new, 1, 2 after the insertion. Removing the first
    // leaves new, 1, 2, so index 1 carries mark 1. The headers reference still looks into doc and
    // sees the shortened array.
    zoza::deleteBars(doc, 0, true);
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0]["start"], 960);
    EXPECT_EQ(headers[2]["number"], 3);
    // The measures that followed the deleted one moved down with it.
    EXPECT_EQ(doc["song"]["tracks"][0]["measures"][1]["lineBreak"]["value"], 1);
}

TEST(BarEdit, Refusals)
{
    json single = score(1);
    const json before = single;
    try {
        zoza::deleteBars(single, 0, true);
        FAIL() << "expected a refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A score needs at least one bar. Use Clear to empty the last bar.");
    }
    EXPECT_EQ(single, before);

    // The bar limit: no tracks, and headers holding only what insertion copies,
    // keep the documents small.
    json large = score(1, 0);
    json& headers = large["song"]["measureHeaders"];
    const json header = {{"timeSignature", nullptr}, {"keySignature", nullptr}, {"tripletFeel", nullptr}};
    while (headers.size() < 99999)
        headers.push_back(header);
    // Position 99999 is the end of the array. This insertion reaches exactly 100000 bars, which is
    // still allowed; the next one is refused.
    zoza::insertBars(large, 99999, -1, false);
    EXPECT_EQ(headers.size(), 100000u);
    const json full = large;
    try {
        zoza::insertBars(large, 0, -1, false);
        FAIL() << "expected a refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Score bar limit reached.");
    }
    EXPECT_EQ(large, full);

    // Outside the callers' contract: an error, and nothing changed.
    json doc = score(3);
    const json original = doc;
    // With three bars, insertion accepts positions 0 to 3, but a source or a bar to delete must be
    // 0 to 2.
    EXPECT_THROW(zoza::insertBars(doc, 4, -1, false), std::exception);
    EXPECT_THROW(zoza::insertBars(doc, 1, 3, false), std::exception);
    EXPECT_THROW(zoza::deleteBars(doc, 3, false), std::exception);
    EXPECT_EQ(doc, original);
    // The second track now has two measures for three headers. The first track could still take
    // the new bar, so comparing with the copy shows that it was not changed before the error.
    doc["song"]["tracks"][1]["measures"].erase(2);
    const json inconsistent = doc;
    EXPECT_THROW(zoza::insertBars(doc, 3, -1, false), std::runtime_error);
    EXPECT_EQ(doc, inconsistent);
}

} // namespace

} // namespace bar_edit_test
