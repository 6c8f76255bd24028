// Whole imports checked as compiled scores: what the import writes must be a
// document the score model accepts, with the meaning intact.

#include "gp/gpif/gpif_fixture.h"

#include "compile_score.h"
#include "open_gp_archive.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// compileScore takes its argument by move, so it gets a copy. The tests can then go on reading the
// imported JSON next to the compiled score.
zoza::Score compiled(const json& score)
{
    json copy = score;
    return zoza::compileScore(std::move(copy));
}

// Rhythms, two voices, dynamics, grace notes, beat and note effects, ties,
// dead notes, bends, chords, lyrics and bar structure of one guitar track.
Gpif guitarFamily()
{
    // Both voices of the first bar have to fill 4/4 exactly, because the test expects no duration
    // mismatch. The first adds up to 960 + 3 * 320 + 480 + 480 + 960 = 3840 ticks, with nothing
    // for the grace beat, and the second to 2880 + 960. Keep these sums when changing a rhythm.
    Gpif g;
    g.version = "7.6";
    g.score = "<Title>Guitar</Title><Artist>Band</Artist>";
    // The beat below refers to this diagram by its item id, 0, and the compiled beat must show its
    // name, E5.
    const QString chords = prop("DiagramCollection", "<Items><Item id=\"0\" name=\"E5\"><Diagram baseFret=\"0\">"
                                                     "<Fret string=\"0\" fret=\"0\"/><Fret string=\"1\" fret=\"2\"/>"
                                                     "</Diagram></Item></Items>");
    g.track(guitarTrack("Lead", "<Lyrics><Line><Text>la la</Text><Offset>0</Offset></Line></Lyrics>",
                        "40 45 50 55 59 64", chords));
    const int quarter = g.rhythm("Quarter");
    const int eighth = g.rhythm("Eighth");
    const int triplet = g.rhythm("Eighth", "<PrimaryTuplet num=\"3\" den=\"2\"/>");
    const int dotted = g.rhythm("Half", "<AugmentationDot count=\"1\"/>");
    const int grace = g.rhythm("32nd");
    const int whole = g.rhythm("Whole");

    // This lands on the string 0 note of the next beat, so it has to come directly before it in
    // the voice.
    const int graceBeat = g.beat(grace, {g.note(fretNote(0, 2))}, "<GraceNotes>BeforeBeat</GraceNotes>");
    const int first = g.beat(quarter,
                             {g.note(fretNote(0, 3,
                                              prop("Bended", "<Enable/>") +
                                                  prop("BendDestinationValue", "<Float>100</Float>") +
                                                  prop("Slide", "<Flags>2</Flags>"),
                                              "<Vibrato>Slight</Vibrato>")),
                              g.note(fretNote(1, 2))},
                             "<Dynamic>F</Dynamic><Chord>0</Chord>" +
                                 QStringLiteral("<Properties>%1</Properties>").arg(prop("Brush", "<Direction>Up</Direction>")));
    // The second beat continues the first on the same string and fret as a tie. The third is muted
    // and must become a dead note.
    const QList<int> tripletBeats = {
        g.beat(triplet, {g.note(fretNote(2, 5, prop("HarmonicType", "<HType>Natural</HType>")))}),
        g.beat(triplet, {g.note(fretNote(2, 5, {}, "<Tie destination=\"true\"/>"))}),
        g.beat(triplet, {g.note(fretNote(2, 0, prop("Muted", "<Enable/>")))}),
    };
    // The trill value is a pitch, not a fret. GPIF string 3 is tuned to 55, so 64 means fret 64 -
    // 55 = 9.
    const int tremolo = g.beat(eighth, {g.note(fretNote(3, 7, {}, "<Trill>64</Trill>"))}, "<Tremolo>1/4</Tremolo>");
    const int rest = g.beat(eighth, {});
    const int whammy = g.beat(quarter, {g.note(fretNote(4, 0))},
                              QStringLiteral("<Properties>%1%2</Properties>")
                                  .arg(prop("WhammyBar", "<Enable/>"), prop("WhammyBarDestinationValue", "<Float>-50</Float>")));
    const int low = g.beat(dotted, {g.note(fretNote(0, 0))});
    const int lowEnd = g.beat(quarter, {g.note(fretNote(0, 1))});

    // The order of this list is the order in time, and the checks on v0 rely on it. Once the grace
    // beat is folded in, seven beats remain.
    QList<int> voice1 = {graceBeat, first};
    voice1 += tripletBeats;
    voice1 << tremolo << rest << whammy;
    g.masterBar({g.bar({g.voice(voice1), g.voice({low, lowEnd})})},
                "<Repeat start=\"true\" end=\"false\"/><Section><Text>Intro</Text></Section>");
    g.masterBar({g.bar({g.voice({g.beat(whole, {})})})}, "<Repeat start=\"false\" end=\"true\" count=\"2\"/>");
    return g;
}

} // namespace

// Compiles the guitar score and follows each feature to its final field, mixing checks on values
// that change units with checks that nothing was lost.
TEST(CompiledImport, GuitarFamily)
{
    const json score = import(guitarFamily());
    const zoza::Score s = compiled(score);
    EXPECT_EQ(s.title, "Guitar");
    EXPECT_EQ(s.artist, "Band");
    EXPECT_EQ(s.barCount, 2);
    ASSERT_EQ(s.tracks.size(), 1u);
    const zoza::Track& t = s.tracks[0];
    // The file lists strings from low to high, the score from high to low. GPIF string 0 therefore
    // becomes string 6.
    EXPECT_EQ(t.tuning, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    const zoza::Bar& bar = t.bars[0];
    EXPECT_TRUE(bar.isRepeatOpen);
    EXPECT_EQ(bar.markerTitle, "Intro");
    EXPECT_FALSE(bar.durationMismatch);
    // The file's repeat count of 2 becomes 1 here.
    EXPECT_EQ(t.bars[1].repeatClose, 1);

    // The compiled bar keeps the beats of both voices in one list, so they are split by voice
    // before being checked by position.
    std::vector<const zoza::Beat*> v0;
    std::vector<const zoza::Beat*> v1;
    for (const zoza::Beat& b : bar.beats)
        (b.voice == 0 ? v0 : v1).push_back(&b);
    ASSERT_EQ(v0.size(), 7u);
    ASSERT_EQ(v1.size(), 2u);

    const zoza::Beat& first = *v0[0];
    EXPECT_EQ(first.start, 960);
    EXPECT_EQ(first.chordName, "E5");
    EXPECT_EQ(first.strokeDirection, zoza::StrokeDirection::Up);
    ASSERT_EQ(first.notes.size(), 2u);
    // Notes are ordered by string number, so the note on string 5 comes first and the bent one on
    // string 6 second.
    const zoza::Note& bent = first.notes[1];
    EXPECT_EQ(bent.string, 6);
    EXPECT_EQ(bent.velocity, 95); // forte, no level adjustment before version 8
    EXPECT_TRUE(bent.vibrato);
    EXPECT_EQ(bent.slides, (std::vector<zoza::SlideType>{zoza::SlideType::Legato}));
    ASSERT_TRUE(bent.grace.has_value());
    EXPECT_EQ(bent.grace->fret, 2);
    // Bend values are divided by 25: a destination of 100 becomes 4, reached at position 12. The
    // whammy bar's -50 becomes -2 in the same way.
    EXPECT_EQ(bent.bend, (std::vector<zoza::BendPoint>{{0, 0, false}, {12, 4, false}}));

    EXPECT_EQ(v0[1]->tupletEnters, 3);
    EXPECT_EQ(v0[1]->durationTicks, 320);
    EXPECT_EQ(v0[1]->notes[0].harmonicType, zoza::HarmonicType::Natural);
    EXPECT_EQ(v0[2]->notes[0].type, zoza::NoteType::Tied);
    EXPECT_EQ(v0[2]->notes[0].fret, 5);
    EXPECT_EQ(v0[3]->notes[0].type, zoza::NoteType::Dead);
    EXPECT_EQ(v0[4]->notes[0].tremoloPicking, 16);
    EXPECT_EQ(v0[4]->notes[0].trillFret, 9);
    EXPECT_EQ(v0[5]->status, zoza::BeatStatus::Rest);
    EXPECT_EQ(v0[6]->tremoloBar, (std::vector<zoza::BendPoint>{{0, 0, false}, {12, -2, false}}));
    EXPECT_EQ(v1[0]->durationTicks, 2880);
    EXPECT_TRUE(v1[0]->notes[0].velocity == 95);
    EXPECT_EQ(score["song"]["lyrics"]["trackChoice"], 1);
}

// Checks how drum sounds find their place: extra simultaneous hits are cut to six with a notice,
// and an articulation index is turned into a MIDI number.
TEST(CompiledImport, DrumFamily)
{
    Gpif g;
    g.track(drumTrack("Kit", "<InstrumentSet><Type>drumKit</Type><Elements><Element><Articulations>"
                             "<Articulation><OutputMidiNumber>38</OutputMidiNumber></Articulation>"
                             "</Articulations></Element></Elements></InstrumentSet>"));
    const int q = g.rhythm("Quarter");
    // Eight hits, numbered 42 to 49. The two highest, 48 and 49, have to go, which leaves 42 to
    // 47.
    QList<int> hits;
    for (int n = 0; n < 8; ++n)
        hits << g.note(QStringLiteral("<Properties>%1</Properties>")
                           .arg(prop("Midi", QStringLiteral("<Number>%1</Number>").arg(42 + n))));
    // This note carries no MIDI number, just index 0 into the articulations of the instrument set,
    // whose output number is 38.
    const int snare = g.note("<InstrumentArticulation>0</InstrumentArticulation>");
    g.masterBar({g.bar({g.voice({g.beat(q, hits), g.beat(q, {snare}), g.beat(g.rhythm("Half"), {})})})});
    const json score = import(g);
    EXPECT_EQ(score["importNotices"],
              json::array({"Simultaneous drum hits beyond six were reduced by removing the highest-numbered sounds."}));
    const zoza::Score s = compiled(score);
    const zoza::Track& t = s.tracks[0];
    EXPECT_TRUE(t.isPercussionTrack);
    EXPECT_EQ(t.channel, 9);
    const zoza::Beat& chord = t.bars[0].beats[0];
    ASSERT_EQ(chord.notes.size(), 6u);
    // Drum notes have no real strings. They are spread over strings 1 to 6, one each, and the fret
    // holds the MIDI number.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chord.notes[i].string, i + 1);
        EXPECT_LE(chord.notes[i].fret, 47);
    }
    EXPECT_EQ(t.bars[0].beats[1].notes[0].fret, 38);
}

// Covers a track with two staves merged into one, tempo and sound changes inside a bar, and a
// second track whose bars must not be mixed up with the extra staff.
TEST(CompiledImport, StructureFamily)
{
    Gpif g;
    g.version = "8.1";
    // The tempo at the very start becomes the tempo of the song. Position is a fraction of the
    // bar, so 0.25 of a 4/4 bar is 960 ticks and 0.5 is 1920.
    g.masterTrackExtra =
        "<Automations>"
        "<Automation><Type>Tempo</Type><Bar>0</Bar><Position>0</Position><Value>96 2</Value></Automation>"
        "<Automation><Type>Tempo</Type><Bar>1</Bar><Position>0.25</Position><Value>80 2</Value></Automation>"
        "<Automation><Type>Tempo</Type><Bar>1</Bar><Position>0.5</Position><Value>140 2</Value></Automation>"
        "</Automations>";
    g.track(guitarTrack("Piano",
                        "<Staves><Staff/><Staff><Properties>" +
                            prop("Tuning", "<Pitches>36 43 48 55</Pitches>") +
                            "</Properties></Staff></Staves>"
                            "<Sounds><Sound><Name>a</Name><Path>p</Path><Role>r</Role><MIDI><Program>0</Program></MIDI>"
                            "</Sound><Sound><Name>b</Name><Path>p</Path><Role>r</Role><MIDI><Program>4</Program></MIDI>"
                            "</Sound></Sounds><Automations><Automation><Type>Sound</Type><Bar>1</Bar>"
                            "<Position>0</Position><Value>p;b;r</Value></Automation></Automations>"));
    g.track(guitarTrack("Second"));
    const int half = g.rhythm("Half");
    const int whole = g.rhythm("Whole");
    auto n = [&](int string, int fret) { return g.note(fretNote(string, fret)); };
    const int upper1 = g.bar({g.voice({g.beat(half, {n(5, 0)}), g.beat(half, {n(5, 1)})})});
    const int upper2 = g.bar({g.voice({g.beat(half, {n(5, 3)}), g.beat(half, {n(5, 5)})})});
    const int lower = g.bar({g.voice({g.beat(whole, {n(0, 0)})})});
    const int second = g.bar({g.voice({g.beat(whole, {n(0, 5)})})});
    // A master bar lists one bar per staff, not per track. The first two ids belong to the two
    // staves of the first track, and the third to the second track.
    g.masterBar({upper1, lower, second});
    g.masterBar({upper2, lower, second});
    const json score = import(g);
    const json& firstTrack = score["song"]["tracks"][0];
    EXPECT_EQ(firstTrack["name"], "Piano");
    const json& change = firstTrack["measures"][1]["voices"][0]["beats"][0]["effect"]["mixTableChange"];
    EXPECT_EQ(change["tempo"]["value"], 80);
    // No beat starts 960 ticks into this bar, as its upper voice has halves at 0 and 1920. The
    // change therefore goes to the beat already sounding and records the distance. The sound
    // change at position 0 joins it in the same object.
    EXPECT_EQ(change["_gpifOffset"], 960);
    EXPECT_EQ(change["instrument"]["value"], 4);

    const zoza::Score s = compiled(score);
    EXPECT_EQ(s.tempo, 96);
    ASSERT_EQ(s.tracks.size(), 2u);
    const zoza::Track& piano = s.tracks[0];
    // Each string takes the lower pitch of the two staves, matched from the lowest string up: 36,
    // 43 and 48 replace 40, 45 and 50, while 55 is equal and the top two have no counterpart.
    EXPECT_EQ(piano.tuning, (std::vector<int>{64, 59, 55, 48, 43, 36})); // lowered to the lower staff
    const zoza::Bar& bar = piano.bars[1];
    // Two halves from the upper staff come first, then the whole note of the lower staff as voice
    // 1.
    ASSERT_EQ(bar.beats.size(), 3u);
    EXPECT_EQ(bar.beats[1].mixTempo, 140);
    EXPECT_EQ(bar.beats[2].voice, 1);
    const zoza::Note& lowNote = bar.beats[2].notes[0];
    // Merging can change string and fret, so the sounding pitch is compared: the open low string
    // is 36, and fret 5 on the string tuned to 64 gives 69.
    EXPECT_EQ(piano.tuning[lowNote.string - 1] + lowNote.fret, 36);
    const zoza::Note& highNote = bar.beats[1].notes[0];
    EXPECT_EQ(piano.tuning[highNote.string - 1] + highNote.fret, 69);
    // Eighth-generation levels: every velocity was 79, so all rise by 16.
    EXPECT_EQ(highNote.velocity, 95);
    EXPECT_EQ(s.tracks[1].name, "Second");
}
