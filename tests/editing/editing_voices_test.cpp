// Moving a note into the active voice, octave markings, note positions and
// the cursor keys, as document changes.

#include "editing_cursor.h"
#include "editing_fixture.h"
#include "editing_note_position.h"
#include "editing_voices.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

namespace {

using namespace editing_fixture;
using zoza::editing::Cursor;
using zoza::editing::CursorStep;
using zoza::editing::NotePlace;
using zoza::editing::RangeSelection;
using zoza::editing::VoiceNoteMove;

// The active voice is the cursor's, and the note comes from the other one. It has to be on the
// cursor string at the given tick, and that string must still be free in the active voice.
TEST(MoveVoiceNote, TakesTheOtherVoicesNoteAtTheCursorTick)
{
    // In the first row voice 0 ends at 1920 but the note sits at 2880, so a quarter rest fills the
    // gap and the note lands in beat 2. It takes the length of its source beat, an eighth, while
    // the note on string 4 stays behind. In the second row a beat already starts at 2880, so the
    // note joins it in string order, and the emptied source beat turns into a rest of the same
    // length.
    const struct
    {
        const char* name;
        const char* voice0;
        const char* voice1;
        int cursorVoice;
        long long tick;
        VoiceNoteMove::Kind kind;
        const char* expected0;
        const char* expected1;
        int targetBeat;
    } cases[] = {
        {"into a new beat after rests", "4:1=1", "2:r 8:3=5,4=7 8:r 4:r", 0, 2880, VoiceNoteMove::Kind::Measure,
         "4:1=1 4:r 8:3=5", "2:r 8:4=7 8:r 4:r", 2},
        {"the source beat becomes a rest", "2:r 2:2=2", "2:r 2:1=4", 0, 2880, VoiceNoteMove::Kind::Measure,
         "2:r 2:1=4,2=2", "2:r 2:r", 1},
        {"from voice 1 into voice 2", "2:1=3 2:r", "", 1, 960, VoiceNoteMove::Kind::Measure, "2:r 2:r", "2:1=3", 0},
        {"no note on the string there", "4:r", "4:2=2", 0, 960, VoiceNoteMove::Kind::Nothing, "", "", 0},
        {"the string is taken", "4:1=7", "4:1=2", 0, 960, VoiceNoteMove::Kind::Occupied, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice0);
        setVoice(document, 0, 1, c.voice1);
        // The first row moves the note on string 3; the other rows use string 1.
        const int string = std::string(c.name) == "into a new beat after rests" ? 3 : 1;
        // The cursor beat is 0 in each row, even where the target is beat 1 or 2, so it is the
        // tick that picks the place.
        const VoiceNoteMove move = zoza::editing::moveNoteToActiveVoice(
            compiled(document), {0, 0, c.cursorVoice, 0, string}, c.tick);
        ASSERT_EQ(move.kind, c.kind);
        // Nothing and Occupied carry no changed bar to compare.
        if (c.kind != VoiceNoteMove::Kind::Measure)
            continue;
        EXPECT_EQ(voiceText(move.after, 0), c.expected0);
        EXPECT_EQ(voiceText(move.after, 1), c.expected1);
        // The index counts in the active voice after the change, including rests added to reach
        // the tick.
        EXPECT_EQ(move.targetBeat, c.targetBeat);
        EXPECT_EQ(move.before, measure(document, 0));
    }
}

// A marking is a toggle by value: the same value clears the beat to 0, and another value replaces
// the old one. The result is a local document, from which the changed bar is read.
TEST(OctaveMarking, TogglesOnTheCursorBeatOrTheSelection)
{
    const auto marks = [](const json& local, int bar) {
        std::vector<int> result;
        const json measureObject = localMeasure(local, bar);
        for (const json& beat : measureObject[doc::measure::voices][0][doc::voice::beats])
            result.push_back(beat[doc::beat::octave][doc::enumeration::value].get<int>());
        return result;
    };
    json document = score();
    setVoice(document, 0, 0, "4:1=1 4:1=2 4:e 4:1=3 4:r");
    const RangeSelection none;
    const auto once = zoza::editing::octaveMarking(document, {0, 0, 0, 1, 1}, none, 1);
    ASSERT_TRUE(once);
    EXPECT_EQ(marks(*once, 0), (std::vector<int>{0, 1, 0, 0, 0}));

    // The second and third calls need a beat that is already marked, so the first result is put
    // into a copy of the score.
    json marked = document;
    measure(marked, 0) = localMeasure(*once, 0);
    const auto twice = zoza::editing::octaveMarking(marked, {0, 0, 0, 1, 1}, none, 1);
    EXPECT_EQ(marks(*twice, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    const auto other = zoza::editing::octaveMarking(marked, {0, 0, 0, 1, 1}, none, 4);
    EXPECT_EQ(marks(*other, 0), (std::vector<int>{0, 4, 0, 0, 0}));

    // A selection where some beats are marked: all marked, the empty beat not.
    const auto selected =
        zoza::editing::octaveMarking(marked, {0, 0, 0, 0, 1}, rangeSelection(0, 960, 0, 2880), 1);
    EXPECT_EQ(marks(*selected, 0), (std::vector<int>{1, 1, 0, 1, 0}));
    EXPECT_TRUE(zoza::editing::hasOctaveMark(localMeasure(*selected, 0)[doc::measure::voices][0][doc::voice::beats][0],
                                             1));
    // Past the last beat, without a selection, there is no target.
    EXPECT_FALSE(zoza::editing::octaveMarking(document, {0, 0, 0, 5, 1}, none, 1));
}

// Moving up goes to a lower string number and keeps the pitch, so the fret changes by the interval
// between the open strings. Transposing keeps the string and changes the fret by one. An empty
// optional means the note stays where it is.
TEST(NotePosition, TargetOfTheNoteUnderTheCursor)
{
    // Fret 5 on string 2 sounds like open string 1 and like fret 9 on string 3, because the open
    // strings are 5 and 4 semitones apart. A string taken in either voice is skipped: fret 14 on
    // string 4 would be fret 9 on string 3, and goes on to fret 5 on string 2. A fret outside 0 to
    // 24 gives no target: fret 2 on string 2 would be -3 on string 1, and fret 20 on string 5
    // would be 25 on string 6.
    const struct
    {
        const char* name;
        const char* voice0;
        const char* voice1;
        int string;
        const char* id;
        std::optional<NotePlace> target;
    } cases[] = {
        {"up keeps the pitch", "4:2=5", "", 2, "Note_MoveUp", NotePlace{1, 0}},
        {"down keeps the pitch", "4:2=5", "", 2, "Note_MoveDown", NotePlace{3, 9}},
        {"string 1 cannot go up", "4:1=5", "", 1, "Note_MoveUp", std::nullopt},
        {"the last string cannot go down", "4:6=5", "", 6, "Note_MoveDown", std::nullopt},
        {"past a taken string", "4:3=2,4=14", "", 4, "Note_MoveUp", NotePlace{2, 5}},
        {"past a string of the other voice", "4:4=14", "4:3=0", 4, "Note_MoveUp", NotePlace{2, 5}},
        {"past a negative fret", "4:2=2", "", 2, "Note_MoveUp", std::nullopt},
        {"past a fret above the fret count", "4:5=20", "", 5, "Note_MoveDown", std::nullopt},
        {"raise", "4:3=3", "", 3, "Note_TransposeUpSemitone", NotePlace{3, 4}},
        {"lower fret 0", "4:3=0", "", 3, "Note_TransposeDownSemitone", std::nullopt},
        {"raise the last fret", "4:3=24", "", 3, "Note_TransposeUpSemitone", std::nullopt},
        {"a tie does not move", "4:3=3~", "", 3, "Note_TransposeUpSemitone", std::nullopt},
        {"a dead note does not move", "4:3=3x", "", 3, "Note_MoveUp", std::nullopt},
        {"no note on the string", "4:3=3", "", 2, "Note_MoveUp", std::nullopt},
        {"another action", "4:3=3", "", 3, "Note_Tie", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice0);
        setVoice(document, 0, 1, c.voice1);
        EXPECT_EQ(zoza::editing::notePositionTarget(compiled(document), {0, 0, 0, 0, c.string}, c.id), c.target);
    }
    // A percussion track gives no target, neither on its note nor at the insertion point behind
    // it.
    json drums = score();
    drums[doc::document::song][doc::song::tracks][0][doc::track::isPercussionTrack] = true;
    setVoice(drums, 0, 0, "4:3=38");
    EXPECT_FALSE(zoza::editing::notePositionTarget(compiled(drums), {0, 0, 0, 0, 3}, "Note_TransposeUpSemitone"));
    EXPECT_FALSE(zoza::editing::notePositionTarget(compiled(drums), {0, 0, 0, 1, 3}, "Note_TransposeUpSemitone"));
}

// The moved note must be placed by string number and not left at its old index. Fret 7 on string 3
// becomes fret 3 on string 2, and open string 1 becomes fret 5 on string 2, still ahead of string
// 3.
TEST(NotePosition, TheMovedNoteKeepsTheBeatInStringOrder)
{
    json document = score();
    setVoice(document, 0, 0, "4:1=0,3=7");
    const auto move = zoza::editing::moveNoteAtCursor(compiled(document), {0, 0, 0, 0, 3}, "Note_MoveUp");
    ASSERT_TRUE(move);
    EXPECT_EQ(voiceText(move->after, 0), "4:1=0,2=3");
    EXPECT_EQ(move->oldString, 3);
    EXPECT_EQ(move->newString, 2);
    const auto down = zoza::editing::moveNoteAtCursor(compiled(document), {0, 0, 0, 0, 1}, "Note_MoveDown");
    ASSERT_TRUE(down);
    EXPECT_EQ(voiceText(down->after, 0), "4:2=5,3=7");
}

// The selection is changed as a unit. Tied and dead notes inside it stay as they are, and one
// normal note without a target cancels the change for the others too.
TEST(NotePosition, ASelectionMovesEveryNoteByOneOrNothing)
{
    const struct
    {
        const char* name;
        const char* voice0;
        const char* voice1;
        bool wholeBars;
        const char* id;
        const char* expected0; // null: nothing committed
        const char* expected1;
    } cases[] = {
        {"raise every normal note", "4:1=1,2=2~ 4:3=3x 2:r", "1:6=0", false, "Note_TransposeUpSemitone",
         "4:1=2,2=2~ 4:3=3x 2:r", "1:6=0"},
        {"whole bars move both voices", "4:1=1 2.:r", "1:6=3", true, "Note_TransposeDownSemitone",
         "4:1=0 2.:r", "1:6=2"},
        {"a note that cannot move stops everything", "4:3=5 4:1=1 2:r", "", false, "Note_MoveUp", nullptr, ""},
        {"every note one string down", "4:2=5,3=1 2.:r", "", false, "Note_MoveDown", "4:3=9,4=6 2.:r", ""},
        {"onto a dead note's string", "4:2=5,3=1x 2.:r", "", false, "Note_MoveDown", nullptr, ""},
        {"onto the other voice's string", "4:2=5 2.:r", "4:3=2 2.:r", false, "Note_MoveDown", nullptr, ""},
        {"only rests", "4:r 2.:r", "", false, "Note_MoveDown", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice0);
        setVoice(document, 0, 1, c.voice1);
        const auto local = zoza::editing::moveSelectedNotes(
            compiled(document), {0, 0, 0, 0, 1}, rangeSelection(0, 960, 0, 1920, c.wholeBars), c.id);
        if (!c.expected0) {
            EXPECT_FALSE(local);
            continue;
        }
        ASSERT_TRUE(local);
        EXPECT_EQ(voiceText(localMeasure(*local, 0), 0), c.expected0);
        EXPECT_EQ(voiceText(localMeasure(*local, 0), 1), c.expected1);
    }
}

// On the strings the cursor stops at 1 and 6, while on the staff it wraps between steps 42 and 26.
// The last argument is true for up.
TEST(CursorKeys, UpAndDownWalkTheStringsOrTheStaff)
{
    json document = score();
    const zoza::Score s = compiled(document);
    EXPECT_EQ(zoza::editing::moveCursorVertically(s, {0, 0, 0, 0, 1}, {}, true).string, 1);
    EXPECT_EQ(zoza::editing::moveCursorVertically(s, {0, 0, 0, 0, 6}, {}, false).string, 6);
    EXPECT_EQ(zoza::editing::moveCursorVertically(s, {0, 0, 0, 0, 3}, {}, true).string, 2);
    zoza::editing::StaffCursor staff;
    staff.onStaff = true;
    staff.onNote = true;
    staff.step = 42;
    // Leaving the note clears its flag, and the string is kept although the cursor moves on the
    // staff.
    const auto wrapped = zoza::editing::moveCursorVertically(s, {0, 0, 0, 0, 3}, staff, true);
    EXPECT_EQ(wrapped.staff.step, 26);
    EXPECT_FALSE(wrapped.staff.onNote);
    EXPECT_EQ(wrapped.string, 3);
    staff.step = 26;
    EXPECT_EQ(zoza::editing::moveCursorVertically(s, {0, 0, 0, 0, 3}, staff, false).staff.step, 42);

    // In G major the F (step 31: (31 mod 7) = 3) takes a sharp.
    json key = score();
    // The first number is the count of sharps, so 1 stands for G major.
    key[doc::document::song][doc::song::measureHeaders][0][doc::measureHeader::keySignature][doc::enumeration::value] = json::array({1, 0});
    staff.step = 30;
    EXPECT_EQ(zoza::editing::moveCursorVertically(compiled(key), {0, 0, 0, 0, 3}, staff, true).staff.accidental, 1);
    // Down from 30 leads to 29, and 29 mod 7 = 1 is D, which has no sharp in this key.
    EXPECT_EQ(zoza::editing::moveCursorVertically(compiled(key), {0, 0, 0, 0, 3}, staff, false).staff.accidental, 0);
}

// What a key to the right does depends on whether the bar is full, whether the cursor is on a beat
// or behind the last one, and whether another bar follows.
TEST(CursorKeys, LeftAndRightWalkTheVoiceAndExtendTheScore)
{
    using K = CursorStep::Kind;
    // Left into the previous bar lands on its last beat, not on the insertion point behind it. A
    // quarter rest after a dotted half fills the bar, so the cursor goes on to beat 0 of the next
    // bar, and a bar is appended only if there is none. In a bar that is already full, right on
    // the last beat adds no rest: it moves on, or asks for a new bar at the end of the score.
    const struct
    {
        const char* name;
        const char* bar1;
        const char* bar2; // null: a one-bar score
        int bar;
        int beat;
        int key;
        K kind;
        int toBar;
        int toBeat;
        const char* measureAfter; // AddBeat: the voice afterwards
        bool appendsBar;
    } cases[] = {
        {"left on the first beat of the score", "4:1=1", nullptr, 0, 0, Qt::Key_Left, K::Move, 0, 0, "", false},
        {"left into the previous bar", "4:1=1 4:r", "1:r", 1, 0, Qt::Key_Left, K::Move, 0, 1, "", false},
        {"left into an empty previous bar", "", "1:r", 1, 0, Qt::Key_Left, K::Move, 0, 0, "", false},
        {"right to the insertion point", "4:1=1", nullptr, 0, 0, Qt::Key_Right, K::Move, 0, 1, "", false},
        {"right at the insertion point adds a rest", "4:1=1", nullptr, 0, 1, Qt::Key_Right, K::AddBeat, 0, 2,
         "4:1=1 4:r", false},
        {"return acts as right", "4:1=1", nullptr, 0, 1, Qt::Key_Return, K::AddBeat, 0, 2, "4:1=1 4:r", false},
        {"right on an empty beat replaces it", "4:1=1 8:e", nullptr, 0, 1, Qt::Key_Enter, K::AddBeat, 0, 2,
         "4:1=1 4:r", false},
        {"a rest completing the last bar adds a bar", "2.:1=1", nullptr, 0, 1, Qt::Key_Right, K::AddBeat, 1, 0,
         "2.:1=1 4:r", true},
        {"a rest completing a bar goes on", "2.:1=1", "1:r", 0, 1, Qt::Key_Right, K::AddBeat, 1, 0,
         "2.:1=1 4:r", false},
        {"right on the last beat of a full bar", "2:1=1 2:r", "1:r", 0, 1, Qt::Key_Right, K::Move, 1, 0, "", false},
        {"right on the last beat of the full last bar", "2:1=1 2:r", nullptr, 0, 1, Qt::Key_Right,
         K::InsertBarAfter, 0, 0, "", false},
        {"right within a full bar", "2:1=1 2:r", nullptr, 0, 0, Qt::Key_Right, K::Move, 0, 1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score(c.bar2 ? 2 : 1);
        setVoice(document, 0, 0, c.bar1);
        if (c.bar2)
            setVoice(document, 1, 0, c.bar2);
        // This is the entry duration, the length of an added rest. It also replaces an empty
        // eighth by a quarter rest.
        const json quarter = zoza::templateFor("Duration");
        const CursorStep step =
            zoza::editing::stepCursor(compiled(document), {0, c.bar, 0, c.beat, 2}, c.key, quarter);
        ASSERT_EQ(step.kind, c.kind);
        // For InsertBarAfter the kind alone is checked, so the target numbers in that row are not
        // used.
        if (c.kind == K::Move) {
            EXPECT_EQ(step.bar, c.toBar);
            EXPECT_EQ(step.beat, c.toBeat);
        } else if (c.kind == K::AddBeat) {
            EXPECT_EQ(voiceText(step.measure, 0), c.measureAfter);
            // The cursor after the step keeps its string, 2, also when it changes bars.
            EXPECT_EQ(step.after, (Cursor{0, c.toBar, 0, c.toBeat, 2}));
            EXPECT_EQ(step.appendsBar, c.appendsBar);
        }
    }
}

} // namespace
