/*
 * Checks how written scores turn into timed MIDI events. The tests build small scores, run them
 * through compileTracks and read the result either as raw events, where order and status bytes
 * matter, or as note spans with a start, an end and a pitch. Written positions begin at tick 960
 * and compiled ones at 0, so an expected tick is the written one minus 960, plus any lead-in a
 * grace note needs. With the guitar fixture open string 1 sounds 64 and open string 2 sounds 59,
 * and the expected pitches build on these.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "sequence.h"
#include "score_fixtures.h"

using namespace fixtures;
using zoza::midi::compileTracks;
using zoza::midi::Event;
using zoza::midi::Sequence;

namespace {

// One quarter-note beat at the start of a one-bar score, holding the note.
Sequence compileOne(zoza::Note note, zoza::Track track = recordGuitar({}), int beatTicks = 960)
{
    // Replaces whatever bars the caller's track had, so a passed track contributes only its
    // settings, such as tuning, capo and percussion flag.
    track.bars = {recordBar(960, {recordBeat(960, beatTicks, {note})})};
    return compileTracks(recordScore({track}), false);
}

std::vector<NoteSpan> spansOf(const Sequence& s)
{
    return noteSpans(s);
}

} // namespace

TEST(TrackCompiler, EventOrderAtEqualTicks)
{
    // Two tracks: a plain one whose two equal notes touch at tick 960, and a
    // bent one on other channels, all starting at tick 0.
    ScoreBuilder b;
    b.beat(0, 0, 0, 4, {{1, 0}, {2, 0}});
    b.beat(0, 0, 0, 4, {{1, 0}});
    b.beat(0, 0, 0, 2, {{3, 0}});
    const int second = b.addTrack(2, 3);
    b.beat(second, 0, 0, 1, {{1, 5}})["notes"][0]["effect"]["bend"] = bend({{0, 0}, {12, 4}});
    const Sequence s = compileTracks(b.compile(), false);

    // Starting at 1 keeps the look back at the previous event in range. Events with the same tick
    // and the same order value may come in either sequence.
    for (std::size_t i = 1; i < s.events.size(); ++i) {
        const Event& a = s.events[i - 1];
        const Event& e = s.events[i];
        ASSERT_TRUE(a.tick < e.tick || (a.tick == e.tick && a.order <= e.order)) << i;
    }

    std::vector<std::pair<int, int>> first; // (status, data1) of track 0 at tick 0
    for (const Event& e : s.events)
        if (e.tick == 0 && e.source == 0)
            first.emplace_back(status(e), data1(e));
    // The bank select (controller 0) has to precede the program change (0xC0), because a
    // synthesizer applies the bank only when the program change arrives.
    const std::vector<std::pair<int, int>> expected = {
        {0xB0, 121}, {0xB0, 0}, {0xB0, 7}, {0xB0, 10}, {0xC0, 30}, {0x90, 64}, {0x90, 59}};
    // Both comparisons below step five entries in and take the two lists to be equally long, so a
    // wrong size must stop the test here.
    ASSERT_EQ(first.size(), expected.size());
    // The two chord notes may be struck in either order; only the five setup messages before them
    // have a fixed sequence.
    EXPECT_TRUE(std::is_permutation(first.begin() + 5, first.end(), expected.begin() + 5));
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 5, expected.begin()));

    // At tick 960 the first note ends before the second one starts.
    std::vector<int> at960;
    // The filter on 64 leaves out the chord's other note, 59, which also ends at tick 960. With
    // the note-on first, the note-off would silence the new note at once.
    for (const Event& e : s.events)
        if (e.tick == 960 && e.source == 0 && data1(e) == 64)
            at960.push_back(status(e));
    EXPECT_EQ(at960, (std::vector<int>{0x80, 0x90}));

    // The bent track sets up its range before its bend and its note.
    std::vector<int> orders;
    for (const Event& e : s.events)
        if (e.tick == 0 && e.source == second)
            orders.push_back(e.order);
    EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()));
    // In a sorted list the last value is the largest, so no event of this track at tick 0 has an
    // order above 3.
    EXPECT_EQ(orders.back(), 3);
    EXPECT_EQ(s.trackNames, (std::vector<std::string>{"Zororo", "Track 2"}));
    EXPECT_EQ(s.scoreTickOffset, 960);
    // One 4/4 bar: 4 beats of 960 ticks.
    EXPECT_EQ(s.endTick, 3840);
    ASSERT_FALSE(s.tempoPoints.empty());
    EXPECT_EQ(s.tempoPoints.front().bpm, 120);
}

TEST(TrackCompiler, FrettedPitches)
{
    struct Case {
        const char* name;
        int capo;
        int fret;
        zoza::HarmonicType harmonicType;
        int harmonicFret;
        int expected;
    };
    // Frets count from the nut: with the capo at 2, an open string gives 64 + 2 = 66, but fret 5
    // gives 64 + 5 = 69. Natural harmonics follow the fret and not harmonicFret, which stays 12 in
    // those rows: fret 12 adds 12 semitones, fret 7 adds 19 and fret 5 adds 24. The tapped row's
    // 88 has no share of its fret 3, while the pinch row keeps it.
    const std::vector<Case> cases = {
        {"capo raises open string", 2, 0, zoza::HarmonicType::None, 12, 66},
        {"fret above capo", 2, 5, zoza::HarmonicType::None, 12, 69},
        {"natural harmonic 12", 0, 12, zoza::HarmonicType::Natural, 12, 76},
        {"natural harmonic 7", 0, 7, zoza::HarmonicType::Natural, 12, 83},
        {"natural harmonic 5", 0, 5, zoza::HarmonicType::Natural, 12, 88},
        {"tapped harmonic", 0, 3, zoza::HarmonicType::Tapped, 12, 64 + 12 + 12},
        {"pinch harmonic", 0, 3, zoza::HarmonicType::Pinch, 12, 64 + 3 + 12},
    };
    for (const Case& c : cases) {
        zoza::Track track = recordGuitar({});
        track.offset = c.capo;
        zoza::Note n = recordNote(1, c.fret);
        n.harmonicType = c.harmonicType;
        n.harmonicFret = c.harmonicFret;
        const auto spans = spansOf(compileOne(n, track));
        // Stops before spans[0] is read if the note was dropped or split.
        ASSERT_EQ(spans.size(), 1u) << c.name;
        EXPECT_EQ(spans[0].pitch, c.expected) << c.name;
    }

    // Artificial harmonic: the pitch class at or above the fretted note, plus octaves.
    zoza::Note artificial = recordNote(1, 0);
    artificial.harmonicType = zoza::HarmonicType::Artificial;
    artificial.harmonicPitch = 7;
    artificial.harmonicOctave = 1;
    // The open string is 64, whose pitch class is 4. The first pitch at or above it with class 7
    // is 67, and one octave more gives 79.
    EXPECT_EQ(spansOf(compileOne(artificial))[0].pitch, 67 + 12);

    // The capo does not act on a banjo's fifth string below fret 5.
    zoza::Track banjo = recordGuitar({});
    banjo.stringCount = 5;
    // Strings are numbered from 1, so string 5 takes the last entry, 67, which is higher than the
    // first string's 62.
    banjo.tuning = {62, 59, 55, 50, 67};
    banjo.isBanjoTrack = true;
    banjo.offset = 3;
    EXPECT_EQ(spansOf(compileOne(recordNote(5, 0), banjo))[0].pitch, 67);
    // At 5 the capo does reach the fifth string, and the open note rises to 67 + 5 = 72.
    banjo.offset = 5;
    EXPECT_EQ(spansOf(compileOne(recordNote(5, 0), banjo))[0].pitch, 72);

    // A percussion note sounds its fret as the drum note, on channel 10.
    zoza::Track drums = recordGuitar({});
    drums.isPercussionTrack = true;
    const auto drum = spansOf(compileOne(recordNote(1, 38), drums));
    EXPECT_EQ(drum[0].pitch, 38);
    // Channels in spans count from 0, so 9 is the MIDI channel usually called 10.
    EXPECT_EQ(drum[0].channel, 9);
}

TEST(TrackCompiler, VelocityAndLength)
{
    struct Case {
        const char* name;
        int velocity;
        bool ghost;
        bool dead;
        bool staccato;
        bool palmMute;
        double percent;
        int expectedVelocity;
        long long expectedLength;
    };
    // Velocity never drops below 1 in these rows, since a MIDI note-on with velocity 0 means
    // note-off. Of 960 ticks, staccato keeps half and palm mute three quarters; together they give
    // 480 and not 360, so the shorter length wins and the factors are not multiplied.
    const std::vector<Case> cases = {
        {"plain", 95, false, false, false, false, 1.0, 95, 960},
        {"ghost", 100, true, false, false, false, 1.0, 63, 960},
        {"ghost of velocity 1", 1, true, false, false, false, 1.0, 1, 960},
        {"velocity 0", 0, false, false, false, false, 1.0, 1, 960},
        {"dead", 95, false, true, false, false, 1.0, 95, 96},
        {"staccato", 95, false, false, true, false, 1.0, 95, 480},
        {"palm mute", 95, false, false, false, true, 1.0, 95, 720},
        {"staccato and palm mute", 95, false, false, true, true, 1.0, 95, 480},
        {"half duration", 95, false, false, false, false, 0.5, 95, 480},
    };
    for (const Case& c : cases) {
        // Dead is a note type, while the other articulations are separate flags that can be
        // combined.
        zoza::Note n = recordNote(1, 0, c.dead ? zoza::NoteType::Dead : zoza::NoteType::Normal);
        n.velocity = c.velocity;
        n.ghostNote = c.ghost;
        n.staccato = c.staccato;
        n.palmMute = c.palmMute;
        n.durationPercent = c.percent;
        const auto spans = spansOf(compileOne(n));
        ASSERT_EQ(spans.size(), 1u) << c.name;
        EXPECT_EQ(spans[0].velocity, c.expectedVelocity) << c.name;
        EXPECT_EQ(spans[0].off - spans[0].on, c.expectedLength) << c.name;
    }
}

TEST(TrackCompiler, LetRingEndsAtTheNextSoundOnItsString)
{
    auto ringing = [] {
        zoza::Note n = recordNote(1, 0);
        n.letRing = true;
        return n;
    };
    {
        // Rings over the bar line until the other voice plays the same string.
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {ringing()})}),
                                      recordBar(4800, {recordBeat(4800, 960, {recordNote(2, 0)}),
                                                       recordBeat(5760, 960, {recordNote(1, 2)},
                                                                  zoza::BeatStatus::Normal, 1)})});
        const auto spans = spansOf(compileTracks(recordScore({t}), false));
        ASSERT_EQ(spans.size(), 3u);
        EXPECT_EQ(spans[0].pitch, 64);
        // Written tick 5760 minus 960. The note on string 2 at 4800 is in the same voice but on
        // another string, so it does not stop the ringing.
        EXPECT_EQ(spans[0].off, 4800);
    }
    {
        // A rest in its voice stops it.
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {ringing()}),
                                                      recordBeat(1920, 960, {}, zoza::BeatStatus::Rest)})});
        EXPECT_EQ(spansOf(compileTracks(recordScore({t}), false))[0].off, 960);
    }
    {
        // A bar in which its voice has nothing stops it at that bar.
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {ringing()})}),
                                      recordBar(4800, {recordBeat(4800, 960, {recordNote(2, 0)},
                                                                  zoza::BeatStatus::Normal, 1)})});
        // The second bar starts at 4800 - 960 = 3840. Voice 1 does play there, but on string 2, so
        // it is voice 0's silence that ends the note.
        EXPECT_EQ(spansOf(compileTracks(recordScore({t}), false))[0].off, 3840);
    }
    {
        // Otherwise it rings to the end of the track, and automatic let ring
        // from the track settings does the same.
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {ringing()})}),
                                      recordBar(4800, {recordBeat(4800, 960, {recordNote(2, 0)})})});
        // Two bars of 3840 ticks; the note rings far past its written length of 960.
        EXPECT_EQ(spansOf(compileTracks(recordScore({t}), false))[0].off, 7680);
        // Clearing the note's own flag leaves the track setting as the only thing that can make it
        // ring.
        t.bars[0].beats[0].notes[0].letRing = false;
        const auto automatic = compileTracks(
            recordScore({t}, {json{{"settings", {{"autoLetRing", true}}}}}), false);
        EXPECT_EQ(spansOf(automatic)[0].off, 7680);
    }
}

TEST(TrackCompiler, Ties)
{
    {
        // A tie after a rest in the same voice sounds nothing.
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(1, 0)}),
                                                      recordBeat(1920, 960, {}, zoza::BeatStatus::Rest),
                                                      recordBeat(2880, 960, {recordNote(1, 0, zoza::NoteType::Tied)})})});
        const auto spans = spansOf(compileTracks(recordScore({t}), false));
        // The rest breaks the chain, so the tied note neither extends the first note nor is struck
        // anew.
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].off, 960);
    }
    {
        // A tie extends the note; a bend on the tied note becomes a second
        // segment that bends only from where it is written.
        zoza::Note tied = recordNote(1, 0, zoza::NoteType::Tied);
        // Positions run from 0 to 12 over the tied note's own length, and a value of 4 is two
        // semitones. Tick 1440 is halfway through 960 to 1920, so position 6 has value 2, one
        // semitone.
        tied.bend = {{0, 0, false}, {12, 4, false}};
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(1, 0)}),
                                                      recordBeat(1920, 960, {tied})})});
        const Sequence s = compileTracks(recordScore({t}), false);
        const auto spans = spansOf(s);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].on, 0);
        EXPECT_EQ(spans[0].off, 1920);
        const auto bends = pitchBends(s, 0);
        ASSERT_FALSE(bends.empty());
        for (const auto& [tick, value] : bends) {
            // 8192 is the centre of the pitch wheel. The first half of the joined note must stay
            // there, although both halves are one sounding note.
            if (tick < 960) {
                EXPECT_EQ(value, 8192) << tick;
            }
            if (tick == 1440) {
                // 8192 / 12 is 682.67, rounded to 683.
                EXPECT_EQ(value, 8192 + 683) << tick; // one semitone of a 12-semitone range
            }
        }
    }
}

TEST(TrackCompiler, GraceNotes)
{
    auto withGrace = [](int duration, bool onBeat) {
        zoza::Note n = recordNote(1, 5);
        // The grace note is on fret 3 and the main note on fret 5, so spans tell them apart as 64
        // + 3 = 67 and 69. A duration of 32 is a thirty-second note: 3840 / 32 = 120 ticks.
        n.grace = zoza::Grace{3, 90, duration, zoza::GraceTransition::None, false, onBeat};
        return n;
    };
    {
        // Before the first beat: a lead-in of 120 ticks moves everything later.
        const Sequence s = compileOne(withGrace(32, false));
        const auto spans = spansOf(s);
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_EQ(spans[0].on, 0);
        EXPECT_EQ(spans[0].off, 120);
        EXPECT_EQ(spans[0].pitch, 67);
        EXPECT_EQ(spans[1].on, 120);
        ASSERT_EQ(s.segments.size(), 1u);
        // The segment ties timeline tick 120 to written tick 960, so the first written beat is
        // still found after the shift. The lead-in also lengthens the whole sequence.
        EXPECT_EQ(s.segments[0].timelineStart, 120);
        EXPECT_EQ(s.segments[0].scoreStart, 960);
        EXPECT_EQ(s.endTick, 120 + 3840);
    }
    {
        // On a sixteenth-note beat later in the bar it starts 120 ticks early.
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(2, 0)}),
                                                      recordBeat(1920, 240, {withGrace(32, false)})})});
        const auto spans = spansOf(compileTracks(recordScore({t}), false));
        ASSERT_EQ(spans.size(), 3u);
        // There is room before this beat, so the grace note borrows time from it and no lead-in is
        // added: the main note stays at 1920 - 960 = 960.
        EXPECT_EQ(spans[1].on, 960 - 120);
        EXPECT_EQ(spans[2].on, 960);
    }
    {
        // On the beat it delays the main note.
        const auto spans = spansOf(compileOne(withGrace(32, true)));
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_EQ(spans[0].on, 0);
        EXPECT_EQ(spans[1].on, 120);
    }
    {
        // A dead grace note lasts at most 96 ticks.
        zoza::Note n = withGrace(8, true);
        n.grace->isDead = true;
        const auto spans = spansOf(compileOne(n));
        EXPECT_EQ(spans[0].off - spans[0].on, 96);
    }
}

TEST(TrackCompiler, DownStrokeSpreadsTheAttacks)
{
    std::vector<zoza::Note> chord;
    for (int s = 1; s <= 6; ++s)
        chord.push_back(recordNote(s, 0));
    zoza::Beat beat = recordBeat(960, 960, chord);
    beat.strokeDirection = zoza::StrokeDirection::Down;
    beat.strokeValue = 16;
    zoza::Track t = recordGuitar({recordBar(960, {beat})});
    auto spans = spansOf(compileTracks(recordScore({t}), false));
    // Sorting by start makes the index the stroke order. The starts are expected to differ, so no
    // tie can blur the comparison with the pitch list.
    std::sort(spans.begin(), spans.end(), [](const NoteSpan& a, const NoteSpan& b) { return a.on < b.on; });
    ASSERT_EQ(spans.size(), 6u);
    const std::vector<int> pitches = {40, 45, 50, 55, 59, 64}; // sixth string first
    for (int i = 0; i < 6; ++i) {
        // The sixth string starts at 0 and the first string last, at 16 * 5 = 80.
        EXPECT_EQ(spans[i].on, 16 * i);
        EXPECT_EQ(spans[i].pitch, pitches[i]);
    }
}

TEST(TrackCompiler, LegatoSlideIsOneSoundingNote)
{
    zoza::Note from = recordNote(1, 5);
    from.slides = {zoza::SlideType::Legato};
    zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {from}),
                                                  recordBeat(1920, 960, {recordNote(1, 7)})})});
    const Sequence s = compileTracks(recordScore({t}), false);
    const auto spans = spansOf(s);
    ASSERT_EQ(spans.size(), 1u);
    // The pitch stays that of the first note, 64 + 5; the wheel supplies the way to fret 7, and
    // the second note is not struck.
    EXPECT_EQ(spans[0].pitch, 69);
    EXPECT_EQ(spans[0].on, 0);
    EXPECT_EQ(spans[0].off, 1920);
    // Two semitones up, reached by the written end of the first note and held.
    const auto bends = pitchBends(s, 0);
    ASSERT_FALSE(bends.empty());
    // Starting from 0 makes the check below fail if no bend event lies inside the second note. The
    // strict bounds leave out events exactly at 960 and 1920.
    int last = 0;
    for (const auto& [tick, value] : bends)
        if (tick > 960 && tick < 1920)
            last = value;
    EXPECT_EQ(last, 8192 + 1365); // 2 of 12 semitones
}

TEST(TrackCompiler, ChannelsAndFailures)
{
    // Track channels count from 0, so 64 is the first one past the range of 0 to 63. Channel 70
    // shows that a percussion track is not exempt.
    for (int channel : {64, 70}) {
        // The bar is given no beats, so the channel is refused even when there is no note to play.
        zoza::Track t = recordGuitar({recordBar(960)}, channel, 1);
        t.isPercussionTrack = channel == 70;
        try {
            compileTracks(recordScore({t}), false);
            // FAIL ends the test by returning, so the catch below sees only what compileTracks
            // throws.
            FAIL() << channel;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Score uses a MIDI channel outside the supported 64-channel GP5 range");
        }
    }
    // Channel 17 plays on MIDI channel 2; port 3 is port index 2.
    zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(1, 0)})})}, 17, 1);
    const Sequence s = compileTracks(recordScore({t}, {json{{"port", 3}}}), false);
    for (const Event& e : s.events) {
        // The low four bits of a status byte hold the channel from 0, and 17 modulo 16 is 1. Setup
        // messages must follow this as well as notes.
        EXPECT_EQ(status(e) & 0x0F, 1);
        EXPECT_EQ(zoza::midi::messagePort(e.message), 2);
        EXPECT_EQ(e.source, 0);
    }
    // A note on a string the tuning lacks.
    zoza::Track broken = recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(9, 0)})})});
    EXPECT_THROW(compileTracks(recordScore({broken}), false), std::out_of_range);
}

TEST(TrackCompiler, SoloAndMute)
{
    auto track = [](int channel) {
        // Channel pairs 0 and 1, then 2 and 3, keep the two tracks from sharing a channel.
        return recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(1, 0)})})}, channel, channel + 1);
    };
    // Lists each source once, in the order its first event appears.
    auto sources = [](const Sequence& s) {
        std::vector<int> result;
        for (const Event& e : s.events)
            if (std::find(result.begin(), result.end(), e.source) == result.end())
                result.push_back(e.source);
        return result;
    };
    const zoza::Score muted = recordScore({track(0), track(2)}, {json{{"isMute", true}}, json::object()});
    // The remaining track keeps its index 1 as source; it is not renumbered to 0. The mute flag
    // counts only when the second argument is true.
    EXPECT_EQ(sources(compileTracks(muted, true)), std::vector<int>{1});
    EXPECT_EQ(sources(compileTracks(muted, false)), (std::vector<int>{0, 1}));

    const zoza::Score solo = recordScore({track(0), track(2)}, {json::object(), json{{"isSolo", true}}});
    EXPECT_EQ(sources(compileTracks(solo, true)), std::vector<int>{1});

    const zoza::Score mutedSolo =
        recordScore({track(0), track(2)}, {json::object(), json{{"isSolo", true}, {"isMute", true}}});
    // Mute wins over solo on the second track, yet its solo still silences the first, so nothing
    // is left.
    EXPECT_TRUE(compileTracks(mutedSolo, true).events.empty());
}

TEST(TrackCompiler, OverlappingNotesOfOnePitchMerge)
{
    // Voice 0 holds a half note, voice 1 strikes the same pitch inside it.
    zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 1920, {recordNote(1, 0)}),
                                                  recordBeat(1920, 1920, {recordNote(2, 5)}, zoza::BeatStatus::Normal, 1)})});
    const Sequence s = compileTracks(recordScore({t}), false);
    const auto ons = eventsWithStatus(s, 0x90);
    const auto offs = eventsWithStatus(s, 0x80);
    ASSERT_EQ(ons.size(), 1u);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(ons[0].tick, 0);
    // String 2 at fret 5 is 59 + 5 = 64, the same pitch as open string 1. It runs from 960 to
    // 2880, and a separate note-off at 1920 for the held note would cut it short.
    EXPECT_EQ(offs[0].tick, 2880);
}

TEST(TrackCompiler, TwelveStringDoubling)
{
    zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {recordNote(1, 51), recordNote(2, 57)})})});
    t.is12StringedZororoTrack = true;
    std::vector<int> pitches;
    for (const NoteSpan& span : spansOf(compileTracks(recordScore({t}), false)))
        pitches.push_back(span.pitch);
    std::sort(pitches.begin(), pitches.end());
    // 64 + 51 = 115 gains its octave at 127, the highest MIDI note. 59 + 57 = 116 would need 128.
    EXPECT_EQ(pitches, (std::vector<int>{115, 116, 127})); // 116 is not doubled
}

TEST(TrackCompiler, EmptyScore)
{
    zoza::Score score;
    score.tempo = 90;
    const Sequence s = compileTracks(score, false);
    EXPECT_TRUE(s.events.empty());
    // Even with no tracks the sequence carries a tempo from tick 0, taken from the score.
    ASSERT_EQ(s.tempoPoints.size(), 1u);
    EXPECT_EQ(s.tempoPoints[0].tick, 0);
    EXPECT_EQ(s.tempoPoints[0].bpm, 90);

    // The initial tempo is not clamped: outside 1..1000 the score cannot be played.
    for (int tempo : {0, 1001}) {
        score.tempo = tempo;
        try {
            compileTracks(score, false);
            FAIL() << tempo;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid playback tempo") << tempo;
        }
    }
}
