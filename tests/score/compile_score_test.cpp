/*
 * Checks how a whole score document becomes a zoza::Score, and what happens when one is refused.
 * Tests build a document with the fixtures, change single members through references into it, then
 * move it into compileScore and compare the resulting records or the exception text. Limits are
 * mostly checked from both sides, with the last accepted value in one place and the first refused
 * one in another. The moved document is null afterwards, so a test that needs it again passes a
 * copy or keeps one beforehand. The last test drives the running totals directly instead of
 * compiling a document.
 */
#include "compile_score.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "compile_bar.h"
#include "internal/compile_totals.h"
#include "timeline.h"
#include "compile_fixtures.h"

using json = zoza::Json;
using fixtures::beat;
using fixtures::duration;
using fixtures::note;

namespace {

// These return references into the document, so edits through them change it in place. Such a
// reference must not be used once the document has been moved or its track list replaced.
json& song(json& doc) { return doc["song"]; }
json& track0(json& doc) { return doc["song"]["tracks"][0]; }

} // namespace

TEST(CompileScore, NewScoreDocument)
{
    json doc = zoza::newScoreDocument();
    const zoza::Score score = zoza::compileScore(std::move(doc));
    // The document is handed over rather than copied: it ends up in score.document and leaves null
    // behind.
    EXPECT_TRUE(doc.is_null());
    EXPECT_EQ(score.title, "Untitled");
    EXPECT_EQ(score.artist, "");
    EXPECT_EQ(score.tempo, 120);
    EXPECT_EQ(score.barCount, 1);
    ASSERT_EQ(score.tracks.size(), 1u);
    const zoza::Track& track = score.tracks[0];
    EXPECT_EQ(track.name, "Zororo");
    EXPECT_EQ(track.stringCount, 6);
    EXPECT_EQ(track.tuning, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(track.channel, 0);
    EXPECT_EQ(track.effectChannel, 1);
    EXPECT_EQ(track.instrument, 30);
    EXPECT_EQ(track.clefTranspose, 0);
    EXPECT_EQ(track.notationShift, 0);
    EXPECT_FALSE(track.isPercussionTrack);
    ASSERT_EQ(track.bars.size(), 1u);
    EXPECT_EQ(track.bars[0].start, 960);
    EXPECT_EQ(track.bars[0].length, 3840);
    EXPECT_TRUE(track.bars[0].beats.empty());
    EXPECT_FALSE(track.bars[0].durationMismatch);
    // The kept document is the input with one change, forceChannels set to false in the track's
    // settings. The lambda builds a second new-score document for this because the first has been
    // moved away.
    EXPECT_EQ(score.document, [] {
        json expected = zoza::newScoreDocument();
        expected["song"]["tracks"][0]["settings"]["forceChannels"] = false;
        return expected;
    }());
}

// Pins the values a record has before anything fills it in. A default Score differs from a
// compiled one: it has 0 bars and a null document, whereas compiling requires at least one measure
// header.
TEST(CompileScore, FreshRecords)
{
    const zoza::Score score;
    EXPECT_TRUE(score.document.is_null());
    EXPECT_EQ(score.tempo, 120);
    EXPECT_EQ(score.barCount, 0);
    EXPECT_TRUE(score.tracks.empty());
    const zoza::Beat beat;
    EXPECT_EQ(beat.wahValue, -1);
    EXPECT_EQ(beat.strokeValue, 16);
    const zoza::Note note;
    EXPECT_EQ(note.durationPercent, 1.0);
    EXPECT_EQ(note.harmonicFret, 12);
    EXPECT_EQ(note.trillFret, -1);
}

TEST(CompileScore, ForcedChannelsAreCleared)
{
    json doc = fixtures::document(1, 2);
    track0(doc)["settings"]["forceChannels"] = true;
    // The second track has no settings at all, so the compile has to create the object, and it
    // then holds forceChannels and nothing else.
    song(doc)["tracks"][1].erase("settings");
    const zoza::Score score = zoza::compileScore(std::move(doc));
    EXPECT_EQ(score.document["song"]["tracks"][0]["settings"]["forceChannels"], false);
    // The inner parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(score.document["song"]["tracks"][1]["settings"], (json{{"forceChannels", false}}));
}

TEST(CompileScore, Schema)
{
    json noSchema = fixtures::document();
    noSchema.erase("schema");
    try {
        zoza::compileScore(std::move(noSchema));
        ADD_FAILURE();
    } catch (const json::out_of_range& e) {
        // Id 403 is the JSON library's error for a missing key. An absent schema therefore
        // surfaces as that lookup error, while a present but wrong one gives the "Unsupported
        // score schema" message tested below.
        EXPECT_EQ(e.id, 403);
        EXPECT_NE(std::string(e.what()).find("key 'schema' not found"), std::string::npos);
    }
    EXPECT_TRUE(noSchema.is_null()); // taken over even on failure

    // A wrong type is refused with the same message as a wrong value: the string "2" and the
    // number 1 both fail as schemaVersion, without a type error escaping.
    for (const auto& [member, value] : std::vector<std::pair<std::string, json>>{
             {"schemaVersion", 1}, {"schemaVersion", "2"}, {"schema", "zoza.other"}, {"schema", 1}}) {
        json doc = fixtures::document();
        doc[member] = value;
        EXPECT_THROW_MESSAGE(zoza::compileScore(std::move(doc)), std::runtime_error, "Unsupported score schema");
    }
    json floatVersion = fixtures::document();
    // The version is compared as a number, so 2.0 counts as 2.
    floatVersion["schemaVersion"] = 2.0;
    EXPECT_NO_THROW(zoza::compileScore(std::move(floatVersion)));
}

TEST(CompileScore, TrackMembers)
{
    json doc = fixtures::document(1, 1);
    json& t = track0(doc);
    t["name"] = "Bass";
    // 36 is the highest accepted offset, as 37 is refused in RefusedDocuments. In the same way the
    // instrument -1 below is the lowest, as -2 is refused.
    t["offset"] = 36;
    t["isPercussionTrack"] = true;
    t["is12StringedZororoTrack"] = true;
    // An absent flag reads as false.
    t.erase("isBanjoTrack");
    t["channel"]["channel"] = 9;
    t["channel"].erase("effectChannel");
    t["channel"]["instrument"] = -1;
    // A null transposition reads as 0. The default Track holds null here, so this is the ordinary
    // case.
    t["clefTranspose"] = nullptr;
    // The fraction is cut off, not rounded: 120.9 gives 120.
    song(doc)["tempo"] = 120.9;
    song(doc)["artist"] = "Someone";
    const zoza::Score score = zoza::compileScore(std::move(doc));
    const zoza::Track& track = score.tracks.at(0);
    EXPECT_EQ(score.tempo, 120);
    EXPECT_EQ(score.artist, "Someone");
    EXPECT_EQ(track.name, "Bass");
    EXPECT_EQ(track.offset, 36);
    EXPECT_TRUE(track.isPercussionTrack);
    EXPECT_TRUE(track.is12StringedZororoTrack);
    EXPECT_FALSE(track.isBanjoTrack);
    EXPECT_EQ(track.channel, 9);
    EXPECT_EQ(track.effectChannel, 9); // absent: the track's channel
    EXPECT_EQ(track.instrument, -1);
    EXPECT_EQ(track.clefTranspose, 0);

    json boolChannel = fixtures::document();
    // A boolean is accepted for this member and reads as 1, whereas a boolean tempo throws a type
    // error in BooleanIsNotABoundedNumber.
    track0(boolChannel)["channel"]["effectChannel"] = true;
    track0(boolChannel)["clefTranspose"] = -48;
    const zoza::Score other = zoza::compileScore(std::move(boolChannel));
    EXPECT_EQ(other.tracks[0].effectChannel, 1);
    EXPECT_EQ(other.tracks[0].clefTranspose, -48);
}

TEST(CompileScore, EmptyTrackListsCompile)
{
    // An empty array and null both mean no tracks. The bar count still comes out as 3 because it
    // is taken from the measure headers, not from the tracks.
    for (const json& tracks : {json::array(), json(nullptr)}) {
        json doc = fixtures::document(3, 1);
        song(doc)["tracks"] = tracks;
        const zoza::Score score = zoza::compileScore(std::move(doc));
        EXPECT_TRUE(score.tracks.empty());
        EXPECT_EQ(score.barCount, 3);
    }
}

TEST(CompileScore, HeadersAreReadOnlyThroughMeasures)
{
    json doc = fixtures::document(1, 0);
    // Null headers compile here because the document has no tracks: the headers are only counted,
    // and their contents are read when a measure refers to them. This makes the limit of 100000
    // cheap to reach.
    song(doc)["measureHeaders"] = std::vector<json>(zoza::maxBarCount, nullptr);
    EXPECT_EQ(zoza::compileScore(std::move(doc)).barCount, 100000);

    json tooMany = fixtures::document(1, 0);
    song(tooMany)["measureHeaders"] = std::vector<json>(zoza::maxBarCount + 1, nullptr);
    EXPECT_THROW_MESSAGE(zoza::compileScore(std::move(tooMany)), std::runtime_error, "Score count limit exceeded");
}

TEST(CompileScore, TrackCountLimit)
{
    json doc = fixtures::document(1, 256);
    // Compiles a copy, because the same document is needed again with a 257th track.
    EXPECT_EQ(zoza::compileScore(json(doc)).tracks.size(), 256u);
    song(doc)["tracks"].push_back(song(doc)["tracks"][0]);
    EXPECT_THROW_MESSAGE(zoza::compileScore(std::move(doc)), std::runtime_error, "Score count limit exceeded");
}

TEST(CompileScore, RefusedDocuments)
{
    using Edit = std::function<void(json& doc)>;
    const char* bounds = "Score value out of bounds";
    // Turns an edit of one track into an edit of the document, applied to the first track. The
    // inner lambda holds its own copy of f, since f itself is gone once onTrack returns.
    auto onTrack = [](std::function<void(json&)> f) { return Edit([f](json& doc) { f(track0(doc)); }); };
    struct Case
    {
        std::string name;
        Edit edit;
        std::string message;
    };
    const Case cases[] = {
        {"tempo 0", [](json& d) { song(d)["tempo"] = 0; }, bounds},
        {"tempo 1001", [](json& d) { song(d)["tempo"] = 1001; }, bounds},
        {"no measure headers",
         [](json& d) {
             // The tracks are emptied as well, so no measure count is left that could disagree
             // with the headers.
             song(d)["measureHeaders"] = json::array();
             song(d)["tracks"] = json::array();
         },
         "Score count limit exceeded"},
        {"offset -1", onTrack([](json& t) { t["offset"] = -1; }), bounds},
        {"offset 37", onTrack([](json& t) { t["offset"] = 37; }), bounds},
        {"channel 256", onTrack([](json& t) { t["channel"]["channel"] = 256; }), bounds},
        {"effect channel 256", onTrack([](json& t) { t["channel"]["effectChannel"] = 256; }), bounds},
        {"effect channel -1", onTrack([](json& t) { t["channel"]["effectChannel"] = -1; }), bounds},
        {"absent effect channel after channel 300", onTrack([](json& t) {
             // Without an effect channel the track's channel is used in its place, so the 300 must
             // not get through by that route either.
             t["channel"]["channel"] = 300;
             t["channel"].erase("effectChannel");
         }),
         bounds},
        {"instrument 128", onTrack([](json& t) { t["channel"]["instrument"] = 128; }), bounds},
        {"instrument -2", onTrack([](json& t) { t["channel"]["instrument"] = -2; }), bounds},
        {"clefTranspose 49", onTrack([](json& t) { t["clefTranspose"] = 49; }), bounds},
        {"string value 128", onTrack([](json& t) { t["strings"][2]["value"] = 128; }), bounds},
        {"no strings", onTrack([](json& t) { t["strings"] = json::array(); }), "Unsupported string count"},
        {"17 strings", onTrack([](json& t) { t["strings"] = std::vector<json>(17, t["strings"][0]); }),
         "Unsupported string count"},
        {"one measure fewer than headers", onTrack([](json& t) { t["measures"].erase(1); }),
         "Inconsistent bar count"},
        {"one measure more than headers", onTrack([](json& t) { t["measures"].push_back(t["measures"][0]); }),
         "Inconsistent bar count"},
        {"bad bar in the second track",
         [](json& d) { song(d)["tracks"][1]["measures"][1]["voices"][0]["beats"][0]["notes"][0]["string"] = 7; },
         bounds},
    };
    for (const Case& c : cases) {
        json doc = fixtures::document(2, 2);
        // Gives bar 1 of both tracks one whole-note beat. Its start is 4800 because bar 0 begins
        // at 960 and lasts 3840 ticks. The second track's beat also gets a note, which the last
        // case needs to have something to spoil.
        for (json& t : song(doc)["tracks"])
            t["measures"][1]["voices"][0]["beats"] = json::array({beat(duration(1), 1, 4800)});
        song(doc)["tracks"][1]["measures"][1]["voices"][0]["beats"][0]["notes"].push_back(note(2, 0));
        // The unedited document must compile, otherwise a case could pass for a reason other than
        // its own edit. A copy is compiled so that the edit still has a document to work on.
        ASSERT_NO_THROW(zoza::compileScore(json(doc)));
        c.edit(doc);
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(zoza::compileScore(std::move(doc)), std::runtime_error, c.message);
        EXPECT_TRUE(doc.is_null());
    }
}

// Of two faults, the one read first is reported: song values before the
// counts, the string count before the measure count, the measure count before
// any bar, and one track entirely before the next.
TEST(CompileScore, FirstFaultInReadingOrderWins)
{
    struct Case
    {
        std::string name;
        std::function<void(json& doc)> edit;
        std::string message;
    };
    const Case cases[] = {
        {"wrong schema version and no song",
         [](json& d) {
             // The schema is judged before the song is looked up, so the missing song never gets
             // to raise a key error.
             d["schemaVersion"] = 3;
             d.erase("song");
         },
         "Unsupported score schema"},
        {"tempo 0 and no measure headers",
         [](json& d) {
             song(d)["tempo"] = 0;
             song(d)["measureHeaders"] = json::array();
         },
         "Score value out of bounds"},
        {"no measure headers and 257 tracks",
         [](json& d) {
             song(d)["measureHeaders"] = json::array();
             song(d)["tracks"] = std::vector<json>(257, track0(d));
         },
         "Score count limit exceeded"},
        {"17 strings and a missing measure",
         [](json& d) {
             track0(d)["strings"] = std::vector<json>(17, track0(d)["strings"][0]);
             track0(d)["measures"].erase(1);
         },
         "Unsupported string count"},
        {"a missing measure and a bad bar",
         [](json& d) {
             // Index 9 is out of range for two headers and makes the bar bad, but the shortened
             // measure list is noticed before any bar is compiled.
             track0(d)["measures"][0]["headerIndex"] = 9;
             track0(d)["measures"].erase(1);
         },
         "Inconsistent bar count"},
        {"a bad bar in the first track and no strings in the second",
         [](json& d) {
             // The second track's empty string list would give "Unsupported string count", but
             // that track is not reached.
             track0(d)["measures"][1]["headerIndex"] = 9;
             song(d)["tracks"][1]["strings"] = json::array();
         },
         "Score value out of bounds"},
    };
    for (const Case& c : cases) {
        json doc = fixtures::document(2, 2);
        c.edit(doc);
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(zoza::compileScore(std::move(doc)), std::runtime_error, c.message);
    }
}

TEST(CompileScore, BooleanIsNotABoundedNumber)
{
    json doc = fixtures::document();
    song(doc)["tempo"] = true;
    EXPECT_THROW(zoza::compileScore(std::move(doc)), json::type_error);
}

TEST(CompileScore, FailureLeavesTheCurrentScoreAlone)
{
    json current = fixtures::document(2, 1);
    auto score = std::make_shared<zoza::Score>(zoza::compileScore(json(current)));
    const zoza::Score before = *score;

    json edited = current;
    track0(edited)["measures"][1]["voices"][0]["beats"] = json::array({beat(duration(4), 1, 4800)});
    // String 9 does not exist on a six-string track, so the compile throws. The assignment to
    // *score then never runs, which is why the old score survives.
    track0(edited)["measures"][1]["voices"][0]["beats"][0]["notes"] = json::array({note(9, 0)});
    try {
        *score = zoza::compileScore(std::move(edited));
        ADD_FAILURE();
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(*score, before);
}

TEST(CompileScore, BarsMatchSingleBarCompilation)
{
    json doc = fixtures::document(3, 2);
    zoza::setTimeSignature(doc, 1, 1, 6, 8);
    for (json& t : song(doc)["tracks"]) {
        json& m = t["measures"][1];
        // With a quarter at 960 ticks these beats last 1440 + 480 + 480 = 2400 ticks, which is not
        // the 2880 of a 6/8 bar. The mismatch is marked on the bar and does not stop the compile.
        m["voices"][0]["beats"] = json::array({beat(duration(4, true)), beat(duration(8)), beat(duration(8))});
        m["voices"][0]["beats"][0]["notes"] = json::array({note(1, 5), note(2, 7)});
        // A dotted half rest lasts 2880 ticks and fills the 6/8 bar exactly.
        m["voices"][1]["beats"] = json::array({beat(duration(2, true), 2)});
    }
    // The beats above all carry the fixture's start of 960, so the timeline has to be recomputed
    // after the signature and beats are set and before the compile.
    zoza::recomputeTimeline(doc);
    // Taken after the recomputation, so that compileBar sees the same starts as compileScore, and
    // before the move empties doc.
    const json copy = doc;
    const zoza::Score score = zoza::compileScore(std::move(doc));
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 3; ++b) {
            const zoza::Bar alone = zoza::compileBar(copy["song"]["tracks"][t]["measures"][b],
                                                     copy["song"]["measureHeaders"], 6, 3);
            EXPECT_EQ(alone, score.tracks[t].bars[b]) << t << "/" << b;
        }
    const zoza::Bar& bar = score.tracks[1].bars[1];
    EXPECT_EQ(bar.length, 2880);
    EXPECT_EQ(bar.start, 4800);
    // The beats of voice 0 come first in the bar's flat list, at indexes 0 to 2, so index 3 is the
    // rest of voice 1. It starts at the bar's start again, not after voice 0.
    EXPECT_EQ(bar.beats[3].voice, 1);
    EXPECT_EQ(bar.beats[3].start, 4800);
    EXPECT_TRUE(bar.durationMismatch); // voice 0 holds 3360 ticks of a 2880-tick bar
    // The shorter bar moves the next one forward: 4800 + 2880 = 7680.
    EXPECT_EQ(score.tracks[0].bars[2].start, 7680);
}

// The whole-score limits, tested through the running totals with bars of the
// most beats and notes one bar may hold (a real document of two million beats
// would take gigabytes).
TEST(CompileScore, BeatAndNoteLimits)
{
    zoza::Bar full;
    full.beats.resize(4096);
    zoza::compile::ScoreTotals beats;
    for (int i = 0; i < 488; ++i)
        beats.add(full);
    zoza::Bar rest;
    // 488 full bars hold 1,998,848 beats, so this bar adds the remaining 1,152. Reaching the limit
    // exactly is allowed, and a single beat more throws.
    rest.beats.resize(2000000 - 488 * 4096);
    beats.add(rest);
    EXPECT_EQ(beats.beats(), 2000000u);
    zoza::Bar one;
    one.beats.resize(1);
    EXPECT_THROW_MESSAGE(beats.add(one), std::runtime_error, "Beat limit exceeded");

    zoza::Bar chords;
    chords.beats.resize(4096);
    for (zoza::Beat& b : chords.beats)
        b.notes.resize(16);
    // Fresh totals, because the first ones are already at their beat limit. Here the beats only
    // come to 61 * 4096 + 144 = 250,000, so the note limit is the one that is met.
    zoza::compile::ScoreTotals notes;
    for (int i = 0; i < 61; ++i)
        notes.add(chords); // 3,997,696 notes
    zoza::Bar last;
    // 4,000,000 - 3,997,696 leaves 2,304 notes, which is 144 beats of 16.
    last.beats.resize(144);
    for (zoza::Beat& b : last.beats)
        b.notes.resize(16);
    notes.add(last);
    EXPECT_EQ(notes.notes(), 4000000u);
    zoza::Bar oneNote;
    oneNote.beats.resize(1);
    oneNote.beats[0].notes.resize(1);
    EXPECT_THROW_MESSAGE(notes.add(oneNote), std::runtime_error, "Note limit exceeded");
}
