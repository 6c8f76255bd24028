// Beam groups, tuplet groups, stem directions and beam lines of standard
// notation, on bars built by hand.

#include "beaming.h"
#include "layout_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace layoutfix;
using zoza::Bar;
using zoza::Beat;

namespace {

// Staff y of the pitches used below (guitar notation sounds an octave
// lower than written): B3 on the middle line.
constexpr int E4 = 64, D4 = 62, B3 = 59, A3 = 57, G3 = 55, E3 = 52, B4 = 71;

// The trailing fields have defaults, so a case names just what it needs: {8} is a plain eighth and
// {8, true} an eighth rest. The voice is used as an index into the two cursors of barOf, so it
// must be 0 or 1.
struct BeatSpec
{
    int durationValue;
    bool rest = false;
    bool forceBeam = false;
    bool breakBeam = false;
    int voice = 0;
};

// Beats of each voice placed one after another from the bar start.
Bar barOf(int numerator, int denominator, std::vector<int> beams, const std::vector<BeatSpec>& specs)
{
    Bar b = bar(0);
    b.numerator = numerator;
    b.denominator = denominator;
    // Ticks count 3840 to the whole note, so 4/4 gives 3840 and 6/8 gives 6 * 3840 / 8 = 2880.
    b.length = numerator * 3840 / denominator;
    b.beams = std::move(beams);
    // Each voice has its own cursor, so both start at the bar line and sound together. The beats
    // are still stored in the order of the specs, not by onset.
    int at[2] = {b.start, b.start};
    for (const BeatSpec& s : specs) {
        Beat x = s.rest ? beat(at[s.voice], s.durationValue, {}, s.voice)
                        : beat(at[s.voice], s.durationValue, {pitch(B3)}, s.voice);
        x.forceBeam = s.forceBeam;
        x.breakBeam = s.breakBeam;
        at[s.voice] += x.durationTicks;
        b.beats.push_back(x);
    }
    return b;
}

std::vector<size_t> sizes(const zoza::BeatGroups& groups)
{
    std::vector<size_t> out;
    for (const auto& g : groups)
        out.push_back(g.size());
    return out;
}

} // namespace

// Each case compares the group sizes alone. Quarters and rests are counted in no group, while an
// eighth left by itself still forms a group of one.
TEST(BeamGroups, FollowTheTimeSignaturesGroupsBreaksAndForcedBeams)
{
    const BeatSpec e{8};
    BeatSpec forced{8};
    forced.forceBeam = true;
    BeatSpec broken{8};
    broken.breakBeam = true;
    const BeatSpec rest{8, true};
    const BeatSpec quarter{4};
    BeatSpec second{8};
    second.voice = 1;
    struct Case
    {
        const char* name;
        int numerator, denominator;
        std::vector<int> beams;
        std::vector<BeatSpec> beats;
        std::vector<size_t> expected;
    } cases[] = {
        {"pairs of eighths", 4, 4, {2, 2, 2, 2}, {e, e, e, e}, {2, 2}},
        {"forced beam joins the pairs", 4, 4, {2, 2, 2, 2}, {e, e, forced, e}, {4}},
        {"a rest splits the beam", 4, 4, {2, 2, 2, 2}, {e, rest, e, e}, {1, 2}},
        {"a quarter splits the beam", 4, 4, {4, 4}, {e, e, quarter, e, e}, {2, 2}},
        {"break beam", 4, 4, {4, 4}, {e, broken, e, e}, {1, 3}},
        {"past the listed groups: quarter beats", 4, 4, {}, {e, e, e, e, e, e}, {2, 2, 2}},
        {"past the listed groups in 6/8: dotted quarters", 6, 8, {}, {e, e, e, e, e, e}, {3, 3}},
        {"listed group then beat units", 4, 4, {4}, {e, e, e, e, e, e}, {4, 2}},
        {"second voice after the first", 4, 4, {2, 2, 2, 2}, {second, second, e, e}, {2, 2}},
    };
    for (const Case& c : cases) {
        const Bar b = barOf(c.numerator, c.denominator, c.beams, c.beats);
        const zoza::BeatGroups groups = zoza::beamGroups(b);
        EXPECT_EQ(sizes(groups), c.expected) << c.name;
        // Only the last case meets this condition. Its sizes, {2, 2}, would be the same in either
        // order, so the voice of the last group shows that the second voice's groups follow the
        // first's although its beats were stored earlier.
        if (!groups.empty() && c.beats.back().voice == 0 && c.beats.front().voice == 1) {
            EXPECT_EQ(groups.back().front()->voice, 1) << c.name;
        }
    }
}

TEST(TupletGroups, CloseWhenTheTupletIsCompleteOrItsRatioChanges)
{
    auto tuplets = [](std::vector<std::pair<int, int>> specs) { // (enters, durationValue); enters 1 = plain
        Bar b = bar(0);
        int at = b.start;
        for (auto [enters, value] : specs) {
            Beat x = beat(at, value, {pitch(B3)});
            if (enters != 1) {
                x.tupletEnters = enters;
                // Three are played in the time of two, and the only other ratio used here, five,
                // in the time of four.
                x.tupletTimes = enters == 3 ? 2 : 4;
                // Multiplying before dividing keeps the integers exact: a triplet eighth lasts 480
                // * 2 / 3 = 320 ticks, a triplet quarter 640 and a quintuplet sixteenth 240 * 4 /
                // 5 = 192.
                x.durationTicks = 3840 / value * x.tupletTimes / enters;
            }
            at += x.durationTicks;
            b.beats.push_back(x);
        }
        return sizes(zoza::tupletGroups(b));
    };
    EXPECT_EQ(tuplets({{3, 8}, {3, 8}, {3, 8}}), (std::vector<size_t>{3}));
    EXPECT_EQ(tuplets({{3, 8}, {3, 8}, {3, 8}, {3, 8}, {3, 8}, {3, 8}}), (std::vector<size_t>{3, 3}));
    EXPECT_EQ(tuplets({{3, 8}, {3, 8}, {3, 8}, {5, 16}, {5, 16}, {5, 16}, {5, 16}, {5, 16}}),
              (std::vector<size_t>{3, 5}));
    // The plain quarter closes the triplet after two of its notes, and the eighth behind it opens
    // a new group rather than completing the old one.
    EXPECT_EQ(tuplets({{3, 8}, {3, 8}, {1, 4}, {3, 8}}), (std::vector<size_t>{2, 1}));
    // The running total goes 640, 1280, 1920 and never lands on 960, so the three quarters stay
    // together. In the next case 640 + 320 reaches 960 and closes the group after two notes.
    EXPECT_EQ(tuplets({{3, 4}, {3, 4}, {3, 4}}), (std::vector<size_t>{3}));
    EXPECT_EQ(tuplets({{3, 4}, {3, 8}, {3, 8}}), (std::vector<size_t>{2, 1})); // a quarter and an eighth fill a beat
    EXPECT_TRUE(tuplets({{1, 8}, {1, 8}}).empty());
}

TEST(Stems, LengthGrowsByHalfAGapPerFlagBeyondTheSecond)
{
    const double quarter = zoza::stemLength(4, gap);
    EXPECT_NEAR(quarter, 5.5 * mm, 1e-5);
    EXPECT_DOUBLE_EQ(zoza::stemLength(16, gap), quarter);
    EXPECT_DOUBLE_EQ(zoza::stemLength(1, gap), quarter);
    // A 32nd has three flags, one beyond the second, hence half a gap. A 64th has four, hence a
    // whole gap.
    EXPECT_DOUBLE_EQ(zoza::stemLength(32, gap) - quarter, 0.5 * gap);
    EXPECT_DOUBLE_EQ(zoza::stemLength(64, gap) - zoza::stemLength(16, gap), gap);
}

TEST(Stems, DirectionOfGroupsAndSingleBeats)
{
    const zoza::Track track = guitar();
    auto group = [](std::vector<std::vector<int>> chords, int beamDirection = 0) {
        Bar b = bar(0);
        int at = b.start;
        for (const auto& chord : chords) {
            Beat x = beat(at, 8);
            x.status = zoza::BeatStatus::Normal;
            for (int p : chord)
                x.notes.push_back(pitch(p));
            x.beamDirection = zoza::VoiceDirection(beamDirection);
            at += x.durationTicks;
            b.beats.push_back(x);
        }
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> chords;
        int beamDirection;
        bool up;
    } cases[] = {
        {"all above the middle line", {{D4}, {E4}}, 0, false},
        {"all below the middle line", {{G3}, {E3}}, 0, true},
        {"farthest note below wins", {{E3}, {D4}}, 0, true},
        {"farthest note above wins", {{G3}, {B4}}, 0, false},
        {"equally far: signed squares decide up", {{D4}, {G3}, {A3}}, 0, true},
        {"equally far: signed squares decide down", {{D4}, {G3}, {B3}}, 0, false},
        {"beam direction up", {{D4}, {E4}}, 1, true},
        {"beam direction down", {{G3}, {E3}}, 2, false},
    };
    for (const Case& c : cases) {
        const Bar b = group(c.chords, c.beamDirection);
        zoza::BeatGroup g;
        // The group points into b.beats, so the bar has to outlive it and must not gain beats
        // afterwards.
        for (const Beat& x : b.beats)
            g.push_back(&x);
        EXPECT_EQ(zoza::stemsUp(track, b, g, gap), c.up) << c.name;
    }

    // A second voice puts the first voice's stems up and its own down.
    Bar two = group({{E3}, {E3}});
    // This must come before any address of a beat is taken, since growing the vector may move its
    // elements.
    two.beats.push_back(beat(two.start, 2, {pitch(D4)}, 1));
    EXPECT_TRUE(zoza::stemsUp(track, two, {&two.beats[0], &two.beats[1]}, gap));
    EXPECT_FALSE(zoza::beatStem(track, two, two.beats[2], gap).up);
    EXPECT_TRUE(zoza::beatStem(track, two, two.beats[0], gap).up);

    // A single beat: up at or below the middle line; the stem runs from the
    // lowest head past the highest.
    const Bar chord = group({{B3, E4}});
    const zoza::StemLine s = zoza::beatStem(track, chord, chord.beats[0], gap);
    EXPECT_FALSE(s.up); // mean above the middle line
    // Staff y grows downwards from the top line, with the middle line at 2 * gap. A stem pointing
    // down therefore starts at the highest head, E4 at half a gap, and ends a full stem length
    // below the lowest, B3.
    EXPECT_DOUBLE_EQ(s.headY, 0.5 * gap);
    EXPECT_DOUBLE_EQ(s.stemEndY, 2 * gap + zoza::stemLength(8, gap));
    const Bar low = group({{B3}});
    const zoza::StemLine t = zoza::beatStem(track, low, low.beats[0], gap);
    EXPECT_TRUE(t.up);
    EXPECT_DOUBLE_EQ(t.headY, 2 * gap);
    EXPECT_DOUBLE_EQ(t.stemEndY, 2 * gap - zoza::stemLength(8, gap));
}

TEST(BeamLines, SlopeFollowsAMonotonicMelodyAndKeepsEveryStemLongEnough)
{
    const zoza::Track track = guitar();
    auto run = [&](std::vector<int> pitches, bool flat) {
        Bar b = bar(0);
        zoza::BarLayout layout;
        int at = b.start;
        for (size_t i = 0; i < pitches.size(); ++i) {
            b.beats.push_back(beat(at, 8, {pitch(pitches[i])}));
            // Onsets stand 20 px apart, at 10, 30 and 50, which gives the beam a known horizontal
            // run to slope over.
            layout.onsetX[at] = 10 + 20.0 * double(i);
            at += 480;
        }
        zoza::BeatGroup g;
        for (const Beat& x : b.beats)
            g.push_back(&x);
        const zoza::BeamLines lines = zoza::beamLines(track, b, g, gap, flat, layout);
        // The call with 300.0 as a further argument must give the same lines as the one without
        // it.
        EXPECT_EQ(lines, zoza::beamLines(track, b, g, gap, flat, layout, 300.0));
        std::vector<zoza::StemLine> stems;
        for (const Beat& x : b.beats)
            stems.push_back(lines.at(&x));
        return stems;
    };

    // Rising then falling: a flat beam.
    const auto arch = run({G3, B3, G3}, false);
    EXPECT_DOUBLE_EQ(arch[0].stemEndY, arch[1].stemEndY);
    EXPECT_DOUBLE_EQ(arch[1].stemEndY, arch[2].stemEndY);

    // A rising run below the middle line: stems up, the beam rises with it,
    // no stem shorter than its own length.
    const auto rising = run({E3, G3, B3}, false);
    for (const auto& s : rising) {
        EXPECT_TRUE(s.up);
        // With the stems up, an end at a smaller y is farther from the head, so this bounds the
        // length from below. The 1e-9 allows for rounding.
        EXPECT_LE(s.stemEndY, s.headY - zoza::stemLength(8, gap) + 1e-9);
    }
    EXPECT_GT(rising[0].stemEndY, rising[2].stemEndY);
    // The outer beats stand at 10 and 50, hence the 40 px. A rising beam has a negative slope, and
    // the limit of -0.15 lets it climb at most 6 px over this run.
    const double slope = (rising[2].stemEndY - rising[0].stemEndY) / 40.0;
    EXPECT_NEAR(rising[1].stemEndY, rising[0].stemEndY + 20 * slope, 1e-9);
    EXPECT_GE(slope, -0.15);

    // The same run with horizontal beams forced.
    const auto flat = run({E3, G3, B3}, true);
    EXPECT_DOUBLE_EQ(flat[0].stemEndY, flat[2].stemEndY);
    // The highest head, B3, decides where the flat beam lies. E3 is two gaps lower, so its stem
    // becomes two gaps longer.
    EXPECT_DOUBLE_EQ(flat[2].stemEndY, 2 * gap - zoza::stemLength(8, gap));
}

TEST(FlagCount, IsTheWholePartOfTheValuesLogarithmOverAQuarter)
{
    // Every value a file may hold, note values or not, against the
    // floating-point logarithm the count stands for.
    for (int value : {-5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 15, 16, 24, 31, 32, 48, 64, 100, 128, 256, 1 << 20}) {
        // Values under a quarter are raised to 4 and give no flags. Dividing by 4.0 keeps the
        // fraction for the floor to drop: 31 gives log2(7.75), about 2.95, so 2 flags, where 32
        // gives 3.
        const int expected = int(std::floor(std::log2(std::max(value, 4) / 4.0)));
        EXPECT_EQ(zoza::flagCount(value), expected) << value;
    }
}
