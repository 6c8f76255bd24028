// Rhythm commands as document changes: note values, dots, tuplets, rests,
// inserting and deleting beats, the selection form and tuplet brackets.

#include "editing_fixture.h"
#include "editing_rhythm.h"

#include <gtest/gtest.h>

namespace {

using namespace editing_fixture;
using zoza::editing::Cursor;
using zoza::editing::RangeSelection;
using zoza::editing::RhythmEdit;

// The expectations lean on this template having note value 4. Inserting before an empty beat
// yields "4:r", and Rhythm_Quarter on a quarter counts as no change.
json quarter()
{
    return zoza::templateFor("Duration");
}

// An id that names no note value, such as Rhythm_Dotted, gives 0, and so does a tuplet id whose
// suffix is not a number. That 0 is also what this test passes as the first argument of
// applyRhythmId for dots and tuplets.
TEST(RhythmIds, ChangeADurationByOneRule)
{
    EXPECT_EQ(zoza::editing::rhythmNoteValue("Rhythm_Whole"), 1);
    EXPECT_EQ(zoza::editing::rhythmNoteValue("Rhythm_SixtyFourth"), 64);
    EXPECT_EQ(zoza::editing::rhythmNoteValue("Rhythm_Dotted"), 0);
    EXPECT_EQ(zoza::editing::tupletNumber("Rhythm_Tuplet_11"), 11);
    EXPECT_EQ(zoza::editing::tupletNumber("Rhythm_Tuplet_x"), 0);

    // A tuplet id toggles. From 1 it sets the group, from the same number it goes back to 1:1, and
    // from another number it switches straight over, as 3 with the id for 7 becomes 7:4. In these
    // cases the times value is the largest power of two below the enters value: 3:2, 5:4, 7:4,
    // 9:8, 13:8.
    const struct
    {
        const char* id;
        int enters; // of the duration before
        int expectedEnters;
        int expectedTimes;
    } tuplets[] = {{"Rhythm_Tuplet_3", 1, 3, 2}, {"Rhythm_Tuplet_3", 3, 1, 1}, {"Rhythm_Tuplet_5", 1, 5, 4},
                   {"Rhythm_Tuplet_7", 3, 7, 4}, {"Rhythm_Tuplet_9", 1, 9, 8}, {"Rhythm_Tuplet_13", 1, 13, 8}};
    for (const auto& c : tuplets) {
        json duration = quarter();
        // Only the enters value is prepared; the call has to bring the times value in line with
        // it.
        duration[doc::duration::tuplet][doc::tuplet::enters] = c.enters;
        zoza::editing::applyRhythmId(0, c.id, duration);
        EXPECT_EQ(duration[doc::duration::tuplet][doc::tuplet::enters], c.expectedEnters) << c.id;
        EXPECT_EQ(duration[doc::duration::tuplet][doc::tuplet::times], c.expectedTimes) << c.id;
    }
    json duration = quarter();
    zoza::editing::applyRhythmId(8, "Rhythm_Eighth", duration);
    // The dot goes onto the eighth set just before, so the value must still be 8 afterwards.
    // Applying the same id again removes the dot.
    zoza::editing::applyRhythmId(0, "Rhythm_Dotted", duration);
    EXPECT_EQ(duration[doc::duration::value], 8);
    EXPECT_EQ(duration[doc::duration::isDotted], true);
    zoza::editing::applyRhythmId(0, "Rhythm_Dotted", duration);
    EXPECT_EQ(duration[doc::duration::isDotted], false);
}

struct CursorCase
{
    const char* name;
    const char* voice;
    // An index equal to the number of beats in the voice stands for the insertion point after the
    // last beat.
    int beat;
    const char* id;
    RhythmEdit::Kind kind;
    const char* expected; // voice afterwards, or the entry duration's value for EntryOnly
    int entryValue = 0;   // the entry duration's note value afterwards; 0 when unchanged
};

// Each row runs one id against a fresh one-bar score with a quarter as entry duration. The kind
// tells which part of the result carries the change.
TEST(RhythmAtCursor, ChangesTheCursorBeatOrTheEntryDuration)
{
    using K = RhythmEdit::Kind;
    // An inserted rest copies the length of the beat it goes before, so "2:1=5" becomes "2:r
    // 2:1=5". Before an empty beat it takes the entry duration instead, giving "4:r 8:e". A note
    // value on an empty beat leaves the score alone and changes just the entry duration. A
    // deletion that finds a beat and one that does not both report no entry duration.
    const CursorCase cases[] = {
        {"note value on a beat with notes", "4:1=5 4:2=2", 0, "Rhythm_Eighth", K::Measure, "8:1=5 4:2=2", 8},
        {"note value on a rest", "4:r", 0, "Rhythm_Half", K::Measure, "2:r", 2},
        {"note value at the insertion point", "4:1=5", 1, "Rhythm_Eighth", K::EntryOnly, "", 8},
        {"note value on an empty beat", "4:e", 0, "Rhythm_Eighth", K::EntryOnly, "", 8},
        {"dot", "4:1=5", 0, "Rhythm_Dotted", K::Measure, "4.:1=5", 4},
        {"triplet", "8:1=5", 0, "Rhythm_Tuplet_3", K::Measure, "8/3:1=5", 8},
        {"triplet off", "8/3:1=5", 0, "Rhythm_Tuplet_3", K::Measure, "8:1=5", 8},
        {"rest", "4:1=5,2=3 4:1=1", 0, "Rhythm_Rest", K::Document, "4:r 4:1=1", 4},
        {"rest at the insertion point", "4:1=5", 1, "Rhythm_Rest", K::Document, "4:1=5 4:r", 4},
        {"insert before a beat", "2:1=5", 0, "Beat_Insert", K::Measure, "2:r 2:1=5", 2},
        {"insert before an empty beat", "8:e", 0, "Beat_Insert", K::Measure, "4:r 8:e", 4},
        {"insert at the insertion point", "4:1=5", 1, "Beat_Insert", K::Measure, "4:1=5 4:r", 4},
        {"delete", "4:1=5 4:2=2", 0, "Beat_Delete", K::Document, "4:2=2", 0},
        {"delete at the insertion point", "4:1=5", 1, "Beat_Delete", K::Nothing, "", 0},
        {"unchanged value", "4:1=5", 0, "Rhythm_Quarter", K::Nothing, "", 4},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice);
        // In the cursor braces the bar comes second, then voice, beat and string.
        const RhythmEdit edit = zoza::editing::rhythmAtCursor(compiled(document), {0, 0, 0, c.beat, 1}, quarter(), c.id);
        ASSERT_EQ(edit.kind, c.kind);
        // The expected text is compared for Measure and Document results only; the EntryOnly and
        // Nothing rows leave it empty.
        if (c.kind == K::Measure) {
            EXPECT_EQ(voiceText(edit.after, 0), c.expected);
            EXPECT_EQ(edit.before, measure(document, 0));
        } else if (c.kind == K::Document) {
            EXPECT_EQ(voiceText(localMeasure(edit.document, 0), 0), c.expected);
        }
        // This has to stop the test on a mismatch, because the next check dereferences the
        // optional.
        ASSERT_EQ(edit.entryDuration.has_value(), c.entryValue != 0);
        if (c.entryValue != 0)
            EXPECT_EQ((*edit.entryDuration)[doc::duration::value], c.entryValue);
    }
}

TEST(RhythmAtCursor, RetimesTheBarAndRepairsTiesOfARest)
{
    json document = score();
    setVoice(document, 0, 0, "4:1=5 4:1=5~ 4:1=5~");
    // The first quarter grows from 960 to 1920 ticks, so the second beat moves from 1920 to 2880
    // and the third from 2880 to 3840.
    const RhythmEdit longer =
        zoza::editing::rhythmAtCursor(compiled(document), {0, 0, 0, 0, 1}, quarter(), "Rhythm_Half");
    EXPECT_EQ(starts(longer.after, 0), (std::vector<long long>{960, 2880, 3840}));
    // A rest in the middle releases the tie after it; the tie before it stays.
    const RhythmEdit rest = zoza::editing::rhythmAtCursor(compiled(document), {0, 0, 0, 1, 1}, quarter(), "Rhythm_Rest");
    EXPECT_EQ(voiceText(localMeasure(rest.document, 0), 0), "4:1=5 4:r 4:1=5");
}

// Dots and tuplets are toggled for the selection as a whole: if one selected beat lacks the
// property, the whole selection gets it, and it is removed only when each selected beat has it.
// The trailing half lies outside the selection and must come back unchanged.
TEST(RhythmOnSelection, ChangesEverySelectedBeat)
{
    const struct
    {
        const char* name;
        const char* voice;
        const char* id;
        const char* expected;
    } cases[] = {
        {"some dotted: all dotted", "8.:1=1 8:2=2 4:r 2:r", "Rhythm_Dotted", "8.:1=1 8.:2=2 4.:r 2:r"},
        {"all dotted: none dotted", "8.:1=1 8.:2=2 4.:r 2:r", "Rhythm_Dotted", "8:1=1 8:2=2 4:r 2:r"},
        {"some triplets: all triplets", "8/3:1=1 8:2=2 4:r 2:r", "Rhythm_Tuplet_3", "8/3:1=1 8/3:2=2 4/3:r 2:r"},
        {"all triplets: none", "8/3:1=1 8/3:2=2 4/3:r 2:r", "Rhythm_Tuplet_3", "8:1=1 8:2=2 4:r 2:r"},
        {"note value", "8:1=1 8:2=2 4:r 2:r", "Rhythm_Sixteenth", "16:1=1 16:2=2 16:r 2:r"},
        {"rest", "8:1=1 8:2=2 4:r 2:3=3", "Rhythm_Rest", "8:r 8:r 4:r 2:3=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score();
        setVoice(document, 0, 0, c.voice);
        // The first three beats, whatever their lengths: from the bar's start
        // to the tick of the third beat.
        const long long third = measure(document, 0)[doc::measure::voices][0][doc::voice::beats][2][doc::beat::start]
                                    .get<long long>();
        // The anchor is the later tick and the end is 960, so the selection is made backwards.
        const auto edit = zoza::editing::rhythmOnSelection(document, {0, 0, 0, 0, 1},
                                                           rangeSelection(0, third, 0, 960), c.id);
        ASSERT_TRUE(edit);
        EXPECT_EQ(voiceText(edit->document, 0, 0), c.expected);
        // Re-anchored on the changed beats.
        const auto newStarts = starts(measure(edit->document, 0), 0);
        EXPECT_EQ(edit->selection.anchorTick, newStarts[0]);
        EXPECT_EQ(edit->selection.endTick, newStarts[2]);
        // The entry duration follows the first selected beat as it is after the change.
        EXPECT_EQ(edit->entryDuration, measure(edit->document, 0)[doc::measure::voices][0][doc::voice::beats][0]
                                           [doc::beat::duration]);
    }
}

TEST(RhythmOnSelection, ARestReleasesTiesAndNothingSelectedIsNothing)
{
    json document = score(2);
    // The half note starts at 960 + 1920 = 2880, the single tick selected below. Its tie continues
    // in the next bar, so the edit must also change a bar outside the selection.
    setVoice(document, 0, 0, "2:r 2:1=5");
    setVoice(document, 1, 0, "4:1=5~ 2.:r");
    const auto edit = zoza::editing::rhythmOnSelection(document, {0, 0, 0, 1, 1},
                                                       rangeSelection(0, 2880, 0, 2880), "Rhythm_Rest");
    ASSERT_TRUE(edit);
    EXPECT_EQ(voiceText(edit->document, 1, 0), "4:1=5 2.:r");
    // Voice 2 is empty: a selection of the cursor voice 1 there holds nothing.
    EXPECT_FALSE(zoza::editing::rhythmOnSelection(document, {0, 0, 1, 0, 1}, rangeSelection(0, 960, 0, 3840),
                                                  "Rhythm_Half"));
}

TEST(TupletBracket, ForcesAndReleasesTheGroupsAtTheCursor)
{
    json document = score();
    // An eighth triplet lasts 480 * 2 / 3 = 320 ticks, so the six beats start at 960, 1280, 1600
    // and so on up to 2560, and the half rest starts at 2880.
    setVoice(document, 0, 0, "8/3:1=1 8/3:1=2 8/3:1=3 8/3:1=4 8/3:1=5 8/3:1=6 2:r");
    const zoza::Score s = compiled(document);
    const RangeSelection none;
    // The cursor on the second beat: the first triplet only.
    const auto forced = zoza::editing::forceTupletBracket(s, {0, 0, 0, 1, 1}, none, 960 + 320);
    ASSERT_TRUE(forced);
    // Reading with a default of false lets a beat that has no such key count as not forced.
    const auto flags = [](const json& measureObject) {
        std::vector<bool> result;
        for (const json& beat : measureObject[doc::measure::voices][0][doc::voice::beats])
            result.push_back(beat[doc::beat::display].value(doc::beatDisplay::forceBracket, false));
        return result;
    };
    EXPECT_EQ(flags(*forced), (std::vector<bool>{true, true, true, false, false, false, false}));
    // Twice: released again.
    json twice = document;
    // The forced bar goes into a copy, so that the original bar is still there to compare with.
    measure(twice, 0) = *forced;
    const auto released = zoza::editing::forceTupletBracket(compiled(twice), {0, 0, 0, 1, 1}, none, 960 + 320);
    ASSERT_TRUE(released);
    // Comparing the whole bar, not just the flags, shows that forcing and releasing leaves no
    // other trace.
    EXPECT_EQ(*released, measure(document, 0));
    // A selection reaching into the second triplet forces both.
    const auto both = zoza::editing::forceTupletBracket(s, {0, 0, 0, 0, 1},
                                                        rangeSelection(0, 960 + 640, 0, 960 + 960), 960);
    ASSERT_TRUE(both);
    EXPECT_EQ(flags(*both), (std::vector<bool>{true, true, true, true, true, true, false}));
    // On the half rest there is no tuplet.
    EXPECT_FALSE(zoza::editing::forceTupletBracket(s, {0, 0, 0, 6, 1}, none, 2880));
}

} // namespace
