#include "scale_detection.h"

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::beat;
using music::json;
using music::note;
using zoza::ScaleDefinition;
using zoza::ScaleDetectionOptions;
using zoza::ScaleDetectionScope;

namespace {

// C3 on string 5 plus `semitones` (frets up to 24 on string 5).
json pitch(int semitones, int type = 1)
{
    return note(5, 3 + semitones, type);
}

json song(const std::vector<json>& tracks)
{
    return music::document(tracks)["song"];
}

const ScaleDefinition ionian{
    QStringLiteral("Ionian Mode"), QStringLiteral("Major Modes"), {0, 2, 4, 5, 7, 9, 11}};

const zoza::ScaleDetectionResult* find(const zoza::ScaleDetectionAnalysis& a, int root)
{
    for (const auto& r : a.ranked)
        if (r.root == root)
            return &r;
    return nullptr;
}

} // namespace

TEST(ScaleDetection, MajorMelodyRanksIonianOnC)
{
    json t = music::track();
    music::addMeasure(t,
                      {beat(4, {pitch(0)}), beat(4, {pitch(2)}), beat(4, {pitch(4)}), beat(4, {pitch(5)})});
    music::addMeasure(t,
                      {beat(4, {pitch(7)}), beat(4, {pitch(9)}), beat(4, {pitch(11)}), beat(4, {pitch(12)})});
    const auto analysis = zoza::analyzeScales(song({t}), ScaleDetectionOptions{}, zoza::scaleLibrary());
    ASSERT_FALSE(analysis.noPitchedNotes);
    ASSERT_EQ(analysis.ranked.size(), 25u);
    const auto& best = analysis.ranked[0];
    EXPECT_EQ(best.displayName, "C Ionian Mode");
    EXPECT_EQ(best.root, 0);
    EXPECT_EQ(best.scaleIndex, 47);
    EXPECT_EQ(best.noteList, "C, D, E, F, G, A, B");
    EXPECT_DOUBLE_EQ(best.inScaleShare, 1.0);
    // The six other modes on the same notes follow.
    for (std::size_t i = 1; i < 7; ++i)
        EXPECT_DOUBLE_EQ(analysis.ranked[i].inScaleShare, 1.0)
            << analysis.ranked[i].displayName.toStdString();
    bool aeolian = false;
    for (const auto& r : analysis.ranked)
        if (r.displayName == "A Aeolian Mode") {
            aeolian = true;
            EXPECT_EQ(r.noteList, "A, B, C, D, E, F, G");
        }
    EXPECT_TRUE(aeolian);

    // A pitch offset of 2 moves every root up two semitones and keeps the scores.
    ScaleDetectionOptions shifted;
    shifted.pitchOffsets = {2};
    const auto moved = zoza::analyzeScales(song({t}), shifted, zoza::scaleLibrary());
    ASSERT_EQ(moved.ranked.size(), analysis.ranked.size());
    for (std::size_t i = 0; i < moved.ranked.size(); ++i) {
        EXPECT_EQ(moved.ranked[i].root, (analysis.ranked[i].root + 2) % 12);
        EXPECT_DOUBLE_EQ(moved.ranked[i].score, analysis.ranked[i].score);
    }
}

TEST(ScaleDetection, BeatWeights)
{
    // A C of the given length against a C# quarter: the share of C Ionian is w / (w + 1).
    struct Case {
        int value;
        bool dotted;
        double weight;
    };
    const Case cases[] = {{2, true, 3}, {8, false, 0.5}, {64, false, 0.125}, {1, false, 4}, {1, true, 4}};
    for (const Case& c : cases) {
        json t = music::track();
        music::addMeasure(t, {beat(c.value, {pitch(0)}, c.dotted), beat(4, {pitch(1)})});
        ScaleDetectionOptions options;
        options.diatonicModesOnly = false;
        const auto analysis = zoza::analyzeScales(song({t}), options, {ionian});
        ASSERT_EQ(analysis.ranked.size(), 12u);
        EXPECT_DOUBLE_EQ(find(analysis, 0)->inScaleShare, c.weight / (c.weight + 1)) << c.value;
    }
}

TEST(ScaleDetection, LowRegisterAndRootConfidence)
{
    // C3 and a G 19 semitones above it: the G adds nothing to the low-register weight.
    json t = music::track();
    music::addMeasure(t, {beat(4, {pitch(0)}), beat(4, {pitch(19)})});
    ScaleDetectionOptions options;
    options.diatonicModesOnly = false;
    const auto analysis = zoza::analyzeScales(song({t}), options, {ionian});
    // Root G: (0 + 1 + 0) / (0.7 + 2 + 1.4), doubled; root C: capped at 1.
    EXPECT_NEAR(find(analysis, 7)->rootConfidence, 2 / 4.1, 1e-12);
    EXPECT_DOUBLE_EQ(find(analysis, 0)->rootConfidence, 1.0);
}

TEST(ScaleDetection, WhatCounts)
{
    // Voice 0: C# notes; voice 1: C; a tie and a dead note of D#; a percussion track of F#.
    json t = music::track();
    music::addMeasure(t, {beat(2, {pitch(1)}), beat(4, {pitch(3, 2)}), beat(4, {pitch(3, 3)})},
                      {beat(1, {pitch(0)})});
    json drums = music::track();
    drums["isPercussionTrack"] = true;
    music::addMeasure(drums, {beat(1, {pitch(6)})});
    const json s = song({t, drums});
    ScaleDetectionOptions options;
    options.diatonicModesOnly = false;

    EXPECT_DOUBLE_EQ(find(zoza::analyzeScales(s, options, {ionian}), 0)->inScaleShare, 4.0 / 6.0);

    // The selection of voice 1 on its own track reads that voice only, unless it covers whole bars.
    options.scope = ScaleDetectionScope::Selection;
    options.includeAllTracks = false;
    options.selection = {0, 0, 1, 960, 960 + 3839, false};
    EXPECT_DOUBLE_EQ(find(zoza::analyzeScales(s, options, {ionian}), 0)->inScaleShare, 1.0);
    options.selection.wholeBars = true;
    EXPECT_DOUBLE_EQ(find(zoza::analyzeScales(s, options, {ionian}), 0)->inScaleShare, 4.0 / 6.0);
    // Beats starting outside the selected ticks do not count.
    options.selection = {0, 0, 0, 961, 960 + 3839, true};
    EXPECT_TRUE(zoza::analyzeScales(s, options, {ionian}).noPitchedNotes);

    // Only the percussion track, or a bar range past the notes: nothing to weigh.
    options = {};
    options.track = 1;
    options.includeAllTracks = false;
    EXPECT_TRUE(zoza::analyzeScales(s, options, {ionian}).noPitchedNotes);
    options = {};
    options.scope = ScaleDetectionScope::BarRange;
    options.firstBar = 2;
    options.lastBar = 1;
    EXPECT_TRUE(zoza::analyzeScales(s, options, {ionian}).noPitchedNotes);
}

TEST(ScaleDetection, OnlyFiveToNineDegreesAndTwentyFiveRows)
{
    json t = music::track();
    music::addMeasure(t, {beat(1, {pitch(0)})});
    const std::vector<ScaleDefinition> library = {
        {QStringLiteral("Chromatic Scale"),
         QStringLiteral("Symmetric Scales"),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {QStringLiteral("Major 7th Major Arpeggio"), QStringLiteral("Arpeggios"), {0, 4, 7, 11}},
        {QStringLiteral("Pentatonic Major Scale"), QStringLiteral("Pentatonic Modes"), {0, 2, 4, 7, 9}},
        {QStringLiteral("Be-Bop Scale"), QStringLiteral("Symmetric Scales"), {0, 2, 4, 5, 7, 9, 10, 11}},
    };
    ScaleDetectionOptions options;
    options.diatonicModesOnly = false;
    const auto analysis = zoza::analyzeScales(song({t}), options, library);
    EXPECT_EQ(analysis.ranked.size(), 24u);
    for (const auto& r : analysis.ranked)
        EXPECT_TRUE(r.scaleIndex == 2 || r.scaleIndex == 3);

    options.diatonicModesOnly = true;
    EXPECT_TRUE(zoza::analyzeScales(song({t}), options, library).ranked.empty()); // no mode passes the filter
    options.diatonicModesOnly = false;
    EXPECT_EQ(zoza::analyzeScales(song({t}), options, zoza::scaleLibrary()).ranked.size(), 25u);
}
