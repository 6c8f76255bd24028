/*
 * Checks how a voice of a measure is cut so that a beat begins at a wanted tick. A length in ticks
 * is first broken into written durations, with 960 ticks to a quarter; a beat is then divided into
 * pieces of such durations, and gaps are filled with rests. The split returns the index of the
 * beat at the wanted place and changes the measure it is given. Most measures here start at tick
 * 960, which is also passed to the split as the measure's start.
 */
#include "piano_roll_beats.h"

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::beat;
using music::json;
using music::note;
using zoza::pianoRoll::beatPieces;
using zoza::pianoRoll::decomposeTicks;
using zoza::pianoRoll::splitBeatAt;

namespace {

// "4", "4." (dotted), "8/3" (a triplet eighth), "128/7" (a septuplet).
std::string label(const json& duration)
{
    std::string text = std::to_string(duration["value"].get<int>());
    if (duration["isDotted"].get<bool>())
        text += ".";
    // A tuplet whose "enters" is 1 is an ordinary duration and gets no suffix.
    if (duration["tuplet"]["enters"] != 1)
        text += "/" + std::to_string(duration["tuplet"]["enters"].get<int>());
    return text;
}

std::vector<std::string> labels(const std::vector<json>& durations)
{
    std::vector<std::string> out;
    for (const json& d : durations)
        out.push_back(label(d));
    return out;
}

std::vector<std::string> beatLabels(const json& beats)
{
    std::vector<std::string> out;
    // Status 2 is a rest and is marked with "r". An empty placeholder has status 0 and would look
    // like a normal beat here.
    for (const json& b : beats)
        out.push_back(label(b["duration"]) + (b["status"]["value"] == 2 ? "r" : ""));
    return out;
}

// Returns a reference, so that a test can insert beats into the measure itself.
json& voiceBeats(json& measure, int voice = 0)
{
    return measure["voices"][voice]["beats"];
}

// A measure starting at tick 960 whose voice 0 holds the beats, retimed.
json measureOf(std::vector<json> beats)
{
    json t = music::track();
    music::addMeasure(t, std::move(beats));
    // The starts must be stamped before the measure is copied out, because the split compares them
    // with the wanted tick.
    music::retime(t);
    return t["measures"][0];
}

} // namespace

TEST(DecomposeTicks, CheapestPiecesLongestFirst)
{
    using L = std::vector<std::string>;
    // Where several pairs add up, the one with the longest first piece is expected: 2400 is a half
    // and an eighth (1920 + 480), not a dotted quarter and a quarter (1440 + 960). Tuplets fill
    // what plain values cannot: 1000 is 960 plus a triplet 64th of 40. Zero ticks succeed with no
    // pieces.
    const std::pair<int, L> cases[] = {
        {960, {"4"}},          {1440, {"4."}},        {1200, {"4", "16"}},
        {2400, {"2", "8"}},    {4800, {"1", "4"}},    {7680, {"1.", "2"}},
        {11520, {"1.", "1."}}, {3000, {"2.", "32"}},  {1000, {"4", "64/3"}},
        {320, {"8/3"}},        {100, {"64", "64/3"}}, {17, {"128/7"}},
        {30, {"128"}},         {3840, {"1"}},         {0, {}},
    };
    for (const auto& [ticks, expected] : cases) {
        // The stale element shows that the result replaces the list instead of being appended to
        // it.
        std::vector<json> out = {json("stale")};
        EXPECT_TRUE(decomposeTicks(ticks, out)) << ticks;
        EXPECT_EQ(labels(out), expected) << ticks;
    }

    std::vector<json> out;
    ASSERT_TRUE(decomposeTicks(131072, out));
    EXPECT_EQ(out.size(), 27u);
    int sum = 0;
    for (const json& d : out)
        sum += zoza::durationTicks(d);
    EXPECT_EQ(sum, 131072);

    // Lengths of 1 and 16 are shorter than the 17 ticks of a septuplet 128th, and 131073 is one
    // more than the length accepted above. Each refusal must also empty the list.
    for (int refused : {1, 16, -1, 131073, -131072}) {
        out = {json("stale")};
        EXPECT_FALSE(decomposeTicks(refused, out)) << refused;
        EXPECT_TRUE(out.empty()) << refused;
    }
}

TEST(DecomposeTicks, EveryResultAddsUp)
{
    // Lengths that cannot be written are skipped, so the loop checks only that an accepted one is
    // met exactly, with no rounding.
    for (int ticks = 17; ticks <= 4000; ticks += 97) {
        std::vector<json> out;
        if (!decomposeTicks(ticks, out))
            continue;
        int sum = 0;
        for (const json& d : out)
            sum += zoza::durationTicks(d);
        EXPECT_EQ(sum, ticks);
    }
}

TEST(SplitBeatAt, ExactStartKeepsEverything)
{
    json measure = measureOf({beat(4, {note(1, 0)}), beat(4, {note(2, 0)})});
    // An empty placeholder is removed, but the stored starts are not rewritten.
    json empty = beat(8);
    empty["status"]["value"] = 0;
    empty["start"] = 12345;
    voiceBeats(measure).insert(voiceBeats(measure).begin(), empty);
    // The beat at 1920 has index 2 while the placeholder stands in front, and 1 once it is
    // removed. Since a beat already starts there, none is added.
    EXPECT_EQ(splitBeatAt(measure, 0, 960, 1920, 480), 1);
    ASSERT_EQ(voiceBeats(measure).size(), 2u);
    EXPECT_EQ(voiceBeats(measure)[1]["start"], 1920);
}

TEST(SplitBeatAt, GapAfterPlaceholder)
{
    json empty = beat(4);
    empty["status"]["value"] = 0;
    json measure = measureOf({empty});
    // Once the placeholder is gone the voice is empty. A quarter rest fills 960 to 1920, and the
    // entry length of 480 gives the new eighth rest.
    EXPECT_EQ(splitBeatAt(measure, 0, 960, 1920, 480), 1);
    EXPECT_EQ(beatLabels(voiceBeats(measure)), (std::vector<std::string>{"4r", "8r"}));
    EXPECT_EQ(voiceBeats(measure)[1]["start"], 1920);

    // Entry lengths other than 960 or more, 480, 240 and 120 give a 64th rest.
    for (const auto& [entry, value] :
         std::vector<std::pair<int, int>>{{3840, 4}, {240, 16}, {120, 32}, {360, 64}}) {
        json m = measureOf({});
        EXPECT_EQ(splitBeatAt(m, 0, 960, 960, entry), 0);
        EXPECT_EQ(voiceBeats(m)[0]["duration"]["value"], value) << entry;
    }

    // A gap that no rests can fill leaves the new beat at the end of the voice.
    json m = measureOf({beat(4, {note(1, 0)})});
    // The gap between the end of the beat at 1920 and the wanted 1921 is one tick, which cannot be
    // written as a rest.
    EXPECT_EQ(splitBeatAt(m, 0, 960, 1920 + 1, 480), 1);
    EXPECT_EQ(voiceBeats(m)[1]["start"], 1920);
}

TEST(SplitBeatAt, InsideABeatMakesTiedPieces)
{
    json measure = measureOf({beat(2, {note(3, 2), note(4, 2, 3)}), beat(2)});
    // The half covers 960 to 2880. Cut at 1440, it leaves 480 ticks for the head and 1440 for the
    // tail, an eighth and a dotted quarter. Together they are as long as before, so the rest after
    // them stays at 2880.
    EXPECT_EQ(splitBeatAt(measure, 0, 960, 960 + 480, 480), 1);
    const json& beats = voiceBeats(measure);
    EXPECT_EQ(beatLabels(beats), (std::vector<std::string>{"8", "4.", "2r"}));
    EXPECT_EQ(beats[1]["start"], 1440);
    EXPECT_EQ(beats[0]["notes"][0]["type"]["value"], 1); // the head keeps its types
    EXPECT_EQ(beats[1]["notes"][0]["type"]["value"], 2); // the tail is tied
    EXPECT_EQ(beats[1]["notes"][1]["type"]["value"], 3); // other types are kept
    EXPECT_EQ(beats[2]["start"], 2880);
}

TEST(SplitBeatAt, UnwritableSplitInsertsASixteenthRest)
{
    json measure = measureOf({beat(4, {note(1, 0)})});
    // A head of one tick cannot be written, so the beat stays whole and moves back by the 240
    // ticks of the rest. The returned index is that of the rest.
    EXPECT_EQ(splitBeatAt(measure, 0, 960, 961, 480), 0);
    const json& beats = voiceBeats(measure);
    EXPECT_EQ(beatLabels(beats), (std::vector<std::string>{"16r", "4"}));
    EXPECT_EQ(beats[1]["start"], 960 + 240);
}

TEST(BeatPieces, NotesSoundAsFarAsTheyReach)
{
    json half = beat(2, {note(1, 0)});
    half["start"] = 960;
    half["notes"][0]["durationPercent"] = 0.25; // sounds 480 ticks
    json measure = measureOf({half});
    // The cut leaves 240 ticks before it and 1680 after it, written as 1440 + 240. The note sounds
    // for 480 ticks: 240 fill the first piece, the other 240 reach into the second, and nothing is
    // left for the third, which becomes a rest.
    EXPECT_EQ(splitBeatAt(measure, 0, 960, 960 + 240, 480), 1);
    const json& beats = voiceBeats(measure);
    ASSERT_EQ(beatLabels(beats), (std::vector<std::string>{"16", "4.", "16r"}));
    EXPECT_DOUBLE_EQ(beats[0]["notes"][0]["durationPercent"].get<double>(), 1.0);
    EXPECT_EQ(beats[0]["notes"][0]["type"]["value"], 1);
    EXPECT_DOUBLE_EQ(beats[1]["notes"][0]["durationPercent"].get<double>(), 240.0 / 1440.0);
    EXPECT_EQ(beats[1]["notes"][0]["type"]["value"], 2);
    EXPECT_TRUE(beats[2]["notes"].empty());

    // A note sounding past its beat keeps sounding past the last piece; no durations, no pieces.
    json longNote = beat(4, {note(1, 0)});
    longNote["notes"][0]["durationPercent"] = 3.0;
    // The note sounds for 3 x 960 = 2880 ticks. The first eighth takes 480 of them, and the
    // remaining 2400 all go to the last piece: 2400 / 480 = 5.
    const std::vector<json> pieces =
        beatPieces(longNote, {fixtures::duration(8), fixtures::duration(8)}, false, 0);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0]["notes"][0]["durationPercent"].get<double>(), 1.0);
    EXPECT_EQ(pieces[0]["notes"][0]["type"]["value"], 2); // without firstKeepsTypes every piece ties
    EXPECT_DOUBLE_EQ(pieces[1]["notes"][0]["durationPercent"].get<double>(), 5.0);
    EXPECT_TRUE(beatPieces(longNote, {}, true, 0).empty());
}
