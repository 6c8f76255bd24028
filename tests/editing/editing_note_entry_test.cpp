// Keyboard note entry as document changes: frets and the two-digit window,
// pitch placement, ghost and dead notes, deleting notes and selected beats,
// the duration keys and the cursor keys.

#include "editing_cursor.h"
#include "editing_fixture.h"
#include "editing_note_entry.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

namespace {

using namespace editing_fixture;
using zoza::editing::Cursor;
using zoza::editing::EntryState;
using zoza::editing::NoteEdit;
using zoza::editing::RangeSelection;
using zoza::editing::StaffCursor;

// The duration comes from the document template, which makes new beats quarters in these tests.
// The other fields keep their defaults until a test sets them.
EntryState entryState()
{
    EntryState state;
    state.duration = zoza::templateFor("Duration");
    return state;
}

// One key press with the state before and after it. The expected text is compared only when the
// edit is of kind Measure; for the other kinds the kind and the pending digit are the whole check.
struct EntryCase
{
    const char* name;
    const char* voice;      // voice 0 of bar 0 before
    // An index equal to the number of beats is the insertion point after the last beat.
    int beat;               // cursor beat
    int string;             // cursor string
    int key;
    // -1 means that no digit is waiting, both here and in the value expected afterwards.
    int pending = -1;       // pending fret digit
    long long age = -1;     // ms since that digit
    NoteEdit::Kind kind = NoteEdit::Kind::Measure;
    const char* expected = ""; // voice 0 afterwards (Measure)
    int pendingAfter = -1;
};

TEST(KeyboardEntry, KeysChangeTheNoteAtTheCursor)
{
    using K = NoteEdit::Kind;
    // A second digit joins the first while the age is below 900 ms: 1 then 2 gives fret 12 at 899
    // ms, but plain 2 at 900 ms. On string 6 (pitch 40), 9 then 9 would be fret 99 and pitch 139,
    // above 127, so the second 9 starts a new fret. A lone digit stays pending, while a completed
    // pair, X, O and the delete keys leave -1. X on a rest takes its fret from the earlier note on
    // the same string, or 0 when there is none.
    const EntryCase cases[] = {
        {"digit at the insertion point appends a beat", "", 0, 1, Qt::Key_5, -1, -1, K::Measure, "4:1=5", 5},
        {"digit after the last beat", "4:2=3", 1, 1, Qt::Key_7, -1, -1, K::Measure, "4:2=3 4:1=7", 7},
        {"digit replaces the fret on the string", "4:1=5,2=3", 0, 2, Qt::Key_0, -1, -1, K::Measure, "4:1=5,2=0", 0},
        {"digit adds a note in string order", "4:1=5,3=3", 0, 2, Qt::Key_1, -1, -1, K::Measure, "4:1=5,2=1,3=3", 1},
        {"digit on a rest makes it a note", "4:r", 0, 4, Qt::Key_2, -1, -1, K::Measure, "4:4=2", 2},
        {"second digit in the window", "4:1=1", 0, 1, Qt::Key_2, 1, 500, K::Measure, "4:1=12", -1},
        {"second digit at the window's end", "4:1=1", 0, 1, Qt::Key_2, 1, 899, K::Measure, "4:1=12", -1},
        {"second digit after the window", "4:1=1", 0, 1, Qt::Key_2, 1, 900, K::Measure, "4:1=2", 2},
        {"two digits past the highest pitch", "4:6=9", 0, 6, Qt::Key_9, 9, 100, K::Measure, "4:6=9", 9},
        {"a tie becomes a normal note", "4:1=3 4:1=3~", 1, 1, Qt::Key_4, -1, -1, K::Measure, "4:1=3 4:1=4", 4},
        {"dead note from the earlier fret", "4:1=5 4:r", 1, 1, Qt::Key_X, 3, 10, K::Measure, "4:1=5 4:1=5x", -1},
        {"dead note again is normal", "4:1=5x", 0, 1, Qt::Key_X, -1, -1, K::Measure, "4:1=5", -1},
        {"dead note without an earlier note", "4:2=7", 0, 1, Qt::Key_X, -1, -1, K::Measure, "4:1=0x,2=7", -1},
        {"ghost note on a new note", "4:r", 0, 3, Qt::Key_O, 1, 10, K::Measure, "4:3=0g", -1},
        {"ghost note off", "4:3=2g", 0, 3, Qt::Key_O, -1, -1, K::Measure, "4:3=2", -1},
        {"delete on a beat without notes deletes the beat", "4:r 4:1=1", 0, 1, Qt::Key_Delete, -1, -1,
         K::DeleteBeat, "", -1},
        {"delete on an empty string", "4:1=1", 0, 2, Qt::Key_Backspace, 4, 10, K::Nothing, "", -1},
        {"delete after the last beat", "4:1=1", 1, 1, Qt::Key_Delete, -1, -1, K::Nothing, "", -1},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice);
        // The score is compiled from a copy, so the document still holds the old measure for the
        // comparison with the edit's before value.
        const zoza::Score compiledScore = compiled(document);
        EntryState state = entryState();
        state.pendingFretDigit = c.pending;
        state.pendingAgeMs = c.age;
        // The -1 after the cursor means no insertion tick, and the empty last argument is a staff
        // cursor that is not on the staff, so the key acts on the cursor's string.
        const NoteEdit edit =
            zoza::editing::editNoteAtCursor(compiledScore, {0, 0, 0, c.beat, c.string}, -1, c.key, state, {});
        EXPECT_EQ(edit.kind, c.kind);
        EXPECT_EQ(edit.pendingFretDigit, c.pendingAfter);
        if (c.kind == K::Measure) {
            EXPECT_EQ(voiceText(edit.after, 0), c.expected);
            // An edit of this kind carries the untouched measure next to the changed one.
            EXPECT_EQ(edit.before, measure(document, 0));
        }
    }
}

TEST(KeyboardEntry, LabelsAndTheDigitTimer)
{
    json document = score();
    setVoice(document, 0, 0, "4:1=5");
    const zoza::Score s = compiled(document);
    const EntryState state = entryState();
    const struct
    {
        int key;
        const char* label;
        bool timer;
    } cases[] = {{Qt::Key_3, "Enter fret", true}, {Qt::Key_O, "Ghost note", false}, {Qt::Key_X, "Dead note", false}};
    for (const auto& c : cases) {
        const NoteEdit edit = zoza::editing::editNoteAtCursor(s, {0, 0, 0, 0, 1}, -1, c.key, state, {});
        EXPECT_EQ(edit.label.toStdString(), c.label);
        // Only a digit can be continued by another digit, so only a digit starts the timer again.
        EXPECT_EQ(edit.restartDigitTimer, c.timer);
    }
}

TEST(KeyboardEntry, NewBeatsAndNotesUseTheEntryDurationAndVelocity)
{
    json document = score();
    setVoice(document, 0, 0, "4:1=1");
    const zoza::Score s = compiled(document);
    EntryState state = entryState();
    // Differs from the quarter already in the voice, so the result shows that the new beat takes
    // its length from the entry state and not from its neighbour.
    state.duration[doc::duration::value] = 8;
    state.velocity = 111;
    // Beat 1 is one past the only beat, so the digit appends a beat instead of changing one.
    const NoteEdit edit = zoza::editing::editNoteAtCursor(s, {0, 0, 0, 1, 2}, -1, Qt::Key_4, state, {});
    EXPECT_EQ(voiceText(edit.after, 0), "4:1=1 8:2=4");
    // The returned measure is already retimed: the new eighth starts at 960 + 960 = 1920, where
    // the quarter ends.
    EXPECT_EQ(starts(edit.after, 0), (std::vector<long long>{960, 1920}));
    const json& note = edit.after[doc::measure::voices][0][doc::voice::beats][1][doc::beat::notes][0];
    EXPECT_EQ(note[doc::note::velocity], 111);
}

TEST(KeyboardEntry, AnInsertionTickPlacesTheBeatWithRestsBeforeIt)
{
    json document = score();
    setVoice(document, 0, 0, "4:1=1");
    const zoza::Score s = compiled(document);
    // A click at the third quarter of the bar, past the voice's end.
    const NoteEdit edit = zoza::editing::editNoteAtCursor(s, {0, 0, 0, 1, 3}, 960 + 1920, Qt::Key_2, entryState(), {});
    // The voice ends at 1920 and the click is at 2880, so a quarter rest fills the 960 ticks
    // between them.
    EXPECT_EQ(voiceText(edit.after, 0), "4:1=1 4:r 4:3=2");
    // The filling rest takes index 1, the beat the cursor named, so the edit has to report the new
    // note's own index.
    EXPECT_EQ(edit.beat, 2);
    // The insertion tick is used up by this entry, so the next key goes by the beat cursor again.
    EXPECT_TRUE(edit.insertionCleared);
    // Deleting at an insertion tick does nothing.
    EXPECT_EQ(zoza::editing::editNoteAtCursor(s, {0, 0, 0, 1, 3}, 2880, Qt::Key_Delete, entryState(), {}).kind,
              NoteEdit::Kind::Nothing);
}

TEST(KeyboardEntry, GhostNotesLowerAccentedVelocitiesToAtLeastFifteen)
{
    // An accent takes 16 off the velocity and a heavy accent 32, with 15 as the lowest result: 95
    // - 16 = 79, 95 - 32 = 63, and 40 - 32 = 8 is raised to 15. The first row shows that the limit
    // also lifts a quiet note without an accent.
    const struct
    {
        int velocity;
        bool accent;
        bool heavy;
        int expected;
    } cases[] = {{10, false, false, 15}, {95, true, false, 79}, {95, false, true, 63}, {40, false, true, 15}};
    for (const auto& c : cases) {
        json document = score();
        setVoice(document, 0, 0, "4:1=5");
        // A reference into the document, so the values set through it are in place when the
        // document is compiled below.
        json& note = measure(document, 0)[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0];
        note[doc::note::velocity] = c.velocity;
        note[doc::note::effect][doc::noteEffect::accentuatedNote] = c.accent;
        note[doc::note::effect][doc::noteEffect::heavyAccentuatedNote] = c.heavy;
        const NoteEdit edit =
            zoza::editing::editNoteAtCursor(compiled(document), {0, 0, 0, 0, 1}, -1, Qt::Key_O, entryState(), {});
        const json& ghost = edit.after[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0];
        EXPECT_EQ(ghost[doc::note::velocity], c.expected);
        // Both accent flags are dropped when the note becomes a ghost note, since their effect has
        // been taken out of the velocity.
        EXPECT_EQ(ghost[doc::note::effect][doc::noteEffect::accentuatedNote], false);
        EXPECT_EQ(ghost[doc::note::effect][doc::noteEffect::heavyAccentuatedNote], false);
        EXPECT_EQ(ghost[doc::note::effect][doc::noteEffect::ghostNote], true);
    }
}

TEST(KeyboardEntry, PercussionFretsGoUpToNinetyNine)
{
    json document = score();
    // Set before the score is compiled, so that the compiled track is a percussion track.
    document[doc::document::song][doc::song::tracks][0][doc::track::isPercussionTrack] = true;
    setVoice(document, 0, 0, "4:1=3");
    const zoza::Score s = compiled(document);
    EntryState state = entryState();
    // A 3 typed 200 ms ago is still inside the window, so the 8 makes 3 * 10 + 8 = 38.
    state.pendingFretDigit = 3;
    state.pendingAgeMs = 200;
    EXPECT_EQ(voiceText(zoza::editing::editNoteAtCursor(s, {0, 0, 0, 0, 1}, -1, Qt::Key_8, state, {}).after, 0),
              "4:1=38");
}

TEST(KeyboardEntry, AFretAbovePitch127ChangesNothing)
{
    json document = score();
    setVoice(document, 0, 0, "4:1=5");
    EntryState state = entryState();
    // The override takes the place of the typed digit. Fret 64 on this string would be pitch 128,
    // one above the highest allowed.
    state.fretOverride = 64; // string 1 is pitch 64
    state.pendingFretDigit = 2;
    const NoteEdit edit =
        zoza::editing::editNoteAtCursor(compiled(document), {0, 0, 0, 0, 1}, -1, Qt::Key_0, state, {});
    EXPECT_EQ(edit.kind, NoteEdit::Kind::Nothing);
    // The waiting 2 is dropped even though no note was entered, so it cannot join a later digit.
    EXPECT_EQ(edit.pendingFretDigit, -1);
    // 64 + 63 = 127 is the highest pitch that is still accepted.
    state.fretOverride = 63;
    const NoteEdit played =
        zoza::editing::editNoteAtCursor(compiled(document), {0, 0, 0, 0, 1}, -1, Qt::Key_0, state, {});
    EXPECT_EQ(voiceText(played.after, 0), "4:1=63");
    // The overriding fret is kept as the pending value just as a typed digit would be, although it
    // has two digits.
    EXPECT_EQ(played.pendingFretDigit, 63);
}

// The open strings are 64, 59, 55, 50, 45 and 40, and the fret is the pitch minus the open string.
// Pitch 64 is fret 0 on string 1, 5 on string 2, 9 on string 3 and 19 on string 5. Strings with a
// note in either voice at this beat are skipped. A preferred string outweighs the lower fret, so
// string 5 is chosen at fret 19 although string 1 is free.
TEST(KeyboardEntry, PitchPlacementTakesAFreeString)
{
    const struct
    {
        const char* name;
        const char* voice0;
        const char* voice1;
        int pitch;
        int preferred;
        int string;           // 0: nothing placed
        const char* expected; // voice 0 afterwards
    } cases[] = {
        {"lowest fret wins", "4:r", "", 64, -1, 1, "4:1=0"},
        {"a taken string is skipped", "4:1=3", "", 64, -1, 2, "4:1=3,2=5"},
        {"the other voice takes strings too", "4:r", "4:1=0,2=5", 64, -1, 3, "4:3=9"},
        {"nearest to the preferred string", "4:r", "", 64, 5, 5, "4:5=19"},
        {"a pitch below every string", "4:r", "", 39, -1, 0, ""},
        {"every string taken", "4:1=0,2=0,3=0,4=0,5=0,6=0", "", 60, -1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice0);
        setVoice(document, 0, 1, c.voice1);
        EntryState state = entryState();
        state.pitchOverride = c.pitch;
        state.preferredString = c.preferred;
        // A waiting digit that must neither affect the fret nor survive the placement, as the
        // check for -1 below shows.
        state.pendingFretDigit = 4;
        const NoteEdit edit =
            zoza::editing::editNoteAtCursor(compiled(document), {0, 0, 0, 0, 6}, -1, Qt::Key_0, state, {});
        if (c.string == 0) {
            EXPECT_EQ(edit.kind, NoteEdit::Kind::Nothing);
            // When nothing can be placed, the edit keeps the cursor's string, 6 in all these
            // cases.
            EXPECT_EQ(edit.string, 6);
            continue;
        }
        // The cursor moves from string 6 to the string the pitch was placed on.
        EXPECT_EQ(edit.string, c.string);
        EXPECT_EQ(edit.pendingFretDigit, -1);
        EXPECT_EQ(voiceText(edit.after, 0), c.expected);
    }
}

TEST(KeyboardEntry, TheStaffCursorEntersItsPitchWithTheOctaveMarking)
{
    json document = score();
    setVoice(document, 0, 0, "4:r");
    json& beat = measure(document, 0)[doc::measure::voices][0][doc::voice::beats][0];
    beat[doc::beat::octave][doc::enumeration::value] = 1; // 8va
    StaffCursor staff;
    staff.onStaff = true;
    // Staff steps count lines and spaces, not semitones: from step 30, an E at pitch 52, eight
    // steps up lead to this F at pitch 65.
    staff.step = 38; // the top line: pitch 65
    // 65 + 12 = 77 lies lowest on string 1 at fret 13; the typed digit is not used.
    const NoteEdit edit =
        zoza::editing::editNoteAtCursor(compiled(document), {0, 0, 0, 0, 4}, -1, Qt::Key_2, entryState(), staff);
    // The octave marking of the beat is added to the staff pitch before a string is chosen, and 77
    // - 64 gives fret 13.
    EXPECT_EQ(voiceText(edit.after, 0), "4:1=13");
    EXPECT_EQ(edit.string, 1);
    EXPECT_TRUE(edit.staffOnNote);
    // With 0 for both numbers the staff pitch comes back unchanged.
    EXPECT_EQ(zoza::editing::staffPitch(staff, 0, 0), 65);
    staff.step = 30; // the bottom line, E
    staff.accidental = -1;
    // The accidental lowers the E from 52 to 51. A last argument of 4 then takes off two octaves,
    // and 3 takes off one. The middle argument is subtracted in semitones, so 2 gives 51 - 2 - 12
    // = 37.
    EXPECT_EQ(zoza::editing::staffPitch(staff, 0, 4), 51 - 24);
    EXPECT_EQ(zoza::editing::staffPitch(staff, 2, 3), 51 - 2 - 12);
}

TEST(KeyboardEntry, DeletingANoteRepairsTheTiesThatFollowedIt)
{
    json document = score(2);
    setVoice(document, 0, 0, "2:r 2:1=5,2=6");
    // Both notes of the second bar's first beat are tied to the chord that ends the first bar.
    // Only one of them loses the note it continues.
    setVoice(document, 1, 0, "4:1=5~,2=6~ 2.:r");
    const NoteEdit edit =
        zoza::editing::editNoteAtCursor(compiled(document), {0, 0, 0, 1, 1}, -1, Qt::Key_Delete, entryState(), {});
    // The repair reaches into the next bar, so a single measure cannot hold the change and the
    // edit returns a document.
    ASSERT_EQ(edit.kind, NoteEdit::Kind::Document);
    EXPECT_EQ(edit.label.toStdString(), "Delete note");
    EXPECT_EQ(voiceText(localMeasure(edit.document, 0), 0), "2:r 2:2=6");
    // The tie on string 1 becomes a normal note with the same fret, 5. The tie on string 2 still
    // has its note and stays.
    EXPECT_EQ(voiceText(localMeasure(edit.document, 1), 0), "4:1=5,2=6~ 2.:r");

    // The only note of a beat: the beat becomes a rest.
    json single = score();
    setVoice(single, 0, 0, "4:3=3 4:1=1");
    const NoteEdit rest =
        zoza::editing::editNoteAtCursor(compiled(single), {0, 0, 0, 0, 3}, -1, Qt::Key_Backspace, entryState(), {});
    // The beat is kept as a rest instead of being removed, so the beats after it do not move.
    EXPECT_EQ(voiceText(localMeasure(rest.document, 0), 0), "4:r 4:1=1");
}

TEST(KeyboardEntry, GhostAndDeadNotesOnTheSelection)
{
    json document = score(2);
    setVoice(document, 0, 0, "4:1=1 4:2=2g 4:3=3 4:r");
    setVoice(document, 0, 1, "1:6=0");
    setVoice(document, 1, 0, "4:1=5 2.:r");
    // From the second beat of bar 1 to the first of bar 2, the cursor voice only.
    const RangeSelection selected = rangeSelection(1, 3840 + 960, 0, 1920);
    const Cursor cursor{0, 0, 0, 0, 1};
    const json ghosts = zoza::editing::ghostSelectionDocument(document, cursor, selected);
    // The selection mixes plain and ghost notes, so the plain ones are turned on and the ghost
    // note stays. The rest has no notes to mark.
    EXPECT_EQ(voiceText(localMeasure(ghosts, 0), 0), "4:1=1 4:2=2g 4:3=3g 4:r");
    EXPECT_EQ(voiceText(localMeasure(ghosts, 0), 1), "1:6=0");
    EXPECT_EQ(voiceText(localMeasure(ghosts, 1), 0), "4:1=5g 2.:r");

    // All ghost already: all plain again.
    setVoice(document, 0, 0, "4:1=1 4:2=2g 4:3=3g 4:r");
    setVoice(document, 1, 0, "4:1=5g 2.:r");
    const json plain = zoza::editing::ghostSelectionDocument(document, cursor, selected);
    // Ghost marks are removed only when no selected note lacks one. The first beat is outside the
    // range and was plain from the start.
    EXPECT_EQ(voiceText(localMeasure(plain, 0), 0), "4:1=1 4:2=2 4:3=3 4:r");

    // Dead notes over whole bars reach both voices.
    const json dead =
        zoza::editing::deadSelectionDocument(document, cursor, rangeSelection(0, 0, 0, 0, true));
    // A dead note keeps its ghost flag, so the two are independent. The ghost marks are still
    // there because the call before this one returned its changes without touching the document.
    EXPECT_EQ(voiceText(localMeasure(dead, 0), 0), "4:1=1x 4:2=2xg 4:3=3xg 4:r");
    EXPECT_EQ(voiceText(localMeasure(dead, 0), 1), "1:6=0x");
}

TEST(KeyboardEntry, DeletingSelectedBeatsRetimesAndRepairsTies)
{
    json document = score(2);
    setVoice(document, 0, 0, "4:1=1 4:2=2 4:3=3 4:4=4");
    setVoice(document, 0, 1, "1:6=0");
    setVoice(document, 1, 0, "4:4=4~ 4:4=4~ 2:r");
    // The cursor starts on the last beat, string 2, so the checks below show how it moves when
    // beats before it disappear.
    const Cursor cursor{0, 0, 0, 3, 2};
    // The second and third beats of bar 1, selected backwards: the bar closes
    // up, so the tie at the start of bar 2 no longer follows its note.
    const zoza::editing::BeatDeletion deletion =
        zoza::editing::deleteSelectedBeats(document, cursor, rangeSelection(0, 960 + 1920, 0, 960 + 960));
    EXPECT_EQ(voiceText(localMeasure(deletion.document, 0), 0), "4:1=1 4:4=4");
    // The last note moves from 3840 to 1920, into the place of the first deleted beat.
    EXPECT_EQ(starts(localMeasure(deletion.document, 0), 0), (std::vector<long long>{960, 1920}));
    EXPECT_EQ(voiceText(localMeasure(deletion.document, 0), 1), "1:6=0");
    // That note now ends at 2880, well before the next bar at 4800, so the first tie there becomes
    // a normal note. The second tie still directly follows a note with the same string and fret
    // and is kept.
    EXPECT_EQ(voiceText(localMeasure(deletion.document, 1), 0), "4:4=4 4:4=4~ 2:r");
    // The cursor lands on index 1, where the deletion began, and keeps its string.
    EXPECT_EQ(deletion.after, (Cursor{0, 0, 0, 1, 2}));

    // Deleting the second tie of bar 2 leaves bar 1 out of the document.
    const zoza::editing::BeatDeletion second =
        zoza::editing::deleteSelectedBeats(document, {0, 1, 0, 1, 4}, rangeSelection(1, 5760, 1, 5760));
    // The result carries only the bars that changed. The first bar is not among them, so a caller
    // has to expect null for it.
    EXPECT_TRUE(localMeasure(second.document, 0).is_null());
    EXPECT_EQ(voiceText(localMeasure(second.document, 1), 0), "4:4=4~ 2:r");
    // The cursor was on the deleted beat, so it keeps its index and now stands on the half rest
    // that moved up.
    EXPECT_EQ(second.after, (Cursor{0, 1, 0, 1, 4}));
}

TEST(KeyboardEntry, DurationKeysHalveAndDoubleWithinTheNoteValues)
{
    const struct
    {
        int key;
        int value;
        const char* action;
    } cases[] = {
        // The note value halves for "-" (longer notes) and doubles for "+"
        // and "=" (shorter ones), within whole and sixty-fourth notes.
        {Qt::Key_Minus, 4, "Rhythm_Half"},      {Qt::Key_Plus, 4, "Rhythm_Eighth"},
        {Qt::Key_Equal, 8, "Rhythm_Sixteenth"}, {Qt::Key_Plus, 1, "Rhythm_Half"},
        {Qt::Key_Minus, 64, "Rhythm_ThirtySecond"}, {Qt::Key_Minus, 1, "Rhythm_Whole"},
        {Qt::Key_Plus, 64, "Rhythm_SixtyFourth"},
    };
    // At either end the key still returns an action, the one for the current value, so "-" on a
    // whole note gives a whole note again.
    for (const auto& c : cases)
        EXPECT_EQ(zoza::editing::durationKeyAction(c.key, c.value).toStdString(), c.action) << c.value;
}

} // namespace
