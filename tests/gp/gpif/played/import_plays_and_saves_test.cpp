// Seventh-generation files that open must play each track with its own sound
// and save as GP5 with verification.

#include "gp/gpif/gpif_fixture.h"

#include "compile_score.h"
#include "library.h"
#include "sequence.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
