/*
 * Tests for three piano roll helpers, run on small tracks built as JSON. A note's position is its
 * measure, beat and note index, while the voice is passed separately. Removal reads const measures
 * and puts its edits in a map keyed by measure index, which a later call can build on.
 */
#include "piano_roll_notes.h"

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::beat;
using music::json;
using music::note;
using zoza::pianoRoll::NotePosition;
using zoza::pianoRoll::removeNotes;
using zoza::pianoRoll::tieChain;

namespace {

using Chain = std::vector<NotePosition>;

} // namespace

TEST(PianoRollTieChain, FollowsTieNotesOnTheString)
{
    json t = music::track();
    // Bar 0: a note on string 2, tie notes in beats 1 and 3; beat 2 holds other strings only.
    music::addMeasure(t, {beat(4, {note(1, 0), note(2, 3)}), beat(4, {note(2, 3, 2)}), beat(4, {note(4, 2)}),
                          beat(4, {note(3, 1), note(2, 3, 2)})});
    // Bar 1: a tie note over the bar line, then a normal note that ends the chain before another tie.
    music::addMeasure(t, {beat(2, {note(2, 3, 2)}), beat(4, {note(2, 5)}), beat(4, {note(2, 5, 2)})});
    const json& m = t["measures"];

    // The search goes by string, so the note index changes from beat to beat. Beat 2 has nothing
    // on string 2 and is passed over; the normal note in bar 1, beat 1 ends the chain.
    EXPECT_EQ(tieChain(m, 0, 0, 0, 1), (Chain{{0, 0, 1}, {0, 1, 0}, {0, 3, 1}, {1, 0, 0}}));
    EXPECT_EQ(tieChain(m, 0, 0, 0, 0), (Chain{{0, 0, 0}})); // no continuation
    // The note that ended the chain above starts one of its own.
    EXPECT_EQ(tieChain(m, 1, 0, 1, 0), (Chain{{1, 1, 0}, {1, 2, 0}}));

    // Edits a copy because m refers into t. With string 0 even the start note is left out of the
    // result.
    json noString = t;
    noString["measures"][0]["voices"][0]["beats"][0]["notes"][0]["string"] = 0;
    EXPECT_TRUE(tieChain(noString["measures"], 0, 0, 0, 0).empty());
    // Columns are measure, voice, beat and note. The limits are one past the end: two measures,
    // four beats, two notes in beat 0.
    for (const auto& [measure, voice, beatIndex, noteIndex] : std::vector<std::array<int, 4>>{{-1, 0, 0, 0},
                                                                                              {2, 0, 0, 0},
                                                                                              {0, 2, 0, 0},
                                                                                              {0, 0, 4, 0},
                                                                                              {0, 0, 0, 2},
                                                                                              {0, 1, 0, 0},
                                                                                              {0, 0, -1, 0},
                                                                                              {0, 0, 0, -1}})
        EXPECT_TRUE(tieChain(m, measure, voice, beatIndex, noteIndex).empty())
            << measure << " " << voice << " " << beatIndex << " " << noteIndex;
}

TEST(PianoRollRemoveNotes, IntoWorkingCopies)
{
    json t = music::track();
    music::addMeasure(t, {beat(4, {note(1, 0), note(2, 1), note(3, 2)}), beat(2, {note(5, 3)})});
    music::addMeasure(t, {beat(1, {note(6, 0)})});
    // A copy, not a reference, so the comparison after the call can reveal a write.
    const json measures = t["measures"];
    std::map<int, json> changed;
    // Indexes count the notes before removal: taking 0 and 2 from the first beat leaves the old
    // note 1, on string 2. The last three positions don't exist and are ignored; measure 7 gets no
    // map entry.
    removeNotes(measures, changed, 0, {{0, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 5, 0}, {0, 0, 9}, {7, 0, 0}});

    EXPECT_EQ(measures, t["measures"]); // the track's measures are never written
    ASSERT_EQ(changed.size(), 1u);
    const json& beats = changed.at(0)["voices"][0]["beats"];
    ASSERT_EQ(beats[0]["notes"].size(), 1u);
    EXPECT_EQ(beats[0]["notes"][0]["string"], 2);
    EXPECT_EQ(beats[0]["status"]["value"], 1);
    EXPECT_TRUE(beats[1]["notes"].empty());
    EXPECT_EQ(beats[1]["status"]["value"], 2); // a rest of the same length
    EXPECT_EQ(beats[1]["duration"]["value"], 2);

    // A second call edits the existing copy; an out-of-range note still leaves a copy.
    removeNotes(measures, changed, 0, {{0, 0, 0}, {1, 0, 3}});
    // Note 0 is now the string 2 note, since positions are looked up in the working copy.
    EXPECT_TRUE(changed.at(0)["voices"][0]["beats"][0]["notes"].empty());
    EXPECT_EQ(changed.at(1), measures[1]);
}

TEST(PitchName, MidiPitches)
{
    // The octave is pitch / 12 - 1 and the remainder picks the name: 127 gives 10 - 1 = 9,
    // remainder 7, so G9.
    const std::pair<int, const char*> cases[] = {{60, "C4"}, {61, "C#4"}, {69, "A4"}, {11, "B-1"},
                                                 {0, "C-1"}, {127, "G9"}, {40, "E2"}};
    for (const auto& [pitch, name] : cases)
        EXPECT_EQ(zoza::pitchName(pitch), name) << pitch;
}
