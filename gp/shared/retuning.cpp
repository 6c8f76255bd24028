/*
 * Moves a track's notes to new strings and frets so that they keep their pitch under a new tuning.
 * preserveTuningPitches groups the notes by the start of their beat; for each group buildOptions
 * lists the places every note could take, and one of three placements gives out the strings, at
 * most one note to a string of a voice. Places chosen at one start bind type 2 notes of later
 * starts, so the groups run in order of time. The notes are rewritten only after the last group.
 */
#include "retuning.h"

#include "field_readers.h"
#include "load_stops.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace zoza::editing {

namespace {

using json = zoza::Json;

// One place a note could take. shift is what the frets of its grace and trill move by: the old
// open pitch less the new one, plus any octaves. With 40 before and 38 now it is 2.
struct Option
{
    int string = 0; // 1-based
    int fret = 0;
    int shift = 0;
    int octaves = 0;
};

struct Candidate
{
    json* note = nullptr;
    int voice = 0;
    int oldString = 0;
    std::vector<Option> options;
    int chosen = -1; // index into options, -1 unplaced
};

using TieMap = std::map<std::pair<int, int>, std::pair<int, int>>;

int openPitch(const json& track, int string)
{
    return track.at("strings").at(std::size_t(string - 1)).at("value").get<int>() + valueOffset(track, 0);
}

// An absent effect sets no bound. Otherwise the shifted fret must lie in 0 to 255 and its pitch in
// 0 to 127. skipDead must match what shiftFret is given for the same key, or a fret could be moved
// unchecked.
bool fretFits(const json& effect, const char* key, bool skipDead, int shift, int newOpen)
{
    const auto it = effect.find(key);
    if (it == effect.end() || !it->is_object())
        return true;
    if (skipDead && valueIsDead(*it, false))
        return true;
    const int fret = it->at("fret").get<int>() + shift;
    return fret >= 0 && fret <= 255 && fret + newOpen >= 0 && fret + newOpen <= 127;
}

// Lists the places of one note, best first; an empty list means that it cannot be placed. The note
// still has its old string and value, so its pitch is counted from the old track.
void buildOptions(Candidate& c, const json& oldTrack, const json& newTrack, int stringCount, bool octaveShift,
                  const TieMap& ties)
{
    json& note = *c.note;
    const int base = openPitch(oldTrack, c.oldString);
    const int pitch = note.at("value").get<int>() + base;
    const int type = note.contains("type") ? enumValueOr(note["type"], 0) : 0;
    const json noEffect = json::object();
    const json& effect = note.contains("effect") && note["effect"].is_object() ? note["effect"] : noEffect;

    std::vector<Option> options;
    auto consider = [&](Option option) {
        const int newOpen = openPitch(newTrack, option.string);
        if (!fretFits(effect, "grace", true, option.shift, newOpen) || !fretFits(effect, "trill", false, option.shift, newOpen))
            return;
        options.push_back(option);
    };
    // Keeps its string and fret whatever the pitch, so it has no option once the new tuning lacks
    // that string.
    if (type == 3) {
        for (int k = 1; k <= stringCount; ++k) {
            if (k != c.oldString)
                continue;
            const int fret = valueValue(note, 0);
            if (fret > 255)
                continue;
            consider({k, fret, base - openPitch(newTrack, k), 0});
        }
    } else {
        // Octaves go one way only: up from a pitch under 128, down from a higher one. When an open
        // pitch of 38 becomes 40, the open note would need fret -2 and is refused; an octave up
        // gives pitch 50, fret 10 and shift 38 - 40 + 12 = 10.
        const int limit = octaveShift ? 32 : 0;
        const int step = pitch < 128 ? 12 : -12;
        for (int i = 0; i <= limit; ++i) {
            const int p = pitch + i * step;
            if (p < 0 || p > 127)
                continue;
            for (int k = 1; k <= stringCount; ++k) {
                const int newOpen = openPitch(newTrack, k);
                const int fret = p - newOpen;
                if (fret < 0 || fret > 255)
                    continue;
                consider({k, fret, base - newOpen + i * step, i});
            }
        }
    }
    if (type == 2) {
        // The note must take the place given to the last earlier note of its voice and old string.
        // If that one got none, the entry -1, -1 matches no option and this note stays unplaced
        // too.
        const auto tie = ties.find({c.voice, c.oldString});
        if (tie != ties.end())
            std::erase_if(options, [&](const Option& o) {
                return o.string != tie->second.first || o.fret != tie->second.second;
            });
    }
    // Fewer octaves come first, then nearness to the old string. Equals keep the order they were
    // built in: from string 3, string 2 precedes string 4.
    std::stable_sort(options.begin(), options.end(), [&](const Option& a, const Option& b) {
        if (a.octaves != b.octaves)
            return a.octaves < b.octaves;
        return std::abs(a.string - c.oldString) < std::abs(b.string - c.oldString);
    });
    c.options = std::move(options);
}

// Bipartite matching of candidates to slots by augmenting paths.
class Matcher
{
public:
    // Slots cover voices 0 and 1 with stringCount + 1 each, as strings count from 1. With six
    // strings, string 2 of voice 1 is slot 7 * 1 + 2 = 9. Two voices may thus use the same string
    // at once.
    Matcher(std::vector<Candidate>& candidates, int stringCount)
        : candidates_(candidates), stringCount_(stringCount), owner_(std::size_t(2 * (stringCount + 1)), -1)
    {
    }

    int slotOf(int candidate, int option) const
    {
        const Candidate& c = candidates_[std::size_t(candidate)];
        return (stringCount_ + 1) * c.voice + c.options[std::size_t(option)].string;
    }

    // Tries to seat the candidate, re-seating owners through the shared visit marks.
    bool seat(int candidate, std::vector<char>& visited, const std::vector<char>& blocked)
    {
        Candidate& c = candidates_[std::size_t(candidate)];
        for (int o = 0; o < int(c.options.size()); ++o) {
            const std::size_t slot = std::size_t(slotOf(candidate, o));
            if (visited[slot] || blocked[slot])
                continue;
            // Marked for the whole attempt, so that a chain of re-seated owners cannot return to a
            // slot and must end. Each new candidate needs fresh marks.
            visited[slot] = 1;
            const int owner = owner_[slot];
            // The owner finds another slot before this one changes hands. A failed attempt alters
            // nothing, and a seated candidate may move but is not unseated.
            if (owner < 0 || seat(owner, visited, blocked)) {
                owner_[slot] = candidate;
                c.chosen = o;
                return true;
            }
        }
        return false;
    }

    std::size_t slotCount() const { return owner_.size(); }
    void reset() { std::fill(owner_.begin(), owner_.end(), -1); }

private:
    std::vector<Candidate>& candidates_;
    int stringCount_;
    std::vector<int> owner_;
};

// Whether the candidates at order[from..] can all be seated on slots not blocked.
bool completable(const std::vector<Candidate>& candidates, const std::vector<int>& order, std::size_t from,
                 const std::vector<char>& blocked, int stringCount)
{
    // Copies, so that the trial leaves the chosen options of the real candidates alone.
    std::vector<Candidate> rest;
    for (std::size_t i = from; i < order.size(); ++i)
        rest.push_back(candidates[std::size_t(order[i])]);
    Matcher matcher(rest, stringCount);
    for (int i = 0; i < int(rest.size()); ++i) {
        std::vector<char> visited(matcher.slotCount(), 0);
        if (!matcher.seat(i, visited, blocked))
            return false;
    }
    return true;
}

// The first complete placement in the order of a depth-first search over the
// options; subtrees without a completion are never entered, so the search
// stays polynomial however many notes share a tick.
bool placeStrict(std::vector<Candidate>& candidates, const std::vector<int>& order, int stringCount)
{
    std::vector<char> taken(std::size_t(2 * (stringCount + 1)), 0);
    if (!completable(candidates, order, 0, taken, stringCount))
        return false;
    Matcher matcher(candidates, stringCount);
    for (std::size_t i = 0; i < order.size(); ++i) {
        Candidate& c = candidates[std::size_t(order[i])];
        bool placed = false;
        for (int o = 0; o < int(c.options.size()) && !placed; ++o) {
            const std::size_t slot = std::size_t(matcher.slotOf(order[i], o));
            if (taken[slot])
                continue;
            taken[slot] = 1;
            // Takes the first option that leaves room for the rest. With notes that fit strings
            // {1, 2}, {1, 3} and {1, 3}, the first may not take 1, since the others would have
            // only string 3 between them; it gets 2.
            if (completable(candidates, order, i + 1, taken, stringCount)) {
                c.chosen = o;
                placed = true;
            } else {
                taken[slot] = 0;
            }
        }
        if (!placed)
            return false; // cannot happen after the completability check
    }
    return true;
}

// Seats as many notes as the slots allow, moving some to a less preferred option where that makes
// room. A note without a seat keeps chosen at -1.
void placeByMatching(std::vector<Candidate>& candidates, const std::vector<int>& order, int stringCount)
{
    Matcher matcher(candidates, stringCount);
    const std::vector<char> none(matcher.slotCount(), 0);
    for (int index : order) {
        std::vector<char> visited(matcher.slotCount(), 0);
        matcher.seat(index, visited, none);
    }
}

// Finds the cheapest placement as a flow of one unit for each note. Node 0 is the source, 1 to n
// are the notes, then come the strings of both voices and last the sink. With 3 notes and 6
// strings, string 2 of voice 1 is node 3 + 6 + 2 = 11 and the sink is 16.
void placeByFlow(std::vector<Candidate>& candidates, int stringCount)
{
    struct Edge
    {
        int to;
        int capacity;
        long long cost;
    };
    const int n = int(candidates.size());
    const int sink = 2 * stringCount + n + 1;
    std::vector<Edge> edges;
    std::vector<std::vector<int>> adjacency(std::size_t(sink + 1));
    // Edges lie in pairs, the reverse right after its forward edge, so e ^ 1 finds the partner. A
    // unit sent along one opens the other, which lets a later round undo a choice.
    auto addEdge = [&](int from, int to, long long cost) {
        adjacency[std::size_t(from)].push_back(int(edges.size()));
        edges.push_back({to, 1, cost});
        adjacency[std::size_t(to)].push_back(int(edges.size()));
        edges.push_back({from, 0, -cost});
        return int(edges.size()) - 2;
    };
    std::vector<std::vector<int>> optionEdges(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        const Candidate& candidate = candidates[std::size_t(c)];
        addEdge(0, c + 1, 0);
        for (const Option& option : candidate.options) {
            // An octave weighs more than a change of string: one octave on the old string costs
            // 10000, three strings away at pitch costs 103.
            long long cost = 10000LL * option.octaves;
            if (option.string != candidate.oldString)
                cost += 100 + std::abs(option.string - candidate.oldString);
            const int slotNode = n + candidate.voice * stringCount + option.string;
            optionEdges[std::size_t(c)].push_back(addEdge(c + 1, slotNode, cost));
        }
        // The way out for a note that finds no string, dearer than 32 octaves at 320000. It is not
        // in optionEdges, so a note that takes it keeps chosen at -1.
        addEdge(c + 1, sink, 100000000LL);
    }
    for (int slotNode = n + 1; slotNode <= n + 2 * stringCount; ++slotNode)
        addEdge(slotNode, sink, 0);

    for (int round = 0; round < n; ++round) {
        // Must stay above the cost of the way out, or leaving a note unplaced would not count as a
        // path.
        const long long unreached = 1000000000LL;
        std::vector<long long> distance(std::size_t(sink + 1), unreached);
        std::vector<int> viaEdge(std::size_t(sink + 1), -1);
        std::vector<char> queued(std::size_t(sink + 1), 0);
        std::deque<int> queue{0};
        distance[0] = 0;
        queued[0] = 1;
        // Nodes may enter the queue again, since reverse edges have negative costs and can shorten
        // a distance already found.
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            queued[std::size_t(node)] = 0;
            for (int e : adjacency[std::size_t(node)]) {
                const Edge& edge = edges[std::size_t(e)];
                if (edge.capacity <= 0)
                    continue;
                const long long d = distance[std::size_t(node)] + edge.cost;
                if (d < distance[std::size_t(edge.to)]) {
                    distance[std::size_t(edge.to)] = d;
                    viaEdge[std::size_t(edge.to)] = e;
                    if (!queued[std::size_t(edge.to)]) {
                        queued[std::size_t(edge.to)] = 1;
                        queue.push_back(edge.to);
                    }
                }
            }
        }
        if (distance[std::size_t(sink)] == unreached)
            break;
        // Walks the path back from the sink, using up each edge and opening its reverse.
        for (int node = sink; node != 0;) {
            const int e = viaEdge[std::size_t(node)];
            edges[std::size_t(e)].capacity -= 1;
            edges[std::size_t(e ^ 1)].capacity += 1;
            node = edges[std::size_t(e ^ 1)].to;
        }
    }
    for (int c = 0; c < n; ++c) {
        const auto& list = optionEdges[std::size_t(c)];
        for (std::size_t o = 0; o < list.size(); ++o) {
            if (edges[std::size_t(list[o])].capacity == 0) {
                candidates[std::size_t(c)].chosen = int(o);
                break;
            }
        }
    }
}

// Makes the same exceptions as fretFits, which has checked the fret moved here.
void shiftFret(json& effect, const char* key, bool skipDead, int shift)
{
    const auto it = effect.find(key);
    if (it == effect.end() || !it->is_object())
        return;
    if (skipDead && valueIsDead(*it, false))
        return;
    (*it)["fret"] = it->at("fret").get<int>() + shift;
}

} // namespace

// Expects newTrack to have the new strings while its notes keep their old string and value. With
// neither flag, one note without a place gives false and no note changes. octaveShiftUnplayable
// goes before deleteUnplayable; under either, a note still without a place is deleted.
bool preserveTuningPitches(const json& oldTrack, json& newTrack, bool deleteUnplayable, bool octaveShiftUnplayable)
{
    const int stringCount = int(newTrack.at("strings").size());
    const bool strict = !deleteUnplayable && !octaveShiftUnplayable;

    // Every note of the track with the start of its beat, grouped by start
    // (in the order met within a start). The notes are changed in place: only
    // once every group has its places, so that a strict failure leaves the
    // track as it was, and without a copy of the track, which for a long
    // score is hundreds of megabytes.
    struct Found {
        json* note;
        int start;
        int voice;
        int oldString;
    };
    // The pointers hold only while no note array changes size, so notes to delete are marked first
    // and erased in the last pass.
    std::vector<Found> found;
    for (json& measure : newTrack.at("measures")) {
        loads::safePoint();
        json& voices = measure.at("voices");
        for (std::size_t v = 0; v < voices.size(); ++v) {
            for (json& beat : voices[v].at("beats")) {
                if (!beat.contains("notes") || beat["notes"].is_null())
                    continue;
                const int start = beat.at("start").get<int>();
                for (json& note : beat["notes"])
                    found.push_back({&note, start, int(v), note.at("string").get<int>()});
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.start < b.start; });

    // The place of every found note; string 0 where it has none.
    std::vector<Option> places(found.size());
    TieMap ties;
    std::vector<Candidate> candidates;
    for (std::size_t from = 0; from < found.size();) {
        loads::safePoint();
        std::size_t to = from;
        while (to < found.size() && found[to].start == found[from].start)
            ++to;
        candidates.clear();
        for (std::size_t i = from; i < to; ++i) {
            Candidate& c = candidates.emplace_back();
            c.note = found[i].note;
            c.voice = found[i].voice;
            c.oldString = found[i].oldString;
            // Reads ties before this group adds to it, so a note is bound by an earlier start and
            // not by one beside it.
            buildOptions(c, oldTrack, newTrack, stringCount, octaveShiftUnplayable, ties);
            if (c.options.empty() && strict)
                return false;
        }
        std::vector<int> order(candidates.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Notes with the fewest options choose first, while their strings are still free.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return candidates[std::size_t(a)].options.size() < candidates[std::size_t(b)].options.size();
        });

        if (octaveShiftUnplayable)
            placeByFlow(candidates, stringCount);
        else if (deleteUnplayable)
            placeByMatching(candidates, order, stringCount);
        else if (!placeStrict(candidates, order, stringCount))
            return false;

        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& c = candidates[i];
            if (c.chosen < 0) {
                ties[{c.voice, c.oldString}] = {-1, -1};
                continue;
            }
            const Option& option = c.options[std::size_t(c.chosen)];
            places[from + i] = option;
            ties[{c.voice, c.oldString}] = {option.string, option.fret};
        }
        from = to;
    }

    bool deleted = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        json& note = *found[i].note;
        const Option& option = places[i];
        if (option.string == 0) {
            note["$retuningDelete"] = true;
            deleted = true;
            continue;
        }
        note["string"] = option.string;
        note["value"] = option.fret;
        if (note.contains("effect") && note["effect"].is_object()) {
            shiftFret(note["effect"], "grace", true, option.shift);
            shiftFret(note["effect"], "trill", false, option.shift);
        }
    }

    for (json& measure : newTrack.at("measures")) {
        loads::safePoint();
        for (json& voice : measure.at("voices")) {
            for (json& beat : voice.at("beats")) {
                if (!beat.contains("notes") || !beat["notes"].is_array())
                    continue;
                json& notes = beat["notes"];
                // Taken before the erasing, so that a beat that was already empty keeps its
                // status.
                const bool hadNotes = !notes.empty();
                if (deleted)
                    std::erase_if(notes.get_ref<json::array_t&>(),
                                  [](const json& note) { return note.value("$retuningDelete", false); });
                sortNotesByString(notes);
                // Last: marking the rest may add a member to the beat, which
                // moves its members (and `notes`).
                if (hadNotes && notes.empty())
                    beat["status"]["value"] = 2;
            }
        }
    }
    return true;
}

} // namespace zoza::editing
