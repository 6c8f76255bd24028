// The per-track compiler: every track of a score as channel set-up, notes,
// pitch effects and automation on one timeline, with the tempo map.

#include <algorithm>
#include <stdexcept>

#include "field_readers.h"
#include "internal/track_compiler_internal.h"
#include "open_account.h"

namespace zoza::midi {

namespace {

// Returns null as soon as a level of the document is absent or has the wrong type, so callers need
// one check. The pointer leads into score.document and is valid only as long as that is unchanged.
const zoza::Json* trackEntry(const zoza::Score& score, int index)
{
    const zoza::Json& doc = score.document;
    if (!doc.is_object())
        return nullptr;
    auto song = doc.find("song");
    if (song == doc.end() || !song->is_object())
        return nullptr;
    auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || index < 0 || std::size_t(index) >= tracks->size())
        return nullptr;
    const zoza::Json& entry = (*tracks)[std::size_t(index)];
    return entry.is_object() ? &entry : nullptr;
}

// Moves ports 1 to 4 to 0 to 3 and clamps the rest: 0 gives 0, 8 gives 3.
int portIndexOf(int port)
{
    if (port < 1)
        return 0;
    if (port < 5)
        return port - 1;
    return 3;
}

// Chains of legato slides become one note with one segment per written note.
void chainLegatoSlides(std::vector<PlaybackNote>& notes)
{
    // Holds the index of the first note of each chain. If note 2 slid from 1 and 1 from 0, root[2]
    // takes root[1], which is 0, so both end up in note 0. This needs a source to come before its
    // continuation; other links are ignored.
    std::vector<int> root(notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) {
        root[k] = int(k);
        const int p = notes[k].slidFrom;
        if (p < 0 || std::size_t(p) >= k)
            continue;
        root[k] = root[std::size_t(p)];
        PlaybackNote continuation = notes[k];
        PlaybackNote& r = notes[std::size_t(root[k])];
        // On the first continuation the root also becomes its own first segment. The copy's list
        // is cleared so that segments do not nest.
        if (r.segments.empty()) {
            PlaybackNote first = r;
            first.segments.clear();
            r.segments.push_back(std::move(first));
        }
        // A note that was tied on after the slide keeps its tie segments.
        if (continuation.segments.empty()) {
            r.segments.push_back(std::move(continuation));
        } else {
            for (PlaybackNote& s : continuation.segments)
                r.segments.push_back(std::move(s));
        }
        // The root now lasts to the end of the slide, and the continuation shrinks to zero length.
        // It stays in the list so that slidFrom indices still fit; compileTracks passes over notes
        // with no length.
        r.end = notes[k].end;
        notes[k].end = notes[k].start;
    }
}

// Adds a copy an octave higher for each note below 116. It runs after the slides are chained, so a
// copy takes over the finished segments.
void doubleTwelveString(std::vector<PlaybackNote>& notes)
{
    // Fixed before the loop, since the copies are appended to the same list and would otherwise be
    // doubled again.
    const std::size_t count = notes.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (notes[k].pitch >= 116)
            continue;
        PlaybackNote copy = notes[k];
        copy.pitch += 12;
        // A trill that would leave the MIDI range is dropped with -1, while a slide target is held
        // at 127, so the copy still slides.
        if (copy.trillPitch >= 0)
            copy.trillPitch = copy.trillPitch < 116 ? copy.trillPitch + 12 : -1;
        if (copy.slideTarget >= 0)
            copy.slideTarget = copy.slideTarget >= 116 ? 127 : copy.slideTarget + 12;
        for (PlaybackNote& s : copy.segments) {
            s.pitch += 12;
            if (s.slideTarget >= 0)
                s.slideTarget += 12;
            if (s.trillPitch >= 0)
                s.trillPitch += 12;
        }
        notes.push_back(std::move(copy));
    }
}

// Joins overlapping notes of one channel and pitch: only the first start and the last end become
// messages. With notes at 0 to 480 and 240 to 720, the note-on comes at 0 and the note-off at 720.
void mergeEdges(std::vector<NoteEdge>& edges, bool audible, std::vector<Event>& events)
{
    std::sort(edges.begin(), edges.end(), [](const NoteEdge& a, const NoteEdge& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        // On the same tick the ends come first. When one note stops at 480 and the next starts
        // there, the counter falls to 0 and rises again, so the pitch is struck anew instead of
        // held.
        return a.delta < b.delta;
    });
    std::array<std::array<int, 128>, 16> counters{};
    for (const NoteEdge& e : edges) {
        const int channel = e.channel & 0x0F;
        const int pitch = std::clamp(e.pitch, 0, 127);
        int& counter = counters[std::size_t(channel)][std::size_t(pitch)];
        if (e.delta > 0) {
            if (counter++ == 0 && audible)
                events.push_back(
                    Event{e.tick, shortMessage(0x90 | channel, pitch, e.velocity), OrderNoteOn, SourceNone});
        } else {
            if (counter-- == 1 && audible)
                events.push_back(
                    Event{e.tick, shortMessage(0x80 | channel, pitch, 0), OrderProgram, SourceNone});
        }
    }
}

} // namespace

long long lowestBarStart(const zoza::Score& score)
{
    // Tells "no bar seen yet" apart from a real start of 0; without it, a score whose bars all
    // start later would report 0.
    bool any = false;
    long long lowest = 0;
    for (const zoza::Track& track : score.tracks)
        for (const zoza::Bar& bar : track.bars) {
            if (!any || bar.start < lowest)
                lowest = bar.start;
            any = true;
        }
    return lowest;
}

// Finds how far grace notes reach ahead of the first bar start. Playback is moved back by this
// much, so they do not fall before tick 0.
long long leadInOf(const zoza::Score& score, long long minStart)
{
    long long leadIn = 0;
    for (const zoza::Track& track : score.tracks)
        for (const zoza::Bar& bar : track.bars)
            for (const zoza::Beat& beat : bar.beats) {
                if (beat.start != minStart || beat.status != BeatStatus::Normal)
                    continue;
                for (const zoza::Note& note : beat.notes)
                    if (note.grace && !note.grace->isOnBeat)
                        leadIn = std::max(leadIn, graceLength(beat.durationTicks, note.grace->duration));
            }
    return leadIn;
}

// Starts from the track's own fields and lets the document entry override them. An index outside
// the tracks throws through at().
TrackSettings readTrackSettings(const zoza::Score& score, int trackIndex)
{
    const zoza::Track& track = score.tracks.at(std::size_t(trackIndex));
    TrackSettings s;
    s.effectChannel = track.effectChannel;
    s.twelveString = track.is12StringedZororoTrack;
    const zoza::Json* entry = trackEntry(score, trackIndex);
    // Without a document entry the values taken from the track and the defaults of TrackSettings
    // stand.
    if (!entry)
        return s;
    s.isSolo = entry->value("isSolo", false);
    s.isMute = entry->value("isMute", false);
    s.port = entry->value("port", 1);
    if (auto channel = entry->find("channel"); channel != entry->end()) {
        s.bank = channel->value("bank", 0);
        s.volume = channel->value("volume", 100);
        s.balance = channel->value("balance", 64);
        s.effectChannel = channel->value("effectChannel", track.effectChannel);
    }
    s.twelveString = entry->value("is12StringedZororoTrack", track.is12StringedZororoTrack);
    if (auto settings = entry->find("settings"); settings != entry->end())
        s.autoLetRing = zoza::valueAutoLetRing(*settings, false);
    return s;
}

namespace {

// The context only points at the settings and the track, so neither vector may be resized while
// one is in use.
TrackContext trackContext(int index, const std::vector<TrackPlayback>& playbacks,
                          const std::vector<TrackSettings>& settings, const std::vector<int>& portIndices,
                          const zoza::Score& score)
{
    TrackContext context;
    context.index = index;
    context.channel = playbacks[std::size_t(index)].channel;
    context.portIndex = portIndices[std::size_t(index)];
    context.audible = playbacks[std::size_t(index)].audible;
    context.settings = &settings[std::size_t(index)];
    context.track = &score.tracks[std::size_t(index)];
    return context;
}

} // namespace

// Works in passes over all tracks: walk them into notes, reshape the notes, mark busy channels,
// choose each note's sound, then render. The passes can't be folded into one loop, because the
// choice for an early track depends on the notes of later ones.
Sequence compileTracks(const zoza::Score& score, bool honourSoloMute)
{
    Sequence sequence;
    for (const zoza::Track& track : score.tracks)
        sequence.trackNames.push_back(track.name);

    const int trackCount = int(score.tracks.size());
    std::vector<TrackSettings> settings;
    settings.reserve(std::size_t(trackCount));
    bool anySolo = false;
    for (int i = 0; i < trackCount; ++i) {
        settings.push_back(readTrackSettings(score, i));
        anySolo = anySolo || settings.back().isSolo;
    }

    CompileState state;
    state.score = &score;
    // Both times must be set before walkTrack and the lane functions run, since they place notes
    // and automation by them.
    state.time.minStart = lowestBarStart(score);
    state.time.leadIn = leadInOf(score, state.time.minStart);
    sequence.scoreTickOffset = state.time.minStart;

    state.automation = buildMixAutomation(score);
    std::map<long long, int> tempoMap;
    // Gives the map an entry at tick 0, so there is a tempo from the very start, lead-in included.
    tempoMap[0] = roundHalfAway(state.automation.tempo.valueAt(state.time.minStart));

    std::vector<TrackPlayback> playbacks(static_cast<std::size_t>(trackCount));
    std::vector<int> portIndices(static_cast<std::size_t>(trackCount));
    for (int i = 0; i < trackCount; ++i) {
        const zoza::Track& track = score.tracks[std::size_t(i)];
        if (track.channel >= 64)
            throw std::runtime_error("Score uses a MIDI channel outside the supported 64-channel GP5 range");
        TrackPlayback& playback = playbacks[std::size_t(i)];
        // Percussion is fixed to index 9, the General MIDI drum channel; the others fold into 0 to
        // 15, so 17 becomes 1.
        playback.channel = track.isPercussionTrack ? 9 : ((track.channel % 16) + 16) % 16;
        const TrackSettings& s = settings[std::size_t(i)];
        if (honourSoloMute)
            playback.audible = s.isMute ? false : (anySolo ? s.isSolo : true);
        portIndices[std::size_t(i)] = portIndexOf(s.port);
        // Silent tracks are walked as well, because their notes still count towards the end of the
        // sequence.
        walkTrack(track, s, state.time, playback, sequence);
    }

    for (int i = 0; i < trackCount; ++i) {
        TrackPlayback& playback = playbacks[std::size_t(i)];
        chainLegatoSlides(playback.notes);
        if (!score.tracks[std::size_t(i)].isPercussionTrack && settings[std::size_t(i)].twelveString)
            doubleTwelveString(playback.notes);
    }

    for (int i = 0; i < trackCount; ++i) {
        const TrackPlayback& playback = playbacks[std::size_t(i)];
        if (!playback.audible)
            continue;
        // Only audible tracks reserve channel time, so a muted track does not keep the others from
        // using its channel.
        for (const PlaybackNote& n : playback.notes)
            if (isPlainNote(n))
                state.busy.add(portIndices[std::size_t(i)], playback.channel, n.start, n.end);
    }

    // The channel of every note, chosen track by track in the order the
    // notes sound, before any is rendered.
    std::vector<std::vector<NoteSound>> sounds(static_cast<std::size_t>(trackCount));
    for (int i = 0; i < trackCount; ++i) {
        const TrackContext context = trackContext(i, playbacks, settings, portIndices, score);
        std::vector<NoteSound>& trackSounds = sounds[std::size_t(i)];
        trackSounds.reserve(playbacks[std::size_t(i)].notes.size());
        for (const PlaybackNote& n : playbacks[std::size_t(i)].notes) {
            checkOpenAccount();
            // Notes emptied by a slide chain get a blank entry, which keeps sounds[i][k] in step
            // with notes[k].
            trackSounds.push_back(n.start < n.end ? chooseNoteSound(n, state, context) : NoteSound{});
        }
    }

    // The events are appended track by track and sorted once: reserve for the
    // set-up and automation of each track, as far as the tracks before it
    // reach, the notes' edges with their automation values and the curves
    // that notes play of their own (a note that follows the curve of
    // another plays none). A reserve short by a single event would double
    // the list.
    std::size_t expectedEvents = 0;
    // Grows with the notes just as sequence.endTick does in the render loop, so both loops ask for
    // lane events over the same range.
    long long reachedEnd = sequence.endTick;
    for (int i = 0; i < trackCount; ++i) {
        const TrackPlayback& playback = playbacks[std::size_t(i)];
        expectedEvents += 16;
        if (playback.audible)
            expectedEvents +=
                laneEventCount(state.automation.tracks.at(std::size_t(i)), state.time, 0, reachedEnd + 1);
        for (std::size_t k = 0; k < playback.notes.size(); ++k) {
            const PlaybackNote& n = playback.notes[k];
            // The five are a note-on, a note-off and one value for each of the three lanes.
            expectedEvents += 5 + curveEventBound(n, sounds[std::size_t(i)][k]);
            if (n.start < n.end)
                reachedEnd = std::max(reachedEnd, n.end);
        }
    }
    // The room check comes before the reserve and takes bytes, not a number of events.
    checkOpenAccountRoom(static_cast<long long>(expectedEvents * sizeof(Event)));
    sequence.events.reserve(expectedEvents);

    const long long minStart = state.time.minStart;
    const long long leadIn = state.time.leadIn;
    for (int i = 0; i < trackCount; ++i) {
        const zoza::Track& track = score.tracks[std::size_t(i)];
        const TrackSettings& s = settings[std::size_t(i)];
        const TrackPlayback& playback = playbacks[std::size_t(i)];
        const TrackLanes& lanes = state.automation.tracks.at(std::size_t(i));
        const int c0 = playback.channel;
        const bool audible = playback.audible;
        std::vector<Event>& events = sequence.events;
        // Marks where this track's events begin, so the stamping at the end leaves earlier tracks
        // alone.
        const std::size_t firstEvent = events.size();

        if (audible) {
            const int cc = 0xB0 | c0;
            // Controller 121 resets the channel's controllers, so it has to come ahead of the
            // volume and balance set on the same tick. The order field, not the push order,
            // decides this after the final sort. The bank likewise goes before the program,
            // because a bank change takes effect with the next program change.
            events.push_back(Event{0, shortMessage(cc, 121, 0), OrderSetup, SourceNone});
            events.push_back(
                Event{0, shortMessage(cc, 0, std::clamp(s.bank, 0, 127)), OrderController, SourceNone});
            // A negative instrument sends no program change here.
            if (track.instrument >= 0)
                events.push_back(
                    Event{0, shortMessage(0xC0 | c0, track.instrument, 0), OrderProgram, SourceNone});
            events.push_back(
                Event{0, shortMessage(cc, 7, std::clamp(s.volume, 0, 127)), OrderController, SourceNone});
            events.push_back(
                Event{0, shortMessage(cc, 10, std::clamp(s.balance, 0, 127)), OrderController, SourceNone});
        }
        addLaneEvents(events, lanes, state.time, audible, c0, 0, sequence.endTick + 1);

        TrackContext context = trackContext(i, playbacks, settings, portIndices, score);

        std::vector<NoteEdge> edges;
        edges.reserve(2 * playback.notes.size());
        for (std::size_t k = 0; k < playback.notes.size(); ++k) {
            const PlaybackNote& n = playback.notes[k];
            if (n.start >= n.end)
                continue;
            checkOpenAccount();
            // The result is the channel the note really plays on, which can differ from the
            // track's own. Starts and ends go into edges, because overlaps can be settled only
            // when all notes of the track are known.
            const int c = renderNote(n, sounds[std::size_t(i)][k], context, events, edges);
            if (audible) {
                // Turns a timeline tick back into a score tick for the lanes. With minStart 960
                // and leadIn 120, a note at 120 reads the lane at 960.
                const long long scoreTick = n.start + minStart - leadIn;
                for (int lane = 0; lane < 3; ++lane) {
                    const AutomationLane& l = lanes[std::size_t(lane)];
                    // On the track's own channel the set-up already covers a lane without points.
                    // Another channel had no such set-up, so it gets all three values with the
                    // note.
                    if (c == c0 && l.points.empty())
                        continue;
                    const int v = std::clamp(roundHalfAway(l.valueAt(scoreTick)), 0, 127);
                    // Lane 0 is the program, lane 1 the volume on controller 7 and lane 2 the
                    // balance on controller 10.
                    if (lane == 0)
                        events.push_back(
                            Event{n.start, shortMessage(0xC0 | c, v, 0), OrderProgram, SourceNone});
                    else
                        events.push_back(Event{n.start, shortMessage(0xB0 | c, lane == 1 ? 7 : 10, v),
                                               OrderController, SourceNone});
                }
                // Lane changes during the note must follow it to its other channel, but only while
                // it sounds.
                if (c != c0)
                    addLaneEvents(events, lanes, state.time, audible, c, n.start, n.end);
            }
            // Stands outside the audible check, so muting a track does not shorten the sequence.
            sequence.endTick = std::max(sequence.endTick, n.end);
        }
        mergeEdges(edges, audible, events);

        // The port index sits in the top byte of a message, so index 2 becomes 0x02000000.
        // Stamping here covers all of the track's events at once, including those from helpers
        // that know nothing of ports.
        const std::uint32_t port = std::uint32_t(context.portIndex) << 24;
        for (std::size_t e = firstEvent; e < events.size(); ++e) {
            events[e].source = i;
            events[e].message = (events[e].message & 0x00FFFFFFu) | port;
        }
    }

    // Without a lead-in the segments stay empty, and addMetronome then works the bar positions out
    // for itself. With one, a bar at minStart begins at leadIn.
    if (leadIn != 0 && !score.tracks.empty()) {
        const auto& bars = score.tracks.front().bars;
        for (std::size_t n = 0; n < bars.size(); ++n)
            sequence.segments.push_back(
                Segment{leadIn + bars[n].start - minStart, bars[n].start, bars[n].length, std::int32_t(n)});
    }

    TempoStepContext tempoContext;
    tempoContext.tempoMap = &tempoMap;
    tempoContext.minStart = minStart;
    tempoContext.leadIn = leadIn;
    // The lane works in score ticks, so the end is converted back first. The steps land in the
    // local tempoMap through the context's pointer, and the map keeps them sorted with one tempo
    // per tick.
    state.automation.tempo.appendTempoSteps(minStart + sequence.endTick - leadIn, tempoContext);
    for (const auto& [tick, bpm] : tempoMap) {
        // Checks the rounded value: a lane tempo of 0.4 has become 0 and fails the whole compile.
        if (bpm < 1 || bpm > 1000)
            throw std::runtime_error("Invalid playback tempo");
        sequence.tempoPoints.push_back(TempoPoint{tick, bpm});
    }

    // Tracks were appended one after another, so only this sort brings their events into playing
    // order.
    sortEvents(sequence.events);
    return sequence;
}

} // namespace zoza::midi
