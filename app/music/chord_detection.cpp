/*
 * Names the chord at a tick or over a range by collecting weighted evidence per pitch class and
 * scoring every chord shape on each possible root. detectChord does the scoring and asks
 * powerChordQuality to look ahead for a third when only a power chord is found. chordAt calls
 * detectChord a second time for an earlier tick and may keep that chord, using chordObservationAt
 * to decide. Sets of pitch classes are integers with one bit per class. Bars must be in ascending
 * order within a track, because they are found by binary search.
 */
#include "chord_detection.h"

#include "internal/music_codes.h"
#include "tick_grid.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <map>
#include <utility>
#include <vector>

namespace zoza {

namespace {

using zoza::chords::Definition;

using music::majorTriad;
using music::minorTriad;
using music::pitchClass;
using music::powerChord;
using music::suspendedFourth;

// Takes sums beyond 11, such as r + 7, because pitchClass folds them back into the octave: 9 + 7
// tests bit 4.
bool has(int mask, int pc)
{
    return (mask >> pitchClass(pc) & 1) != 0;
}

// The sounding pitch of a note under the note rules, or -1.
int soundingPitch(const Track& track, const Note& note)
{
    if (note.type == NoteType::None || note.fret < 0 || note.string < 1 || note.string > track.stringCount ||
        std::size_t(note.string) > track.tuning.size())
        return -1;
    const int open = track.tuning[std::size_t(note.string - 1)];
    // The fifth string of such a banjo ignores an offset of up to 4 and sounds its fret as
    // written.
    const bool shortString =
        track.isBanjoTrack && track.stringCount == 5 && note.string == 5 && track.offset <= 4;
    // The offset is a lower limit for the fret, not an addition to it: with offset 2, fret 0
    // sounds two semitones above the open string and fret 5 sounds five above it.
    const int pitch = open + (shortString ? note.fret : std::max(note.fret, track.offset));
    return pitch > 127 ? -1 : pitch;
}

// Gives a beat without duration one tick, so that its interval is never empty.
std::int64_t beatEnd(const Beat& beat)
{
    return std::int64_t(beat.start) + std::max(beat.durationTicks, 1);
}

// Bit r: r + 5 sounds with r or with r + 7.
int suspendedFourthRoots(int pcs)
{
    // With only classes 0 and 5 sounding, just bit 0 is set: root 0 has its fourth and itself,
    // while root 7 has its fourth but neither itself nor its fifth.
    int mask = 0;
    for (int r = 0; r < 12; ++r)
        if (has(pcs, r + 5) && (has(pcs, r) || has(pcs, r + 7)))
            mask |= 1 << r;
    return mask;
}

// Bit r: r sounds with r + 3, r + 4 or r + 7.
int supportedRoots(int pcs)
{
    int mask = 0;
    for (int r = 0; r < 12; ++r)
        if (has(pcs, r) && (has(pcs, r + 3) || has(pcs, r + 4) || has(pcs, r + 7)))
            mask |= 1 << r;
    return mask;
}

// The notes of a beat that count: how many, their pitch classes, the lowest.
struct BeatPitches {
    // Counts notes, so octave doublings raise it although they share one bit in classes.
    int count = 0;
    int classes = 0; // bit per pitch class
    // 128 lies above every valid pitch and remains if no note counts.
    int lowest = 128;
};

BeatPitches pitchesOf(const Track& track, const Beat& beat)
{
    BeatPitches result;
    for (const Note& note : beat.notes) {
        const int pitch = soundingPitch(track, note);
        if (pitch < 0)
            continue;
        ++result.count;
        result.classes |= 1 << pitchClass(pitch);
        result.lowest = std::min(result.lowest, pitch);
    }
    return result;
}

// More notes weigh more, up to six: one note gives 1.0, two give 1.45, and six or more give 3.25.
double beatWeight(int pitches)
{
    return pitches == 1 ? 1.0 : 1.0 + std::min(pitches - 1, 5) * 0.45;
}

// Point takes the beats sounding at `from`; the range scopes take those starting from `from` to
// `to`, both included. RangeAllBars applies the same test but visits every bar instead of only
// those that overlap the range.
enum class Scope { Point, Range, RangeAllBars };

// Calls visit(track, bar, beat) for every beat that counts, track by track in
// score order, bar by bar, beat by beat in the compiled order.
template <class Visit>
void forEachCountedBeat(const Score& score, std::int64_t from, std::int64_t to, Scope scope, Visit&& visit)
{
    for (const Track& track : score.tracks) {
        if (track.isPercussionTrack)
            continue;
        auto bar = track.bars.begin();
        // Jumps to the first bar that ends after `from`.
        if (scope != Scope::RangeAllBars)
            bar = std::partition_point(track.bars.begin(), track.bars.end(), [&](const Bar& b) {
                return std::int64_t(b.start) + b.length <= from;
            });
        for (; bar != track.bars.end(); ++bar) {
            if (scope != Scope::RangeAllBars && to < bar->start)
                break;
            for (const Beat& beat : bar->beats) {
                if (beat.status != BeatStatus::Normal || beat.notes.empty())
                    continue;
                // A range looks only at where a beat starts, so one that began earlier and still
                // sounds is left out. At a point the raw duration is used, so a beat without
                // duration does not count.
                const bool counts =
                    scope == Scope::Point
                        ? beat.start <= from && from < std::int64_t(beat.start) + beat.durationTicks
                        : from <= beat.start && beat.start <= to;
                if (counts)
                    visit(track, *bar, beat);
            }
        }
    }
}

// Intervals are semitones above the root, and the type is the code put into the resulting
// Definition.
struct CandidateShape {
    int type;
    int third; // -1: none
    int fifth;
    int seventh; // -1: none
};

// Order matters on equal scores, because the earlier shape is kept. The 5 of type 9 sits in the
// place of the third and the 9 of type 12 in that of the seventh, so the scoring handles them as
// such.
constexpr CandidateShape candidateShapes[] = {
    {0, 4, 7, -1}, {4, 3, 7, -1}, {9, 5, 7, -1}, {1, 4, 7, 10},  {5, 3, 7, 10},
    {2, 4, 7, 11}, {6, 3, 7, 11}, {12, 3, 6, 9}, {13, 4, 8, -1}, {14, -1, 7, -1},
};

// The union length of intervals.
std::int64_t coveredLength(std::vector<std::pair<std::int64_t, std::int64_t>>& intervals)
{
    // Sorting by start lets one pass join intervals that overlap or touch: 0 to 10, 5 to 20 and 30
    // to 40 cover 30 ticks. The caller's vector is reordered.
    std::sort(intervals.begin(), intervals.end());
    std::int64_t total = 0, start = 0, end = INT64_MIN;
    for (const auto& [a, b] : intervals) {
        if (a > end) {
            if (end > start)
                total += end - start;
            start = a;
            end = b;
        } else {
            end = std::max(end, b);
        }
    }
    if (end > start)
        total += end - start;
    return total;
}

Definition chordOf(int root, int type)
{
    Definition definition;
    definition.root = root;
    definition.type = type;
    definition.bass = root;
    return definition;
}

} // namespace

// Gathers the evidence in one pass over the beats, settles one or two pitch classes directly where
// it can, and otherwise takes the best scoring pair of root and shape. Without a counted note, or
// with no shape passing its conditions, the result is empty.
std::optional<Definition> detectChord(const Score& score, std::int64_t from, std::int64_t to, bool rangeMode)
{
    if (score.tracks.empty())
        return std::nullopt;
    // Per pitch class: W is the summed beat weight, B the weight as the lowest note of a beat, and
    // C the share of the range, from 0 to 1, during which it sounds. C is filled only in range
    // mode.
    double W[12] = {}, B[12] = {}, C[12] = {};
    std::vector<std::pair<std::int64_t, std::int64_t>> intervals[12];
    int fourthRoots = 0;
    std::int64_t end = to;
    bool counted = false;

    forEachCountedBeat(score, from, to, rangeMode ? Scope::Range : Scope::Point,
                       [&](const Track& track, const Bar&, const Beat& beat) {
                           const BeatPitches p = pitchesOf(track, beat);
                           if (p.count == 0)
                               return;
                           counted = true;
                           const std::int64_t beatStop = beatEnd(beat);
                           const double g = beatWeight(p.count);
                           for (int pc = 0; pc < 12; ++pc)
                               if (has(p.classes, pc))
                                   W[pc] += g;
                           if (rangeMode) {
                               // The range is stretched to the end of its longest beat, so that
                               // notes ringing past `to` cannot make the shares exceed the whole.
                               end = std::max(end, beatStop);
                               const std::int64_t begin = std::max<std::int64_t>(beat.start, from);
                               if (begin < beatStop)
                                   for (int pc = 0; pc < 12; ++pc)
                                       if (has(p.classes, pc))
                                           intervals[pc].push_back({begin, beatStop});
                           } else {
                               // Collected beat by beat, so a fourth in one track and its root in
                               // another do not add up to a suspended chord.
                               fourthRoots |= suspendedFourthRoots(p.classes);
                           }
                           // Every beat adds its own lowest note, and deeper notes count for more:
                           // below pitch 48 the factor is 5, up to 59 it is 3.1, and above that
                           // 1.4.
                           B[pitchClass(p.lowest)] += g * (p.lowest < 48 ? 5 : p.lowest > 59 ? 1.4 : 3.1);
                       });
    if (!counted)
        return std::nullopt;
    if (rangeMode)
        for (int pc = 0; pc < 12; ++pc)
            C[pc] = std::min(1.0, double(coveredLength(intervals[pc])) /
                                      double(std::max<std::int64_t>(end - from, 1)));

    int present = 0, presentCount = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (W[pc] > 0) {
            present |= 1 << pc;
            ++presentCount;
        }
    if (presentCount == 1)
        return chordOf(std::countr_zero(unsigned(present)), powerChord);
    if (presentCount == 2) {
        // Classes 0 and 7 match only at r = 0, since 7 would need class 2 as its fifth. Two
        // classes at another distance go on to the scoring.
        for (int r = 0; r < 12; ++r)
            if (has(present, r) && has(present, r + 7)) {
                Definition chord = chordOf(r, powerChord);
                // The notes at the tick hold no third, so the beats that follow may supply one;
                // without an answer the power chord stays.
                if (!rangeMode)
                    if (const std::optional<int> quality = powerChordQuality(score, from, r))
                        chord.type = *quality;
                return chord;
            }
    }
    if (presentCount == 0)
        return std::nullopt;

    auto w = [&](int pc) { return W[pitchClass(pc)]; };
    auto c = [&](int pc) { return C[pitchClass(pc)]; };
    std::optional<Definition> best;
    double bestScore = -1e30;
    for (int r = 0; r < 12; ++r) {
        // At a point the root itself must sound. In a range it may be missing, and the shape
        // conditions and the score decide.
        if (!rangeMode && W[r] == 0)
            continue;
        for (const CandidateShape& shape : candidateShapes) {
            int tones = 1 << r;
            if (shape.third >= 0)
                tones |= 1 << pitchClass(r + shape.third);
            tones |= 1 << pitchClass(r + shape.fifth);
            if (shape.seventh >= 0)
                tones |= 1 << pitchClass(r + shape.seventh);

            // A shape needs its third to sound, while a missing fifth only loses points. The
            // suspended fourth has its own, stricter test below.
            if (shape.third >= 0 && shape.type != suspendedFourth && w(r + shape.third) <= 0)
                continue;
            double extra = 0;
            if (shape.type == powerChord) {
                // Root and fifth must both sound and neither third may, so that the bonus of 7
                // cannot outweigh a real triad.
                if (w(r) <= 0 || w(r + 7) <= 0 || w(r + 3) != 0 || w(r + 4) != 0)
                    continue;
                extra += 7;
            }
            if (shape.type == suspendedFourth) {
                if (w(r) <= 0 || w(r + 5) <= 0 || w(r + 7) <= 0 || w(r + 3) != 0 || w(r + 4) != 0)
                    continue;
                // In a range the fourth and fifth must each sound for a quarter of the time, which
                // keeps passing notes from suggesting a suspension.
                if (rangeMode ? c(r + 5) < 0.25 || c(r + 7) < 0.25 : !has(fourthRoots, r))
                    continue;
                extra += 5;
            }
            if (shape.seventh >= 0) {
                // A seventh must be present, and in a range it must also last for a quarter of the
                // time.
                if (w(r + shape.seventh) <= 0 || (rangeMode && c(r + shape.seventh) < 0.25))
                    continue;
            }

            // Chord tones earn 4 per unit of weight and foreign tones cost 5.5. For one beat of C,
            // E and G, each weighs 1.9: C major gets 22.8, while E minor, to which C is foreign,
            // gets 15.2 - 10.45 = 4.75.
            double fit = 0;
            for (int pc = 0; pc < 12; ++pc)
                fit += has(tones, pc) ? 4 * W[pc] : -5.5 * W[pc];
            // The bonuses for single chord tones are capped, so that repeating one note many times
            // cannot carry a chord; the root reaches its limit at a weight of 3.
            double score = fit + std::min(1.8 * W[r], 5.4);
            if (shape.third >= 0)
                score += std::min(2 * w(r + shape.third), 6.0);
            score += std::min(0.5 * w(r + shape.fifth), 1.0);
            score += extra;
            if (shape.seventh >= 0)
                score += std::min(1.3 * w(r + shape.seventh), 3.9);
            for (int pc = 0; pc < 12; ++pc)
                if (has(tones, pc))
                    score += 0.8 * B[pc];
            // Comes on top of the 0.8 given to any chord tone in the bass, so a root in the bass
            // counts 4.5 per unit and strongly favours root position.
            score += 3.7 * B[r];
            if (shape.type == majorTriad || shape.type == minorTriad)
                score += 0.4;
            // The strict comparison keeps the first of equal candidates, which means the lower
            // root and then the earlier shape.
            if (score > bestScore) {
                bestScore = score;
                best = chordOf(r, shape.type);
            }
        }
    }
    if (best && best->type == powerChord && !rangeMode)
        if (const std::optional<int> quality = powerChordQuality(score, from, best->root))
            best->type = *quality;
    return best;
}

// Steadies the result of detectChord at a single tick: a major or minor triad from the comparison
// tick may be kept when only the upper notes have moved. Ranges, and ticks at or before 0, return
// the detected chord unchanged.
std::optional<Definition> chordAt(const Score& score, std::int64_t from, std::int64_t to, bool rangeMode)
{
    const std::optional<Definition> found = detectChord(score, from, to, rangeMode);
    if (rangeMode || !found || from <= 0 || score.tracks.empty())
        return found;

    // The chord of the bar's beginning, or of the tick before the bar.
    const std::vector<Bar>& bars = score.tracks.front().bars;
    const auto after =
        std::partition_point(bars.begin(), bars.end(), [&](const Bar& b) { return b.start <= from; });
    std::int64_t compare = 0;
    if (after != bars.begin()) {
        const Bar& bar = *(after - 1);
        if (bar.start < 0)
            return found;
        // Inside a bar the comparison is with its first tick. On the bar line itself that would be
        // the same tick, so the one before is used.
        compare = bar.start < from ? bar.start : from - 1;
    }
    const std::optional<Definition> held = detectChord(score, compare, compare, false);
    if (!held || held->root == found->root || (held->type != majorTriad && held->type != minorTriad))
        return found;

    // Held while its root stays in the bass and no beat sounds the new root with its third or fifth.
    const ChordObservation now = chordObservationAt(score, from);
    // With C major held and A minor found, a lone A over a C bass keeps C major, but A and E in
    // the same beat support the new root and let A minor through.
    if (now.lowestPitch <= 127 && pitchClass(now.lowestPitch) == held->root &&
        !has(now.supportedRoots, found->root))
        return held;
    return found;
}

// Looks through the beats after the tick, at most a whole note ahead, for a third above the root.
// It returns the minor or major triad type, or nothing if the harmony seems to change first or the
// third is ambiguous.
std::optional<int> powerChordQuality(const Score& score, std::int64_t tick, int root)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return std::nullopt;
    root = pitchClass(root);
    const std::vector<Bar>& firstBars = score.tracks.front().bars;
    const auto next = std::partition_point(firstBars.begin(), firstBars.end(),
                                           [&](const Bar& b) { return b.start <= tick; });
    // In the first track's last bar there is no next bar line, so the search is limited by the
    // window alone.
    const std::int64_t barEnd = next != firstBars.end() ? next->start : INT64_MAX;
    const std::int64_t windowEnd = tick + ticksPerWhole;

    struct Recorded {
        int pitch;
        std::int64_t start, end;
    };
    // Includes notes that began before the tick and still sound, since lowestAt needs them to find
    // the true bass.
    std::vector<Recorded> recorded;
    std::map<std::int64_t, int> following; // start -> pitch classes of beats starting after the tick
    bool confirmed = false;
    for (const Track& track : score.tracks) {
        if (track.isPercussionTrack)
            continue;
        auto bar = std::partition_point(track.bars.begin(), track.bars.end(), [&](const Bar& b) {
            return std::int64_t(b.start) + b.length <= tick;
        });
        for (; bar != track.bars.end() && bar->start < windowEnd; ++bar)
            for (const Beat& beat : bar->beats) {
                if (beat.status != BeatStatus::Normal || beat.notes.empty() || beat.start >= windowEnd ||
                    beatEnd(beat) <= tick)
                    continue;
                for (const Note& note : beat.notes)
                    if (const int pitch = soundingPitch(track, note); pitch >= 0)
                        recorded.push_back({pitch, beat.start, beatEnd(beat)});
                const BeatPitches p = pitchesOf(track, beat);
                if (p.classes == 0)
                    continue;
                // A beat with root and fifth that sounds across the bar line shows that the chord
                // continues, which permits the search to go on into the next bar.
                if (barEnd < windowEnd && beat.start <= barEnd && barEnd < beatEnd(beat) &&
                    has(p.classes, root) && has(p.classes, root + 7))
                    confirmed = true;
                // Beats starting on the tick belong to the chord being asked about. Beats of
                // different tracks that start together are merged into one set.
                if (beat.start > tick)
                    following[beat.start] |= p.classes;
            }
    }
    auto lowestAt = [&](std::int64_t at) {
        int lowest = 128;
        for (const Recorded& r : recorded)
            if (r.start <= at && at < r.end)
                lowest = std::min(lowest, r.pitch);
        return lowest;
    };
    const int lowNow = lowestAt(tick);
    // The map yields the starts in time order, so the nearest third decides.
    for (const auto& [start, classes] : following) {
        if (start >= barEnd && !confirmed)
            return std::nullopt;
        if (!recorded.empty()) {
            const int lowThen = lowestAt(start);
            const int pc = pitchClass(lowThen);
            // A low bass note that is neither root, third, fifth nor the present bass points to a
            // new chord, so a later third would not belong to this one. The test applies only
            // while both bass notes are at 59 or below.
            if (lowNow <= 59 && lowThen <= 59 && pc != root && pc != pitchClass(root + 7) &&
                pc != pitchClass(root + 3) && pc != pitchClass(root + 4) && pc != pitchClass(lowNow))
                return std::nullopt;
        }
        // Both thirds at the same moment leave the quality open, so nothing is returned.
        if (has(classes, root + 3))
            return has(classes, root + 4) ? std::nullopt : std::optional<int>(minorTriad);
        if (has(classes, root + 4))
            return majorTriad;
    }
    return std::nullopt;
}

// The earliest matching note with an accidental decides, and a positive value gives true. Without
// one, the key signature of the current track's bar at `from` decides, and zero counts as
// positive.
bool pitchClassSpelling(const Score& score, int currentTrack, int pc, std::int64_t from, std::int64_t to,
                        bool rangeMode, const NoteAccidental& accidentalOf)
{
    pc = pitchClass(pc);
    int decided = 0;
    std::int64_t decidedAt = INT64_MAX;
    forEachCountedBeat(score, from, to, rangeMode ? Scope::RangeAllBars : Scope::Point,
                       [&](const Track& track, const Bar& bar, const Beat& beat) {
                           // Tracks are visited one after another, so a later track may still
                           // supply an earlier beat. On equal starts the first track in the score
                           // wins.
                           if (beat.start >= decidedAt)
                               return;
                           for (const Note& note : beat.notes) {
                               const int pitch = soundingPitch(track, note);
                               if (pitch < 0 || pitchClass(pitch) != pc)
                                   continue;
                               const int accidental = accidentalOf(track, note, bar.keySignature);
                               if (accidental != 0) {
                                   decided = accidental;
                                   decidedAt = beat.start;
                                   return;
                               }
                           }
                       });
    if (decided != 0)
        return decided > 0;

    // A track index outside the score, like a tick outside all of the track's bars, gives true.
    if (currentTrack < 0 || std::size_t(currentTrack) >= score.tracks.size())
        return true;
    for (const Bar& bar : score.tracks[std::size_t(currentTrack)].bars)
        if (bar.start <= from && from < std::int64_t(bar.start) + bar.length)
            return bar.keySignature >= 0;
    return true;
}

// Adds the weights of all beats sounding at the tick, but tests the root masks within each beat,
// so notes of different tracks do not support each other.
ChordObservation chordObservationAt(const Score& score, std::int64_t tick)
{
    ChordObservation observation;
    forEachCountedBeat(score, tick, tick, Scope::Point,
                       [&](const Track& track, const Bar&, const Beat& beat) {
                           const BeatPitches p = pitchesOf(track, beat);
                           if (p.count == 0)
                               return;
                           const double g = beatWeight(p.count);
                           for (int pc = 0; pc < 12; ++pc)
                               if (has(p.classes, pc))
                                   observation.weight[pc] += g;
                           observation.suspendedFourthRoots |= suspendedFourthRoots(p.classes);
                           observation.supportedRoots |= supportedRoots(p.classes);
                           observation.lowestPitch = std::min(observation.lowestPitch, p.lowest);
                       });
    return observation;
}

} // namespace zoza
