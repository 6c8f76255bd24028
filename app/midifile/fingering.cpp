/*
 * Assigns a string to each note of a track in two stages. findFingering first lets placeGreedy
 * walk the timeline, freeing the strings of ended notes and placing each group of simultaneous
 * onsets. When that fails, a depth-first search goes over the notes from the lowest pitch up and
 * may revise earlier choices. Both stages take their strings from candidates() and write to the
 * caller's map, keyed by note index, so indexes must be unique within a call.
 */
#include "fingering.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>

namespace zoza::midiImport {

namespace {

// Each step forward or back in the exhaustive search costs one unit; the step that uses up the
// last one throws.
constexpr long kSearchBudget = 1000000;

bool pitchesPlayable(const std::vector<Note>& notes)
{
    return std::all_of(notes.begin(), notes.end(),
                       [](const Note& n) { return n.pitch >= 0 && n.pitch <= 127; });
}

// Strings ordered by open pitch, highest first (the lowest fret first), equal
// pitches in string order.
std::vector<int> stringsByOpenPitch(const std::vector<int>& tuning)
{
    std::vector<int> order(tuning.size());
    for (size_t s = 0; s < order.size(); ++s)
        order[s] = int(s);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return tuning[size_t(a)] > tuning[size_t(b)]; });
    return order;
}

// Strings the note may lie on, in the order they are tried. With open pitches 64, 59, 55, 50, 45,
// 40, pitch 52 gives strings 3, 4, 5, so fret 2 on string 3 comes first. Drum notes ignore the
// open pitches and may take any string.
std::vector<int> candidates(const Note& note, const std::vector<int>& byPitch,
                            const std::vector<int>& tuning, bool drum, bool drumInStringOrder)
{
    std::vector<int> result;
    if (drum) {
        if (drumInStringOrder) {
            for (size_t s = 0; s < tuning.size(); ++s)
                result.push_back(int(s));
            return result;
        }
        return byPitch;
    }
    for (int s : byPitch)
        if (tuning[size_t(s)] <= note.pitch)
            result.push_back(s);
    return result;
}

} // namespace

bool placeGreedy(const std::vector<Note>& notes, const std::vector<int>& tuning, bool drum,
                 std::map<int, int>& result)
{
    if (!pitchesPlayable(notes))
        return false;
    std::map<int, std::vector<const Note*>> starting;
    std::map<int, std::vector<const Note*>> ending;
    std::set<int> ticks;
    for (const Note& note : notes) {
        starting[note.start].push_back(&note);
        ending[note.end].push_back(&note);
        ticks.insert(note.start);
        ticks.insert(note.end);
    }
    result.clear();

    const std::vector<int> byPitch = stringsByOpenPitch(tuning);
    std::map<int, const Note*> sounding;
    std::vector<bool> used(tuning.size());
    std::vector<const Note*> group;

    // Places group[k] and, by recursion, the notes after it; a string that leaves the rest without
    // a place is released before the next is tried.
    std::function<bool(size_t)> place = [&](size_t k) -> bool {
        if (k == group.size())
            return true;
        if (tuning.empty())
            return false;
        const Note& note = *group[k];
        for (int s : candidates(note, byPitch, tuning, drum, true)) {
            if (used[size_t(s)])
                continue;
            used[size_t(s)] = true;
            result[note.index] = s;
            if (place(k + 1))
                return true;
            result.erase(note.index);
            used[size_t(s)] = false;
        }
        return false;
    };

    for (int tick : ticks) {
        // Ended notes go before new ones are placed, so a note starting at the tick where another
        // ends can reuse its string.
        if (auto ended = ending.find(tick); ended != ending.end())
            for (const Note* note : ended->second)
                sounding.erase(note->index);
        group.clear();
        if (auto started = starting.find(tick); started != starting.end())
            group = started->second;
        std::stable_sort(group.begin(), group.end(),
                         [](const Note* a, const Note* b) { return a->pitch < b->pitch; });
        std::fill(used.begin(), used.end(), false);
        for (const auto& [index, note] : sounding) {
            auto held = result.find(index);
            if (held != result.end())
                used[size_t(held->second)] = true;
        }
        // A lower note may use only strings that a higher one may use too, so
        // the group fits exactly when its k-th lowest note has at least k + 1
        // free strings. Checking that first keeps a group that cannot fit
        // (a cluster wider than the tuning) from a search through every
        // arrangement of its notes, which grows with the factorial of the
        // string count; when it fits, the recursion never needs to back up.
        for (size_t k = 0; k < group.size(); ++k) {
            // With open pitches 45 and 40, notes 41 and 42 both have just the string of 40: at k =
            // 1 one free string is less than 2, so the group is refused.
            size_t free = 0;
            for (int s : candidates(*group[k], byPitch, tuning, drum, true))
                free += used[size_t(s)] ? 0 : 1;
            if (free < k + 1)
                return false;
        }
        if (!place(0))
            return false;
        for (const Note* note : group)
            sounding[note->index] = note;
    }
    return true;
}

bool findFingering(const std::vector<Note>& notes, const std::vector<int>& tuning, bool drum,
                   std::map<int, int>& result)
{
    if (placeGreedy(notes, tuning, drum, result))
        return true;
    result.clear();
    if (!pitchesPlayable(notes))
        return false;

    // More notes at once than strings can never fit.
    std::map<int, int> changes;
    // Summing the changes in tick order gives the number of sounding notes. An end and a start at
    // the same tick cancel out, so back-to-back notes do not count as overlapping.
    for (const Note& note : notes) {
        ++changes[note.start];
        --changes[note.end];
    }
    int count = 0;
    for (const auto& [tick, change] : changes) {
        count += change;
        if (count > int(tuning.size()))
            return false;
    }

    std::vector<const Note*> order;
    order.reserve(notes.size());
    for (const Note& note : notes)
        order.push_back(&note);
    // Lowest notes first: they have the fewest strings to choose from.
    std::stable_sort(order.begin(), order.end(), [](const Note* a, const Note* b) {
        return a->pitch != b->pitch ? a->pitch < b->pitch : a->start < b->start;
    });

    const std::vector<int> byPitch = stringsByOpenPitch(tuning);
    std::vector<std::vector<int>> trials(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        trials[i] = candidates(*order[i], byPitch, tuning, drum, false);
    if (tuning.empty())
        return false;

    // next[i] is the position of the string to try next for order[i], chosen[i] its current string
    // or -1, and occupied[s] maps start to end for the notes placed on string s.
    std::vector<size_t> next(order.size(), 0);
    std::vector<int> chosen(order.size(), -1);
    std::vector<std::map<int, int>> occupied(tuning.size());
    long budget = kSearchBudget;
    auto spend = [&] {
        if (--budget <= 0)
            throw std::runtime_error("Fingering search is too complex for this tuning. "
                                     "Choose another tuning or simplify overlapping notes.");
    };
    // Notes cover their start but not their end. As the placed notes do not overlap, checking the
    // two neighbours is enough: with 0-480 on the string, 480-960 fits, while 470-960 is refused
    // because the earlier note ends after 470.
    auto fits = [&](const Note& note, int s) {
        const std::map<int, int>& placed = occupied[size_t(s)];
        auto after = placed.lower_bound(note.start);
        if (after != placed.end() && after->first < note.end)
            return false;
        if (after != placed.begin() && std::prev(after)->second > note.start)
            return false;
        return true;
    };

    // There is at least one note here, because placeGreedy already succeeds for an empty list.
    size_t i = 0;
    while (true) {
        const Note& note = *order[i];
        bool placed = false;
        while (next[i] < trials[i].size()) {
            const int s = trials[i][next[i]++];
            if (!fits(note, s))
                continue;
            occupied[size_t(s)][note.start] = note.end;
            chosen[i] = s;
            result[note.index] = s;
            placed = true;
            break;
        }
        if (placed) {
            if (i + 1 == order.size())
                return true;
            next[i + 1] = 0;
            spend();
            ++i;
            continue;
        }
        // No string is left for this note, so its list starts over and the previous note gives up
        // its string. That note keeps its place in next[] and goes on with its following
        // candidate. Running out at the first note means that no arrangement exists.
        next[i] = 0;
        if (i == 0) {
            result.clear();
            return false;
        }
        --i;
        const Note& previous = *order[i];
        occupied[size_t(chosen[i])].erase(previous.start);
        result.erase(previous.index);
        chosen[i] = -1;
        spend();
    }
}

} // namespace zoza::midiImport
