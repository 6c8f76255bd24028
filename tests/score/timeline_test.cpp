/*
 * Checks the tick arithmetic that the score's timeline rests on: the length of a duration, the
 * length of a bar, and the starts that follow when bars are laid one after another from tick 960.
 * recomputeTimeline rewrites headers, bar indexes and beats in place, and setTimeSignature changes
 * a range of bars and then has the same work done. The last tests pin down the catalogue of
 * durations, a shared list sorted from longest to shortest whose order among equal lengths matters
 * to a walk that takes the first entry that fits.
 */
#include "timeline.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "compile_fixtures.h"

namespace timeline_test {

using json = zoza::Json;
using fixtures::duration;

namespace {

// Gives a short text for comparing durations: a triplet eighth becomes "8 3:2" and a plain
// sixteenth just "16". An enters value of 1 is taken as no tuplet.
std::string describe(const json& d)
{
    std::string text = std::to_string(d["value"].get<int>());
    if (d["isDotted"].get<bool>())
        text += " dotted";
    if (d["tuplet"]["enters"] != 1)
        text += " " + std::to_string(d["tuplet"]["enters"].get<int>()) + ":"
            + std::to_string(d["tuplet"]["times"].get<int>());
    return text;
}

// Both members must be present, because the const operator[] of the JSON library does not insert a
// missing key.
const json& headers(const json& doc) { return doc["song"]["measureHeaders"]; }

} // namespace

TEST(DurationTicks, NoteValues)
{
    struct Case
    {
        json duration;
        int ticks;
    };
    // A whole note is 3840 ticks. It is divided by the note value, a dot adds half, and a tuplet
    // multiplies by times / enters with the fraction dropped: a dotted 64th in 13:8 is 90 * 8 / 13
    // = 55.
    const Case cases[] = {
        {duration(4), 960},
        {duration(4, true), 1440},
        {duration(8, false, 3, 2), 320},
        {duration(128), 30},
        {duration(128, true), 45},
        {duration(64, true), 90},
        {duration(64, true, 13, 8), 55},
        {duration(32, false, 5, 4), 96},
        {duration(1, true), 5760},
        {duration(3), 1280}, // not a power of two: computed like any other
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoza::durationTicks(c.duration), c.ticks) << c.duration.dump();
}

TEST(DurationTicks, MalformedDurationsAreRefused)
{
    // The note value and the enters count both act as divisors, so a zero in either is refused.
    EXPECT_THROW_MESSAGE(zoza::durationTicks(duration(0)), std::runtime_error, "Invalid duration");
    EXPECT_THROW_MESSAGE(zoza::durationTicks(duration(4, false, 0, 1)), std::runtime_error,
                         "Invalid duration");
    // A product that leaves the 32-bit range is refused, not wrapped.
    EXPECT_THROW_MESSAGE(zoza::durationTicks(duration(1, true, 1, 1000000)), std::runtime_error,
                         "Invalid duration");

    // A missing or wrongly typed member surfaces as an exception of the JSON library. Those do not
    // derive from std::runtime_error, so a handler for "Invalid duration" will not catch them.
    json missing = duration(4);
    missing.erase("value");
    EXPECT_THROW(zoza::durationTicks(missing), json::out_of_range);
    json notBoolean = duration(4);
    // The number 1 is not accepted as true here, whereas retimeBeats converts a status value
    // between booleans and numbers.
    notBoolean["isDotted"] = 1;
    try {
        zoza::durationTicks(notBoolean);
        ADD_FAILURE();
    } catch (const json::type_error& e) {
        EXPECT_EQ(e.id, 302);
        EXPECT_NE(std::string(e.what()).find("type must be boolean, but is number"), std::string::npos);
    }
}

TEST(MeasureTicks, TimeSignatures)
{
    // A bar lasts the numerator times the length of the denominator: 7/16 is 7 * 240 = 1680.
    EXPECT_EQ(zoza::measureTicks(fixtures::header(4, 4)), 3840);
    EXPECT_EQ(zoza::measureTicks(fixtures::header(6, 8)), 2880);
    EXPECT_EQ(zoza::measureTicks(fixtures::header(7, 16)), 1680);
    // With a dot and a 3:2 tuplet on the denominator the bar still lasts 3 * 960 = 2880 ticks.
    json dottedDenominator = fixtures::header(3, 4);
    dottedDenominator["timeSignature"]["denominator"]["isDotted"] = true;
    dottedDenominator["timeSignature"]["denominator"]["tuplet"] = {{"enters", 3}, {"times", 2}};
    EXPECT_EQ(zoza::measureTicks(dottedDenominator), 2880);
    // A zero denominator is reported as a faulty time signature and not with the message
    // durationTicks uses.
    EXPECT_THROW_MESSAGE(zoza::measureTicks(fixtures::header(4, 0)), std::runtime_error,
                         "Invalid time signature");
}

TEST(RecomputeTimeline, NumbersStartsHeaderIndexesAndBeats)
{
    // Three bars and two tracks. Starts and numbers are spoilt first, so correct values afterwards
    // can only come from the call.
    json doc = fixtures::document(3, 2);
    for (json& h : doc["song"]["measureHeaders"]) {
        h["start"] = 0;
        h["number"] = 99;
    }
    // This reference is read again after the call, so it relies on recomputeTimeline changing the
    // bars in place without adding or removing elements.
    json& secondBar = doc["song"]["tracks"][1]["measures"][1];
    secondBar["headerIndex"] = 7;
    secondBar["voices"][0]["beats"] = json::array({fixtures::beat(duration(4), 1, 5),
                                                   fixtures::beat(duration(4), 1, 5)});
    secondBar["voices"][1]["beats"] = json::array({fixtures::beat(duration(2), 1, 5)});

    zoza::recomputeTimeline(doc);

    const int starts[] = {960, 4800, 8640};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(headers(doc)[i]["start"], starts[i]);
        EXPECT_EQ(headers(doc)[i]["number"], i + 1);
        for (const json& track : doc["song"]["tracks"]) {
            EXPECT_EQ(track["measures"][i]["headerIndex"], i);
            // The JSON library compares signed and unsigned numbers by value, so the equality
            // above would not notice an index stored as unsigned. This pins the signed type.
            EXPECT_EQ(track["measures"][i]["headerIndex"].type(), json::value_t::number_integer);
        }
    }
    // Each voice begins again at the bar's start of 4800, and the second quarter of voice 0
    // follows 960 ticks later.
    EXPECT_EQ(secondBar["voices"][0]["beats"][0]["start"], 4800);
    EXPECT_EQ(secondBar["voices"][0]["beats"][1]["start"], 5760);
    EXPECT_EQ(secondBar["voices"][1]["beats"][0]["start"], 4800);
}

TEST(RecomputeTimeline, EmptyHeadersLeaveTheDocumentUnchanged)
{
    json doc = fixtures::document(1, 1);
    doc["song"]["measureHeaders"] = json::array();
    // An index that recomputing would correct to 0, so its survival shows that the tracks were not
    // touched. One measure against no headers is not reported as a mismatch either.
    doc["song"]["tracks"][0]["measures"][0]["headerIndex"] = 5;
    const json before = doc;
    zoza::recomputeTimeline(doc);
    EXPECT_EQ(doc, before);
}

TEST(RecomputeTimeline, TrackWithTooFewMeasuresIsRefused)
{
    // Two headers now face a track with a single measure.
    json doc = fixtures::document(2, 1);
    doc["song"]["tracks"][0]["measures"].erase(1);
    EXPECT_THROW_MESSAGE(zoza::recomputeTimeline(doc), std::runtime_error, "Inconsistent bar count");
}

TEST(RecomputeTimeline, EveryBarMustEndOnTheTickLine)
{
    // 4,369 bars of 128/1 (491,520 ticks each) end at 2,147,451,840; one more
    // would end at 2,147,943,360.
    json doc = fixtures::document(4370, 1);
    for (json& h : doc["song"]["measureHeaders"]) {
        h["timeSignature"]["numerator"] = 128;
        h["timeSignature"]["denominator"]["value"] = 1;
    }
    // The header and the measure go together, since a difference in their counts would be refused
    // for another reason.
    json fits = doc;
    fits["song"]["measureHeaders"].erase(4369);
    fits["song"]["tracks"][0]["measures"].erase(4369);
    zoza::recomputeTimeline(fits);
    EXPECT_EQ(headers(fits)[4368]["start"], 960 + 4368LL * 491520);

    // The last bar's start of 2,147,451,840 still fits in 32 bits, but its end does not. This is
    // stricter than retimeBeats, which lets the last beat end past the limit.
    EXPECT_THROW_MESSAGE(zoza::recomputeTimeline(doc), std::runtime_error,
                         "Score timeline exceeds its supported length.");
    // The failing bar's start has been written before the check.
    EXPECT_EQ(headers(doc)[4369]["start"], 960 + 4369LL * 491520);
}

TEST(SetTimeSignature, ChangesTheRangeAndRelaysTheBars)
{
    // The old signatures get a dot, a tuplet and unusual beams, so that anything left over in the
    // changed bars shows up.
    json doc = fixtures::document(4, 1);
    for (json& h : doc["song"]["measureHeaders"]) {
        h["timeSignature"]["denominator"]["isDotted"] = true;
        h["timeSignature"]["denominator"]["tuplet"]["enters"] = 3;
        h["timeSignature"]["beams"] = json::array({3, 3});
    }
    // Both ends of the range are included, so bars 1 and 2 become 3/4 with 2880 ticks each. Bar 0
    // keeps its 3840, which gives 4800, 7680 and 10560.
    zoza::setTimeSignature(doc, 1, 2, 3, 4);

    const int starts[] = {960, 4800, 7680, 10560};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(headers(doc)[i]["start"], starts[i]) << i;
    for (int i : {1, 2}) {
        const json& ts = headers(doc)[i]["timeSignature"];
        EXPECT_EQ(ts["numerator"], 3);
        // The whole denominator is replaced, so the old dot and tuplet are gone, and the beams are
        // reset as well.
        EXPECT_EQ(ts["denominator"], duration(4));
        EXPECT_EQ(ts["beams"], json::array({2, 2, 2, 2}));
    }
    // Bars outside the range keep what they had.
    EXPECT_EQ(headers(doc)[0]["timeSignature"]["beams"], json::array({3, 3}));
    EXPECT_EQ(headers(doc)[3]["timeSignature"]["denominator"]["isDotted"], true);
}

TEST(SetTimeSignature, EmptyRangeStillRecomputes)
{
    json doc = fixtures::document(2, 1);
    doc["song"]["measureHeaders"][1]["start"] = 1;
    const json signature = headers(doc)[0]["timeSignature"];
    // A last index below the first selects no bar, so 7/8 is written nowhere, yet the spoilt start
    // of bar 1 is repaired.
    zoza::setTimeSignature(doc, 1, 0, 7, 8);
    EXPECT_EQ(headers(doc)[1]["start"], 4800);
    EXPECT_EQ(headers(doc)[0]["timeSignature"], signature);
    EXPECT_EQ(headers(doc)[1]["timeSignature"], signature);
}

TEST(DurationCatalogue, OrderAndSize)
{
    const auto& catalogue = zoza::durationCatalogue();
    // 160 is 8 note values, plain or dotted, times 10 tuplet settings including none.
    ASSERT_EQ(catalogue.size(), 160u);
    EXPECT_EQ(catalogue.front().first, 5760);
    EXPECT_EQ(describe(catalogue.front().second), "1 dotted");
    // The shortest entry is 30 * 4 / 7, truncated to 17 ticks.
    EXPECT_EQ(catalogue.back().first, 17);
    EXPECT_EQ(describe(catalogue.back().second), "128 7:4");
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(catalogue[i].first, zoza::durationTicks(catalogue[i].second)) << i;
        EXPECT_EQ(catalogue[i].second["$type"], "Duration");
        // Equal neighbours are allowed, since several durations can share one length.
        if (i > 0) {
            EXPECT_GE(catalogue[i - 1].first, catalogue[i].first) << i;
        }
    }
    // Repeated calls return the same object, so callers may keep references to it.
    EXPECT_EQ(&catalogue, &zoza::durationCatalogue());
}

TEST(DurationCatalogue, FirstEntryOfEveryLength)
{
    // The first entry of a length is not necessarily the simplest: 960 gives a dotted quarter in
    // 12:8, because 1440 * 8 / 12 is also 960, while 240 gives a plain sixteenth. Reordering equal
    // lengths changes what a greedy search picks.
    const std::map<int, std::string> expected = {
        {5760, "1 dotted"},         {5120, "1 dotted 9:8"},     {4608, "1 dotted 10:8"},
        {4189, "1 dotted 11:8"},    {3840, "1 dotted 12:8"},    {3544, "1 dotted 13:8"},
        {3413, "1 9:8"},            {3291, "1 dotted 7:4"},     {3072, "1 5:4"},
        {2880, "2 dotted"},         {2792, "1 11:8"},           {2560, "1 12:8"},
        {2363, "1 13:8"},           {2304, "2 dotted 10:8"},    {2194, "1 7:4"},
        {2094, "2 dotted 11:8"},    {1920, "2 dotted 6:4"},     {1772, "2 dotted 13:8"},
        {1706, "2 9:8"},            {1645, "2 dotted 7:4"},     {1536, "2 5:4"},
        {1440, "4 dotted"},         {1396, "2 11:8"},           {1280, "2 12:8"},
        {1181, "2 13:8"},           {1152, "4 dotted 10:8"},    {1097, "2 7:4"},
        {1047, "4 dotted 11:8"},    {960, "4 dotted 12:8"},     {886, "4 dotted 13:8"},
        {853, "4 9:8"},             {822, "4 dotted 7:4"},      {768, "4 10:8"},
        {720, "8 dotted"},          {698, "4 11:8"},            {640, "4 12:8"},
        {590, "4 13:8"},            {576, "8 dotted 10:8"},     {548, "4 7:4"},
        {523, "8 dotted 11:8"},     {480, "8 dotted 12:8"},     {443, "8 dotted 13:8"},
        {426, "8 9:8"},             {411, "8 dotted 7:4"},      {384, "8 5:4"},
        {360, "16 dotted"},         {349, "8 11:8"},            {320, "8 3:2"},
        {295, "8 13:8"},            {288, "16 dotted 10:8"},    {274, "8 7:4"},
        {261, "16 dotted 11:8"},    {240, "16"},                {221, "16 dotted 13:8"},
        {213, "16 9:8"},            {205, "16 dotted 7:4"},     {192, "16 10:8"},
        {180, "32 dotted"},         {174, "16 11:8"},           {160, "16 12:8"},
        {147, "16 13:8"},           {144, "32 dotted 10:8"},    {137, "16 7:4"},
        {130, "32 dotted 11:8"},    {120, "32 dotted 6:4"},     {110, "32 dotted 13:8"},
        {106, "32 9:8"},            {102, "32 dotted 7:4"},     {96, "32 5:4"},
        {90, "64 dotted"},          {87, "32 11:8"},            {80, "32 12:8"},
        {73, "32 13:8"},            {72, "64 dotted 10:8"},     {68, "32 7:4"},
        {65, "64 dotted 11:8"},     {60, "64 dotted 12:8"},     {55, "64 dotted 13:8"},
        {53, "64 9:8"},             {51, "64 dotted 7:4"},      {48, "64 10:8"},
        {45, "128 dotted"},         {43, "64 11:8"},            {40, "64 12:8"},
        {36, "64 13:8"},            {34, "64 7:4"},             {32, "128 dotted 11:8"},
        {30, "128 dotted 3:2"},     {27, "128 dotted 13:8"},    {26, "128 9:8"},
        {25, "128 dotted 7:4"},     {24, "128 10:8"},           {21, "128 11:8"},
        {20, "128 12:8"},           {18, "128 13:8"},           {17, "128 7:4"},
    };
    // The 160 entries share 96 different lengths.
    ASSERT_EQ(expected.size(), 96u);
    std::map<int, std::string> first;
    for (const auto& [ticks, d] : zoza::durationCatalogue())
        first.emplace(ticks, describe(d)); // keeps the first entry of each length
    EXPECT_EQ(first, expected);
}

TEST(DurationCatalogue, GreedyWalkFillsGaps)
{
    // Takes each entry as often as it fits, from longest to shortest. Because the lengths never
    // rise, one pass is enough; a remainder below 17 ticks is left unfilled.
    auto fill = [](int gap) {
        std::vector<std::string> parts;
        for (const auto& [ticks, d] : zoza::durationCatalogue())
            while (gap >= ticks) {
                parts.push_back(describe(d));
                gap -= ticks;
            }
        return parts;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(fill(960), V{"4 dotted 12:8"});
    EXPECT_EQ(fill(240), V{"16"});
    EXPECT_EQ(fill(320), V{"8 3:2"});
    // 1000 - 960 leaves 40, the length of a 64th in 12:8. The outer parentheses keep the comma in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(fill(1000), (V{"4 dotted 12:8", "64 12:8"}));
    EXPECT_TRUE(fill(16).empty());
}

} // namespace timeline_test
