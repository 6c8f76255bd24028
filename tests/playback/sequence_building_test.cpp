/*
 * Checks how buildSequence turns a compiled score into the played timeline. Most scores come from
 * ScoreBuilder; the timeline limit uses a hand-made record because it needs an extreme start tick.
 * The tests follow repeats and jumps through the segments, the note ticks and the mix state sent
 * again after a jump, then look at swung pairs and at the longest timeline accepted. A whole bar
 * of 4/4 is 3840 ticks, and score positions begin at 960 while the timeline begins at 0.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "score_fixtures.h"
#include "sequence.h"

using namespace fixtures;
using zoza::midi::buildSequence;
using zoza::midi::Event;
using zoza::midi::Sequence;

namespace {

std::vector<long long> noteOnTicks(const Sequence& s)
{
    std::vector<long long> ticks;
    for (const NoteSpan& span : noteSpans(s))
        ticks.push_back(span.on);
    return ticks;
}

std::vector<long long> tempoTicks(const Sequence& s)
{
    std::vector<long long> ticks;
    for (const auto& p : s.tempoPoints)
        ticks.push_back(p.tick);
    return ticks;
}

// Compares field by field in the order a literal lists them: timeline start, score start, length,
// bar index. The size check comes first so that b[i] stays in range.
bool sameSegments(const std::vector<zoza::midi::Segment>& a, const std::vector<zoza::midi::Segment>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].timelineStart != b[i].timelineStart || a[i].scoreStart != b[i].scoreStart ||
            a[i].length != b[i].length || a[i].barIndex != b[i].barIndex)
            return false;
    return true;
}

} // namespace

// With no repeat and no jump to follow, the result has no segments, and the offset of 960 alone
// links score ticks to timeline ticks.
TEST(SequenceBuilding, WithoutRepeatsItIsTheTrackCompilersResult)
{
    ScoreBuilder b(2);
    b.header(0)["direction"] = json{{"name", "Segno"}}; // a marker alone needs no unrolling
    b.beat(0, 0, 0, 1, {{1, 0}});
    b.beat(0, 1, 0, 1, {{2, 0}});
    const zoza::Score score = b.compile();
    const Sequence built = buildSequence(score, false);
    const Sequence direct = zoza::midi::compileTracks(score, false);
    // Stops the test on a size mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(built.events.size(), direct.events.size());
    for (std::size_t i = 0; i < built.events.size(); ++i) {
        EXPECT_EQ(built.events[i].tick, direct.events[i].tick);
        EXPECT_EQ(built.events[i].message, direct.events[i].message);
    }
    EXPECT_TRUE(built.segments.empty());
    EXPECT_EQ(built.scoreTickOffset, 960);
}

TEST(SequenceBuilding, RepeatedFirstBar)
{
    ScoreBuilder b(2);
    b.header(0)["isRepeatOpen"] = true;
    // One repeat means two passes, so bar 0 fills 0 to 3840 and 3840 to 7680, and bar 1 ends the
    // timeline at 3 * 3840 = 11520.
    b.header(0)["repeatClose"] = 1;
    b.beat(0, 0, 0, 1, {{1, 0}});
    b.beat(0, 1, 0, 1, {{2, 0}});
    const zoza::Score score = b.compile();
    const Sequence s = buildSequence(score, false);
    EXPECT_TRUE(sameSegments(s.segments, {{0, 960, 3840, 0}, {3840, 960, 3840, 0}, {7680, 4800, 3840, 1}}));
    EXPECT_EQ(s.scoreTickOffset, 960);
    EXPECT_EQ(s.endTick, 11520);
    EXPECT_EQ(noteOnTicks(s), (std::vector<long long>{0, 3840, 7680}));
    // The mix state (here seen in the tempo map) is restored at the start and
    // where the repeat jumps back, not where play simply continues.
    EXPECT_EQ(tempoTicks(s), (std::vector<long long>{0, 3840}));
    EXPECT_EQ(s.tempoPoints.back().bpm, 120);
    // The score is left as it was.
    EXPECT_EQ(score.tracks[0].bars[0].beats.size(), 1u);
    // The second pass is entered by a jump, so this flag would show up here if unrolling had
    // worked on the caller's bars.
    EXPECT_FALSE(score.tracks[0].bars[0].reachedByJump);
    // Positions map to the nearest pass.
    EXPECT_EQ(s.timelineTick(1920, 4000), 4800);
    // Timeline tick 8000 lies 320 ticks into bar 1, which starts at 7680 on the timeline and at
    // 4800 in the score. In the other direction, score tick 1920 is played at 960 and at 4800, and
    // 4800 is nearer to 4000.
    EXPECT_EQ(s.scoreTick(8000), 4800 + 320);
}

TEST(SequenceBuilding, LetRingStopsWhereARepeatJumpsBack)
{
    ScoreBuilder b(2);
    b.header(0)["isRepeatOpen"] = true;
    b.header(0)["repeatClose"] = 1;
    for (int i = 0; i < 3; ++i)
        b.beat(0, 0, 0, 4, {{2, 0}});
    // This is the fourth quarter, at tick 2880 of each pass, and the one beat on string 1. Its
    // open pitch, 64, picks it out below.
    b.beat(0, 0, 0, 4, {{1, 0}})["notes"][0]["effect"]["letRing"] = true;
    b.beat(0, 1, 0, 1, {{3, 0}});
    // The first pass is cut at 3840. After the second pass play continues into bar 1, which uses
    // string 3, so the note from 6720 rings until the end at 11520.
    const Sequence s = buildSequence(b.compile(), false);
    std::vector<std::pair<long long, long long>> ringing;
    for (const NoteSpan& span : noteSpans(s))
        if (span.pitch == 64)
            ringing.emplace_back(span.on, span.off);
    // Without the jump back it would ring on to the next note of its string.
    EXPECT_EQ(ringing, (std::vector<std::pair<long long, long long>>{{2880, 3840}, {6720, 11520}}));
}

TEST(SequenceBuilding, JumpsRestoreTheMixStateAtTheirTarget)
{
    // A, B ("Da Coda"), C ("Da Capo al Coda"), D ("Coda"): A B C A B D.
    ScoreBuilder b(4);
    // The first time through, play passes this mark and goes on to C; after the jump back from C
    // it leaves B for the bar marked Coda.
    b.header(1)["fromDirection"] = json{{"name", "Da Coda"}};
    b.header(2)["fromDirection"] = json{{"name", "Da Capo al Coda"}};
    b.header(3)["direction"] = json{{"name", "Coda"}};
    for (int bar = 0; bar < 4; ++bar)
        b.beat(0, bar, 0, 1, {{1, bar}});
    // The volume drops in bar B; after the jump back to A it is restored.
    json& change = b.beat(0, 1, 1, 1)["effect"]["mixTableChange"];
    change = object("MixTableChange");
    // Duration 0 makes the drop immediate, at the start of B. The change sits on a beat without
    // notes in the second voice, so the notes of the first voice stay as they are.
    change["volume"] = mixItem(8, 0);
    const Sequence s = buildSequence(b.compile(), false);

    std::vector<int> order;
    for (const auto& seg : s.segments)
        order.push_back(seg.barIndex);
    // Every bar lasts 3840 ticks, so the second A starts at 3 * 3840 = 11520 and D at 5 * 3840 =
    // 19200.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 3}));
    // Restores at the first bar, the jump back to A and the jump forward to D.
    EXPECT_EQ(tempoTicks(s), (std::vector<long long>{0, 11520, 19200}));
    // Keeps the volume events at the first B (3840) and at the second A (11520). B comes round
    // again at 15360 and is left out, so that back() is the restored value.
    std::vector<std::pair<long long, int>> volume;
    for (const Event& e : controllers(s, 0, 7))
        if (e.tick == 3840 || e.tick == 11520)
            volume.emplace_back(e.tick, data2(e));
    EXPECT_EQ(volume.front(), std::make_pair(3840LL, 64));
    EXPECT_EQ(volume.back(), std::make_pair(11520LL, 104));
}

// Feel 1 swings eighths and feel 2 sixteenths. The first note of a pair takes two thirds of the
// pair's time: the second eighth moves from 480 to 640, the second sixteenth from 240 to 320. A
// pair must begin on a multiple of its own length, so eighths at 1440 and 1920 stay straight.
TEST(SequenceBuilding, TripletFeel)
{
    struct Case {
        const char* name;
        int feel;
        std::vector<std::pair<int, bool>> beats; // note value, dotted
        bool triplet;
        std::vector<long long> ons;
        // One entry for each pair that is swung, at the tick where the pair begins; empty when the
        // bar stays straight.
        std::vector<long long> swingTicks;
    };
    const std::vector<Case> cases = {
        {"eighth pair", 1, {{8, false}, {8, false}, {4, false}, {2, false}}, false, {0, 640, 960, 1920}, {0}},
        {"dotted eighth and sixteenth",
         1,
         {{8, true}, {16, false}, {4, false}, {2, false}},
         false,
         {0, 720, 960, 1920},
         {}},
        {"off-beat pair",
         1,
         {{8, false}, {4, false}, {8, false}, {8, false}, {4, false}},
         false,
         {0, 480, 1440, 1920, 2400},
         {}},
        {"three eighths and one more",
         1,
         {{8, false}, {8, false}, {8, false}, {8, false}, {2, false}},
         false,
         {0, 640, 960, 1600, 1920},
         {0, 960}},
        {"sixteenth pair",
         2,
         {{16, false}, {16, false}, {8, false}, {4, false}, {2, false}},
         false,
         {0, 320, 480, 960, 1920},
         {0}},
    };
    for (const Case& c : cases) {
        ScoreBuilder b;
        b.header(0)["tripletFeel"] = enumeration("TripletFeel", c.feel);
        for (const auto& [value, dotted] : c.beats)
            b.beat(0, 0, 0, value, {{1, 0}})["duration"]["isDotted"] = dotted;
        const Sequence s = buildSequence(b.compile(), false);
        EXPECT_EQ(noteOnTicks(s), c.ons) << c.name;
        std::vector<long long> swing;
        for (const auto& p : s.swingPoints) {
            swing.push_back(p.tick);
            // The unit is the straight length of one note of the pair, 480 for an eighth and 240
            // for a sixteenth.
            EXPECT_EQ(p.unit, c.feel == 1 ? 480 : 240) << c.name;
        }
        EXPECT_EQ(swing, c.swingTicks) << c.name;
    }
    // Triplet eighths stay straight.
    ScoreBuilder b;
    b.header(0)["tripletFeel"] = enumeration("TripletFeel", 1);
    for (int i = 0; i < 3; ++i) {
        json& beat = b.beat(0, 0, 0, 8, {{1, 0}});
        // Three notes in the time of two make each eighth 480 * 2 / 3 = 320 ticks, which gives the
        // expected 0, 320 and 640.
        beat["duration"]["tuplet"]["enters"] = 3;
        beat["duration"]["tuplet"]["times"] = 2;
    }
    EXPECT_EQ(noteOnTicks(buildSequence(b.compile(), false)), (std::vector<long long>{0, 320, 640}));
}

// The bar is played twice, 7680 ticks, and its start plus that length must not pass INT_MAX. The
// start chosen here reaches the limit exactly, and one tick more is refused.
TEST(SequenceBuilding, UnrolledTimelineLimit)
{
    auto score = [](long long start) {
        zoza::Bar bar = recordBar(int(start));
        bar.isRepeatOpen = true;
        bar.repeatClose = 1;
        return recordScore({recordGuitar({bar})});
    };
    const long long lastFitting = (long long)INT_MAX - 7680;
    const Sequence s = buildSequence(score(lastFitting), false);
    EXPECT_EQ(s.segments.size(), 2u);
    // The end counts from the start of play, so the huge score start does not appear in it.
    EXPECT_EQ(s.endTick, 7680);
    try {
        buildSequence(score(lastFitting + 1), false);
        // Reached when nothing was thrown. It records a failure and leaves the test without
        // throwing, so the handler below does not see it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Repeated score exceeds the supported timeline.");
    }
}

TEST(SequenceBuilding, TrackWithoutInstrumentGetsNoProgramAfterJumps)
{
    ScoreBuilder b(2);
    // An instrument of -1 means no program change, neither at the start nor with the mix state
    // sent after the repeat. The three spans show that the notes still play in all passes.
    b.track(0)["channel"]["instrument"] = -1;
    b.header(0)["isRepeatOpen"] = true;
    b.header(0)["repeatClose"] = 1;
    b.beat(0, 0, 0, 1, {{1, 0}});
    b.beat(0, 1, 0, 1, {{1, 0}});
    const Sequence s = buildSequence(b.compile(), false);
    EXPECT_EQ(noteSpans(s).size(), 3u);
    EXPECT_TRUE(eventsWithStatus(s, 0xC0).empty());
}
