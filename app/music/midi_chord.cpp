/*
 * Assigns each pitch of a chord its own string and fret at low total cost. place lists the
 * possible positions per pitch, sorts them by cost and fixes the order in which pitches are tried;
 * Search then walks that order depth first, keeping the cheapest complete placement until its node
 * budget runs out.
 */
#include "midi_chord.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace zoza::midiChord {

namespace {

constexpr int nodeBudget = 60000;

struct Candidate {
    int string;
    int fret;
    int cost;
};

struct Search {
    const std::vector<std::vector<Candidate>>& candidates;
    const std::vector<int>& order; // pitch indexes, most constrained first
    std::vector<bool> used;        // by string number
    std::vector<Fingering> current;
    std::vector<Fingering> best;
    int bestCost = INT_MAX;
    int nodes = 0;

    void visit(std::size_t depth, int cost)
    {
        if (++nodes > nodeBudget)
            return;
        // Position costs are never negative, so a partial cost that equals the best cannot improve
        // on it.
        if (cost >= bestCost)
            return;
        if (depth == order.size()) {
            best = current;
            bestCost = cost;
            return;
        }
        const int pitch = order[depth];
        for (const Candidate& c : candidates[std::size_t(pitch)]) {
            if (nodes > nodeBudget)
                return;
            if (used[std::size_t(c.string)])
                continue;
            used[std::size_t(c.string)] = true;
            // Stored by pitch index rather than depth, so the result follows the caller's pitch
            // order whatever the search order.
            current[std::size_t(pitch)] = {c.string, c.fret};
            visit(depth + 1, cost + c.cost);
            used[std::size_t(c.string)] = false;
        }
    }
};

} // namespace

bool place(const std::vector<int>& pitches, const std::vector<int>& tuning, int offset, int maxFret,
           const std::vector<bool>& flaggedStrings, std::vector<Fingering>& out)
{
    out.clear();
    const int strings = int(tuning.size());
    if (strings < 1 || strings > 16 || pitches.empty() || pitches.size() > tuning.size() || maxFret < 0 ||
        maxFret > 255)
        return false;

    std::vector<std::vector<Candidate>> candidates(pitches.size());
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        const int pitch = pitches[k];
        if (pitch < 0 || pitch > 127)
            return false;
        for (int s = 1; s <= strings; ++s) {
            const long long fret = (long long)pitch - tuning[std::size_t(s - 1)] - offset;
            if (fret < 0 || fret > maxFret)
                continue;
            const bool flagged = std::size_t(s) < flaggedStrings.size() && flaggedStrings[std::size_t(s)];
            // The first pitch on string 2 at fret 5 costs 12 + 15 = 27, or 62 if the string is
            // flagged.
            const int cost = 12 * std::abs((s - 1) - int(k)) + 3 * int(fret) + (flagged ? 35 : 0);
            candidates[k].push_back({s, int(fret), cost});
        }
        if (candidates[k].empty())
            return false;
        // Trying cheap positions first tends to find a good placement early, which prunes more of
        // the search.
        std::stable_sort(candidates[k].begin(), candidates[k].end(),
                         [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    }

    std::vector<int> order(pitches.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    // Pitches with the fewest positions go first, so conflicts over strings show up near the root.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return candidates[std::size_t(a)].size() < candidates[std::size_t(b)].size();
    });

    Search search{candidates,
                  order,
                  std::vector<bool>(std::size_t(strings) + 1, false),
                  std::vector<Fingering>(pitches.size()),
                  {}};
    search.visit(0, 0);
    // A found placement has one entry per pitch and there is at least one pitch, so empty means
    // none was found.
    if (search.best.empty())
        return false;
    out = std::move(search.best);
    return true;
}

} // namespace zoza::midiChord
