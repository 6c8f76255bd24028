// Completing bars with rests, and removing and moving tracks.

#include "editing_bar_completion.h"
#include "editing_fixtures.h"

#include "compile_score.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>

using namespace editfx;
namespace ed = zoza::editing;

namespace {

// A one-track document whose bar 0 is in numerator/denominator and holds the
// given beats in its two voices.
json documentWith(int numerator, int denominator, std::vector<json> voice0, std::vector<json> voice1 = {})
{
    json track = music::track();
    music::addMeasure(track, std::move(voice0), std::move(voice1));
    json document = music::document({track});
    // The meter goes in last because setTimeSignature works on a whole document, so the bar must
    // already be part of one.
    zoza::setTimeSignature(document, 0, 0, numerator, denominator);
    return document;
}

// "start:ticks" of every beat of a voice, rests marked with r.
std::string layout(const json& document, int voice)
{
    std::string text;
    for (const json& b : document["song"]["tracks"][0]["measures"][0]["voices"][voice]["beats"]) {
        // Stored starts count from 960 at the first bar, so a beat stored at 1440 prints as 480.
        // The length comes from the beat's own duration and not from the next start, so a gap or
        // an overlap shows as numbers that do not add up.
        text += std::to_string(b["start"].get<int>() - 960) + ":" + std::to_string(zoza::durationTicks(b["duration"]));
        // Only status 2 gets the mark. An empty beat, status 0, prints like a note.
        text += b["status"]["value"] == 2 ? "r " : " ";
    }
    return text;
}

// Takes the document by value, so the caller still has the uncompleted one to compare the result
// with.
json complete(json document, int voiceScope = 0)
{
    ed::completeBarsWithRests(document, {{0}, 0, 0, voiceScope});
    return document;
}

} // namespace

TEST(BarCompletion, RestsAlignToTheGridOfTheMeter)
{
    struct Case
    {
        const char* name;
        int numerator, denominator;
        std::vector<json> beats;
        // In the form layout() gives. In 5/8 the bar has 2400 ticks: after 240 a rest of 720
        // reaches the line at 960, the next fills up to 1920, and the last is cut to the 480 that
        // are left. In 6/8 the lines lie 1440 apart, so 480 is followed by 960. A voice without
        // beats gets one rest for the whole bar instead of one per step.
        std::string expected;
    } cases[] = {
        {"4/4 after an eighth", 4, 4, {beat(8, {note(1, 0)})}, "0:480 480:480r 960:960r 1920:960r 2880:960r "},
        {"6/8 after an eighth", 6, 8, {beat(8, {note(1, 0)})}, "0:480 480:960r 1440:1440r "},
        {"12/8 after a quarter", 12, 8, {beat(4, {note(1, 0)})}, "0:960 960:480r 1440:1440r 2880:1440r 4320:1440r "},
        {"3/8 after an eighth, one dotted-quarter step", 3, 8, {beat(8, {note(1, 0)})}, "0:480 480:960r "},
        {"5/8 after a sixteenth", 5, 8, {beat(16, {note(1, 0)})}, "0:240 240:720r 960:960r 1920:480r "},
        {"an empty first voice from the bar's start", 4, 4, {}, "0:3840r "},
        {"6/8 empty first voice", 6, 8, {}, "0:2880r "},
    };
    for (const Case& c : cases) {
        const json done = complete(documentWith(c.numerator, c.denominator, c.beats));
        EXPECT_EQ(layout(done, 0), c.expected) << c.name;
        // The text covers starts and lengths only; compiling also shows that the added rests make
        // a score compileScore accepts.
        EXPECT_NO_THROW(zoza::compileScore(json(done))) << c.name;
    }
}

TEST(BarCompletion, FullVoicesAndEmptySecondVoicesStayAsTheyAre)
{
    json empty = beat(4, {note(1, 0)});
    // The beat keeps its quarter duration, but the whole note already fills all 3840 ticks, so it
    // must not count as time.
    empty["status"]["value"] = 0;
    json document = documentWith(4, 4, {beat(1, {note(1, 0)}), empty});
    const json done = complete(document);
    EXPECT_EQ(done, document); // full bar, its empty beat included; empty second voice untouched

    // The voice choice: only the second voice, which has a beat of its own.
    document = documentWith(4, 4, {beat(4, {note(1, 0)})}, {beat(2, {note(6, 0)})});
    const json second = complete(document, 2);
    // The first voice is 2880 ticks short and still gets no rest, because scope 2 leaves it out.
    EXPECT_EQ(layout(second, 0), "0:960 ");
    EXPECT_EQ(layout(second, 1), "0:1920 1920:960r 2880:960r ");
}

// A stored voice whose empty beat was timed as if it took time: removing it
// must lay the beats after it out again, or the first rest lands on the
// following note.
TEST(BarCompletion, RemovedEmptyBeatsLeaveNoStaleStarts)
{
    json empty = beat(4, {note(2, 0)});
    empty["status"]["value"] = 0;
    json document = documentWith(4, 4, {beat(4, {note(1, 0)}), empty, beat(4, {note(1, 2)})});
    json& beats = document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    // These starts give the empty quarter 960 ticks of its own, which puts the second note at
    // 2880. Once the empty beat is gone that note belongs at 1920, and 2880 is where the first
    // rest goes.
    beats[1]["start"] = 1920;
    beats[2]["start"] = 2880;

    const json done = complete(document);
    EXPECT_EQ(layout(done, 0), "0:960 960:960 1920:960r 2880:960r ");
    EXPECT_FALSE(zoza::compileScore(json(done)).tracks[0].bars[0].durationMismatch);
}

TEST(BarCompletion, GapsRestsCannotFillAreRefused)
{
    // A beat of 1919 ticks leaves one tick to the grid line: no rest is that short.
    json odd = beat(1, {note(1, 0)});
    odd["duration"]["tuplet"]["enters"] = 3840;
    // The tuplet scales the whole note to 3840 * 1919 / 3840 = 1919 ticks, one short of the line
    // at 1920.
    odd["duration"]["tuplet"]["times"] = 1919;
    json document = documentWith(4, 4, {odd});
    EXPECT_THROW(ed::completeBarsWithRests(document, {{0}, 0, 0, 0}), std::runtime_error);
}

namespace {

json tracksDocument(int count, int lyricsTrack)
{
    std::vector<json> tracks;
    for (int i = 0; i < count; ++i) {
        json t = music::track();
        // The name keeps a track's first position and the number its present one, so "T1#1 T0#2"
        // in order() shows both the swap and the renumbering.
        t["name"] = "T" + std::to_string(i);
        t["number"] = i + 1;
        tracks.push_back(t);
    }
    json document = music::document(tracks);
    document["song"]["lyrics"]["trackChoice"] = lyricsTrack;
    return document;
}

std::string order(const json& document)
{
    std::string text;
    for (const json& t : document["song"]["tracks"])
        text += t["name"].get<std::string>() + "#" + std::to_string(t["number"].get<int>()) + " ";
    return text + "lyrics " + std::to_string(document["song"]["lyrics"]["trackChoice"].get<int>());
}

} // namespace

TEST(TrackList, RemoveAndMoveKeepTheLyricsTrack)
{
    struct Case
    {
        const char* name;
        // The track index counts from 0, but lyrics counts from 1, with 0 for no track. Removing
        // index 0 while lyrics is 3 therefore gives 2: the same track, one place further up.
        int count, lyrics, track;
        const char* id;
        // The track the cursor should stand on afterwards, or -1 when the command changes nothing,
        // as for the only track or a move past either end.
        int cursor;
        std::string expected;
    } cases[] = {
        {"remove the only track", 1, 1, 0, "Track_Remove", -1, "T0#1 lyrics 1"},
        {"remove the last of three", 3, 0, 2, "Track_Remove", 1, "T0#1 T1#2 lyrics 0"},
        {"remove the lyrics track", 3, 2, 1, "Track_Remove", 1, "T0#1 T2#2 lyrics 0"},
        {"remove before the lyrics track", 3, 3, 0, "Track_Remove", 0, "T1#1 T2#2 lyrics 2"},
        {"remove after the lyrics track", 3, 1, 2, "Track_Remove", 1, "T0#1 T1#2 lyrics 1"},
        {"move the lyrics track up", 3, 2, 1, "Track_MoveUp", 0, "T1#1 T0#2 T2#3 lyrics 1"},
        {"move a track down past the lyrics track", 3, 2, 0, "Track_MoveDown", 1, "T1#1 T0#2 T2#3 lyrics 1"},
        {"move the first track up", 3, 1, 0, "Track_MoveUp", -1, "T0#1 T1#2 T2#3 lyrics 1"},
        {"move the last track down", 3, 1, 2, "Track_MoveDown", -1, "T0#1 T1#2 T2#3 lyrics 1"},
    };
    for (const Case& c : cases) {
        json document = tracksDocument(c.count, c.lyrics);
        EXPECT_EQ(ed::applyTrackListCommand(document, c.track, QString::fromLatin1(c.id)), c.cursor) << c.name;
        EXPECT_EQ(order(document), c.expected) << c.name;
    }
}
