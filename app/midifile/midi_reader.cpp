/*
 * Parses a Standard MIDI File into tempos, time signatures and tracks of notes with start and end
 * ticks. readMidiFile calls readChunks, which checks the header and gives each track chunk to a
 * new ChunkReader. That reader converts times to the tick grid, pairs note-ons with note-offs,
 * holds notes while the pedal is down, and at the end groups channels into tracks. The chunk
 * readers share one MidiFile and one note count; after the last chunk the tempo and time signature
 * lists are sorted by tick.
 */
#include "midi_reader.h"

#include "read_failure.h"
#include "require.h"
#include "tick_grid.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>

namespace zoza::midiImport {

namespace {

constexpr qsizetype kMaxFileBytes = 33554432;
constexpr int kMaxTracks = 1024;
constexpr int kMaxNotes = 200000;
// 2,236,962 quarter notes is the largest whole number of quarters whose ticks
// fit a signed 32-bit integer.
constexpr uint64_t kMaxQuarters = 2236962;
// This holds just for 960 ticks per quarter: 2,236,962 x 960 is 2,147,483,520, and one quarter
// more passes 2,147,483,647.
static_assert(kMaxQuarters * ticksPerQuarter <= uint64_t(std::numeric_limits<int32_t>::max())
              && (kMaxQuarters + 1) * ticksPerQuarter > uint64_t(std::numeric_limits<int32_t>::max()));

// Each byte gives seven bits, highest first, and a set top bit means that another byte follows:
// 0x81 0x48 is 1 x 128 + 72 = 200. A fourth byte that still asks for more is refused.
uint32_t readVariableLength(const QByteArray& data, qsizetype& pos)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = readByte(data, pos);
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return value;
    }
    fail("Invalid MIDI variable-length value.");
}

uint32_t readBigEndian(const QByteArray& data, qsizetype& pos, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | readByte(data, pos);
    return value;
}

// Latin-1 has a character for each byte value, so the fallback cannot fail; plain ASCII reads the
// same either way.
QString decodeName(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// The state of one track chunk while its events are read.
class ChunkReader {
public:
    ChunkReader(int format, int division, int chunkNumber, int& noteCount, MidiFile& file)
        : format_(format), division_(division), noteCount_(noteCount), file_(file),
          name_(QStringLiteral("Track %1").arg(chunkNumber))
    {
        // -1 means no program change seen yet, which keeps an explicit program 0 apart.
        program_.fill(-1);
        pedalDown_.fill(false);
    }

    void read(const QByteArray& data)
    {
        qsizetype pos = 0;
        uint64_t absolute = 0;
        int runningStatus = -1;
        while (pos < data.size()) {
            absolute += readVariableLength(data, pos);
            if (absolute > uint64_t(division_) * kMaxQuarters)
                fail(ReadFailureKind::TooLarge, "MIDI timeline is too long.");
            // Rounds to the nearest tick: in a file with 384 ticks per quarter, time 1 is 2.5 and
            // becomes 3. Converting the running total instead of each delta keeps rounding errors
            // from adding up, and the limit above makes the result fit in 32 bits.
            const auto tick = int32_t((absolute * ticksPerQuarter + uint64_t(division_) / 2)
                                      / uint64_t(division_));
            lastTick_ = tick;

            int status = readByte(data, pos);
            int firstData = -1;
            // A data byte in place of a status repeats the last channel status. The byte is
            // already consumed, so it is passed on as the first data byte.
            if (status < 0x80) {
                if (runningStatus < 0)
                    fail("MIDI running status has no preceding channel event.");
                firstData = status;
                status = runningStatus;
            } else if (status <= 0xEF) {
                runningStatus = status;
            } else if (status == 0xF0 || status == 0xF7) {
                // The payload is unused but must be read to reach the next event.
                const uint32_t length = readVariableLength(data, pos);
                readBytes(data, pos, qsizetype(length));
                runningStatus = -1;
                continue;
            } else if (status == 0xFF) {
                const int type = readByte(data, pos);
                const uint32_t length = readVariableLength(data, pos);
                const QByteArray payload = readBytes(data, pos, qsizetype(length));
                runningStatus = -1;
                // End of track: bytes after it are ignored, and finish() still runs.
                if (type == 0x2F)
                    break;
                meta(type, payload, tick);
                continue;
            } else {
                fail("Unsupported system event in MIDI track.");
            }
            channelMessage(data, pos, status, firstData, tick);
        }
        finish();
    }

private:
    static int dataByte(const QByteArray& data, qsizetype& pos)
    {
        const int byte = readByte(data, pos);
        if (byte >= 0x80)
            fail("Invalid MIDI channel data.");
        return byte;
    }

    // Tempos and time signatures go to the shared file, whichever chunk they come from. The name
    // belongs to this chunk, and the last non-empty one wins.
    void meta(int type, const QByteArray& payload, int32_t tick)
    {
        if (type == 0x03) {
            if (!payload.isEmpty())
                name_ = decodeName(payload);
        } else if (type == 0x51) {
            if (payload.size() != 3)
                return;
            // Microseconds per quarter note: 07 A1 20 is 500000, and 60000000 / 500000 gives 120
            // bpm.
            const uint32_t micros = (uint32_t(uint8_t(payload[0])) << 16)
                | (uint32_t(uint8_t(payload[1])) << 8) | uint32_t(uint8_t(payload[2]));
            if (micros == 0)
                return;
            const double bpm = std::round(60000000.0 / double(micros));
            file_.tempos.push_back({tick, int(std::clamp(bpm, 1.0, 999.0))});
        } else if (type == 0x58) {
            if (payload.size() < 2)
                return;
            // The denominator is stored as a power of two: bytes 06 03 mean 6/8, as 1 << 3 is 8.
            const int numerator = uint8_t(payload[0]);
            const int exponent = uint8_t(payload[1]);
            if (numerator == 0 || exponent > kMaxTimeSignatureExponent)
                fail(numerator == 0 ? ReadFailureKind::Damaged : ReadFailureKind::Unsupported,
                     "MIDI time signature is outside the supported denominator range (1-32).");
            if (numerator > kMaxTimeSignatureNumerator)
                fail(ReadFailureKind::Unsupported,
                     "MIDI time signature is outside the supported numerator range (1-128).");
            file_.timeSignatures.push_back({tick, numerator, 1 << exponent});
        }
    }

    void channelMessage(const QByteArray& data, qsizetype& pos, int status, int firstData,
                        int32_t tick)
    {
        const int channel = status & 0x0F;
        const int kind = status & 0xF0;
        // Program change and channel pressure carry one data byte, the other kinds two. Kinds that
        // are ignored below are read too, or the next event would start at the wrong byte.
        const bool oneByte = kind == 0xC0 || kind == 0xD0;
        const int a = firstData >= 0 ? firstData : dataByte(data, pos);
        const int b = oneByte ? 0 : dataByte(data, pos);
        switch (kind) {
        case 0x80:
            noteOff(channel, a, tick);
            break;
        // A note-on with velocity 0 counts as a note-off. The end of tick + 1 is provisional;
        // close() replaces it.
        case 0x90:
            if (b > 0)
                queues_[key(channel, a)].push_back({tick, tick + 1, a, b, channel, 0});
            else
                noteOff(channel, a, tick);
            break;
        case 0xB0:
            if (a == 64)
                pedal(channel, b, tick);
            break;
        case 0xC0:
            // The first program of a channel holds for the whole chunk; later changes are ignored.
            if (program_[channel] < 0)
                program_[channel] = a;
            break;
        default:
            break;
        }
    }

    static int key(int channel, int pitch) { return channel * 128 + pitch; }

    // Ends the oldest open note of this channel and pitch, so repeated note-ons are closed in the
    // order they began. With the pedal down the note waits in held_ until pedal() or finish() ends
    // it. A note-off without an open note is ignored.
    void noteOff(int channel, int pitch, int32_t tick)
    {
        auto found = queues_.find(key(channel, pitch));
        if (found == queues_.end() || found->second.empty())
            return;
        Note note = found->second.front();
        found->second.pop_front();
        if (pedalDown_[channel])
            held_[channel].push_back(note);
        else
            close(note, tick);
    }

    void pedal(int channel, int value, int32_t tick)
    {
        const bool down = value >= 64;
        // Just the change from down to up ends the held notes; further values on the same side of
        // 64 do nothing.
        if (pedalDown_[channel] && !down) {
            for (Note& note : held_[channel])
                close(note, tick);
            held_[channel].clear();
        }
        pedalDown_[channel] = down;
    }

    void close(Note note, int32_t end)
    {
        // A note lasts at least one tick, which placeGreedy relies on, as it handles ends before
        // starts at each tick. The count below runs across chunks, so its limit applies to the
        // whole file.
        note.end = std::max(note.start + 1, end);
        closed_[note.channel].push_back(note);
        if (++noteCount_ > kMaxNotes)
            fail(ReadFailureKind::TooLarge, "MIDI file contains too many notes.");
    }

    void finish()
    {
        for (auto& [k, queue] : queues_) {
            for (Note& note : queue) {
                // A note without a note-off lasts to the chunk's last event, but at least a
                // quarter: started at 960 in a chunk ending at 1000, it ends at 1920. Where a
                // quarter would overflow, one tick is the minimum.
                const int32_t least = note.start > std::numeric_limits<int32_t>::max() - ticksPerQuarter
                    ? note.start + 1 : note.start + ticksPerQuarter;
                close(note, std::max(least, lastTick_));
            }
        }
        for (auto& list : held_) {
            for (Note& note : list)
                close(note, lastTick_);
        }
        makeTracks();
        file_.length = std::max(file_.length, lastTick_);
    }

    void makeTracks()
    {
        struct Group {
            std::pair<bool, int> key;
            std::vector<int> channels;
        };
        std::vector<Group> groups;
        for (int channel = 0; channel < 16; ++channel) {
            if (closed_[channel].empty())
                continue;
            const int program = std::max(program_[channel], 0);
            // In format 1, channels with the same program share a track: channels 0 and 1 with
            // program 30 both have the key {false, 30}, while channel 9 gets {true, 30}. In format
            // 0 each channel with notes gets its own track.
            const std::pair<bool, int> k{channel == 9, format_ == 1 ? program : channel};
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const Group& g) { return g.key == k; });
            if (group == groups.end())
                groups.push_back({k, {channel}});
            else
                group->channels.push_back(channel);
        }
        if (groups.empty()) {
            // A chunk without notes still yields an empty track, which keeps its name.
            file_.tracks.push_back({name_, 0, 0, {}});
            return;
        }
        for (const Group& group : groups) {
            MidiTrack track;
            track.name = name_;
            track.channel = group.channels.front();
            track.program = std::max(program_[track.channel], 0);
            for (int channel : group.channels)
                track.notes.insert(track.notes.end(), closed_[channel].begin(),
                                   closed_[channel].end());
            // closed_ holds notes in the order they were closed, and the channels were appended
            // one after another, so the starts need sorting. Indexes are given afterwards to match
            // the position in the list; findFingering uses them as keys.
            std::stable_sort(track.notes.begin(), track.notes.end(),
                             [](const Note& a, const Note& b) { return a.start < b.start; });
            for (size_t i = 0; i < track.notes.size(); ++i)
                track.notes[i].index = int32_t(i);
            if (groups.size() > 1) {
                QStringList numbers;
                for (int channel : group.channels)
                    numbers << QString::number(channel + 1);
                track.name += QStringLiteral(" \u2014 Ch ") + numbers.join(QLatin1Char('/'));
            }
            file_.tracks.push_back(std::move(track));
        }
    }

    const int format_;
    const int division_;
    int& noteCount_;
    MidiFile& file_;
    QString name_;
    int32_t lastTick_ = 0;
    std::map<int, std::deque<Note>> queues_;
    std::array<int, 16> program_{};
    std::array<bool, 16> pedalDown_{};
    // Notes whose note-off came while the pedal was down.
    std::array<std::vector<Note>, 16> held_;
    std::array<std::vector<Note>, 16> closed_;
};

} // namespace

uint8_t readByte(const QByteArray& data, qsizetype& pos)
{
    if (pos < 0 || pos >= data.size())
        fail("Unexpected end of MIDI data.");
    return uint8_t(data[pos++]);
}

QByteArray readBytes(const QByteArray& data, qsizetype& pos, qsizetype count)
{
    // Written as a subtraction because pos + count could overflow; the checks before it keep the
    // difference from being negative.
    if (count < 0 || pos < 0 || pos > data.size() || data.size() - pos < count)
        fail("Truncated MIDI event.");
    QByteArray bytes = data.mid(pos, count);
    pos += count;
    return bytes;
}

namespace {

MidiFile readChunks(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes)
        fail(ReadFailureKind::TooLarge, "MIDI file exceeds 32 MB.");
    if (bytes.size() < 4)
        fail(bytes.isEmpty() ? ReadFailureKind::Empty : ReadFailureKind::CutShort, "Truncated MIDI event.");
    if (!bytes.startsWith("MThd"))
        fail(ReadFailureKind::NotAScore, "Not a Standard MIDI File.");
    qsizetype pos = 4;
    int format = 0;
    int trackCount = 0;
    int division = 0;
    // A header that ends early is reported as a cut-short file, not as damage.
    readWithKind([] { return ReadFailureKind::CutShort; },
                 [&] {
                     const uint32_t headerLength = readBigEndian(bytes, pos, 4);
                     if (headerLength < 6 || headerLength > 1024)
                         fail(ReadFailureKind::Damaged, "Invalid MIDI header.");
                     format = int(readBigEndian(bytes, pos, 2));
                     trackCount = int(readBigEndian(bytes, pos, 2));
                     division = int(readBigEndian(bytes, pos, 2));
                     readBytes(bytes, pos, qsizetype(headerLength) - 6);
                 });
    if (format > 1)
        fail(ReadFailureKind::Unsupported,
             "Independent format-2 MIDI sequences are not supported. Save as MIDI format 0 or 1.");
    // The top bit marks SMPTE timing. Zero is refused as well, since ChunkReader::read divides by
    // this value.
    if (division == 0 || (division & 0x8000) != 0)
        fail(ReadFailureKind::Unsupported,
             "This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing.");
    if (trackCount < 1 || trackCount > kMaxTracks)
        fail("Invalid MIDI track count.");

    MidiFile file;
    int noteCount = 0;
    for (int k = 1; k <= trackCount; ++k) {
        if (bytes.size() - pos < 4)
            fail(ReadFailureKind::CutShort, "Truncated MIDI event.");
        if (bytes.mid(pos, 4) != "MTrk")
            fail("Missing MIDI track chunk.");
        pos += 4;
        if (bytes.size() - pos < 4)
            fail(ReadFailureKind::CutShort, "Unexpected end of MIDI data.");
        const uint32_t length = readBigEndian(bytes, pos, 4);
        // The top bit is tested first because the length could turn negative where qsizetype has
        // 32 bits.
        if ((length & 0x80000000u) != 0 || qsizetype(length) > bytes.size() - pos)
            fail(ReadFailureKind::CutShort, "Truncated MIDI event.");
        const QByteArray chunk = readBytes(bytes, pos, qsizetype(length));
        ChunkReader(format, division, k, noteCount, file).read(chunk);
    }

    // finish() can extend an unreleased note past the chunk's last tick, so the length must also
    // cover the note ends.
    for (const MidiTrack& track : file.tracks)
        for (const Note& note : track.notes)
            file.length = std::max(file.length, int(note.end));
    // Chunks append their events one after another, so ticks can step back between chunks; the
    // stable sort keeps file order at equal ticks.
    std::stable_sort(file.tempos.begin(), file.tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    std::stable_sort(file.timeSignatures.begin(), file.timeSignatures.end(),
                     [](const TimeSignatureChange& a, const TimeSignatureChange& b) {
                         return a.tick < b.tick;
                     });
    return file;
}

} // namespace

MidiFile readMidiFile(const QByteArray& bytes)
{
    // A failure inside a track chunk, whose length the file holds, is damage.
    return readWithKind([] { return ReadFailureKind::Damaged; }, [&bytes] { return readChunks(bytes); });
}

} // namespace zoza::midiImport
