// One Songsterr item at a time: beat durations, notes and their effects,
// bends, measure lengths, beats at a position, tempo marks, instrument names
// and text fitted for a GP5 file.

#include "internal/songsterr_notation.h"

#include "default_objects.h"
#include "settings_paths.h"

#include <gtest/gtest.h>

#include <string>

using zoza::Fraction;
using zoza::Json;

namespace {

// Writes a converted duration as short text, such as "8." or "8 3:2", so that a table row can
// state it in one string. A tuplet of 1:1 is left out. A missing key or a value of the wrong type
// throws and fails the test.
std::string rhythm(const Json& duration)
{
    std::string s = std::to_string(duration.at("value").get<int>());
    if (duration.at("isDotted").get<bool>())
        s += ".";
    const Json& t = duration.at("tuplet");
    if (t.at("enters") != 1 || t.at("times") != 1)
        s += " " + std::to_string(t.at("enters").get<int>()) + ":" + std::to_string(t.at("times").get<int>());
    return s;
}

// The cases reckon in parts of a whole note. Type 8 with tuplet 3 lasts 1/8 * 2/3 = 1/12, written
// as an eighth in 3:2; type 3 lasts 1/3 = 1/2 * 2/3, a half in 3:2; type 4 with tuplet 4 lasts 1/4
// / 4 = 1/16, which needs no tuplet at all.
TEST(SongsterrNotation, BeatDurations)
{
    // A given "dots" overrides "dotted", even when it is 0. A missing type or one that is text
    // counts as a quarter, while zero and negative types end as a whole note. An explicit pair is
    // ignored when its denominator is 0 or a part is not an integer.
    const struct {
        const char* beat;
        const char* expected;
    } cases[] = {
        {R"({})", "4"},
        {R"({"type": 8, "tuplet": 3})", "8 3:2"},
        {R"({"type": 16, "tuplet": 6})", "16 6:4"},
        {R"({"type": 8, "dotted": true})", "8."},
        {R"({"type": 8, "dotted": true, "dots": 0})", "8"},
        // Double dots: 7/16 has no exact notation; the nearest is a dotted quarter.
        {R"({"type": 4, "dots": 2})", "4."},
        // A third of a whole note is a half note in a triplet.
        {R"({"type": 3})", "2 3:2"},
        // A "tuplet" of 4 replaces four notes: a sixteenth.
        {R"({"type": 4, "tuplet": 4})", "16"},
        {R"({"type": 8, "tuplet": 2})", "16"},
        // The explicit pair counts only when the note value cannot be written.
        {R"({"type": 4, "duration": [1, 3]})", "4"},
        {R"({"type": 3, "duration": [1, 1]})", "1"},
        {R"({"type": 3, "duration": [1, 0]})", "2 3:2"},
        {R"({"type": 3, "duration": [1.0, 2]})", "2 3:2"},
        // Nothing matches a 128th: a plain quarter.
        {R"({"type": 128})", "4"},
        {R"({"type": 128, "tuplet": 5})", "4 5:4"},
        {R"({"type": "8"})", "4"},
        {R"({"type": 0})", "1"},
        {R"({"type": -8, "tuplet": 0, "dots": -3})", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rhythm(zoza::convertSongsterrDuration(Json::parse(c.beat))), c.expected) << c.beat;
}

// Songsterr counts strings from 0 and the result from 1, so string 5 becomes 6, the last of the
// six strings passed in, and string 6 is dropped. The largest int is among the cases because
// adding 1 to it before the range check would overflow.
TEST(SongsterrNotation, NoteStringsFretsTypesAndVelocity)
{
    const Json beat = Json::object();
    const struct {
        const char* note;
        bool percussion;
        // Place of the note in its beat, from 0. It decides the string for percussion alone: place
        // 2 gives string 3, and place 6 is past the sixth string.
        int index;
        int string; // 0: dropped
        // Held within 0 to 99: 120 becomes 99 and -3 becomes 0.
        int fret;
        // 1 is a plain note, 2 a tied one and 3 a dead one. A note that is both tied and dead
        // counts as tied.
        int type;
        // The last argument of the call, 90, is what a note gets when it has no velocity name of
        // its own or an unknown one. Names are case-sensitive: "mf" gives 79, but "MF" falls back
        // to 90.
        int velocity;
    } cases[] = {
        {R"({"string": 0, "fret": 3})", false, 0, 1, 3, 1, 90},
        {R"({"string": 5, "fret": 120})", false, 0, 6, 99, 1, 90},
        {R"({"string": 6, "fret": 1})", false, 0, 0, 0, 0, 0},
        {R"({"fret": 1})", false, 0, 0, 0, 0, 0},
        {R"({"string": 2147483647})", false, 0, 0, 0, 0, 0},
        {R"({"string": 1, "fret": -3, "tie": true, "dead": true})", false, 0, 2, 0, 2, 90},
        {R"({"string": 1, "dead": true, "velocity": "mf"})", false, 0, 2, 0, 3, 79},
        {R"({"string": 1, "velocity": "MF"})", false, 0, 2, 0, 1, 90},
        {R"({"string": 1, "velocity": "ppp"})", false, 0, 2, 0, 1, 15},
        // Percussion: the place among the beat's notes is the string.
        {R"({"string": 0, "fret": 38})", true, 2, 3, 38, 1, 90},
        {R"({"string": 0, "fret": 38})", true, 6, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Json note = zoza::convertSongsterrNote(Json::parse(c.note), beat, c.percussion, c.index, 6, 90);
        if (c.string == 0) {
            EXPECT_TRUE(note.is_null());
            continue;
        }
        // Must stop the test here, since reading a field of a null result would throw.
        ASSERT_TRUE(note.is_object());
        EXPECT_EQ(note.at("$type"), "Note");
        EXPECT_EQ(note.at("string"), c.string);
        EXPECT_EQ(note.at("value"), c.fret);
        EXPECT_EQ(note.at("type").at("value"), c.type);
        EXPECT_EQ(note.at("velocity"), c.velocity);
    }
}

// Flags come from two places: palmMute and letRing are set on the beat and must reach its note,
// the others are the note's own. The field "accentuated" picks one of two flags, 1 for the normal
// accent and 2 for the heavy one, never both.
TEST(SongsterrNotation, NoteEffectFlags)
{
    const Json beat = Json::parse(R"({"palmMute": true, "letRing": true})");
    const Json note = zoza::convertSongsterrNote(
        Json::parse(R"({"string": 0, "hp": true, "staccato": true, "ghost": true, "wideVibrato": true,
                        "accentuated": 2})"),
        beat, false, 0, 6, 95);
    const Json& e = note.at("effect");
    for (const char* flag :
         {"palmMute", "letRing", "hammer", "staccato", "ghostNote", "vibrato", "heavyAccentuatedNote"})
        EXPECT_TRUE(e.at(flag).get<bool>()) << flag;
    EXPECT_FALSE(e.at("accentuatedNote").get<bool>());

    const Json plain = zoza::convertSongsterrNote(Json::parse(R"({"string": 0, "accentuated": 1, "hp": 1})"),
                                                  Json::object(), false, 0, 6, 95);
    EXPECT_TRUE(plain.at("effect").at("accentuatedNote").get<bool>());
    EXPECT_FALSE(plain.at("effect").at("hammer").get<bool>()) << "a number is not a boolean";
    EXPECT_FALSE(plain.at("effect").at("palmMute").get<bool>());
    // Everything not set keeps the default note's value.
    Json expected = zoza::templateFor("Note").at("effect");
    // Comparing the whole effect object catches a flag or sub-object set by mistake that the
    // single checks above would not notice.
    expected["accentuatedNote"] = true;
    EXPECT_EQ(plain.at("effect"), expected);
}

// A harmonic named on the note wins over the beat's, which serves when the note has none. The
// tapped fret is looked up the same way: 17 on the note beats 5 on the beat, then comes the beat's
// 5, and 12 when both lack it. 150 is cut to 99. Unknown names and names in another case give no
// harmonic.
TEST(SongsterrNotation, Harmonics)
{
    const struct {
        const char* note;
        const char* beat;
        const char* expectedType; // "" none
        int tappedFret;
    } cases[] = {
        {R"({"harmonic": "natural"})", R"({})", "NaturalHarmonic", 0},
        {R"({"harmonic": "pinch"})", R"({"harmonic": "natural"})", "PinchHarmonic", 0},
        {R"({})", R"({"harmonic": "semi"})", "SemiHarmonic", 0},
        {R"({"harmonic": "tapped", "harmonicFret": 17})", R"({"harmonicFret": 5})", "TappedHarmonic", 17},
        {R"({"harmonic": "tapped"})", R"({"harmonicFret": 5})", "TappedHarmonic", 5},
        {R"({"harmonic": "tapped"})", R"({})", "TappedHarmonic", 12},
        {R"({"harmonic": "tapped", "harmonicFret": 150})", R"({})", "TappedHarmonic", 99},
        {R"({"harmonic": "Natural"})", R"({})", "", 0},
        {R"({"harmonic": "artificial"})", R"({})", "", 0},
    };
    for (const auto& c : cases) {
        Json note = Json::parse(c.note);
        // Without a string the note would be dropped and have no effect to read.
        note["string"] = 0;
        const Json harmonic = zoza::convertSongsterrNote(note, Json::parse(c.beat), false, 0, 6, 95)
                                  .at("effect")
                                  .at("harmonic");
        SCOPED_TRACE(std::string(c.note) + c.beat);
        if (*c.expectedType == '\0') {
            EXPECT_TRUE(harmonic.is_null());
            continue;
        }
        EXPECT_EQ(harmonic.at("$type"), c.expectedType);
        // A 0 in the table means that the type has no fret to compare.
        if (c.tappedFret) {
            EXPECT_EQ(harmonic.at("fret"), c.tappedFret);
        }
    }
}

// One slide text can hold several words run together, and each known word adds one type. The
// result has a fixed order of its own: "upwardsshift" gives 1 for the shift before -1 for the
// upward slide. A repeated word counts once, and in "abovex shift" the word after the unknown text
// has no effect.
TEST(SongsterrNotation, SlidesAndFingers)
{
    const struct {
        const char* slide;
        std::vector<int> types;
    } slides[] = {
        {"upwardsshift", {1, -1}},
        {"shiftdownwards", {1, -2}},
        {"legatolegato", {2}},
        {"belowabovelegato", {2, 3, 4}},
        {"abovex shift", {4}},
        {"sideways", {}},
        {"", {}},
    };
    for (const auto& c : slides) {
        const Json note = zoza::convertSongsterrNote(Json{{"string", 0}, {"slide", c.slide}}, Json::object(),
                                                     false, 0, 6, 95);
        std::vector<int> types;
        for (const Json& s : note.at("effect").at("slides")) {
            EXPECT_EQ(s.at("$enum"), "SlideType");
            types.push_back(s.at("value").get<int>());
        }
        EXPECT_EQ(types, c.types) << c.slide;
    }
    // Text that names no finger gives -1, the same as empty text. The capital "M" is accepted
    // here, unlike capitals in velocity and harmonic names.
    const struct {
        const char* finger;
        int value;
    } fingers[] = {{"p", 0}, {"i", 1}, {"M", 2}, {"a", 3}, {"c", 4}, {"x", -1}, {"", -1}};
    for (const auto& c : fingers) {
        const Json note = zoza::convertSongsterrNote(Json{{"string", 0}, {"rightFingering", c.finger}},
                                                     Json::object(), false, 0, 6, 95);
        EXPECT_EQ(note.at("effect").at("rightHandFinger").at("value"), c.value) << c.finger;
    }
}

// Both effects carry a duration. The trill here gets a sixteenth without naming one in its input,
// and the tremolo takes its note value from the second number of its pair. The note's [1, 16] wins
// over the beat's [1, 8].
TEST(SongsterrNotation, TrillAndTremoloPicking)
{
    const Json trilled = zoza::convertSongsterrNote(
        Json::parse(R"({"string": 0, "trill": {"auxiliaryFret": 7}, "tremolo": [1, 16]})"),
        Json::parse(R"({"tremolo": [1, 8]})"), false, 0, 6, 95);
    EXPECT_EQ(trilled.at("effect").at("trill").at("fret"), 7);
    EXPECT_EQ(trilled.at("effect").at("trill").at("duration").at("value"), 16);
    EXPECT_EQ(trilled.at("effect").at("tremoloPicking").at("duration").at("value"), 16);

    // A valid pair has exactly two parts, the first equal to 1 and the second an integer. So [1.0,
    // 32] passes, while [1, 8.0], [2, 8] and a list of three give no tremolo picking.
    const struct {
        const char* note;
        const char* beat;
        int value; // 0: none
    } tremolos[] = {
        {R"({"string": 0})", R"({"tremolo": [1, 8]})", 8},
        {R"({"string": 0, "tremolo": null})", R"({"tremolo": [1, 8]})", 0}, // the note's own field wins
        {R"({"string": 0, "tremolo": [2, 8]})", R"({})", 0},
        {R"({"string": 0, "tremolo": [1, 8.0]})", R"({})", 0},
        {R"({"string": 0, "tremolo": [1, 8, 1]})", R"({})", 0},
        {R"({"string": 0, "tremolo": [1.0, 32]})", R"({})", 32},
    };
    for (const auto& c : tremolos) {
        const Json picking =
            zoza::convertSongsterrNote(Json::parse(c.note), Json::parse(c.beat), false, 0, 6, 95)
                .at("effect")
                .at("tremoloPicking");
        if (c.value == 0)
            EXPECT_TRUE(picking.is_null()) << c.note << c.beat;
        else
            EXPECT_EQ(picking.at("duration").at("value"), c.value) << c.note << c.beat;
    }
    // A trill has to be an object holding the fret; a bare number is ignored.
    const Json noTrill = zoza::convertSongsterrNote(Json::parse(R"({"string": 0, "trill": 7})"),
                                                    Json::object(), false, 0, 6, 95);
    EXPECT_TRUE(noTrill.at("effect").at("trill").is_null());
}

// Positions from 0 to 60 are scaled to 0 to 12, and a tone of 25 makes one unit of value. So
// position 30 with tone 100 becomes position 6 with value 4.
TEST(SongsterrNotation, Bends)
{
    const Json bend = zoza::convertSongsterrBend(Json::parse(
        R"({"points": [{"position": 0, "tone": 0}, {"position": 30, "tone": 100}, {"position": 60, "tone": 100}]})"));
    ASSERT_EQ(bend.at("points").size(), 3u);
    const int expected[][2] = {{0, 0}, {6, 4}, {12, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bend.at("points")[i].at("$type"), "BendPoint");
        EXPECT_EQ(bend.at("points")[i].at("position"), expected[i][0]);
        EXPECT_EQ(bend.at("points")[i].at("value"), expected[i][1]);
    }
    EXPECT_EQ(bend.at("value"), 4);

    // Taken as they come: no sorting, no clamping; the value is never negative.
    const Json odd = zoza::convertSongsterrBend(
        Json::parse(R"({"points": [{"position": 59, "tone": -74}, {"position": "x", "tone": -26.9}, {}]})"));
    // Division drops the fraction toward zero: 59 * 12 / 60 = 11.8 gives 11, and -74 / 25 = -2.96
    // gives -2. The text position in the second point and the empty third point count as 0.
    EXPECT_EQ(odd.at("points")[0].at("position"), 11);
    EXPECT_EQ(odd.at("points")[0].at("value"), -2);
    EXPECT_EQ(odd.at("points")[1].at("position"), 0);
    EXPECT_EQ(odd.at("points")[1].at("value"), -1);
    EXPECT_EQ(odd.at("value"), 0);

    // No points means no bend at all, whether the list is missing, empty or not a list.
    for (const char* none : {R"({})", R"({"points": []})", R"({"points": {}})"})
        EXPECT_TRUE(zoza::convertSongsterrBend(Json::parse(none)).is_null()) << none;
}

// The longest voice sets the length, wherever it stands: 1/2 + 1/4 = 3/4 beats 1/2 in both orders.
// Grace notes take no time, and a graceNote of "" marks one too, while false and null do not. With
// triplets and a dot the sum is 1/12 + 1/12 + 3/8 = 13/24.
TEST(SongsterrNotation, MeasureLengths)
{
    const struct {
        const char* measure;
        const char* length;
    } cases[] = {
        {R"({"voices": [{"beats": [{"type": 2}, {"type": 4}]}, {"beats": [{"type": 2}]}]})", "3/4"},
        {R"({"voices": [{"beats": [{"type": 2}]}, {"beats": [{"type": 2}, {"type": 4}]}]})", "3/4"},
        {R"({"voices": [{"beats": [{"type": 8, "graceNote": true}, {"type": 4}, {"type": 8, "graceNote": ""}]}]})",
         "1/4"},
        {R"({"voices": [{"beats": [{"type": 4, "graceNote": false}, {"type": 4, "graceNote": null}]}]})",
         "1/2"},
        {R"({"voices": [{"beats": [{"type": 8, "tuplet": 3}, {"type": 8, "tuplet": 3}, {"type": 4, "dots": 1}]}]})",
         "13/24"},
        // The explicit pair does not count here.
        {R"({"voices": [{"beats": [{"type": 4, "duration": [1, 2]}]}]})", "1/4"},
        {R"({"voices": []})", "0/1"},
        {R"({})", "0/1"},
        {R"([])", "0/1"},
    };
    for (const auto& c : cases) {
        const Fraction f = zoza::songsterrMeasureLength(Json::parse(c.measure));
        // Comparing text also checks that the fraction is in lowest terms: two quarters must read
        // "1/2", not "2/4". A measure without beats, or one that is not even an object, gives
        // "0/1".
        EXPECT_EQ(std::to_string(f.numerator()) + "/" + std::to_string(f.denominator()), c.length)
            << c.measure;
    }
}

// Builds a score measure whose first voice holds one beat for each Songsterr rhythm given, in that
// order. The durations go through the real conversion, so the beat starts that follow from them
// depend on it as well.
Json scoreMeasure(std::initializer_list<const char*> rhythms)
{
    Json measure = zoza::templateFor("Measure");
    for (const char* r : rhythms) {
        Json beat = zoza::templateFor("Beat");
        beat["duration"] = zoza::convertSongsterrDuration(Json::parse(r));
        beat["text"] = r;
        measure["voices"][0]["beats"].push_back(std::move(beat));
    }
    return measure;
}

// Positions are in whole notes from the start of the measure. One inside a beat can go to the beat
// after it: 1/5 lies in the first quarter but gives beat 1, which starts at 1/4, and 3/10 gives
// beat 2, which starts at 1/3. A negative position gives the first beat and one past the end the
// last.
TEST(SongsterrNotation, BeatAtPosition)
{
    Json measure = scoreMeasure(
        {R"({"type": 4})", R"({"type": 8, "tuplet": 3})", R"({"type": 8, "dots": 1})", R"({"type": 2})"});
    // Starts: 0, 1/4, 1/3, 1/2.
    const struct {
        Fraction position;
        int beat;
    } cases[] = {
        {Fraction(0, 1), 0}, {Fraction(-1, 4), 0}, {Fraction(1, 4), 1},
        {Fraction(1, 5), 1}, {Fraction(1, 3), 2},  {Fraction(3, 10), 2},
        {Fraction(1, 2), 3}, {Fraction(7, 8), 3},  {Fraction(9, 1), 3},
    };
    for (const auto& c : cases) {
        Json* beat = zoza::beatAtPosition(measure, c.position);
        ASSERT_NE(beat, nullptr);
        // Compares addresses, not contents: the result must point into the measure itself, so that
        // a change made through it reaches the score.
        EXPECT_EQ(beat, &measure["voices"][0]["beats"][static_cast<std::size_t>(c.beat)])
            << c.position.numerator() << "/" << c.position.denominator();
    }
    Json empty = zoza::templateFor("Measure");
    EXPECT_EQ(zoza::beatAtPosition(empty, Fraction(0, 1)), nullptr);
    Json noVoices = Json::object();
    EXPECT_EQ(zoza::beatAtPosition(noVoices, Fraction(0, 1)), nullptr);
    // The search must not add a "voices" key, which operator[] on a Json that is not const would
    // do.
    EXPECT_EQ(noVoices, Json::object());
}

// Tempos are accepted up to 999. 0 and 1000 must leave the beat exactly as it was, without even an
// empty mix table change.
TEST(SongsterrNotation, BeatTempo)
{
    Json beat = zoza::templateFor("Beat");
    const Json untouched = beat;
    zoza::setBeatTempo(beat, 1000, true);
    zoza::setBeatTempo(beat, 0, true);
    EXPECT_EQ(beat, untouched);

    // The last argument says whether the tempo is shown, so false here ends as hideTempo true.
    zoza::setBeatTempo(beat, 999, false);
    const Json& change = beat["effect"]["mixTableChange"];
    EXPECT_EQ(change.at("$type"), "MixTableChange");
    EXPECT_EQ(change.at("wah"), zoza::templateFor("WahEffect"));
    EXPECT_EQ(change.at("tempo").at("value"), 999);
    EXPECT_TRUE(change.at("hideTempo").get<bool>());

    // An existing change keeps its other items; only the tempo item is replaced.
    beat["effect"]["mixTableChange"]["volume"] = zoza::templateFor("MixTableItem");
    beat["effect"]["mixTableChange"]["wah"]["value"] = 100;
    // Set to a value that must not survive: the second call puts in a whole new tempo item, whose
    // duration is 0 again.
    beat["effect"]["mixTableChange"]["tempo"]["duration"] = 4;
    zoza::setBeatTempo(beat, 120, true);
    const Json& changed = beat["effect"]["mixTableChange"];
    EXPECT_FALSE(changed.at("volume").is_null());
    EXPECT_EQ(changed.at("wah").at("value"), 100);
    EXPECT_EQ(changed.at("tempo").at("value"), 120);
    EXPECT_EQ(changed.at("tempo").at("duration"), 0);
    EXPECT_FALSE(changed.at("hideTempo").get<bool>());
}

// Ids count from 0 and the "Program" names from 1, so 200 without a known name becomes "Program
// 201". The largest int must give 2147483648, which an int sum could not hold. A track without an
// id is named as a nylon guitar, and 1024 stands for drums.
TEST(SongsterrNotation, InstrumentNames)
{
    setAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets"));
    const struct {
        const char* track;
        const char* name;
    } cases[] = {
        {R"({"instrumentId": 1024})", "Drums"},
        {R"({"instrumentId": 29})", "Overdriven Guitar"},
        {R"({"instrumentId": 0})", "Acoustic Grand Piano"},
        {R"({})", "Acoustic Guitar (nylon)"},
        {R"({"instrumentId": 200})", "Program 201"},
        {R"({"instrumentId": -1})", "Program 0"},
        {R"({"instrumentId": 2147483647})", "Program 2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoza::songsterrInstrumentName(Json::parse(c.track)).toStdString(), c.name) << c.track;
}

// Characters that Windows-1252 can hold mostly stay, such as the accented letters, the euro sign
// and the ellipsis. Dashes, curly quotes and the sharp and flat signs become plain ASCII, and what
// has no counterpart becomes "?", as do tab and newline. U+0080 turns into the euro sign, which
// has byte 0x80 in that code page.
TEST(SongsterrNotation, TextFittedForGp5)
{
    const struct {
        QString text;
        // Counts characters of the fitted text, not UTF-8 bytes: two accented letters fit a limit
        // of 2 though they take four bytes in the expected text. An emoji outside the basic plane
        // is two UTF-16 units and so gives two question marks.
        int limit;
        const char* expected; // UTF-8
    } cases[] = {
        {QStringLiteral("Caf\u00e9 \u00c0 la carte"), 255, "Caf\u00e9 \u00c0 la carte"},
        {QStringLiteral("A\u2013B\u2014C"), 255, "A-B-C"},
        {QStringLiteral("\u201cQ\u201d \u2018s\u2019"), 255, "\"Q\" 's'"},
        {QStringLiteral("F\u266f B\u266d"), 255, "F# Bb"},
        {QStringLiteral("\u20ac5\u2026"), 255, "\u20ac5\u2026"},
        {QStringLiteral("\u0080"), 255, "\u20ac"},
        {QStringLiteral("a\tb\nc"), 255, "a?b?c"},
        {QString::fromUtf8("x\xf0\x9f\x8e\xb8y"), 255, "x??y"},
        {QStringLiteral("\u4e2d"), 255, "?"},
        {QString(300, QLatin1Char('a')), 40, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {QStringLiteral("\u00e9\u00e9\u00e9"), 2, "\u00e9\u00e9"},
        {QString(), 255, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoza::fitGp5Text(c.text, c.limit), c.expected) << c.text.toStdString();
}

} // namespace
