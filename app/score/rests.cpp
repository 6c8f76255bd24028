/*
 * Places rests and copied beats in one voice of the JSON score. A request for a beat at a tick
 * first looks for one that covers it; failing that, the way there is filled with rests and one
 * more rest is appended. Filling is a cheapest-path search over ticks, drawing on a table of
 * durations whose order settles equal costs. The position is passed by reference, so each step
 * continues where the previous one ended.
 */
#include "rests.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "default_objects.h"
#include "field_readers.h"
#include "timeline.h"

namespace zoza {

using json = zoza::Json;

namespace {

struct RestPiece {
    int ticks;
    int cost;
    json duration;
};

// The rest durations a GP5 file stores, in the order that decides between
// equally cheap decompositions.
const std::vector<RestPiece>& restPieces()
{
    // Seven tuplets, seven values, undotted and dotted, give 98 pieces, built once on the first
    // call.
    static const std::vector<RestPiece> pieces = [] {
        static const int tuplets[][2] = {{1, 1}, {3, 2}, {5, 4}, {7, 4}, {9, 8}, {11, 8}, {13, 8}};
        static const int values[] = {1, 2, 4, 8, 16, 32, 64};
        std::vector<RestPiece> list;
        for (const auto& tuplet : tuplets) {
            for (int value : values) {
                for (bool dotted : {false, true}) {
                    json duration = templateFor("Duration");
                    duration["value"] = value;
                    duration["isDotted"] = dotted;
                    duration["tuplet"]["enters"] = tuplet[0];
                    duration["tuplet"]["times"] = tuplet[1];
                    const bool plain = tuplet[0] == 1;
                    // One piece beats any two, as 135 is below 200, but four plain rests at 400
                    // beat three dotted tuplets at 405.
                    const int cost = plain ? (dotted ? 105 : 100) : (dotted ? 135 : 130);
                    // Braced initialisers are evaluated left to right, so the ticks are computed
                    // before the duration is moved away.
                    list.push_back({durationTicks(duration), cost, std::move(duration)});
                }
            }
        }
        return list;
    }();
    return pieces;
}

} // namespace

json newRestBeat(const json& duration)
{
    json beat = templateFor("Beat");
    beat["duration"] = duration;
    beat["status"]["value"] = 2;
    return beat;
}

void fillRests(json& beats, int& currentTick, int targetTick)
{
    if (beats.is_null())
        beats = json::array();
    const long long wide = static_cast<long long>(targetTick) - currentTick;
    if (wide <= 0)
        return;
    const int gap = static_cast<int>(wide);

    std::vector<const RestPiece*> candidates;
    for (const RestPiece& piece : restPieces())
        if (piece.ticks > 0 && piece.ticks <= gap)
            candidates.push_back(&piece);

    constexpr int unreachable = INT_MAX;
    // best[i] is the lowest cost of filling exactly i ticks; last[i] is the candidate that ends
    // there, from which the chain is read backwards.
    std::vector<int> best(static_cast<size_t>(gap) + 1, unreachable);
    std::vector<int> last(static_cast<size_t>(gap) + 1, -1);
    best[0] = 0;
    for (int i = 1; i <= gap; ++i) {
        for (int j = 0; j < static_cast<int>(candidates.size()); ++j) {
            const RestPiece& piece = *candidates[j];
            // Skipping unreachable remainders also keeps a cost from being added to INT_MAX, which
            // would overflow.
            if (piece.ticks > i || best[i - piece.ticks] == unreachable)
                continue;
            const int cost = best[i - piece.ticks] + piece.cost;
            // Strictly less, so the earlier candidate wins a tie. For a gap of value 1 plus value
            // 4 both orders cost 200; value 1 is listed first and stays as the last rest, so value
            // 4 is placed before it.
            if (cost < best[i]) {
                best[i] = cost;
                last[i] = j;
            }
        }
    }
    if (best[gap] == unreachable)
        throw std::runtime_error("This voice position cannot be represented by GP5 rests.");

    std::vector<const RestPiece*> chosen;
    for (int count = gap; count > 0; count -= candidates[last[count]]->ticks)
        chosen.push_back(candidates[last[count]]);
    std::reverse(chosen.begin(), chosen.end());

    for (const RestPiece* piece : chosen) {
        json beat = newRestBeat(piece->duration);
        beat["start"] = currentTick;
        beats.push_back(std::move(beat));
        currentTick += piece->ticks;
    }
}

int ensureBeatAt(json& measure, int voice, int measureStart, int tick, const json& duration)
{
    json& beats = measure.at("voices").at(voice)["beats"];
    if (beats.is_null())
        beats = json::array();

    // Dropping empty beats shifts those behind them, so an index taken before this call may no
    // longer fit.
    json kept = json::array();
    for (json& beat : beats)
        if (enumValue(beat.at("status")) != 0)
            kept.push_back(std::move(beat));
    beats = std::move(kept);

    long long cursor = measureStart;
    for (size_t i = 0; i < beats.size(); ++i) {
        const json& beat = beats[i];
        const long long start = beat.at("start").get<long long>();
        const long long end = start + durationTicks(beat.at("duration"));
        // The end is exclusive: a tick where one beat ends and the next starts belongs to the
        // next.
        if (start <= tick && tick < end)
            return static_cast<int>(i);
        cursor = std::max(cursor, end);
    }

    int position = static_cast<int>(std::min<long long>(cursor, INT_MAX));
    fillRests(beats, position, tick);
    json beat = newRestBeat(duration);
    beat["start"] = position;
    beats.push_back(std::move(beat));
    return static_cast<int>(beats.size()) - 1;
}

bool copyBeatToEnd(json& measure, int voice, int beat)
{
    json& beats = measure.at("voices").at(voice).at("beats");
    if (beat < 0 || static_cast<size_t>(beat) >= beats.size())
        return false;
    if (enumValue(beats[beat].at("status")) == 0)
        return false;

    // The copy and the end are made before the append, which may reallocate the array and
    // invalidate `lastBeat`.
    json copy = beats[beat];
    const json& lastBeat = beats.back();
    const std::int64_t end = lastBeat.at("start").get<std::int64_t>()
                             + durationTicks(lastBeat.at("duration"));
    // A 32-bit sum, as the beat starts of a document are stored.
    copy["start"] = static_cast<std::int32_t>(end);
    copy["effect"]["chord"] = nullptr;
    beats.push_back(std::move(copy));
    return true;
}

} // namespace zoza
