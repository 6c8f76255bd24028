/*
 * Reassigns the notes of a bar range to strings and frets without changing their pitch. Notes are
 * gathered by start tick, across voices and beats, as pointers into the track's JSON; each tick
 * then gets its possible options, a bounded search picks one per note, and the choice is written
 * back through the pointers. Ticks run in time order because the lowest fretted note of one placed
 * tick is the hand position the next is costed against. Sorting the beats by string comes last,
 * since it moves the notes the pointers refer to.
 */
#include "fret_positioning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_set>
#include <vector>

#include "field_readers.h"
#include "internal/music_codes.h"

namespace zoza::editing {

namespace {

using json = zoza::Json;

using music::deadNote;
using music::liveNoteEffect;
using music::tieNote;

struct Option {
    int string;
    int fret;
    int shift;   // added to grace and trill frets
    double step; // the option's share of the running cost, for the bound
};

// The string and pitch are those from before the search, while the pointers lead to the JSON that
// is rewritten afterwards. A fixed note gets at most one option, on its own string.
struct Candidate {
    json* note;
    int string;
    int pitch;
    bool fixed;
    json* effects[2]; // the live grace note and trill, or null
    std::vector<Option> options;
};

// A voice's beats, or null when the measure lacks the voice.
json* voiceBeats(json& measure, std::size_t voice)
{
    json& voices = measure.at("voices");
    if (voice >= voices.size())
        return nullptr;
    return &voices[voice].at("beats");
}

// Every tie note and the note it continues (per voice, per string).
std::unordered_set<const json*> lockedNotes(json& measures)
{
    std::unordered_set<const json*> locked;
    for (std::size_t voice = 0; voice < 2; ++voice) {
        // Starts empty for each voice but lives across measures, so a tie at the start of a bar
        // finds the note it continues in an earlier bar.
        std::map<int, const json*> lastOnString;
        for (json& measure : measures) {
            json* beats = voiceBeats(measure, voice);
            if (!beats)
                continue;
            for (json& beat : *beats)
                for (json& note : beat.at("notes")) {
                    const int string = note.at("string").get<int>();
                    if (enumValue(note.at("type")) == tieNote) {
                        locked.insert(&note);
                        const auto last = lastOnString.find(string);
                        if (last != lastOnString.end())
                            locked.insert(last->second);
                    }
                    // Ties are recorded too, so in a chain each tie locks the link before it. A
                    // tie with no earlier note on its string locks only itself.
                    lastOnString[string] = &note;
                }
        }
    }
    return locked;
}

// Branch and bound over the candidates of one start tick.
class GroupSearch {
  public:
    GroupSearch(const std::vector<Candidate>& candidates, int stringCount, int fretCount, double hand)
        : candidates(candidates), fretCount(fretCount), hand(hand),
          inUse(std::size_t(stringCount) + 1, false), current(candidates.size(), nullptr),
          cheapestRest(candidates.size() + 1, 0.0)
    {
        // Sums from the last candidate back: cheapest steps of 0.8, 2.4 and 0 give 3.2, 2.4, 0, 0.
        // A candidate without options would make the sum infinite, so the caller skips such groups
        // before searching.
        for (std::size_t i = candidates.size(); i-- > 0;) {
            double cheapest = std::numeric_limits<double>::infinity();
            for (const Option& option : candidates[i].options)
                cheapest = std::min(cheapest, option.step);
            cheapestRest[i] = cheapestRest[i + 1] + cheapest;
        }
    }

    // The best complete assignment, one option per candidate; empty when none.
    std::vector<const Option*> run()
    {
        // A minimum of fretCount + 1 means that no fretted note has been chosen yet; it lies above
        // every option's fret, so the first fretted note replaces it.
        visit(0, fretCount + 1, 0, 0.0);
        return best;
    }

  private:
    void visit(std::size_t level, int minFret, int maxFret, double cost)
    {
        // Costs only grow with depth, so a branch that has reached bestCost cannot win. Once the
        // budget is spent, pending calls return here and best keeps what was found.
        if (++nodes > positionSearchBudget || cost >= bestCost)
            return;
        if (level == candidates.size()) {
            // Open strings count towards neither hand position nor span. Frets 0, 3 and 5 on
            // unchanged strings with the hand at 3 cost 6.4 for the frets, 0 for the move and 16
            // for the span, 22.4 in all.
            const int lowest = minFret == fretCount + 1 ? 0 : minFret;
            const int span = minFret == fretCount + 1 ? maxFret : maxFret - minFret;
            const double total = cost + std::abs(lowest - hand) * 2 + span * 8;
            // The strict comparison lets the first of equal placements stand; options are tried in
            // rising string number.
            if (total < bestCost) {
                bestCost = total;
                best = current;
            }
            return;
        }
        // Whatever follows costs at least the cheapest options still open and
        // eight per fret of the span chosen so far; the margin keeps rounding
        // from cutting a branch whose total would tie the best.
        const int spanSoFar = minFret == fretCount + 1 ? 0 : maxFret - minFret;
        if (cost + cheapestRest[level] + spanSoFar * 8 > bestCost + 1e-9)
            return;
        const Candidate& candidate = candidates[level];
        for (const Option& option : candidate.options) {
            if (inUse[std::size_t(option.string)])
                continue;
            if (nodes > positionSearchBudget)
                return;
            inUse[std::size_t(option.string)] = true;
            current[level] = &option;
            // Must add up to the same amount as the option's step, or the bound from cheapestRest
            // would no longer match the real cost.
            double next = cost + option.fret * 0.8;
            if (option.string != candidate.string)
                next += 0.05;
            visit(level + 1, option.fret != 0 && option.fret < minFret ? option.fret : minFret,
                  std::max(maxFret, option.fret), next);
            // Frees the string for the next option; current needs no reset because its entry is
            // overwritten before it is read again.
            inUse[std::size_t(option.string)] = false;
        }
    }

    const std::vector<Candidate>& candidates;
    const int fretCount;
    const double hand;
    std::vector<bool> inUse; // by string number
    std::vector<const Option*> current;
    std::vector<const Option*> best;
    std::vector<double> cheapestRest; // cheapest step sum from a level on
    double bestCost = std::numeric_limits<double>::infinity();
    long long nodes = 0;
};

} // namespace

void automaticPosition(json& track, int firstBar, int lastBar)
{
    json& measures = track.at("measures");
    const json& strings = track.at("strings");
    const int stringCount = int(strings.size());
    const int fretCount = track.value("fretCount", 24);
    auto openPitch = [&](int string) { return strings.at(std::size_t(string - 1)).at("value").get<int>(); };

    // Scans the whole track, not just the range, so a note inside it stays locked when the tie
    // that continues it lies beyond the last bar.
    const std::unordered_set<const json*> locked = lockedNotes(measures);

    // The ordered map yields ticks in time order, and notes of different voices that start
    // together share one group and compete for the same strings.
    std::map<std::int64_t, std::vector<Candidate>> groups;
    for (int bar = firstBar; bar <= lastBar; ++bar)
        for (json& voice : measures.at(std::size_t(bar)).at("voices"))
            for (json& beat : voice.at("beats")) {
                const std::int64_t start = beat.at("start").get<std::int64_t>();
                for (json& note : beat.at("notes")) {
                    const int string = note.at("string").get<int>();
                    const int pitch = note.at("value").get<int>() + openPitch(string);
                    const bool fixed = locked.count(&note) || enumValue(note.at("type")) == deadNote;
                    groups[start].push_back({&note,
                                             string,
                                             pitch,
                                             fixed,
                                             {liveNoteEffect(note, "grace"), liveNoteEffect(note, "trill")},
                                             {}});
                }
            }
    if (lastBar < firstBar || groups.empty())
        return;
    std::vector<int> open(std::size_t(stringCount) + 1, 0);
    for (int j = 1; j <= stringCount; ++j)
        open[std::size_t(j)] = openPitch(j);

    double hand = 0.0;
    for (auto& [tick, candidates] : groups) {
        bool placeable = true;
        for (Candidate& candidate : candidates) {
            int effectFrets[2] = {};
            for (int e = 0; e < 2; ++e)
                if (candidate.effects[e])
                    effectFrets[e] = valueFret(*candidate.effects[e], 0);
            for (int j = 1; j <= stringCount; ++j) {
                if (candidate.fixed && j != candidate.string)
                    continue;
                // For a fixed note this gives back its present fret, as only its own string gets
                // this far.
                const int fret = candidate.pitch - open[std::size_t(j)];
                if (fret < 0 || fret > fretCount)
                    continue;
                // Grace and trill frets must change by as much as the open strings differ. With
                // open pitches 59 and 64, fret 5 on the lower string becomes fret 0 on the higher;
                // the shift is -5, so a grace fret 7 becomes 2.
                const int shift = open[std::size_t(candidate.string)] - open[std::size_t(j)];
                bool effectsFit = true;
                for (int e = 0; e < 2; ++e)
                    if (candidate.effects[e] &&
                        (effectFrets[e] + shift < 0 || effectFrets[e] + shift > fretCount))
                        effectsFit = false;
                if (!effectsFit)
                    continue;
                double step = fret * 0.8;
                if (j != candidate.string)
                    step += 0.05;
                candidate.options.push_back({j, fret, shift, step});
            }
            if (candidate.options.empty())
                placeable = false;
        }
        // Strings must be distinct, so more notes than strings can never fit. A skipped tick also
        // leaves the hand where it was.
        if (!placeable || int(candidates.size()) > stringCount)
            continue;

        const std::vector<const Option*> best = GroupSearch(candidates, stringCount, fretCount, hand).run();
        if (best.empty())
            continue;
        int lowest = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            json& note = *candidates[i].note;
            const Option& option = *best[i];
            note["string"] = option.string;
            note["value"] = option.fret;
            for (json* effect : candidates[i].effects)
                if (effect)
                    (*effect)["fret"] = valueFret(*effect, 0) + option.shift;
            if (option.fret != 0 && (lowest == 0 || option.fret < lowest))
                lowest = option.fret;
        }
        // Stays 0 when the tick uses only open strings, which draws the next tick towards the nut.
        hand = lowest;
    }

    for (int bar = firstBar; bar <= lastBar; ++bar)
        for (json& voice : measures.at(std::size_t(bar)).at("voices"))
            for (json& beat : voice.at("beats"))
                if (json& notes = beat.at("notes");
                    !std::is_sorted(notes.begin(), notes.end(), [](const json& a, const json& b) {
                        return noteStringKey(a) < noteStringKey(b);
                    }))
                    sortNotesByString(notes);
}

} // namespace zoza::editing
