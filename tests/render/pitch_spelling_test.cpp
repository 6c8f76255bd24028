#include "pitch_spelling.h"

#include <gtest/gtest.h>

namespace pitch_spelling_test {

using zoza::Note;
using zoza::Track;

namespace {

Track guitar()
{
    Track t;
    t.stringCount = 6;
    t.tuning = {64, 59, 55, 50, 45, 40};
    return t;
}

// A note on string 1 (open E 64) whose fret gives the pitch.
Note noteAt(int pitch, bool swap = false, int octave = 0)
{
    Note n;
    n.string = 1;
    n.fret = pitch - 64;
    n.type = zoza::NoteType::Normal;
    n.swapAccidentals = swap;
    n.octave = static_cast<zoza::Octave>(octave);
    return n;
}

} // namespace

TEST(SpellPitch, ChoosesLettersByKeyAndPreference)
{
    Track track = guitar();
    track.tuning[0] = 40; // room for low pitches on string 1
    struct Case
    {
        int pitch, key;
        bool swap;
        int position, alteration;
    } cases[] = {
        {61, 0, false, 35, 1},  // C sharp, octave-shifted C is position 35
        {61, 0, true, 36, -1},  // swapped: D flat
        {60, 7, false, 34, 1},  // C sharp major: B sharp, not C natural
        {64, -3, false, 37, 0}, // E flat major: E natural, not F flat
        {63, -3, false, 37, -1}, // E flat in its own key
        {66, 2, false, 38, 1},  // F sharp in D major
        {66, -1, false, 39, -1}, // G flat in F major (flats preferred)
        {60, 0, false, 35, 0},  // middle C
        {40, 0, false, 23, 0},  // low E below the staff
        {70, 0, false, 40, 1},  // A sharp with sharps preferred
        {70, -2, false, 41, -1}, // B flat in B flat major
    };
    for (const Case& c : cases) {
        Note n;
        n.string = 1;
        n.fret = c.pitch - 40;
        n.type = zoza::NoteType::Normal;
        n.swapAccidentals = c.swap;
        const auto s = zoza::spellPitch(track, n, c.key);
        EXPECT_EQ(s.position, c.position) << "pitch " << c.pitch << " key " << c.key;
        EXPECT_EQ(s.alteration, c.alteration) << "pitch " << c.pitch << " key " << c.key;
        EXPECT_FALSE(s.deadNote);
        EXPECT_EQ(s.percussionHead, 0);
    }
}

TEST(SpellPitch, OctaveMarkingsShiftThePosition)
{
    const Track track = guitar();
    const int expected[][2] = {{0, 37}, {1, 30}, {2, 23}, {3, 44}, {4, 51}, {9, 37}};
    for (const auto& [octave, position] : expected)
        EXPECT_EQ(zoza::spellPitch(track, noteAt(64, false, octave), 0).position, position) << octave;
}

TEST(SpellPitch, CapoBanjoDeadNotesAndNotationShift)
{
    Track track = guitar();
    track.offset = 2;
    Note open = noteAt(64);
    open.fret = 0;
    EXPECT_EQ(zoza::spellPitch(track, open, 0).position, zoza::spellPitch(guitar(), noteAt(66), 0).position);

    Track banjo;
    banjo.stringCount = 5;
    banjo.isBanjoTrack = true;
    banjo.tuning = {62, 59, 55, 50, 67};
    Note fifth;
    fifth.string = 5;
    fifth.fret = 0;
    banjo.offset = 3; // the short string keeps its own fret under a low capo
    EXPECT_EQ(zoza::spellPitch(banjo, fifth, 0).position, zoza::spellPitch(guitar(), noteAt(67), 0).position);
    banjo.offset = 5;
    EXPECT_EQ(zoza::spellPitch(banjo, fifth, 0).position, zoza::spellPitch(guitar(), noteAt(72), 0).position);

    Note dead = noteAt(64);
    dead.type = zoza::NoteType::Dead;
    EXPECT_TRUE(zoza::spellPitch(guitar(), dead, 0).deadNote);

    Track shifted = guitar();
    shifted.notationShift = 1;
    const auto s = zoza::spellPitch(shifted, noteAt(64), 0);
    EXPECT_EQ(s.position, 38); // E written as F
    EXPECT_EQ(s.alteration, 0);

    Note outside = noteAt(64);
    outside.string = 9; // not a string of the track: spelled from an open pitch of 0
    outside.fret = 60;
    EXPECT_EQ(zoza::spellPitch(guitar(), outside, 0).position, 35);

    Note negative = noteAt(64);
    negative.fret = -1; // no fret counts as open
    EXPECT_EQ(zoza::spellPitch(guitar(), negative, 0).position, 37);
}

TEST(SpellPitch, KeysOutsideTheTableAreSpelledDirectly)
{
    // Beyond seven accidentals every letter carries the key's alteration.
    const auto s = zoza::spellPitch(guitar(), noteAt(66), 9);
    EXPECT_EQ(s.position, 38);
    EXPECT_EQ(s.alteration, 1);
    Track low = guitar();
    low.notationShift = -72; // a pitch below 0 after the shift
    const auto t = zoza::spellPitch(low, noteAt(64), 0);
    EXPECT_EQ(t.alteration, 0);
    EXPECT_EQ(t.position, 37 - 7 * 6); // E six octaves down
}

TEST(SpellPitch, PercussionNotesUseTheDrumTable)
{
    Track drums;
    drums.isPercussionTrack = true;
    drums.stringCount = 6;
    drums.tuning = {0, 0, 0, 0, 0, 0};
    struct Case
    {
        int midi, position;
        char head;
    } cases[] = {{38, 35, 'B'}, {20, 35, 'B'}, {42, 39, '^'}, {46, 39, 'a'}, {49, 39, 'U'}, {51, 39, 'V'},
                 {52, 39, '`'}, {36, 31, 'B'}, {60, 30, 'B'}, {66, 29, '^'}, {31, 35, '^'}, {34, 35, 'B'},
                 {67, 35, 'B'}, {127, 35, 'B'}};
    for (const Case& c : cases) {
        Note n;
        n.string = 1;
        n.fret = c.midi;
        n.octave = zoza::Octave::OctaveUp; // no octave offset on percussion
        const auto s = zoza::spellPitch(drums, n, -4);
        EXPECT_EQ(s.position, c.position) << c.midi;
        EXPECT_EQ(s.percussionHead, c.head) << c.midi;
        EXPECT_EQ(s.alteration, 0);
    }
}

TEST(KeySignatureAccidental, SharpAndFlatOrders)
{
    // Letters C D E F G A B; rows are keys -7..7.
    const char* rows[] = {"bbbbbbb", "bbb.bbb", ".bb.bbb", ".bb..bb", "..b..bb", "..b...b", "......b", ".......",
                          "...#...", "#..#...", "#..##..", "##.##..", "##.###.", "######.", "#######"};
    for (int key = -7; key <= 7; ++key)
        for (int letter = 0; letter < 7; ++letter) {
            const char c = rows[key + 7][letter];
            const int expected = c == '#' ? 1 : c == 'b' ? -1 : 0;
            EXPECT_EQ(zoza::keySignatureAccidental(letter, key), expected) << "key " << key << " letter " << letter;
        }
}

TEST(TuningShift, MajorityDifferenceAgainstStandard)
{
    struct Case
    {
        std::vector<int> tuning;
        int shift;
    } cases[] = {
        {{64, 59, 55, 50, 45, 40}, 0},
        {{63, 58, 54, 49, 44, 39}, 1},
        {{62, 57, 53, 48, 43, 38}, 2},
        {{64, 59, 55, 50, 45, 38}, 0},     // drop D
        {{64, 59, 55, 50, 45, 40, 35}, 0}, // seven strings
        {{43, 38, 33, 28}, 0},             // four-string bass
        {{42, 37, 32, 27, 22}, 1},         // five-string bass a semitone down
        {{66, 61, 57, 52, 47, 42}, -2},    // a whole step up
        {{64, 60, 57, 50, 47, 40}, 0},     // four of six unchanged
        {{65, 60, 55, 48, 45, 38}, 0},     // no value on two thirds
    };
    for (const Case& c : cases) {
        Track t;
        t.tuning = c.tuning;
        t.stringCount = int(c.tuning.size());
        EXPECT_EQ(zoza::tuningShift(t), c.shift) << c.tuning.size() << " strings, first " << c.tuning[0];
    }
    Track drums;
    drums.isPercussionTrack = true;
    drums.tuning = {10, 10, 10, 10, 10, 10};
    EXPECT_EQ(zoza::tuningShift(drums), 0);
    EXPECT_EQ(zoza::tuningShift(Track{}), 0);
}

} // namespace pitch_spelling_test
