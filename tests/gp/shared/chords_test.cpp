/*
 * Tests how chord JSON is built, read into a Definition and written back, turned into intervals
 * and given fingerings. A test usually starts from newChordObject, changes a few fields and
 * compares the result with literal values. The two helpers pass frets through fingerChord and pull
 * the plain finger numbers out again, so that an expectation fits on one line. The tests share no
 * state and can run in any order.
 */
#include "chords.h"

#include <gtest/gtest.h>

using namespace zoza::chords;

namespace {

json fingered(const std::vector<int>& strings)
{
    json chord = newChordObject(int(strings.size()));
    chord["strings"] = strings;
    // Changes the chord in place, so the frets must be stored before the call.
    fingerChord(chord);
    return chord;
}

std::vector<int> fingers(const json& chord)
{
    std::vector<int> out;
    for (const json& f : chord["fingerings"])
        out.push_back(f["value"]);
    return out;
}

} // namespace

TEST(Chords, NewChordObject)
{
    const json chord = newChordObject(4);
    EXPECT_EQ(chord["$type"], "Chord");
    EXPECT_EQ(chord["length"], 4);
    EXPECT_EQ(chord["strings"], json::array({-1, -1, -1, -1}));
    EXPECT_EQ(chord["name"], "C");
    EXPECT_EQ(chord["firstFret"], 1);
    EXPECT_EQ(chord["show"], true);
    EXPECT_EQ(chord["newFormat"], true);
    EXPECT_EQ(chord["sharp"], true);
    EXPECT_EQ(chord["add"], false);
    EXPECT_EQ(chord["barres"], json::array());
    EXPECT_EQ(chord["omissions"], json(std::vector<bool>(7, false)));
    ASSERT_EQ(chord["fingerings"].size(), 7u); // seven whatever the string count
    EXPECT_EQ(chord["fingerings"][6], (json{{"$enum", "Fingering"}, {"value", -2}}));
    EXPECT_EQ(chord["root"], pitchClassObject(0, true));
    EXPECT_EQ(chord["type"], (json{{"$enum", "ChordType"}, {"value", 0}}));
    EXPECT_EQ(chord["eleventh"], (json{{"$enum", "ChordAlteration"}, {"value", 0}}));
    EXPECT_EQ(newChordObject(0)["strings"], json::array());

    // With only a name known, fields that newChordObject fills with defaults are expected to be
    // null, empty or 0.
    const json named = namedChordObject("Esus", 6);
    EXPECT_EQ(named["newFormat"], false);
    EXPECT_EQ(named["name"], "Esus");
    EXPECT_EQ(named["firstFret"], 0);
    EXPECT_TRUE(named["root"].is_null());
    EXPECT_TRUE(named["show"].is_null());
    EXPECT_EQ(named["omissions"], json::array());
    EXPECT_EQ(named["strings"].size(), 6u);
}

TEST(Chords, PitchClasses)
{
    // Pitches wrap into 0 to 11: -1 becomes 11 and, at the end of this test, 26 becomes 26 - 24 =
    // 2.
    EXPECT_EQ(pitchClassObject(-1, true),
              (json{{"$type", "PitchClass"}, {"value", 11}, {"just", 11}, {"accidental", 0}, {"intonation", "sharp"}}));
    // just plus accidental gives value: the flat spelling of 10 is 11 - 1, the sharp one 9 + 1.
    EXPECT_EQ(pitchClassObject(10, false),
              (json{{"$type", "PitchClass"}, {"value", 10}, {"just", 11}, {"accidental", -1}, {"intonation", "flat"}}));
    EXPECT_EQ(pitchClassObject(10, true)["just"], 9);
    EXPECT_EQ(pitchClassObject(10, true)["accidental"], 1);
    EXPECT_EQ(pitchClassObject(26, false)["value"], 2);
}

TEST(Chords, ReadAndWriteDefinitions)
{
    const Definition none = readDefinition(json());
    EXPECT_EQ(none.root, 0);
    EXPECT_EQ(none.bass, 0);
    EXPECT_TRUE(none.sharp);
    EXPECT_FALSE(none.add);

    json chord = newChordObject(6);
    chord["root"] = pitchClassObject(9, true);
    chord.erase("bass");
    chord["type"]["value"] = 5;
    // Eight flags, one more than a new chord holds: the extra one must not upset the reading.
    chord["omissions"] = json::array({true, false, true, false, false, false, false, true});
    Definition d = readDefinition(chord);
    EXPECT_EQ(d.root, 9);
    EXPECT_EQ(d.bass, 9); // a missing bass is the root
    EXPECT_EQ(d.type, 5);
    EXPECT_TRUE(d.omissions[0] && d.omissions[2]);
    // A number where a boolean belongs is refused with an exception, not converted.
    chord["sharp"] = 3;
    EXPECT_THROW(readDefinition(chord), zoza::Json::type_error);

    Definition power;
    power.type = 14;
    power.root = 4;
    power.bass = 11;
    power.sharp = false;
    // power sets no omissions itself, yet the flags written leave only indices 0 and 2 false, the
    // degrees that type 14 keeps.
    json written = newChordObject(6);
    writeDefinition(written, power);
    EXPECT_EQ(written["omissions"], json::array({false, true, false, true, true, true, true}));
    EXPECT_EQ(written["bass"]["accidental"], 0);
    EXPECT_EQ(written["root"]["intonation"], "flat");
    EXPECT_EQ(written["type"]["value"], 14);
    EXPECT_EQ(written["name"], "C"); // untouched
    const Definition back = readDefinition(written);
    EXPECT_EQ(back.root, 4);
    EXPECT_EQ(back.bass, 11);
    EXPECT_FALSE(back.sharp);
}

TEST(Chords, Intervals)
{
    struct Case
    {
        int type, extension;
        bool add;
        // In the rows below 1 lowers a degree by a semitone and 2 raises it: fifth 1 gives 6,
        // fifth 2 gives 8. tonality does the same to the highest extension, so with extension 3 a
        // tonality of 2 turns the last entry from 9 into 10.
        int tonality, fifth, ninth, eleventh;
        // Semitones above the root within one octave, ordered root, third, fifth, seventh, ninth,
        // eleventh, thirteenth; -1 marks a degree the chord lacks. A ninth is 14 semitones, hence
        // 2.
        std::array<int, 7> expected;
    };
    // Rows two and three differ only in add: with it the seventh stays out, without it 10 appears.
    // An altered ninth or eleventh shows up even at extension 0, as in the row of type 4.
    const Case cases[] = {
        {1, 1, false, 0, 0, 0, 0, {0, 4, 7, 10, 2, -1, -1}},
        {0, 1, true, 0, 0, 0, 0, {0, 4, 7, -1, 2, -1, -1}},
        {0, 1, false, 0, 0, 0, 0, {0, 4, 7, 10, 2, -1, -1}},
        {12, 0, false, 0, 0, 0, 0, {0, 3, 6, 9, -1, -1, -1}},
        {2, 3, false, 2, 1, 0, 0, {0, 4, 6, 11, 2, 5, 10}},
        {4, 0, false, 0, 2, 1, 2, {0, 3, 8, -1, 1, 6, -1}},
        {99, 2, true, 1, 0, 0, 0, {0, 4, 7, -1, -1, 4, -1}},
    };
    for (const Case& c : cases) {
        Definition d;
        d.type = c.type;
        d.extension = c.extension;
        d.add = c.add;
        d.tonality = c.tonality;
        d.fifth = c.fifth;
        d.ninth = c.ninth;
        d.eleventh = c.eleventh;
        EXPECT_EQ(chordIntervals(d), c.expected) << c.type << "/" << c.extension;
    }
}

TEST(Chords, Fingering)
{
    const json barre = fingered({-1, 3, 3, 3, -1, -1});
    EXPECT_EQ(barre["firstFret"], 1);
    EXPECT_EQ(fingers(barre), (std::vector<int>{-2, 1, 1, 1, -2, -2, -2}));
    EXPECT_EQ(barre["barres"], json::array({{{"$type", "Barre"}, {"fret", 3}, {"start", 4}, {"end", 1}}}));

    // Distinct frets take fingers in rising order: 1, 2, 3 here. Open and unplayed strings get -2,
    // and a lowest fret held on a single string makes no barre.
    const json open = fingered({0, 1, 0, 2, 3, -1});
    EXPECT_EQ(fingers(open), (std::vector<int>{-2, 1, -2, 2, 3, -2, -2}));
    EXPECT_EQ(open["barres"], json::array());

    // Two strings share fret 7 and finger 3, but only the lowest fret, 5, is listed as a barre.
    const json high = fingered({5, 5, 6, 7, 7, 5});
    EXPECT_EQ(high["firstFret"], 5);
    EXPECT_EQ(fingers(high), (std::vector<int>{1, 1, 2, 3, 3, 1, -2}));
    EXPECT_EQ(high["barres"], json::array({{{"$type", "Barre"}, {"fret", 5}, {"start", 6}, {"end", 1}}}));

    EXPECT_EQ(fingered({100, 101, -1})["firstFret"], 1);
    // Six different frets exceed four fingers, so the fourth is repeated for the rest.
    EXPECT_EQ(fingers(fingered({1, 2, 3, 4, 5, 6})), (std::vector<int>{1, 2, 3, 4, 4, 4, -2}));
    EXPECT_EQ(fingered({1, 1, 1, 1, 1, 1, 1, 1, 1})["fingerings"].size(), 7u);
}
