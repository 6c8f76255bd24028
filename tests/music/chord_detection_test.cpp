#include "chord_detection.h"

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::beat;
using music::json;
using music::note;

namespace {

// Notes of the standard tuning by name.
json C3()
{
    return note(5, 3);
}
json Eb3()
{
    return note(4, 1);
}
json E3()
{
    return note(4, 2);
}
json F3()
{
    return note(4, 3);
}
json G3()
{
    return note(3, 0);
}
json D4()
{
    return note(2, 3);
}
json Fs4()
{
    return note(1, 2);
}
json A4()
{
    return note(1, 5);
}

constexpr std::int64_t bar0 = 960, bar1 = 4800;

std::optional<std::pair<int, int>> rootAndType(const std::optional<zoza::chords::Definition>& d)
{
    if (!d)
        return std::nullopt;
    EXPECT_EQ(d->bass, d->root);
    EXPECT_TRUE(d->sharp);
    return std::pair<int, int>{d->root, d->type};
}

using RT = std::optional<std::pair<int, int>>;

} // namespace

TEST(ChordDetection, LoneNotesAndFifths)
{
    json t = music::track();
    music::addMeasure(t, {beat(1, {C3(), note(2, 1)})}); // two octaves of C
    EXPECT_EQ(rootAndType(zoza::detectChord(music::compile({t}), bar0, bar0, false)), (RT{{0, 14}}));

    // C and G, then in the same bar an E, an E-flat, or both.
    struct Case {
        std::vector<json> later;
        RT point;
    };
    const Case cases[] = {
        {{E3()}, RT{{0, 0}}}, {{Eb3()}, RT{{0, 4}}}, {{E3(), Eb3()}, RT{{0, 14}}}, {{}, RT{{0, 14}}}};
    for (const Case& c : cases) {
        json track = music::track();
        music::addMeasure(track, {beat(4, {C3(), G3()}), beat(4, c.later), beat(2)});
        const zoza::Score score = music::compile({track});
        EXPECT_EQ(rootAndType(zoza::detectChord(score, bar0, bar0, false)), c.point);
        EXPECT_EQ(rootAndType(zoza::detectChord(score, bar0, bar0 + 959, true)), (RT{{0, 14}}));
        EXPECT_EQ(zoza::powerChordQuality(score, bar0, 0),
                  c.point->second == 14 ? std::nullopt : std::optional<int>(c.point->second));
    }

    // An E in the next bar counts only when C and G carry on over the bar line.
    for (const bool carried : {false, true}) {
        json next = music::track();
        music::addMeasure(next, {beat(1, {C3(), G3()})});
        music::addMeasure(next,
                          {beat(1, carried ? std::vector<json>{C3(), G3(), E3()} : std::vector<json>{E3()})});
        EXPECT_EQ(zoza::powerChordQuality(music::compile({next}), bar0 + 3000, 0),
                  carried ? std::optional<int>(0) : std::nullopt);
    }
}

TEST(ChordDetection, TriadsAndRanges)
{
    json t = music::track();
    music::addMeasure(t, {beat(4, {C3()}), beat(4, {E3()}), beat(4, {G3()}), beat(4, {C3()})},
                      {beat(1, {note(1, 3)})}); // a G4 over the whole bar
    const zoza::Score score = music::compile({t});
    EXPECT_EQ(rootAndType(zoza::detectChord(score, bar0, bar0 + 3839, true)), (RT{{0, 0}}));
    EXPECT_EQ(rootAndType(zoza::detectChord(score, bar0 + 960, bar0 + 960, false)),
              (RT{{4, 4}}));                                         // E and G alone
    EXPECT_EQ(zoza::detectChord(score, 0, 959, true), std::nullopt); // before the first bar
    EXPECT_EQ(zoza::detectChord(zoza::Score{}, bar0, bar0, false), std::nullopt);

    // Percussion tracks do not count.
    json drums = t;
    drums["isPercussionTrack"] = true;
    EXPECT_EQ(zoza::detectChord(music::compile({drums}), bar0, bar0 + 3839, true), std::nullopt);
}

TEST(ChordDetection, SuspendedFourthNeedsCoverageInRanges)
{
    // C F G for a quarter of the bar, then C alone: a suspended fourth. For an eighth only, not.
    for (const bool quarter : {true, false}) {
        json t = music::track();
        if (quarter)
            music::addMeasure(t, {beat(4, {C3(), F3(), G3()}), beat(2, {C3()}), beat(4, {C3()})});
        else
            music::addMeasure(t, {beat(8, {C3(), F3(), G3()}), beat(2, {C3()}, true), beat(8, {C3()})});
        const RT found = rootAndType(zoza::detectChord(music::compile({t}), bar0, bar0 + 3839, true));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->second == 9, quarter) << found->first << " " << found->second;
    }
}

TEST(ChordDetection, ChordAtHoldsTheBarsChord)
{
    // A C major bar, then a bar with a held C in the bass, D in another voice and F# with A in
    // another track: D7 by its notes, but no beat sounds D with its third or fifth, so C major holds.
    for (const bool together : {false, true}) {
        json guitar = music::track();
        music::addMeasure(guitar, {beat(1, {C3(), E3(), G3()})});
        std::vector<json> upper = {D4()};
        if (together)
            upper.push_back(Fs4());
        music::addMeasure(guitar, {beat(1, {C3()})}, {beat(4, upper), beat(4), beat(2)});
        json second = music::track();
        music::addMeasure(second, {beat(1)});
        music::addMeasure(second, {beat(4, {Fs4(), A4()}), beat(4), beat(2)});
        const zoza::Score score = music::compile({guitar, second});
        EXPECT_EQ(rootAndType(zoza::detectChord(score, bar1, bar1, false)), (RT{{2, 1}}));
        EXPECT_EQ(rootAndType(zoza::chordAt(score, bar1, bar1, false)), (together ? RT{{2, 1}} : RT{{0, 0}}));
        EXPECT_EQ(rootAndType(zoza::chordAt(score, bar1, bar1 + 100, true)),
                  (RT{{2, 1}})); // ranges never hold
    }
}

TEST(ChordDetection, PitchClassSpelling)
{
    // An A#3 (string 3, fret 3) written with a sharp in the second beat, a B-flat (fret 1 on
    // string 5, spelled flat by the stub) in the third.
    json t = music::track();
    music::addMeasure(t, {beat(4, {C3()}), beat(4, {note(3, 3)}), beat(4, {note(5, 1)}), beat(4)});
    json doc = music::document({t});
    doc["song"]["measureHeaders"][0]["keySignature"]["value"][0] = -2;
    const zoza::Score score = zoza::compileScore(std::move(doc));
    const zoza::NoteAccidental stub = [](const zoza::Track&, const zoza::Note& n, int) {
        return n.fret == 1 ? -1 : n.fret == 3 && n.string == 3 ? 1 : 0;
    };
    EXPECT_TRUE(zoza::pitchClassSpelling(score, 0, 10, bar0, bar0 + 3839, true, stub)); // earliest decides
    EXPECT_FALSE(
        zoza::pitchClassSpelling(score, 0, 10, bar0 + 1920, bar0 + 3839, true, stub)); // the flat only
    EXPECT_FALSE(zoza::pitchClassSpelling(score, 0, 10, bar0, bar0, false, stub)); // none written: key of -2
    EXPECT_TRUE(zoza::pitchClassSpelling(score, 0, 1, 0, 0, false, stub));         // no bar: sharps
}

TEST(ChordDetection, ObservationForTheRecognizer)
{
    json t = music::track();
    music::addMeasure(t, {beat(2, {C3(), E3(), G3()}), beat(2, {C3(), F3(), G3()})}, {beat(1, {note(6, 0)})});
    const zoza::Score score = music::compile({t});
    const zoza::ChordObservation o = zoza::chordObservationAt(score, bar0);
    EXPECT_DOUBLE_EQ(o.weight[0], 1.9);
    EXPECT_DOUBLE_EQ(o.weight[4], 1.9 + 1.0); // the low E of voice 1 adds its own beat's weight
    EXPECT_EQ(o.weight[5], 0.0);
    EXPECT_EQ(o.lowestPitch, 40);
    EXPECT_EQ(o.supportedRoots, (1 << 0) | (1 << 4)); // C with E and G, E with G
    EXPECT_EQ(o.suspendedFourthRoots, 1 << 7);        // C, the fourth above G, sounds with G
    EXPECT_EQ(zoza::chordObservationAt(score, bar0 + 1920).suspendedFourthRoots, (1 << 0) | (1 << 7));
}
