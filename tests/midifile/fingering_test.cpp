#include "fingering.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zoza::midiImport;

namespace {

std::vector<Note> notes(std::initializer_list<std::array<int, 3>> list) // pitch, start, end
{
    std::vector<Note> out;
    for (const auto& n : list)
        out.push_back({n[1], n[2], n[0], 100, 0, int(out.size())});
    return out;
}

// Every note has a string, notes sounding together differ, no negative fret.
void expectPlayable(const std::vector<Note>& list, const std::vector<int>& tuning, bool drum,
                    const std::map<int, int>& result)
{
    ASSERT_EQ(result.size(), list.size());
    for (const Note& a : list) {
        const int s = result.at(a.index);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, int(tuning.size()));
        if (!drum) {
            EXPECT_GE(a.pitch, tuning[size_t(s)]);
        }
        for (const Note& b : list) {
            if (a.index < b.index && a.start < b.end && b.start < a.end) {
                EXPECT_NE(s, result.at(b.index)) << a.index << " and " << b.index;
            }
        }
    }
}

} // namespace

TEST(Fingering, TrivialAndUnplayableInputs)
{
    std::map<int, int> result{{7, 7}};
    EXPECT_TRUE(findFingering({}, {64, 59}, false, result));
    EXPECT_TRUE(result.empty());

    const struct {
        const char* label;
        std::vector<Note> notes;
        std::vector<int> tuning;
        bool drum;
    } unplayable[] = {
        {"no strings", notes({{60, 0, 960}}), {}, false},
        {"no strings, drum", notes({{36, 0, 960}}), {}, true},
        {"three at once on two strings", notes({{50, 0, 960}, {55, 0, 960}, {60, 0, 960}}), {50, 40}, false},
        {"below the lowest string", notes({{39, 0, 960}}), {50, 40}, false},
        {"pitch 128", notes({{128, 0, 960}}), {50, 40}, true},
        {"pitch -1", notes({{-1, 0, 960}}), {50, 40}, true},
    };
    for (const auto& c : unplayable) {
        result = {{1, 1}};
        EXPECT_FALSE(findFingering(c.notes, c.tuning, c.drum, result)) << c.label;
        EXPECT_TRUE(result.empty()) << c.label;
    }
}

TEST(Fingering, GreedyTakesLowestFretAndChordsLowestPitchFirst)
{
    const std::vector<int> standard{64, 59, 55, 50, 45, 40};
    // E major chord at once: every note on the string of lowest fret that is free.
    const auto chord = notes({{40, 0, 960}, {47, 0, 960}, {52, 0, 960}, {56, 0, 960}, {59, 0, 960}, {64, 0, 960}});
    std::map<int, int> result;
    ASSERT_TRUE(placeGreedy(chord, standard, false, result));
    EXPECT_EQ(result, (std::map<int, int>{{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}}));

    // Same pitch back to back may reuse the string.
    const auto repeated = notes({{60, 0, 480}, {60, 480, 960}});
    ASSERT_TRUE(findFingering(repeated, standard, false, result));
    EXPECT_EQ(result.at(0), result.at(1));
    EXPECT_EQ(result.at(0), 1); // fret 1 on the B string
}

TEST(Fingering, SearchRevisesEarlierOnsetsWhenGreedyIsStuck)
{
    const std::vector<int> tuning{50, 40};
    const auto list = notes({{55, 0, 960}, {52, 480, 1920}, {45, 960, 1920}}); // X, A, B
    std::map<int, int> result;
    EXPECT_FALSE(placeGreedy(list, tuning, false, result));
    ASSERT_TRUE(findFingering(list, tuning, false, result));
    EXPECT_EQ(result, (std::map<int, int>{{0, 1}, {1, 0}, {2, 1}})); // frets 15, 2, 5

    // The search places the lowest pitches first (ties by start), not the
    // earliest notes first: that order gives another answer here.
    const std::vector<int> three{55, 50, 45};
    const auto staggered = notes({{50, 480, 960}, {58, 0, 1440}, {49, 960, 2400}, {56, 480, 1920}});
    EXPECT_FALSE(placeGreedy(staggered, three, false, result));
    ASSERT_TRUE(findFingering(staggered, three, false, result));
    EXPECT_EQ(result, (std::map<int, int>{{0, 2}, {1, 1}, {2, 2}, {3, 0}})); // frets 5, 8, 4, 1
}

TEST(Fingering, DrumNotesTakeAnyString)
{
    const std::vector<int> drums(6, 0);
    const auto kit = notes({{36, 0, 960}, {38, 0, 960}, {42, 0, 960}, {46, 0, 960}, {49, 0, 960}, {51, 0, 960}});
    std::map<int, int> result;
    ASSERT_TRUE(findFingering(kit, drums, true, result));
    expectPlayable(kit, drums, true, result);
    // Pitches below every "open string" are fine on a drum track.
    const std::vector<int> high(2, 100);
    ASSERT_TRUE(findFingering(notes({{36, 0, 960}, {38, 0, 960}}), high, true, result));
}

TEST(Fingering, SearchFindsAssignmentsAcrossOverlappingNotes)
{
    // Staggered overlaps on a three-string tuning that the onset placement
    // cannot solve: each answer must be a valid placement.
    const std::vector<int> tuning{60, 55, 50};
    const auto list = notes({{62, 0, 960}, {60, 480, 1440}, {57, 960, 1920}, {52, 960, 1920}, {62, 1440, 2400}});
    std::map<int, int> result;
    EXPECT_FALSE(placeGreedy(list, tuning, false, result));
    ASSERT_TRUE(findFingering(list, tuning, false, result));
    expectPlayable(list, tuning, false, result);
}

TEST(Fingering, ExhaustedSearchBudgetThrows)
{
    // Tuning (50, 40). The low notes E and A can only use string 2, which
    // pins D to string 1 and leaves H no string, though never more than two
    // notes sound at once. Forty short notes of pitch 55, each playable on
    // both strings, sort between A and D in the search, so the search tries
    // all 2^40 of their choices before it could give up.
    const std::vector<int> tuning{50, 40};
    std::vector<Note> list;
    list.push_back({0, 100, 45, 100, 0, 0});   // E
    list.push_back({0, 200, 60, 100, 0, 1});   // D
    list.push_back({150, 300, 100, 100, 0, 2}); // H
    list.push_back({200, 300, 45, 100, 0, 3}); // A
    for (int i = 0; i < 40; ++i)
        list.push_back({1000 + i * 10, 1010 + i * 10, 55, 100, 0, 4 + i});
    std::map<int, int> result;
    try {
        findFingering(list, tuning, false, result);
        FAIL() << "the search should have run out of steps";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Fingering search is too complex for this tuning. Choose another "
                               "tuning or simplify overlapping notes.");
    }
}

TEST(Fingering, ClusterWiderThanTheTuningFailsWithoutSearchingEveryArrangement)
{
    // Thirteen notes at once on a twelve-string tuning, melodic and drum: a
    // search through every arrangement of the first twelve would not end in
    // any reasonable time.
    std::vector<int> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(40 + i);
    std::vector<Note> cluster;
    for (int i = 0; i < 13; ++i)
        cluster.push_back({0, 960, 60 + i, 100, 0, i});
    std::map<int, int> result;
    EXPECT_FALSE(placeGreedy(cluster, twelve, false, result));
    EXPECT_FALSE(findFingering(cluster, twelve, false, result));
    EXPECT_FALSE(findFingering(cluster, std::vector<int>(12, 0), true, result));

    // Twelve notes whose lowest two share one possible string: no fit.
    std::vector<Note> crowded;
    for (int i = 0; i < 12; ++i)
        crowded.push_back({0, 960, i < 2 ? 40 : 60 + i, 100, 0, i});
    EXPECT_FALSE(placeGreedy(crowded, twelve, false, result));

    // A chord held while a new one starts: the held strings count as taken.
    std::vector<Note> held = cluster;
    held.resize(6);
    for (int i = 0; i < 7; ++i)
        held.push_back({480, 960, 70 + i, 100, 0, 6 + i});
    EXPECT_FALSE(placeGreedy(held, twelve, false, result));
    held.pop_back();
    ASSERT_TRUE(placeGreedy(held, twelve, false, result));
    expectPlayable(held, twelve, false, result);
}
