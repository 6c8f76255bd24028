/*
 * Gives notes that sound at the same time different strings while keeping their pitches. The track
 * is first flattened into sounding notes, each joined with its tie notes and read from working
 * copies, compiled bars or the document. The notes overlapping the edited one may move, the rest
 * only block strings. Each movable note gets a list of priced string and fret choices, and a
 * bounded depth-first search picks the cheapest set without a clash. Working copies are written
 * only after that search has succeeded.
 */
#include "piano_roll_strings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "field_readers.h"
#include "internal/music_codes.h"
#include "timeline.h"

namespace zoza::pianoRoll {

namespace {

using music::deadNote;
using music::tieNote;

// The place of one written note. `object` is null when the note came from a compiled bar, and
// documentNote then looks it up.
struct Member {
    int measure, voice, beat, note;
    const json* object;
};

// A note with the tie notes that continue it, sounding as one.
struct Sounding {
    // Ticks, with `end` exclusive.
    std::int64_t start = 0;
    std::int64_t end = 0;
    int string = 0;
    int fret = 0;
    int pitch = 0;
    int type = 0;
    // Set when the chain opens with a dead note or with a tie note that continues nothing; such a
    // note may not change string.
    bool fixedString = false;
    std::vector<Member> members;
};

// One way to play a sounding note. `shift` is the old string's open pitch minus the new one's, the
// amount that grace and trill frets must move by to keep their pitch.
struct Candidate {
    int string;
    int fret;
    int shift;
    int cost;
};

// Both ranges are half open, so a note that starts exactly where another ends does not overlap it.
bool overlapsInTime(const Sounding& a, const Sounding& b)
{
    return a.start < b.end && a.end > b.start;
}

// The grace note's or trill's fret when the note has one that is not dead.
bool liveEffectFret(const json& note, const char* key, int& fret)
{
    const json* effect = music::liveNoteEffect(note, key);
    if (effect)
        fret = valueFret(*effect, 0);
    return effect != nullptr;
}

// For each involved note, the involved notes and the fixed notes that overlap
// it in time: a sweep in order of start that keeps the notes still sounding.
void overlaps(const std::vector<const Sounding*>& involved, const std::vector<const Sounding*>& fixed,
              std::vector<std::vector<int>>& involvedNeighbours,
              std::vector<std::vector<int>>& fixedNeighbours)
{
    struct Entry {
        const Sounding* note;
        int index;
        bool isInvolved;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < involved.size(); ++i)
        entries.push_back({involved[i], int(i), true});
    for (std::size_t i = 0; i < fixed.size(); ++i)
        entries.push_back({fixed[i], int(i), false});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.note->start < b.note->start; });
    involvedNeighbours.assign(involved.size(), {});
    fixedNeighbours.assign(involved.size(), {});
    std::vector<Entry> sounding;
    for (const Entry& next : entries) {
        // Entries arrive in order of start, so a note that has ended by now cannot overlap a later
        // one either.
        std::erase_if(sounding, [&](const Entry& e) { return e.note->end <= next.note->start; });
        for (const Entry& e : sounding) {
            if (!overlapsInTime(*e.note, *next.note))
                continue;
            // A pair of involved notes is recorded on both sides, a mixed pair only for the
            // involved note. Two fixed notes need no record, since neither moves.
            if (e.isInvolved && next.isInvolved) {
                involvedNeighbours[std::size_t(e.index)].push_back(next.index);
                involvedNeighbours[std::size_t(next.index)].push_back(e.index);
            } else if (e.isInvolved) {
                fixedNeighbours[std::size_t(e.index)].push_back(next.index);
            } else if (next.isInvolved) {
                fixedNeighbours[std::size_t(next.index)].push_back(e.index);
            }
        }
        sounding.push_back(next);
    }
}

// Whether the compiled bar `m` of the track holds as many beats in each voice
// as the measure's `voices`: then it was compiled from that measure, note for
// note. A track without compiled bars (or with other bars) never matches.
bool compiledMatches(const zoza::Track& track, const json& voices, std::size_t m)
{
    if (track.bars.size() <= m || !voices.is_array())
        return false;
    std::size_t counts[2] = {0, 0};
    for (const zoza::Beat& beat : track.bars[m].beats) {
        if (beat.voice != 0 && beat.voice != 1)
            return false;
        ++counts[beat.voice];
    }
    // A missing voice counts as zero beats, so it matches a compiled bar with no beats in that
    // voice.
    for (std::size_t v = 0; v < 2; ++v) {
        const std::size_t held = v < voices.size() ? voices[v].at("beats").size() : 0;
        if (held != counts[v])
            return false;
    }
    return voices.size() <= 2;
}

// The document object of a member's note, read from `measures` when the
// member was collected from a compiled bar.
const json& documentNote(const json& measures, const Member& member)
{
    if (member.object)
        return *member.object;
    return measures[std::size_t(member.measure)].at("voices")[std::size_t(member.voice)].at("beats")
        [std::size_t(member.beat)].at("notes")[std::size_t(member.note)];
}

} // namespace

// Returns true with `string` set to the edited note's string, changed or not. False means that a
// note cannot be read or placed, the edited note was not found, or the search found no
// arrangement; `changed` and `string` are then as before. The note indices refer to the working
// copy where `changed` has one for the measure.
bool assignStringsForDuration(const json& measures, std::map<int, json>& changed, int measure, int voice,
                              int beat, int note, const zoza::Track& track, int maxFret, int& string)
{
    // The smaller of the two counts keeps every lookup in `tuning` within range, as strings are
    // numbered from 1.
    const int stringCount = std::min(track.stringCount, int(track.tuning.size()));
    const int capo = std::max(track.offset, 0);
    // On such a track, with an offset up to 4, the fifth string ignores the capo; the pitch
    // calculation and the choice of frets below must agree on this.
    const bool banjo = track.isBanjoTrack && track.stringCount == 5;
    auto tuning = [&](int s) { return track.tuning[std::size_t(s - 1)]; };

    // Every note of the track, its tie notes joined to the note they continue.
    std::vector<Sounding> sounding;
    std::map<std::pair<int, int>, std::size_t> lastOnString; // (voice, string) -> sounding note
    int target = -1;
    // One note in document order; false when it cannot be placed.
    auto add = [&](const Member& member, std::int64_t start, int length, int s, int fret, int type,
                   double factor) {
        if (s < 1 || s > stringCount)
            return false;
        // Frets count from the nut and the capo holds down the lower ones: with a capo at 2, fret
        // 0 sounds two semitones above the open string.
        const int pitch = banjo && s == 5 && track.offset <= 4 ? tuning(s) + std::max(fret, 0)
                                                               : tuning(s) + std::max(fret, capo);
        if (!std::isfinite(factor) || factor <= 0)
            return false;
        // At least one tick, so that every note can overlap others.
        const std::int64_t end = start + std::max<std::int64_t>(1, std::llround(double(length) * factor));
        const int v = member.voice;
        const auto last = lastOnString.find({v, s});
        std::size_t index;
        // A tie note joins the last note on its voice and string only when it has the same pitch
        // and starts later. Otherwise it opens a sounding note of its own.
        if (type == tieNote && last != lastOnString.end() && sounding[last->second].pitch == pitch &&
            start > sounding[last->second].start) {
            index = last->second;
            sounding[index].end = std::max(sounding[index].end, end);
        } else {
            index = sounding.size();
            Sounding opened;
            opened.start = start;
            opened.end = end;
            opened.string = s;
            opened.fret = fret;
            opened.pitch = pitch;
            opened.type = type;
            opened.fixedString = type == tieNote || type == deadNote;
            sounding.push_back(std::move(opened));
        }
        sounding[index].members.push_back(member);
        lastOnString[{v, s}] = index;
        // The edited note may be a tie note inside a chain; the target is then the whole chain.
        if (member.measure == measure && v == voice && member.beat == beat && member.note == note)
            target = int(index);
        return true;
    };
    for (std::size_t m = 0; m < measures.size(); ++m) {
        const auto copy = changed.find(int(m));
        const json& source = copy != changed.end() ? copy->second : measures[m];
        const json& voices = source.at("voices");
        // A measure without a working copy reads its compiled bar, the same
        // notes in the same order, far cheaper than its document.
        if (copy == changed.end() && compiledMatches(track, voices, m)) {
            int beatIndex[2] = {0, 0};
            for (const zoza::Beat& compiled : track.bars[m].beats) {
                const int v = compiled.voice;
                if (v != 0 && v != 1)
                    continue;
                // Counted before beats without length are skipped, so the index stays equal to the
                // beat's index in the document.
                const int b = beatIndex[v]++;
                const int length = compiled.durationTicks;
                if (length <= 0)
                    continue;
                for (std::size_t n = 0; n < compiled.notes.size(); ++n) {
                    const zoza::Note& compiledNote = compiled.notes[n];
                    if (!add(Member{int(m), v, b, int(n), nullptr}, compiled.start, length, compiledNote.string,
                             compiledNote.fret, int(compiledNote.type), compiledNote.durationPercent))
                        return false;
                }
            }
            continue;
        }
        for (int v = 0; v < 2 && std::size_t(v) < voices.size(); ++v) {
            const json& beats = voices[std::size_t(v)].at("beats");
            for (std::size_t b = 0; b < beats.size(); ++b) {
                const json& beatObject = beats[b];
                const int length = durationTicks(beatObject.at("duration"));
                if (length <= 0)
                    continue;
                const std::int64_t start = beatObject.at("start").get<std::int64_t>();
                const json& notes = beatObject.at("notes");
                for (std::size_t n = 0; n < notes.size(); ++n) {
                    const json& noteObject = notes[n];
                    const int s = valueString(noteObject, 0);
                    if (s < 1 || s > stringCount)
                        return false;
                    if (!add(Member{int(m), v, int(b), int(n), &noteObject}, start, length, s,
                             valueValue(noteObject, 0), enumValue(noteObject.at("type")),
                             valueDurationPercent(noteObject, 1.0)))
                        return false;
                }
            }
        }
    }
    // The edited note was not met, for example because its beat has no length.
    if (target < 0)
        return false;

    // The notes sounding with the edited one can move; all others stay.
    std::vector<const Sounding*> involved, fixed;
    int targetSlot = -1;
    for (std::size_t i = 0; i < sounding.size(); ++i) {
        if (int(i) == target || overlapsInTime(sounding[i], sounding[std::size_t(target)])) {
            if (int(i) == target)
                targetSlot = int(involved.size());
            // These pointers, and the ones in `fixed`, hold only because `sounding` no longer
            // grows from here on.
            involved.push_back(&sounding[i]);
        } else {
            fixed.push_back(&sounding[i]);
        }
    }
    std::vector<std::vector<int>> neighbours, fixedNeighbours;
    overlaps(involved, fixed, neighbours, fixedNeighbours);

    std::vector<std::vector<Candidate>> candidates(involved.size());
    bool collision = false;
    for (std::size_t i = 0; i < involved.size(); ++i) {
        const Sounding& s = *involved[i];
        // Bit k stands for string k.
        std::uint32_t blocked = 0; // strings held by overlapping notes that stay
        for (int f : fixedNeighbours[i])
            blocked |= 1u << fixed[std::size_t(f)]->string;
        // A collision is any string shared by an involved note and a note overlapping it, not just
        // a clash with the edited note.
        if (blocked & (1u << s.string))
            collision = true;
        for (int j : neighbours[i])
            if (involved[std::size_t(j)]->string == s.string)
                collision = true;

        // The shifts that keep every live grace and trill fret of the chain within 0..maxFret.
        int lowestShift = INT_MIN, highestShift = INT_MAX;
        // With maxFret 24, a grace note on fret 3 allows shifts from -3 to 21. Several effects
        // narrow the range together.
        for (const Member& member : s.members)
            for (const char* key : {"grace", "trill"}) {
                int effectFret = 0;
                if (liveEffectFret(documentNote(measures, member), key, effectFret)) {
                    lowestShift = std::max(lowestShift, -effectFret);
                    highestShift = std::min(highestShift, maxFret - effectFret);
                }
            }

        for (int k = 1; k <= stringCount; ++k) {
            if (s.fixedString && k != s.string)
                continue;
            int fret = s.fret;
            // A dead note keeps its written fret, because its fixed string leaves it only one
            // choice.
            if (s.type != deadNote) {
                fret = s.pitch - tuning(k);
                const bool capoApplies = !(banjo && k == 5 && track.offset <= 4);
                if (fret < 0 || fret > maxFret || (capoApplies && fret < capo))
                    continue;
            }
            if (blocked & (1u << k))
                continue;
            // With string 1 tuned to 64 and string 2 to 59, fret 1 on string 1 (pitch 65) becomes
            // fret 6 on string 2, a shift of 5.
            const int shift = tuning(s.string) - tuning(k);
            if (shift < lowestShift || shift > highestShift)
                continue;
            // Staying costs nothing but the fret number, and moving the edited note is far cheaper
            // than moving another. One string over to fret 6 costs 4 + 20 + 6 = 30 for the edited
            // note and 4 + 300 + 6 = 310 for any other.
            const int move = k == s.string ? 0 : int(i) == targetSlot ? 20 : 300;
            candidates[i].push_back({k, fret, shift, 4 * std::abs(k - s.string) + move + std::max(fret, 0)});
        }
        if (candidates[i].empty())
            return false;
        std::stable_sort(candidates[i].begin(), candidates[i].end(),
                         [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    }
    // Without a shared string nothing has to move, and no working copy is made.
    if (!collision) {
        string = sounding[std::size_t(target)].string;
        return true;
    }

    // Cheapest arrangement: depth first, the notes with fewest choices first,
    // each note's choices cheapest first; a branch ends once even the cheapest
    // choices for the notes still open cannot beat the best arrangement found.
    const std::size_t depth = involved.size();
    std::vector<int> order(depth);
    for (std::size_t i = 0; i < depth; ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return candidates[std::size_t(a)].size() < candidates[std::size_t(b)].size();
    });
    // cheapestRest[d] is the least that the notes from level d onward can add, whatever strings
    // are taken. First choices costing 30 and then 5 give 35, 5 and 0.
    std::vector<long long> cheapestRest(depth + 1, 0);
    for (std::size_t d = depth; d-- > 0;)
        cheapestRest[d] = cheapestRest[d + 1] + candidates[std::size_t(order[d])].front().cost;

    // `chosen` holds the string of each placed note and 0 for an open one, `pick` the index of its
    // candidate. Levels below the current one are open, so stale picks there do no harm: a
    // complete arrangement has set every pick anew.
    std::vector<int> chosen(depth, 0), pick(depth, -1), bestPick;
    std::vector<std::size_t> cursor(depth, 0);
    std::vector<long long> costAt(depth + 1, 0);
    long long best = LLONG_MAX;
    long long nodes = 0;
    std::ptrdiff_t d = 0;
    // True when a level is reached from above, false when the search comes back to it for the next
    // choice.
    bool entering = true;
    while (d >= 0) {
        if (entering) {
            entering = false;
            // When the budget runs out, the best arrangement so far is used, if there is one.
            if (++nodes > stringSearchBudget)
                break;
            if (std::size_t(d) == depth) {
                if (costAt[depth] < best) {
                    best = costAt[depth];
                    bestPick = pick;
                }
                --d;
                continue;
            }
            // Equal cost is cut as well, so the first arrangement found among equals stays.
            if (costAt[std::size_t(d)] + cheapestRest[std::size_t(d)] >= best) {
                --d;
                continue;
            }
            cursor[std::size_t(d)] = 0;
        }
        const std::size_t i = std::size_t(order[std::size_t(d)]);
        // Frees the string of the previous choice before the next one is tried.
        chosen[i] = 0;
        const std::vector<Candidate>& options = candidates[i];
        std::size_t c = cursor[std::size_t(d)];
        for (; c < options.size(); ++c) {
            bool taken = false;
            // Only notes that overlap this one matter; two involved notes that never sound
            // together may share a string.
            for (int j : neighbours[i])
                if (chosen[std::size_t(j)] == options[c].string) {
                    taken = true;
                    break;
                }
            if (!taken)
                break;
        }
        if (c == options.size()) {
            --d;
            continue;
        }
        chosen[i] = options[c].string;
        pick[i] = int(c);
        // Coming back to this level continues after this choice.
        cursor[std::size_t(d)] = c + 1;
        costAt[std::size_t(d) + 1] = costAt[std::size_t(d)] + options[c].cost;
        ++d;
        entering = true;
    }
    // Empty when no arrangement fits or the budget ended before the first one.
    if (bestPick.empty())
        return false;

    for (std::size_t i = 0; i < depth; ++i) {
        const Sounding& s = *involved[i];
        const Candidate& choice = candidates[i][std::size_t(bestPick[i])];
        // A note that stays on its string is left as written, even if its computed fret differs,
        // as it can below a capo.
        if (choice.string == s.string)
            continue;
        // The whole chain moves together, into every measure it reaches, so that its tie notes
        // stay on the string of the note they continue.
        for (const Member& member : s.members) {
            auto copy = changed.find(member.measure);
            if (copy == changed.end())
                copy = changed.emplace(member.measure, measures[std::size_t(member.measure)]).first;
            json& noteObject = copy->second["voices"][std::size_t(member.voice)]["beats"]
                                           [std::size_t(member.beat)]["notes"][std::size_t(member.note)];
            noteObject["string"] = choice.string;
            noteObject["value"] = choice.fret;
            for (const char* key : {"grace", "trill"}) {
                int effectFret = 0;
                // The same shift as the main fret; the candidate's limits already keep the result
                // within 0..maxFret.
                if (liveEffectFret(noteObject, key, effectFret))
                    noteObject["effect"][key]["fret"] = effectFret + choice.shift;
            }
        }
    }
    string = candidates[std::size_t(targetSlot)][std::size_t(bestPick[std::size_t(targetSlot)])].string;
    return true;
}

} // namespace zoza::pianoRoll
