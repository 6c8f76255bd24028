/*
 * Checks that notes keep their sounding pitch when a track's strings or offset change. Each test
 * builds an old track, makes a copy with only the tuning replaced, and passes both to
 * preserveTuningPitches, which takes the pitches from the old track and rewrites strings and frets
 * in the copy. The pitch of a note is its string's pitch plus the track's offset plus the fret.
 * The two flags choose what happens to a note that has no place: the first lets it be removed, the
 * second lets it move by an octave; with neither, the call returns false and the copy stays as it
 * was.
 */
#include "retuning.h"

#include <gtest/gtest.h>

using json = zoza::Json;
using zoza::editing::preserveTuningPitches;

namespace {

// Strings are numbered from 1 in the order given, so pitches[5] belongs to string 6.
json stringsOf(const std::vector<int>& pitches)
{
    json strings = json::array();
    for (std::size_t i = 0; i < pitches.size(); ++i)
        strings.push_back({{"number", int(i) + 1}, {"value", pitches[i]}});
    return strings;
}

// The type value is 1 for an ordinary note, 2 for a tied one and 3 for a dead one in these tests.
json note(int string, int fret, int type = 1)
{
    return {{"string", string}, {"value", fret}, {"type", {{"$enum", "NoteType"}, {"value", type}}},
            {"effect", {{"grace", nullptr}, {"trill", nullptr}}}};
}

json beat(int start, json notes)
{
    return {{"start", start}, {"notes", std::move(notes)}, {"status", {{"$enum", "BeatStatus"}, {"value", 1}}}};
}

// A track with one measure; voices are lists of beats.
json track(const std::vector<int>& pitches, json voice0, json voice1 = json::array(), int offset = 0)
{
    return {{"strings", stringsOf(pitches)},
            {"offset", offset},
            {"measures", json::array({{{"voices", json::array({{{"beats", std::move(voice0)}},
                                                                {{"beats", std::move(voice1)}}})}}})}};
}

// Open pitches from string 1 down to string 6; a note on string 6 at fret 3 sounds 40 + 3 = 43.
const std::vector<int> standard = {64, 59, 55, 50, 45, 40};

json& noteAt(json& t, int voice, int beatIndex, int noteIndex)
{
    return t["measures"][0]["voices"][voice]["beats"][beatIndex]["notes"][noteIndex];
}

// Leaves the notes with their old strings and frets, which is the state preserveTuningPitches has
// to correct.
json retuned(const json& old, const std::vector<int>& pitches, int offset = 0)
{
    json t = old;
    t["strings"] = stringsOf(pitches);
    t["offset"] = offset;
    return t;
}

} // namespace

TEST(PreserveTuningPitches, LoweredSixthString)
{
    const json old = track(standard, json::array({beat(960, {note(6, 0)}), beat(1920, {note(6, 3)})}));
    json t = retuned(old, {64, 59, 55, 50, 45, 38});
    // The sixth string drops from 40 to 38, so pitch 40 needs fret 2 and pitch 43 needs fret 5.
    ASSERT_TRUE(preserveTuningPitches(old, t, false, false));
    EXPECT_EQ(noteAt(t, 0, 0, 0)["string"], 6);
    EXPECT_EQ(noteAt(t, 0, 0, 0)["value"], 2);
    EXPECT_EQ(noteAt(t, 0, 1, 0)["value"], 5);
}

TEST(PreserveTuningPitches, UnplayableNoteByMode)
{
    const json old = track(standard, json::array({beat(960, {note(6, 0)})}));
    // Pitch 40 is now below every open string, the lowest being 41, so it cannot be played at its
    // own pitch.
    const json raised = retuned(old, {64, 59, 55, 50, 45, 41});

    json strict = raised;
    EXPECT_FALSE(preserveTuningPitches(old, strict, false, false));
    EXPECT_EQ(strict, raised); // unchanged

    json removal = raised;
    EXPECT_TRUE(preserveTuningPitches(old, removal, true, false));
    EXPECT_TRUE(removal["measures"][0]["voices"][0]["beats"][0]["notes"].empty());
    // Removing the last note also changes the beat's status from 1 to 2.
    EXPECT_EQ(removal["measures"][0]["voices"][0]["beats"][0]["status"]["value"], 2);

    // The octave is used whether or not removal is allowed too: 40 + 12 = 52, and 52 - 41 = 11 on
    // the same string.
    for (bool both : {false, true}) {
        json octave = raised;
        EXPECT_TRUE(preserveTuningPitches(old, octave, both, true));
        EXPECT_EQ(noteAt(octave, 0, 0, 0)["string"], 6);
        EXPECT_EQ(noteAt(octave, 0, 0, 0)["value"], 11); // 52 on a string of 41
    }
}

// The notes are placed in the track itself: a note that fails leaves the
// notes placed before it as they were too.
TEST(PreserveTuningPitches, AFailureAfterPlacedNotesLeavesThemAsTheyWere)
{
    // The order matters: the first beat's 43 still fits at fret 2, and only the second beat's 40
    // fails, after a note has been placed.
    const json old = track(standard, json::array({beat(960, {note(6, 3)}), beat(1920, {note(6, 0)})}));
    const json raised = retuned(old, {64, 59, 55, 50, 45, 41});
    json t = raised;
    EXPECT_FALSE(preserveTuningPitches(old, t, false, false));
    EXPECT_EQ(t, raised);
    // The failed call left the track unchanged, so the same object can serve for the second mode.
    ASSERT_TRUE(preserveTuningPitches(old, t, true, false));
    EXPECT_EQ(noteAt(t, 0, 0, 0)["value"], 2); // 43 on a string of 41
    EXPECT_TRUE(t["measures"][0]["voices"][0]["beats"][1]["notes"].empty());
}

TEST(PreserveTuningPitches, CapoMovesNotesOffNegativeFrets)
{
    const json old = track(standard, json::array({beat(960, {note(1, 5), note(2, 1)})}));
    // The strings stay the same, but the offset of 2 raises the open pitches to 66, 61, 57, 52, 47
    // and 42.
    json t = retuned(old, standard, 2);
    ASSERT_TRUE(preserveTuningPitches(old, t, false, false));
    EXPECT_EQ(noteAt(t, 0, 0, 0)["value"], 3); // string 1: 69 - 66
    EXPECT_EQ(noteAt(t, 0, 0, 1)["string"], 3); // 60 no longer fits string 2 (61)
    EXPECT_EQ(noteAt(t, 0, 0, 1)["value"], 3);
}

TEST(PreserveTuningPitches, TiesFollowTheirOriginOrFail)
{
    // The second note is tied to the first and has the same string and fret, so it must end where
    // its origin ends.
    json old = track(standard, json::array({beat(960, {note(6, 0)}), beat(1920, {note(6, 0, 2)})}));
    json t = retuned(old, {64, 59, 55, 50, 45, 38});
    ASSERT_TRUE(preserveTuningPitches(old, t, false, false));
    EXPECT_EQ(noteAt(t, 0, 1, 0)["string"], 6);
    EXPECT_EQ(noteAt(t, 0, 1, 0)["value"], 2);

    json gone = retuned(old, {64, 59, 55, 50, 45, 41});
    EXPECT_FALSE(preserveTuningPitches(old, gone, false, false));
    EXPECT_TRUE(preserveTuningPitches(old, gone, true, false));
    // With the origin removed, the tied note has nothing to continue and is removed as well.
    EXPECT_TRUE(gone["measures"][0]["voices"][0]["beats"][1]["notes"].empty());
}

TEST(PreserveTuningPitches, DeadNotesGraceAndTrill)
{
    json dead = note(6, 7, 3);
    json graced = note(5, 2);
    graced["effect"]["grace"] = {{"fret", 4}, {"isDead", false}};
    graced["effect"]["trill"] = {{"fret", 3}};
    json deadGrace = note(4, 2);
    deadGrace["effect"]["grace"] = {{"fret", 9}, {"isDead", true}};
    const json old = track(standard, json::array({beat(960, {dead, graced, deadGrace})}));
    // Strings 5 and 6 each drop by 2, so on string 5 the main, grace and trill frets all rise by
    // 2: 2 to 4, 4 to 6 and 3 to 5.
    json t = retuned(old, {64, 59, 55, 50, 43, 38});
    ASSERT_TRUE(preserveTuningPitches(old, t, false, false));
    // The notes went in on strings 6, 5 and 4 and come back sorted by string, so the dead note is
    // now at index 2.
    EXPECT_EQ(noteAt(t, 0, 0, 2)["string"], 6); // dead note keeps string and fret
    EXPECT_EQ(noteAt(t, 0, 0, 2)["value"], 7);
    const json& moved = noteAt(t, 0, 0, 1);
    EXPECT_EQ(moved["string"], 5);
    EXPECT_EQ(moved["value"], 4);
    EXPECT_EQ(moved["effect"]["grace"]["fret"], 6);
    EXPECT_EQ(moved["effect"]["trill"]["fret"], 5);
    EXPECT_EQ(noteAt(t, 0, 0, 0)["effect"]["grace"]["fret"], 9);

    // A dead note whose string no longer exists has no place.
    const json fourStrings = retuned(old, {64, 59, 55, 50});
    json tooFew = fourStrings;
    EXPECT_FALSE(preserveTuningPitches(old, tooFew, false, false));
}

// All three notes sound 55 at the same tick. The two in the first voice need separate strings,
// while the note in the second voice may use string 3 again.
TEST(PreserveTuningPitches, VoicesMayShareAStringOneVoiceMayNot)
{
    const json old = track(standard, json::array({beat(960, {note(3, 0), note(4, 5)})}),
                           json::array({beat(960, {note(3, 0)})}));
    json t = retuned(old, standard);
    ASSERT_TRUE(preserveTuningPitches(old, t, false, false));
    EXPECT_EQ(noteAt(t, 0, 0, 0)["string"], 3);
    EXPECT_EQ(noteAt(t, 0, 0, 1)["string"], 4); // same pitch on another string of its voice
    EXPECT_EQ(noteAt(t, 1, 0, 0)["string"], 3);
}

TEST(PreserveTuningPitches, ManyNotesAtOneTickFailQuickly)
{
    // Forty notes of one voice on six strings: no placement exists, and the
    // answer must come without trying every assignment.
    json notes = json::array();
    for (int i = 0; i < 40; ++i)
        notes.push_back(note(1 + i % 6, 10));
    const json old = track(standard, json::array({beat(960, notes)}));
    // The tuning is unchanged, so the failure comes from the crowding alone.
    json t = retuned(old, standard);
    EXPECT_FALSE(preserveTuningPitches(old, t, false, false));
    EXPECT_TRUE(preserveTuningPitches(old, t, true, false));
    // One note per string is the most a voice can hold at a tick, so six of the forty remain.
    EXPECT_EQ(t["measures"][0]["voices"][0]["beats"][0]["notes"].size(), 6u);
}

TEST(PreserveTuningPitches, NotesAreSortedAndRestsKeepTheirStatus)
{
    json rest = beat(1920, json::array());
    // Status 0 on a beat that had no notes to begin with must survive; the change to 2 belongs to
    // beats emptied by removal.
    rest["status"]["value"] = 0;
    const json old = track(standard, json::array({beat(960, {note(6, 3), note(1, 0)}), rest}));
    json t = retuned(old, standard);
    ASSERT_TRUE(preserveTuningPitches(old, t, false, false));
    EXPECT_EQ(noteAt(t, 0, 0, 0)["string"], 1);
    EXPECT_EQ(noteAt(t, 0, 0, 1)["string"], 6);
    EXPECT_EQ(t["measures"][0]["voices"][0]["beats"][1]["status"]["value"], 0);
}

TEST(PreserveTuningPitches, OctaveModePrefersMovingStringsToOctaves)
{
    // Pitch 45 with the fifth string raised to 47 and the sixth at 40: string 6 fret 5
    // costs a change of string; an octave would cost far more.
    const json old = track(standard, json::array({beat(960, {note(5, 0)})}));
    // On string 5 the pitch would need fret 45 - 47 = -2, while string 6 gives 45 - 40 = 5. An
    // octave up, 57, would fit string 5 at fret 10, but the exact pitch wins although octaves are
    // allowed.
    json t = retuned(old, {64, 59, 55, 50, 47, 40});
    ASSERT_TRUE(preserveTuningPitches(old, t, false, true));
    EXPECT_EQ(noteAt(t, 0, 0, 0)["string"], 6);
    EXPECT_EQ(noteAt(t, 0, 0, 0)["value"], 5);
}
