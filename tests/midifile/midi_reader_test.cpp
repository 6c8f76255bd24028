/*
 * Feeds byte strings, mostly built with miditest, to readMidiFile and checks the returned MidiFile
 * or the failure it throws. Expected times are in ticks of 960 per quarter note, whatever division
 * the file uses. Most tests use division 960, where file ticks and result ticks are the same
 * number, so the sums of the deltas can be compared directly with the expected starts and ends.
 * Each test builds its own input, so no state passes from one to another.
 */
#include "midi_reader.h"

#include "midi_bytes.h"
#include "read_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace zoza::midiImport;
using miditest::Track;

namespace {

// Returns the message so that a test can compare it in one line. A file that reads without error
// gives a text that matches no expected message, so a missing refusal fails the comparison.
// Exceptions not derived from std::runtime_error pass through to the test framework.
std::string errorOf(const QByteArray& bytes)
{
    try {
        readMidiFile(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// Wraps a single chunk in a file. With the default division, the deltas in the test are already
// result ticks.
MidiFile readOne(const Track& track, int division = 960, int format = 1)
{
    return readMidiFile(miditest::file(format, division, {track}));
}

} // namespace

// Division 480 doubles every file tick. The second note starts at file tick 480 and ends at 1440,
// which become 960 and 2880; the tempo change at 1920 becomes 3840.
TEST(MidiReader, Format1ConductorAndNoteChunk)
{
    Track conductor;
    conductor.name("Song").tempo(0, 500000).timeSignature(0, 3, 2).tempo(1920, 600000).end();
    Track notes;
    notes.name("Lead").program(0, 2, 25).on(0, 2, 64, 90).off(480, 2, 64).on(0, 2, 67, 80).off(960, 2, 67).end(100);
    const MidiFile f = readMidiFile(miditest::file(1, 480, {conductor, notes}));

    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0].name, "Song");
    // A chunk without notes still becomes a track, with channel 0 although it has no channel
    // event.
    EXPECT_TRUE(f.tracks[0].notes.empty());
    EXPECT_EQ(f.tracks[0].channel, 0);
    EXPECT_EQ(f.tracks[1].name, "Lead");
    EXPECT_EQ(f.tracks[1].channel, 2);
    EXPECT_EQ(f.tracks[1].program, 25);
    ASSERT_EQ(f.tracks[1].notes.size(), 2u);
    const Note& a = f.tracks[1].notes[0];
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.end, 960);
    EXPECT_EQ(a.pitch, 64);
    EXPECT_EQ(a.velocity, 90);
    EXPECT_EQ(a.channel, 2);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(f.tracks[1].notes[1].start, 960);
    EXPECT_EQ(f.tracks[1].notes[1].end, 2880);
    EXPECT_EQ(f.tracks[1].notes[1].index, 1);

    ASSERT_EQ(f.tempos.size(), 2u);
    EXPECT_EQ(f.tempos[0].tick, 0);
    // Tempo is stored in the file as microseconds per quarter note: 60,000,000 / 500,000 = 120,
    // and 600,000 gives 100.
    EXPECT_EQ(f.tempos[0].bpm, 120);
    EXPECT_EQ(f.tempos[1].tick, 3840);
    EXPECT_EQ(f.tempos[1].bpm, 100);
    ASSERT_EQ(f.timeSignatures.size(), 1u);
    EXPECT_EQ(f.timeSignatures[0].numerator, 3);
    // The file holds the denominator as a power of two, so exponent 2 means 4.
    EXPECT_EQ(f.timeSignatures[0].denominator, 4);
    // The conductor's last event (tick 3840) outlasts the notes' chunk (3080).
    EXPECT_EQ(f.length, 3840);
}

// Each refusal says its kind besides its message: the file is empty, cut
// short, not a MIDI file, uses what cannot be imported, is too large, or is
// damaged inside (a track chunk, whose length the file gives, that does not
// read).
TEST(MidiReader, RefusesBadFilesWithTheirMessagesAndKinds)
{
    using miditest::bigEndian;
    using miditest::bytes;
    using Kind = zoza::ReadFailureKind;
    // The smallest complete chunk, holding only an end event. Cases with a bad header field put it
    // after the header, so the refusal comes from that field and not from a missing chunk.
    const QByteArray goodChunk = miditest::chunk(Track().end().data);
    const struct {
        const char* label;
        QByteArray data;
        std::string message;
        // The same message can come with different kinds: data ending inside a track chunk is
        // Damaged, while a file ending before its header or announced chunk is complete is
        // CutShort. Both fields therefore have to be checked.
        Kind kind;
    } cases[] = {
        {"empty", {}, "Truncated MIDI event.", Kind::Empty},
        {"too short", "MTh", "Truncated MIDI event.", Kind::CutShort},
        {"wrong magic", "RIFF....", "Not a Standard MIDI File.", Kind::NotAScore},
        {"header cut in length", "MThd\0\0", "Unexpected end of MIDI data.", Kind::CutShort},
        {"header length 5", "MThd" + bigEndian(5, 4) + bytes({0, 1, 0, 1, 1}), "Invalid MIDI header.",
         Kind::Damaged},
        {"header length 1025", "MThd" + bigEndian(1025, 4), "Invalid MIDI header.", Kind::Damaged},
        {"header cut in fields", "MThd" + bigEndian(6, 4) + bytes({0, 1, 0}), "Unexpected end of MIDI data.",
         Kind::CutShort},
        {"header extension missing", "MThd" + bigEndian(8, 4) + bytes({0, 1, 0, 1, 1, 0xE0, 0}),
         "Truncated MIDI event.", Kind::CutShort},
        {"format 2", miditest::header(2, 1, 960) + goodChunk,
         "Independent format-2 MIDI sequences are not supported. Save as MIDI format 0 or 1.",
         Kind::Unsupported},
        {"division 0", miditest::header(1, 1, 0) + goodChunk,
         "This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing.",
         Kind::Unsupported},
        {"SMPTE division", miditest::header(1, 1, 0xE728) + goodChunk,
         "This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing.",
         Kind::Unsupported},
        {"no tracks", miditest::header(1, 0, 960), "Invalid MIDI track count.", Kind::Damaged},
        {"1025 tracks", miditest::header(1, 1025, 960) + goodChunk, "Invalid MIDI track count.",
         Kind::Damaged},
        {"chunk missing", miditest::header(1, 2, 960) + goodChunk, "Truncated MIDI event.", Kind::CutShort},
        {"other chunk type", miditest::header(1, 1, 960) + "XFIH" + bigEndian(0, 4),
         "Missing MIDI track chunk.", Kind::Damaged},
        {"chunk length cut", miditest::header(1, 1, 960) + "MTrk" + bytes({0, 0}),
         "Unexpected end of MIDI data.", Kind::CutShort},
        {"chunk longer than file",
         miditest::header(1, 1, 960) + "MTrk" + bigEndian(10, 4) + bytes({0, 0xFF, 0x2F, 0}),
         "Truncated MIDI event.", Kind::CutShort},
        {"chunk length bit 31",
         miditest::header(1, 1, 960) + "MTrk" + bigEndian(0x80000004u, 4) + bytes({0, 0xFF, 0x2F, 0}),
         "Truncated MIDI event.", Kind::CutShort},
        {"five-byte delta",
         miditest::file(1, 960, {Track().raw(bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}))}),
         "Invalid MIDI variable-length value.", Kind::Damaged},
        {"delta cut", miditest::file(1, 960, {Track().raw(bytes({0x81}))}), "Unexpected end of MIDI data.",
         Kind::Damaged},
        {"status cut", miditest::file(1, 960, {Track().raw(bytes({0x00}))}), "Unexpected end of MIDI data.",
         Kind::Damaged},
        {"data byte cut", miditest::file(1, 960, {Track().raw(bytes({0x00, 0x90, 60}))}),
         "Unexpected end of MIDI data.", Kind::Damaged},
        {"running status without event", miditest::file(1, 960, {Track().raw(bytes({0x00, 60, 100}))}),
         "MIDI running status has no preceding channel event.", Kind::Damaged},
        {"running status after SysEx",
         miditest::file(1, 960, {Track().on(0, 0, 60).raw(bytes({0, 0xF0, 1, 0xF7, 0, 62, 100}))}),
         "MIDI running status has no preceding channel event.", Kind::Damaged},
        {"SysEx past chunk", miditest::file(1, 960, {Track().raw(bytes({0, 0xF0, 5, 1, 2}))}),
         "Truncated MIDI event.", Kind::Damaged},
        {"meta past chunk", miditest::file(1, 960, {Track().raw(bytes({0, 0xFF, 0x03, 9, 'a'}))}),
         "Truncated MIDI event.", Kind::Damaged},
        {"meta type cut", miditest::file(1, 960, {Track().raw(bytes({0, 0xFF}))}),
         "Unexpected end of MIDI data.", Kind::Damaged},
        {"system common", miditest::file(1, 960, {Track().raw(bytes({0, 0xF2, 0, 0}))}),
         "Unsupported system event in MIDI track.", Kind::Damaged},
        {"realtime byte", miditest::file(1, 960, {Track().raw(bytes({0, 0xF8}))}),
         "Unsupported system event in MIDI track.", Kind::Damaged},
        {"channel data with bit 7", miditest::file(1, 960, {Track().raw(bytes({0, 0x90, 60, 0x80}))}),
         "Invalid MIDI channel data.", Kind::Damaged},
        {"time signature 4/64", miditest::file(1, 960, {Track().timeSignature(0, 4, 6)}),
         "MIDI time signature is outside the supported denominator range (1-32).", Kind::Unsupported},
        {"time signature 0/4", miditest::file(1, 960, {Track().timeSignature(0, 0, 2)}),
         "MIDI time signature is outside the supported denominator range (1-32).", Kind::Damaged},
        {"time signature 129/4", miditest::file(1, 960, {Track().timeSignature(0, 129, 2)}),
         "MIDI time signature is outside the supported numerator range (1-128).", Kind::Unsupported},
        {"time signature 200/4", miditest::file(1, 960, {Track().timeSignature(0, 200, 2)}),
         "MIDI time signature is outside the supported numerator range (1-128).", Kind::Unsupported},
        {"timeline too long", miditest::file(1, 1, {Track().event(0x0FFFFFFF, {0x90, 60, 1})}),
         "MIDI timeline is too long.", Kind::TooLarge},
    };
    for (const auto& c : cases) {
        // Names the case in the failure output, since all cases share the same assertions.
        SCOPED_TRACE(c.label);
        try {
            readMidiFile(c.data);
            // Not fatal, so the remaining cases still run after one file is wrongly accepted.
            ADD_FAILURE() << "read";
        } catch (const zoza::ReadFailure& failure) {
            // The message is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(failure.what(), c.message);
            EXPECT_EQ(failure.kind(), c.kind);
        }
    }

    // Too big before anything else is looked at.
    EXPECT_EQ(errorOf(QByteArray(33554433, 'x')), "MIDI file exceeds 32 MB.");
}

// The limit comes from 32-bit ticks: 2,236,962 * 960 = 2,147,483,520 still fits below
// 2,147,483,647, but one more quarter would not.
TEST(MidiReader, TimelineLimitAndTrackCountLimitAreInclusive)
{
    // At division 1 the last allowed file tick is 2,236,962 quarters.
    Track t;
    // A text event with no content is enough to be refused: the limit applies to the timeline, not
    // just to notes.
    t.event(0x0FFFFFFF, {0xFF, 0x01, 0}); // 268,435,455 > limit at division 1...
    EXPECT_EQ(errorOf(miditest::file(1, 1, {t})), "MIDI timeline is too long.");
    Track ok;
    // The note has no note off and starts at the last allowed tick, so its usual minimum length of
    // a quarter does not fit and it gets one tick.
    ok.event(2236962, {0x90, 60, 100}).end();
    const MidiFile f = readMidiFile(miditest::file(1, 1, {ok}));
    EXPECT_EQ(f.tracks[0].notes.at(0).start, 2147483520);
    EXPECT_EQ(f.tracks[0].notes.at(0).end, 2147483521); // start + 960 would overflow

    // 1024 is the largest accepted count; the table of refusals above holds the case of 1025. Each
    // chunk is empty but for its end event and still counts as a track.
    std::vector<Track> many(1024);
    for (Track& each : many)
        each.end();
    EXPECT_EQ(readMidiFile(miditest::file(1, 960, many)).tracks.size(), 1024u);
}

TEST(MidiReader, TicksRoundToTheNearest960thOfAQuarter)
{
    Track t;
    // The deltas add up to file ticks 1 and 2.
    t.on(1, 0, 60).off(1, 0, 60).end();
    MidiFile f = readOne(t, 100);
    EXPECT_EQ(f.tracks[0].notes[0].start, 10);
    // The absolute position is rounded, not each delta: 2 * 960 / 100 = 19.2 gives 19, whereas
    // adding two rounded deltas of 9.6 would give 20. Rounding deltas would let the error grow
    // along the track.
    EXPECT_EQ(f.tracks[0].notes[0].end, 19);
    f = readOne(t, 1920);
    EXPECT_EQ(f.tracks[0].notes[0].start, 1); // 0.5 rounds up
    // File tick 2 lands on tick 1 too; the note still lasts one tick.
    EXPECT_EQ(f.tracks[0].notes[0].end, 2);
}

TEST(MidiReader, RunningStatusSysExAndIgnoredMessages)
{
    Track t;
    // The ignored messages differ in their number of data bytes: 0xA0 and 0xE0 take two, 0xD0
    // takes one. If the reader skipped the wrong number, the following bytes would be read as
    // deltas or statuses and the last note off would be lost or misplaced. That note off has its
    // own status byte, which it needs because SysEx cancels running status.
    t.on(0, 0, 60, 100)
        .raw(miditest::bytes({0, 62, 101}))             // running note on
        .raw(miditest::bytes({0x60, 60, 0}))            // running note on, velocity 0 = off
        .raw(miditest::bytes({0, 0xF0, 3, 1, 2, 0xF7})) // SysEx
        .raw(miditest::bytes({0, 0xF7, 1, 5}))          // SysEx continuation
        .raw(miditest::bytes({0, 0xA0, 62, 5, 0, 0xD0, 7, 0, 0xE0, 0, 64}))
        .raw(miditest::bytes({0, 0xB0, 7, 100, 0, 0xFF, 0x7F, 2, 1, 2}))
        .off(0x20, 0, 62)
        .end();
    const MidiFile f = readOne(t);
    // The velocity-0 message must close pitch 60 and not count as a third note.
    ASSERT_EQ(f.tracks[0].notes.size(), 2u);
    EXPECT_EQ(f.tracks[0].notes[0].pitch, 60);
    EXPECT_EQ(f.tracks[0].notes[0].end, 0x60 * 1);
    EXPECT_EQ(f.tracks[0].notes[1].pitch, 62);
    EXPECT_EQ(f.tracks[0].notes[1].velocity, 101);
    // 0x60 + 0x20 = 0x80; the skipped messages all have delta 0 and add no time.
    EXPECT_EQ(f.tracks[0].notes[1].end, 0x80);
}

// Without an end event the chunk's length alone bounds the track; with one, reading stops there
// even if the chunk goes on.
TEST(MidiReader, EndOfTrackIsOptionalAndEndsTheChunk)
{
    Track noEnd;
    noEnd.on(0, 0, 60).off(960, 0, 60);
    EXPECT_EQ(readOne(noEnd).tracks[0].notes.size(), 1u);

    Track garbageAfterEnd;
    // The chunk's length includes these bytes. Read as an event they would start with a delta of
    // more than four bytes, which is refused, so the test passes only if they are left unread.
    garbageAfterEnd.on(0, 0, 60).off(960, 0, 60).end().raw(miditest::bytes({0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0x81}));
    const MidiFile f = readOne(garbageAfterEnd);
    EXPECT_EQ(f.tracks[0].notes.size(), 1u);
    EXPECT_EQ(f.length, 960);
}

TEST(MidiReader, NotePairingPedalAndUnclosedNotes)
{
    // Same key twice: first off closes first on.
    Track fifo;
    // The events fall at ticks 0, 100, 200 and 300. The velocities tell the two notes apart:
    // closing the latest note first would give the end 200 to velocity 20.
    fifo.on(0, 0, 60, 10).on(100, 0, 60, 20).off(100, 0, 60).off(100, 0, 60).end();
    MidiFile f = readOne(fifo);
    ASSERT_EQ(f.tracks[0].notes.size(), 2u);
    EXPECT_EQ(f.tracks[0].notes[0].velocity, 10);
    EXPECT_EQ(f.tracks[0].notes[0].end, 200);
    EXPECT_EQ(f.tracks[0].notes[1].velocity, 20);
    EXPECT_EQ(f.tracks[0].notes[1].end, 300);

    // Note on then velocity-0 note on at the same tick: at least one tick long.
    Track zero;
    zero.on(0, 0, 60).on(0, 0, 60, 0).end();
    EXPECT_EQ(readOne(zero).tracks[0].notes.at(0).end, 1);

    // The pedal holds a released note until it goes up; a note still held
    // when the chunk ends stops at the chunk's last event.
    Track pedal;
    // The first note is released at 480 but held until the pedal rises at 960. The pedal then goes
    // down again with value 100, so down does not require 127. The second note is released at 1440
    // and, with the pedal still down, lasts until the end event at 2400.
    pedal.control(0, 0, 64, 127).on(0, 0, 60).off(480, 0, 60).control(480, 0, 64, 0)
        .control(0, 0, 64, 100).on(0, 0, 62).off(480, 0, 62).end(960);
    f = readOne(pedal);
    ASSERT_EQ(f.tracks[0].notes.size(), 2u);
    EXPECT_EQ(f.tracks[0].notes[0].end, 960);
    EXPECT_EQ(f.tracks[0].notes[1].start, 960);
    EXPECT_EQ(f.tracks[0].notes[1].end, 2400);

    // Without a note off: the later of a quarter note and the chunk's end.
    Track open;
    // Pitch 64 closes at tick 100, while 60 stays open until the chunk ends at 100 + 4000 = 4100.
    open.on(0, 0, 60).on(0, 0, 64).off(100, 0, 64).end(4000);
    f = readOne(open);
    ASSERT_EQ(f.tracks[0].notes.size(), 2u);
    // Equal starts keep the order in which the notes were closed.
    EXPECT_EQ(f.tracks[0].notes[0].pitch, 64);
    EXPECT_EQ(f.tracks[0].notes[0].end, 100);
    EXPECT_EQ(f.tracks[0].notes[1].pitch, 60);
    EXPECT_EQ(f.tracks[0].notes[1].end, 4100);
    Track shortOpen;
    // The chunk ends at tick 10, before a full quarter has passed, so the note's end is 960.
    shortOpen.on(0, 0, 60).end(10);
    EXPECT_EQ(readOne(shortOpen).tracks[0].notes.at(0).end, 960);
}

// Format 0 gives one track per channel. Format 1 keeps channels 0 and 1 of a chunk together and
// splits off channel 9, the drum channel of General MIDI. The same events are read both ways to
// show the difference.
TEST(MidiReader, ChannelsBecomeTracksByFormat)
{
    Track t;
    t.program(0, 0, 25).program(0, 1, 25).program(0, 0, 40)
        .on(0, 0, 60).on(0, 1, 64).on(0, 9, 36).off(480, 0, 60).off(0, 1, 64).off(0, 9, 36).end();

    const MidiFile format0 = readMidiFile(miditest::file(0, 960, {t}));
    ASSERT_EQ(format0.tracks.size(), 3u);
    // Names count channels from 1, while the channel field counts from 0.
    EXPECT_EQ(format0.tracks[0].name, QString::fromUtf8("Track 1 \u2014 Ch 1"));
    EXPECT_EQ(format0.tracks[1].name, QString::fromUtf8("Track 1 \u2014 Ch 2"));
    EXPECT_EQ(format0.tracks[2].name, QString::fromUtf8("Track 1 \u2014 Ch 10"));
    EXPECT_EQ(format0.tracks[2].channel, 9);
    EXPECT_EQ(format0.tracks[0].program, 25); // the second program change is ignored

    Track named = t;
    // The name has to go in front: t already ends with its end event, and anything after that is
    // ignored. Its own delta is 0, so the later events keep their times.
    named.data.prepend(miditest::bytes({0, 0xFF, 0x03, 3, 'G', 't', 'r'}));
    const MidiFile format1 = readMidiFile(miditest::file(1, 960, {Track().end(), named}));
    // The empty first chunk is kept as a track, so the split chunk's tracks start at index 1.
    ASSERT_EQ(format1.tracks.size(), 3u);
    EXPECT_EQ(format1.tracks[1].name, QString::fromUtf8("Gtr \u2014 Ch 1/2"));
    // A track that combines channels reports the first of them; its notes keep their own.
    EXPECT_EQ(format1.tracks[1].channel, 0);
    EXPECT_EQ(format1.tracks[1].program, 25);
    ASSERT_EQ(format1.tracks[1].notes.size(), 2u);
    EXPECT_EQ(format1.tracks[1].notes[0].channel, 0);
    EXPECT_EQ(format1.tracks[1].notes[1].channel, 1);
    // The index runs through the track's notes across both channels.
    EXPECT_EQ(format1.tracks[1].notes[1].index, 1);
    EXPECT_EQ(format1.tracks[2].name, QString::fromUtf8("Gtr \u2014 Ch 10"));
    EXPECT_EQ(format1.tracks[2].channel, 9);

    // The unnamed second chunk gets its number.
    EXPECT_TRUE(readMidiFile(miditest::file(1, 960, {Track().end(), t})).tracks[1].name.startsWith("Track 2 "));
}

TEST(MidiReader, TrackNamesFallBackToLatin1)
{
    Track utf8;
    // C3 A9 is one character in UTF-8, so decoding it as Latin-1 would show two.
    utf8.name(QByteArray("Caf\xC3\xA9")).end();
    EXPECT_EQ(readOne(utf8).tracks[0].name, QString::fromUtf8("Caf\xC3\xA9"));
    Track latin;
    // E9 followed by a space is not valid UTF-8, so the whole name is read as Latin-1. Bytes 93
    // and 94 become the characters with those codes, not the curly quotes of Windows-1252.
    latin.name(QByteArray("Caf\xE9 \x93x\x94")).end();
    EXPECT_EQ(readOne(latin).tracks[0].name, QString::fromLatin1("Caf\xE9 \x93x\x94"));
    Track last;
    // A later name replaces an earlier one, and an empty name in between does not stop that.
    last.name("One").name("").name("Two").end();
    EXPECT_EQ(readOne(last).tracks[0].name, "Two");
}

TEST(MidiReader, TempoAndTimeSignatureEvents)
{
    Track t;
    // Of the four tempo events only two count. One microsecond per quarter would be 60,000,000 bpm
    // and is capped at 999; zero microseconds and the two-byte payload yield no entry. The time
    // signature with a one-byte payload is skipped as well, without refusing the file.
    t.tempo(0, 1).tempo(0, 0).meta(0, 0x51, miditest::bytes({7, 0xA1})).tempo(0, 0xFFFFFF)
        .meta(0, 0x58, miditest::bytes({6})).timeSignature(0, 6, 3).timeSignature(0, 128, 5).end();
    const MidiFile f = readOne(t);
    // Both accepted tempos are at tick 0, and both are kept in file order.
    ASSERT_EQ(f.tempos.size(), 2u);
    EXPECT_EQ(f.tempos[0].bpm, 999);
    EXPECT_EQ(f.tempos[1].bpm, 4); // 3.58 rounds to 4
    ASSERT_EQ(f.timeSignatures.size(), 2u);
    EXPECT_EQ(f.timeSignatures[0].numerator, 6);
    EXPECT_EQ(f.timeSignatures[0].denominator, 8);
    EXPECT_EQ(f.timeSignatures[1].numerator, 128); // the score's longest bar of beats
    EXPECT_EQ(f.timeSignatures[1].denominator, 32);

    // Events of several chunks interleave by tick.
    Track a, b;
    // Taken chunk by chunk, the tempos would come out as 120, 60, 240; sorted by tick they are 60,
    // 120, 240.
    a.tempo(960, 500000).end();
    b.tempo(0, 1000000).tempo(1920, 250000).end();
    const MidiFile both = readMidiFile(miditest::file(1, 960, {a, b}));
    ASSERT_EQ(both.tempos.size(), 3u);
    EXPECT_EQ(both.tempos[0].bpm, 60);
    EXPECT_EQ(both.tempos[1].bpm, 120);
    EXPECT_EQ(both.tempos[2].bpm, 240);
}

// 200,000 notes are accepted and one more is refused. The notes are spread over two chunks,
// neither of which exceeds the limit alone, so a count restarted for each chunk would miss the
// excess.
TEST(MidiReader, NoteLimitCountsTheWholeFile)
{
    auto notesTrack = [](int count) {
        Track t;
        for (int i = 0; i < count; ++i)
            t.on(0, 0, 60).off(1, 0, 60);
        // end() returns a reference to the local t, but the lambda's deduced return type is a
        // plain Track, so the caller gets a copy.
        return t.end();
    };
    const MidiFile ok = readMidiFile(miditest::file(1, 960, {notesTrack(100000), notesTrack(100000)}));
    EXPECT_EQ(ok.tracks[0].notes.size() + ok.tracks[1].notes.size(), 200000u);
    EXPECT_EQ(errorOf(miditest::file(1, 960, {notesTrack(100000), notesTrack(100001)})),
              "MIDI file contains too many notes.");
    // Notes closed at the end of a chunk count as well.
    Track unclosed = notesTrack(200000);
    // Removes the end event, which takes four bytes: delta 0, FF, 2F and length 0. Left in place,
    // it would end the track before the extra note and the file would stay at exactly 200,000.
    unclosed.data.chop(4);
    // This note on has no note off, so note 200,001 only comes into being when the chunk ends.
    unclosed.on(0, 0, 61).end();
    EXPECT_EQ(errorOf(miditest::file(1, 960, {unclosed})), "MIDI file contains too many notes.");
}
