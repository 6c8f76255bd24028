// Beams, accidentals, stem directions, fingering and tapping / slap / pop as
// changes of a track's measures.

#include "editing_notation.h"
#include "editing_fixtures.h"

#include "compile_score.h"

#include <gtest/gtest.h>

using namespace editfx;
namespace ed = zoza::editing;

namespace {

// Returns a copy, so a display object read before a command keeps its old values. The beat is
// looked up in the first voice of the first bar only.
json display(json& bars, int beatIndex)
{
    return beatOf(bars, 0, 0, beatIndex)["display"];
}

// Presses a beam command `presses` times over the first bar's voice and returns
// the second beat's secondary-beam break after each press.
std::vector<int> secondaryBreaks(int firstValue, int secondValue, int presses)
{
    json bars = measures({beat(firstValue, {note(1, 5)}), beat(secondValue, {note(1, 7)})});
    std::vector<int> values;
    // The presses share one document, so each starts from the break value the previous one left; a
    // fresh document per press would hide the cycle.
    for (int i = 0; i < presses; ++i) {
        ed::applyBeamCommand(bars, range(0, 960, 0, 3840), QStringLiteral("Note_BreakSecondaryBeam"));
        values.push_back(display(bars, 1)["breakSecondary"].get<int>());
    }
    return values;
}

} // namespace

TEST(Beams, BreakAndForceMarkTheBeatAfterTheBreak)
{
    // Eighths are 480 ticks long, so the beats start at 960, 1440, 1920 and 2400, and the range
    // below takes in all four.
    json bars = measures({beat(8, {note(1, 5)}), beat(8, {note(1, 5)}), beat(8, {note(1, 5)}), beat(8, {note(1, 5)})});
    json before = bars;
    // A cursor alone names no pair of beats to unlink, so without an active range the command
    // returns false and leaves the document as it was.
    EXPECT_FALSE(ed::applyBeamCommand(bars, cursor(0, 0, 1, 1), QStringLiteral("Note_BreakLink")));
    EXPECT_EQ(bars, before);

    ASSERT_TRUE(ed::applyBeamCommand(bars, range(0, 960, 0, 2400), QStringLiteral("Note_BreakLink")));
    // A break is stored on the later beat of a pair. The first selected beat has no selected beat
    // before it and keeps its display, while beats 1 to 3 are marked.
    EXPECT_EQ(display(bars, 0), display(before, 0));
    for (int b = 1; b < 4; ++b) {
        EXPECT_TRUE(display(bars, b)["breakBeam"].get<bool>()) << b;
        EXPECT_FALSE(display(bars, b)["forceBeam"].get<bool>()) << b;
    }

    // Sets a secondary break first, so the check below shows that automatic beaming resets this
    // value along with the two flags.
    beatOf(bars, 0, 0, 2)["display"]["breakSecondary"] = 1;
    ed::applyBeamCommand(bars, range(0, 960, 0, 2400), QStringLiteral("Note_AutoLink"));
    for (int b = 1; b < 4; ++b) {
        EXPECT_FALSE(display(bars, b)["breakBeam"].get<bool>()) << b;
        EXPECT_FALSE(display(bars, b)["forceBeam"].get<bool>()) << b;
        EXPECT_EQ(display(bars, b)["breakSecondary"], 0) << b;
    }

    // Every pair around a rest is left alone.
    json withRest = measures({beat(8, {note(1, 5)}), beat(8), beat(8, {note(1, 5)})});
    // The range reaches the third beat at 1920, yet both pairs contain the rest, so no force mark
    // is written to either side of it.
    const json restBefore = withRest;
    ed::applyBeamCommand(withRest, range(0, 960, 0, 1920), QStringLiteral("Note_ForceLink"));
    EXPECT_EQ(withRest, restBefore);
}

TEST(Beams, SecondaryBreakCyclesByTheShorterBeamCount)
{
    // The break runs through 0 up to one less than the smaller beam count. Two sixteenths have two
    // beams and alternate 1, 0; three beams give 1, 2, 0; an eighth beside a sixteenth shares one
    // beam and stays 0; a 64th beside a 32nd is limited by the three beams of the 32nd.
    EXPECT_EQ(secondaryBreaks(16, 16, 3), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(secondaryBreaks(32, 32, 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(secondaryBreaks(8, 16, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(secondaryBreaks(64, 32, 3), (std::vector<int>{1, 2, 0}));
}

TEST(Accidentals, NormalNotesOnly)
{
    json bars = measures({beat(4, {note(1, 5, 1), note(2, 5, 2)}), beat(4, {note(3, 2, 1)})});
    EXPECT_EQ(ed::swapAccidentals(bars, cursor(0, 0, 0, 2)), 0); // a tied note
    EXPECT_EQ(ed::swapAccidentals(bars, cursor(0, 0, 0, 4)), 0); // nothing on the string
    EXPECT_EQ(ed::swapAccidentals(bars, cursor(0, 0, 0, 1)), 1);
    EXPECT_TRUE(noteOf(bars, 0, 0, 0, 0)["swapAccidentals"].get<bool>());
    // The selected notes flip one by one instead of all taking one value: the note on string 1 was
    // already swapped and goes back, the note on string 3 is turned on, and the tied note is not
    // counted, hence 2.
    EXPECT_EQ(ed::swapAccidentals(bars, range(0, 960, 0, 1920)), 2);
    EXPECT_FALSE(noteOf(bars, 0, 0, 0, 0)["swapAccidentals"].get<bool>());
    EXPECT_FALSE(noteOf(bars, 0, 0, 0, 1)["swapAccidentals"].get<bool>());
    EXPECT_TRUE(noteOf(bars, 0, 0, 1, 0)["swapAccidentals"].get<bool>());
}

TEST(StemDirections, InvertFlipsTheWholeBeamGroupAndAutoClearsIt)
{
    std::vector<json> eighths;
    for (int i = 0; i < 4; ++i) {
        json b = beat(8, {note(1, 5)});
        b["display"]["forceBeam"] = i > 0; // one group of four
        eighths.push_back(b);
    }
    // The half note starts at 2880, outside the forced beam group. Its direction has to stay 0
    // while the four eighths change together.
    eighths.push_back(beat(2, {note(1, 5)}));
    json document = measures(eighths);

    auto directions = [&] {
        std::vector<int> values;
        for (const json& b : document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"])
            values.push_back(b["display"]["beamDirection"]["value"].get<int>());
        return values;
    };
    auto press = [&](const EditScope& scope, bool invert) {
        // Compiled again for each press, from a copy, so that the compiled track handed over
        // matches the directions the previous press wrote into the document.
        const zoza::Score score = zoza::compileScore(json(document));
        ed::setStemDirections(document, score.tracks[0], scope, invert);
    };

    press(cursor(0, 0, 1, 1), true);
    const std::vector<int> first = directions();
    // Which way the stems first turn is not fixed here, only that the result is no longer
    // automatic (0). The later checks are derived from this value.
    ASSERT_NE(first[0], 0);
    EXPECT_EQ(first, (std::vector<int>{first[0], first[0], first[0], first[0], 0}));
    press(cursor(0, 0, 2, 1), true);
    const int flipped = first[0] == 1 ? 2 : 1;
    EXPECT_EQ(directions(), (std::vector<int>{flipped, flipped, flipped, flipped, 0}));
    // The range covers the first eighth alone, but clearing also works on the whole beam group, so
    // all four return to 0.
    press(range(0, 960, 0, 960), false);
    EXPECT_EQ(directions(), (std::vector<int>{0, 0, 0, 0, 0}));

    // A whole note keeps automatic stems.
    json whole = measures({beat(1, {note(1, 5)})});
    const zoza::Score score = zoza::compileScore(json(whole));
    const json before = whole;
    ed::setStemDirections(whole, score.tracks[0], cursor(0, 0, 0, 1), true);
    EXPECT_EQ(whole, before);
}

TEST(NotationMarks, FingersAndBeatMarksToggle)
{
    // The marks are applied to a single measure object, not to a document, so the bar is copied
    // out of the one built here.
    json bar = measures({beat(4, {note(1, 5), note(2, 7)})})["song"]["tracks"][0]["measures"][0];
    const ed::Cursor at{0, 0, 0, 0, 2};
    auto finger = [&](int n, const char* key) { return bar["voices"][0]["beats"][0]["notes"][n]["effect"][key]["value"]; };

    ASSERT_TRUE(ed::applyNotationMark(bar, at, QStringLiteral("Fingering_Right2")));
    EXPECT_EQ(finger(1, "rightHandFinger"), 2);
    // -1 stands for no finger. The cursor is on string 2, which is note index 1, so the note on
    // string 1 keeps -1.
    EXPECT_EQ(finger(0, "rightHandFinger"), -1); // another string
    ed::applyNotationMark(bar, at, QStringLiteral("Fingering_Right2"));
    EXPECT_EQ(finger(1, "rightHandFinger"), -1);
    ed::applyNotationMark(bar, at, QStringLiteral("Fingering_Left0"));
    // 0 is a real finger value here, which is why the unset state has to be -1.
    EXPECT_EQ(finger(1, "leftHandFinger"), 0);

    // String 6 has no note in this beat. The mark belongs to the beat, so the cursor's string does
    // not matter.
    ed::applyNotationMark(bar, {0, 0, 0, 0, 6}, QStringLiteral("BeatEffect_Tapping"));
    EXPECT_EQ(bar["voices"][0]["beats"][0]["effect"]["slapEffect"]["value"], 1);
    ed::applyNotationMark(bar, at, QStringLiteral("BeatEffect_Slap"));
    // Tapping and slap share one value, so slap replaces tapping (1 becomes 2), and pressing slap
    // again clears it to 0.
    EXPECT_EQ(bar["voices"][0]["beats"][0]["effect"]["slapEffect"]["value"], 2);
    ed::applyNotationMark(bar, at, QStringLiteral("BeatEffect_Slap"));
    EXPECT_EQ(bar["voices"][0]["beats"][0]["effect"]["slapEffect"]["value"], 0);

    // The bar has one beat, so beat index 1 points past the end and the command reports that
    // nothing was changed.
    EXPECT_FALSE(ed::applyNotationMark(bar, {0, 0, 0, 1, 1}, QStringLiteral("BeatEffect_Pop")));
}
