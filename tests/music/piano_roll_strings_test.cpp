#include "piano_roll_strings.h"

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::beat;
using music::json;
using music::note;
using zoza::pianoRoll::assignStringsForDuration;

namespace {

zoza::Track compiledTrack(const std::vector<int>& tuning = music::standardTuning, int offset = 0,
                          bool banjo = false)
{
    zoza::Track track;
    track.stringCount = int(tuning.size());
    track.tuning = tuning;
    track.offset = offset;
    track.isBanjoTrack = banjo;
    return track;
}

// E4, C4 and G3 on strings 1 to 3 in voice 0, and the edited note in voice 1 at the same time.
json chordWithEdit(const json& edited)
{
    json t = music::track();
    music::addMeasure(t, {beat(4, {note(1, 0), note(2, 1), note(3, 0)})}, {beat(4, {edited})});
    music::retime(t);
    return t["measures"];
}

const json& editedNote(const std::map<int, json>& changed, int measure = 0)
{
    return changed.at(measure)["voices"][1]["beats"][0]["notes"][0];
}

} // namespace

TEST(PianoRollStrings, NoCollisionKeepsTheString)
{
    json t = music::track();
    music::addMeasure(t, {beat(4, {note(1, 0), note(3, 0)})}, {beat(4, {note(2, 1)})});
    music::retime(t);
    std::map<int, json> changed;
    int string = -1;
    EXPECT_TRUE(assignStringsForDuration(t["measures"], changed, 0, 1, 0, 0, compiledTrack(), 24, string));
    EXPECT_EQ(string, 2);
    EXPECT_TRUE(changed.empty());
}

TEST(PianoRollStrings, TheEditedNoteMovesFirst)
{
    // Voices collide like one voice: the new C4 leaves string 2 for string 4 (20 + 8 + fret 10)
    // rather than string 5 (20 + 12 + fret 15); the chord stays.
    const json measures = chordWithEdit(note(2, 1));
    std::map<int, json> changed;
    int string = -1;
    ASSERT_TRUE(assignStringsForDuration(measures, changed, 0, 1, 0, 0, compiledTrack(), 24, string));
    EXPECT_EQ(string, 4);
    EXPECT_EQ(editedNote(changed)["string"], 4);
    EXPECT_EQ(editedNote(changed)["value"], 10);
    EXPECT_EQ(changed.at(0)["voices"][0], measures[0]["voices"][0]);
}

TEST(PianoRollStrings, AChordNoteMovesWhenTheEditedNoteCannot)
{
    // Up to fret 5 the new C4 fits strings 2 and 3 only: it takes string 3 and the G3 moves to string 4.
    const json measures = chordWithEdit(note(2, 1));
    std::map<int, json> changed;
    int string = -1;
    ASSERT_TRUE(assignStringsForDuration(measures, changed, 0, 1, 0, 0, compiledTrack(), 5, string));
    EXPECT_EQ(string, 3);
    EXPECT_EQ(editedNote(changed)["value"], 5);
    const json& chord = changed.at(0)["voices"][0]["beats"][0]["notes"];
    EXPECT_EQ(chord[2]["string"], 4);
    EXPECT_EQ(chord[2]["value"], 5);
    EXPECT_EQ(chord[1]["string"], 2);

    // Up to fret 1 both C4 fit string 2 only: refused, nothing written.
    changed.clear();
    string = -1;
    EXPECT_FALSE(assignStringsForDuration(measures, changed, 0, 1, 0, 0, compiledTrack(), 1, string));
    EXPECT_EQ(string, -1);
    EXPECT_TRUE(changed.empty());
}

TEST(PianoRollStrings, TieChainMovesAsAWhole)
{
    // A C4 tied over the bar line meets a dead note on its string, which cannot move.
    json t = music::track();
    music::addMeasure(t, {beat(2), beat(4), beat(4, {note(2, 1)})});
    music::addMeasure(t, {beat(4, {note(2, 1, 2)})}, {beat(4, {note(2, 7, 3)})});
    music::retime(t);
    std::map<int, json> changed;
    int string = -1;
    ASSERT_TRUE(assignStringsForDuration(t["measures"], changed, 1, 1, 0, 0, compiledTrack(), 24, string));
    EXPECT_EQ(string, 2);
    ASSERT_EQ(changed.size(), 2u);
    for (const json* moved : {&changed.at(0)["voices"][0]["beats"][2]["notes"][0],
                              &changed.at(1)["voices"][0]["beats"][0]["notes"][0]}) {
        EXPECT_EQ((*moved)["string"], 3);
        EXPECT_EQ((*moved)["value"], 5);
    }

    // A chain that begins with a tie note (nothing before it to continue) keeps its string too.
    t["measures"][0]["voices"][0]["beats"][2]["notes"][0]["string"] = 4;
    changed.clear();
    EXPECT_FALSE(assignStringsForDuration(t["measures"], changed, 1, 1, 0, 0, compiledTrack(), 24, string));
    EXPECT_TRUE(changed.empty());
}

TEST(PianoRollStrings, GraceFretLimitsTheMove)
{
    // A G3 on string 3 and a new E4 on string 3 with a grace note at fret 2: string 1 (fret 0) and
    // string 2 would push the grace fret below 0, so the note goes to string 4 and the grace moves along.
    json grace = zoza::templateFor("GraceEffect");
    grace["fret"] = 2;
    grace["isDead"] = false;
    json withGrace = note(3, 9);
    withGrace["effect"]["grace"] = grace;

    for (const bool hasGrace : {false, true}) {
        json t = music::track();
        music::addMeasure(t, {beat(4, {note(3, 0)})}, {beat(4, {hasGrace ? withGrace : note(3, 9)})});
        music::retime(t);
        std::map<int, json> changed;
        int string = -1;
        ASSERT_TRUE(
            assignStringsForDuration(t["measures"], changed, 0, 1, 0, 0, compiledTrack(), 24, string));
        EXPECT_EQ(string, hasGrace ? 4 : 1);
        if (hasGrace) {
            EXPECT_EQ(editedNote(changed)["effect"]["grace"]["fret"], 7);
        }
    }
}

TEST(PianoRollStrings, BanjoFifthStringIgnoresTheCapo)
{
    // Open G banjo under a capo at 2: the short string's open note sounds 67, not 69, so
    // strings 2 and 3 tie at cost 40 and the lower string number wins (fret 8).
    const std::vector<int> banjo = {62, 59, 55, 50, 67};
    json t = music::track(banjo);
    music::addMeasure(t, {beat(4, {note(5, 0)})}, {beat(4, {note(5, 0)})});
    music::retime(t);
    std::map<int, json> changed;
    int string = -1;
    ASSERT_TRUE(assignStringsForDuration(t["measures"], changed, 0, 1, 0, 0, compiledTrack(banjo, 2, true),
                                         24, string));
    EXPECT_EQ(string, 2);
    EXPECT_EQ(editedNote(changed)["value"], 8);
}

TEST(PianoRollStrings, Refusals)
{
    const json measures = chordWithEdit(note(2, 1));
    std::map<int, json> changed;
    int string = -1;
    EXPECT_FALSE(assignStringsForDuration(measures, changed, 0, 1, 0, 5, compiledTrack(), 24, string));
    EXPECT_FALSE(assignStringsForDuration(measures, changed, 3, 0, 0, 0, compiledTrack(), 24, string));

    json badString = measures;
    badString[0]["voices"][0]["beats"][0]["notes"][0]["string"] = 7;
    EXPECT_FALSE(assignStringsForDuration(badString, changed, 0, 1, 0, 0, compiledTrack(), 24, string));

    json silent = measures;
    silent[0]["voices"][0]["beats"][0]["notes"][0]["durationPercent"] = 0.0;
    EXPECT_FALSE(assignStringsForDuration(silent, changed, 0, 1, 0, 0, compiledTrack(), 24, string));
    EXPECT_EQ(string, -1);
    EXPECT_TRUE(changed.empty());
}

TEST(PianoRollStrings, ReadsWorkingCopies)
{
    // The working copy has moved the chord's C4 away; the new note no longer collides.
    const json measures = chordWithEdit(note(2, 1));
    std::map<int, json> changed;
    changed[0] = measures[0];
    changed[0]["voices"][0]["beats"][0]["notes"][1] = note(5, 15);
    const json before = changed[0];
    int string = -1;
    ASSERT_TRUE(assignStringsForDuration(measures, changed, 0, 1, 0, 0, compiledTrack(), 24, string));
    EXPECT_EQ(string, 2);
    EXPECT_EQ(changed[0], before);
}

TEST(PianoRollStrings, CompiledBarsGiveTheDocumentsAnswer)
{
    // Measures without a working copy are read from the track's compiled
    // bars when it has them: every case must come out as from the document
    // alone, working copies still winning over the compiled bars.
    json tied = music::track();
    music::addMeasure(tied, {beat(2), beat(4), beat(4, {note(2, 1)})});
    music::addMeasure(tied, {beat(4, {note(2, 1, 2)})}, {beat(4, {note(2, 7, 3)})});
    json graced = music::track();
    json withGrace = note(3, 9);
    withGrace["effect"]["grace"] = zoza::templateFor("GraceEffect");
    withGrace["effect"]["grace"]["fret"] = 2;
    withGrace["effect"]["grace"]["isDead"] = false;
    music::addMeasure(graced, {beat(4, {note(3, 0)})}, {beat(4, {withGrace})});
    music::addMeasure(graced, {beat(1, {note(1, 0)})});
    json chord = music::track();
    music::addMeasure(chord, {beat(4, {note(1, 0), note(2, 1), note(3, 0)})}, {beat(4, {note(2, 1)})});
    music::addMeasure(chord, {beat(2, {note(2, 1)}), beat(2, {note(4, 2)})}, {beat(1, {note(2, 3)})});

    struct Case
    {
        const char* name;
        const json* track;
        int measure, voice, beat, note, maxFret;
        bool workingCopy; // measure 0's chord C4 moved away in a working copy
    };
    const Case cases[] = {
        {"tie chain", &tied, 1, 1, 0, 0, 24, false},
        {"grace", &graced, 0, 1, 0, 0, 24, false},
        {"edited note moves", &chord, 0, 1, 0, 0, 24, false},
        {"chord note moves", &chord, 0, 1, 0, 0, 5, false},
        {"refused", &chord, 0, 1, 0, 0, 1, false},
        {"second bar", &chord, 1, 1, 0, 0, 24, false},
        {"working copy", &chord, 0, 1, 0, 0, 24, true},
    };
    for (const Case& c : cases) {
        const zoza::Score score = music::compile({*c.track});
        const json& measures = score.document["song"]["tracks"][0]["measures"];
        ASSERT_EQ(score.tracks[0].bars.size(), measures.size()) << c.name;
        std::map<int, json> seeded;
        if (c.workingCopy) {
            seeded[0] = measures[0];
            seeded[0]["voices"][0]["beats"][0]["notes"][1] = note(5, 15);
        }
        std::map<int, json> fromDocument = seeded;
        std::map<int, json> fromBars = seeded;
        int documentString = -1;
        int barsString = -1;
        const bool documentResult = assignStringsForDuration(measures, fromDocument, c.measure, c.voice, c.beat,
                                                             c.note, compiledTrack(), c.maxFret, documentString);
        const bool barsResult = assignStringsForDuration(measures, fromBars, c.measure, c.voice, c.beat, c.note,
                                                         score.tracks[0], c.maxFret, barsString);
        EXPECT_EQ(barsResult, documentResult) << c.name;
        EXPECT_EQ(barsString, documentString) << c.name;
        EXPECT_EQ(fromBars, fromDocument) << c.name;
    }
}
