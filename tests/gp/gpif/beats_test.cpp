/*
 * Builds small GPIF documents in memory, imports them, and checks the beats in the resulting score
 * JSON: durations, start ticks, dynamics, grace notes, effects, and the errors raised for bad
 * input. Builder calls on Gpif return ids that the next level up refers to, so notes and rhythms
 * are normally made before beats, then voices, then bars. The last two tests load a GpifDocument
 * and call the inner import functions directly, because they need start ticks and counters a real
 * document could hardly reach; the others run the whole import. A quarter note is 960 ticks, and
 * the first bar starts at tick 960.
 */
#include "gpif_fixture.h"

#include "internal/gpif_stages.h"

#include <gtest/gtest.h>

using namespace fixture;
using zoza::gp::GpifNode;

namespace {

// A single rest is enough here, since the duration comes from the rhythm and not from any note.
// The result is a copy, because the score it is read from ends with this function.
json durationOf(const QString& noteValue, const QString& rhythmExtra)
{
    Gpif g;
    const json score = importBeats(g, {g.beat(g.rhythm(noteValue, rhythmExtra), {})});
    return beatsOf(score, 0, 0, 0)[0]["duration"];
}

} // namespace

// GPIF states the note value, dots and tuplet separately, while the score has one value, one dot
// flag and one enters:times ratio. Anything the value and the flag cannot express has to be folded
// into the ratio, and a combination that still does not fit is an error rather than a rounded
// length.
TEST(GpifBeats, RhythmConversion)
{
    struct Case
    {
        const char* noteValue;
        const char* extra;
        int value;
        bool dotted;
        int enters, times;
    };
    // An eighth at 3:4 lasts 480 * 4 / 3 = 640 ticks, the same as a quarter at 3:2, so the larger
    // value is expected; likewise a quarter at 3:1 is an eighth triplet of 320. A 256th becomes a
    // 128th at 2:1, and its triplet multiplies to 6:2 without being reduced. Two dots lengthen by
    // 7/4, which gives 4:7 with the dot flag off.
    const Case cases[] = {
        {"Quarter", "", 4, false, 1, 1},
        {"Quarter", "<AugmentationDot count=\"1\"/>", 4, true, 1, 1},
        {"Eighth", "<PrimaryTuplet num=\"3\" den=\"2\"/>", 8, false, 3, 2},
        {"Eighth", "<PrimaryTuplet num=\"3\" den=\"4\"/>", 4, false, 3, 2},
        {"Quarter", "<PrimaryTuplet num=\"3\" den=\"1\"/>", 8, false, 3, 2},
        {"16th", "<PrimaryTuplet num=\"5\" den=\"6\"/>", 16, false, 5, 6},
        {"256th", "", 128, false, 2, 1},
        {"256th", "<PrimaryTuplet num=\"3\" den=\"2\"/>", 128, false, 6, 2},
        {"Quarter", "<AugmentationDot count=\"2\"/>", 4, false, 4, 7},
        {"16th", "<AugmentationDot count=\"3\"/><PrimaryTuplet num=\"3\" den=\"2\"/>", 16, false, 12, 14},
        {"Whole", "<PrimaryTuplet num=\"3\" den=\"2\"/>", 1, false, 3, 2},
    };
    for (const Case& c : cases) {
        const json d = durationOf(c.noteValue, c.extra);
        // The note value and the extra markup are streamed into each check so that a failure names
        // its row.
        EXPECT_EQ(d["value"], c.value) << c.noteValue << c.extra;
        EXPECT_EQ(d["isDotted"], c.dotted) << c.noteValue << c.extra;
        EXPECT_EQ(d["tuplet"]["enters"], c.enters) << c.noteValue << c.extra;
        EXPECT_EQ(d["tuplet"]["times"], c.times) << c.noteValue << c.extra;
    }

    struct Bad
    {
        const char* noteValue;
        const char* extra;
        const char* message;
    };
    // The tuplet rows fail on their own numbers, 0 and 129. The last two have tuplets that pass
    // that check and fail only once combined: two dots with 3:19 make 12:133, and a 256th at 65:64
    // makes 130:64. The empty note value shows that the message ends right after the colon.
    const Bad bad[] = {
        {"Sixteenth", "", "Unsupported GPIF rhythm: Sixteenth"},
        {"", "", "Unsupported GPIF rhythm: "},
        {"Eighth", "<PrimaryTuplet num=\"0\" den=\"2\"/>", "Invalid GPIF tuplet"},
        {"Eighth", "<PrimaryTuplet num=\"129\" den=\"2\"/>", "Invalid GPIF tuplet"},
        {"Eighth", "<AugmentationDot count=\"2\"/><PrimaryTuplet num=\"3\" den=\"19\"/>",
         "GPIF rhythm cannot be represented"},
        {"256th", "<PrimaryTuplet num=\"65\" den=\"64\"/>", "GPIF rhythm cannot be represented"},
    };
    for (const Bad& b : bad) {
        Gpif g;
        g.track(guitarTrack("G"));
        g.masterBar({g.bar({g.voice({g.beat(g.rhythm(b.noteValue, b.extra), {})})})});
        EXPECT_EQ(importError(g), b.message) << b.noteValue << b.extra;
    }
}

// Start ticks add up inside a voice from the start of its bar, and that bar start depends on the
// time signatures before it, not on how much the earlier voices hold.
TEST(GpifBeats, BeatsFollowEachOtherFromTheBarStart)
{
    Gpif g;
    const int triplet = g.rhythm("Eighth", "<PrimaryTuplet num=\"3\" den=\"2\"/>");
    const int tiny = g.rhythm("256th");
    const int quarter = g.rhythm("Quarter");
    g.track(guitarTrack("G"));
    // The rhythms last 320, 15 and 960 ticks, so each following start shows the length of the beat
    // before it. The first two beats have no notes and must come out as rests.
    const int v1 = g.voice({g.beat(triplet, {}), g.beat(tiny, {}), g.beat(quarter, {g.note(fretNote(0, 3))})});
    const int v2 = g.voice({g.beat(quarter, {})});
    g.masterBar({g.bar({v2})});
    // The -1 leaves the first voice slot empty, so v1 must stay in the second slot instead of
    // moving up.
    g.masterBar({g.bar({-1, v1})}, "<Time>3/4</Time>");
    // A master bar whose bar id is -1 still has to produce a measure, so that measures and headers
    // keep the same count and order.
    g.masterBar({-1});
    const json score = import(g);
    const json& second = beatsOf(score, 0, 1, 1);
    ASSERT_EQ(second.size(), 3u);
    // The first bar holds just one quarter, yet the second starts a full four quarters after 960:
    // 960 + 3840 = 4800.
    EXPECT_EQ(second[0]["start"], 4800);
    EXPECT_EQ(second[1]["start"], 4800 + 320);
    EXPECT_EQ(second[2]["start"], 4800 + 320 + 15);
    // Status 2 is a rest and 1 is a beat with notes.
    EXPECT_EQ(second[0]["status"]["value"], 2);
    EXPECT_EQ(second[2]["status"]["value"], 1);
    EXPECT_TRUE(beatsOf(score, 0, 1, 0).empty());
    const json& measures = score["song"]["tracks"][0]["measures"];
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_EQ(measures[2]["headerIndex"], 2);
    EXPECT_TRUE(measures[2]["voices"][0]["beats"].empty());
    EXPECT_TRUE(measures[2]["voices"][1]["beats"].empty());
}

// A beat without a dynamic takes the last one heard in the same voice slot, even from an earlier
// bar. Voice ids do not matter for this: c follows a and d follows b because they share a slot.
TEST(GpifBeats, DynamicsCarryPerVoiceAcrossBars)
{
    Gpif g;
    const int q = g.rhythm("Quarter");
    g.track(guitarTrack("G"));
    auto n = [&] { return g.note(fretNote(0, 1)); };
    const int a = g.voice({g.beat(q, {n()}), g.beat(q, {n()}, "<Dynamic>MF</Dynamic>"), g.beat(q, {n()})});
    const int b = g.voice({g.beat(q, {n()}, "<Dynamic>FFF</Dynamic>")});
    const int c = g.voice({g.beat(q, {n()}), g.beat(q, {n()}, "<Dynamic>mf</Dynamic>")});
    const int d = g.voice({g.beat(q, {n()})});
    g.masterBar({g.bar({a, b})});
    g.masterBar({g.bar({c, d})});
    const json score = import(g);
    auto velocity = [&](int measure, int voice, int beat) {
        return beatsOf(score, 0, measure, voice)[beat]["notes"][0]["velocity"].get<int>();
    };
    // Before any dynamic a voice starts at 95. The MF on the second beat then holds at 79, while
    // FFF in the other voice gives 127 without touching the first.
    EXPECT_EQ(velocity(0, 0, 0), 95);
    EXPECT_EQ(velocity(0, 0, 1), 79);
    EXPECT_EQ(velocity(0, 0, 2), 79);
    EXPECT_EQ(velocity(0, 1, 0), 127);
    EXPECT_EQ(velocity(1, 0, 0), 79);
    EXPECT_EQ(velocity(1, 0, 1), 79); // lower-case text changes nothing
    EXPECT_EQ(velocity(1, 1, 0), 127);
}

// A grace beat has no beat of its own in the score. Its notes attach, string by string, to the
// notes of the beat that follows, and it takes no time.
TEST(GpifBeats, GraceBeatsFoldIntoTheNextBeat)
{
    Gpif g;
    const int q = g.rhythm("Quarter");
    const int grace32 = g.rhythm("32nd");
    g.track(guitarTrack("G"));
    // The note on GPIF string 2 has no partner in the main beat, so it disappears without an
    // error.
    const int graceA = g.beat(grace32, {g.note(fretNote(0, 5)), g.note(fretNote(2, 7))},
                              "<GraceNotes>OnBeat</GraceNotes><Dynamic>PP</Dynamic>");
    const int main = g.beat(q, {g.note(fretNote(0, 3)), g.note(fretNote(1, 3))});
    // Two grace beats in a row share a target, and both have a note on GPIF string 1. The later
    // one wins, so fret 8 is expected below and fret 9 is lost.
    const int dropped = g.beat(grace32, {g.note(fretNote(1, 9))}, "<GraceNotes>BeforeBeat</GraceNotes>");
    const int graceB = g.beat(grace32, {g.note(fretNote(1, 8, "<Property name=\"Muted\"><Enable/></Property>"))},
                              "<GraceNotes>BeforeBeat</GraceNotes>");
    const int second = g.beat(q, {g.note(fretNote(1, 2))});
    // A grace beat before a rest finds no note to attach to and is dropped, unlike one with no
    // beat after it, which is an error.
    const int beforeRest = g.beat(grace32, {g.note(fretNote(1, 1))}, "<GraceNotes>OnBeat</GraceNotes>");
    const int rest = g.beat(q, {});
    g.masterBar({g.bar({g.voice({graceA, main, dropped, graceB, second, beforeRest, rest})})});
    const json score = import(g);
    const json& beats = beatsOf(score, 0, 0, 0);
    // Seven beats go in and three come out. The starts are exactly one quarter apart, which shows
    // that the 32nd grace beats added nothing.
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(beats[0]["start"], 960);
    EXPECT_EQ(beats[1]["start"], 1920);
    // Notes come out by string: string 5 (GPIF 1) before string 6 (GPIF 0).
    const json& onString6 = beats[0]["notes"][1];
    ASSERT_EQ(onString6["string"], 6);
    EXPECT_EQ(onString6["effect"]["grace"],
              (json{{"$type", "GraceEffect"}, {"duration", 32}, {"fret", 5}, {"isDead", false}, {"isOnBeat", true},
                    {"transition", {{"$enum", "GraceEffectTransition"}, {"value", 0}}}, {"velocity", 31}}));
    EXPECT_TRUE(beats[0]["notes"][0]["effect"]["grace"].is_null()); // no grace note on its string
    EXPECT_EQ(beats[0]["notes"][0]["velocity"], 31); // the grace beat's dynamic carries on
    const json& secondGrace = beats[1]["notes"][0]["effect"]["grace"];
    EXPECT_EQ(secondGrace["fret"], 8);
    EXPECT_EQ(secondGrace["isDead"], true);
    EXPECT_EQ(secondGrace["isOnBeat"], false);

    // Here the grace beat is the last one in its voice, so nothing follows that could take it.
    Gpif unattached;
    unattached.track(guitarTrack("G"));
    unattached.masterBar({unattached.bar({unattached.voice(
        {unattached.beat(unattached.rhythm("Quarter"), {}),
         unattached.beat(unattached.rhythm("32nd"), {unattached.note(fretNote(0, 1))}, "<GraceNotes>OnBeat</GraceNotes>")})})});
    EXPECT_EQ(importError(unattached), "Unattached GPIF grace note");
}

TEST(GpifBeats, ManyGraceNotesOnOneStringBeforeManyNotes)
{
    // Drum hits all land on one string: ten thousand grace hits before ten
    // thousand hits. Every hit takes the last grace note of its string, found
    // without comparing every pair; the drum-hit limit then keeps six.
    const int count = 10000;
    Gpif g;
    auto hit = [&](int midi) {
        return g.note(QStringLiteral("<Properties><Property name=\"Midi\"><Number>%1</Number></Property></Properties>")
                          .arg(midi));
    };
    // hit runs once per list argument, so the lists repeat a few note ids. The document stays
    // small while the import still sees twenty thousand hits. The last grace hit alone is 41,
    // which makes it possible to tell that the last one was chosen.
    QList<int> graceHits(count - 1, hit(40));
    graceHits << hit(41);
    const int grace = g.beat(g.rhythm("32nd"), graceHits, "<GraceNotes>OnBeat</GraceNotes>");
    const int main = g.beat(g.rhythm("Quarter"), QList<int>(count, hit(50)));
    g.track(drumTrack("Drums"));
    g.masterBar({g.bar({g.voice({grace, main})})});
    const json score = import(g);
    const json& notes = beatsOf(score, 0, 0, 0)[0]["notes"];
    ASSERT_EQ(notes.size(), 6u);
    for (const json& note : notes) {
        EXPECT_EQ(note["effect"]["grace"]["fret"], 41);
        EXPECT_EQ(note["effect"]["grace"]["isOnBeat"], true);
    }
}

// Each beat combines several effects, so that this also covers which one wins when they compete
// and what a beat without an effect reports.
TEST(GpifBeats, BeatEffects)
{
    Gpif g;
    const int q = g.rhythm("Quarter");
    auto n = [&] { return g.note(fretNote(0, 1)); };
    // The first beat is both slapped and popped and must come out as slapped (2), not popped (3).
    // In the second, Brush has no direction, yet an upward stroke is expected. The third enables
    // the whammy bar without any values.
    const QList<int> beats = {
        g.beat(q, {n(), g.note(fretNote(1, 1))},
               "<Tremolo>1/4</Tremolo><FreeText> Intro </FreeText><Fadding>FadeIn</Fadding>"
               "<UserTransposedPitchStemOrientation>Downward</UserTransposedPitchStemOrientation>"
               "<Ottavia>15mb</Ottavia>" +
                   props("<Property name=\"PickStroke\"><Direction>Down</Direction></Property>"
                         "<Property name=\"Slapped\"><Enable/></Property><Property name=\"Popped\"><Enable/></Property>"
                         "<Property name=\"VibratoWTremBar\"><Strength>Wide</Strength></Property>")),
        g.beat(q, {n()},
               "<Tremolo>1/8</Tremolo><Arpeggio>Up</Arpeggio>" +
                   props("<Property name=\"Brush\"/><Property name=\"PickStroke\"><Direction>Up</Direction></Property>"
                         "<Property name=\"Tapped\"><Enable/></Property>"
                         "<Property name=\"VibratoWTremBar\"><Strength>Slight</Strength></Property>")),
        g.beat(q, {n()},
               "<Tremolo>1/2</Tremolo><Ottavia>8va</Ottavia>" +
                   props("<Property name=\"Brush\"><Direction>Down</Direction></Property>"
                         "<Property name=\"Popped\"><Enable/></Property>"
                         "<Property name=\"WhammyBar\"><Enable/></Property>")),
        g.beat(q, {}),
    };
    const json score = importBeats(g, beats);
    const json& b = beatsOf(score, 0, 0, 0);
    // The tremolo fraction maps to a note value: 1/2 gives 8, 1/4 gives 16 and 1/8 gives 32. It is
    // set on the notes and not on the beat, so both notes of the first beat carry it.
    EXPECT_EQ(b[0]["notes"][0]["effect"]["tremoloPicking"]["duration"]["value"], 16);
    EXPECT_EQ(b[0]["notes"][1]["effect"]["tremoloPicking"]["$type"], "TremoloPickingEffect");
    EXPECT_EQ(b[1]["notes"][0]["effect"]["tremoloPicking"]["duration"]["value"], 32);
    EXPECT_EQ(b[2]["notes"][0]["effect"]["tremoloPicking"]["duration"]["value"], 8);
    // The blanks around the text are trimmed.
    EXPECT_EQ(b[0]["text"], "Intro");
    EXPECT_TRUE(b[1]["text"].is_null());
    EXPECT_EQ(b[0]["effect"]["fadeIn"], true);
    EXPECT_EQ(b[0]["display"]["beamDirection"]["value"], 2);
    EXPECT_EQ(b[0]["octave"]["value"], 4);
    EXPECT_EQ(b[2]["octave"]["value"], 1);
    EXPECT_EQ(b[3]["octave"]["value"], 0);
    EXPECT_EQ(b[0]["effect"]["pickStroke"]["value"], 2);
    EXPECT_EQ(b[1]["effect"]["pickStroke"]["value"], 1);
    EXPECT_EQ(b[2]["effect"]["pickStroke"]["value"], 0);
    EXPECT_EQ(b[0]["effect"]["slapEffect"]["value"], 2);
    EXPECT_EQ(b[1]["effect"]["slapEffect"]["value"], 1);
    EXPECT_EQ(b[2]["effect"]["slapEffect"]["value"], 3);
    // Wide tremolo bar vibrato sets the flag; Slight does not.
    EXPECT_EQ(b[0]["effect"]["vibrato"], true);
    EXPECT_EQ(b[1]["effect"]["vibrato"], false);
    // A pick stroke is not a brush stroke: the first beat has a pick stroke down and still reports
    // no stroke.
    EXPECT_EQ(b[0]["effect"]["stroke"]["value"], 0);
    EXPECT_EQ(b[1]["effect"]["stroke"]["direction"]["value"], 1);
    EXPECT_EQ(b[1]["effect"]["stroke"]["value"], 16);
    EXPECT_EQ(b[2]["effect"]["stroke"]["direction"]["value"], 2);
    EXPECT_EQ(b[2]["effect"]["tremoloBar"]["type"]["value"], 6);
    EXPECT_TRUE(b[1]["effect"]["tremoloBar"].is_null());
    EXPECT_EQ(b[3]["status"]["value"], 2);
}

// An F4 clef in the first bar sets both transpose fields to 12. The second document opens with G2
// and changes to F4 later, which must leave the track at 0.
TEST(GpifBeats, BassClefOnlyFromTheFirstBar)
{
    Gpif first;
    first.track(guitarTrack("B"));
    first.masterBar({first.bar({first.voice({first.beat(first.rhythm("Whole"), {})})}, "<Clef>F4</Clef>")});
    const json a = import(first)["song"]["tracks"][0];
    EXPECT_EQ(a["clefTranspose"], 12);
    EXPECT_EQ(a["clefTransposeSecondary"], 12);

    Gpif later;
    later.track(guitarTrack("B"));
    const int rest = later.beat(later.rhythm("Whole"), {});
    later.masterBar({later.bar({later.voice({rest})}, "<Clef>G2</Clef>")});
    later.masterBar({later.bar({later.voice({rest})}, "<Clef>F4</Clef>")});
    EXPECT_EQ(import(later)["song"]["tracks"][0]["clefTranspose"], 0);
}

TEST(GpifBeats, BrokenReferences)
{
    Gpif g;
    g.track(guitarTrack("G"));
    g.masterBar({g.bar({7})});
    // This voice is added so that the document has a voice at all. The bar's id 7 then fails as a
    // broken reference, and not as a missing section like the rhythms below.
    g.voice({});
    EXPECT_EQ(importError(g), "Broken GPIF Voices reference: 7");

    Gpif noRhythms;
    noRhythms.track(guitarTrack("G"));
    noRhythms.masterBar({noRhythms.bar({noRhythms.voice({noRhythms.beat(0, {})})})});
    EXPECT_EQ(importError(noRhythms), "Missing GPIF Rhythms");
}

TEST(GpifBeats, OverfullVoiceNearTheEndOfTheTimelineDoesNotWrapAround)
{
    // Beats are placed on a 64-bit line: a voice that runs past the last
    // 32-bit tick keeps counting up (the score model then refuses it) instead
    // of wrapping round to negative starts.
    Gpif g;
    const int whole = g.rhythm("Whole");
    g.track(guitarTrack("G"));
    g.masterBar({g.bar({g.voice({g.beat(whole, {}), g.beat(whole, {}), g.beat(whole, {})})})});
    zoza::gp::GpifDocument document;
    loadDocument(document, g.xml());
    // The largest 32-bit value is 2147483647, which leaves 3647 ticks after this start. The second
    // whole note already starts at 2147483840, past that limit, and the third 3840 ticks later.
    json headers = json::array({{{"start", 2147480000}}});
    json track = {{"measures", json::array()}, {"strings", json::array()}, {"isPercussionTrack", false},
                  {"clefTranspose", 0}, {"clefTransposeSecondary", 0}};
    const zoza::gp::GpifBarColumns columns(document.root.child("MasterBars"));
    zoza::gp::importGpifBars(document, headers, track, columns, 0, {});
    const json& beats = track["measures"][0]["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(beats[2]["start"].get<std::int64_t>(), 2147480000LL + 2 * 3840);
}

TEST(GpifBeats, BeatAndNoteLimitsOfOneImport)
{
    Gpif g;
    const int beat = g.beat(g.rhythm("Quarter"), {g.note(fretNote(0, 1))});
    g.track(guitarTrack("G"));
    g.masterBar({g.bar({g.voice({beat})})});
    zoza::gp::GpifDocument document;
    loadDocument(document, g.xml());
    const json track = {{"strings", json::array({{{"value", 64}}, {{"value", 59}}})}, {"offset", 0},
                        {"isPercussionTrack", false}};
    const GpifNode& beatNode = document.lookup("Beats", "0");
    int velocity = 95;
    std::map<int, int> ties;
    // Each call imports the same beat once more into the same document, so the counters keep their
    // values between calls. Success gives an empty string; an exception that is not a
    // runtime_error escapes and fails the test.
    auto message = [&] {
        try {
            zoza::gp::importGpifBeat(document, beatNode, track, 960, velocity, ties, {});
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    document.beatCount = 1999999;
    document.noteCount = 3999999;
    EXPECT_EQ(message(), ""); // the 2,000,000th beat and 4,000,000th note
    // Both counters are at their limit now, and the beat limit is the one reported.
    EXPECT_EQ(message(), "GPIF beat limit exceeded");
    // With the beat counter reset, the note counter is still at 4,000,000 and is the one that
    // fails.
    document.beatCount = 0;
    EXPECT_EQ(message(), "GPIF note limit exceeded");
}
