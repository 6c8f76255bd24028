/*
 * Checks the short sequences made around a score rather than from the whole of it: metronome
 * clicks added to an existing timeline, the preview of one beat and the audition of loose pitches.
 * Scores are hand-made records, so signatures, voices and beat states can be set exactly. The
 * results are read back as note spans, which for clicks are joined with the port taken from the
 * raw events.
 */
#include <gtest/gtest.h>

#include "sequence.h"
#include "score_fixtures.h"

using namespace fixtures;
using zoza::midi::Event;
using zoza::midi::Sequence;

namespace {

// One metronome click. The comparison covers every field, so a whole list can be checked at once.
struct Click {
    long long on;
    long long off;
    int note;
    int velocity;
    int port;
    bool operator==(const Click&) const = default;
};

std::vector<Click> clicks(const Sequence& s)
{
    std::vector<Click> result;
    for (const NoteSpan& span : noteSpans(s))
        if (span.channel == 9)
            result.push_back(Click{span.on, span.off, span.pitch, span.velocity, 0});
    // Spans carry no port, so a second pass fills it in: the n-th note-on of channel 9 belongs to
    // the n-th span. This holds as long as click note-ons have a velocity above 0.
    std::size_t i = 0;
    for (const Event& e : s.events)
        if (status(e) == 0x99 && i < result.size())
            result[i++].port = zoza::midi::messagePort(e.message);
    return result;
}

zoza::Score barsOf(std::vector<std::pair<int, int>> signatures)
{
    std::vector<zoza::Bar> bars;
    int start = 960;
    for (auto [n, d] : signatures) {
        zoza::Bar bar = recordBar(start);
        bar.numerator = n;
        bar.denominator = d;
        // 6/8 gives 6 * 3840 / 8 = 2880 ticks and 12/8 gives 5760. The next bar starts where this
        // one ends, and a denominator of 0 falls back to 3840 to avoid the division.
        bar.length = d > 0 ? n * 3840 / d : 3840;
        start += bar.length;
        bars.push_back(bar);
    }
    return recordScore({recordGuitar(bars)});
}

// An empty timeline of a given length; without segments, the offset alone places the score's bars
// on it.
Sequence timeline(long long offset, long long end)
{
    Sequence s;
    s.scoreTickOffset = offset;
    s.endTick = end;
    return s;
}

} // namespace

TEST(Metronome, ClicksPerTimeSignature)
{
    const zoza::Score score = barsOf({{4, 4}, {6, 8}, {12, 8}});
    Sequence s = timeline(960, 3840 + 2880 + 5760);
    zoza::midi::addMetronome(s, score, 1);
    std::vector<Click> expected;
    for (int j = 0; j < 4; ++j)
        expected.push_back({960LL * j, 960LL * j + 96, 37, j == 0 ? 127 : 90, 0});
    for (int j = 0; j < 6; ++j)
        expected.push_back({3840 + 480LL * j, 3840 + 480LL * j + 96, 37, j == 0 ? 127 : 90, 0});
    // 12/8 gets four clicks a dotted quarter apart, 1440 ticks, while 6/8 above gets one on each
    // eighth. The bar starts at 3840 + 2880 = 6720.
    for (int j = 0; j < 4; ++j)
        expected.push_back({6720 + 1440LL * j, 6720 + 1440LL * j + 96, 37, j == 0 ? 127 : 90, 0});
    EXPECT_EQ(clicks(s), expected);
    for (const Event& e : s.events)
        EXPECT_EQ(e.source, -2);
}

TEST(Metronome, EdgesOfTheSequence)
{
    const zoza::Score score = barsOf({{4, 4}});
    {
        // A click at the end tick is not added; one passing it ends there.
        Sequence s = timeline(960, 1000);
        s.metronomeNotes = {76, 77};
        s.metronomeVelocities = {100, 200};
        zoza::midi::addMetronome(s, score, 9);
        // The second click would last until 1056 but is cut at 1000. The velocity 200 is reduced
        // to seven bits, 72, and the port argument 9 ends up as port 3.
        EXPECT_EQ(clicks(s), (std::vector<Click>{{0, 96, 76, 100, 3}, {960, 1000, 77, 200 & 0x7F, 3}}));
    }
    {
        Sequence s = timeline(960, 960);
        // The second beat falls on the end tick 960 itself, so one click remains.
        zoza::midi::addMetronome(s, score, 0);
        EXPECT_EQ(clicks(s), (std::vector<Click>{{0, 96, 37, 127, 0}}));
    }
    {
        // Played bars outside the first track's bars and bars of no beats get no clicks.
        Sequence s = timeline(960, 100000);
        // The score has one bar, so neither index -1 nor 5 names a bar to take a signature from.
        s.segments = {{0, 960, 3840, -1}, {3840, 960, 3840, 5}};
        zoza::midi::addMetronome(s, score, 1);
        EXPECT_TRUE(s.events.empty());
        Sequence zero = timeline(960, 100000);
        zoza::midi::addMetronome(zero, barsOf({{0, 4}}), 1);
        EXPECT_TRUE(zero.events.empty());
    }
    {
        // Repeats: the accent falls on the first beat of every played bar.
        Sequence s = timeline(960, 7680);
        s.segments = {{0, 960, 3840, 0}, {3840, 960, 3840, 0}};
        zoza::midi::addMetronome(s, score, 1);
        const auto c = clicks(s);
        ASSERT_EQ(c.size(), 8u);
        // Four clicks belong to the first pass, so index 4 is the first beat of the second.
        EXPECT_EQ(c[4].on, 3840);
        EXPECT_EQ(c[4].velocity, 127);
    }
}

// A preview lasts one second of real time: at 120 beats per minute that is two quarters, 1920
// ticks, and at the lowest tempo, 1, it is 960 / 60 = 16. Both voices have a beat at 960, so both
// notes are heard.
TEST(Preview, OneSecondOfTheBeat)
{
    zoza::Note whole = recordNote(1, 0);
    zoza::Note half = recordNote(2, 0);
    zoza::Beat beat = recordBeat(960, 3840, {whole});
    zoza::Beat halfBeat = recordBeat(960, 1920, {half}, zoza::BeatStatus::Normal, 1);
    zoza::Bar bar = recordBar(960, {beat, halfBeat});
    const zoza::Track track = recordGuitar({});
    const json channel = {{"volume", 90}, {"balance", 20}};

    const Sequence s = zoza::midi::previewSequence(track, bar, 960, 3, 120, channel, -2);
    EXPECT_EQ(s.endTick, 1920);
    const auto spans = noteSpans(s);
    ASSERT_EQ(spans.size(), 2u);
    for (const NoteSpan& span : spans)
        EXPECT_EQ(span.off, 1920);
    // The whole note gets a closing note-off; the half note already ends at the cut.
    int offs64 = 0;
    int offs59 = 0;
    for (const Event& e : eventsWithStatus(s, 0x80)) {
        // Adds 1 for each match. A count of 2 would mean that a note already ending at the cut was
        // closed a second time.
        offs64 += data1(e) == 64;
        offs59 += data1(e) == 59;
    }
    EXPECT_EQ(offs64, 1);
    EXPECT_EQ(offs59, 1);
    // Volume comes from the channel object, the bank from the argument 3 and the program from the
    // track's instrument, 25.
    EXPECT_EQ(data2(controllers(s, 0, 7).front()), 90);
    EXPECT_EQ(data2(controllers(s, 0, 0).front()), 3);
    EXPECT_EQ(data1(eventsWithStatus(s, 0xC0).front()), 25);
    ASSERT_FALSE(s.tempoPoints.empty());
    EXPECT_EQ(s.tempoPoints.front().bpm, 120);

    // The tempo is limited to 1..1000.
    EXPECT_EQ(zoza::midi::previewSequence(track, bar, 960, 0, 0, channel, 40).endTick, 16);
    EXPECT_EQ(zoza::midi::previewSequence(track, bar, 960, 0, 5000, channel, 40).tempoPoints.front().bpm, 1000);
}

TEST(Preview, NothingToPreview)
{
    const zoza::Track track = recordGuitar({});
    const zoza::Bar bar = recordBar(960, {recordBeat(960, 960, {}, zoza::BeatStatus::Rest),
                                                recordBeat(1920, 960, {recordNote(1, 0)}, zoza::BeatStatus::Empty)});
    // The three ticks are a rest, a beat that holds a note but has status Empty, and a place where
    // no beat starts. The result has no events, no tempo and no length.
    for (int tick : {960, 1920, 2880}) {
        const Sequence s = zoza::midi::previewSequence(track, bar, tick, 0, 120, json::object(), -2);
        EXPECT_TRUE(s.events.empty()) << tick;
        EXPECT_TRUE(s.tempoPoints.empty()) << tick;
        EXPECT_EQ(s.endTick, 0) << tick;
    }
}

TEST(Preview, TiedNoteAndGraceLead)
{
    zoza::Note tied = recordNote(1, 0, zoza::NoteType::Tied);
    // Fret 2 on the open string of pitch 64 gives 66, and a sixteenth of lead lasts 3840 / 16 =
    // 240 ticks.
    tied.grace = zoza::Grace{2, 95, 16, zoza::GraceTransition::None, false, false};
    const zoza::Bar bar = recordBar(960, {recordBeat(960, 3840, {tied})});
    const Sequence s = zoza::midi::previewSequence(recordGuitar({}), bar, 960, 0, 120, json::object(), -2);
    const auto spans = noteSpans(s);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].pitch, 66); // the grace note
    EXPECT_EQ(spans[0].on, 0);
    EXPECT_EQ(spans[1].pitch, 64); // the tie sounds as a note of its own
    EXPECT_EQ(spans[1].on, 240);
    // The lead moves the main note to 240 but does not lengthen the preview.
    EXPECT_EQ(s.endTick, 1920);
}

TEST(Audition, NotesOneAfterAnother)
{
    {
        const Sequence s = zoza::midi::auditionSequence({}, 18, 200, 130, false);
        ASSERT_EQ(s.events.size(), 2u);
        // The channel keeps its low four bits, 18 & 15 = 2, and the bank its low seven, 130 & 127
        // = 2. The setup is sent even when there are no notes.
        EXPECT_EQ(s.events[0].message, zoza::midi::shortMessage(0xB2, 0, 2));
        EXPECT_EQ(s.events[1].message, zoza::midi::shortMessage(0xC2, 200 & 0x7F, 0));
        EXPECT_EQ(s.endTick, 384);
        ASSERT_EQ(s.tempoPoints.size(), 1u);
    }
    {
        const Sequence s = zoza::midi::auditionSequence({40, 200}, 0, 25, 0, false);
        // Pitch 200 is outside the MIDI range and stays silent, yet its step of 480 ticks still
        // counts towards the end at 960.
        EXPECT_EQ(noteSpans(s), (std::vector<NoteSpan>{{0, 384, 0, 40, 95}}));
        EXPECT_EQ(s.endTick, 960);
    }
    {
        // The last argument adds the octave above: 64 is joined by 76, while 120 stays alone
        // because 132 is out of range.
        const Sequence s = zoza::midi::auditionSequence({64, 120}, 0, 25, 0, true);
        EXPECT_EQ(noteSpans(s),
                  (std::vector<NoteSpan>{{0, 384, 0, 64, 95}, {0, 384, 0, 76, 95}, {480, 864, 0, 120, 95}}));
        EXPECT_DOUBLE_EQ(s.millisecondsAt(s.endTick), 500.0);
    }
}
