// A score goes out through the playback sequence, the export transforms and
// the writer, comes back through the reader and the conversion, and must keep
// its bars, beats, notes and tempo.

#include "export_transforms.h"
#include "midi_reader.h"
#include "midi_to_score.h"
#include "midi_writer.h"
#include "sequence.h"
#include "bar_edit.h"
#include "compile_score.h"
#include "new_score.h"
#include "timeline.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zoza::midiImport;
using json = zoza::Json;

namespace {

const std::vector<int> kStandard{64, 59, 55, 50, 45, 40};
const std::vector<int> kDrumStrings(6, 0);

MidiTrack fixtureTrack(const char* name, int channel, std::vector<std::array<int, 4>> notes)
{
    MidiTrack t;
    t.name = name;
    t.channel = channel;
    for (const auto& n : notes)
        t.notes.push_back({n[0], n[1], n[2], n[3], channel, int(t.notes.size())});
    return t;
}

ImportTrackSettings settingsFor(bool import, std::vector<int> tuning, int channel, int program)
{
    ImportTrackSettings s;
    s.import = import;
    s.tuning = std::move(tuning);
    s.channel = channel;
    s.effectChannel = channel;
    s.program = program;
    return s;
}

// The parts of a document that the round trip must keep.
json essentials(const json& doc)
{
    json out;
    out["tempo"] = doc["song"]["tempo"];
    for (const json& header : doc["song"]["measureHeaders"])
        out["bars"].push_back({header["start"], header["timeSignature"]["numerator"],
                               header["timeSignature"]["denominator"]["value"]});
    for (const json& track : doc["song"]["tracks"]) {
        json t;
        t["drum"] = track["isPercussionTrack"];
        for (const json& measure : track["measures"])
            for (const json& beat : measure["voices"][0]["beats"]) {
                json notes = json::array();
                for (const json& note : beat["notes"])
                    notes.push_back({note["string"], note["value"], note["type"]["value"], note["velocity"]});
                const json& mix = beat["effect"]["mixTableChange"];
                t["beats"].push_back({beat["start"], beat["duration"]["value"], beat["duration"]["isDotted"],
                                      beat["status"]["value"], notes,
                                      mix.is_object() ? mix["tempo"]["value"] : json()});
            }
        out["tracks"].push_back(t);
    }
    return out;
}

} // namespace

TEST(MidiRoundTrip, ScoreSequenceFileScore)
{
    // The fixture: a guitar line with a chord, a tie over the bar line and a
    // rest, and a drum pattern; 100 bpm, then 140 from bar 2.
    MidiFile source;
    source.tempos = {{0, 100}, {3840, 140}};
    source.tracks.push_back(fixtureTrack("Gtr", 0, {{0, 960, 64, 100},
                                                    {960, 1920, 60, 80},
                                                    {960, 1920, 55, 80},
                                                    {1920, 2400, 47, 120},
                                                    {2400, 4800, 52, 60},
                                                    {5760, 7680, 40, 30}}));
    source.tracks.push_back(fixtureTrack("Drums", 9, {{0, 240, 36, 110},
                                                      {0, 240, 42, 90},
                                                      {960, 1200, 38, 100},
                                                      {1920, 2160, 42, 90},
                                                      {3840, 4080, 49, 127}}));
    const json original = midiToScore(source, {settingsFor(true, kStandard, 0, 25), settingsFor(true, kDrumStrings, 9, 0)},
                                      240, 240, zoza::newScoreDocument());

    const zoza::Score score = zoza::compileScore(json(original));
    zoza::midi::Sequence sequence = zoza::midi::buildSequence(score, false);
    const std::vector<zoza::midiExport::TrackExportFlags> flags(score.tracks.size());
    const std::vector<int> origins = zoza::midiExport::splitByProgram(sequence, score, flags);
    zoza::midiExport::selectExportTracks(sequence, origins, std::vector<bool>(score.tracks.size(), true));
    zoza::midiExport::exportTempoMap(sequence, score, true);

    QTemporaryDir dir;
    const QString path = dir.filePath("round trip.mid");
    zoza::midi::writeMidiFile(sequence, path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const MidiFile read = readMidiFile(file.readAll());

    ASSERT_EQ(read.tracks.size(), 3u);
    EXPECT_EQ(read.tracks[0].name, "Tempo");
    EXPECT_TRUE(read.tracks[0].notes.empty());
    EXPECT_EQ(read.tracks[1].name, "Zororo");
    EXPECT_EQ(read.tracks[1].program, 25);
    EXPECT_EQ(read.tracks[2].channel, 9);
    ASSERT_EQ(read.tracks[1].notes.size(), source.tracks[0].notes.size());
    ASSERT_EQ(read.tracks[2].notes.size(), source.tracks[1].notes.size());
    for (size_t i = 0; i < read.tracks[1].notes.size(); ++i)
        EXPECT_EQ(read.tracks[1].notes[i].pitch, source.tracks[0].notes[i].pitch) << i;

    const json back = midiToScore(read,
                                  {settingsFor(false, {}, 0, 0), settingsFor(true, kStandard, 0, 25),
                                   settingsFor(true, kDrumStrings, 9, 0)},
                                  240, 240, zoza::newScoreDocument());
    const json expected = essentials(original);
    ASSERT_EQ(expected["tempo"], 100);
    ASSERT_EQ(expected["bars"].size(), 2u);
    ASSERT_EQ(expected["tracks"][0]["beats"].size(), 7u);
    ASSERT_EQ(expected["tracks"][0]["beats"][4][5], 140); // the tempo change on bar 2's first beat
    ASSERT_EQ(expected["tracks"][0]["beats"][4][4][0][2], 2); // tied over the bar line
    EXPECT_EQ(essentials(back), expected);
    EXPECT_NO_THROW(zoza::compileScore(json(back)));
}

TEST(MidiRoundTrip, TimeSignaturesReadBackAsTheyWereWritten)
{
    // Bar 1 in 4/4, bar 2 in the signature under test. A MIDI file holds only
    // whole notes down to 32nds as denominators; another signature is written
    // as the one of the same bar length, or the export is refused.
    struct Case {
        int numerator;
        int denominator;
        int writtenNumerator; // 0: refused
        int writtenDenominator;
    };
    const Case cases[] = {
        {6, 8, 6, 8},      {7, 16, 7, 16},   {1, 1, 1, 1},     {3, 2, 3, 2},      {5, 32, 5, 32},
        {128, 4, 128, 4},  {128, 32, 128, 32}, {4, 64, 2, 32}, {8, 128, 2, 32},   {128, 64, 64, 32},
        {3, 3, 4, 4},      {6, 6, 8, 8},     {9, 12, 12, 16},  {5, 10, 8, 16},    {96, 3, 128, 4},
        {7, 6, 0, 0},      {5, 12, 0, 0},    {1, 7, 0, 0},     {3, 64, 0, 0},     {100, 3, 0, 0},
        {1, 128, 0, 0},
    };
    for (const Case& c : cases) {
        json document = zoza::newScoreDocument();
        zoza::insertBars(document, 1, 0, true);
        zoza::setTimeSignature(document, 1, 1, c.numerator, c.denominator);
        const zoza::Score score = zoza::compileScore(std::move(document));
        zoza::midi::Sequence sequence = zoza::midi::buildSequence(score, false);
        const std::string label = std::to_string(c.numerator) + "/" + std::to_string(c.denominator);
        if (c.writtenNumerator == 0) {
            try {
                zoza::midiExport::exportTempoMap(sequence, score, false);
                ADD_FAILURE() << label << " was exported";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Bar 2 is in " + label + ", which a MIDI file cannot hold: MIDI time signatures count "
                          "whole, half, quarter, eighth, 16th or 32nd notes, and none of them gives this bar's "
                          "length. Change the time signature before exporting.");
            }
            continue;
        }
        zoza::midiExport::exportTempoMap(sequence, score, false);
        const MidiFile read = readMidiFile(zoza::midi::encodeMidiFile(sequence));
        ASSERT_EQ(read.timeSignatures.size(), 2u) << label;
        EXPECT_EQ(read.timeSignatures[0].numerator, 4) << label;
        EXPECT_EQ(read.timeSignatures[0].denominator, 4) << label;
        EXPECT_EQ(read.timeSignatures[1].tick, 3840) << label;
        EXPECT_EQ(read.timeSignatures[1].numerator, c.writtenNumerator) << label;
        EXPECT_EQ(read.timeSignatures[1].denominator, c.writtenDenominator) << label;
        // The bar lines fall where the score has them.
        EXPECT_EQ(c.writtenNumerator * 3840 / c.writtenDenominator, score.tracks[0].bars[1].length) << label;
    }
}
