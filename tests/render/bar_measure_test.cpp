// Bar measurement with the project's notation font: prefixes, onset grids,
// collision room, compression of short notes, room for effects, lyrics and
// chord diagrams, tuplet evening and the bar-end allowances.

#include "bar_measure.h"
#include "direction_texts.h"
#include "layout_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace layoutfix;
using zoza::Bar;
using zoza::Beat;
using zoza::Track;

namespace {

constexpr double mmf(double v)
{
    return double(float(v * 96.0 / 25.4));
}

zoza::MeasureSettings settings(int noteSpacing = 100, int progressiveScaling = 100, bool notation = true)
{
    zoza::MeasureSettings s;
    s.notation = notation;
    s.musicFontFamily = family();
    s.noteSpacing = noteSpacing;
    s.progressiveScaling = progressiveScaling;
    return s;
}

// A two-bar track whose second bar holds the beats; measures that bar.
zoza::BarMeasure measureSecond(std::vector<Beat> beats, const zoza::MeasureSettings& s = settings(),
                               Track track = guitar(2))
{
    for (Beat& b : beats)
        b.start += 3840;
    track.bars[1].beats = std::move(beats);
    return zoza::measureBar(track, 1, s);
}

// Equal beats from the bar start (before the shift to bar 1).
std::vector<Beat> run(int count, int durationValue, int fret = 3)
{
    std::vector<Beat> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back(beat(960 + i * (3840 / durationValue), durationValue, {note(2, fret)}));
    return beats;
}

double gapAfterFirst(const zoza::BarMeasure& m)
{
    auto it = m.onsetX.begin();
    const double first = it->second;
    return std::next(it)->second - first;
}

} // namespace

TEST(BarMeasure, EmptyAndRestBarsSpaceByDuration)
{
    for (int spacing : {100, 50}) {
        const double u = 20.075 * spacing * 1.4 / 100;
        const zoza::BarMeasure empty = measureSecond({}, settings(spacing));
        ASSERT_EQ(empty.onsetX.size(), 1u);
        EXPECT_EQ(empty.onsetX.begin()->first, 960 + 3840);
        EXPECT_EQ(empty.onsetX.begin()->second, 0);
        EXPECT_NEAR(empty.rhythmicWidth, u, 1e-9) << spacing;
        EXPECT_NEAR(empty.prefixWidth, mmf(5), 1e-9);
        EXPECT_NEAR(empty.fixedWidth, mmf(5), 1e-9);
    }

    // Two half rests: the second onset lies (1920 / 960)^e units on, e being
    // 0.425 at 100 % progressive scaling and 0.5 without it.
    const double u = 20.075 * 1.4;
    const std::vector<Beat> rests = {beat(960, 2), beat(2880, 2)};
    EXPECT_NEAR(gapAfterFirst(measureSecond(rests, settings(100, 100))), std::pow(2.0, 0.425) * u, 1e-9);
    EXPECT_NEAR(gapAfterFirst(measureSecond(rests, settings(100, 0))), std::sqrt(2.0) * u, 1e-9);

    // An empty beat takes no onset.
    Beat none = beat(960, 4, {note(1, 0)});
    none.status = zoza::BeatStatus::Empty;
    EXPECT_EQ(measureSecond({none}).onsetX.size(), 1u);
}

TEST(BarMeasure, TheVoiceWithTheShortestNoteSetsTheGrid)
{
    // Voice 0: two halves; voice 1: eighths. The halves sit on the eighths' grid.
    std::vector<Beat> beats = {beat(960, 2, {note(1, 0)}), beat(2880, 2, {note(1, 0)})};
    for (int i = 0; i < 8; ++i)
        beats.push_back(beat(960 + 480 * i, 8, {note(3, 0)}, 1));
    const zoza::BarMeasure m = measureSecond(beats, settings(100, 0));
    ASSERT_EQ(m.onsetX.size(), 8u);
    const double step = 14.454 * 1.4; // eighths at e = 0.5, before the collision minimum
    const double minimum = 7.05 + 7 + 8; // clearance at 140 % + default right + default left
    const double expected = std::max(step, minimum);
    double previous = 0;
    for (const auto& [tick, x] : m.onsetX) {
        if (tick != 960 + 3840) {
            EXPECT_NEAR(x - previous, expected, 1e-9) << tick;
        }
        previous = x;
    }
}

TEST(BarMeasure, ShortNotesKeepPartOfTheirRoomAboveTheCollisionFloor)
{
    // Same fret everywhere: the collision floor f is the same for every
    // value; a sixty-fourth gap is the floor itself.
    const double minimum = 7.05 + 7 + 8; // clearance at s = 1.4 + default right + default left
    const double f = gapAfterFirst(measureSecond(run(4, 64)));
    EXPECT_GT(f, 0.75);
    EXPECT_LT(f, minimum);
    EXPECT_NEAR(gapAfterFirst(measureSecond(run(4, 16))) - f, (minimum - f) * 2 / 3, 1e-9);
    EXPECT_NEAR(gapAfterFirst(measureSecond(run(4, 32))) - f, (minimum - f) / 3, 1e-9);
    EXPECT_NEAR(gapAfterFirst(measureSecond(run(4, 128))), f, 1e-9);

    // Without progressive scaling nothing is compressed and glyphs are not measured.
    for (int value : {16, 32, 64})
        EXPECT_NEAR(gapAfterFirst(measureSecond(run(4, value), settings(100, 0))), minimum, 1e-9) << value;
}

TEST(BarMeasure, NarrowSpacingNarrowsSingleDigitFretNumbers)
{
    // noteSpacing 50 % (s = 0.7) without progressive scaling: the default
    // extents shrink for single digits only; a two-digit fret keeps its room.
    const double s = 0.7;
    const double clearance = 0.75;
    EXPECT_NEAR(gapAfterFirst(measureSecond(run(2, 8, 5), settings(50, 0))),
                clearance + (7 - 3 * (1 - s)) - (-8 + 4 * (1 - s)), 1e-9);
    EXPECT_NEAR(gapAfterFirst(measureSecond(run(2, 8, 12), settings(50, 0))), clearance + 9 + 8, 1e-9);
    // From 71 % up (s >= 1) single digits keep the defaults.
    EXPECT_NEAR(gapAfterFirst(measureSecond(run(2, 8, 5), settings(72, 0))), 0.75 + 15.75 * (72 * 0.014 - 1) + 15,
                1e-9);
}

TEST(BarMeasure, PrefixesForClefKeyTimeAndRepeatSigns)
{
    struct Case
    {
        const char* name;
        int previousKey, key;
        int numerator; // of the measured bar; the previous is 4/4
        bool repeatOpen;
        bool notation;
        double prefix;
    } cases[] = {
        {"nothing changes", 0, 0, 4, false, true, mmf(5)},
        {"time signature", 0, 0, 3, false, true, mmf(10.5)},
        {"3 sharps to 1 sharp: 3 naturals room", 3, 1, 4, false, true, 3 * mmf(1.75) + mmf(5)},
        {"1 sharp to 3 sharps", 1, 3, 4, false, true, 3 * mmf(1.75) + mmf(5)},
        {"3 sharps to 2 flats", 3, -2, 4, false, true, 2 * mmf(1.75) + mmf(5)},
        {"3 sharps to C major", 3, 0, 4, false, true, 3 * mmf(1.75) + mmf(5)},
        {"key and time", 0, 2, 3, false, true, 2 * mmf(1.75) + mmf(5) + mmf(5.5)},
        {"key change unseen without notation", 3, 1, 4, false, false, mmf(5)},
        {"repeat sign", 0, 0, 4, true, true, mmf(5) + mmf(4)},
    };
    for (const Case& c : cases) {
        Track track = guitar(2);
        track.bars[0].keySignature = c.previousKey;
        track.bars[1].keySignature = c.key;
        track.bars[1].numerator = c.numerator;
        track.bars[1].isRepeatOpen = c.repeatOpen;
        const zoza::BarMeasure m = zoza::measureBar(track, 1, settings(100, 100, c.notation));
        EXPECT_NEAR(m.prefixWidth, c.prefix, 1e-9) << c.name;
        EXPECT_NEAR(m.fixedWidth, c.prefix, 1e-9) << c.name;
    }

    // The first bar: clef and key, or the tablature sign; the lead after it
    // goes to the fixed width unless a repeat sign starts the bar.
    struct First
    {
        const char* name;
        bool notation, percussion, repeatOpen;
        int key;
        double prefix, fixed;
    } firsts[] = {
        {"tablature", false, false, false, 0, mmf(10.5), mmf(10.5) + mmf(1.75)},
        {"tablature repeat", false, false, true, 0, mmf(16.5), mmf(16.5)},
        {"notation 2 flats", true, false, false, -2, mmf(11.3) + mmf(5) + 2 * mmf(1.75),
         mmf(11.3) + mmf(5) + 3 * mmf(1.75)},
        {"notation repeat", true, false, true, 0, mmf(11.3) + mmf(5) + mmf(6), mmf(11.3) + mmf(5) + mmf(6)},
        {"percussion", true, true, false, 4, mmf(16.3), mmf(16.3) + mmf(1.75)},
    };
    for (const First& c : firsts) {
        Track track = guitar(1);
        track.isPercussionTrack = c.percussion;
        track.bars[0].keySignature = c.key;
        track.bars[0].isRepeatOpen = c.repeatOpen;
        const zoza::BarMeasure m = zoza::measureBar(track, 0, settings(100, 100, c.notation));
        EXPECT_NEAR(m.prefixWidth, c.prefix, 1e-9) << c.name;
        EXPECT_NEAR(m.fixedWidth, c.fixed, 1e-9) << c.name;
    }
}

TEST(BarMeasure, BarEndAllowances)
{
    auto fixedOf = [](auto change) {
        Track track = guitar(3);
        change(track);
        return zoza::measureBar(track, 1, settings()).fixedWidth;
    };
    const double plain = fixedOf([](Track&) {});
    EXPECT_NEAR(fixedOf([](Track& t) { t.bars[1].repeatClose = 2; }) - plain, mmf(2), 1e-9);
    EXPECT_NEAR(fixedOf([](Track& t) { t.bars[1].hasDoubleBar = true; }) - plain, 4, 1e-9);
    EXPECT_NEAR(fixedOf([](Track& t) { t.bars[2].markerTitle = "Verse"; }) - plain, 4, 1e-9);
    EXPECT_NEAR(fixedOf([](Track& t) { t.bars[2].keyMinor = 1; }) - plain, 4, 1e-9);
    EXPECT_NEAR(fixedOf([](Track& t) { t.bars[0].markerTitle = "Intro"; }) - plain, 0, 1e-9);

    // A jump text needs 7 px per character of its short form plus 24 beyond the rhythmic area.
    Track track = guitar(2);
    track.bars[1].fromDirection = "Da Capo al Fine";
    const zoza::BarMeasure m = zoza::measureBar(track, 1, settings());
    EXPECT_EQ(zoza::shortDirectionText("Da Capo al Fine"), "D.C. al Fine");
    EXPECT_NEAR(m.fixedWidth, 7 * 12 + 24 - m.rhythmicWidth, 1e-9);
}

TEST(BarMeasure, EffectsLyricsAndChordDiagramsPushLaterOnsets)
{
    const std::vector<Beat> plain = run(2, 4);
    const double base = gapAfterFirst(measureSecond(plain));
    const double baseWidth = measureSecond(plain).rhythmicWidth;

    std::vector<Beat> bent = plain;
    bent[0].notes[0].bend = {{0, 0, false}, {6, 4, false}};
    const zoza::BarMeasure withBend = measureSecond(bent);
    EXPECT_NEAR(gapAfterFirst(withBend), base + 25, 1e-9);
    EXPECT_NEAR(withBend.rhythmicWidth, baseWidth + 25, 1e-9);

    std::vector<Beat> wah = plain;
    wah[1].wahDisplay = true; // the last onset's room goes to the width only
    EXPECT_NEAR(measureSecond(wah).rhythmicWidth, baseWidth + 60, 1e-9);

    // A syllable wider than its gap pushes the next onset by the excess + 6.
    const std::map<int, double> lyrics = {{960 + 3840, base + 30}};
    zoza::MeasureSettings s = settings();
    s.lyricWidths = &lyrics;
    EXPECT_NEAR(gapAfterFirst(measureSecond(plain, s)), base + 36, 1e-9);

    // Chord diagrams drawn in the score keep (strings - 1) x 1.5 mm + 16 apart.
    std::vector<Beat> chords = plain;
    for (Beat& b : chords)
        b.chord = {{"newFormat", true}, {"strings", {0, 1, 0, 2, 3, -1}}};
    s = settings();
    s.chordDiagrams = true;
    const double needed = 5 * 1.25 * mmf(1.2) + 16;
    EXPECT_NEAR(gapAfterFirst(measureSecond(chords, s)), std::max(base, needed), 1e-9);
    ASSERT_GT(needed, base);
}

TEST(BarMeasure, InsertionPointBeatTakesAnOnsetInItsBar)
{
    Track track = guitar(2);
    track.bars[1].beats = {beat(960 + 3840, 4, {note(1, 0)})};
    Beat placeholder = beat(960 + 3840 + 960, 4);
    zoza::MeasureSettings s = settings();
    s.insertionBeat = &placeholder;
    s.insertionBar = 1;
    EXPECT_EQ(zoza::measureBar(track, 1, s).onsetX.size(), 2u);
    s.insertionBar = 0;
    EXPECT_EQ(zoza::measureBar(track, 1, s).onsetX.size(), 1u);

    // At an existing onset it keeps 15 px of room after it.
    placeholder.start = 960 + 3840;
    s.insertionBar = 1;
    track.bars[1].beats[0].durationValue = 32;
    track.bars[1].beats[0].durationTicks = 120;
    const zoza::BarMeasure m = zoza::measureBar(track, 1, s);
    EXPECT_EQ(m.onsetX.size(), 1u);
    EXPECT_GE(m.rhythmicWidth, 15);
}

TEST(TupletSpacing, RunsOfEqualTupletsGetTheirLargestStep)
{
    // Triplet eighths at 0, 320, 640 with uneven gaps, then a plain beat.
    zoza::OnsetMap onsets = {{0, 0}, {320, 10}, {640, 30}, {960, 40}, {1440, 60}};
    double width = 80;
    zoza::equalizeTupletSpacing(onsets, width, {{0, 320}, {320, 320}, {640, 320}});
    const zoza::OnsetMap expected = {{0, 0}, {320, 20}, {640, 40}, {960, 60}, {1440, 80}};
    EXPECT_EQ(onsets, expected);
    EXPECT_DOUBLE_EQ(width, 100);

    // Without tuplets, or with one onset, nothing moves.
    zoza::OnsetMap untouched = {{0, 0}, {320, 10}};
    double w = 20;
    zoza::equalizeTupletSpacing(untouched, w, {});
    EXPECT_EQ(untouched, (zoza::OnsetMap{{0, 0}, {320, 10}}));
    EXPECT_EQ(w, 20);
}

TEST(DirectionTexts, ShortForms)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Da Coda", "To Coda"},
        {"Da Double Coda", "To Double Coda"},
        {"Da Segno Segno al Coda", "D.S.S. al Coda"},
        {"Da Segno al Double Coda", "D.S. al Double Coda"},
        {"Da Capo al Fine", "D.C. al Fine"},
        {"Da Coda al Fine", "Da Coda al Fine"},
        {"Fine", "Fine"},
    };
    for (const auto& [text, shortForm] : cases)
        EXPECT_EQ(zoza::shortDirectionText(text), shortForm);
}
