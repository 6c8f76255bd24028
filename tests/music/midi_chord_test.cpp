/*
 * Checks that a set of MIDI pitches is spread over the strings of a tuning with one string for
 * each pitch, and that requests which cannot be met are refused. A table covers the choice of
 * string, the limits and the refusals; two further tests cover the offset added to the tuning and
 * the bound on the search. Results are turned into plain pairs before they are compared, and a
 * refusal must leave the result list empty.
 */
#include "midi_chord.h"

#include <gtest/gtest.h>

namespace midi_chord_test {

using zoza::midiChord::Fingering;
using zoza::midiChord::place;

namespace {

// The first element is string 1, so string s has its open pitch at index s - 1.
const std::vector<int> standard = {64, 59, 55, 50, 45, 40};

// The order of the fingerings is kept, and it is the order of the pitches. An expected list
// therefore also fixes which pitch got which string: 45 and 40 on the tuning {40, 45} give string
// 2, then string 1.
std::vector<std::pair<int, int>> pairs(const std::vector<Fingering>& out)
{
    std::vector<std::pair<int, int>> result;
    for (const Fingering& f : out)
        result.push_back({f.string, f.fret});
    return result;
}

} // namespace

TEST(MidiChordPlacement, Cases)
{
    struct Case {
        const char* name;
        std::vector<int> pitches;
        std::vector<int> tuning;
        int maxFret;
        // Indexed by string number, not from zero: {false, true} flags string 1, which sends pitch
        // 64 to string 2, fret 5. The list may be empty or shorter than the tuning.
        std::vector<bool> flagged;
        std::vector<std::pair<int, int>> expected; // empty: refused
    };
    const std::vector<Case> cases = {
        {"cheapest string", {64}, standard, 24, {}, {{1, 0}}},
        {"equal costs take the lower string", {64}, {60, 64}, 24, {}, {{1, 4}}},
        {"below every string", {39}, standard, 24, {}, {}},
        {"above the highest fret", {89}, standard, 24, {}, {}},
        {"pitch out of MIDI range", {128}, standard, 24, {}, {}},
        {"two pitches on one string only", {40, 40}, {40, 45}, 0, {}, {}},
        {"flagged string avoided", {64}, standard, 24, {false, true}, {{2, 5}}},
        {"flagged string when nothing else fits", {64}, standard, 0, {false, true}, {{1, 0}}},
        {"as many pitches as strings", {45, 40}, {40, 45}, 24, {}, {{2, 0}, {1, 0}}},
        {"more pitches than strings", {45, 40, 40}, {40, 45}, 24, {}, {}},
        {"open strings only", {59, 50}, standard, 0, {}, {{2, 0}, {4, 0}}},
        {"C major chord", {64, 60, 55, 52, 48}, standard, 24, {}, {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 3}}},
        {"no strings", {40}, {}, 24, {}, {}},
        {"no pitches", {}, standard, 24, {}, {}},
        {"fret limit out of range", {64}, standard, 256, {}, {}},
    };
    for (const Case& c : cases) {
        // The leftover entry makes a refusal prove that it clears the list.
        std::vector<Fingering> out = {{9, 9}};
        const bool placed = place(c.pitches, c.tuning, 0, c.maxFret, c.flagged, out);
        EXPECT_EQ(placed, !c.expected.empty()) << c.name;
        EXPECT_EQ(pairs(out), c.expected) << c.name;
    }
}

TEST(MidiChordPlacement, CapoOffsetRaisesEveryString)
{
    std::vector<Fingering> out;
    // The offset of 2 lifts the open first string from 64 to 66, so the pitch lies at fret 0.
    ASSERT_TRUE(place({66}, standard, 2, 24, {}, out));
    EXPECT_EQ(pairs(out), (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST(MidiChordPlacement, NodeBudgetEndsTheSearch)
{
    // The first pitch has two strings and takes string 1 first; nine more
    // pitches fit only strings 1 to 9, so proving that string 1 was wrong
    // costs more nodes than the search may visit.
    const std::vector<int> tuning = {40, 41, 41, 41, 41, 41, 41, 41, 41, 35};
    std::vector<int> pitches = {40};
    pitches.insert(pitches.end(), 9, 45);
    std::vector<Fingering> out;
    // A full placement does exist, with 40 on string 10 at fret 5 and the nine others on strings 1
    // to 9. The refusal thus comes from the limit on the search, not from the pitches.
    EXPECT_FALSE(place(pitches, tuning, 0, 5, {}, out));
    EXPECT_TRUE(out.empty());

    // With one pitch fewer the dead end is small and a placement is found.
    pitches.pop_back();
    ASSERT_TRUE(place(pitches, tuning, 0, 5, {}, out));
    // The eight pitches of 45 fill strings 2 to 9 exactly, so the 40 can stay on string 1.
    EXPECT_EQ(out[0].string, 1);
}

} // namespace midi_chord_test
