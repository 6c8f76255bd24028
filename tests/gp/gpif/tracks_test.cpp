/*
 * These tests build a GPIF score in memory with the fixture's Gpif builder, import it, and compare
 * the resulting JSON, or the refusal message, with values worked out by hand. Most go through
 * withTracks, which needs only a track's inner XML. Tests about staves, voices or chords add
 * rhythms, beats, voices and bars themselves, innermost first, since each builder call returns the
 * number the enclosing one refers to. A master bar carries one bar reference per staff in track
 * order, -1 standing for no bar, so the tracks and the references have to be kept in step.
 */
#include "gpif_fixture.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// One master bar whose every track has no bar there.
Gpif withTracks(const QStringList& inners)
{
    Gpif g;
    QList<int> bars;
    for (const QString& inner : inners) {
        g.track(inner);
        // A bar reference is needed even for an empty track, because a master bar with fewer
        // references than staves is refused.
        bars << -1;
    }
    g.masterBar(bars);
    return g;
}

json trackOf(const QString& inner) { return import(withTracks({inner}))["song"]["tracks"][0]; }

std::string trackError(const QString& inner) { return importError(withTracks({inner})); }

} // namespace

TEST(GpifTracks, TrackListFromMasterTrackOrAllTracks)
{
    Gpif g = withTracks({guitarTrack("A"), guitarTrack("B"), guitarTrack("C")});
    // Identifiers count from 0 in the order the tracks were added, so "2 0" picks C and then A and
    // leaves B out.
    g.trackIdList = "2 0";
    const json tracks = import(g)["song"]["tracks"];
    // Stops the test here on a wrong size, as indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["name"], "C");
    EXPECT_EQ(tracks[1]["name"], "A");
    // The number is the position in the output plus one, not the identifier: A has identifier 0
    // but comes second.
    EXPECT_EQ(tracks[1]["number"], 2);

    Gpif all = withTracks({guitarTrack("A"), guitarTrack("B")});
    // A list of nothing but white space counts as no list, and the tracks then come in the order
    // they were added.
    all.trackIdList = " ";
    EXPECT_EQ(import(all)["song"]["tracks"][1]["name"], "B");

    QStringList many(257, guitarTrack("T"));
    EXPECT_EQ(importError(withTracks(many)), "Invalid GPIF track count");
    Gpif broken = withTracks({guitarTrack("A")});
    // The only track has identifier 0, so 5 leads nowhere; the import fails and names the
    // identifier instead of skipping it.
    broken.trackIdList = "5";
    EXPECT_EQ(importError(broken), "Broken GPIF Tracks reference: 5");
}

TEST(GpifTracks, PercussionChannelsAndPrograms)
{
    struct Case
    {
        const char* name;
        QString inner;
        bool percussion;
        int channel, effectChannel, program, port;
    };
    // Percussion is recognised by the table name, by primary channel 9 or by a drum kit type, and
    // then both channels are 9, whatever was given (3 in the first case). Out-of-range numbers are
    // brought to the nearest limit: channel 20 becomes 15, program 200 becomes 127, port 7 becomes
    // 4 and port -3 becomes 1. Without a secondary channel the effect channel equals the primary
    // one. Without a program a plain track gets 24. In the last case MidiConnection's 5 is used
    // although GeneralMidi stands before it, so "first" does not mean document order.
    const Case cases[] = {
        {"table", "<MidiConnection table=\"Percussion\"><PrimaryChannel>3</PrimaryChannel></MidiConnection>", true,
         9, 9, 0, 1},
        {"channel 9", "<GeneralMidi><PrimaryChannel>9</PrimaryChannel><Port>7</Port></GeneralMidi>", true, 9, 9, 0,
         4},
        {"drum kit", "<InstrumentSet><Type>drumKit</Type></InstrumentSet>", true, 9, 9, 0, 1},
        {"plain", "<MIDISettings><PrimaryChannel>20</PrimaryChannel><Port>-3</Port></MIDISettings>", false, 15, 15,
         24, 1},
        {"secondary", "<MidiConnection><PrimaryChannel>2</PrimaryChannel><SecondaryChannel>3</SecondaryChannel>"
                      "<Program>30</Program></MidiConnection>",
         false, 2, 3, 30, 1},
        {"sound program wins",
         "<MidiConnection><Program>30</Program></MidiConnection>"
         "<Sounds><Sound><MIDI><Program>200</Program><MSB>5</MSB></MIDI></Sound></Sounds>",
         false, 0, 0, 127, 1},
        {"first MIDI element only",
         "<GeneralMidi><PrimaryChannel>4</PrimaryChannel></GeneralMidi>"
         "<MidiConnection><PrimaryChannel>5</PrimaryChannel></MidiConnection>",
         false, 5, 5, 24, 1},
    };
    for (const Case& c : cases) {
        const json track = trackOf("<Name>T</Name>" + c.inner);
        EXPECT_EQ(track["isPercussionTrack"], c.percussion) << c.name;
        EXPECT_EQ(track["channel"]["channel"], c.channel) << c.name;
        EXPECT_EQ(track["channel"]["effectChannel"], c.effectChannel) << c.name;
        EXPECT_EQ(track["channel"]["instrument"], c.program) << c.name;
        EXPECT_EQ(track["port"], c.port) << c.name;
        // A percussion track without a tuning still gets six strings, all of pitch 0, and
        // tablature; an untuned track that is not percussion gets the same strings without
        // tablature.
        if (c.percussion) {
            EXPECT_EQ(track["strings"].size(), 6u) << c.name;
            EXPECT_EQ(track["strings"][0]["value"], 0) << c.name;
            EXPECT_EQ(track["settings"]["tablature"], true) << c.name;
        }
    }
    // The bank comes from the sound's MSB and is limited like the program: 200 becomes 127.
    EXPECT_EQ(trackOf("<Sounds><Sound><MIDI><MSB>200</MSB></MIDI></Sound></Sounds>")["channel"]["bank"], 127);
}

TEST(GpifTracks, PlaybackColourAndMixer)
{
    // Of the thirteen parameters the twelfth is the balance and the last the volume, each scaled
    // by 128: 0.5 gives 64 and 1 gives 128. Colour parts are limited to 0 to 255, so 300 and -5
    // become 255 and 0, and the fourth number changes none of the three.
    const json track = trackOf("<Name> Lead </Name><PlaybackState>Solo</PlaybackState><Color>300 -5 128 9</Color>"
                               "<RSE><ChannelStrip><Parameters>0 0 0 0 0 0 0 0 0 0 0 0.5 1</Parameters>"
                               "</ChannelStrip></RSE>");
    EXPECT_EQ(track["name"], "Lead");
    EXPECT_EQ(track["isSolo"], true);
    EXPECT_EQ(track["isMute"], false);
    EXPECT_EQ(track["color"]["r"], 255);
    EXPECT_EQ(track["color"]["g"], 0);
    EXPECT_EQ(track["color"]["b"], 128);
    EXPECT_EQ(track["channel"]["volume"], 128);
    EXPECT_EQ(track["channel"]["balance"], 64);

    // Two numbers are too few for a colour, so neither is used; red would otherwise be 1.
    // Parameters that are present but are not numbers fall back to volume 96 and balance 64.
    const json fallback = trackOf("<PlaybackState>Mute</PlaybackState><Color>1 2</Color>"
                                  "<RSE><ChannelStrip><Parameters>0 0 0 0 0 0 0 0 0 0 0 x y</Parameters>"
                                  "</ChannelStrip></RSE>");
    EXPECT_EQ(fallback["isMute"], true);
    EXPECT_EQ(fallback["color"]["r"], 255); // default colour kept
    EXPECT_EQ(fallback["channel"]["volume"], 96);
    EXPECT_EQ(fallback["channel"]["balance"], 64);

    // Twelve values leave no place for the volume, which then takes the default of 104, not the 96
    // given for an unreadable one.
    const json shortList = trackOf("<RSE><ChannelStrip><Parameters>1 1 1 1 1 1 1 1 1 1 1 1</Parameters>"
                                   "</ChannelStrip></RSE>");
    EXPECT_EQ(shortList["channel"]["volume"], 104);
}

TEST(GpifTracks, TuningCapoAndClef)
{
    const json guitar = trackOf(guitarTrack("G"));
    // GPIF lists pitches from the lowest string up, while the output starts with string 1, the
    // highest, so the order is reversed.
    const int expected[] = {64, 59, 55, 50, 45, 40};
    ASSERT_EQ(guitar["strings"].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(guitar["strings"][i]["number"], i + 1);
        EXPECT_EQ(guitar["strings"][i]["value"], expected[i]);
    }
    EXPECT_EQ(guitar["settings"]["tablature"], true);
    EXPECT_EQ(guitar["offset"], 0);
    EXPECT_EQ(guitar["clefTranspose"], 0);
    EXPECT_EQ(guitar["fretCount"], 24);

    const json untuned = trackOf("<Name>Voice</Name>");
    EXPECT_EQ(untuned["strings"].size(), 6u);
    EXPECT_EQ(untuned["strings"][5]["value"], 0);
    EXPECT_EQ(untuned["settings"]["tablature"], false);

    // A capo at fret 40 is limited to 36, whereas a bad tuning below refuses the whole import.
    EXPECT_EQ(trackOf(guitarTrack("G", {}, "40", "<Property name=\"CapoFret\"><Fret>40</Fret></Property>"))["offset"], 36);
    EXPECT_EQ(trackError(guitarTrack("G", {}, "40 40 40 40 40 40 40 40 40 40 40 40 40 40 40 40 40")),
              "GPIF tracks with more than sixteen strings cannot be opened");
    // 127 is the highest MIDI pitch, so 128 is the first value refused; text that is no number
    // gets the same message.
    EXPECT_EQ(trackError(guitarTrack("G", {}, "40 128")), "Invalid GPIF tuning pitch");
    EXPECT_EQ(trackError(guitarTrack("G", {}, "40 x")), "Invalid GPIF tuning pitch");
}

TEST(GpifTracks, StavesTuningAndCapoComeFromTheStaffFirst)
{
    Gpif g;
    g.track(guitarTrack("Bass", "<Staves><Staff>" +
                                    props("<Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property>"
                                          "<Property name=\"CapoFret\"><Fret>2</Fret></Property>") +
                                    "</Staff><Staff/></Staves>"));
    // The track has two staves, so the one master bar needs two references.
    g.masterBar({-1, -1});
    // Both staves are empty, so the merge keeps the first staff's strings.
    const json track = import(g)["song"]["tracks"][0];
    // Four strings show that the staff's own tuning was used and not the track's, and the first of
    // them is 43, the last pitch listed.
    EXPECT_EQ(track["strings"].size(), 4u);
    EXPECT_EQ(track["strings"][0]["value"], 43);
    EXPECT_EQ(track["offset"], 2);

    Gpif missing;
    // Two staves with a single bar reference: the counts differ, and the import is refused rather
    // than the second staff left empty.
    missing.track(guitarTrack("Bass", "<Staves><Staff/><Staff/></Staves>"));
    missing.masterBar({-1});
    EXPECT_EQ(importError(missing), "GPIF staff/bar references do not match");
}

TEST(GpifTracks, VoiceGroupsAndStavesGiveOutputTracksThatMerge)
{
    // A staff whose bar uses voice positions 0 to 3 gives two output tracks;
    // with the track count at its limit that shows as a refusal.
    Gpif g;
    for (int i = 0; i < 254; ++i)
        g.track(guitarTrack("Filler"));
    g.track(guitarTrack("Bass"));
    QList<int> bars(254, -1);
    const int rest = g.beat(g.rhythm("Whole"), {});
    // The third voice is at position 2, outside the first pair, which is what makes the bass need
    // a second output track. That gives 254 + 2 = 256 tracks before the merge, which is still
    // accepted, and the two become one again, leaving 255.
    bars << g.bar({g.voice({rest}), g.voice({rest}), g.voice({rest}), -1});
    g.masterBar(bars);
    EXPECT_EQ(import(g)["song"]["tracks"].size(), 255u);
    // With one more track before it, 255 tracks exist when the bass begins.
    g.track(guitarTrack("Extra"));
    // The extra track was added last and has identifier 255. Listing it first keeps the bass at
    // the end, so that 255 + 2 = 257 tracks would be needed and the limit is met before any merge.
    QStringList order{"255"};
    for (int i = 0; i < 255; ++i)
        order << QString::number(i);
    g.trackIdList = order.join(' ');
    // The master bar is already written as text, so the extra track's reference is put in front by
    // hand. Without it the references would be one short and the bass's bar would no longer line
    // up with the bass.
    g.masterBars[0].replace("<Bars>", "<Bars>-1 ");
    EXPECT_EQ(importError(g), "Too many imported tracks");
}

TEST(GpifTracks, ChordDiagrams)
{
    const QString collection = QStringLiteral("<Property name=\"ChordCollection\"><Items>"
              "<Item id=\"c1\" name=\"Am \"><Diagram baseFret=\"4\"><Fret string=\"0\" fret=\"1\"/>"
              "<Fret string=\"6\" fret=\"2\"/><Fret string=\"2\" fret=\"x\"/></Diagram></Item>"
              "<Item id=\"c2\"/>"
              "</Items></Property>"
              "<Property name=\"DiagramCollection\"><Items><Item id=\"c2\" name=\"D\"/></Items></Property>");
    Gpif g;
    g.track(guitarTrack("G", {}, "40 45 50 55 59 64", collection));
    const int r = g.rhythm("Whole");
    // Each chord has a voice of its own in the same bar, so voice 0 below is c1 and voice 1 is c2.
    g.masterBar({g.bar({g.voice({g.beat(r, {}, "<Chord>c1</Chord>")}), g.voice({g.beat(r, {}, "<Chord>c2</Chord>")})})});
    const json measure = import(g)["song"]["tracks"][0]["measures"][0];
    const json chord = measure["voices"][0]["beats"][0]["effect"]["chord"];
    EXPECT_EQ(chord["name"], "Am ");
    EXPECT_EQ(chord["show"], true);
    // The base fret counts from 0 and the first fret from 1, so 4 becomes 5.
    EXPECT_EQ(chord["firstFret"], 5);
    EXPECT_EQ(chord["length"], 6);
    // Diagram strings count from the lowest, the output from the highest, and the base fret is
    // added. String 0 with fret 1 lands at index 5 as 1 + 4 = 5; string 2 with the unreadable fret
    // "x" counts as fret 0 and lands at index 3 as 4. String 6 does not exist on six strings and
    // is dropped, and strings without a fret are -1.
    EXPECT_EQ(chord["strings"], json::array({-1, -1, -1, 4, -1, 5}));
    const json named = measure["voices"][1]["beats"][0]["effect"]["chord"];
    EXPECT_EQ(named["name"], "D"); // the diagram collection read later wins
    // This item has no diagram, so there is a name but nothing to show.
    EXPECT_EQ(named["show"], false);
}

TEST(GpifTracks, AStaffsChordsComeBeforeItsTracksAndTheLastItemOfAnIdentifierCounts)
{
    const QString trackChords = QStringLiteral(
        "<Property name=\"ChordCollection\"><Items>"
        "<Item id=\"a\" name=\"A early\"/><Item id=\"b\" name=\"B\"/>"
        "<Item id=\"a\" name=\"A late\">"
        "<Diagram baseFret=\"0\"><Fret string=\"5\" fret=\"3\"/></Diagram></Item>"
        "</Items></Property>"
        "<Property name=\"DiagramCollection\"><Items><Item id=\"b\" name=\"B diagram\"/></Items></Property>");
    // The first staff has four strings and a chord "a" of its own; the
    // second none.
    const QString staves = "<Staves><Staff>" +
                           props("<Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property>"
                                 "<Property name=\"ChordCollection\"><Items>"
                                 "<Item id=\"a\" name=\"A staff\"><Diagram baseFret=\"0\">"
                                 "<Fret string=\"3\" fret=\"2\"/></Diagram></Item></Items></Property>") +
                           "</Staff><Staff/></Staves>";
    Gpif g;
    g.track(guitarTrack("G", staves, "40 45 50 55 59 64", trackChords));
    const int r = g.rhythm("Half");
    // Makes a voice of two beats, the first naming chord "a" and the second chord "b", so that
    // both staves look up the same identifiers.
    auto voice = [&](int string) {
        return g.voice({g.beat(r, {g.note(fretNote(string, 0))}, "<Chord>a</Chord>"),
                        g.beat(r, {g.note(fretNote(string, 0))}, "<Chord>b</Chord>")});
    };
    g.masterBar({g.bar({voice(0)}), g.bar({voice(1)})});
    const json score = import(g);
    // This refers into score, which therefore has to be a named variable that outlives it. The two
    // staves merge into one track, so the first staff is voice 0 of the measure and the second is
    // voice 1.
    const json& voices = score["song"]["tracks"][0]["measures"][0]["voices"];
    const auto chord = [&voices](int staff, int beat) {
        return voices.at(staff).at("beats").at(beat).at("effect").at("chord");
    };
    EXPECT_EQ(chord(0, 0)["name"], "A staff");
    // The array is as long as the staff's tuning: string 3 of four is the highest and lands at
    // index 0.
    EXPECT_EQ(chord(0, 0)["strings"], json::array({2, -1, -1, -1}));
    // The staff has no "b" of its own, so the lookup goes on to the track's chords, where the
    // diagram collection replaces "B".
    EXPECT_EQ(chord(0, 1)["name"], "B diagram");
    EXPECT_EQ(chord(1, 0)["name"], "A late");
    // The second staff has no tuning and takes the track's six strings, so string 5 is now the one
    // at index 0.
    EXPECT_EQ(chord(1, 0)["strings"], json::array({3, -1, -1, -1, -1, -1}));
    EXPECT_EQ(chord(1, 1)["name"], "B diagram");
}

TEST(GpifTracks, BeatsWithoutAChordReferenceHaveNoChord)
{
    // A chord item without an id must not attach itself to every beat that
    // names no chord.
    const QString collection = QStringLiteral("<Property name=\"ChordCollection\"><Items>"
              "<Item name=\"E\"><Diagram baseFret=\"0\"><Fret string=\"0\" fret=\"0\"/></Diagram></Item>"
              "</Items></Property>");
    Gpif g;
    g.track(guitarTrack("G", {}, "40 45 50 55 59 64", collection));
    const int r = g.rhythm("Whole");
    g.masterBar({g.bar({g.voice({g.beat(r, {})})})});
    const json beat = import(g)["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0];
    // A missing reference and a missing id would both read as empty text and match; the chord has
    // to be null, not one named "E".
    EXPECT_TRUE(beat["effect"]["chord"].is_null());
}

TEST(GpifTracks, LyricsOfTheFirstTrackWithLyrics)
{
    const QString lyrics = "<Lyrics><Line><Text>one</Text><Offset>3</Offset></Line><Line><Text> </Text></Line>"
                           "<Line><Text>two</Text></Line><Line><Text>three</Text></Line><Line><Text>four</Text></Line>"
                           "<Line><Text>five</Text></Line><Line><Text>six</Text></Line></Lyrics>";
    Gpif g = withTracks({guitarTrack("None"), guitarTrack("A", lyrics),
                         guitarTrack("B", "<Lyrics><Line><Text>other</Text></Line></Lyrics>")});
    const json song = import(g)["song"];
    // The track choice counts from 1, so 2 is track "A"; the lyrics of "B" are not used.
    EXPECT_EQ(song["lyrics"]["trackChoice"], 2);
    // The blank second line is skipped without taking a place, and only five lines are kept, so
    // "six" is dropped.
    const char* texts[] = {"one", "two", "three", "four", "five"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(song["lyrics"]["lines"][i]["lyrics"], texts[i]) << i;
    // The offset counts from 0 and the starting measure from 1: 3 becomes 4, and a line without an
    // offset starts at 1.
    EXPECT_EQ(song["lyrics"]["lines"][0]["startingMeasure"], 4);
    EXPECT_EQ(song["lyrics"]["lines"][1]["startingMeasure"], 1);
}
