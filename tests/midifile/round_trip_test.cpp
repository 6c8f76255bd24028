// A score goes out through the playback sequence, the export transforms and
// the writer, comes back through the reader and the conversion, and must keep
// its bars, beats, notes and tempo.

#include "export_transforms.h"
#include "midi_export.h"
#include "midi_reader.h"
#include "midi_to_score.h"
#include "midi_writer.h"
#include "sequence.h"
#include "bar_edit.h"
#include "compile_score.h"
#include "new_score.h"
#include "timeline.h"
#include "score/compile_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>

using namespace zoza::midiImport;
using json = zoza::Json;

namespace {

// Highest string first: string number n is entry n - 1, so an open string 1 sounds 64.
const std::vector<int> kStandard{64, 59, 55, 50, 45, 40};
// With every string at 0 the fret of a drum note is its pitch: 36 is stored as value 36.
const std::vector<int> kDrumStrings(6, 0);

// Each row is start, end, pitch, velocity, in ticks from the start of the file at 960 a quarter.
// The last field of a note is its position in the list, read before the note is added, so the
// first one gets 0.
MidiTrack fixtureTrack(const char* name, int channel, std::vector<std::array<int, 4>> notes)
{
    MidiTrack t;
    t.name = name;
    t.channel = channel;
    for (const auto& n : notes)
        t.notes.push_back({n[0], n[1], n[2], n[3], channel, int(t.notes.size())});
    return t;
}

// The effect channel is set to the main channel; fields not named here, such as the port and the
// octave shift, keep their defaults.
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
    // Positions matter to the checks that index into the result. A beat is [start, value, dotted,
    // status, notes, tempo change], a note [string, fret, type, velocity]. Names, colours and
    // tuplets are left out, so a difference in those goes unnoticed here.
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
                // Starts as an empty array, so a rest compares as a beat with no notes rather than
                // as null.
                json notes = json::array();
                for (const json& note : beat["notes"])
                    notes.push_back({note["string"], note["value"], note["type"]["value"], note["velocity"]});
                // The entry is null on beats without a change, and a null then stands in the
                // tempo's place, which keeps the row at six entries.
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
    // 3,840 is the length of the first 4/4 bar, so the second tempo falls on the bar line and
    // lands on the first beat of bar 2.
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
    // The comparison starts from this converted score, not from the raw notes: the conversion has
    // already put velocities on its own steps, so the second pass should find nothing left to
    // round.
    const json original = midiToScore(source, {settingsFor(true, kStandard, 0, 25), settingsFor(true, kDrumStrings, 9, 0)},
                                      240, 240, zoza::newScoreDocument());

    // Compiles a copy, as the original document is needed again for the comparison at the end.
    const zoza::Score score = zoza::compileScore(json(original));
    zoza::midi::Sequence sequence = zoza::midi::buildSequence(score, false);
    const std::vector<zoza::midiExport::TrackExportFlags> flags(score.tracks.size());
    // The split returns the origins that the track selection takes, so it has to run first. Each
    // step changes the same sequence in place, and the file is written from what the last one
    // leaves.
    const std::vector<int> origins = zoza::midiExport::splitByProgram(sequence, score, flags);
    zoza::midiExport::selectExportTracks(sequence, origins, std::vector<bool>(score.tracks.size(), true));
    zoza::midiExport::exportTempoMap(sequence, score, true);

    QTemporaryDir dir;
    const QString path = dir.filePath("round trip.mid");
    zoza::midi::writeMidiFile(sequence, path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const MidiFile read = readMidiFile(file.readAll());

    // The tempo track comes first in the file, which shifts the guitar to 1 and the drums to 2.
    ASSERT_EQ(read.tracks.size(), 3u);
    EXPECT_EQ(read.tracks[0].name, "Tempo");
    EXPECT_TRUE(read.tracks[0].notes.empty());
    // The first conversion kept the name of the template track instead of taking "Gtr" from the
    // source, so the template's name is what was exported.
    EXPECT_EQ(read.tracks[1].name, "Zororo");
    EXPECT_EQ(read.tracks[1].program, 25);
    EXPECT_EQ(read.tracks[2].channel, 9);
    ASSERT_EQ(read.tracks[1].notes.size(), source.tracks[0].notes.size());
    ASSERT_EQ(read.tracks[2].notes.size(), source.tracks[1].notes.size());
    // Compared by position, so the two chord notes at tick 960 must also come back in their order,
    // 60 before 55.
    for (size_t i = 0; i < read.tracks[1].notes.size(); ++i)
        EXPECT_EQ(read.tracks[1].notes[i].pitch, source.tracks[0].notes[i].pitch) << i;

    // The settings run parallel to the tracks of the file. The tempo track has no notes and is
    // switched off, so the result has two tracks again, like the original.
    const json back = midiToScore(read,
                                  {settingsFor(false, {}, 0, 0), settingsFor(true, kStandard, 0, 25),
                                   settingsFor(true, kDrumStrings, 9, 0)},
                                  240, 240, zoza::newScoreDocument());
    // Pins down the expected side first. Both sides come from the same conversion, so without
    // these checks a tie or tempo change missing from both would still compare equal.
    const json expected = essentials(original);
    ASSERT_EQ(expected["tempo"], 100);
    ASSERT_EQ(expected["bars"].size(), 2u);
    // Bar 1 has a quarter, the chord, an eighth and a dotted quarter up to the bar line; bar 2 has
    // the tied quarter, a quarter rest and a half. That makes seven, and index 4 is the first beat
    // of bar 2.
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
    // as the one of the same bar length or, without one, as its numerator
    // over the next power of two up to 32, and reported.
    struct Case {
        int numerator;
        int denominator;
        int writtenNumerator;
        int writtenDenominator;
        bool exact; // the written bar has the score bar's length
    };
    // Two cases worked out: 9/12 lasts 9 * 320 = 2,880 ticks, which is 12 sixteenths, so 12/16 is
    // exact. 7/6 lasts 4,480 ticks, which is no whole number of 32nds (120 ticks each), so it
    // keeps its 7 over the next power of two, 8.
    const Case cases[] = {
        {6, 8, 6, 8, true},       {7, 16, 7, 16, true},     {1, 1, 1, 1, true},     {3, 2, 3, 2, true},
        {5, 32, 5, 32, true},     {128, 4, 128, 4, true},   {128, 32, 128, 32, true}, {4, 64, 2, 32, true},
        {8, 128, 2, 32, true},    {128, 64, 64, 32, true},  {3, 3, 4, 4, true},     {6, 6, 8, 8, true},
        {9, 12, 12, 16, true},    {5, 10, 8, 16, true},     {96, 3, 128, 4, true},  {7, 6, 7, 8, false},
        {5, 12, 5, 16, false},    {1, 7, 1, 8, false},      {3, 64, 3, 32, false},  {100, 3, 100, 4, false},
        {1, 128, 1, 32, false},
    };
    for (const Case& c : cases) {
        json document = zoza::newScoreDocument();
        zoza::insertBars(document, 1, 0, true);
        zoza::setTimeSignature(document, 1, 1, c.numerator, c.denominator);
        const zoza::Score score = zoza::compileScore(std::move(document));
        zoza::midi::Sequence sequence = zoza::midi::buildSequence(score, false);
        const std::string label = std::to_string(c.numerator) + "/" + std::to_string(c.denominator);
        // Has to come before the encoding below, which takes its time signatures from the
        // sequence. The bars it could not write at their true length are returned.
        const std::vector<zoza::midiExport::InexactMeter> inexact =
            zoza::midiExport::exportTempoMap(sequence, score, false);
        const MidiFile read = readMidiFile(zoza::midi::encodeMidiFile(sequence));
        // Two entries even for 3/3, which is written as 4/4 just like the bar before it: the
        // change is kept although the written numbers repeat.
        ASSERT_EQ(read.timeSignatures.size(), 2u) << label;
        EXPECT_EQ(read.timeSignatures[0].numerator, 4) << label;
        EXPECT_EQ(read.timeSignatures[0].denominator, 4) << label;
        EXPECT_EQ(read.timeSignatures[1].tick, 3840) << label;
        EXPECT_EQ(read.timeSignatures[1].numerator, c.writtenNumerator) << label;
        EXPECT_EQ(read.timeSignatures[1].denominator, c.writtenDenominator) << label;
        // Exact: the bar lines fall where the score has them. Else the bar is reported.
        EXPECT_EQ(c.writtenNumerator * 3840 / c.writtenDenominator == score.tracks[0].bars[1].length, c.exact)
            << label;
        if (c.exact) {
            EXPECT_TRUE(inexact.empty()) << label;
        } else {
            ASSERT_EQ(inexact.size(), 1u) << label;
            // Bars are counted from 0 here, so 1 is the second bar.
            EXPECT_EQ(inexact[0].bar, 1) << label;
            EXPECT_EQ(inexact[0].writtenNumerator, c.writtenNumerator) << label;
            EXPECT_EQ(inexact[0].writtenDenominator, c.writtenDenominator) << label;
        }
    }
}

TEST(MidiRoundTrip, BarsInMetersAFileCannotHoldKeepEveryNoteAtItsTick)
{
    // 4/4, 7/6 (seven quarter triplets), 5/12 (five eighth triplets) twice,
    // 4/4; one note per beat, each a semitone above the one before.
    json document = fixtures::document(5, 1);
    struct Bar {
        int numerator, denominator, value, beats;
    };
    const Bar bars[] = {{4, 4, 4, 4}, {7, 6, 4, 7}, {5, 12, 8, 5}, {5, 12, 8, 5}, {4, 4, 4, 4}};
    json& song = document["song"];
    int fret = 0;
    for (size_t b = 0; b < std::size(bars); ++b) {
        song["measureHeaders"][b]["timeSignature"]["numerator"] = bars[b].numerator;
        song["measureHeaders"][b]["timeSignature"]["denominator"]["value"] = bars[b].denominator;
        // Denominators 6 and 12 are the ones divisible by 3 here. Three notes in the time of two
        // make a quarter 640 ticks and an eighth 320, so seven and five of them fill their bars
        // exactly.
        const bool triplet = bars[b].denominator % 3 == 0;
        json beats = json::array();
        for (int i = 0; i < bars[b].beats; ++i) {
            json beat = fixtures::beat(fixtures::duration(bars[b].value, false, triplet ? 3 : 1, triplet ? 2 : 1));
            // The fret runs on over the bars, from 0 to 24, so each note has its own pitch and a
            // lost or swapped one shows up in the comparison.
            beat["notes"].push_back(fixtures::note(3, fret++));
            beats.push_back(beat);
        }
        song["tracks"][0]["measures"][b]["voices"][0]["beats"] = beats;
    }
    // The signatures were written straight into the headers, which changes the bar lengths and
    // with them where later bars start.
    zoza::recomputeTimeline(document);
    const zoza::Score score = zoza::compileScore(std::move(document));
    // 7 * 640 and 5 * 320 ticks. If these fail, the score was built wrongly and the comparisons
    // below would say nothing about the export.
    ASSERT_EQ(score.tracks[0].bars[1].length, 4480);
    ASSERT_EQ(score.tracks[0].bars[2].length, 1600);

    std::vector<zoza::midiExport::InexactMeter> inexact;
    const zoza::midi::Sequence sequence = zoza::midiExport::exportSequence(
        score, {true}, std::vector<zoza::midiExport::TrackExportFlags>(1), nullptr, false, false, &inexact);
    const MidiFile read = readMidiFile(zoza::midi::encodeMidiFile(sequence));

    // Every note where the score has it, as long as it is there.
    std::vector<std::array<int, 3>> expected; // start, end, pitch
    // Score ticks do not begin at 0, file ticks do; the start of the first bar is taken off to
    // compare them.
    const long long origin = score.tracks[0].bars[0].start;
    for (const zoza::Bar& bar : score.tracks[0].bars)
        for (const zoza::Beat& beat : bar.beats)
            for (const zoza::Note& note : beat.notes)
                expected.push_back({int(beat.start - origin), int(beat.start - origin + beat.durationTicks),
                                    score.tracks[0].tuning[size_t(note.string - 1)] + note.fret});
    ASSERT_EQ(expected.size(), 4u + 7u + 5u + 5u + 4u);
    ASSERT_EQ(read.tracks.size(), 2u); // the tempo track and the guitar
    std::vector<std::array<int, 3>> got;
    for (const Note& note : read.tracks[1].notes)
        got.push_back({note.start, note.end, note.pitch});
    EXPECT_EQ(got, expected);

    // The signatures as written: 7/6 as 7/8 and 5/12 as 5/16, once for both
    // 5/12 bars, each at its bar's first tick.
    std::vector<std::array<int, 3>> signatures;
    for (const TimeSignatureChange& change : read.timeSignatures)
        signatures.push_back({change.tick, change.numerator, change.denominator});
    // The changes stand at the true bar starts, not where the written meters would put them: 7/8
    // lasts 3,360 ticks, yet the next change comes 4,480 later. The two 5/12 bars together take
    // 3,200.
    EXPECT_EQ(signatures, (std::vector<std::array<int, 3>>{
                              {0, 4, 4}, {3840, 7, 8}, {3840 + 4480, 5, 16}, {3840 + 4480 + 3200, 4, 4}}));

    // One entry for each inexact bar, although the file holds a single 5/16 for two of them. The
    // notice joins those two as "bars 3-4" and counts bars from 1.
    ASSERT_EQ(inexact.size(), 3u);
    EXPECT_EQ(zoza::midiExport::inexactMeterNotice(inexact),
              "A MIDI file cannot hold every time signature of this score exactly. Bar 2 is in 7/6, written as "
              "7/8; bars 3-4 are in 5/12, written as 5/16. Every note keeps its time; other programs may draw "
              "these bar lines elsewhere.");
}
