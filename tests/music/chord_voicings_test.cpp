/*
 * Checks the shapes that voicings proposes for a chord, mostly by working out what each shape
 * sounds instead of comparing it with a stored list. A test passes a Definition, a tuning, a capo,
 * a level and a last fret, then reads the frets back from the JSON results. The helper sound turns
 * frets and tuning into pitch classes, lowest pitch and fret span, which the tests hold against
 * the chord's tones and the limits of the level. Index 0 is the highest string and a negative fret
 * is a muted one, so the last sounding index lies on the bass side.
 */
#include "chord_voicings.h"

#include <gtest/gtest.h>

#include <set>

#include "music_fixtures.h"

namespace chord_voicings_test {

using music::json;
using zoza::chords::Definition;
using zoza::chords::voicings;

namespace {

const std::vector<int>& standard = music::standardTuning;

// A negative bass means the root is in the bass; pitch class 0 is a real bass note, so it cannot
// serve as the default.
Definition chord(int root, int type, int bass = -1)
{
    Definition d;
    d.root = root;
    d.type = type;
    d.bass = bass < 0 ? root : bass;
    return d;
}

std::vector<int> frets(const json& shape)
{
    return shape["strings"].get<std::vector<int>>();
}

// The starting values lie outside real results, so the first sounding string replaces them. If
// nothing is fretted, low stays at 100, which the span checks test for.
struct Sound {
    int classes = 0;
    int lowest = 999;
    int first = -1, last = -1; // first and last sounding string index
    int low = 100, high = 0;   // fretted range
};

// Needs a tuning at least as long as f. No capo is added, so the pitches hold only for shapes
// requested with capo 0. The open C shape {0, 1, 0, 2, 3, -1} gives pitches 64, 60, 55, 52 and 48:
// lowest 48, first 0, last 4, low 1, high 3.
Sound sound(const std::vector<int>& f, const std::vector<int>& tuning)
{
    Sound s;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] < 0)
            continue;
        const int pitch = tuning[i] + f[i];
        s.classes |= 1 << (pitch % 12);
        s.lowest = std::min(s.lowest, pitch);
        if (s.first < 0)
            s.first = int(i);
        s.last = int(i);
        // Open strings sound but do not count towards the fret span.
        if (f[i] > 0)
            s.low = std::min(s.low, f[i]), s.high = std::max(s.high, f[i]);
    }
    return s;
}

int mask(std::initializer_list<int> pcs)
{
    int m = 0;
    for (int pc : pcs)
        m |= 1 << pc;
    return m;
}

} // namespace

TEST(ChordVoicings, CMajorOnGuitar)
{
    const std::vector<json> shapes = voicings(chord(0, 0), standard, 0, 0, 24);
    // An assertion that stops the test, because shapes[0] is read next.
    ASSERT_FALSE(shapes.empty());
    EXPECT_LE(shapes.size(), 240u);
    EXPECT_EQ(shapes[0]["firstFret"], 1);
    std::set<std::vector<int>> seen;
    int lastBase = 0;
    for (const json& shape : shapes) {
        const Sound s = sound(frets(shape), standard);
        // Equality demands all three tones and rules out any other.
        EXPECT_EQ(s.classes, mask({0, 4, 7})) << shape["strings"].dump();
        EXPECT_EQ(s.lowest % 12, 0) << shape["strings"].dump();
        EXPECT_TRUE(s.low == 100 || s.high - s.low < 3) << shape["strings"].dump();
        for (int i = s.first; i <= s.last; ++i)
            EXPECT_GE(frets(shape)[std::size_t(i)], 0) << shape["strings"].dump(); // no muted string inside
        EXPECT_TRUE(seen.insert(frets(shape)).second) << "twice: " << shape["strings"].dump();
        EXPECT_GE(shape["firstFret"].get<int>(), lastBase); // windows in order
        lastBase = shape["firstFret"];
        // Once the window starts above fret 5, an open string is accepted only as the lowest
        // sounding one.
        for (int i = 0; i < 6; ++i)
            if (lastBase > 5 && frets(shape)[std::size_t(i)] == 0) {
                EXPECT_EQ(i, s.last) << shape["strings"].dump();
            }
        EXPECT_EQ(shape["type"]["value"], 0);
        EXPECT_EQ(shape["fingerings"].size(), 7u);
    }
    // The open C shape is among the first window's results.
    EXPECT_TRUE(seen.count({0, 1, 0, 2, 3, -1}));
}

TEST(ChordVoicings, SlashBassAndImpossibleRequests)
{
    const std::vector<json> overE = voicings(chord(0, 0, 4), standard, 0, 1, 24);
    ASSERT_FALSE(overE.empty());
    for (const json& shape : overE)
        EXPECT_EQ(sound(frets(shape), standard).lowest % 12, 4) << shape["strings"].dump();

    // With every tone omitted there is nothing to voice. The requests after it fail through the
    // tuning: eight strings, too few strings for the tones, and none at all.
    Definition nothing = chord(0, 0);
    nothing.omissions = {true, true, true, true, true, true, true};
    EXPECT_TRUE(voicings(nothing, standard, 0, 2, 24).empty());
    EXPECT_TRUE(voicings(chord(0, 0), {64, 59, 55, 50, 45, 40, 35, 30}, 0, 2, 24).empty());
    EXPECT_TRUE(voicings(chord(0, 1), {64, 59, 55}, 0, 2, 24).empty()); // four tones, three strings
    EXPECT_TRUE(voicings(chord(0, 0), {}, 0, 2, 24).empty());
}

TEST(ChordVoicings, PowerChordsAreThreeAdjacentStrings)
{
    const std::vector<json> shapes = voicings(chord(9, 14), standard, 0, 1, 24);
    ASSERT_GE(shapes.size(), 3u);
    for (const json& shape : shapes) {
        const std::vector<int> f = frets(shape);
        const Sound s = sound(f, standard);
        // Must stop the test on failure, since the lines below index the strings by first and
        // last. From the bass up they expect root, fifth and octave: frets 5, 7, 7 on the three
        // lowest strings sound 45, 52 and 57.
        ASSERT_EQ(s.last, s.first + 2) << shape["strings"].dump();
        const int p = standard[std::size_t(s.last)] + f[std::size_t(s.last)];
        EXPECT_EQ(p % 12, 9);
        EXPECT_EQ(standard[std::size_t(s.first + 1)] + f[std::size_t(s.first + 1)], p + 7);
        EXPECT_EQ(standard[std::size_t(s.first)] + f[std::size_t(s.first)], p + 12);
    }
}

TEST(ChordVoicings, LevelsAndFretLimit)
{
    // Level 2 may mute a string between sounding ones or leave one open high on the neck.
    bool relaxed = false;
    for (const json& shape : voicings(chord(7, 0), standard, 0, 2, 24)) {
        const std::vector<int> f = frets(shape);
        const Sound s = sound(f, standard);
        // One shape that uses either freedom is enough, as level 2 permits them without requiring
        // them in each result.
        for (int i = s.first; i <= s.last; ++i)
            relaxed |=
                f[std::size_t(i)] < 0 || (shape["firstFret"] > 5 && f[std::size_t(i)] == 0 && i != s.last);
        EXPECT_TRUE(s.low == 100 || s.high - s.low < 5);
    }
    EXPECT_TRUE(relaxed);

    // Up to fret 4 there is one window, from fret 1.
    for (const json& shape : voicings(chord(0, 0), standard, 0, 2, 4)) {
        EXPECT_EQ(shape["firstFret"], 1);
        for (int f : frets(shape))
            EXPECT_LE(f, 4);
    }

    // A capo raises every string: the open E shape becomes an F major shape.
    bool openShape = false;
    // Frets count from the capo, so the lowest string at fret 0 sounds 40 + 1 = 41, an F. The
    // frets are compared directly because sound leaves the capo out.
    for (const json& shape : voicings(chord(5, 0), standard, 1, 1, 24))
        openShape |= frets(shape) == std::vector<int>{0, 0, 1, 2, 2, 0};
    EXPECT_TRUE(openShape);
}

TEST(ChordVoicings, LargeSearchStaysBoundedAndSorted)
{
    Definition thirteenth = chord(0, 1);
    thirteenth.extension = 3;
    thirteenth.omissions[5] = true;
    const std::vector<int> seven = {64, 59, 55, 50, 45, 40, 35};
    const std::vector<json> shapes = voicings(thirteenth, seven, 0, 2, 99);
    EXPECT_LE(shapes.size(), 240u);
    // Comparing neighbours proves the whole list sorted; equal values pass because one window can
    // yield several shapes.
    for (std::size_t i = 1; i < shapes.size(); ++i)
        EXPECT_LE(shapes[i - 1]["firstFret"].get<int>(), shapes[i]["firstFret"].get<int>());
}

} // namespace chord_voicings_test
