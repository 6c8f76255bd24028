// Sequence building: a whole score unrolled into play order (repeats,
// endings, jumps), with the mix state restored where playback lands by a
// jump, triplet feel applied, and every track compiled.

#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>

#include "compiled_score.h"
#include "internal/swing_pairs.h"
#include "internal/track_compiler_internal.h"
#include "mix_automation.h"
#include "open_account.h"
#include "repeat_expansion.h"
#include "sequence.h"

namespace zoza::midi {

// Returns the length of one straight note of a pair, or 0 for a bar without triplet feel, which
// callers use as the test for it.
int swingUnit(const zoza::Bar& bar)
{
    if (bar.tripletFeel == TripletFeel::Eighths)
        return ticksPerQuarter / 2;
    if (bar.tripletFeel == TripletFeel::Sixteenths)
        return ticksPerQuarter / 4;
    return 0;
}

// Finds the pairs of notes that triplet feel makes uneven. The result holds indices into
// bar.beats, so it is valid only until beats are inserted or removed.
std::vector<std::pair<std::size_t, std::size_t>> swingPairs(const zoza::Bar& bar)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const int unit = swingUnit(bar);
    if (unit == 0)
        return pairs;
    const int pairLength = 2 * unit;
    const int durationValue = ticksPerWhole / unit;
    // Both the written value and the length in ticks must fit, so dotted notes and triplet members
    // are left alone.
    auto straight = [&](const zoza::Beat& b) {
        return b.durationValue == durationValue && !b.isDotted && b.tupletTimes == b.tupletEnters &&
               b.durationTicks == unit;
    };
    // Voices are paired separately, so a beat of one voice cannot come between two of the other.
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<std::size_t> beats;
        for (std::size_t i = 0; i < bar.beats.size(); ++i)
            if (bar.beats[i].voice == voice && bar.beats[i].status != BeatStatus::Empty)
                beats.push_back(i);
        std::stable_sort(beats.begin(), beats.end(), [&](std::size_t a, std::size_t b) {
            return bar.beats[a].start < bar.beats[b].start;
        });
        std::size_t i = 0;
        while (i + 1 < beats.size()) {
            const zoza::Beat& a = bar.beats[beats[i]];
            const zoza::Beat& b = bar.beats[beats[i + 1]];
            const long long offset = (long long)a.start - bar.start;
            // The first note must fall on a whole pair counted from the bar's start. With a unit
            // of 480, notes at offsets 480 and 960 are no pair, while 960 and 1440 are.
            if (straight(a) && straight(b) && (long long)b.start == (long long)a.start + unit &&
                offset % pairLength == 0) {
                pairs.emplace_back(beats[i], beats[i + 1]);
                i += 2;
            } else {
                // Moves on by one beat, since the second beat of a failed match may be the first
                // of a real pair.
                i += 1;
            }
        }
    }
    return pairs;
}

namespace {

// The document a playback copy carries: the track objects without their measures.
zoza::Json reducedDocument(const zoza::Score& score)
{
    // Remains an empty array when the document has no usable track list, so the result has the
    // same shape either way.
    zoza::Json tracks = zoza::Json::array();
    const zoza::Json& doc = score.document;
    if (doc.is_object()) {
        auto song = doc.find("song");
        if (song != doc.end() && song->is_object()) {
            auto source = song->find("tracks");
            if (source != song->end() && source->is_array()) {
                for (const zoza::Json& track : *source) {
                    if (!track.is_object()) {
                        // Entries that are not objects are kept as they are, so the other tracks
                        // keep their index.
                        tracks.push_back(track);
                        continue;
                    }
                    // Built key by key, so that the measures are not copied first and then thrown
                    // away.
                    zoza::Json copy = zoza::Json::object();
                    for (auto it = track.begin(); it != track.end(); ++it)
                        if (it.key() != "measures")
                            copy[it.key()] = it.value();
                    tracks.push_back(std::move(copy));
                }
            }
        }
    }
    return zoza::Json{{"song", {{"tracks", std::move(tracks)}}}};
}

// Everything of a track except its bars.
zoza::Track trackWithoutBars(const zoza::Track& source)
{
    // Fields are copied one by one: a field added to Track must be added here too, or both kinds
    // of playback copy lose it.
    zoza::Track t;
    t.name = source.name;
    t.stringCount = source.stringCount;
    t.offset = source.offset;
    t.channel = source.channel;
    t.instrument = source.instrument;
    t.isPercussionTrack = source.isPercussionTrack;
    t.tuning = source.tuning;
    t.notationShift = source.notationShift;
    t.clefTranspose = source.clefTranspose;
    t.effectChannel = source.effectChannel;
    t.is12StringedZororoTrack = source.is12StringedZororoTrack;
    t.isBanjoTrack = source.isBanjoTrack;
    return t;
}

// A bar as playback takes it: without the texts that only the page shows
// (the marker's title, a beat's text, chord and chord name), which playback
// neither plays nor passes on, and which a score may hold by the megabyte,
// in every track's bar, heard again and again.
zoza::Bar playedBar(const zoza::Bar& source)
{
    zoza::Bar bar = source;
    bar.markerTitle = std::string();
    for (zoza::Beat& beat : bar.beats) {
        beat.text = std::string();
        beat.chordName = std::string();
        beat.chord = zoza::Json();
    }
    return bar;
}

zoza::Json restoreChange(const zoza::TrackLanes& lanes, const zoza::AutomationLane& tempo, long long tick)
{
    auto item = [](double value) {
        return zoza::Json{{"value", value}, {"duration", 0}, {"allTracks", false}};
    };
    zoza::Json change = zoza::Json::object();
    change["_restore"] = true;
    // A track without an instrument (-1) has no program to restore; a point
    // of -1 would be sent as program 0 at every jump and note.
    const double instrument = lanes[0].valueAt(tick);
    if (instrument >= 0)
        change["instrument"] = item(instrument);
    // The lanes hold volume and balance at eight times the scale of a mix change: 104 becomes 13,
    // and 100 becomes 12.5 with its fraction kept.
    change["volume"] = item(lanes[1].valueAt(tick) / 8.0);
    change["balance"] = item(lanes[2].valueAt(tick) / 8.0);
    change["tempo"] = zoza::Json{{"value", tempo.valueAt(tick)}, {"duration", 0}};
    return change;
}

int shiftedTick(int tick, long long delta)
{
    // Added in 64 bits and limited before narrowing, so a beat far out of range ends at the limit
    // of int instead of wrapping round.
    return int(std::clamp<long long>((long long)tick + delta, INT_MIN, INT_MAX));
}

} // namespace

zoza::Score copyScoreForPlayback(const zoza::Score& score)
{
    zoza::Score copy;
    copy.title = score.title;
    copy.artist = score.artist;
    copy.tempo = score.tempo;
    copy.barCount = score.barCount;
    copy.document = reducedDocument(score);
    copy.tracks.reserve(score.tracks.size());
    for (const zoza::Track& source : score.tracks) {
        zoza::Track track = trackWithoutBars(source);
        track.bars.reserve(source.bars.size());
        for (const zoza::Bar& bar : source.bars) {
            // A safe point of an open that copies its score for playback.
            checkOpenAccount();
            track.bars.push_back(playedBar(bar));
        }
        copy.tracks.push_back(std::move(track));
    }
    return copy;
}

Sequence compileSequence(const zoza::Score& score, bool honourSoloMute)
{
    bool anyFeel = false;
    for (const zoza::Track& track : score.tracks)
        for (const zoza::Bar& bar : track.bars)
            if (swingUnit(bar) != 0)
                anyFeel = true;
    // Without triplet feel no beat has to move, which saves copying the score.
    if (!anyFeel)
        return compileTracks(score, honourSoloMute);

    zoza::Score copy = copyScoreForPlayback(score);
    const long long base = lowestBarStart(copy);

    // Keyed by the straight offset from the lowest bar start, so pairs that several tracks or
    // voices have at one place become a single swing point. The map also yields them in ascending
    // order, as the search in sequence.cpp needs.
    std::map<long long, int> pairs;
    for (zoza::Track& track : copy.tracks)
        for (zoza::Bar& bar : track.bars) {
            const int unit = swingUnit(bar);
            if (unit == 0)
                continue;
            const int first = swungFirstLength(unit);
            for (const auto& [ia, ib] : swingPairs(bar)) {
                zoza::Beat& a = bar.beats[ia];
                zoza::Beat& b = bar.beats[ib];
                pairs[(long long)a.start - base] = unit;
                // Only the boundary inside the pair moves. With a unit of 480 and a first length
                // of 640, the second note starts 640 after the first and lasts 320, so the pair
                // still fills 960 ticks.
                a.durationTicks = first;
                b.start = a.start + first;
                b.durationTicks = 2 * unit - first;
            }
        }

    Sequence sequence = compileTracks(copy, honourSoloMute);
    // The first bar may begin after timeline tick 0 when there is a lead-in. If it begins at 120,
    // a pair at offset 960 gets its swing point at 1080.
    const long long shift = sequence.segments.empty() ? 0 : sequence.segments.front().timelineStart;
    for (const auto& [tick, unit] : pairs)
        sequence.swingPoints.push_back(SwingPoint{shift + tick, unit});
    return sequence;
}

// Unrolls a score by laying out a copy whose bars stand in the order they are heard, then compiles
// that copy like a plain score. The segments built along the way keep the link back to the
// original bars.
Sequence buildSequence(const zoza::Score& score, bool honourSoloMute)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return compileSequence(score, honourSoloMute);
    // The first track's signs and bar lengths decide the order and the layout for all tracks.
    const std::vector<zoza::Bar>& firstBars = score.tracks.front().bars;
    const std::vector<zoza::BarSigns> signs = zoza::barSignsOf(firstBars);
    if (!zoza::needsUnrolling(signs))
        return compileSequence(score, honourSoloMute);

    const std::vector<int> order = zoza::playOrder(signs);
    const long long firstStart = firstBars.front().start;

    std::vector<Segment> segments;
    segments.reserve(order.size());
    long long position = 0;
    for (int b : order) {
        const zoza::Bar& bar = firstBars[std::size_t(b)];
        // Bar starts are stored as int, so the end of each placed bar is checked in 64 bits before
        // any start is narrowed below.
        if (firstStart + position + bar.length > INT_MAX)
            throw std::runtime_error("Repeated score exceeds the supported timeline.");
        segments.push_back(Segment{position, bar.start, bar.length, b});
        position += bar.length;
    }

    // The unrolled copy: every track's bars back to back in play order.
    zoza::Score copy;
    copy.title = score.title;
    copy.artist = score.artist;
    copy.tempo = score.tempo;
    copy.barCount = score.barCount;
    copy.document = reducedDocument(score);
    copy.tracks.reserve(score.tracks.size());
    for (const zoza::Track& source : score.tracks) {
        zoza::Track track = trackWithoutBars(source);
        track.bars.reserve(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            checkOpenAccount();
            const int index = order[k];
            zoza::Bar bar = source.bars.at(std::size_t(index));
            const long long newStart = firstStart + segments[k].timelineStart;
            // Taken before bar.start is overwritten. With two bars of 3840 from tick 960 played
            // twice, the third place has newStart 960 + 7680 = 8640, so the first bar moves by
            // 7680 there.
            const long long delta = newStart - bar.start;
            bar.start = int(newStart);
            // All beats of the bar move by the same distance, so their offsets within it, which
            // swingPairs tests, stay as they were.
            for (zoza::Beat& beat : bar.beats)
                beat.start = shiftedTick(beat.start, delta);
            bar.reachedByJump = zoza::reachedByJump(order, k, signs);
            track.bars.push_back(std::move(bar));
        }
        copy.tracks.push_back(std::move(track));
    }

    // Wherever playback lands by a jump, the instrument, volume, balance and
    // tempo that the score has there are set again.
    const zoza::MixAutomation automation = zoza::buildMixAutomation(score);
    for (std::size_t t = 0; t < copy.tracks.size(); ++t) {
        auto& bars = copy.tracks[t].bars;
        for (std::size_t k = 0; k < bars.size(); ++k) {
            // The first bar played gets its restore beat even without a jump; later bars get one
            // only where a jump lands.
            if (k != 0 && !bars[k].reachedByJump)
                continue;
            zoza::Beat restore;
            restore.voice = 0;
            restore.start = bars[k].start;
            restore.durationTicks = 0;
            // An empty beat without length carries the change but takes no time from the bar.
            restore.status = BeatStatus::Empty;
            restore.mixTableChange =
                restoreChange(automation.tracks.at(t), automation.tempo, segments[k].scoreStart);
            // Placed ahead of the bar's own beats, so a mix change written on its first beat comes
            // later in the list than the restored values.
            bars[k].beats.insert(bars[k].beats.begin(), std::move(restore));
        }
    }

    Sequence sequence = compileSequence(copy, honourSoloMute);
    // Read before the compiled segments are replaced. Those describe the unrolled copy, while the
    // ones built here refer to the original score's ticks and bar indices; they were counted from
    // 0 and so must be moved by the same lead-in.
    const long long shift = sequence.segments.empty() ? 0 : sequence.segments.front().timelineStart;
    for (Segment& s : segments)
        s.timelineStart += shift;
    sequence.segments = std::move(segments);
    sequence.scoreTickOffset = firstStart;
    return sequence;
}

} // namespace zoza::midi
