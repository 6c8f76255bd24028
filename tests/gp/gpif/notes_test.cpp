/*
 * Checks how notes written in GPIF markup come out of the import as JSON: their string and fret,
 * ties, drum sounds, effects and bends. Helpers build the inner XML of a note, wrap it in a score
 * of one track and one bar, import that and hand back the beats, the note or the error text. The
 * markup counts strings from 0 at the lowest, while the result counts from 1 at the highest, so
 * string 0 comes out as 6. Expected frets rest on a guitar whose open strings 1 to 6 sound 64, 59,
 * 55, 50, 45 and 40.
 */
#include "gpif_fixture.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// `more` lands inside the Properties element beside the pitch, `extra` after it. Effects differ in
// which of the two places they are written, so the caller has to pick the right argument.
QString midiNote(int number, const QString& more = QString(), const QString& extra = QString())
{
    return "<Properties>" + prop("Midi", QStringLiteral("<Number>%1</Number>").arg(number)) + more + "</Properties>" +
           extra;
}

// Imports beats, each a list of note inner XMLs, on one guitar (or drum) track;
// returns the beats of the first voice.
json importNotes(const QList<QStringList>& beats, const QString& track = QString(), const QString& trackExtra = QString())
{
    // The beats are quarters in one voice of one bar, so a later note can continue an earlier one,
    // which the tie test relies on. `trackExtra` takes effect only when `track` is empty.
    Gpif g;
    const int q = g.rhythm("Quarter");
    QList<int> ids;
    for (const QStringList& notes : beats) {
        QList<int> noteIds;
        for (const QString& inner : notes)
            noteIds << g.note(inner);
        ids << g.beat(q, noteIds);
    }
    g.track(track.isEmpty() ? guitarTrack("G", trackExtra) : track);
    g.masterBar({g.bar({g.voice(ids)})});
    return beatsOf(import(g), 0, 0, 0);
}

json importNote(const QString& inner, const QString& track = QString())
{
    return importNotes({{inner}}, track)[0]["notes"][0];
}

// Builds the same one-note score as importNote, but returns the message the import fails with.
std::string noteError(const QString& inner, const QString& track = QString())
{
    Gpif g;
    g.track(track.isEmpty() ? guitarTrack("G") : track);
    g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Quarter"), {g.note(inner)})})})});
    return importError(g);
}

// The pair is string, then fret. On a drum track the same "value" field holds the MIDI sound
// instead.
std::pair<int, int> place(const json& note) { return {note["string"].get<int>(), note["value"].get<int>()}; }

} // namespace

TEST(GpifNotes, StringsAndFrets)
{
    EXPECT_EQ(place(importNote(fretNote(0, 3))), std::make_pair(6, 3));
    // Six strings are numbered 0 to 5 in the markup, so 6 is the first number out of range.
    EXPECT_EQ(noteError(fretNote(6, 3)), "GPIF note uses an invalid string");
    EXPECT_EQ(noteError(fretNote(0, 256)), "GPIF note has an invalid fret");

    // Pitches look for the lowest-numbered free string that reaches them.
    const json chord = importNotes({{midiNote(67), midiNote(67), midiNote(30)}})[0]["notes"];
    // 67 is 3 above open string 1 (64). The second 67 finds that string taken by the same chord
    // and goes to string 2: 67 - 59 = 8.
    EXPECT_EQ(place(chord[0]), std::make_pair(1, 3));
    EXPECT_EQ(place(chord[1]), std::make_pair(2, 8));
    // Nothing reaches 30: the note lands on the last string with a negative
    // fret, and the string fitting then lowers that string to 30.
    EXPECT_EQ(place(chord[2]), std::make_pair(6, 0));

    // Step is a number of semitones here and an octave counts twelve: 4 + 5 * 12 = 64, the open
    // first string.
    const QString tone = "<Properties>" + prop("Tone", "<Step>4</Step>") + prop("Octave", "<Number>5</Number>") +
                         "</Properties>";
    EXPECT_EQ(place(importNote(tone)), std::make_pair(1, 0)); // 64
    // B flat is 11 - 1 = 10, and 10 + 3 * 12 = 46. String 4 starts at 50, too high, so string 5 is
    // the first that reaches it.
    const QString concert =
        "<Properties>" + prop("ConcertPitch", "<Pitch><Step>B</Step><Accidental>b</Accidental><Octave>3</Octave></Pitch>") +
        "</Properties>";
    EXPECT_EQ(place(importNote(concert)), std::make_pair(5, 1)); // 46 on the A string
    // The tone gives 0 - 12 = -12, which is no pitch. In the concert pitch "x" is a double sharp:
    // 4 + 2 + 4 * 12 = 54, fret 4 on the string tuned to 50.
    const QString negativeTone =
        "<Properties>" + prop("Tone", "<Step>0</Step>") + prop("Octave", "<Number>-1</Number>") +
        prop("ConcertPitch", "<Pitch><Step>E</Step><Accidental>x</Accidental><Octave>4</Octave></Pitch>") + "</Properties>";
    EXPECT_EQ(place(importNote(negativeTone)), std::make_pair(4, 4)); // falls back to the concert pitch, 54
    EXPECT_EQ(noteError("<Properties>" + prop("ConcertPitch", "<Pitch><Step>H</Step></Pitch>") + "</Properties>"),
              "GPIF note has no pitch or fingering");
}

TEST(GpifNotes, CapoCountsInTheStringSearch)
{
    const QString capo = "<Properties>" + prop("Tuning", "<Pitches>40 45 50 55 59 64</Pitches>") +
                         prop("CapoFret", "<Fret>2</Fret>") + "</Properties>";
    // With the capo at 2, string 1 starts at 64 + 2 = 66, so 66 is its fret 0. Frets are counted
    // from the capo, not from the nut.
    const json note = importNote(midiNote(66), "<Name>C</Name>" + capo);
    EXPECT_EQ(place(note), std::make_pair(1, 0));
}

TEST(GpifNotes, TiesAndDeadNotes)
{
    const QString tie = "<Tie destination=\"true\"/>";
    // Order matters: each tied note looks at what the beats before it left on the strings. Fret 7
    // on string 5 sounds 45 + 7 = 52, the pitch that the second beat ties to.
    const json beats = importNotes({
        {fretNote(1, 7)},
        {midiNote(52, {}, tie)},                  // string 4 is free, but string 5 continues the tie
        {"<Properties>" + prop("String", "<String>1</String>") + "</Properties>" + tie}, // no fret: continues
        // Nothing to continue: fret -1, which the string fitting then moves
        // to a playable string at the same pitch (54).
        {"<Properties>" + prop("String", "<String>3</String>") + "</Properties>" + tie},
        {midiNote(47, {}, tie)},                  // no string holds fret 2 or 7: highest free string
        {fretNote(0, 1, prop("Muted", "<Enable/>"), tie)},
    });
    EXPECT_EQ(place(beats[1]["notes"][0]), std::make_pair(5, 7));
    EXPECT_EQ(beats[1]["notes"][0]["type"]["value"], 2);
    EXPECT_EQ(place(beats[2]["notes"][0]), std::make_pair(5, 7));
    EXPECT_EQ(place(beats[3]["notes"][0]), std::make_pair(4, 4));
    // An ordinary search would put 47 on string 5 at fret 2. A tied note with nothing to continue
    // takes string 6 instead, at 47 - 40 = 7.
    EXPECT_EQ(place(beats[4]["notes"][0]), std::make_pair(6, 7));
    // The note is both muted and tied, and the dead type (3) wins over the tie type (2).
    EXPECT_EQ(beats[5]["notes"][0]["type"]["value"], 3);
    EXPECT_EQ(beats[0]["notes"][0]["type"]["value"], 1);
}

TEST(GpifNotes, DrumNotes)
{
    // Articulations are numbered straight through the elements: 0 is 36, 1 is unreadable, 2 is 42
    // and 3 is 46. The unreadable one keeps its number, or the later ones would shift.
    const QString drums = drumTrack(
        "D", "<InstrumentSet><Type>drumKit</Type><Elements>"
             "<Element><Articulations><Articulation><OutputMidiNumber>36</OutputMidiNumber></Articulation>"
             "<Articulation><OutputMidiNumber>x</OutputMidiNumber></Articulation></Articulations></Element>"
             "<Element><Articulations><Articulation><OutputMidiNumber>42</OutputMidiNumber></Articulation>"
             "<Articulation><OutputMidiNumber>46</OutputMidiNumber></Articulation></Articulations></Element>"
             "</Elements></InstrumentSet>");
    auto element = [](int e, int v) {
        return "<Properties>" + prop("Element", QStringLiteral("<Element>%1</Element>").arg(e)) +
               prop("Variation", QStringLiteral("<Variation>%1</Variation>").arg(v)) + "</Properties>";
    };
    auto articulation = [](int a, const QString& more = QString()) {
        return "<Properties>" + more + QStringLiteral("</Properties><InstrumentArticulation>%1</InstrumentArticulation>").arg(a);
    };
    struct Case
    {
        const char* name;
        QString inner;
        int sound, string;
    };
    // Notes that name no string come out on string 6. The last case has an articulation beyond the
    // four listed, so its fret, 40, becomes the sound, and its string 2 becomes 6 - 2 = 4.
    const Case cases[] = {
        {"element 10/1", element(10, 1), 46, 6},
        {"element 17 goes to articulations", element(17, 0) + "<InstrumentArticulation>3</InstrumentArticulation>", 46, 6},
        {"articulation 3", articulation(3), 46, 6},
        {"unreadable articulation", articulation(1), 35, 6},
        {"given MIDI note", midiNote(49), 49, 6},
        {"fret as the sound", articulation(9, prop("Fret", "<Fret>40</Fret>") + prop("String", "<String>2</String>")), 40,
         4},
    };
    for (const Case& c : cases) {
        const json note = importNote(c.inner, drums);
        EXPECT_EQ(note["value"], c.sound) << c.name;
        EXPECT_EQ(note["string"], c.string) << c.name;
    }
    // The same articulation 9 without a fret to fall back on leaves no sound at all, which is an
    // error. The unreadable articulation above, in contrast, is listed and gets 35.
    EXPECT_EQ(noteError(articulation(9), drums), "Invalid percussion MIDI note");
    // MIDI notes end at 127, so 128 is the first one refused.
    EXPECT_EQ(noteError(midiNote(128), drums), "Invalid percussion MIDI note");
    // Trills are ignored on drums.
    EXPECT_TRUE(importNote(midiNote(38, {}, "<Trill>40</Trill>"), drums)["effect"]["trill"].is_null());
}

TEST(GpifNotes, NoteEffects)
{
    const json notes = importNotes({
        {fretNote(0, 2,
                  prop("PalmMuted", "<Enable/>") + prop("HopoOrigin", "<Enable/>") + prop("Slide", "<Flags>18</Flags>") +
                      prop("HarmonicType", "<HType>Natural</HType>"),
                  "<LetRing/><AntiAccent>Normal</AntiAccent><Vibrato>Wide</Vibrato><Accent>1</Accent>"
                  "<LeftFingering>M</LeftFingering><RightFingering>C</RightFingering><Trill>47</Trill>")},
        {fretNote(0, 2, prop("HarmonicType", "<HType>tap</HType>") + prop("HarmonicFret", "<HFret>7</HFret>"),
                  "<Accent>12</Accent><Vibrato>slight</Vibrato><LeftFingering>x</LeftFingering><Trill>39</Trill>")},
        {fretNote(0, 2, prop("HarmonicType", "<HType>TAP</HType>") + prop("HarmonicFret", "<HFret>7.5</HFret>"),
                  "<Accent>2</Accent>")},
        {fretNote(0, 2, prop("HarmonicType", "<HType>Artificial</HType>"))},
        {fretNote(0, 2, prop("HarmonicType", "<HType>Feedback</HType>"))},
    });
    const json& e0 = notes[0]["notes"][0]["effect"];
    EXPECT_EQ(e0["palmMute"], true);
    EXPECT_EQ(e0["hammer"], true);
    EXPECT_EQ(e0["letRing"], true);
    EXPECT_EQ(e0["ghostNote"], true);
    EXPECT_EQ(e0["vibrato"], true);
    EXPECT_EQ(e0["staccato"], true);
    // Accent is a set of bits. Bit 1 is staccato, which also halves the sounding length; the
    // Accent of 2 further down leaves it at 1.0.
    EXPECT_EQ(notes[0]["notes"][0]["durationPercent"], 0.5);
    EXPECT_EQ(e0["leftHandFinger"]["value"], 2);
    EXPECT_EQ(e0["rightHandFinger"]["value"], 4);
    // Flags 18 is 2 + 16, and each of the two bits gives a slide of its own. Arrays compare in
    // order, so the order is checked as well.
    EXPECT_EQ(e0["slides"], json::array({{{"$enum", "SlideType"}, {"value", 2}}, {{"$enum", "SlideType"}, {"value", -1}}}));
    EXPECT_EQ(e0["harmonic"], (json{{"$type", "NaturalHarmonic"}, {"type", 1}}));
    // The trill's partner is given as a pitch and stored as a fret on the note's own string: 47 -
    // 40 = 7.
    EXPECT_EQ(e0["trill"]["fret"], 7);
    EXPECT_EQ(e0["trill"]["duration"]["value"], 16);

    const json& e1 = notes[1]["notes"][0]["effect"];
    EXPECT_EQ(e1["staccato"], false);
    // Accent 12 is 4 + 8, which sets both accent flags but not the staccato bit.
    EXPECT_EQ(e1["heavyAccentuatedNote"], true);
    EXPECT_EQ(e1["accentuatedNote"], true);
    // The vibrato word is matched with its case, so "slight" does not count, whereas the harmonic
    // types "tap" and "TAP" are both recognised.
    EXPECT_EQ(e1["vibrato"], false);
    EXPECT_EQ(e1["leftHandFinger"]["value"], -1);
    EXPECT_EQ(e1["harmonic"]["fret"], 7);
    EXPECT_TRUE(e1["trill"].is_null()); // partner below the open string

    const json& e2 = notes[2]["notes"][0]["effect"];
    // A harmonic fret of 7.5 is not cut down to 7; the result is 12.
    EXPECT_EQ(e2["harmonic"]["fret"], 12);
    EXPECT_EQ(e2["staccato"], false);
    EXPECT_EQ(e2["heavyAccentuatedNote"], false);
    EXPECT_EQ(notes[2]["notes"][0]["durationPercent"], 1.0);

    const json& artificial = notes[3]["notes"][0]["effect"]["harmonic"];
    EXPECT_EQ(artificial["type"], 2);
    EXPECT_EQ(artificial["pitch"]["$type"], "PitchClass");
    EXPECT_EQ(artificial["octave"], (json{{"$enum", "Octave"}, {"value", 1}}));
    // An unsupported harmonic type leaves the note without a harmonic and does not fail the
    // import.
    EXPECT_TRUE(notes[4]["notes"][0]["effect"]["harmonic"].is_null());
}

TEST(GpifNotes, BendsAndWhammyBars)
{
    // Properties that a case does not list are absent from the markup, so the importer's defaults
    // show in the points. Any prefix other than "Bend" is written as a whammy bar.
    auto bendProps = [](const char* prefix, const QList<std::pair<const char*, const char*>>& values) {
        QString out = prop(prefix == QStringLiteral("Bend") ? "Bended" : "WhammyBar", "<Enable/>");
        for (const auto& [name, value] : values)
            out += QStringLiteral("<Property name=\"%1%2\"><Float>%3</Float></Property>")
                       .arg(QLatin1String(prefix), QLatin1String(name), QLatin1String(value));
        return out;
    };
    auto points = [](const json& bend) {
        std::vector<std::pair<int, int>> out;
        for (const json& p : bend["points"])
            out.emplace_back(p["position"].get<int>(), p["value"].get<int>());
        return out;
    };
    using Points = std::vector<std::pair<int, int>>;

    Gpif g;
    const int q = g.rhythm("Quarter");
    const QList<int> beats = {
        g.beat(q, {}, "<Properties>" +
                          bendProps("WhammyBar", {{"OriginValue", "-100"}, {"OriginOffset", "0"}, {"MiddleValue", "-50"},
                                                  {"MiddleOffset1", "40"}, {"MiddleOffset2", "60"},
                                                  {"DestinationValue", "0"}, {"DestinationOffset", "100"}}) +
                          "</Properties>"),
        g.beat(q, {g.note(fretNote(0, 1, bendProps("Bend", {{"MiddleValue", "0"}, {"DestinationValue", "37.5"},
                                                             {"OriginOffset", "4.17"}})))}),
        g.beat(q, {g.note(fretNote(0, 1, bendProps("Bend", {{"OriginOffset", "4.16"}, {"DestinationValue", "-37.5"},
                                                             {"DestinationOffset", "150"}})))}),
        g.beat(q, {g.note(fretNote(0, 1, bendProps("Bend", {{"OriginOffset", "90"}, {"DestinationOffset", "10"}})))}),
    };
    const json b = beatsOf(importBeats(g, beats), 0, 0, 0);
    const json& whammy = b[0]["effect"]["tremoloBar"];
    EXPECT_EQ(whammy["$type"], "BendEffect");
    EXPECT_EQ(whammy["type"], (json{{"$enum", "BendType"}, {"value", 6}}));
    // Offsets from 0 to 100 become positions from 0 to 12, rounded: 40 gives 4.8, so 5, and 60
    // gives 7.2, so 7. Values are divided by 25: -100 becomes -4.
    EXPECT_EQ(points(whammy), (Points{{0, -4}, {5, -2}, {7, -2}, {12, 0}}));
    const json& bend = b[1]["notes"][0]["effect"]["bend"];
    EXPECT_EQ(bend["type"]["value"], 1);
    // Offset 4.17 gives 0.5004, which rounds up to 1, and 37.5 / 25 = 1.5 rounds to 2. The middle
    // and the end have no offsets and take 6 and 12.
    EXPECT_EQ(points(bend), (Points{{1, 0}, {6, 0}, {12, 2}})); // an existing middle value of 0 counts
    // Offset 4.16 gives 0.4992 and rounds down to 0. -1.5 rounds away from zero to -2, and offset
    // 150 is held at the last position, 12. With no middle value there is no middle point.
    EXPECT_EQ(points(b[2]["notes"][0]["effect"]["bend"]), (Points{{0, 0}, {12, -2}}));
    EXPECT_EQ(points(b[3]["notes"][0]["effect"]["bend"]), (Points{{1, 0}, {11, 0}})); // sorted by position
}
