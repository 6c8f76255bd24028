/*
 * Checks how zoza::compileBar turns a JSON measure and its header into a typed zoza::Bar. Tests
 * build input with the fixtures helpers and templates, alter single members, and usually go
 * through compile(), which supplies a one-header score. The first tests compare compiled fields:
 * tick lengths, header members, beat and note effects, and defaults for absent members. The later
 * ones run tables of edits on a fresh valid bar and check which values are accepted, which are
 * refused with which message, which of two faults is reported, and which malformed members surface
 * as JSON library errors.
 */
#include "compile_bar.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "compile_fixtures.h"

using json = zoza::Json;
using fixtures::beat;
using fixtures::duration;
using fixtures::note;

namespace {

// Gives the edit tables a valid note at voice 0, beat 0, note 0: string 1, fret 3. Their helpers
// index that path directly, so the beat must hold a note.
json quarterWithNote()
{
    json b = beat(duration(4));
    b["notes"].push_back(note(1, 3));
    return b;
}

// Wraps the header in an array of one, so the measure's headerIndex must be 0. The 6 is the
// highest string number a note may use, and the 1 is the bar count that headerIndex has to stay
// below.
zoza::Bar compile(const json& measure, const json& header = fixtures::header(4, 4))
{
    return zoza::compileBar(measure, json::array({header}), 6, 1);
}

} // namespace

TEST(CompileBar, FourQuartersFillA44Bar)
{
    // The second argument of beat() is the status: 1 is a normal beat, 2 a rest and 0 an empty
    // beat. The third is the start tick.
    const json m = fixtures::measure(json::array({beat(duration(4), 1, 960), beat(duration(4), 1, 1920),
                                                  beat(duration(4), 2, 2880), beat(duration(4), 1, 3840)}));
    const zoza::Bar bar = compile(m);
    EXPECT_EQ(bar.numerator, 4);
    EXPECT_EQ(bar.denominator, 4);
    EXPECT_EQ(bar.start, 960);
    EXPECT_EQ(bar.length, 3840);
    EXPECT_EQ(bar.repeatClose, -1);
    EXPECT_EQ(bar.beams, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_FALSE(bar.hasMarker);
    EXPECT_TRUE(bar.markerTitle.empty());
    ASSERT_EQ(bar.beats.size(), 4u);
    EXPECT_EQ(bar.beats[2].start, 2880);
    EXPECT_EQ(bar.beats[2].status, zoza::BeatStatus::Rest);
    EXPECT_EQ(bar.beats[2].durationTicks, 960);
    EXPECT_EQ(bar.beats[2].strokeValue, 0); // the default stroke object has "value" 0
    EXPECT_EQ(bar.beats[2].wahValue, -1);
    // The rest counts towards the length: 4 * 960 = 3840. The second voice has no beats, so it is
    // unused and its zero length does not make the bar a mismatch.
    EXPECT_EQ(bar.voiceLength[0], 3840.0);
    EXPECT_EQ(bar.voiceLength[1], 0.0);
    EXPECT_TRUE(bar.voiceUsed[0]);
    EXPECT_FALSE(bar.voiceUsed[1]);
    EXPECT_FALSE(bar.durationMismatch);
    EXPECT_FALSE(bar.reachedByJump);
    EXPECT_FALSE(bar.mismatchDeferred);
}

TEST(CompileBar, VoiceLengthsAndMismatch)
{
    struct Case
    {
        const char* name;
        json header;
        json beats;
        // The length of voice 0 in ticks, summed from unrounded beat lengths. It is not the sum of
        // the truncated durationTicks.
        double exact;
        bool mismatch;
    };
    // Builds an array of n copies through an explicit vector, so the JSON type cannot read the
    // arguments as a brace list of its own.
    auto times = [](int n, const json& b) { return json(std::vector<json>(n, b)); };
    // A dotted quarter is 960 * 1.5 = 1440 ticks, so two make 2880, the length of 6 * 480 in 6/8.
    // A quarter septuplet is 960 * 4 / 7 = 548.57; seven truncated ones would give 3836 and a
    // false mismatch with 3840. A lone triplet eighth gives 480 * 2 / 3 = 320, short of the 480 in
    // 1/8. Empty beats add nothing and raise no mismatch.
    const Case cases[] = {
        {"three quarters in 4/4", fixtures::header(4, 4), times(3, beat(duration(4))), 2880.0, true},
        {"two dotted quarters in 6/8", fixtures::header(6, 8), times(2, beat(duration(4, true))), 2880.0, false},
        {"three quarter triplets in 2/4", fixtures::header(2, 4), times(3, beat(duration(4, false, 3, 2))), 1920.0,
         false},
        // Each septuplet is 548 ticks truncated, but the exact sum fills the bar.
        {"seven quarter septuplets in 4/4", fixtures::header(4, 4), times(7, beat(duration(4, false, 7, 4))), 3840.0,
         false},
        {"one triplet eighth in 1/8", fixtures::header(1, 8), times(1, beat(duration(8, false, 3, 2))), 320.0, true},
        {"quintuplet thirty-seconds in 1/8", fixtures::header(1, 8), times(5, beat(duration(32, false, 5, 4))),
         480.0, false},
        {"only empty beats", fixtures::header(4, 4), times(3, beat(duration(4), 0)), 0.0, false},
    };
    for (const Case& c : cases) {
        const zoza::Bar bar = compile(fixtures::measure(c.beats), c.header);
        // The tuplet fractions are summed in floating point, so the lengths are compared with a
        // small tolerance.
        EXPECT_NEAR(bar.voiceLength[0], c.exact, 1e-9) << c.name;
        EXPECT_EQ(bar.durationMismatch, c.mismatch) << c.name;
        // A voice counts as used when it has a beat that is not empty; in this table that
        // coincides with a length other than zero.
        EXPECT_EQ(bar.voiceUsed[0], c.exact != 0.0) << c.name;
    }
}

TEST(CompileBar, BeatTicksAndVoiceOrder)
{
    // The triplet eighth lasts 480 * 2 / 3 = 320 ticks and the quintuplet thirty-second 120 * 4 /
    // 5 = 96, together 416.
    json m = fixtures::measure(json::array({beat(duration(8, false, 3, 2)), beat(duration(32, false, 5, 4))}));
    // A dotted 128th is 30 * 1.5 = 45 ticks. The beat is empty, so it keeps its own duration but
    // leaves voice 1 unused.
    m["voices"][1]["beats"] = json::array({beat(duration(128, true), 0)});
    const zoza::Bar bar = compile(m);
    // Beats of both voices land in one list, voice 0 first, and each beat records the voice it
    // came from.
    ASSERT_EQ(bar.beats.size(), 3u);
    EXPECT_EQ(bar.beats[0].durationTicks, 320);
    EXPECT_EQ(bar.beats[0].voice, 0);
    EXPECT_EQ(bar.beats[1].durationTicks, 96);
    EXPECT_EQ(bar.beats[2].durationTicks, 45); // also for an empty beat
    EXPECT_EQ(bar.beats[2].voice, 1);
    EXPECT_NEAR(bar.voiceLength[0], 416.0, 1e-9);
    EXPECT_FALSE(bar.voiceUsed[1]);

    json oneVoice = fixtures::measure(json::array({beat(duration(1))}));
    // A measure may hold a single voice. The second then compiles as unused with length zero, and
    // a whole note alone fills the 4/4 bar.
    oneVoice["voices"].erase(1);
    const zoza::Bar single = compile(oneVoice);
    EXPECT_EQ(single.voiceLength[1], 0.0);
    EXPECT_FALSE(single.voiceUsed[1]);
    EXPECT_FALSE(single.durationMismatch);
}

TEST(CompileBar, HeaderMembers)
{
    // A sixteenth is 240 ticks, so the bar length becomes 7 * 240 = 1680.
    json h = fixtures::header(7, 16);
    h["start"] = 4800;
    h["isRepeatOpen"] = true;
    h["hasDoubleBar"] = true;
    h["repeatClose"] = 2;
    h["repeatAlternative"] = 5;
    // The pair is split on compiling: the first number goes to keySignature and the second to
    // keyMinor.
    h["keySignature"]["value"] = json::array({-7, 1});
    h["tripletFeel"]["value"] = 1;
    h["marker"] = zoza::templateFor("Marker");
    h["direction"] = {{"name", "Coda"}};
    // A direction object without a name is accepted and compiles to an empty string.
    h["fromDirection"] = json::object();
    h["timeSignature"]["beams"] = json::array({3, 4});
    json m = fixtures::measure();
    m["lineBreak"]["value"] = 2;

    const zoza::Bar bar = compile(m, h);
    EXPECT_EQ(bar.length, 1680);
    EXPECT_EQ(bar.start, 4800);
    EXPECT_TRUE(bar.isRepeatOpen);
    EXPECT_TRUE(bar.hasDoubleBar);
    EXPECT_EQ(bar.repeatClose, 2);
    EXPECT_EQ(bar.repeatAlternative, 5);
    EXPECT_EQ(bar.keySignature, -7);
    EXPECT_EQ(bar.keyMinor, 1);
    EXPECT_EQ(bar.tripletFeel, zoza::TripletFeel::Eighths);
    EXPECT_TRUE(bar.hasMarker);
    // This title comes from the Marker template; the test sets none itself.
    EXPECT_EQ(bar.markerTitle, "Section");
    EXPECT_EQ(bar.direction, "Coda");
    EXPECT_EQ(bar.fromDirection, "");
    EXPECT_EQ(bar.beams, (std::vector<int>{3, 4}));
    EXPECT_EQ(bar.lineBreak, zoza::LineBreak::NoBreak);

    // A measure may lack this member altogether, which gives None, while the value 2 above gives
    // NoBreak.
    json noLineBreak = fixtures::measure();
    noLineBreak.erase("lineBreak");
    EXPECT_EQ(compile(noLineBreak).lineBreak, zoza::LineBreak::None);
}

TEST(CompileBar, AHandBuiltBarMarksWhatAPlainHeaderDoes)
{
    // Bars made by hand start with the marks of a header that has none.
    const zoza::Bar plain = compile(fixtures::measure());
    // Default-constructed, so it shows the initial values of Bar itself. Only repeat marks, double
    // bar and marker are compared. A repeatClose starting at 0 would differ from the -1 that a
    // header without a closing repeat compiles to.
    const zoza::Bar built;
    EXPECT_EQ(plain.repeatClose, -1);
    EXPECT_EQ(built.repeatClose, plain.repeatClose);
    EXPECT_EQ(built.isRepeatOpen, plain.isRepeatOpen);
    EXPECT_EQ(built.repeatAlternative, plain.repeatAlternative);
    EXPECT_EQ(built.hasDoubleBar, plain.hasDoubleBar);
    EXPECT_EQ(built.hasMarker, plain.hasMarker);
}

TEST(CompileBar, BeatAndNoteEffects)
{
    // A dotted eighth, which makes durationTicks 480 * 1.5 = 720.
    json b = beat(duration(8, true), 1, 1000);
    b["text"] = "intro";
    b["octave"]["value"] = 1;
    json& effect = b["effect"];
    effect["slapEffect"]["value"] = 2;
    effect["pickStroke"]["value"] = 1;
    effect["vibrato"] = true;
    // Replaces the whole stroke object, so it has no "value" member. strokeValue then falls back
    // to 16, unlike the explicit 0 in the default stroke object.
    effect["stroke"] = {{"direction", {{"value", 2}}}};
    effect["chord"] = zoza::templateFor("Chord");
    effect["chord"]["name"] = "Am";
    effect["mixTableChange"] = zoza::templateFor("MixTableChange");
    effect["mixTableChange"]["tempo"] = {{"value", 90}, {"duration", 0}};
    // No display member is given, and wahDisplay compiles to false.
    effect["mixTableChange"]["wah"] = {{"value", 40}};
    // The points are deliberately out of order: positions 6, 0, 6, 12 must come out as 0, 6, 6,
    // 12.
    effect["tremoloBar"] = {{"points", json::array({{{"position", 6}, {"value", 1}},
                                                    {{"position", 0}, {"value", 2}},
                                                    {{"position", 6}, {"value", 3}, {"vibrato", true}},
                                                    {{"position", 12}, {"value", 4}}})}};
    b["display"]["beamDirection"]["value"] = 2;
    b["display"]["forceBeam"] = true;
    b["display"]["breakSecondary"] = 3;
    // An absent flag must read as false instead of raising a missing-key error.
    b["display"].erase("forceBracket");

    json n = note(6, 12);
    n["velocity"] = 127;
    // The upper end of the allowed range; 1000.5 is refused in RefusedValues.
    n["durationPercent"] = 1000;
    n["swapAccidentals"] = true;
    json& ne = n["effect"];
    ne["palmMute"] = true;
    ne["heavyAccentuatedNote"] = true;
    ne["leftHandFinger"]["value"] = 2;
    ne["slides"] = json::array({{{"value", 1}}, {{"value", -2}}});
    ne["harmonic"] = zoza::templateFor("TappedHarmonic");
    // The TappedHarmonic template leaves its fret null, and compiling that fails with a JSON type
    // error, so the fret has to be set.
    ne["harmonic"]["fret"] = 19;
    ne["trill"] = zoza::templateFor("TrillEffect");
    ne["trill"]["fret"] = 5;
    ne["trill"]["duration"]["value"] = 32;
    ne["tremoloPicking"] = zoza::templateFor("TremoloPickingEffect");
    ne["tremoloPicking"]["duration"]["value"] = 16;
    ne["grace"] = zoza::templateFor("GraceEffect");
    // -1 is the lowest fret accepted, for grace notes and for normal notes alike; -2 is refused.
    ne["grace"]["fret"] = -1;
    ne["grace"]["transition"]["value"] = 3;
    // The points come in reverse order and the second has no value. After sorting, the point at
    // position 1 is first and its value reads as 0.
    ne["bend"] = {{"points", json::array({{{"position", 3}, {"value", 4}}, {{"position", 1}}})}};
    b["notes"] = json::array({n, note(1, -1)});

    const zoza::Bar bar = compile(fixtures::measure(json::array({b})));
    const zoza::Beat& beat = bar.beats.at(0);
    EXPECT_EQ(beat.start, 1000);
    EXPECT_EQ(beat.durationValue, 8);
    EXPECT_TRUE(beat.isDotted);
    EXPECT_EQ(beat.durationTicks, 720);
    EXPECT_EQ(beat.text, "intro");
    EXPECT_EQ(beat.octave, zoza::Octave::OctaveUp);
    EXPECT_EQ(beat.slapEffect, zoza::SlapEffect::Slap);
    EXPECT_EQ(beat.pickStroke, zoza::StrokeDirection::Up);
    EXPECT_TRUE(beat.vibrato);
    EXPECT_EQ(beat.strokeDirection, zoza::StrokeDirection::Down);
    EXPECT_EQ(beat.strokeValue, 16);
    EXPECT_EQ(beat.chordName, "Am");
    EXPECT_EQ(beat.chord, effect["chord"]);
    EXPECT_EQ(beat.mixTableChange, effect["mixTableChange"]);
    EXPECT_EQ(beat.mixTempo, 90);
    EXPECT_EQ(beat.wahValue, 40);
    EXPECT_FALSE(beat.wahDisplay);
    EXPECT_EQ(beat.beamDirection, zoza::VoiceDirection::Down);
    EXPECT_TRUE(beat.forceBeam);
    EXPECT_FALSE(beat.forceBracket);
    EXPECT_EQ(beat.breakSecondary, 3);
    // Stable by position: the two points at 6 keep their order.
    ASSERT_EQ(beat.tremoloBar.size(), 4u);
    const int positions[] = {0, 6, 6, 12}, values[] = {2, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(beat.tremoloBar[i].position, positions[i]);
        EXPECT_EQ(beat.tremoloBar[i].value, values[i]);
    }
    // Index 2 is the second point at position 6, the one with value 3, so the flag has moved along
    // with its point.
    EXPECT_TRUE(beat.tremoloBar[2].vibrato);

    ASSERT_EQ(beat.notes.size(), 2u);
    const zoza::Note& rich = beat.notes[0];
    EXPECT_EQ(rich.string, 6);
    EXPECT_EQ(rich.fret, 12);
    EXPECT_EQ(rich.type, zoza::NoteType::Normal);
    EXPECT_EQ(rich.velocity, 127);
    // The test sets the octave on the beat only, and the compiled note carries it as well.
    EXPECT_EQ(rich.octave, zoza::Octave::OctaveUp);
    EXPECT_TRUE(rich.palmMute);
    EXPECT_TRUE(rich.heavyAccentuatedNote);
    EXPECT_EQ(rich.leftHandFinger, 2);
    EXPECT_EQ(rich.rightHandFinger, -1);
    // Slide numbers may be negative: 1 compiles to Shift and -2 to InFromAbove, in the order of
    // the input array.
    EXPECT_EQ(rich.slides, (std::vector<zoza::SlideType>{zoza::SlideType::Shift, zoza::SlideType::InFromAbove}));
    EXPECT_TRUE(rich.swapAccidentals);
    EXPECT_EQ(rich.durationPercent, 1000.0);
    EXPECT_EQ(rich.harmonicType, zoza::HarmonicType::Tapped);
    EXPECT_EQ(rich.harmonicFret, 19);
    EXPECT_EQ(rich.trillFret, 5);
    EXPECT_EQ(rich.trillDuration, 32);
    EXPECT_EQ(rich.tremoloPicking, 16);
    ASSERT_TRUE(rich.grace.has_value());
    EXPECT_EQ(rich.grace->fret, -1);
    // Velocity 95 and duration 32 are the values of the GraceEffect template; only fret and
    // transition were changed.
    EXPECT_EQ(rich.grace->velocity, 95);
    EXPECT_EQ(rich.grace->duration, 32);
    EXPECT_EQ(rich.grace->transition, zoza::GraceTransition::Hammer);
    ASSERT_EQ(rich.bend.size(), 2u);
    EXPECT_EQ(rich.bend[0].position, 1);
    EXPECT_EQ(rich.bend[0].value, 0);
    EXPECT_EQ(rich.bend[1].value, 4);

    const zoza::Note& plain = beat.notes[1];
    EXPECT_EQ(plain.fret, -1);
    EXPECT_EQ(plain.harmonicType, zoza::HarmonicType::None);
    // A note without a harmonic still has fret 12 here, and one without a trill has duration 16.
    // Code reading a Note must therefore look at harmonicType and trillFret to learn whether the
    // effect exists.
    EXPECT_EQ(plain.harmonicFret, 12);
    EXPECT_EQ(plain.trillFret, -1);
    EXPECT_EQ(plain.trillDuration, 16);
    // 0 means no tremolo picking, as the accepted durations are 8, 16 and 32.
    EXPECT_EQ(plain.tremoloPicking, 0);
    EXPECT_FALSE(plain.grace.has_value());
    EXPECT_TRUE(plain.bend.empty());
}

TEST(CompileBar, AcceptedEdgeValues)
{
    using Edit = std::function<void(json& measure, json& header)>;
    // Adapts a function on one note to the common Edit signature. The function is captured by
    // value because the returned Edit runs long after this call has ended.
    auto onNote = [](std::function<void(json&)> f) {
        return Edit([f](json& m, json&) { f(m["voices"][0]["beats"][0]["notes"][0]); });
    };
    std::vector<std::pair<std::string, Edit>> cases = {
        {"key [-7, 1]", [](json&, json& h) { h["keySignature"]["value"] = json::array({-7, 1}); }},
        {"fret 255", onNote([](json& n) { n["value"] = 255; })},
        {"string 6", onNote([](json& n) { n["string"] = 6; })},
        {"grace 128", onNote([](json& n) {
             n["effect"]["grace"] = zoza::templateFor("GraceEffect");
             n["effect"]["grace"]["duration"] = 128;
         })},
        {"grace 1", onNote([](json& n) {
             n["effect"]["grace"] = zoza::templateFor("GraceEffect");
             n["effect"]["grace"]["duration"] = 1;
         })},
        {"4096 beats", [](json& m, json&) { m["voices"][1]["beats"] = std::vector<json>(4096, beat(duration(4))); }},
        {"16 notes", [](json& m, json&) { m["voices"][0]["beats"][0]["notes"] = std::vector<json>(16, note(1, 0)); }},
        // Values are not related to each other: a beat outside its bar, two notes
        // on one string and a fret above the track's fret count all compile.
        {"beat far outside the bar", [](json& m, json&) { m["voices"][0]["beats"][0]["start"] = 2147483647; }},
        {"two notes on one string",
         [](json& m, json&) { m["voices"][0]["beats"][0]["notes"].push_back(note(1, 200)); }},
    };
    // The loop variable hides fixtures::duration inside the loop. The lambda copies it because the
    // edit runs only after the loop is over.
    for (int duration : {8, 16, 32})
        cases.push_back({"tremolo " + std::to_string(duration), onNote([duration](json& n) {
                             n["effect"]["tremoloPicking"] = zoza::templateFor("TremoloPickingEffect");
                             n["effect"]["tremoloPicking"]["duration"]["value"] = duration;
                         })});
    // Each edit works on a freshly built bar, so one case cannot affect the next. The test asks
    // only that nothing is thrown, not what the values compile to.
    for (auto& [name, edit] : cases) {
        json m = fixtures::measure(json::array({quarterWithNote()}));
        json h = fixtures::header(4, 4);
        edit(m, h);
        EXPECT_NO_THROW(compile(m, h)) << name;
    }
}

TEST(CompileBar, RefusedValues)
{
    using Edit = std::function<void(json& measure, json& header)>;
    auto onBeat = [](std::function<void(json&)> f) {
        return Edit([f](json& m, json&) { f(m["voices"][0]["beats"][0]); });
    };
    auto onNote = [](std::function<void(json&)> f) {
        return Edit([f](json& m, json&) { f(m["voices"][0]["beats"][0]["notes"][0]); });
    };
    // Puts a complete template grace in place before the edit, so the member changed by f is the
    // only bad one and determines the message.
    auto onGrace = [](std::function<void(json&)> f) {
        return Edit([f](json& m, json&) {
            json& grace = m["voices"][0]["beats"][0]["notes"][0]["effect"]["grace"];
            grace = zoza::templateFor("GraceEffect");
            f(grace);
        });
    };
    // Shared by range checks on many different members: the message does not say which one failed,
    // so the case name has to.
    const char* bounds = "Score value out of bounds";
    struct Case
    {
        std::string name;
        Edit edit;
        std::string message;
    };
    // Many entries sit one step outside an accepted end: string 7 of 6, fret 256 where 255
    // compiles, 17 notes where 16 compile. The 1e300 entries have no integer equivalent and must
    // be refused as out of bounds, not converted.
    std::vector<Case> cases = {
        {"lineBreak 3", [](json& m, json&) { m["lineBreak"]["value"] = 3; }, bounds},
        {"headerIndex = bar count", [](json& m, json&) { m["headerIndex"] = 1; }, bounds},
        {"headerIndex -1", [](json& m, json&) { m["headerIndex"] = -1; }, bounds},
        {"numerator 0", [](json&, json& h) { h["timeSignature"]["numerator"] = 0; }, bounds},
        {"numerator 129", [](json&, json& h) { h["timeSignature"]["numerator"] = 129; }, bounds},
        {"denominator 129", [](json&, json& h) { h["timeSignature"]["denominator"]["value"] = 129; }, bounds},
        {"header start -1", [](json&, json& h) { h["start"] = -1; }, bounds},
        {"header start 2^31", [](json&, json& h) { h["start"] = 2147483648LL; }, bounds},
        {"repeatClose -2", [](json&, json& h) { h["repeatClose"] = -2; }, bounds},
        {"repeatAlternative 256", [](json&, json& h) { h["repeatAlternative"] = 256; }, bounds},
        {"key [8, 0]", [](json&, json& h) { h["keySignature"]["value"] = json::array({8, 0}); }, bounds},
        {"key [0, 2]", [](json&, json& h) { h["keySignature"]["value"] = json::array({0, 2}); }, bounds},
        {"beam 129", [](json&, json& h) { h["timeSignature"]["beams"][1] = 129; }, bounds},
        {"beat start -1", onBeat([](json& b) { b["start"] = -1; }), bounds},
        {"duration 0", onBeat([](json& b) { b["duration"]["value"] = 0; }), bounds},
        {"duration 256", onBeat([](json& b) { b["duration"]["value"] = 256; }), bounds},
        {"enters 129", onBeat([](json& b) { b["duration"]["tuplet"]["enters"] = 129; }), bounds},
        {"times 0", onBeat([](json& b) { b["duration"]["tuplet"]["times"] = 0; }), bounds},
        {"string 0", onNote([](json& n) { n["string"] = 0; }), bounds},
        {"string 7 of 6", onNote([](json& n) { n["string"] = 7; }), bounds},
        {"fret 256", onNote([](json& n) { n["value"] = 256; }), bounds},
        {"fret -2", onNote([](json& n) { n["value"] = -2; }), bounds},
        // An unsigned value above the signed range wraps to a negative one.
        {"string as huge unsigned", onNote([](json& n) { n["string"] = std::numeric_limits<std::uint64_t>::max(); }),
         bounds},
        {"fret 1e300", onNote([](json& n) { n["value"] = 1e300; }), bounds},
        {"note type 1e300", onNote([](json& n) { n["type"]["value"] = 1e300; }), bounds},
        {"velocity 128", onNote([](json& n) { n["velocity"] = 128; }), bounds},
        {"grace fret -2", onGrace([](json& g) { g["fret"] = -2; }), bounds},
        {"grace velocity 128", onGrace([](json& g) { g["velocity"] = 128; }), bounds},
        {"grace duration 0", onGrace([](json& g) { g["duration"] = 0; }), bounds},
        {"grace duration 256", onGrace([](json& g) { g["duration"] = 256; }), bounds},
        {"grace transition 4", onGrace([](json& g) { g["transition"]["value"] = 4; }), bounds},
        {"three voices", [](json& m, json&) { m["voices"].push_back(m["voices"][1]); }, "Unsupported voice count"},
        {"4097 beats", [](json& m, json&) { m["voices"][1]["beats"] = std::vector<json>(4097, beat(duration(4))); },
         "Too many beats in bar"},
        {"17 notes",
         [](json& m, json&) { m["voices"][0]["beats"][0]["notes"] = std::vector<json>(17, note(1, 0)); },
         "Too many notes in beat"},
    };
    // These lie between the accepted 1 and 128 but are not powers of two, so they get their own
    // message. 0 and 256 fail the range check first.
    for (int value : {3, 48, 96})
        cases.push_back({"grace duration " + std::to_string(value),
                         onGrace([value](json& g) { g["duration"] = value; }), "Invalid grace duration"});
    // 4 and 64 are powers of two and still refused, since tremolo picking takes only 8, 16 or 32.
    for (int value : {4, 12, 24, 64})
        cases.push_back({"tremolo " + std::to_string(value), onNote([value](json& n) {
                             n["effect"]["tremoloPicking"] = zoza::templateFor("TremoloPickingEffect");
                             n["effect"]["tremoloPicking"]["duration"]["value"] = value;
                         }),
                         "Invalid tremolo picking duration"});
    // The percentage must be finite, above 0 and at most 1000. NaN needs its own entry because
    // every ordered comparison with it is false, so a test for "too small or too large" alone
    // would let it pass.
    for (double value : {0.0, -0.5, 1000.5, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
        cases.push_back({"durationPercent " + std::to_string(value),
                         onNote([value](json& n) { n["durationPercent"] = value; }), "Invalid note sound duration"});

    for (Case& c : cases) {
        // The bar is valid before the edit, so the exception can only come from the edited member.
        json m = fixtures::measure(json::array({quarterWithNote()}));
        json h = fixtures::header(4, 4);
        c.edit(m, h);
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(compile(m, h), std::runtime_error, c.message);
    }
}

// The first fault in reading order is the one reported: the voice, beat and
// note counts are tested before any of their elements is compiled, and the
// note checks run in their fixed order.
TEST(CompileBar, FirstFaultInReadingOrderWins)
{
    // String 7 on a six-string track gives the bounds message, which differs from the count and
    // duration messages it competes with below.
    auto badString = [](json& n) { n["string"] = 7; };
    // The explicit return type matters: plain deduction would return a copy of the array, and the
    // edits would be lost.
    auto notesOf = [](json& m) -> json& { return m["voices"][0]["beats"][0]["notes"]; };
    struct Case
    {
        std::string name;
        std::function<void(json& measure)> edit;
        std::string message;
    };
    // Every case plants two faults and names the message of the one that has to win. Changing the
    // order of checks in compileBar shows up here even when each check still works alone.
    const Case cases[] = {
        {"three voices, the first with a bad note",
         [&](json& m) {
             m["voices"].push_back(m["voices"][1]);
             badString(notesOf(m)[0]);
         },
         "Unsupported voice count"},
        {"4097 beats, the first with a bad note",
         [&](json& m) {
             json& beats = m["voices"][0]["beats"];
             // The measure already holds one beat, so 4096 more make 4097, one above the limit.
             for (int i = 0; i < 4096; ++i)
                 beats.push_back(beat(duration(4)));
             badString(notesOf(m)[0]);
         },
         "Too many beats in bar"},
        {"17 notes, the first on a bad string",
         [&](json& m) {
             // The array is replaced first and the first note spoiled afterwards; the other way
             // round, the bad string would be overwritten.
             notesOf(m) = std::vector<json>(17, note(1, 0));
             badString(notesOf(m)[0]);
         },
         "Too many notes in beat"},
        {"bad tremolo picking before a bad sound duration",
         [&](json& m) {
             json& n = notesOf(m)[0];
             n["effect"]["tremoloPicking"] = zoza::templateFor("TremoloPickingEffect");
             n["effect"]["tremoloPicking"]["duration"]["value"] = 4;
             n["durationPercent"] = 0;
         },
         "Invalid tremolo picking duration"},
        {"bad sound duration before a bad grace",
         [&](json& m) {
             json& n = notesOf(m)[0];
             n["durationPercent"] = 0;
             n["effect"]["grace"] = zoza::templateFor("GraceEffect");
             n["effect"]["grace"]["duration"] = 3;
         },
         "Invalid note sound duration"},
        {"bad grace before missing slides",
         [&](json& m) {
             json& n = notesOf(m)[0];
             n["effect"]["grace"] = zoza::templateFor("GraceEffect");
             n["effect"]["grace"]["duration"] = 3;
             // A missing member raises a JSON exception, which is not a std::runtime_error, so
             // reaching it before the grace check would fail on the type as well as on the
             // message.
             n["effect"].erase("slides");
         },
         "Invalid grace duration"},
        {"bad first note before a second beat with 17 notes",
         [&](json& m) {
             // Note counts are tested beat by beat: the 17 notes of the second beat go unnoticed
             // because the first beat fails while it is compiled.
             badString(notesOf(m)[0]);
             json crowded = beat(duration(4));
             crowded["notes"] = std::vector<json>(17, note(1, 0));
             m["voices"][0]["beats"].push_back(crowded);
         },
         "Score value out of bounds"},
    };
    for (const Case& c : cases) {
        json m = fixtures::measure(json::array({quarterWithNote()}));
        c.edit(m);
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(compile(m), std::runtime_error, c.message);
    }
}

TEST(CompileBar, MalformedMembersFailWithTheJsonErrors)
{
    struct Case
    {
        std::string name;
        std::function<void(json& measure)> edit;
        // The error number of the JSON library: 302 for a value of the wrong type, 304 and 305 for
        // member access on something that is not an object, 403 for a missing key.
        int id;
        std::string text;
    };
    // Returns a closure over the measure alone, since the cases in this test leave the header as
    // it is.
    auto onNote = [](std::function<void(json&)> f) {
        return [f](json& m) { f(m["voices"][0]["beats"][0]["notes"][0]); };
    };
    const Case cases[] = {
        {"no headerIndex", [](json& m) { m.erase("headerIndex"); }, 403, "key 'headerIndex' not found"},
        {"tapped harmonic without fret", onNote([](json& n) { n["effect"]["harmonic"] = zoza::templateFor("TappedHarmonic"); }),
         302, "type must be number, but is null"},
        {"boolean fret", onNote([](json& n) { n["value"] = true; }), 302, "type must be number, but is boolean"},
        {"note effect not an object", onNote([](json& n) { n["effect"] = 3; }), 304, "cannot use at() with number"},
        {"tremolo picking not an object", onNote([](json& n) { n["effect"]["tremoloPicking"] = "fast"; }), 305,
         "with string"},
        {"stroke without direction",
         [](json& m) { m["voices"][0]["beats"][0]["effect"]["stroke"].erase("direction"); }, 403,
         "key 'direction' not found"},
        {"trill without duration", onNote([](json& n) { n["effect"]["trill"] = {{"fret", 2}}; }), 403,
         "key 'duration' not found"},
        {"tremolo picking without duration",
         onNote([](json& n) { n["effect"]["tremoloPicking"] = json::object(); }), 403, "key 'duration' not found"},
        {"beat without start value", [](json& m) { m["voices"][0]["beats"][0]["start"] = nullptr; }, 302,
         "type must be number, but is null"},
    };
    for (const Case& c : cases) {
        json m = fixtures::measure(json::array({quarterWithNote()}));
        c.edit(m);
        // Only JSON exceptions are caught. A std::runtime_error from compileBar's own checks would
        // leave the loop and fail the test, which keeps the two kinds of failure apart.
        try {
            compile(m);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const json::exception& e) {
            EXPECT_EQ(e.id, c.id) << c.name;
            // Looks for a fragment of the message, because the library puts its own prefix in
            // front of the text.
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << c.name << ": " << e.what();
        }
    }

    // The header is taken by position.
    json m = fixtures::measure(json::array({quarterWithNote()}));
    // The bar count of 2 lets headerIndex 0 pass the range check, but the header array is empty.
    // The lookup itself then throws, as a JSON out_of_range and not as the bounds message.
    EXPECT_THROW(zoza::compileBar(m, json::array(), 6, 2), json::out_of_range);
}
