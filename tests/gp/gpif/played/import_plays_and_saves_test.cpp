// Seventh-generation files that open must play each track with its own sound
// and save as GP5 with verification.

#include "gp/gpif/gpif_fixture.h"

#include "compile_score.h"
#include "library.h"
#include "sequence.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

using namespace fixture;
namespace midi = zoza::midi;

namespace {

QString midiTrack(const QString& name, int port, int primary, int secondary, int program, bool drums = false)
{
    return QStringLiteral("<Name>%1</Name><MidiConnection%6><Port>%2</Port><PrimaryChannel>%3</PrimaryChannel>"
                          "<SecondaryChannel>%4</SecondaryChannel><Program>%5</Program></MidiConnection>"
                          "<Properties><Property name=\"Tuning\"><Pitches>40 45 50 55 59 64</Pitches></Property>"
                          "</Properties>")
        .arg(name)
        .arg(port)
        .arg(primary)
        .arg(secondary)
        .arg(program)
        .arg(drums ? QStringLiteral(" table=\"Percussion\"") : QString());
}

// One bar in which every track plays a whole note.
Gpif tracksPlaying(const QStringList& trackXml)
{
    Gpif g;
    QList<int> bars;
    const int whole = g.rhythm("Whole");
    for (const QString& track : trackXml) {
        g.track(track);
        bars << g.bar({g.voice({g.beat(whole, {g.note(fretNote(2, 3))})})});
    }
    g.masterBar(bars);
    return g;
}

struct Sound
{
    int port = -1;
    int channel = -1;
    std::set<int> programs;
};

// Per track, the port and MIDI channel its notes play on and the programs
// chosen there.
std::vector<Sound> soundsOf(const json& document)
{
    json copy = document;
    const midi::Sequence sequence = midi::buildSequence(zoza::compileScore(std::move(copy)), false);
    std::map<std::pair<int, int>, std::set<int>> programs;
    for (const midi::Event& e : sequence.events) {
        if ((midi::messageStatus(e.message) & 0xF0) == 0xC0)
            programs[{midi::messagePort(e.message), midi::messageStatus(e.message) & 0x0F}].insert(
                midi::messageData1(e.message));
    }
    std::vector<Sound> sounds(document["song"]["tracks"].size());
    for (const midi::Event& e : sequence.events) {
        if ((midi::messageStatus(e.message) & 0xF0) != 0x90 || midi::messageData2(e.message) == 0 || e.source < 0)
            continue;
        Sound& sound = sounds.at(std::size_t(e.source));
        sound.port = midi::messagePort(e.message);
        sound.channel = midi::messageStatus(e.message) & 0x0F;
        sound.programs = programs[{sound.port, sound.channel}];
    }
    return sounds;
}

// The tick and message of every note-on and note-off the document plays.
std::vector<std::array<long long, 2>> noteEvents(const json& document)
{
    json copy = document;
    const midi::Sequence sequence = midi::buildSequence(zoza::compileScore(std::move(copy)), false);
    std::vector<std::array<long long, 2>> events;
    for (const midi::Event& e : sequence.events)
        if ((midi::messageStatus(e.message) & 0xE0) == 0x80)
            events.push_back({e.tick, (long long)e.message});
    return events;
}

std::string savedError(const json& document)
{
    QTemporaryDir dir;
    json report;
    try {
        zoza::gp::saveFile(document, dir.filePath("saved.gp5"), QString(), &report);
    } catch (const std::exception& e) {
        return std::string(e.what()) + "\n" + report.dump();
    }
    return "<saved>";
}

} // namespace

TEST(ImportPlaysAndSaves, TracksOnOneChannelWithOtherSoundsGetChannelsOfTheirOwn)
{
    // A guitar on its own channels, then a piano and a bass that the file puts
    // on one port and channel 15 with programs 0 and 32.
    const json document = zoza::gp::decode(zipOf(tracksPlaying({midiTrack("Guitar", 0, 0, 1, 24),
                                                                 midiTrack("Piano", 0, 15, 15, 0),
                                                                 midiTrack("Bass", 0, 15, 15, 32)})
                                                     .xml()));
    EXPECT_FALSE(document.contains("importNotices"));
    const std::vector<Sound> sounds = soundsOf(document);
    const int programs[] = {24, 0, 32};
    std::set<std::pair<int, int>> places;
    for (std::size_t t = 0; t < sounds.size(); ++t) {
        EXPECT_EQ(sounds[t].programs, std::set<int>{programs[t]}) << "track " << t;
        EXPECT_TRUE(places.insert({sounds[t].port, sounds[t].channel}).second) << "track " << t;
    }
    // The piano keeps the file's channel; the bass moves to the first free pair of its port.
    const json& tracks = document["song"]["tracks"];
    EXPECT_EQ(tracks[1]["channel"]["channel"], 15);
    EXPECT_EQ(tracks[2]["port"], 1);
    EXPECT_EQ(tracks[2]["channel"]["channel"], 2);
    EXPECT_EQ(tracks[2]["channel"]["effectChannel"], 3);
    EXPECT_EQ(savedError(document), "<saved>");

    // On another port the same channel numbers play apart but would share one
    // channel record of a GP5 file: the organ keeps its port and MIDI channels
    // and takes that port's own record numbers.
    const json ports = zoza::gp::decode(
        zipOf(tracksPlaying({midiTrack("Guitar", 0, 0, 1, 24), midiTrack("Organ", 1, 0, 1, 16)}).xml()));
    EXPECT_EQ(ports["song"]["tracks"][1]["port"], 2);
    EXPECT_EQ(ports["song"]["tracks"][1]["channel"]["channel"], 16);
    EXPECT_EQ(ports["song"]["tracks"][1]["channel"]["effectChannel"], 17);
    EXPECT_EQ(soundsOf(ports)[1].channel, 0);
    EXPECT_EQ(soundsOf(ports)[1].programs, std::set<int>{16});
    EXPECT_EQ(savedError(ports), "<saved>");

    // Tracks of one sound may share their channels.
    const json same = zoza::gp::decode(
        zipOf(tracksPlaying({midiTrack("Left", 0, 4, 5, 24), midiTrack("Right", 0, 4, 5, 24)}).xml()));
    EXPECT_EQ(same["song"]["tracks"][1]["channel"], same["song"]["tracks"][0]["channel"]);
    EXPECT_EQ(savedError(same), "<saved>");
}

TEST(ImportPlaysAndSaves, DrumKitsMoveToTheDrumChannelOfAnotherPortUntilNoneIsLeft)
{
    QStringList kits;
    for (int program = 0; program < 5; ++program)
        kits << midiTrack(QStringLiteral("Kit %1").arg(program), 0, 9, 9, program, true);
    const json document = zoza::gp::decode(zipOf(tracksPlaying(kits).xml()));
    const json& tracks = document["song"]["tracks"];
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(tracks[t]["port"], t + 1);
        EXPECT_EQ(tracks[t]["channel"]["channel"], t * 16 + 9);
    }
    EXPECT_EQ(tracks[4]["port"], 1);
    EXPECT_EQ(tracks[4]["channel"]["channel"], 9);
    EXPECT_EQ(document["importNotices"],
              json::array({"A track shares its MIDI channel with a track of another sound and no free channel was "
                           "left for it: both play with one channel's sound, and saving as GP5 needs them on "
                           "channels of their own."}));
}

TEST(ImportPlaysAndSaves, TieAfterAGraceNoteContinuesTheFretItIsTiedFrom)
{
    // String 3 (GPIF string 3 of six): fret 5, then in the next bar an on-beat
    // grace note at fret 7 before a tie destination without a fret of its own,
    // bent by three points of value 1.
    Gpif g;
    g.track(midiTrack("Guitar", 0, 0, 1, 24));
    const int whole = g.rhythm("Whole");
    const int grace = g.rhythm("32nd");
    const QString bend = QStringLiteral(
        "<Property name=\"Bended\"><Enable/></Property>"
        "<Property name=\"BendOriginValue\"><Float>25</Float></Property>"
        "<Property name=\"BendMiddleValue\"><Float>25</Float></Property>"
        "<Property name=\"BendDestinationValue\"><Float>25</Float></Property>");
    const int tied = g.note("<Properties><Property name=\"String\"><String>3</String></Property>" + bend +
                            "</Properties><Tie origin=\"false\" destination=\"true\"/>");
    g.masterBar({g.bar({g.voice({g.beat(whole, {g.note(fretNote(3, 5, {}, "<Tie origin=\"true\"/>"))})})})});
    g.masterBar({g.bar({g.voice({g.beat(grace, {g.note(fretNote(3, 7))}, "<GraceNotes>OnBeat</GraceNotes>"),
                                 g.beat(whole, {tied})})})});
    const json document = zoza::gp::decode(zipOf(g.xml()));

    const json& note = document["song"]["tracks"][0]["measures"][1]["voices"][0]["beats"][0]["notes"][0];
    EXPECT_EQ(note["string"], 3);
    EXPECT_EQ(note["type"]["value"], 2);
    EXPECT_EQ(note["value"], 5);
    EXPECT_EQ(note["effect"]["grace"]["fret"], 7);
    EXPECT_EQ(note["effect"]["grace"]["isOnBeat"], true);
    ASSERT_EQ(note["effect"]["bend"]["points"].size(), 3u);
    for (const json& point : note["effect"]["bend"]["points"])
        EXPECT_EQ(point["value"], 1);
    EXPECT_EQ(soundsOf(document)[0].programs, std::set<int>{24});
    EXPECT_EQ(savedError(document), "<saved>");
}

TEST(ImportPlaysAndSaves, ATieFromABeforeBeatGraceNoteContinuesTheFretItIsTiedFrom)
{
    // String 3: fret 5; in the next bar a grace note before the beat at fret
    // 7 with a bend, tied into its main note, which names fret 7 itself. A
    // tied note continues the previous note of its string, and so does GP5.
    Gpif g;
    g.track(midiTrack("Guitar", 0, 0, 1, 24));
    const int whole = g.rhythm("Whole");
    const int grace = g.rhythm("32nd");
    const QString bend = QStringLiteral(
        "<Property name=\"Bended\"><Enable/></Property>"
        "<Property name=\"BendOriginValue\"><Float>0</Float></Property>"
        "<Property name=\"BendDestinationValue\"><Float>50</Float></Property>");
    g.masterBar({g.bar({g.voice({g.beat(whole, {g.note(fretNote(3, 5))})})})});
    g.masterBar({g.bar({g.voice({g.beat(grace, {g.note(fretNote(3, 7, bend, "<Tie origin=\"true\"/>"))},
                                        "<GraceNotes>BeforeBeat</GraceNotes>"),
                                 g.beat(whole, {g.note(fretNote(3, 7, {}, "<Tie origin=\"false\" destination=\"true\"/>"))})})})});
    const json document = zoza::gp::decode(zipOf(g.xml()));

    const json& note = document["song"]["tracks"][0]["measures"][1]["voices"][0]["beats"][0]["notes"][0];
    EXPECT_EQ(note["string"], 3);
    EXPECT_EQ(note["type"]["value"], 2);
    EXPECT_EQ(note["value"], 5);
    EXPECT_EQ(note["effect"]["grace"]["fret"], 7);
    EXPECT_EQ(note["effect"]["grace"]["isOnBeat"], false);
    EXPECT_EQ(savedError(document), "<saved>");

    // It sounds as the import did when the note kept fret 7, and as the saved
    // file does.
    json keptFret = document;
    keptFret["song"]["tracks"][0]["measures"][1]["voices"][0]["beats"][0]["notes"][0]["value"] = 7;
    const std::vector<std::array<long long, 2>> heard = noteEvents(document);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(noteEvents(keptFret), heard);
    QTemporaryDir dir;
    zoza::gp::saveFile(document, dir.filePath("saved.gp5"), QString(), nullptr);
    EXPECT_EQ(noteEvents(zoza::gp::readFile(dir.filePath("saved.gp5"))), heard);
}
