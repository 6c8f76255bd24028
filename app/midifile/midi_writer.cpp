/*
 * Turns a sequence into the bytes of a MIDI file in memory and then writes them out in one step.
 * encodeMidiFile sorts pointers to the events into one list per chunk, encodeChunk merges such a
 * list with the tempo points and meta events into delta-timed bytes, and the chunks are joined
 * behind the header. The lists point into the sequence, so it must not change while it is encoded.
 * Events, tempo points and meta events must each arrive in ascending tick order, because the merge
 * compares only the next item of each.
 */
#include "midi_writer.h"

#include "atomic_file_write.h"
#include "sequence.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace zoza::midi {

namespace {

// The largest value that fits four groups of seven bits, which is why the four-byte buffer in
// appendVariableLength cannot overflow.
constexpr long long kMaxDelta = 0x0FFFFFFF;
// The header stores the chunk count in two bytes.
constexpr size_t kMaxChunks = 65535;
// Event ticks are score ticks, so the file counts on the same grid.
constexpr int kDivision = ticksPerQuarter;

// Writes seven bits per byte, highest group first, with the top bit set on every byte but the
// last. 200 splits into the groups 0x48 and 0x01 and is written as 0x81 0x48.
void appendVariableLength(QByteArray& out, long long value)
{
    if (value < 0 || value > kMaxDelta)
        throw std::runtime_error("MIDI delta time exceeds file limit");
    char groups[4];
    int count = 0;
    // The body runs at least once, so a delta of zero still yields its one required byte.
    do {
        groups[count++] = char(value & 0x7F);
        value >>= 7;
    } while (value > 0);
    while (count > 1)
        out.append(char(groups[--count] | 0x80));
    out.append(groups[0]);
}

void appendBigEndian(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The result has to fit the three-byte tempo field. 120 bpm gives 500000; 2 bpm would give
// 30000000 and is held at 0xFFFFFF.
uint32_t microsecondsPerQuarter(int bpm)
{
    // Also catches zero and negative tempos, which would otherwise divide by zero or wrap to a
    // huge unsigned divisor.
    if (bpm <= 1)
        return 0xFFFFFF;
    const uint32_t micros = std::min<uint32_t>(60000000u / uint32_t(bpm), 0xFFFFFFu);
    return micros == 0 ? 1 : micros;
}

QByteArray encodeChunk(const std::string& name, const std::vector<const Event*>& events,
                       const std::vector<TempoPoint>* tempos, const std::vector<MetaEvent>* metas,
                       long long endTick)
{
    QByteArray out;
    if (!name.empty()) {
        out.append('\0');
        out.append(char(0xFF));
        out.append(char(0x03));
        appendVariableLength(out, static_cast<long long>(name.size()));
        out.append(name.data(), qsizetype(name.size()));
    }

    size_t e = 0, t = 0, m = 0;
    const size_t eventCount = events.size();
    const size_t tempoCount = tempos ? tempos->size() : 0;
    const size_t metaCount = metas ? metas->size() : 0;
    long long previous = 0;
    int port = 0;
    // Every item goes through here before its own bytes are written, so the deltas add up to
    // absolute ticks. An item earlier than the one before it cannot be expressed and stops the
    // encoding.
    auto advanceTo = [&](long long tick) {
        if (tick < previous)
            throw std::runtime_error("Unsorted MIDI metadata.");
        appendVariableLength(out, tick - previous);
        previous = tick;
    };

    while (e < eventCount || t < tempoCount || m < metaCount) {
        // Equal ticks: meta items, then tempo points, then events.
        const long long metaTick = m < metaCount ? (*metas)[m].tick : 0;
        const long long tempoTick = t < tempoCount ? (*tempos)[t].tick : 0;
        const long long eventTick = e < eventCount ? events[e]->tick : 0;
        // An exhausted list reads as tick 0 above, so each comparison is guarded by the index
        // tests and that 0 never wins a turn.
        const bool takeMeta = m < metaCount && (t >= tempoCount || metaTick <= tempoTick) &&
                              (e >= eventCount || metaTick <= eventTick);
        const bool takeTempo = !takeMeta && t < tempoCount && (e >= eventCount || tempoTick <= eventTick);
        if (takeMeta) {
            const MetaEvent& meta = (*metas)[m++];
            advanceTo(meta.tick);
            out.append(char(0xFF));
            out.append(char(meta.type));
            appendVariableLength(out, static_cast<long long>(meta.data.size()));
            out.append(reinterpret_cast<const char*>(meta.data.data()), qsizetype(meta.data.size()));
        } else if (takeTempo) {
            const TempoPoint& tempo = (*tempos)[t++];
            advanceTo(tempo.tick);
            out.append(char(0xFF));
            out.append(char(0x51));
            out.append(char(0x03));
            appendBigEndian(out, microsecondsPerQuarter(tempo.bpm), 3);
        } else {
            const Event& event = *events[e++];
            advanceTo(event.tick);
            const int eventPort = messagePort(event.message);
            // The port is announced only when it differs from the last one in this chunk, which
            // starts at 0. advanceTo has already written the delta, so the announcement uses it
            // up, and the closing zero byte is the delta of the event that follows.
            if (eventPort != port) {
                out.append(char(0xFF));
                out.append(char(0x21));
                out.append(char(0x01));
                out.append(char(eventPort));
                out.append('\0');
                port = eventPort;
            }
            const int status = messageStatus(event.message);
            out.append(char(status));
            out.append(char(messageData1(event.message) & 0x7F));
            // Program change (0xC0) and channel pressure (0xD0) carry a single data byte; the mask
            // matches both.
            if ((status & 0xE0) != 0xC0)
                out.append(char(messageData2(event.message) & 0x7F));
        }
    }

    // If the last item lies beyond endTick, the end marker follows it directly with a delta of 0.
    appendVariableLength(out, std::max(0LL, endTick - previous));
    out.append(char(0xFF));
    out.append(char(0x2F));
    out.append('\0');
    return out;
}

} // namespace

QByteArray encodeMidiFile(const Sequence& sequence)
{
    const size_t names = sequence.trackNames.size();
    // One chunk more than the named tracks, for the conductor chunk.
    if (names + 1 > kMaxChunks)
        throw std::runtime_error("Too many tracks for a MIDI file.");

    std::vector<QByteArray> chunks;
    if (names == 0) {
        std::vector<const Event*> all;
        all.reserve(sequence.events.size());
        for (const Event& event : sequence.events)
            all.push_back(&event);
        chunks.push_back(encodeChunk({}, all, &sequence.tempoPoints, &sequence.metaEvents, sequence.endTick));
    } else {
        // Slot 0 takes the events whose source is not a named track; track i uses slot i + 1.
        std::vector<std::vector<const Event*>> byTrack(names + 1);
        for (const Event& event : sequence.events) {
            const bool named = event.source >= 0 && size_t(event.source) < names;
            byTrack[named ? size_t(event.source) + 1 : 0].push_back(&event);
        }
        chunks.push_back(
            encodeChunk("Tempo", byTrack[0], &sequence.tempoPoints, &sequence.metaEvents, sequence.endTick));
        // The named chunks get no tempo points or meta events, since the conductor chunk already
        // holds them.
        for (size_t i = 0; i < names; ++i)
            chunks.push_back(
                encodeChunk(sequence.trackNames[i], byTrack[i + 1], nullptr, nullptr, sequence.endTick));
    }

    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, names == 0 ? 0 : 1, 2);
    appendBigEndian(file, uint32_t(chunks.size()), 2);
    appendBigEndian(file, kDivision, 2);
    for (const QByteArray& chunk : chunks) {
        file.append("MTrk");
        appendBigEndian(file, uint32_t(chunk.size()), 4);
        file.append(chunk);
    }
    return file;
}

void writeMidiFile(const Sequence& sequence, const std::filesystem::path& path)
{
    const QByteArray bytes = encodeMidiFile(sequence);
    if (const FileWriteResult written = writeFileAtomically(QString::fromStdWString(path.wstring()), bytes);
        !written)
        throw std::runtime_error(written.message("Could not write MIDI file"));
}

} // namespace zoza::midi
