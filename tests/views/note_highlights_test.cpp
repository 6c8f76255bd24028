// The pitch sets the instrument views light: which beats count at a tick,
// how a note's pitch is found (capo, banjo, drums, dead notes, range), and
// the second layer of each display mode.

#include "note_highlights.h"
#include "view_fixtures.h"

#include "music_libraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using zoza::BeatStatus;
using zoza::NoteType;

// Two bars of a six-string guitar.
// Bar 0, voice 1: 0 {64, 60}, 960 {57}, 1920 rest, 2880 {43};
//        voice 2: 0 {47} lasting a half, 1920 {52} tied, lasting a half.
// Bar 1, voice 1: 3840 rest, 4800 {69}.
zoza::Track piece()
{
    // Each pitch is the open string plus the fret: string 2 is tuned to 59, so its fret 1 is 60.
    // The first argument of makeBeat is the voice, counted from 0.
    zoza::Track track = standardGuitar();
    track.bars.push_back(makeBar(0, {
                                        makeBeat(0, 0, 960, {{1, 0}, {2, 1}}),
                                        makeBeat(0, 960, 960, {{3, 2}}),
                                        makeBeat(0, 1920, 960, {}, BeatStatus::Rest),
                                        makeBeat(0, 2880, 960, {{6, 3}}),
                                        makeBeat(1, 0, 1920, {{5, 2}}),
                                        makeBeat(1, 1920, 1920, {{4, 2, NoteType::Tied}}),
                                    }));
    track.bars.push_back(makeBar(3840, {
                                           makeBeat(0, 3840, 960, {}, BeatStatus::Rest),
                                           makeBeat(0, 4800, 2880, {{1, 5}}),
                                       }));
    return track;
}

zoza::Track oneBeat(zoza::Track track, std::vector<NoteSpec> notes)
{
    track.bars.push_back(makeBar(0, {makeBeat(0, 0, 960, std::move(notes))}));
    return track;
}

// The track is given as a function, so it is built when its case runs and not when the cases are
// registered.
struct HighlightCase {
    std::string name;
    std::function<zoza::Track()> track;
    long long tick;
    int mode;
    bool sounding;
    int transposition;
    std::set<int> beat;
    std::set<int> context;
};

class Highlights : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlights, LightTheExpectedPitches)
{
    const HighlightCase& c = GetParam();
    // The two zeros choose a scale, which none of the cases' modes light.
    const PitchHighlights h = highlightPitches(c.track(), c.tick, c.mode, 0, 0, c.sounding, c.transposition);
    EXPECT_EQ(h.beatPitches, c.beat);
    EXPECT_EQ(h.contextPitches, c.context);
}

zoza::Track drums()
{
    zoza::Track track = standardGuitar();
    track.isPercussionTrack = true;
    // For drums the fret itself is the MIDI note, so 38 lights as it is, even with a transposition
    // of 7. The note with fret -1 and the one of type None must both be left out.
    return oneBeat(track, {{5, 38}, {4, -1}, {3, 42, NoteType::None}});
}

zoza::Track capo3()
{
    zoza::Track track = standardGuitar();
    track.offset = 3;
    // A fret below the capo sounds at the capo: string 2 at fret 2 gives 59 + 3 = 62, while string
    // 3 at fret 5 gives 55 + 5 = 60. The dead note without a fret counts as open, 40 + 3 = 43. The
    // normal note without a fret is skipped.
    return oneBeat(track, {{1, 0}, {2, 2}, {3, 5}, {6, -1, NoteType::Dead}, {5, -1, NoteType::Normal}});
}

// At 960 the cursor finds 57 alone, but in playback the half note from 0 to 1920 in the second
// voice adds 47. The beat after 2880 is the rest at 3840: it leaves the context empty, and the
// search doesn't go on to 4800. Transposing by 64 turns 64 into 128, which is dropped, while 60
// and 47 become 124 and 111. The banjo's fifth string keeps 67 with a capo at 2, and a capo at 5
// raises it to 72. Case names become part of the test names, so they may hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Highlights,
    ::testing::Values(
        HighlightCase{"BothVoicesAtCursor", piece, 0, highlightBeat, false, 0, {64, 60, 47}, {}},
        HighlightCase{"CursorTakesOnlyBeatsStartingThere", piece, 960, highlightBeat, false, 0, {57}, {}},
        HighlightCase{"PlaybackKeepsLongNotesSounding", piece, 960, highlightBeat, true, 0, {57, 47}, {}},
        HighlightCase{"TiedNoteLightsRestDoesNot", piece, 1920, highlightBeat, false, 0, {52}, {}},
        HighlightCase{"ModeThreeIsModeOne", piece, 0, 3, false, 0, {64, 60, 47}, {}},
        HighlightCase{"UnknownModeIsModeOne", piece, 0, 9, false, 0, {64, 60, 47}, {}},
        HighlightCase{"BarLayer", piece, 960, highlightBeatAndBar, false, 0, {57}, {64, 60, 57, 43, 47, 52}},
        HighlightCase{"NextBeatInBar", piece, 0, highlightBeatAndNext, false, 0, {64, 60, 47}, {57}},
        HighlightCase{"NextBeatIsRestInNextBar", piece, 2880, highlightBeatAndNext, false, 0, {43}, {}},
        HighlightCase{"NextBeatAfterLastBeat", piece, 4800, highlightBeatAndNext, false, 0, {69}, {}},
        HighlightCase{"TickBeforeFirstBar", piece, -1, highlightBeatAndBar, false, 0, {}, {}},
        HighlightCase{"TickPastLastBar", piece, 7680, highlightBeatAndBar, false, 0, {}, {}},
        HighlightCase{"TranspositionDropsPitchAbove127", piece, 0, highlightBeat, false, 64, {124, 111}, {}},
        HighlightCase{"CapoRaisesLowFretsAndDeadNotes", capo3, 0, highlightBeat, false, 0, {67, 62, 60, 43}, {}},
        HighlightCase{"CapoAndTransposition", capo3, 0, highlightBeat, false, -12, {55, 50, 48, 31}, {}},
        HighlightCase{"BanjoFifthStringBelowLowCapo", [] { return oneBeat(fiveStringBanjo(2), {{5, 0}, {1, 0}}); },
                      0, highlightBeat, false, 0, {67, 64}, {}},
        HighlightCase{"BanjoFifthStringUnderHighCapo", [] { return oneBeat(fiveStringBanjo(5), {{5, 0}}); }, 0,
                      highlightBeat, false, 0, {72}, {}},
        HighlightCase{"DrumNoteIsItsFret", drums, 0, highlightBeat, false, 7, {38}, {}},
        HighlightCase{"StringOutsideTuningIsSkipped", [] { return oneBeat(standardGuitar(), {{7, 0}, {0, 1}, {1, 1}}); },
                      0, highlightBeat, false, 0, {65}, {}}),
    [](const ::testing::TestParamInfo<HighlightCase>& info) { return info.param.name; });

TEST(HighlightScales, ScaleLayerCoversEveryOctaveInsideABar)
{
    const std::vector<std::vector<int>>& table = scalePitchClasses();
    // The table runs parallel to the scale library, so an index found in one is valid for the
    // other.
    ASSERT_EQ(table.size(), zoza::scaleLibrary().size());
    const std::vector<int> minor = {0, 2, 3, 5, 7, 8, 10};
    // The scale is looked up by its steps, so the test doesn't depend on the order of the library.
    int index = -1;
    for (size_t i = 0; i < table.size() && index < 0; ++i)
        if (table[i] == minor)
            index = int(i);
    ASSERT_GE(index, 0);

    // Root 9 is A, so the minor steps 0, 2, 3, 5, 7, 8, 10 land on A B C D E F G.
    const PitchHighlights h = highlightPitches(piece(), 0, highlightBeatAndScale, 9, index, false, 0);
    EXPECT_EQ(h.beatPitches, (std::set<int>{64, 60, 47}));
    // A B C D E F G in every octave: ten whole octaves below 120 and C D E F G above.
    EXPECT_EQ(h.contextPitches.size(), 75u);
    // The low end (9 is the lowest A) and the top (127 is a G) are checked besides the middle, to
    // show that the scale isn't cut to the range of the guitar.
    for (int p : {9, 11, 12, 57, 69, 71, 72, 74, 76, 77, 79, 127})
        EXPECT_TRUE(h.contextPitches.count(p)) << p;
    for (int p : {1, 70, 73, 78, 80, 126})
        EXPECT_FALSE(h.contextPitches.count(p)) << p;

    // The scale needs a bar at the tick, and 7680 is past the last one. An index of -1 or one past
    // the end of the table means no scale and must not read outside the table.
    EXPECT_TRUE(highlightPitches(piece(), 7680, highlightBeatAndScale, 9, index, false, 0).contextPitches.empty());
    EXPECT_TRUE(highlightPitches(piece(), 0, highlightBeatAndScale, 9, -1, false, 0).contextPitches.empty());
    EXPECT_TRUE(
        highlightPitches(piece(), 0, highlightBeatAndScale, 9, int(table.size()), false, 0).contextPitches.empty());
}

} // namespace
