/*
 * Checks how playing techniques such as bends, vibrato, slides, trills, grace notes, tremolo
 * picking and fades become pitch offsets and MIDI events. One test asks pitchOffsetAt directly
 * about hand-built notes; the others build a small score, compile it into a Sequence and inspect
 * its note spans, pitch bends and controllers. A pitch bend moves a whole channel, so several
 * tests are about which channel a bent note gets. Scores place their first beat at 960, which is
 * tick 0 of the compiled sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "internal/track_compiler_internal.h"
#include "score_fixtures.h"

using namespace fixtures;
using zoza::midi::compileTracks;
using zoza::midi::Event;
using zoza::midi::PlaybackNote;
using zoza::midi::pitchOffsetAt;
using zoza::midi::Sequence;

namespace {

PlaybackNote sounding(long long start, long long end, int pitch = 60)
{
    PlaybackNote n;
    n.start = start;
    n.end = end;
    n.pitch = pitch;
    return n;
}

// The target counts from 60, the default pitch of sounding(), so the offset on arrival equals
// semitones. The slide ends with the note.
PlaybackNote sliding(int semitones, long long span)
{
    PlaybackNote n = sounding(0, span);
    n.slideTarget = 60 + semitones;
    n.slideKind = 4;
    n.slideEnd = span;
    return n;
}

// Compiles a score of this one track; entry is the JSON object that goes with the track, empty
// unless a test passes settings.
Sequence compileTrack(zoza::Track track, json entry = json::object())
{
    return compileTracks(recordScore({std::move(track)}, {std::move(entry)}), false);
}

std::size_t countPitchBends(const Sequence& s, int channel)
{
    return pitchBends(s, channel).size();
}

} // namespace

TEST(NoteEffects, PitchOffsets)
{
    PlaybackNote vibrato = sounding(0, 1920);
    vibrato.vibrato = true;
    PlaybackNote wide = sounding(0, 1920);
    wide.wideVibrato = true;
    PlaybackNote bent = sounding(0, 960);
    // Positions run from 0 to 12 over the note and a value of 2 is one semitone, so halfway, at
    // tick 480, the offset is 0.5.
    bent.bendPoints = {{0, 0, false}, {12, 2, false}};
    PlaybackNote trill = sounding(0, 960);
    // A trill duration of 16 means sixteenths, 240 ticks each: the note sounds at 0, the other
    // pitch two semitones higher at 240, and the note again at 480.
    trill.trillPitch = 62;
    trill.trillDuration = 16;
    PlaybackNote slideOut = sounding(0, 960);
    slideOut.slides = {zoza::SlideType::OutDownwards};
    PlaybackNote slideInBelow = sounding(0, 960);
    slideInBelow.slides = {zoza::SlideType::InFromBelow};
    PlaybackNote slideInAbove = sounding(0, 960);
    slideInAbove.slides = {zoza::SlideType::InFromAbove};
    // Shorter than the 480 ticks a slide-in takes in the longer notes above. Here half the way is
    // covered at 150, so the slide is fitted to the note's length.
    PlaybackNote shortSlideIn = sounding(0, 300);
    shortSlideIn.slides = {zoza::SlideType::InFromBelow};
    PlaybackNote graceBend = sounding(0, 120);
    graceBend.slideTarget = 62;
    graceBend.slideKind = 2;

    struct Case {
        const char* name;
        PlaybackNote note;
        long long tick;
        double expected;
    };
    // The vibrato rows fit a depth that grows linearly over 480 ticks: 0.25 * 120 / 480 = 0.0625,
    // and for the wide one 1.0 * 60 / 480 = 0.125. The slide of 4 spreads its steps evenly from
    // 800 to 1000, about 66.7 ticks apart, hence 867 and 934. The start depends on the distance:
    // 80% for one or four frets, 90% for two, 30% for fourteen.
    const std::vector<Case> cases = {
        {"vibrato at full depth", vibrato, 600, 0.25},
        {"vibrato growing", vibrato, 120, 0.0625},
        {"wide vibrato growing", wide, 60, 0.125},
        {"wide vibrato", wide, 540, 1.0},
        {"half-tone bend halfway", bent, 480, 0.5},
        {"trill first half period", trill, 100, 0.0},
        {"trill second half period", trill, 240, 2.0},
        {"trill back", trill, 480, 0.0},
        {"shift slide of 4 waits", sliding(4, 1000), 799, 0.0},
        {"shift slide of 4 first step", sliding(4, 1000), 800, 1.0},
        {"shift slide of 4 second step", sliding(4, 1000), 867, 2.0},
        {"shift slide of 4 third step", sliding(4, 1000), 934, 3.0},
        {"shift slide of 4 arrives", sliding(4, 1000), 1000, 4.0},
        {"one-fret slide before 80%", sliding(1, 1000), 799, 0.0},
        {"one-fret slide at 80%", sliding(1, 1000), 800, 1.0},
        {"two-fret slide before 90%", sliding(2, 1000), 899, 0.0},
        {"two-fret slide at 90%", sliding(2, 1000), 900, 1.0},
        {"14-fret slide before 30%", sliding(14, 1000), 299, 0.0},
        {"14-fret slide at 30%", sliding(14, 1000), 300, 1.0},
        {"downward slide", sliding(-3, 1000), 1000, -3.0},
        {"slide out starts", slideOut, 0, 0.0},
        {"slide out halfway", slideOut, 480, -6.0},
        {"slide out ends", slideOut, 959, -12.0},
        {"slide in from below starts low", slideInBelow, 0, -2.0},
        {"slide in from below halfway", slideInBelow, 240, -1.0},
        {"slide in from below arrives", slideInBelow, 480, 0.0},
        {"slide in from above", slideInAbove, 0, 2.0},
        {"short slide in halfway", shortSlideIn, 150, -1.0},
        {"grace bend glides smoothly", graceBend, 60, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pitchOffsetAt(c.note, c.tick), c.expected, 1e-9) << c.name;
}

TEST(NoteEffects, BendCurveAndSampling)
{
    // A quarter note bent by a half tone: range 12, 49 uniform samples and
    // the centre at its end; 8533 halfway.
    zoza::Note n = recordNote(1, 0);
    n.bend = {{0, 0, false}, {12, 2, false}};
    const Sequence s = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, {n})})}));
    // With a range of 12 semitones, a half semitone is 8192 * 0.5 / 12 = 341 above the centre
    // 8192, which gives 8533. The 49 samples are 20 ticks apart: 960 / 20 = 48, plus the one at
    // the start.
    const auto bends = pitchBends(s, 0);
    ASSERT_EQ(bends.size(), 50u);
    EXPECT_EQ(std::count(bends.begin(), bends.end(), std::make_pair(480LL, 8533)), 1);
    EXPECT_EQ(bends.back(), std::make_pair(960LL, 8192));
    std::vector<int> range;
    for (const Event& e : controllers(s, 0, 6))
        range.push_back(data2(e));
    // Set up with the channel, set for the bend, restored at its end.
    EXPECT_EQ(range, (std::vector<int>{12, 12, 12}));

    // Sample counts by length: 24 + 1 below 500 ticks, 2048 + 1 from 40960 on,
    // plus the centre at the end. An unsegmented trill adds no ticks of its
    // own: its changes fall on the uniform ticks (240 and 480 are none of
    // the 499-tick note's).
    struct Case {
        long long length;
        int trillFret;
        std::size_t samples;
    };
    // The long note keeps the 20-tick spacing, 40960 / 20 = 2048 steps. For 499 ticks that would
    // also give 24 whole steps.
    for (const Case& c : {Case{499, -1, 25u}, Case{499, 2, 25u}, Case{40960, -1, 2049u}}) {
        zoza::Note v = recordNote(1, 0);
        v.vibrato = true;
        v.trillFret = c.trillFret;
        const Sequence vs =
            compileTrack(recordGuitar({recordBar(960, {recordBeat(960, int(c.length), {v})}, 40960)}));
        EXPECT_EQ(countPitchBends(vs, 0), c.samples + 1) << c.length << " trill " << c.trillFret;
    }
}

TEST(NoteEffects, BentChordSharesOneChannel)
{
    // The three notes differ only in their string. As their curves are equal, one series of pitch
    // bends serves them all, and the count must match that of a single bent note.
    std::vector<zoza::Note> chord;
    for (int s = 1; s <= 3; ++s) {
        zoza::Note n = recordNote(s, 5);
        n.bend = {{0, 0, false}, {6, 4, false}, {12, 4, false}};
        chord.push_back(n);
    }
    const Sequence three = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, chord)})}));
    // Keeps only the note on string 1, with the same bend.
    chord.resize(1);
    const Sequence one = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, chord)})}));
    EXPECT_EQ(countPitchBends(three, 0), countPitchBends(one, 0));
    EXPECT_EQ(countPitchBends(three, 1), 0u);
    EXPECT_EQ(eventsWithStatus(three, 0x90).size(), 3u);
}

TEST(NoteEffects, BentNoteBesidePlainNoteTakesTheEffectChannel)
{
    zoza::Note bentNote = recordNote(1, 5);
    bentNote.bend = {{0, 0, false}, {12, 4, false}};
    // The open string 2 (pitch 59) sounds for 3840 ticks while string 1 at fret 5 (pitch 69) bends
    // in the second voice. On a shared channel the bend would pull the plain note along.
    auto track = [&](int effectChannel) {
        return recordGuitar({recordBar(960, {recordBeat(960, 3840, {recordNote(2, 0)}),
                                             recordBeat(960, 960, {bentNote}, zoza::BeatStatus::Normal, 1)})},
                            0, effectChannel);
    };
    {
        const Sequence s = compileTrack(track(1));
        EXPECT_FALSE(pitchBends(s, 1).empty());
        EXPECT_TRUE(pitchBends(s, 0).empty());
        // The effect channel is set up with the track's sound.
        bool program = false;
        for (const Event& e : s.events)
            if (status(e) == 0xC1 && data1(e) == 25 && e.tick == 0)
                program = true;
        EXPECT_TRUE(program);
        for (const NoteSpan& span : noteSpans(s))
            EXPECT_EQ(span.channel, span.pitch == 69 ? 1 : 0);
    }
    // None of these can serve as an effect channel: 9 is the General MIDI drum channel, 16 lies
    // beyond the last channel 15, and 0 is the track's own.
    for (int effectChannel : {9, 16, 0}) {
        // No channel of its own: the bend becomes semitone steps on the track's channel.
        const Sequence s = compileTrack(track(effectChannel));
        EXPECT_TRUE(pitchBends(s, 0).empty()) << effectChannel;
        // A bend value of 4 is two semitones, so the steps are 69, 70 and 71. The plain note at 59
        // is left out of the set.
        std::set<int> pitches;
        for (const NoteSpan& span : noteSpans(s))
            if (span.pitch != 59)
                pitches.insert(span.pitch);
        EXPECT_EQ(pitches, (std::set<int>{69, 70, 71})) << effectChannel;
    }
}

// Doubled guitars: the same bend on two tracks must bend each track on its
// own channel (and port), not make one track's note follow the other's curve
// on the other's channel and program.
TEST(NoteEffects, IdenticalBendsOnTwoTracksKeepTheirOwnChannels)
{
    zoza::Note n = recordNote(1, 5);
    n.bend = {{0, 0, false}, {12, 4, false}};
    auto track = [&](int channel, int effectChannel) {
        zoza::Track t = recordGuitar({recordBar(960, {recordBeat(960, 960, {n})})}, channel, effectChannel);
        // Gives each track a different program, 25 on channel 0 and 27 on channel 2, so a note on
        // the wrong channel would also have the wrong sound.
        t.instrument = 25 + channel;
        return t;
    };
    {
        const Sequence s = compileTracks(recordScore({track(0, 1), track(2, 3)}), false);
        for (const NoteSpan& span : noteSpans(s))
            EXPECT_TRUE(span.channel == 0 || span.channel == 2);
        // Each track has only the one bent note, so its bend stays on the main channel and the
        // effect channels 1 and 3 carry no notes.
        EXPECT_FALSE(pitchBends(s, 0).empty());
        EXPECT_FALSE(pitchBends(s, 2).empty());
        for (const Event& e : s.events) {
            if ((status(e) & 0xF0) == 0x90) {
                EXPECT_EQ(status(e) & 0x0F, e.source == 0 ? 0 : 2);
            }
        }
    }
    {
        // Same channel on two ports: each port bends its own note.
        const Sequence s = compileTracks(
            recordScore({track(0, 1), track(0, 1)}, {json::object(), json{{"port", 2}}}), false);
        // The JSON port counts from 1 and the port in a message from 0: the entry with port 2
        // appears as 1, and the track with an empty entry as 0.
        std::set<int> bentPorts;
        for (const Event& e : s.events)
            if ((status(e) & 0xF0) == 0xE0)
                bentPorts.insert(zoza::midi::messagePort(e.message));
        EXPECT_EQ(bentPorts, (std::set<int>{0, 1}));
    }
}

TEST(NoteEffects, GraceGlides)
{
    // Collects the distinct bend values of a grace note at fret 3 leading to fret 5. The grace
    // note is a sixteenth, so only ticks below 240 belong to the glide.
    auto graceBends = [](zoza::GraceTransition transition) {
        zoza::Note n = recordNote(1, 5);
        n.grace = zoza::Grace{3, 95, 16, transition, false, true};
        const Sequence s = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, {n})})}));
        std::set<int> values;
        for (const auto& [tick, value] : pitchBends(s, 0))
            if (tick < 240)
                values.insert(value);
        return values;
    };
    // A slide moves in semitone steps over its two semitones, a bend smoothly.
    EXPECT_EQ(graceBends(zoza::GraceTransition::Slide), (std::set<int>{8192, 8192 + 683, 8192 + 1365}));
    EXPECT_GT(graceBends(zoza::GraceTransition::Bend).size(), 10u);
    EXPECT_TRUE(graceBends(zoza::GraceTransition::None).empty());
}

TEST(NoteEffects, RepeatedAttacks)
{
    // Reduces the note spans to start tick and pitch, which is enough to compare the rhythm and
    // the pitches of the attacks.
    auto onTicks = [](const Sequence& s) {
        std::vector<std::pair<long long, int>> result;
        for (const NoteSpan& span : noteSpans(s))
            result.emplace_back(span.on, span.pitch);
        return result;
    };
    {
        // A let-ring note with tremolo picking repeats within its written
        // length; its last attack rings to the end of the ring.
        zoza::Note n = recordNote(1, 0);
        n.letRing = true;
        // Sixteenths split the 960 ticks into four attacks, 240 apart. Ringing on to 3840
        // lengthens only the last one and adds no further attacks.
        n.tremoloPicking = 16;
        const Sequence s = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, {n})})}));
        EXPECT_EQ(onTicks(s), (std::vector<std::pair<long long, int>>{{0, 64}, {240, 64}, {480, 64}, {720, 64}}));
        EXPECT_EQ(eventsWithStatus(s, 0x80).back().tick, 3840);
    }
    {
        // A trill alternates with the other note at its speed.
        zoza::Note n = recordNote(1, 0);
        // Fret 2 on the open string 64 is pitch 66, so every second attack sounds 66.
        n.trillFret = 2;
        n.trillDuration = 16;
        const Sequence s = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, {n})})}));
        EXPECT_EQ(onTicks(s), (std::vector<std::pair<long long, int>>{{0, 64}, {240, 66}, {480, 64}, {720, 66}}));

        // With vibrato it bends on a channel: the attacks keep the note's
        // pitch and the bend alone sounds the trill (two semitones at 240).
        n.vibrato = true;
        const Sequence bent = compileTrack(recordGuitar({recordBar(960, {recordBeat(960, 960, {n})})}));
        EXPECT_EQ(onTicks(bent),
                  (std::vector<std::pair<long long, int>>{{0, 64}, {240, 64}, {480, 64}, {720, 64}}));
        const auto bends = pitchBends(bent, 0);
        // The value is exactly two semitones above the centre, so the vibrato adds nothing at tick
        // 240 and the trill shows alone.
        EXPECT_EQ(std::count(bends.begin(), bends.end(), std::make_pair(240LL, 8192 + 1365)), 1);
    }
}

TEST(NoteEffects, FadeInRaisesExpression)
{
    zoza::Beat beat = recordBeat(960, 960, {recordNote(1, 0)});
    beat.fadeIn = true;
    const Sequence s = compileTrack(recordGuitar({recordBar(960, {beat})}));
    // Controller 11 is expression. It must climb from 0 at the beat's start to 127 at its end,
    // 960.
    const auto expression = controllers(s, 0, 11);
    // Stops the test before front() and back() on an empty list, and asks for at least one value
    // between the two ends.
    ASSERT_GE(expression.size(), 3u);
    EXPECT_EQ(expression.front().tick, 0);
    EXPECT_EQ(data2(expression.front()), 0);
    EXPECT_EQ(expression.back().tick, 960);
    EXPECT_EQ(data2(expression.back()), 127);
    // Equal neighbours are allowed, as a repeated value does not make the fade fall back.
    for (std::size_t i = 1; i < expression.size(); ++i)
        EXPECT_LE(data2(expression[i - 1]), data2(expression[i]));
}
