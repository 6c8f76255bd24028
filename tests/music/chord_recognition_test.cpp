#include "chord_recognition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chord_recognition_test {

using zoza::ChordObservation;
using zoza::ChordRecognizerState;
using zoza::recognizeChord;
using zoza::RecognizedChord;

namespace {

// The pitch classes sounding, each with weight 1, the given lowest pitch and root masks.
ChordObservation sounding(std::initializer_list<int> pcs, int lowest, int fourthRoots = 0, int supported = 0)
{
    ChordObservation o;
    for (int pc : pcs)
        o.weight[pc] = 1.0;
    o.lowestPitch = lowest;
    o.suspendedFourthRoots = fourthRoots;
    o.supportedRoots = supported;
    return o;
}

const ChordObservation silence{};
const RecognizedChord none{};

RecognizedChord chord(int root, int type)
{
    return {root, type, true};
}

bool same(const RecognizedChord& a, const RecognizedChord& b)
{
    return a.valid == b.valid && (!a.valid || (a.root == b.root && a.type == b.type));
}

// Feeds the same input every `step` ticks from `from` up to and including `to`; returns the last result.
RecognizedChord feed(ChordRecognizerState& state, std::int64_t from, std::int64_t to, std::int64_t step,
                     const ChordObservation& input, RecognizedChord hint)
{
    RecognizedChord result;
    for (std::int64_t tick = from; tick <= to; tick += step)
        result = recognizeChord(state, tick, input, hint, 0);
    return result;
}

const ChordObservation cMajor = sounding({0, 4, 7}, 48, 0, 1 << 0);

} // namespace

TEST(ChordTypeMask, Tones)
{
    EXPECT_EQ(zoza::chordTypeMask(0, 14), 0b000010000001);
    EXPECT_EQ(zoza::chordTypeMask(9, 4), (1 << 9) | (1 << 0) | (1 << 4));
    EXPECT_EQ(zoza::chordTypeMask(12, 7), zoza::chordTypeMask(0, 4)); // minor sixth judged as minor
    EXPECT_EQ(zoza::chordTypeMask(-1, 2), (1 << 11) | (1 << 3) | (1 << 6) | (1 << 10));
    EXPECT_EQ(zoza::chordTypeMask(0, 3), zoza::chordTypeMask(0, 0));
}

TEST(ChordRecognizer, FirstCallRestsOnWhatSounds)
{
    ChordRecognizerState state;
    EXPECT_TRUE(same(recognizeChord(state, 5000, cMajor, none, 960), chord(0, 0)));
    for (double e : state.energy)
        EXPECT_EQ(e, 0.0); // dt = 0 adds nothing
}

TEST(ChordRecognizer, SilenceHoldsTheChordFor960Ticks)
{
    ChordRecognizerState state;
    EXPECT_TRUE(same(feed(state, 0, 1920, 120, cMajor, chord(0, 0)), chord(0, 0)));
    EXPECT_TRUE(same(feed(state, 2040, 2040 + 960, 120, silence, none), chord(0, 0)));
    EXPECT_FALSE(recognizeChord(state, 2040 + 1080, silence, none, 0).valid);

    // A jump back starts over.
    state = {};
    feed(state, 0, 1920, 120, cMajor, chord(0, 0));
    EXPECT_GT(state.energy[0], 0.0);
    EXPECT_TRUE(same(recognizeChord(state, 100, sounding({2, 9}, 50), chord(2, 14), 0), chord(2, 14)));
    for (double e : state.energy)
        EXPECT_EQ(e, 0.0);
}

TEST(ChordRecognizer, UnqualifiedSuspendedFourthHintIsAPowerChord)
{
    for (const bool qualified : {false, true}) {
        ChordRecognizerState state;
        const ChordObservation input = sounding({0, 5, 7}, 48, qualified ? 1 : 0);
        EXPECT_TRUE(same(recognizeChord(state, 0, input, chord(0, 9), 0), chord(0, 14)));
        EXPECT_EQ(state.pendingActive, qualified);
    }
}

TEST(ChordRecognizer, SuspendedFourthWaits960Ticks)
{
    ChordRecognizerState state;
    const ChordObservation sus4 = sounding({0, 5, 7}, 48, 1);
    EXPECT_TRUE(same(feed(state, 0, 720, 240, sus4, chord(0, 9)), chord(0, 14)));
    EXPECT_TRUE(same(recognizeChord(state, 960, sus4, chord(0, 9), 0), chord(0, 9)));
}

TEST(ChordRecognizer, SeventhOnTheSameRootWaits960Ticks)
{
    ChordRecognizerState state;
    feed(state, 0, 960, 240, cMajor, chord(0, 0));
    const ChordObservation seventh = sounding({0, 4, 7, 10}, 48, 0, 1);
    EXPECT_TRUE(same(feed(state, 1200, 1200 + 720, 240, seventh, chord(0, 1)), chord(0, 0)));
    EXPECT_TRUE(same(recognizeChord(state, 1200 + 960, seventh, chord(0, 1), 0), chord(0, 1)));
}

TEST(ChordRecognizer, NewRoots)
{
    // One pitch class outside the chord: the new root waits 480 ticks.
    ChordRecognizerState state;
    feed(state, 0, 960, 240, cMajor, chord(0, 0));
    const ChordObservation lone = sounding({2}, 50);
    EXPECT_TRUE(same(feed(state, 1200, 1200 + 240, 240, lone, chord(2, 14)), chord(0, 0)));
    EXPECT_TRUE(same(recognizeChord(state, 1200 + 480, lone, chord(2, 14), 0), chord(2, 14)));

    // One pitch class inside the chord keeps it.
    state = {};
    feed(state, 0, 960, 240, cMajor, chord(0, 0));
    EXPECT_TRUE(same(feed(state, 1200, 2400, 240, sounding({7}, 55), chord(7, 14)), chord(0, 0)));

    // Two pitch classes on a strong new root switch at once; silent energies drop to a tenth.
    state = {};
    feed(state, 0, 960, 240, cMajor, chord(0, 0));
    const double e = state.energy[4];
    ASSERT_GT(e, 0.0);
    EXPECT_TRUE(
        same(recognizeChord(state, 1200, sounding({2, 9}, 50, 0, 1 << 2), chord(2, 14), 0), chord(2, 14)));
    EXPECT_NEAR(state.energy[4], e * std::pow(0.5, 240.0 / 720) * 0.1, 1e-12);

    // A weak new root (not in the bass, without third or fifth) waits while the chord still sounds.
    state = {};
    feed(state, 0, 960, 240, cMajor, chord(0, 0));
    EXPECT_TRUE(same(feed(state, 1200, 2400, 240, sounding({2, 4}, 64), chord(2, 14)), chord(0, 0)));
}

} // namespace chord_recognition_test
