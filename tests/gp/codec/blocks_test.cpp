// The blocks of the codec pinned to golden bytes written from the file
// layout's own tables, read-only paths of older versions from hand-built
// inputs, and round trips through a write-mode stream.

#include <functional>

#include <gtest/gtest.h>

#include "byte_builder.h"
#include "gp5_stream.h"
#include "default_objects.h"
#include "test_support.h"

using namespace zoza;
using namespace zoza::test;
using gp::Gp5Stream;
using json = zoza::Json;

namespace {

// Builds the object form in which a score keeps an enumeration: its type name beside the number.
json enumOf(const char* name, int value)
{
    return json{{"$enum", name}, {"value", value}};
}

// Strings run from the highest, number 1 at pitch 64, to the lowest at 40, and several expected
// frets and pitches below rest on this tuning. The clef transpositions are set to 0 because a null
// one may be written as an octave, which would spoil exact comparisons after a round trip.
json sixStringTrack()
{
    json track = templateFor("Track");
    track["strings"] = json::array();
    int number = 1;
    for (int pitch : {64, 59, 55, 50, 45, 40})
        track["strings"].push_back(json{{"$type", "ZororoString"}, {"number", number++}, {"value", pitch}});
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    return track;
}

// A table of 64 channels, each with its own index as channel and effect channel. Entries count
// from zero while files store the number plus one, so file channel 10 is entry 9.
std::vector<json> channelTable()
{
    std::vector<json> channels;
    for (int i = 0; i < 64; ++i) {
        json c = templateFor("MidiChannel");
        c["channel"] = i;
        c["effectChannel"] = i;
        channels.push_back(c);
    }
    return channels;
}

// Type 1 is a normal note and type 2 a tie. In a written tie the fret is not stored, so a test
// that needs one must set up the preceding note on that string.
json noteOn(int string, int fret, int type = 1)
{
    json note = templateFor("Note");
    note["string"] = string;
    note["value"] = fret;
    note["type"] = enumOf("NoteType", type);
    return note;
}

// Status 1 is a normal beat, 2 a rest and 0 an empty beat. The status decides whether a status
// byte is written and whether notes count for later ties.
json plainBeat(int status = 1)
{
    json beat = templateFor("Beat");
    beat["status"] = enumOf("BeatStatus", status);
    return beat;
}

// Runs a beat block in read mode over bytes and returns the beat.
json readBeat(const QByteArray& bytes, int major, bool v510 = false, const json& track = sixStringTrack(),
              Gp5Stream* state = nullptr)
{
    Gp5Stream s = readerOf(bytes, major, v510);
    // The last fret on each string is the one thing carried from block to block here; a tie takes
    // its fret from it. Without a state the stream starts with no previous notes.
    if (state)
        s.lastFrets = state->lastFrets;
    json beat = templateFor("Beat");
    s.beat(beat, 0, 960, track);
    // Catches a reader that gives the right beat but stops early or late, which in a whole file
    // would shift everything after this beat.
    EXPECT_EQ(s.position, bytes.size()) << "block did not consume its bytes";
    if (state)
        state->lastFrets = s.lastFrets;
    return beat;
}

QByteArray writeBeat(const json& beat, bool v510 = true, const json& track = sixStringTrack())
{
    Gp5Stream s = writerOf(v510);
    // The stream takes the beat by non-const reference because the same call reads and writes, so
    // a const argument has to be copied.
    json copy = beat;
    s.beat(copy, 0, 960, track);
    return s.written();
}

// The beat as writing and reading it back gives it.
json roundTripBeat(const json& beat, bool v510 = true)
{
    // The version flag must be the same on both sides, since 5.0 and 5.10 lay out some nested
    // blocks differently. The defaults differ: writeBeat assumes 5.10 and readBeat does not.
    return readBeat(writeBeat(beat, v510), 5, v510);
}

} // namespace

// ---------------------------------------------------------------- track

TEST(TrackBlock, GoldenBytesOfV510AndV500)
{
    const json track = sixStringTrack();
    // The expected bytes are built by hand rather than by the writer, so a mistake shared by
    // reader and writer cannot cancel itself out.
    auto expected = [](bool v510) {
        Bytes b;
        b.u8(0).u8(0x08).text1("Track 1", 40).i32(6);
        // There are seven tuning slots whatever the string count; the 6 before them says how many
        // are real, and the rest is filled with 0.
        for (int pitch : {64, 59, 55, 50, 45, 40, 0})
            b.i32(pitch);
        b.i32(1).i32(1).i32(2).i32(24).i32(0).bytes({255, 0, 0}).u8(0);
        b.i16(0x43).u8(0).u8(0).u8(0).i32(0).i32(0).i32(100).zeros(12);
        b.i32(-1).i32(-1).i32(-1);
        // The versions part at the end: 5.10 has a 32-bit number, four equalizer bytes and two
        // texts where 5.0 has a 16-bit number and one byte.
        if (v510)
            b.i32(-1).bytes({0, 0, 0, 0}).text0("").text0("");
        else
            b.i16(-1).u8(0);
        return b.data;
    };
    for (bool v510 : {true, false}) {
        Gp5Stream w = writerOf(v510);
        std::vector<json> channels = channelTable();
        json copy = track;
        w.track(copy, channels, 0);
        // Compared as hex text so that a failure prints both byte sequences readably.
        EXPECT_EQ(w.written().toHex().toStdString(), expected(v510).toHex().toStdString()) << v510;

        Gp5Stream r = readerOf(w.written(), 5, v510);
        json read = templateFor("Track");
        r.track(read, channels, 0);
        json want = track;
        // The file stores effect channel 2, counted from one, which reads back as 1.
        want["channel"]["effectChannel"] = 1;
        EXPECT_EQ(read, want);
    }
}

// The second track's block must be as long as the first in 5.0 and exactly one byte shorter in
// 5.10, where the leading byte stands before the first track alone. The track index passed to the
// stream selects this.
TEST(TrackBlock, LeadingByteBeforeEveryTrackOnlyInV500)
{
    for (bool v510 : {false, true}) {
        Gp5Stream w = writerOf(v510);
        std::vector<json> channels = channelTable();
        // Runs at once, so the stream's size is taken between the two tracks and the difference
        // below measures the second one.
        const qsizetype first = [&] {
            json t = sixStringTrack();
            w.track(t, channels, 0);
            return w.written().size();
        }();
        json second = sixStringTrack();
        w.track(second, channels, 1);
        EXPECT_EQ(w.written().size() - first, first - (v510 ? 1 : 0)) << v510;
    }
}

// Old tracks are read with their gaps filled by defaults: flag bits that GP3 and GP4 do not define
// must not leak into visibility, solo or tuning display. The results then go through GP5 in both
// versions to prove that nothing read here is lost on saving.
TEST(TrackBlock, OlderVersionsChannelTenAndClefTransposition)
{
    // A GP3 track on channel 10 whose flag byte has every high bit set.
    Bytes b;
    b.u8(0xF8).text1("Drums", 40).i32(6);
    for (int pitch : {64, 59, 55, 50, 45, 40, 0})
        b.i32(pitch);
    b.i32(1).i32(10).i32(11).i32(24).i32(0).bytes({1, 2, 3}).u8(0);
    std::vector<json> channels = channelTable();
    // An instrument of -1 must come out as 0, and the effect channel 9 differs from the 10 that
    // the file's 11 stands for, so the checks can tell which source was used.
    channels[9]["instrument"] = -1;
    channels[9]["effectChannel"] = 9;
    Gp5Stream r = readerOf(b.data, 3);
    json track = templateFor("Track");
    // The index 2 gives the track its number 3; the block itself stores no number.
    r.track(track, channels, 2);
    EXPECT_EQ(r.position, b.data.size());
    // The low flag bit is clear in 0xF8, so the percussion mark comes from the channel: file
    // channel 10 is a drum channel.
    EXPECT_TRUE(track["isPercussionTrack"]);
    EXPECT_TRUE(track["isVisible"]);
    EXPECT_FALSE(track["isSolo"]);
    EXPECT_FALSE(track["indicateTuning"]);
    EXPECT_EQ(track["channel"]["instrument"], 0);
    EXPECT_EQ(track["channel"]["effectChannel"], 9); // the effect channel read is ignored on channel 10
    EXPECT_EQ(track["settings"], templateFor("TrackSettings"));
    EXPECT_EQ(track["number"], 3);
    EXPECT_EQ(track["color"], (json{{"$type", "Color"}, {"r", 1}, {"g", 2}, {"b", 3}}));
    EXPECT_EQ(track["clefTranspose"], 0);

    // Channel 26 keeps the flag bit and the table's effect channel.
    Bytes b26;
    // Four strings still occupy seven slots, so three zeros follow the tunings. File channel 26 is
    // index 25, the same place in the second group of sixteen as channel 10 in the first.
    b26.u8(0x00).text1("", 40).i32(4).i32(43).i32(38).i32(33).i32(28).i32(0).i32(0).i32(0);
    b26.i32(1).i32(26).i32(27).i32(24).i32(0).bytes({0, 0, 0}).u8(0);
    Gp5Stream r26 = readerOf(b26.data, 4);
    json bass = templateFor("Track");
    r26.track(bass, channels, 0);
    EXPECT_FALSE(bass["isPercussionTrack"]);
    // The file's effect channel 27 would be index 26; the table's 25 stays, as it does on channel
    // 10. Unlike there, the percussion mark still follows the flag, which is clear.
    EXPECT_EQ(bass["channel"]["effectChannel"], 25);
    EXPECT_EQ(bass["strings"].size(), 4u);
    // Older files hold no clef transposition: a bass track reads 0, as a null
    // member compiles, not the octave a GP5 writer stores for a null member.
    EXPECT_EQ(bass["clefTranspose"], 0);
    EXPECT_EQ(bass["clefTransposeSecondary"], 0);

    // Whatever an older track read, writing it as GP5 and reading it back gives it again.
    for (const json& old : {track, bass}) {
        for (bool v510 : {true, false}) {
            Gp5Stream w = writerOf(v510);
            // Each round works on its own copy of the table, which the stream takes by non-const
            // reference, so one round cannot influence the next.
            std::vector<json> table = channels;
            json copy = old;
            // Writer and reader need the same index: it decides on the leading byte in 5.10 and
            // gives the reader the track number, which must equal the old one.
            const int index = old["number"].get<int>() - 1;
            w.track(copy, table, index);
            Gp5Stream back = readerOf(w.written(), 5, v510);
            json again = templateFor("Track");
            back.track(again, table, index);
            EXPECT_EQ(again, old) << old["name"] << " v5.10 " << v510;
        }
    }
}

TEST(TrackBlock, NullClefTranspositionAndEqualizerRounding)
{
    json track = sixStringTrack();
    track["clefTranspose"] = nullptr;
    // The lowest string at 28 makes this a bass tuning, for which a null transposition is stored
    // as an octave and reads back as 12.
    track["strings"].back()["value"] = 28;
    // Knobs are stored as whole tenths with the sign turned round: -1.5 becomes 15, 0.04 rounds to
    // 0, and 0.05 rounds up to a tenth and is stored as -1, which is the byte 0xFF.
    track["rse"]["equalizer"]["knobs"] = {-1.5, 0.04, 0.05};
    Gp5Stream w = writerOf(true);
    std::vector<json> channels = channelTable();
    json copy = track;
    w.track(copy, channels, 0);
    Gp5Stream r = readerOf(w.written(), 5, true);
    json read = templateFor("Track");
    r.track(read, channels, 0);
    EXPECT_EQ(read["clefTranspose"], 12);
    EXPECT_EQ(read["rse"]["equalizer"]["knobs"], (json{-1.5, 0.0, 0.1}));
    // The equalizer bytes: 15, 0, -1 and the gain 0, just before the two texts.
    const QByteArray tail = w.written().right(4 + 10);
    EXPECT_EQ(tail.left(4), hex({15, 0, 0xFF, 0}));

    // A missing knob or gain fails with the library's type error.
    for (const char* member : {"knobs", "gain"}) {
        json equalizer = track["rse"]["equalizer"];
        equalizer.erase(member);
        Gp5Stream ww = writerOf(true);
        EXPECT_EQ(errorOf([&] { ww.rseEqualizer(equalizer, 3); }),
                  "[json.exception.type_error.302] type must be number, but is null")
            << member;
    }
    json twoKnobs = track["rse"]["equalizer"];
    // Three knobs are asked for and two are there, so the third is null and gives the same error
    // as an absent list.
    twoKnobs["knobs"] = {1.0, 2.0};
    Gp5Stream ww = writerOf(true);
    EXPECT_EQ(errorOf([&] { ww.rseEqualizer(twoKnobs, 3); }),
              "[json.exception.type_error.302] type must be number, but is null");
}

// Checks the limits on both sides: one to seven strings, and channels 1 to 64 in a file or 0 to 63
// in a score. A score outside them must fail while writing, not produce a file that cannot be
// read.
TEST(TrackBlock, Failures)
{
    auto trackBytes = [](int strings, int channel) {
        Bytes b;
        b.u8(0).text1("", 40).i32(strings);
        // Seven slots are present whatever the string count says, so a wrong count is met as such
        // and not as truncated data.
        for (int i = 0; i < 7; ++i)
            b.i32(40);
        b.i32(1).i32(channel).i32(1).i32(24).i32(0).bytes({0, 0, 0}).u8(0);
        return b.data;
    };
    struct Case {
        int strings;
        int channel;
        const char* message;
    };
    // The values sit just outside the limits: 8 strings exceed the seven slots and 65 exceeds the
    // 64 channels. Zero strings pass the count check but are refused by their own message.
    for (const Case& c : {Case{8, 1, "Zororo Pro count exceeds limit"}, Case{-1, 1, "Zororo Pro count exceeds limit"},
                          Case{0, 1, "Track has no strings"}, Case{6, 0, "Invalid MIDI channel"},
                          Case{6, 65, "Invalid MIDI channel"}}) {
        Gp5Stream r = readerOf(trackBytes(c.strings, c.channel), 4);
        std::vector<json> channels = channelTable();
        json track = templateFor("Track");
        EXPECT_EQ(errorOf([&] { r.track(track, channels, 0); }), c.message);
    }
    json noStrings = sixStringTrack();
    noStrings["strings"] = json::array();
    json tooMany = sixStringTrack();
    // Six strings plus two make eight, one more than the block can hold.
    for (int i = 0; i < 2; ++i)
        tooMany["strings"].push_back(json{{"value", 30}});
    json badChannel = sixStringTrack();
    // Counted from zero, 64 is one past the end of the table.
    badChannel["channel"]["channel"] = 64;
    for (auto [t, message] : {std::pair{noStrings, "Track has no strings"},
                              std::pair{tooMany, "Zororo Pro count exceeds limit"},
                              std::pair{badChannel, "Invalid MIDI channel"}}) {
        Gp5Stream w = writerOf();
        std::vector<json> channels = channelTable();
        EXPECT_EQ(errorOf([&] { w.track(t, channels, 0); }), message);
    }
}

// ------------------------------------------------------- measure header

namespace {

json header44()
{
    return templateFor("MeasureHeader");
}

// Headers are stored as differences, so each one is written against the header before it and the
// first against none. The predecessor is taken from the caller's list, not from the copy handed to
// the writer.
QByteArray writeHeaders(std::vector<json> headers)
{
    Gp5Stream w = writerOf();
    for (std::size_t i = 0; i < headers.size(); ++i) {
        json copy = headers[i];
        w.measureHeader(copy, i ? &headers[i - 1] : nullptr, static_cast<int>(i));
    }
    return w.written();
}

// Each header is read against the one already decoded, from which it inherits what its flags leave
// out. The new header joins the list after the call, so the pointer to the last element stays
// valid while it is in use.
std::vector<json> readHeaders(const QByteArray& bytes, int major, int count)
{
    Gp5Stream r = readerOf(bytes, major);
    std::vector<json> headers;
    for (int i = 0; i < count; ++i) {
        json h = templateFor("MeasureHeader");
        r.measureHeader(h, i ? &headers.back() : nullptr, i);
        headers.push_back(h);
    }
    EXPECT_EQ(r.position, bytes.size());
    return headers;
}

} // namespace

// The six headers form a chain in which each differs from its neighbour in chosen fields, so their
// order is part of the test: moving one changes the expected bytes of the one after it.
TEST(MeasureHeaderBlock, GoldenBytesOfChangesAgainstThePreviousHeader)
{
    json doubleBar = header44();
    doubleBar["hasDoubleBar"] = true;
    json key = header44();
    key["keySignature"]["value"] = {2, 1};
    json beams = header44();
    beams["timeSignature"]["beams"] = {3, 3, 2, 0};
    json close = header44();
    close["repeatClose"] = 2;
    close["repeatAlternative"] = 5;
    close["isRepeatOpen"] = true;
    json marker = header44();
    marker["marker"] = templateFor("Marker");
    marker["marker"]["title"] = "Verse";
    marker["tripletFeel"] = enumOf("TripletFeel", 1);

    const std::vector<json> headers = {doubleBar, header44(), key, beams, close, marker};
    // In the flag byte 0x01 and 0x02 announce the time signature, 0x04 a repeat opening, 0x08 a
    // closing, 0x10 endings, 0x20 a marker, 0x40 a key and 0x80 a double bar. So 0xC3 is double
    // bar, key and time signature. Headers after the first begin with an extra zero byte, and a
    // bar without endings has a zero in their place.
    Bytes expected;
    expected.bytes({0xC3, 4, 4, 0, 0, 2, 2, 2, 2, 0, 0});             // first: numerator, denominator, key, beams
    expected.bytes({0, 0x00, 0, 0});                                   // equal to the previous
    expected.bytes({0, 0x40, 2, 1, 0, 0});                             // key only
    // Changed beams have no flag of their own: the numerator and denominator are written again,
    // though still 4/4, to announce them.
    expected.bytes({0, 0x43, 4, 4, 0, 0, 3, 3, 2, 0, 0, 0});           // beams (and the key back to 0)
    expected.bytes({0, 0x1F, 4, 4, 3, 5, 2, 2, 2, 2, 0});              // beams back, open, close 2 + 1, endings 0x05
    expected.bytes({0, 0x20}).text0("Verse").bytes({255, 0, 0, 0, 0, 1}); // marker, triplet feel
    const QByteArray written = writeHeaders(headers);
    EXPECT_EQ(written.toHex().toStdString(), expected.data.toHex().toStdString());

    const std::vector<json> read = readHeaders(written, 5, static_cast<int>(headers.size()));
    for (std::size_t i = 0; i < headers.size(); ++i) {
        json want = headers[i];
        // The template headers carry no positions of their own; the reader numbers bars from the
        // index it is given.
        want["number"] = static_cast<int>(i) + 1;
        EXPECT_EQ(read[i], want) << i;
    }
}

// Covers what differs from GP5 in older repeat data: the closing count has no added one, and
// endings are a number instead of a mask, so 3 turns into the three lowest bits, 1 + 2 + 4 = 7.
TEST(MeasureHeaderBlock, OlderVersionsAndFailures)
{
    // GP4: a repeat close byte 2 reads 2, an alternative number 3 becomes the mask 7.
    Bytes gp4;
    gp4.bytes({0x03, 3, 8}).bytes({0x18, 2, 3});
    const std::vector<json> read = readHeaders(gp4.data, 4, 2);
    EXPECT_EQ(read[1]["repeatClose"], 2);
    EXPECT_EQ(read[1]["repeatAlternative"], 7);
    // A negative repeat count (a damaged file) closes no repeat.
    Bytes negative;
    // Read as a signed byte, 0xF1 is -15.
    negative.bytes({0x03, 3, 8}).bytes({0x08, 0xF1});
    EXPECT_EQ(readHeaders(negative.data, 4, 2)[1]["repeatClose"], -1);
    // The second header's flags 0x18 hold no time signature, so 3/8 is inherited from the first,
    // while the beams get their default groups.
    EXPECT_EQ(read[1]["timeSignature"]["numerator"], 3);
    EXPECT_EQ(read[1]["timeSignature"]["denominator"]["value"], 8);
    EXPECT_EQ(read[1]["timeSignature"]["beams"], (json{2, 2, 2, 2}));

    // Both headers come from one stream: the first is valid and sets the time signature, and the
    // second asks for ending 9, which is refused.
    Gp5Stream gp3 = readerOf(hex({0x03, 4, 4, 0x10, 9}), 3);
    std::vector<json> h(2, templateFor("MeasureHeader"));
    gp3.measureHeader(h[0], nullptr, 0);
    EXPECT_EQ(errorOf([&] { gp3.measureHeader(h[1], &h[0], 1); }), "Invalid repeat alternative");

    // The flag 0x01 brings a numerator without a denominator, and a first bar has no predecessor
    // to take one from.
    Gp5Stream noDenominator = readerOf(hex({0x01, 4}), 4);
    json first = templateFor("MeasureHeader");
    EXPECT_EQ(errorOf([&] { noDenominator.measureHeader(first, nullptr, 0); }), "First bar needs a time signature");

    json tooLate = header44();
    // The closing count is stored plus one, so 127 becomes 128, one more than a signed byte can
    // hold.
    tooLate["repeatClose"] = 127;
    EXPECT_EQ(errorOf([&] { writeHeaders({tooLate}); }), "GP5 integer is outside the format range");
}

// ---------------------------------------------------- mix table change

TEST(MixTableChangeBlock, GoldenBytesAndReadBack)
{
    json change = templateFor("MixTableChange");
    change["volume"] = json{{"$type", "MixTableItem"}, {"value", 10}, {"duration", 2}, {"allTracks", true}};
    Gp5Stream w = writerOf(true);
    json copy = change;
    w.mixTableChange(copy);
    // A changed parameter puts its value in the list of single bytes and its duration after the
    // tempo, here 10 and then 2. The 0x01 that follows is the mask of parameters applied to every
    // track, with volume in its lowest bit, and the 0xFF is an unused wah.
    Bytes v510;
    v510.u8(0xFF).i32(-1).i32(-1).i32(-1).i32(-1).bytes({10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).text0("").i32(-1);
    v510.bytes({2, 0x01, 0xFF}).text0("").text0("");
    EXPECT_EQ(w.written().toHex().toStdString(), v510.data.toHex().toStdString());

    Gp5Stream r = readerOf(w.written(), 5, true);
    // Starts as null on purpose: the reader must build the whole object itself, not fill in a
    // template.
    json read;
    r.mixTableChange(read);
    json want = change;
    want["wah"] = templateFor("WahEffect"); // a GP5 file always yields the pedal, -1 when unused
    EXPECT_EQ(read, want);

    json tempo = templateFor("MixTableChange");
    tempo["tempo"] = json{{"$type", "MixTableItem"}, {"value", 90}, {"duration", 0}, {"allTracks", false}};
    tempo["tempoName"] = "Slow";
    tempo["volume"] = json{{"$type", "MixTableItem"}, {"value", -1}, {"duration", 0}, {"allTracks", false}};
    Gp5Stream w500 = writerOf(false);
    copy = tempo;
    w500.mixTableChange(copy);
    // After the instrument byte, 5.0 fills 16 bytes as three 32-bit numbers, one 16-bit number and
    // two zeros where 5.10 has four 32-bit numbers. It also ends without the two texts.
    Bytes v500;
    v500.u8(0xFF).i32(-1).i32(-1).i32(-1).i16(-1).bytes({0, 0}).bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // A parameter whose value is -1 is no change: it has no duration byte, or
    // every field after it would be read one byte off.
    v500.text0("Slow").i32(90).bytes({0, 0, 0xFF});
    EXPECT_EQ(w500.written().toHex().toStdString(), v500.data.toHex().toStdString());
    Gp5Stream r500 = readerOf(w500.written(), 5, false);
    r500.mixTableChange(read);
    EXPECT_EQ(r500.position, w500.written().size());
    EXPECT_FALSE(read["hideTempo"]);
    EXPECT_EQ(read["tempoName"], "Slow");
    EXPECT_TRUE(read["volume"].is_null()); // a value of -1 is no change
}

// Older changes are shorter, so the reader has to supply what they do not hold in the same form a
// GP5 file yields; otherwise the comparison after the round trip would find differences that the
// user never made.
TEST(MixTableChangeBlock, OlderVersionsReadWhatTheWriterWrites)
{
    // GP3: instrument 5, chorus 3 over 2 beats, tempo 140 over 1, no tempo name, no all-tracks byte, no wah.
    Bytes gp3;
    // Durations follow in the order of the changed parameters. The instrument has none, so the
    // final 2 belongs to the chorus and the 1 to the tempo.
    gp3.bytes({5, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF}).i32(140).bytes({2, 1});
    Gp5Stream r = readerOf(gp3.data, 3);
    json read;
    r.mixTableChange(read);
    EXPECT_EQ(r.position, gp3.data.size());
    EXPECT_EQ(read["instrument"]["value"], 5);
    EXPECT_EQ(read["chorus"]["duration"], 2);
    EXPECT_FALSE(read["chorus"]["allTracks"]);
    EXPECT_EQ(read["tempo"]["value"], 140);
    EXPECT_FALSE(read["hideTempo"]);
    EXPECT_EQ(read["tempoName"], "");

    // Written as GP5 and read back, it is unchanged.
    Gp5Stream w = writerOf(true);
    json copy = read;
    w.mixTableChange(copy);
    Gp5Stream back = readerOf(w.written(), 5, true);
    json again;
    back.mixTableChange(again);
    EXPECT_EQ(again, read);

    // GP4 has the all-tracks byte but no wah; a change without tempo keeps the text dropped.
    Bytes gp4;
    // In the last byte, 0x41, the low bit applies the volume to every track. The bit 0x40 has no
    // meaning in GP4 and must not switch on "useRSE".
    gp4.bytes({0xFF, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).i32(-1).bytes({4, 0x41});
    Gp5Stream r4 = readerOf(gp4.data, 4);
    r4.mixTableChange(read);
    EXPECT_TRUE(read["volume"]["allTracks"]);
    EXPECT_FALSE(read["useRSE"]);
    EXPECT_TRUE(read["hideTempo"]);
}

// ----------------------------------------------------------- beat, note

TEST(BeatBlock, GoldenBytesOfPlainBeatsRestsAndTuplets)
{
    json quarter = plainBeat();
    quarter["notes"].push_back(noteOn(1, 5));
    // The byte 0x40 is the string mask, in which string 1 has bit 0x40, string 2 has 0x20 and
    // string 3 has 0x10. The note follows with its flags 0x20, type 1 and fret 5, then its second
    // flag byte, and the last two bytes are the beat's display word.
    EXPECT_EQ(writeBeat(quarter), hex({0x00, 0, 0x40, 0x20, 1, 5, 0x00, 0, 0}));

    const json rest = plainBeat(2);
    // A status other than normal sets flag 0x40 and adds a byte, 2 for a rest. The string mask is
    // then 0, so no notes follow.
    EXPECT_EQ(writeBeat(rest), hex({0x40, 2, 0, 0, 0, 0}));

    json triplet = plainBeat();
    triplet["duration"]["value"] = 8;
    triplet["duration"]["tuplet"] = json{{"$type", "Tuplet"}, {"enters", 3}, {"times", 2}};
    // A quarter is stored as 0 and each halving adds one, so the eighth is 1. Of the tuplet only
    // the 3 is stored; the reader derives the 2, which is why ratios other than the derived ones
    // have to be refused.
    EXPECT_EQ(writeBeat(triplet), Bytes().bytes({0x20, 1}).i32(3).bytes({0, 0, 0}).data);

    for (const json& beat : {quarter, rest, triplet}) {
        json want = beat;
        // The start is not in the bytes; the reader takes it from its argument.
        want["start"] = 960;
        EXPECT_EQ(roundTripBeat(beat), want);
    }

    json badTuplet = triplet;
    badTuplet["duration"]["tuplet"] = json{{"$type", "Tuplet"}, {"enters", 4}, {"times", 3}};
    EXPECT_EQ(errorOf([&] { writeBeat(badTuplet); }), "Unsupported tuplet");
    badTuplet["duration"]["tuplet"] = json{{"$type", "Tuplet"}, {"enters", 5}, {"times", 3}}; // would read as 5:4
    EXPECT_EQ(errorOf([&] { writeBeat(badTuplet); }), "Unsupported tuplet");
    EXPECT_EQ(errorOf([] { readBeat(hex({0x00, 6, 0}), 5); }), "Invalid note duration");
    // Signed, 0xFD is -3. With the quarter at 0 a whole note is -2, so -3 lies beyond the longest
    // duration, just as 6 lies beyond the shortest.
    EXPECT_EQ(errorOf([] { readBeat(hex({0x00, 0xFD, 0}), 5); }), "Invalid note duration");
    json zero = plainBeat();
    zero["duration"]["value"] = 0;
    EXPECT_EQ(errorOf([&] { writeBeat(zero); }), "GP5 integer is outside the format range");
    json offString = plainBeat();
    // The track has six strings, so 7 is one too many.
    offString["notes"].push_back(noteOn(7, 1));
    EXPECT_EQ(errorOf([&] { writeBeat(offString); }), "Invalid note string");
}

// Notes are given in the order 3, 1, 2, but the file has a mask and no string numbers: the reader
// assigns notes to set bits from string 1 upward. The writer must therefore sort them, or frets
// would land on the wrong strings.
TEST(BeatBlock, NotesInStringOrderAndNoteFields)
{
    json beat = plainBeat();
    json third = noteOn(3, 7);
    // No dynamic stands for exactly 100; it is stored as 6 and reads back as 95.
    third["velocity"] = 100;
    json first = noteOn(1, 0);
    first["durationPercent"] = 0.75;
    first["swapAccidentals"] = true;
    json second = noteOn(2, 9);
    // This close to 1 the percentage counts as full length: the flag 0x01 is absent from 0xAC
    // below, no 64-bit number is written, and it reads back as exactly 1.0.
    second["durationPercent"] = 1.0005;
    second["effect"]["ghostNote"] = true;
    second["effect"]["leftHandFinger"] = enumOf("Fingering", 2);
    beat["notes"] = {third, first, second};

    Bytes expected;
    // The three strings together: 0x40 + 0x20 + 0x10.
    expected.bytes({0x00, 0, 0x70});
    expected.bytes({0x21, 1, 0}).f64(0.75).u8(0x02);     // duration percent, swapped accidentals
    expected.bytes({0xAC, 1, 9, 2, 0xFF, 0x00, 0, 0});   // ghost note with fingering: an effect, no effect bytes
    expected.bytes({0x30, 1, 6, 7, 0x00}).bytes({0, 0}); // dynamic 6, then the display word
    EXPECT_EQ(writeBeat(beat).toHex().toStdString(), expected.data.toHex().toStdString());

    const json read = roundTripBeat(beat);
    // Fatal, because the lines below index into the notes and a short list would make their
    // failures misleading.
    ASSERT_EQ(read["notes"].size(), 3u);
    EXPECT_EQ(read["notes"][0]["string"], 1);
    EXPECT_EQ(read["notes"][0]["durationPercent"], 0.75);
    EXPECT_EQ(read["notes"][1]["durationPercent"], 1.0);
    EXPECT_EQ(read["notes"][2]["velocity"], 95);
    EXPECT_EQ(read["notes"][1]["effect"]["leftHandFinger"], enumOf("Fingering", 2));
}

// A tie's stored fret is ignored and replaced by the last fret on its string, so this depends on
// earlier beats. The single state object passed through the calls plays the part of the stream
// that normally remembers them.
TEST(BeatBlock, TiedNotesFretBoundsAndDisplay)
{
    // GP5: a normal note on string 2 sets the last fret, a tie reads it back.
    Gp5Stream state = readerOf({}, 5);
    // The mask 0x20 selects string 2, on which fret 7 becomes the previous note.
    readBeat(hex({0x00, 0, 0x20, 0x20, 1, 7, 0, 0, 0}), 5, false, sixStringTrack(), &state);
    json tie = readBeat(hex({0x00, 0, 0x20, 0x20, 2, 0, 0, 0, 0}), 5, false, sixStringTrack(), &state);
    EXPECT_EQ(tie["notes"][0]["value"], 7);
    // A note of an empty beat (status 0) does not become the previous note.
    readBeat(hex({0x40, 0, 0, 0x20, 0x20, 1, 3, 0, 0, 0}), 5, false, sixStringTrack(), &state);
    tie = readBeat(hex({0x00, 0, 0x20, 0x20, 2, 0, 0, 0, 0}), 5, false, sixStringTrack(), &state);
    EXPECT_EQ(tie["notes"][0]["value"], 7);
    // No previous note: the tie reads 0.
    tie = readBeat(hex({0x00, 0, 0x40, 0x20, 2, 0, 0, 0, 0}), 5);
    EXPECT_EQ(tie["notes"][0]["value"], 0);

    // The same impossible fret is treated by version: GP4 limits 120 to 99, while GP5 reads it as
    // 0. In GP3 0xFE is -2 and is raised to 0.
    EXPECT_EQ(readBeat(hex({0x00, 0, 0x40, 0x20, 1, 120}), 4)["notes"][0]["value"], 99);
    EXPECT_EQ(readBeat(hex({0x00, 0, 0x40, 0x20, 1, 0xFE}), 3)["notes"][0]["value"], 0);
    EXPECT_EQ(readBeat(hex({0x00, 0, 0x40, 0x20, 1, 120, 0, 0, 0}), 5)["notes"][0]["value"], 0);

    json beat = plainBeat();
    beat["display"]["beamDirection"] = enumOf("VoiceDirection", 2);
    beat["display"]["tupletBracket"] = enumOf("TupletBracket", 1);
    beat["display"]["breakSecondary"] = 3;
    beat["display"]["forceBracket"] = true;
    beat["octave"] = enumOf("Octave", 3);
    // The five settings are one bit each, 0x2000 + 0x0800 + 0x0200 + 0x0020 + 0x0002 = 0x2A22. The
    // number of secondary beams to break does not fit into a bit and follows as the byte 3.
    EXPECT_EQ(writeBeat(beat), Bytes().bytes({0x00, 0, 0x00}).i16(0x2A22).u8(3).data);
    json want = beat;
    want["start"] = 960;
    EXPECT_EQ(roundTripBeat(beat), want);
}

// Turns on effects in both flag bytes at once, because their data follow in a fixed order and a
// block written out of turn would make the reader misread the ones behind it.
TEST(BeatBlock, NoteEffectsRoundTripInGp5)
{
    json note = noteOn(2, 5);
    json& e = note["effect"];
    e["hammer"] = true;
    e["letRing"] = true;
    e["staccato"] = true;
    e["palmMute"] = true;
    e["vibrato"] = true;
    // Deliberately not in file order. Slides are stored as bits of one byte, 0x01 + 0x20 = 0x21,
    // so the order given is lost and they read back from the lowest bit upward.
    e["slides"] = {enumOf("SlideType", -2), enumOf("SlideType", 1)};
    e["bend"] = templateFor("BendEffect");
    e["bend"]["type"] = enumOf("BendType", 1);
    e["bend"]["value"] = 100;
    // Points are scaled for the file: positions run from 0 to 12 in a score and to 60 in the file,
    // and a value is multiplied by 25. Position 6 with value 4 is thus stored as 30 and 100.
    e["bend"]["points"] = {json{{"$type", "BendPoint"}, {"position", 0}, {"value", 0}, {"vibrato", false}},
                           json{{"$type", "BendPoint"}, {"position", 6}, {"value", 4}, {"vibrato", true}}};
    e["grace"] = templateFor("GraceEffect");
    e["grace"]["isDead"] = true;
    e["grace"]["isOnBeat"] = true;
    e["grace"]["fret"] = 3;
    e["tremoloPicking"] = templateFor("TremoloPickingEffect");
    e["tremoloPicking"]["duration"]["value"] = 16;
    e["trill"] = templateFor("TrillEffect");
    e["trill"]["fret"] = 7;
    e["trill"]["duration"]["value"] = 32;
    e["harmonic"] = templateFor("ArtificialHarmonic");
    e["harmonic"]["pitch"] = gp::gp5PitchClass(10, -1, "");
    e["harmonic"]["octave"] = enumOf("Octave", 1);
    json beat = plainBeat();
    beat["notes"] = {note};

    const QByteArray bytes = writeBeat(beat);
    Bytes effects;
    effects.bytes({0x1B, 0x7F});                                                      // flags 1 and 2
    effects.u8(1).i32(100).i32(2).i32(0).i32(0).u8(0).i32(30).i32(100).u8(1);        // bend
    effects.bytes({3, 6, 0, 2, 0x03});                                                // grace
    // The same byte means different lengths in two effects: 2 is a sixteenth in tremolo picking
    // but a thirty-second in the trill below, so their conversions cannot be shared.
    effects.u8(2).u8(0x21);                                                           // tremolo picking, slides
    effects.bytes({2, 10, 0xFF, 1});                                                  // artificial harmonic
    effects.bytes({7, 2});                                                            // trill
    // Searches within the block, since the note's head and the display word around the effects are
    // pinned by other tests.
    EXPECT_TRUE(bytes.contains(effects.data)) << bytes.toHex().toStdString();

    const json read = roundTripBeat(beat);
    // Apart from the order of the slides the note must come back exactly as it was.
    json want = note;
    want["effect"]["slides"] = {enumOf("SlideType", 1), enumOf("SlideType", -2)};
    EXPECT_EQ(read["notes"][0], want);
}

// The caller keeps using its score after a save, so writing must not alter it. That is easily
// broken, as reading a member with the non-const [] operator of the JSON library inserts a null
// when the member is absent.
TEST(BeatBlock, WritingLeavesTheBeatAsItWas)
{
    // Every block under the beat, with values in the forms the writer accepts
    // besides the canonical ones (plain integers for enumerations, a whole
    // float for an integer, members the writer does not need left out).
    json note = noteOn(3, 5);
    note["value"] = 5.0;
    note["type"] = 1;
    note["velocity"] = 111;
    note["durationPercent"] = 0.5;
    note["swapAccidentals"] = true;
    json& e = note["effect"];
    e["leftHandFinger"] = 2;
    e["ghostNote"] = true;
    e["slides"] = {enumOf("SlideType", 2)};
    e["bend"] = templateFor("BendEffect");
    e["bend"]["type"] = 1;
    e["bend"]["value"] = 50;
    e["bend"]["points"] = {json{{"$type", "BendPoint"}, {"position", 0}, {"value", 0}, {"vibrato", false}},
                           json{{"$type", "BendPoint"}, {"position", 12}, {"value", 2}, {"vibrato", false}}};
    e["grace"] = templateFor("GraceEffect");
    e["grace"]["fret"] = 2;
    e["grace"]["transition"] = 1;
    e["tremoloPicking"] = templateFor("TremoloPickingEffect");
    e["tremoloPicking"]["duration"]["value"] = 8;
    e["trill"] = templateFor("TrillEffect");
    e["trill"]["fret"] = 4;
    e["trill"]["duration"]["value"] = 16;
    e["harmonic"] = templateFor("TappedHarmonic");
    e["harmonic"]["fret"] = 17;
    json beat = plainBeat();
    beat["notes"] = {noteOn(1, 0), note};
    beat["text"] = "verse";
    beat["duration"]["tuplet"] = json{{"$type", "Tuplet"}, {"enters", 3}, {"times", 2}};
    beat["duration"]["isDotted"] = true;
    beat["display"]["breakSecondary"] = 2;
    // Left out here and with the octave below, so that a writer which adds an absent member or its
    // default to the caller's beat fails the comparison.
    beat["display"].erase("tupletBracket");
    beat.erase("octave");
    json& be = beat["effect"];
    be["slapEffect"] = 1;
    be["pickStroke"] = 2;
    be["stroke"]["direction"] = 1;
    be["stroke"]["value"] = 16;
    be["tremoloBar"] = templateFor("BendEffect");
    be["tremoloBar"]["type"] = enumOf("BendType", 6);
    be["tremoloBar"]["points"] = {json{{"$type", "BendPoint"}, {"position", 0}, {"value", -2}, {"vibrato", false}}};
    // The chord and the mix table change are normalised while written (a
    // name-only chord's other members emptied): only on the writer's own copy.
    be["chord"] = templateFor("Chord");
    be["chord"]["newFormat"] = false;
    be["chord"]["name"] = "E";
    be["chord"]["sharp"] = true;
    be["chord"]["firstFret"] = 1;
    be["chord"]["strings"] = {0, 0, 1, 2, 2, 0};
    be["mixTableChange"] = templateFor("MixTableChange");
    be["mixTableChange"]["volume"] = json{{"$type", "MixTableItem"}, {"value", 10}, {"duration", 2}, {"allTracks", true}};

    // Taken before writing; the comparison afterwards covers the entire beat, with its chord,
    // mix-table change and notes.
    const json before = beat;
    Gp5Stream w = writerOf(true);
    // Calls the stream directly, because writeBeat hands over a copy and would hide any change.
    w.beat(beat, 0, 960, sixStringTrack());
    EXPECT_EQ(beat, before);
    // And what it wrote reads back as the beat's normal form.
    const json read = readBeat(w.written(), 5, true);
    // The plain forms come back as canonical ones: 5.0 as the integer 5 and the finger 2 as an
    // enumeration object. Notes are in string order, so index 1 is the note on string 3.
    EXPECT_EQ(read["notes"][1]["value"], 5);
    EXPECT_EQ(read["notes"][1]["effect"]["leftHandFinger"], enumOf("Fingering", 2));
    EXPECT_EQ(read["effect"]["chord"]["name"], "E");
    EXPECT_EQ(read["effect"]["chord"]["newFormat"], false); // written with its other members emptied
    EXPECT_EQ(read["text"], "verse");
}

// Collects readings in which older versions differ from GP5, in beat effects, strokes, harmonics,
// slides and grace notes. The last part sends several of them through GP5, since an old score can
// only be saved that way once it is edited.
TEST(BeatBlock, OlderVersionsReadOnlyPaths)
{
    // GP3 beat effects 0x05: vibrato and a natural harmonic on every note.
    json beat = readBeat(hex({0x08, 0, 0x05, 0x60, 0x20, 1, 3, 0x20, 1, 4}), 3);
    for (const json& n : beat["notes"]) {
        EXPECT_TRUE(n["effect"]["vibrato"]);
        EXPECT_EQ(n["effect"]["harmonic"]["$type"], "NaturalHarmonic");
    }
    // 0x0C: the natural harmonic wins over the artificial one.
    beat = readBeat(hex({0x08, 0, 0x0C, 0x40, 0x20, 1, 3}), 3);
    EXPECT_EQ(beat["notes"][0]["effect"]["harmonic"]["$type"], "NaturalHarmonic");
    EXPECT_FALSE(beat["notes"][0]["effect"]["vibrato"]);

    // GP3 slap byte 0 followed by a tremolo bar amount.
    for (auto [amount, middle] : {std::pair{50, -2}, std::pair{40, -2}, std::pair{30, -1}}) {
        beat = readBeat(Bytes().bytes({0x08, 0, 0x20, 0}).i32(amount).u8(0).data, 3);
        const json& bar = beat["effect"]["tremoloBar"];
        EXPECT_EQ(bar["type"]["value"], 6);
        EXPECT_EQ(bar["value"], amount);
        EXPECT_EQ(bar["points"][1], (json{{"$type", "BendPoint"}, {"position", 6}, {"value", middle}, {"vibrato", false}}));
        EXPECT_EQ(bar["points"][2]["position"], 12);
    }
    // With a slap byte other than 0 the number is still there and has to be consumed, but it makes
    // no tremolo bar.
    beat = readBeat(Bytes().bytes({0x08, 0, 0x20, 2}).i32(50).u8(0).data, 3);
    EXPECT_TRUE(beat["effect"]["tremoloBar"].is_null());

    // Stroke bytes: GP4 keeps the directions the other way round.
    beat = readBeat(hex({0x08, 0, 0x40, 0x00, 0, 4, 0}), 4);
    EXPECT_EQ(beat["effect"]["stroke"], (json{{"$type", "BeatStroke"}, {"direction", enumOf("BeatStrokeDirection", 1)}, {"value", 16}}));
    // In GP5 the first of the two bytes gives direction 1. A larger code is a slower stroke, 4
    // standing for 16 and 7 for 4.
    beat = readBeat(hex({0x08, 0, 0x40, 0x00, 7, 0, 0, 0, 0}), 5);
    EXPECT_EQ(beat["effect"]["stroke"]["direction"]["value"], 1);
    EXPECT_EQ(beat["effect"]["stroke"]["value"], 4);
    json stroke = plainBeat();
    stroke["effect"]["stroke"] = json{{"$type", "BeatStroke"}, {"direction", enumOf("BeatStrokeDirection", 2)}, {"value", 16}};
    EXPECT_EQ(writeBeat(stroke), hex({0x08, 0, 0x40, 0x00, 0, 4, 0, 0, 0}));

    // GP4 tapped harmonic on fret 5: fret 17. Harmonic type 15 on a note sounding at 64: pitch 71.
    beat = readBeat(hex({0x00, 0, 0x40, 0x28, 1, 5, 0x00, 0x10, 3}), 4);
    EXPECT_EQ(beat["notes"][0]["effect"]["harmonic"]["fret"], 17);
    // Type 15 lies a fifth above the note: the open first string sounds 64, and 64 + 7 = 71, whose
    // remainder by 12 is the pitch class 11.
    beat = readBeat(hex({0x00, 0, 0x40, 0x28, 1, 0, 0x00, 0x10, 15}), 4);
    EXPECT_EQ(beat["notes"][0]["effect"]["harmonic"]["pitch"],
              (json{{"$type", "PitchClass"}, {"just", 11}, {"accidental", 0}, {"value", 11}, {"intonation", "sharp"}}));
    EXPECT_EQ(beat["notes"][0]["effect"]["harmonic"]["octave"], enumOf("Octave", 1));
    // GP4 slide byte, GP3 slide flag.
    beat = readBeat(hex({0x00, 0, 0x40, 0x28, 1, 0, 0x00, 0x08, 0xFE}), 4);
    EXPECT_EQ(beat["notes"][0]["effect"]["slides"], json::array({enumOf("SlideType", -2)}));
    beat = readBeat(hex({0x00, 0, 0x40, 0x28, 1, 0, 0x04}), 3);
    EXPECT_EQ(beat["notes"][0]["effect"]["slides"], json::array({enumOf("SlideType", 1)}));
    // A GP4 slide byte outside the six types (a damaged file) is dropped, as writing would drop it.
    for (const int damaged : {0x00, 0x05, 0x68, 0x8E}) {
        beat = readBeat(hex({0x00, 0, 0x40, 0x28, 1, 0, 0x00, 0x08, damaged}), 4);
        EXPECT_EQ(beat["notes"][0]["effect"]["slides"], json::array()) << damaged;
    }
    // GP3 dead grace note: fret byte -1.
    beat = readBeat(hex({0x00, 0, 0x40, 0x28, 1, 0, 0x10, 0xFF, 6, 1, 0}), 3);
    EXPECT_TRUE(beat["notes"][0]["effect"]["grace"]["isDead"]);
    EXPECT_FALSE(beat["notes"][0]["effect"]["grace"]["isOnBeat"]);
    EXPECT_EQ(beat["notes"][0]["effect"]["grace"]["duration"], 64);

    // Whatever an older version read, writing it as GP5 and reading it back gives it again.
    for (const QByteArray& bytes : {hex({0x08, 0, 0x05, 0x60, 0x20, 1, 3, 0x20, 1, 4}),
                                    hex({0x08, 0, 0x08, 0x40, 0x20, 1, 3}),
                                    hex({0x00, 0, 0x40, 0x28, 1, 0, 0x10, 0xFF, 6, 1, 0}),
                                    Bytes().bytes({0x08, 0, 0x20, 0}).i32(50).u8(0).data}) {
        const json old = readBeat(bytes, 3);
        // The flag bytes and their meaning change on the way, so the beats are compared and not
        // the bytes.
        EXPECT_EQ(roundTripBeat(old), old) << bytes.toHex().toStdString();
    }
    for (const QByteArray& bytes : {hex({0x08, 0, 0x40, 0x00, 0, 4, 0}), hex({0x00, 0, 0x40, 0x28, 1, 5, 0x00, 0x10, 3}),
                                    hex({0x00, 0, 0x40, 0x28, 1, 0, 0x00, 0x10, 22}),
                                    hex({0x00, 0, 0x40, 0x28, 1, 2, 0x00, 0x10, 2})}) {
        const json old = readBeat(bytes, 4);
        EXPECT_EQ(roundTripBeat(old), old) << bytes.toHex().toStdString();
    }
}

// Calls the effect blocks directly, without a beat around them, to reach rounding, empty lists and
// invalid codes.
TEST(EffectBlocks, BendsGraceHarmonicsAndPitchClasses)
{
    // The file's scale is finer than the score's: position 31 of 60 becomes 6.2 and so 6, and
    // value 110 divided by 25 becomes 4.4 and so 4.
    Gp5Stream r = readerOf(Bytes().u8(1).i32(50).i32(1).i32(31).i32(110).u8(0).data, 5);
    json bend;
    r.bendEffect(bend);
    EXPECT_EQ(bend["points"][0]["position"], 6);
    EXPECT_EQ(bend["points"][0]["value"], 4);
    // A bend without points counts as no bend. The variable still holds the bend read above, so
    // the reader has to set it to null itself.
    Gp5Stream empty = readerOf(Bytes().u8(1).i32(50).i32(0).data, 5);
    empty.bendEffect(bend);
    EXPECT_TRUE(bend.is_null());
    // No points follow the count, so the error shows that the limit is tested before any of them
    // is read.
    Gp5Stream tooMany = readerOf(Bytes().u8(1).i32(50).i32(4097).data, 5);
    EXPECT_EQ(errorOf([&] { tooMany.bendEffect(bend); }), "Zororo Pro count exceeds limit");

    // The fourth byte is the duration in GP5, and 8 is outside its range.
    Gp5Stream badGrace = readerOf(hex({1, 6, 0, 8, 0}), 5);
    json grace;
    EXPECT_EQ(errorOf([&] { badGrace.graceEffect(grace); }), "Invalid grace duration");
    // The codes 15 and 22, which carry the interval in the type, belong to GP4. In a GP5 stream 15
    // is invalid.
    Gp5Stream badHarmonic = readerOf(hex({15}), 5);
    json harmonic;
    EXPECT_EQ(errorOf([&] { badHarmonic.harmonic(harmonic, 60); }), "Invalid harmonic type");
    Gp5Stream gp4Harmonic = readerOf(hex({22}), 4);
    // The sounding pitch 61 leaves 1 when divided by 12, which is written as the natural tone 0
    // raised by the accidental 1.
    gp4Harmonic.harmonic(harmonic, 61);
    EXPECT_EQ(harmonic["pitch"]["just"], 0);
    EXPECT_EQ(harmonic["pitch"]["accidental"], 1);
    EXPECT_EQ(harmonic["pitch"]["value"], 1);
    json noPitch = templateFor("ArtificialHarmonic");
    Gp5Stream w = writerOf();
    EXPECT_EQ(errorOf([&] { w.harmonic(noPitch, 60); }), "Artificial harmonic requires pitch and octave");

    // The natural tone wraps round the octave, so -1 becomes 11, and adding the accidental gives
    // the value, 11 - 1 = 10.
    EXPECT_EQ(gp::gp5PitchClass(-1, -1, ""),
              (json{{"$type", "PitchClass"}, {"just", 11}, {"accidental", -1}, {"value", 10}, {"intonation", "flat"}}));
    // The 100 is not taken as an accidental: the value 10 is itself split into 9 and 1, and the
    // intonation asked for is kept.
    EXPECT_EQ(gp::gp5PitchClass(10, 100, "flat"),
              (json{{"$type", "PitchClass"}, {"just", 9}, {"accidental", 1}, {"value", 10}, {"intonation", "flat"}}));
}

// ---------------------------------------------------------------- chord

namespace {

// The full block of a chord that has only a name, a first fret and frets.
Bytes nameOnlyChordBlock(const std::string& name, int firstFret, std::initializer_list<int> frets)
{
    Bytes b;
    // The leading 1 marks the full block, where 0 marks the short one. The name sits in a fixed
    // field, so everything behind it keeps its place whatever the length.
    b.bytes({1, 0, 0, 0, 0, 0, 0, 0}).i32(0).i32(0).u8(0).text1(name, 22).bytes({0, 0, 0}).i32(firstFret);
    for (int fret : frets)
        b.i32(fret);
    // No barre, and 15 empty bytes for the frets, starts and ends of up to five. The defaults that
    // follow are 1 for each of seven omissions and, on the next line, -2 (0xFE) for each of seven
    // fingerings; the last byte says whether the diagram is shown.
    b.u8(0).zeros(15).bytes({1, 1, 1, 1, 1, 1, 1}).u8(0);
    return b.bytes({0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}).u8(0);
}

// The string count does not change how many bytes are read, as the full block has seven fret slots
// in any case; it decides how many of them the chord keeps.
json readChord(const QByteArray& bytes, int major, int strings = 6)
{
    Gp5Stream r = readerOf(bytes, major);
    json chord;
    r.chord(chord, strings);
    EXPECT_EQ(r.position, bytes.size()) << "block did not consume its bytes";
    return chord;
}

} // namespace

// A name-only chord has to survive a change of layout: it is written as a full block, yet must
// read back with "newFormat" false. The reader can tell by finding defaults in everything except
// the name, first fret and frets.
TEST(ChordBlock, NameOnlyChordIsWrittenAsTheFullBlock)
{
    // A chord with only a name, as the chord dialog and GP3 files make it.
    json named = templateFor("Chord");
    named["newFormat"] = false;
    named["name"] = "Am";
    named["firstFret"] = 1;
    named["strings"] = {0, 1, 2, 2, 0, -1};
    // First fret 0 matters because the short layout drops the frets in that case; the full block
    // keeps them.
    for (int firstFret : {1, 0}) {
        named["firstFret"] = firstFret;
        Gp5Stream w = writerOf();
        json copy = named;
        w.chord(copy, 6);
        // Six strings fill seven slots, so the seventh fret is -1.
        EXPECT_EQ(w.written().toHex().toStdString(),
                  nameOnlyChordBlock("Am", firstFret, {0, 1, 2, 2, 0, -1, -1}).data.toHex().toStdString());
        // It reads back as the chord it was, in every version that has the full block.
        EXPECT_EQ(readChord(w.written(), 5), named);
        EXPECT_EQ(readChord(w.written(), 4), named);
    }

    // Files written before in the short layout still read: the frets only
    // with a first fret.
    named["firstFret"] = 1;
    EXPECT_EQ(readChord(Bytes().u8(0).text0("Am").i32(1).i32(0).i32(1).i32(2).i32(2).i32(0).i32(-1).data, 5), named);
    named["firstFret"] = 0;
    named["strings"] = {-1, -1, -1, -1, -1, -1};
    // After a first fret of 0 the short block ends, so no frets are read and each string becomes
    // -1.
    EXPECT_EQ(readChord(Bytes().u8(0).text0("Am").i32(0).data, 5), named);

    // A full block that says anything more than the name and frets stays a full chord.
    QByteArray shown = nameOnlyChordBlock("Am", 0, {0, 1, 2, 2, 0, -1, -1}).data;
    // The last byte is the "show" mark. Turning it on is the smallest difference from the
    // defaults, and enough to keep the chord in the full form.
    shown[shown.size() - 1] = 1;
    EXPECT_EQ(readChord(shown, 5)["newFormat"], true);
    EXPECT_EQ(readChord(shown, 5)["show"], true);
}

// Pins the full block and then reads, writes and reads again. The second pass matters because the
// first fills in lists that the chord leaves unset; from there on nothing may change.
TEST(ChordBlock, FullLayout)
{
    json chord = templateFor("Chord");
    chord["newFormat"] = true;
    chord["sharp"] = false;
    chord["add"] = false;
    chord["show"] = true;
    chord["name"] = "C";
    chord["root"] = gp::gp5PitchClass(10, 100, "flat");
    chord["bass"] = gp::gp5PitchClass(0, 100, "flat");
    chord["firstFret"] = 3;
    chord["strings"] = {3, 5, 5, 5, 3, -1};
    chord["barres"] = {json{{"$type", "Barre"}, {"fret", 3}, {"start", 1}, {"end", 5}},
                       json{{"$type", "Barre"}, {"fret", 5}, {"start", 2}, {"end", 4}}};
    Gp5Stream w = writerOf();
    json copy = chord;
    w.chord(copy, 6);
    Bytes expected;
    expected.bytes({1, 0, 0, 0, 0, 10, 0, 0}).i32(0).i32(0).u8(0).text1("C", 22).bytes({0, 0, 0}).i32(3);
    for (int fret : {3, 5, 5, 5, 3, -1, -1})
        expected.i32(fret);
    // Barres are stored by column, not one after another: the count 2, five frets (3, 5), five
    // starts (1, 2) and five ends (5, 4), unused places being 0.
    expected.u8(2).bytes({3, 5, 0, 0, 0, 1, 2, 0, 0, 0, 5, 4, 0, 0, 0}).bytes({1, 1, 1, 1, 1, 1, 1}).u8(0);
    expected.bytes({0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}).u8(1);
    EXPECT_EQ(w.written().toHex().toStdString(), expected.data.toHex().toStdString());

    Gp5Stream r = readerOf(w.written(), 5);
    json read;
    r.chord(read, 6);
    EXPECT_EQ(r.position, w.written().size());
    EXPECT_EQ(read["root"], chord["root"]);
    EXPECT_EQ(read["strings"], chord["strings"]);
    EXPECT_EQ(read["barres"], chord["barres"]);
    // The chord sets neither omissions nor fingerings; the writer's defaults come back as true and
    // -2 in all seven places.
    EXPECT_EQ(read["omissions"], json(std::vector<bool>(7, true)));
    EXPECT_EQ(read["fingerings"], json(std::vector<json>(7, enumOf("Fingering", -2))));
    // Reading it back once more changes nothing.
    w = writerOf();
    copy = read;
    w.chord(copy, 6);
    Gp5Stream again = readerOf(w.written(), 5);
    json twice;
    again.chord(twice, 6);
    EXPECT_EQ(twice, read);

    // Seven strings keep all seven fret slots.
    Gp5Stream seven = readerOf(w.written(), 5);
    // The same bytes read for a seven-string track, so the filler in the last slot becomes a fret
    // of the chord.
    seven.chord(twice, 7);
    EXPECT_EQ(twice["strings"].size(), 7u);

    json five = chord;
    // Adding four to the two existing barres makes six, one more than the five columns.
    for (int i = 0; i < 4; ++i)
        five["barres"].push_back(chord["barres"][0]);
    w = writerOf();
    EXPECT_EQ(errorOf([&] { w.chord(five, 6); }), "Invalid chord barre count");
}

// GP3 has its own full layout with 32-bit fields, six frets and room for two barres. Its values
// must map onto the narrower GP5 fields without loss.
TEST(ChordBlock, Gp3NewLayoutReadsWhatTheWriterWrites)
{
    Bytes gp3;
    gp3.bytes({1, 1, 0, 0, 0}).i32(0).i32(1).i32(2).i32(0).i32(0).u8(0).text1("Cm", 22).i32(0).i32(0).i32(0).i32(1);
    for (int fret : {1, 1, 2, 3, 3, 1})
        gp3.i32(fret);
    // The barre count 1 is followed by two frets (1, 0), two starts (1, 0) and two ends (6, 0),
    // which together give one barre at fret 1 from string 1 to 6.
    gp3.i32(1).i32(1).i32(0).i32(1).i32(0).i32(6).i32(0).bytes({1, 1, 1, 1, 1, 1, 1}).u8(0);
    Gp5Stream r = readerOf(gp3.data, 3);
    json chord;
    r.chord(chord, 6);
    EXPECT_EQ(r.position, gp3.data.size());
    EXPECT_EQ(chord["barres"], json::array({json{{"$type", "Barre"}, {"fret", 1}, {"start", 1}, {"end", 6}}}));
    EXPECT_EQ(chord["type"], enumOf("ChordType", 1));

    Gp5Stream w = writerOf();
    json copy = chord;
    w.chord(copy, 6);
    Gp5Stream back = readerOf(w.written(), 5);
    json again;
    back.chord(again, 6);
    EXPECT_EQ(again, chord);

    Bytes three;
    three.bytes({1, 0, 0, 0, 0}).i32(0).i32(0).i32(0).i32(0).i32(0).u8(0).text1("", 22).i32(0).i32(0).i32(0).i32(0);
    // The 24 zero bytes are the six 32-bit frets; the 3 behind them exceeds the two barres that
    // this layout has room for.
    three.zeros(24).i32(3);
    Gp5Stream bad = readerOf(three.data, 3);
    EXPECT_EQ(errorOf([&] { bad.chord(chord, 6); }), "Invalid chord barre count");
}

// ------------------------------------------------------------ prefixes

TEST(BlockPrefixes, EveryPrefixOfAValidBlockFailsCleanly)
{
    // The beat carries a bend, a mix-table change, a chord and a text, so that cutting its bytes
    // short at each length also ends inside the nested blocks and not just between them.
    json quarter = plainBeat();
    quarter["notes"].push_back(noteOn(1, 5));
    quarter["notes"][0]["effect"]["bend"] = templateFor("BendEffect");
    quarter["notes"][0]["effect"]["bend"]["points"] = {templateFor("BendPoint")};
    quarter["effect"]["mixTableChange"] = templateFor("MixTableChange");
    quarter["effect"]["mixTableChange"]["tempo"] = json{{"value", 80}, {"duration", 1}};
    quarter["effect"]["chord"] = templateFor("Chord");
    quarter["effect"]["chord"]["newFormat"] = true;
    quarter["text"] = "Intro";
    std::vector<json> channels = channelTable();
    json track = sixStringTrack();
    Gp5Stream trackWriter = writerOf(true);
    json trackCopy = track;
    trackWriter.track(trackCopy, channels, 0);
    json headerCopy = header44();
    headerCopy["marker"] = templateFor("Marker");
    Gp5Stream headerWriter = writerOf(true);
    headerWriter.measureHeader(headerCopy, nullptr, 0);

    auto beatIn = [&](Gp5Stream& s) {
        json b = templateFor("Beat");
        s.beat(b, 0, 960, track);
    };
    // Built by hand because the writer produces GP5 alone; the other old blocks in the table are
    // hand-made for the same reason.
    Bytes gp4Track;
    gp4Track.u8(0x01).text1("Bass", 40).i32(4).i32(43).i32(38).i32(33).i32(28).i32(0).i32(0).i32(0);
    gp4Track.i32(1).i32(3).i32(4).i32(24).i32(0).bytes({0, 0, 0}).u8(0);

    // The reader to run is stored beside its bytes, which lets one loop handle blocks of different
    // kinds. The version defaults to 5, so the entries from our own writer leave it out.
    struct Block {
        const char* name;
        QByteArray bytes;
        std::function<void(Gp5Stream&)> run;
        int major = 5;
    };
    const Block blocks[] = {
        {"GP3 beat with a tremolo bar", Bytes().bytes({0x08, 0, 0x20, 0}).i32(50).u8(0).data, beatIn, 3},
        {"GP3 beat with a dead grace note", hex({0x00, 0, 0x40, 0x28, 1, 0, 0x10, 0xFF, 6, 1, 0}), beatIn, 3},
        {"GP4 beat with a tapped harmonic", hex({0x00, 0, 0x40, 0x28, 1, 5, 0x00, 0x10, 3}), beatIn, 4},
        {"GP3 mix table change", Bytes().bytes({5, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF}).i32(140).bytes({2, 1}).data,
         [](Gp5Stream& s) {
             json change;
             s.mixTableChange(change);
         },
         3},
        {"GP4 track", gp4Track.data,
         [&](Gp5Stream& s) {
             json t = templateFor("Track");
             s.track(t, channels, 0);
         },
         4},
        {"GP3 header", Bytes().bytes({0x4B, 3, 8, 2}).bytes({0xFE, 1}).data,
         [](Gp5Stream& s) {
             json h = templateFor("MeasureHeader");
             s.measureHeader(h, nullptr, 0);
         },
         3},
        {"beat", writeBeat(quarter),
         [&](Gp5Stream& s) {
             json b = templateFor("Beat");
             s.beat(b, 0, 960, track);
         }},
        {"track", trackWriter.written(),
         [&](Gp5Stream& s) {
             json t = templateFor("Track");
             s.track(t, channels, 0);
         }},
        {"header", headerWriter.written(),
         [&](Gp5Stream& s) {
             json h = templateFor("MeasureHeader");
             s.measureHeader(h, nullptr, 0);
         }},
    };
    for (const Block& block : blocks) {
        {
            // The complete block has to read without error first, or failing prefixes would prove
            // nothing. Version 5 blocks are read as 5.10, the form in which they were written
            // above.
            Gp5Stream whole = readerOf(block.bytes, block.major, block.major == 5);
            ASSERT_EQ(errorOf([&] { block.run(whole); }), "<no error>") << block.name;
        }
        // Starts with no bytes at all and stops one byte short of the whole block.
        for (qsizetype n = 0; n < block.bytes.size(); ++n) {
            Gp5Stream s = readerOf(block.bytes.left(n), block.major, block.major == 5);
            try {
                block.run(s);
                // Records the failure and goes on, so one run lists each prefix that was accepted
                // by mistake.
                ADD_FAILURE() << block.name << " prefix " << n << " read without error";
            } catch (const std::runtime_error& e) {
                // The error must be about truncation: any other message would mean that the reader
                // had judged a value it had not fully read. Exceptions not derived from
                // std::runtime_error are not caught and fail the test.
                EXPECT_EQ(std::string(e.what()).rfind("Truncated", 0), 0u) << block.name << " " << n << ": " << e.what();
            }
        }
    }
}
