// The whole MIDI export chain on a fixture score, read back by our own
// reader: guitar velocities and octave, the drum map with its unmapped
// track, track selection and markers.

#include "midi_export.h"

#include "compile_score.h"
#include "midi_reader.h"
#include "midi_to_score.h"
#include "midi_writer.h"
#include "new_score.h"
#include "sequence.h"

#include <gtest/gtest.h>

using namespace zoza::midiImport;

namespace {

MidiTrack line(const char* name, int channel, std::vector<std::array<int, 3>> notes)
{
    MidiTrack t;
    t.name = name;
    t.channel = channel;
    for (const auto& n : notes)
        t.notes.push_back({n[0], n[1], n[2], 90, channel, int(t.notes.size())});
    return t;
}

ImportTrackSettings take(std::vector<int> tuning, int channel, int program)
{
    ImportTrackSettings s;
    s.import = true;
    s.tuning = std::move(tuning);
    s.channel = s.effectChannel = channel;
    s.program = program;
    return s;
}

// A guitar playing four quarter notes (the second palm-muted, the third a
// pinch harmonic, the fourth a ghost note) over a drum track of kick and
// hi-hat; bar 1 carries the marker "Intro".
zoza::Score fixtureScore()
{
    MidiFile file;
    file.tracks.push_back(line("Gtr", 0, {{0, 960, 64}, {960, 1920, 52}, {1920, 2880, 57}, {2880, 3840, 59}}));
    file.tracks.push_back(line("Drums", 9, {{0, 480, 36}, {0, 480, 42}, {1920, 2400, 36}}));
    const zoza::Json doc = midiToScore(file, {take({64, 59, 55, 50, 45, 40}, 0, 25), take(std::vector<int>(6, 0), 9, 0)},
                                       240, 240, zoza::newScoreDocument());
    zoza::Score score = zoza::compileScore(zoza::Json(doc));
    score.tracks[0].name = "Gtr";
    score.tracks[1].name = "Drums";
    std::vector<zoza::Note*> notes;
    for (zoza::Beat& beat : score.tracks[0].bars[0].beats)
        for (zoza::Note& note : beat.notes)
            notes.push_back(&note);
    EXPECT_EQ(notes.size(), 4u);
    notes[1]->palmMute = true;
    notes[2]->harmonicType = zoza::HarmonicType::Pinch;
    notes[2]->palmMute = true;
    notes[3]->ghostNote = true;
    for (zoza::Track& track : score.tracks) {
        track.bars[0].hasMarker = true;
        track.bars[0].markerTitle = "Intro";
    }
    return score;
}

MidiFile exportAndRead(const zoza::Score& score, std::vector<bool> ticks,
                       std::vector<zoza::midiExport::TrackExportFlags> flags,
                       const zoza::midiExport::DrumMap* map, bool splitUnmapped, bool markers)
{
    const zoza::midi::Sequence sequence =
        zoza::midiExport::exportSequence(score, ticks, flags, map, splitUnmapped, markers);
    return readMidiFile(zoza::midi::encodeMidiFile(sequence));
}

std::vector<std::array<int, 2>> pitchesAndVelocities(const MidiTrack& track)
{
    std::vector<std::array<int, 2>> out;
    for (const Note& note : track.notes)
        out.push_back({note.pitch, note.velocity});
    return out;
}

} // namespace

TEST(MidiExport, OptionsShapeTheWrittenFile)
{
    const zoza::Score score = fixtureScore();
    zoza::midiExport::DrumMap kickToAcoustic;
    kickToAcoustic.mapped[36] = true;
    kickToAcoustic.target[36] = 35;
    kickToAcoustic.count = 1;

    const MidiFile all = exportAndRead(score, {true, true}, {{true, false, false}, {}}, &kickToAcoustic, true, true);
    ASSERT_EQ(all.tracks.size(), 4u);
    EXPECT_EQ(all.tracks[1].name, "Gtr");
    // An octave up; 110 plain, 40 palm-muted, 127 for the pinch harmonic
    // (palm mute or not, at its written pitch), the ghost note at full 110.
    EXPECT_EQ(pitchesAndVelocities(all.tracks[1]),
              (std::vector<std::array<int, 2>>{{76, 110}, {64, 40}, {69, 127}, {71, 110}}));
    EXPECT_EQ(all.tracks[2].name, "Drums");
    EXPECT_EQ(all.tracks[3].name, "Drums (Unmapped)");
    std::vector<int> mapped;
    for (const Note& note : all.tracks[2].notes)
        mapped.push_back(note.pitch);
    EXPECT_EQ(mapped, (std::vector<int>{35, 35}));
    ASSERT_EQ(all.tracks[3].notes.size(), 1u);
    EXPECT_EQ(all.tracks[3].notes[0].pitch, 42);

    // Without the guitar flag the notes keep their pitch; without a map (or
    // with "General MIDI") the drums stay in one track; unticked tracks go.
    const MidiFile plain = exportAndRead(score, {true, false}, {{}, {}}, nullptr, true, false);
    ASSERT_EQ(plain.tracks.size(), 2u);
    EXPECT_EQ(plain.tracks[1].name, "Gtr");
    EXPECT_EQ(plain.tracks[1].notes[0].pitch, 64);
    EXPECT_NE(plain.tracks[1].notes[0].velocity, 110);

    const MidiFile drumsOnly = exportAndRead(score, {false, true}, {{true, false, false}, {}}, nullptr, false, true);
    ASSERT_EQ(drumsOnly.tracks.size(), 2u);
    EXPECT_EQ(drumsOnly.tracks[1].name, "Drums");
    EXPECT_EQ(drumsOnly.tracks[1].notes.size(), 3u);
}
