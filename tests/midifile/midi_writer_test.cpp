/*
 * Checks the MIDI writer byte by byte, then once more through the importer's reader. Most tests
 * fill a Sequence, encode it in memory and cut the image into its track chunks, so that an
 * expectation covers a chunk from its first delta time to End of Track. Refusals are compared by
 * their exception message. The tests that write to disk use a temporary folder: a refused sequence
 * must leave an existing file alone, and a written song must come back with its notes, tempos and
 * meter.
 */
#include "midi_reader.h"
#include "midi_writer.h"
#include "sequence.h"

#include "midi_bytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace zoza::midi;
using miditest::bytes;

namespace {

Event event(long long tick, int status, int a, int b, int source = 0, int port = 0)
{
    return Event{tick, shortMessage(status, a, b, port), 0, source};
}

// The data of every track chunk of a file image.
std::vector<QByteArray> chunksOf(const QByteArray& file)
{
    std::vector<QByteArray> chunks;
    qsizetype pos = 14;
    while (pos + 8 <= file.size()) {
        EXPECT_EQ(file.mid(pos, 4), "MTrk");
        // The length is big-endian. Each char goes through uint8_t first, as a signed char of 0x80
        // or more would otherwise extend its sign into the higher bytes.
        const auto length = qsizetype((uint8_t(file[pos + 4]) << 24) | (uint8_t(file[pos + 5]) << 16) |
                                      (uint8_t(file[pos + 6]) << 8) | uint8_t(file[pos + 7]));
        chunks.push_back(file.mid(pos + 8, length));
        pos += 8 + length;
    }
    // Catches stray bytes behind the last chunk and a length that points beyond the end, which
    // mid() would quietly shorten.
    EXPECT_EQ(pos, file.size());
    return chunks;
}

std::string errorOf(const Sequence& sequence)
{
    try {
        encodeMidiFile(sequence);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// Without its delta time, which differs from test to test and has to be written in front.
const QByteArray endOfTrack = bytes({0xFF, 0x2F, 0x00});

} // namespace

TEST(MidiWriter, EmptySequenceIsFormat0WithOnlyEndOfTrack)
{
    Sequence sequence;
    sequence.endTick = 3840;
    const QByteArray file = encodeMidiFile(sequence);
    EXPECT_EQ(file.left(14), "MThd" + bytes({0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0}));
    const auto chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 1u);
    // 3,840 is 30 * 128 + 0, so the delta takes two bytes: 0x80 | 30 = 0x9E, then 0x00.
    EXPECT_EQ(chunks[0], bytes({0x9E, 0x00}) + endOfTrack);
}

TEST(MidiWriter, Format1SplitsEventsByTrackBehindAConductor)
{
    Sequence sequence;
    sequence.trackNames = {"Gtr", "Bass \xC3\xA9"};
    sequence.events = {
        event(0, 0xB0, 7, 100, SourceNone), event(0, 0xC5, 40, 0, 1),       event(0, 0x93, 64, 100, 0),
        event(0, 0x93, 64, 0, 0),           event(480, 0x90, 60, 90, 0, 2), event(960, 0x80, 60, 0, 0, 2),
        event(960, 0xB1, 10, 64, 7), // beyond the names: conductor
    };
    sequence.tempoPoints = {{0, 120}, {1920, 3}};
    sequence.metaEvents = {{0, 0x58, {4, 2, 24, 8}}};
    sequence.endTick = 1920;

    const QByteArray file = encodeMidiFile(sequence);
    EXPECT_EQ(file.mid(8, 6), bytes({0, 1, 0, 3, 0x03, 0xC0}));
    const auto chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 3u);
    // Conductor: name, meta item before tempo before the set-up event, the
    // foreign-source event, the second tempo, the end.
    EXPECT_EQ(chunks[0], bytes({0, 0xFF, 0x03, 5}) + "Tempo" + bytes({0, 0xFF, 0x58, 4, 4, 2, 24, 8}) +
                             bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}) + bytes({0, 0xB0, 7, 100}) +
                             bytes({0x87, 0x40, 0xB1, 10, 64}) +
                             bytes({0x87, 0x40, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF}) + bytes({0}) + endOfTrack);
    // Track 1: no running status, a port change announced once.
    EXPECT_EQ(chunks[1], bytes({0, 0xFF, 0x03, 3}) + "Gtr" + bytes({0, 0x93, 64, 100, 0, 0x93, 64, 0}) +
                             bytes({0x83, 0x60, 0xFF, 0x21, 1, 2, 0, 0x90, 60, 90}) +
                             bytes({0x83, 0x60, 0x80, 60, 0}) + bytes({0x87, 0x40}) + endOfTrack);
    // Track 2: UTF-8 name unchanged; a program change carries one data byte.
    EXPECT_EQ(chunks[2], bytes({0, 0xFF, 0x03, 7}) + "Bass \xC3\xA9" + bytes({0, 0xC5, 40}) +
                             bytes({0x8F, 0x00}) + endOfTrack);
}

TEST(MidiWriter, TempoEncodingAndDeltaLengths)
{
    // Stored as 60,000,000 / bpm microseconds: 120 gives 500,000 = 0x07A120. A bpm of 0 gets the
    // longest value, and 2,000,000,000, which would come to 0, is raised to 1.
    const struct {
        int bpm;
        QByteArray micros;
    } tempos[] = {{120, bytes({0x07, 0xA1, 0x20})}, {3, bytes({0xFF, 0xFF, 0xFF})},
                  {1, bytes({0xFF, 0xFF, 0xFF})},   {0, bytes({0xFF, 0xFF, 0xFF})},
                  {60000000, bytes({0, 0, 1})},     {2000000000, bytes({0, 0, 1})}};
    for (const auto& t : tempos) {
        Sequence s;
        s.tempoPoints = {{0, t.bpm}};
        EXPECT_EQ(chunksOf(encodeMidiFile(s))[0],
                  bytes({0, 0xFF, 0x51, 3}) + t.micros + bytes({0}) + endOfTrack)
            << t.bpm;
    }
    // The edges of the variable-length code: 127 is the last one-byte value, 128 the first with
    // two bytes, 0x0FFFFFFF the last that four bytes of seven bits hold.
    const struct {
        long long delta;
        QByteArray encoded;
    } deltas[] = {
        {127, bytes({0x7F})}, {128, bytes({0x81, 0})}, {0x0FFFFFFF, bytes({0xFF, 0xFF, 0xFF, 0x7F})}};
    for (const auto& d : deltas) {
        Sequence s;
        s.events = {event(d.delta, 0x90, 60, 1)};
        s.endTick = 0; // earlier than the last event: End of Track follows at once
        EXPECT_EQ(chunksOf(encodeMidiFile(s))[0], d.encoded + bytes({0x90, 60, 1, 0}) + endOfTrack);
    }
}

TEST(MidiWriter, RefusesWhatAFileCannotHoldWithoutTouchingTheTarget)
{
    Sequence negative;
    negative.events = {event(-1, 0x90, 60, 1)};
    EXPECT_EQ(errorOf(negative), "Unsorted MIDI metadata.");
    Sequence unsorted;
    unsorted.metaEvents = {{10, 6, {}}, {5, 6, {}}};
    EXPECT_EQ(errorOf(unsorted), "Unsorted MIDI metadata.");
    Sequence farApart;
    farApart.events = {event(1, 0x90, 60, 1), event(1 + 0x10000000LL, 0x80, 60, 0)};
    EXPECT_EQ(errorOf(farApart), "MIDI delta time exceeds file limit");
    Sequence lateEnd;
    lateEnd.endTick = 0x10000000LL;
    EXPECT_EQ(errorOf(lateEnd), "MIDI delta time exceeds file limit");
    Sequence tooMany;
    // The conductor adds a track: 65,535 names need 65,536, one beyond the header's 16-bit count.
    // With one name fewer the count just fits.
    tooMany.trackNames.assign(65535, "t");
    EXPECT_EQ(errorOf(tooMany), "Too many tracks for a MIDI file.");
    tooMany.trackNames.pop_back();
    EXPECT_EQ(chunksOf(encodeMidiFile(tooMany)).size(), 65535u);

    QTemporaryDir dir;
    const std::filesystem::path target = dir.filePath("kept.mid").toStdString();
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the refused write.
    std::ofstream(target) << "previous";
    EXPECT_THROW(writeMidiFile(negative, target), std::runtime_error);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "previous");

    try {
        writeMidiFile(Sequence{}, dir.filePath("missing/folder/x.mid").toStdString());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Could not write MIDI file: " + qt_error_string(ENOENT));
    }
}

TEST(MidiWriter, WrittenFileReadsBack)
{
    Sequence sequence;
    sequence.trackNames = {"Lead", "Drums"};
    sequence.events = {
        event(0, 0xC0, 29, 0, 0),    event(0, 0x90, 64, 100, 0), event(0, 0x99, 36, 120, 1),
        event(480, 0x89, 36, 0, 1),  event(960, 0x80, 64, 0, 0), event(960, 0x90, 67, 80, 0),
        event(2880, 0x80, 67, 0, 0),
    };
    sequence.tempoPoints = {{0, 120}, {1920, 90}};
    // The meter's second byte is an exponent of two: 3 stands for 8, so this is 6/8.
    sequence.metaEvents = {{0, 0x58, {6, 3, 24, 8}}, {0, 0x06, {'I', 'n'}}};
    sequence.endTick = 2880;

    QTemporaryDir dir;
    const QString path = dir.filePath("song.mid");
    writeMidiFile(sequence, path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const zoza::midiImport::MidiFile read = zoza::midiImport::readMidiFile(file.readAll());

    // The conductor comes back as track 0, so source n of the sequence is track n + 1 here.
    ASSERT_EQ(read.tracks.size(), 3u);
    EXPECT_EQ(read.tracks[0].name, "Tempo");
    EXPECT_TRUE(read.tracks[0].notes.empty());
    EXPECT_EQ(read.tracks[1].name, "Lead");
    EXPECT_EQ(read.tracks[1].program, 29);
    ASSERT_EQ(read.tracks[1].notes.size(), 2u);
    EXPECT_EQ(read.tracks[1].notes[1].start, 960);
    EXPECT_EQ(read.tracks[1].notes[1].end, 2880);
    EXPECT_EQ(read.tracks[1].notes[1].pitch, 67);
    EXPECT_EQ(read.tracks[1].notes[1].velocity, 80);
    EXPECT_EQ(read.tracks[2].name, "Drums");
    EXPECT_EQ(read.tracks[2].channel, 9);
    ASSERT_EQ(read.tempos.size(), 2u);
    EXPECT_EQ(read.tempos[1].tick, 1920);
    EXPECT_EQ(read.tempos[1].bpm, 90);
    ASSERT_EQ(read.timeSignatures.size(), 1u);
    EXPECT_EQ(read.timeSignatures[0].denominator, 8);
    EXPECT_EQ(read.length, 2880);
}
