/*
 * Checks how notes are tied to the note that sounded before them on the same string, one string at
 * a time with toggleNoteTie or for a whole beat with linkBeat. Each test builds a small document,
 * takes a copy of one of its bars and passes both: the document stays constant and the edits land
 * in the copy. The functions return whether they changed anything, and when they return false the
 * bar must be exactly as it was. Frets and velocities are chosen so that the source of a tie can
 * be recognised in the result.
 */
#include "ties.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "default_objects.h"

namespace ties_test {

namespace {

using json = zoza::Json;

// Dot and tuplet stay as the template has them, so a value of 4 lasts 960 ticks.
json duration(int value)
{
    json d = zoza::templateFor("Duration");
    d["value"] = value;
    return d;
}

// In these tests type 1 is a normal note, 2 a tie and 3 a dead note. The default velocity of 95 is
// what a tie takes over when a case sets no other.
json note(int string, int fret, int type = 1, int velocity = 95)
{
    json n = zoza::templateFor("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = type;
    n["velocity"] = velocity;
    return n;
}

// The beat is a quarter and its start is stored as given, so a test has to pass a tick that fits
// the beat's place: 960, 1920, 2880 and 3840 in the first bar.
json beat(long long start, json notes, int status = 1)
{
    json b = zoza::templateFor("Beat");
    b["start"] = start;
    b["duration"] = duration(4);
    b["status"]["value"] = status;
    b["notes"] = std::move(notes);
    return b;
}

json rest(long long start)
{
    return beat(start, json::array(), 2);
}

// A one-track document whose bars hold the given voice-0 beats; bar i starts
// at 960 + i * 3840.
json document(const std::vector<json>& bars)
{
    json song = zoza::templateFor("Song");
    json track = zoza::templateFor("Track");
    // Header and measure are added in pairs, so headerIndex i leads to the header of the same bar,
    // while the visible number counts from 1.
    for (size_t i = 0; i < bars.size(); ++i) {
        json header = zoza::templateFor("MeasureHeader");
        header["number"] = static_cast<int>(i) + 1;
        header["start"] = 960 + static_cast<int>(i) * 3840;
        song["measureHeaders"].push_back(header);
        json measure = zoza::templateFor("Measure");
        measure["headerIndex"] = static_cast<int>(i);
        measure["voices"][0]["beats"] = bars[i];
        track["measures"].push_back(measure);
    }
    song["tracks"].push_back(track);
    return {{"schema", "zoza.score"}, {"schemaVersion", 2}, {"song", song}};
}

// Returns a copy, so edits to it do not reach the document, and the caller has to keep the result
// in a variable of its own.
json measureOf(const json& doc, int bar)
{
    return doc["song"]["tracks"][0]["measures"][bar];
}

// Returns a reference into the given measure. Fetch it after the call under test, because adding
// beats or notes can move the array elements.
const json& notesOf(const json& measure, int beat)
{
    return measure["voices"][0]["beats"][beat]["notes"];
}

TEST(Ties, ToggleUntiesATie)
{
    // The target beat lists string 3 before string 1 on purpose, so that sorting during the untie
    // would show.
    const json doc = document({json::array({beat(960, json::array({note(3, 5)})),
                                            beat(1920, json::array({note(3, 5, 2), note(1, 0)}))})});
    json measure = measureOf(doc, 0);
    EXPECT_TRUE(zoza::toggleNoteTie(doc, measure, 0, 0, 0, 1, 3, duration(4)));
    const json& notes = notesOf(measure, 1);
    EXPECT_EQ(notes[0]["type"]["value"], 1);
    EXPECT_EQ(notes[0]["string"], 3); // not resorted
    EXPECT_EQ(notes[1]["string"], 1);
}

TEST(Ties, ToggleTiesToTheNoteSoundingBefore)
{
    // The bar and beat select the target, where string 3 is toggled. Fret and velocity are what
    // the new tie must take over; they are not read when tied is false.
    struct Case {
        const char* name;
        std::vector<json> bars;
        int bar;
        int beat;
        bool tied;
        int fret;
        int velocity;
    };
    // The search goes back beat by beat, also into the bar before. Empty beats and beats without
    // string 3 are passed over: in the first case it goes from 2880 past 1920 to the note at 960,
    // with fret 5 and velocity 111. An earlier tie is as good a source as a normal note. A rest
    // stops the search, and a note of type 3 or 0 is not accepted.
    const Case cases[] = {
        {"two beats back", {json::array({beat(960, json::array({note(3, 5, 1, 111)})),
                                         beat(1920, json::array({note(2, 0)})), beat(2880, json::array({note(1, 0)}))})},
         0, 2, true, 5, 111},
        {"continues a tie", {json::array({beat(960, json::array({note(3, 7, 2, 80)})),
                                          beat(1920, json::array({note(1, 0)}))})},
         0, 1, true, 7, 80},
        {"across the bar line", {json::array({beat(960, json::array({note(3, 9)}))}),
                                 json::array({beat(4800, json::array({note(1, 0)}))})},
         1, 0, true, 9, 95},
        {"across an empty beat", {json::array({beat(960, json::array({note(3, 4)})),
                                               beat(1920, json::array(), 0), beat(1920, json::array({note(1, 0)}))})},
         0, 2, true, 4, 95},
        {"a rest in between", {json::array({beat(960, json::array({note(3, 5)})), rest(1920),
                                            beat(2880, json::array({note(1, 0)}))})},
         0, 2, false, 0, 0},
        {"a dead note", {json::array({beat(960, json::array({note(3, 5, 3)})), beat(1920, json::array({note(1, 0)}))})},
         0, 1, false, 0, 0},
        {"a note of type 0", {json::array({beat(960, json::array({note(3, 5, 0)})), beat(1920, json::array({note(1, 0)}))})},
         0, 1, false, 0, 0},
        {"first beat of the score", {json::array({beat(960, json::array({note(1, 0)}))})}, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json doc = document(c.bars);
        json measure = measureOf(doc, c.bar);
        const json before = measure;
        ASSERT_EQ(zoza::toggleNoteTie(doc, measure, 0, c.bar, 0, c.beat, 3, duration(4)), c.tied);
        // With no note to tie to, the call must not leave a half-made note or a changed status
        // behind.
        if (!c.tied) {
            EXPECT_EQ(measure, before);
            continue;
        }
        const json& notes = notesOf(measure, c.beat);
        // The beat's own note on string 1 stays, and the tie joins it.
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0]["string"], 1); // sorted by string
        const json& tie = notes[1];
        EXPECT_EQ(tie["string"], 3);
        EXPECT_EQ(tie["value"], c.fret);
        EXPECT_EQ(tie["velocity"], c.velocity);
        EXPECT_EQ(tie["type"]["value"], 2);
    }
}

TEST(Ties, ToggleAfterTheLastBeatAppendsARest)
{
    const json doc = document({json::array({beat(960, json::array({note(3, 5)}))})});
    json measure = measureOf(doc, 0);
    // An eighth differs from the quarters that beat() makes, so the check below shows that the new
    // beat takes the duration passed in and not that of its neighbour.
    json eighth = duration(8);
    // Beat index 1 equals the number of beats in the voice, so a beat is appended at 960 + 960 =
    // 1920. Because it receives the tied note, it ends up with status 1 and not as a rest.
    ASSERT_TRUE(zoza::toggleNoteTie(doc, measure, 0, 0, 0, 1, 3, eighth));
    const json& appended = measure["voices"][0]["beats"][1];
    EXPECT_EQ(appended["start"], 1920);
    EXPECT_EQ(appended["duration"], eighth);
    EXPECT_EQ(appended["status"]["value"], 1);
    ASSERT_EQ(appended["notes"].size(), 1u);
    EXPECT_EQ(appended["notes"][0]["type"]["value"], 2);
    EXPECT_EQ(appended["notes"][0]["value"], 5);
}

TEST(Ties, ToggleReusesANormalNoteOnTheString)
{
    // The effect and the length percentage are set so that the comparison of the whole note shows
    // they survive the change into a tie.
    json own = note(3, 0, 1, 50);
    own["effect"]["palmMute"] = true;
    own["durationPercent"] = 0.5;
    // The target beat has the rest status although it holds a note. It must become a normal beat
    // once the tie is made.
    const json doc = document({json::array({beat(960, json::array({note(3, 5, 1, 111)})),
                                            beat(1920, json::array({own}), 2)})});
    json measure = measureOf(doc, 0);
    ASSERT_TRUE(zoza::toggleNoteTie(doc, measure, 0, 0, 0, 1, 3, duration(4)));
    const json& reused = measure["voices"][0]["beats"][1];
    ASSERT_EQ(reused["notes"].size(), 1u);
    // Three members change: the fret goes from 0 to 5, the velocity from 50 to 111 and the type
    // from 1 to 2.
    json expected = own;
    expected["value"] = 5;
    expected["velocity"] = 111;
    expected["type"]["value"] = 2;
    EXPECT_EQ(reused["notes"][0], expected);
    EXPECT_EQ(reused["status"]["value"], 1);
}

TEST(Ties, LinkBeatTiesEveryStringThatSoundsBefore)
{
    const json doc = document({json::array({beat(960, json::array({note(1, 1), note(2, 2), note(3, 3)})),
                                            beat(1920, json::array({note(2, 7)}))})});
    json measure = measureOf(doc, 0);
    // The 6 is the number of strings to look at. Strings 4 to 6 find no earlier note and add
    // nothing.
    ASSERT_TRUE(zoza::linkBeat(doc, measure, 0, 0, 0, 1, 6, duration(4)));
    const json& notes = notesOf(measure, 1);
    ASSERT_EQ(notes.size(), 3u);
    // String 2 already has a note in the beat, so it keeps fret 7 and type 1. Strings 1 and 3
    // become ties, and string 1 has to be sorted in ahead of the existing note.
    const int strings[] = {1, 2, 3};
    const int frets[] = {1, 7, 3};
    const int types[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[i]["string"], strings[i]) << i;
        EXPECT_EQ(notes[i]["value"], frets[i]) << i;
        EXPECT_EQ(notes[i]["type"]["value"], types[i]) << i;
    }
}

TEST(Ties, LinkBeatStopsAtRestsPerString)
{
    // Strings 1 and 2 sound on from the bar before; string 7 lies beyond the
    // six strings of the track and is never looked at.
    const json doc = document({json::array({beat(960, json::array({note(1, 1), note(2, 2)})),
                                            beat(1920, json::array({note(2, 4)})),
                                            beat(2880, json::array({note(7, 1)}))}),
                               json::array({beat(4800, json::array({note(3, 0)}))})});
    json measure = measureOf(doc, 1);
    // The bar has one beat, so index 1 appends another at 4800 + 960 = 5760. String 3 is found in
    // this bar, string 2 at tick 1920 and string 1 at tick 960 of the bar before.
    ASSERT_TRUE(zoza::linkBeat(doc, measure, 0, 1, 0, 1, 6, duration(4)));
    const json& linked = measure["voices"][0]["beats"][1];
    EXPECT_EQ(linked["start"], 5760);
    EXPECT_EQ(linked["status"]["value"], 1);
    std::vector<int> strings;
    for (const json& n : linked["notes"])
        strings.push_back(n["string"].get<int>());
    EXPECT_EQ(strings, (std::vector<int>{1, 2, 3}));

    // A rest cuts string 1 off, while string 3 still finds its note.
    const json cut = document({json::array({beat(960, json::array({note(1, 1)})), rest(1920),
                                            beat(2880, json::array({note(3, 3)})),
                                            beat(3840, json::array({note(2, 0)}))})});
    // Going back from 3840, string 1 is absent from the beat at 2880 and then meets the rest at
    // 1920, so its note at 960 is not reached. String 3 is found at 2880, before the rest matters.
    json measure2 = measureOf(cut, 0);
    ASSERT_TRUE(zoza::linkBeat(cut, measure2, 0, 0, 0, 3, 6, duration(4)));
    const json& notes = notesOf(measure2, 3);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]["string"], 2);
    EXPECT_EQ(notes[1]["string"], 3);
    EXPECT_EQ(notes[1]["type"]["value"], 2);

    // Nothing to link: every string either sounds in the beat or finds nothing.
    const json none = document({json::array({beat(960, json::array({note(1, 1)})), rest(1920),
                                             beat(2880, json::array({note(2, 0)}))})});
    // String 2 sounds in the beat itself, and the rest at 1920 hides the note on string 1, so the
    // result is false and the bar is unchanged.
    json measure3 = measureOf(none, 0);
    const json before = measure3;
    EXPECT_FALSE(zoza::linkBeat(none, measure3, 0, 0, 0, 2, 6, duration(4)));
    EXPECT_EQ(measure3, before);
}

} // namespace

} // namespace ties_test
