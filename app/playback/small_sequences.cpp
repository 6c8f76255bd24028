// Metronome clicks, the one-beat note preview and the audition of a list of
// pitches.

#include <algorithm>
#include <map>

#include "compiled_score.h"
#include "internal/track_compiler_internal.h"
#include "sequence.h"

namespace zoza::midi {

// Lays clicks over a sequence whose segments, endTick and scoreTickOffset are already set, since
// it reads all three and changes only the event list. Metre and bar count come from the first
// track alone, and a score without tracks leaves the sequence as it was.
void addMetronome(Sequence& sequence, const zoza::Score& score, int port)
{
    if (score.tracks.empty())
        return;
    const std::vector<zoza::Bar>& bars = score.tracks.front().bars;
    // Ports arrive as 1 to 4 and are stored as 0 to 3; a value outside goes to the nearest one, so
    // 0 gives index 0 and 9 gives index 3.
    const int portIndex = std::clamp(port, 1, 4) - 1;
    // Must be taken before the first click is pushed: mergeEvents gets it at the end as the border
    // between the earlier events and the new ones.
    const std::size_t firstClick = sequence.events.size();

    std::vector<Segment> played = sequence.segments;
    // compileTracks writes segments only when there is a lead-in, so an empty list means that the
    // bars play once in score order. With a scoreTickOffset of 1000, a bar at score tick 4840 then
    // plays at 3840.
    if (played.empty()) {
        played.reserve(bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i)
            played.push_back(Segment{bars[i].start - sequence.scoreTickOffset, bars[i].start, bars[i].length,
                                     std::int32_t(i)});
    }

    for (const Segment& segment : played) {
        if (segment.barIndex < 0 || std::size_t(segment.barIndex) >= bars.size())
            continue;
        const zoza::Bar& bar = bars[std::size_t(segment.barIndex)];
        long long beat = 0;
        long long clicks = 0;
        long long clickLength = 0;
        // 12/8 clicks four dotted quarters, not twelve eighths. Other compound metres take the
        // branch below, so 6/8 gives six clicks.
        if (bar.numerator == 12 && bar.denominator == 8) {
            beat = 3 * ticksPerQuarter / 2; // dotted quarters
            clicks = 4;
            clickLength = beat / 4;
        } else {
            // A denominator below 2, zero included, counts as a whole note, which also keeps zero
            // out of the division. The lower limit of 1 stops a huge denominator from putting all
            // clicks on one tick.
            beat = bar.denominator < 2 ? ticksPerWhole : std::max(1, ticksPerWhole / bar.denominator);
            clicks = bar.numerator < 1 ? 0 : bar.numerator;
            // A quarter of a very short beat could round down to 0, so a click lasts at least one
            // tick; the cap below keeps long beats from holding it past 96.
            clickLength = beat <= 7 ? 1 : beat / 4;
        }
        clickLength = std::min(clickLength, 96LL);
        for (long long j = 0; j < clicks; ++j) {
            const long long tick = segment.timelineStart + j * beat;
            // The played length wins over the time signature: a 4/4 segment only two beats long
            // gets two clicks. The loop can stop here because later beats lie further on.
            if (tick >= sequence.endTick || j * beat >= segment.length)
                break;
            const int accent = j == 0 ? 0 : 1;
            const int note = sequence.metronomeNotes[std::size_t(accent)] & 0x7F;
            const int velocity = sequence.metronomeVelocities[std::size_t(accent)] & 0x7F;
            sequence.events.push_back(
                Event{tick, shortMessage(0x99, note, velocity, portIndex), OrderNoteOn, SourceMetronome});
            // The release is pulled back to endTick, so a click near the end does not make the
            // sequence longer.
            sequence.events.push_back(Event{std::min(tick + clickLength, sequence.endTick),
                                            shortMessage(0x89, note, 0, portIndex), OrderProgram,
                                            SourceMetronome});
        }
    }
    mergeEvents(sequence.events, firstClick);
}

// Builds a score of one track and one bar from the beats at beatTick, compiles it like a normal
// score and trims the result to one second. If no sounding beat starts there, the result is an
// empty Sequence.
Sequence previewSequence(const zoza::Track& track, const zoza::Bar& bar, int beatTick, int bank, int bpm,
                         const zoza::Json& channel, int instrument)
{
    // compileTracks throws for a tempo outside the same 1 to 1000. At 120 bpm the cut falls at
    // tick 1920.
    bpm = std::clamp(bpm, 1, 1000);
    const long long cut = (long long)bpm * 16; // one second at this tempo

    zoza::Score score;
    score.tempo = bpm;
    score.barCount = 1;
    zoza::Track t;
    t.name.clear();
    t.stringCount = track.stringCount;
    t.offset = track.offset;
    t.channel = track.channel;
    // Only -2 keeps the track's own instrument; other values, -1 included, replace it.
    t.instrument = instrument == -2 ? track.instrument : instrument;
    t.isPercussionTrack = track.isPercussionTrack;
    t.tuning = track.tuning;
    t.notationShift = 0;
    t.clefTranspose = 0;
    t.effectChannel = track.effectChannel;
    t.is12StringedZororoTrack = track.is12StringedZororoTrack;
    t.isBanjoTrack = track.isBanjoTrack;

    // A copy of the bar without its beats.
    zoza::Bar b = bar;
    b.beats.clear();
    b.start = 0;
    b.length = int(cut);
    b.reachedByJump = false;
    long long lead = 0;
    for (const zoza::Beat& beat : bar.beats) {
        // The loop goes on after a match because several beats can share one tick, and they are
        // meant to sound together.
        if (beat.start != beatTick || beat.status != BeatStatus::Normal || beat.notes.empty())
            continue;
        zoza::Beat copy = beat;
        copy.start = 0;
        // The copy loses its own tempo and mix change, since the preview takes tempo and channel
        // values from the arguments.
        copy.mixTempo = 0;
        copy.mixTableChange = nullptr;
        // A tied note sounds here instead of continuing a note that is not there.
        for (zoza::Note& note : copy.notes) {
            if (note.type == NoteType::Tied)
                note.type = NoteType::Normal;
            // Grace notes before the beat need room ahead of tick 0. The longest one sets the
            // lead, as in leadInOf.
            if (note.grace && !note.grace->isOnBeat)
                lead = std::max(lead, graceLength(copy.durationTicks, note.grace->duration));
        }
        b.beats.push_back(std::move(copy));
    }
    if (b.beats.empty())
        return Sequence{};
    // The bar gives up what the lead-in takes, so that both together still end at the cut: with a
    // cut of 1920 and a lead of 100 it is 1820 ticks long.
    b.length = int(std::max(1LL, cut - lead));
    t.bars.push_back(std::move(b));
    score.tracks.push_back(std::move(t));

    const bool channelIsObject = channel.is_object();
    // readTrackSettings takes bank, volume and balance from the JSON document and not from the
    // Track, so the small score needs a document with one matching track entry.
    score.document = zoza::Json{
        {"song",
         {{"tracks",
           zoza::Json::array({zoza::Json{{"channel",
                                          {{"bank", bank},
                                           {"volume", channelIsObject ? channel.value("volume", 100) : 100},
                                           {"balance", channelIsObject ? channel.value("balance", 64) : 64},
                                           {"effectChannel", track.effectChannel}}}}})}}}};

    Sequence sequence = compileSequence(score, false);

    std::vector<Event> kept;
    kept.reserve(sequence.events.size());
    for (const Event& e : sequence.events) {
        if (e.tick > cut)
            continue;
        // A note starting exactly at the cut would have no time to sound, while a release on that
        // tick is still needed.
        if (e.tick == cut && (messageStatus(e.message) & 0xF0) == 0x90)
            continue;
        kept.push_back(e);
    }
    // Close every note still sounding at the cut.
    std::map<std::pair<int, int>, int> sounding;
    // The trimming may have dropped releases, so open notes are counted per channel and pitch. A
    // note-on with velocity 0 counts as a release, as MIDI defines it.
    for (const Event& e : kept) {
        const int status = messageStatus(e.message);
        const int kind = status & 0xF0;
        const std::pair<int, int> key{status & 0x0F, messageData1(e.message)};
        if (kind == 0x90 && messageData2(e.message) > 0)
            ++sounding[key];
        else if (kind == 0x80 || kind == 0x90)
            --sounding[key];
    }
    for (const auto& [key, count] : sounding)
        if (count >= 1)
            kept.push_back(
                Event{cut, shortMessage(0x80 | key.first, key.second, 0, 0), OrderProgram, SourceNone});
    sortEvents(kept);
    sequence.events = std::move(kept);
    // A preview whose last event comes before the cut ends there instead of running out the full
    // second.
    sequence.endTick = sequence.events.empty() ? 0 : std::min(cut, sequence.events.back().tick);
    return sequence;
}

// Writes the events directly, without a score: one pitch per 480-tick slot at 120 bpm, after a
// bank and a program message.
Sequence auditionSequence(const std::vector<int>& pitches, int channel, int program, int bank,
                          bool octaveDoubling)
{
    Sequence sequence;
    sequence.tempoPoints.push_back(TempoPoint{0, 120});
    // The second modulo brings negative channels into range: -1 becomes 15, and 17 becomes 1.
    const int ch = ((channel % 16) + 16) % 16;
    sequence.events.push_back(Event{0, shortMessage(0xB0 | ch, 0, bank & 0x7F), 0, SourceNone});
    sequence.events.push_back(Event{0, shortMessage(0xC0 | ch, program & 0x7F, 0), 1, SourceNone});
    // Bank and program hold orders 0 and 1, so numbering the notes from 2 ranks the set-up ahead
    // of the first note, which shares tick 0.
    int order = 2;
    auto note = [&](long long tick, int pitch) {
        sequence.events.push_back(Event{tick, shortMessage(0x90 | ch, pitch, 95), order++, SourceNone});
        // Each note fills 384 of its 480 ticks; the gap of 96 lets a repeated pitch be heard as a
        // new note.
        sequence.events.push_back(Event{tick + 384, shortMessage(0x80 | ch, pitch, 0), order++, SourceNone});
    };
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        const long long tick = 480LL * (long long)k;
        const int pitch = pitches[k];
        // A pitch outside the MIDI range keeps its slot as silence, because the tick comes from k
        // and not from the notes written so far.
        if (pitch < 0 || pitch > 127)
            continue;
        note(tick, pitch);
        // 115 is the highest pitch that still gets its octave, at 127.
        if (octaveDoubling && pitch + 12 <= 127)
            note(tick, pitch + 12);
    }
    sequence.endTick = pitches.empty() ? 384 : 480LL * (long long)pitches.size();
    sortEvents(sequence.events);
    return sequence;
}

} // namespace zoza::midi
