/*
 * Converts tick positions and lengths into rows of beats with written note values. decomposeTicks
 * finds the note values for a length by dynamic programming over a table of durations that is
 * built once. splitBeatAt uses it for both sides of a cut, lets beatPieces copy the covering beat
 * onto those durations, and fills gaps with rests. The measure is edited in place, so beat indices
 * held from before a call may no longer fit, and retimeBeats runs once new beats are in.
 */
#include "piano_roll_beats.h"

#include <algorithm>
#include <cmath>

#include "default_objects.h"
#include "field_readers.h"
#include "internal/music_codes.h"
#include "rests.h"
#include "tick_grid.h"
#include "timeline.h"

namespace zoza::pianoRoll {

namespace {

// Bounds the work and memory of decomposeTicks, which allocates two arrays with one int per tick.
constexpr int longestDecomposition = 131072;
// Lies above every cost that can be reached: 131072 pieces of one tick at 4 each make 524288.
constexpr int unreached = 1000000;
// Leaves room for 4096 plain pieces or 1024 tuplet pieces.
constexpr int costLimit = 4096;

struct TableEntry {
    int ticks;
    int cost; // 1 plain, 4 tuplet
    json duration;
};

// Every note value from whole to 128th, plain then dotted, each plain and as
// triplet, quintuplet and septuplet; longest first, ties in that order.
const std::vector<TableEntry>& durationTable()
{
    static const std::vector<TableEntry> table = [] {
        static constexpr int tuplets[][2] = {{1, 1}, {3, 2}, {5, 4}, {7, 4}};
        std::vector<TableEntry> entries;
        const json base = templateFor("Duration");
        for (int value = 1; value <= 128; value *= 2)
            for (bool dotted : {false, true})
                for (const auto& tuplet : tuplets) {
                    json duration = base;
                    duration["value"] = value;
                    duration["isDotted"] = dotted;
                    duration["tuplet"]["enters"] = tuplet[0];
                    duration["tuplet"]["times"] = tuplet[1];
                    const int ticks = durationTicks(duration);
                    // Entries must be longer than zero, so that decomposeTicks builds each length
                    // only from shorter ones it has already solved.
                    if (ticks > 0)
                        entries.push_back({ticks, tuplet[0] == 1 ? 1 : 4, std::move(duration)});
                }
        // The sort has to be stable: entries of equal length keep the order of the loops, and
        // decomposeTicks takes the first of equally cheap entries.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TableEntry& a, const TableEntry& b) { return a.ticks > b.ticks; });
        return entries;
    }();
    return table;
}

json restDuration(int value)
{
    json duration = templateFor("Duration");
    duration["value"] = value;
    return duration;
}

int beatTicks(const json& beat)
{
    return durationTicks(beat.at("duration"));
}

} // namespace

// Solves every length from 1 to `ticks` in turn: best[i] is the lowest cost of i, choice[i] the
// table entry that completes it. Following choice back from `ticks` to 0 then lists the pieces. A
// length made of a quarter and a sixteenth costs 1 + 1 = 2 and so wins over a single tuplet piece
// at 4.
bool decomposeTicks(int ticks, std::vector<json>& out)
{
    out.clear();
    // The cast turns a negative length into a huge one, so one comparison rejects both ends of the
    // range.
    if (static_cast<unsigned>(ticks) > unsigned(longestDecomposition))
        return false;
    if (ticks == 0)
        return true;
    const std::vector<TableEntry>& table = durationTable();

    std::vector<int> best(std::size_t(ticks) + 1, unreached);
    std::vector<int> choice(std::size_t(ticks) + 1, -1);
    best[0] = 0;
    for (int i = 1; i <= ticks; ++i) {
        for (std::size_t j = 0; j < table.size(); ++j) {
            const int d = table[j].ticks;
            if (d > i || best[std::size_t(i - d)] == unreached)
                continue;
            const int cost = best[std::size_t(i - d)] + table[j].cost;
            // Strictly cheaper only: on equal cost the earlier, longer entry stays.
            if (cost < best[std::size_t(i)]) {
                best[std::size_t(i)] = cost;
                choice[std::size_t(i)] = int(j);
            }
        }
    }
    if (choice[std::size_t(ticks)] < 0 || best[std::size_t(ticks)] > costLimit)
        return false;
    for (int rest = ticks; rest > 0;) {
        const int j = choice[std::size_t(rest)];
        if (j < 0) {
            out.clear();
            return false;
        }
        out.push_back(table[std::size_t(j)].duration);
        rest -= table[std::size_t(j)].ticks;
    }
    return true;
}

// Positions and sounding lengths are counted from the start of the uncut beat, so a head and a
// tail cut by separate calls agree when the tail's `offset` is the length of the head. Each piece
// still carries the source beat's start, so the measure needs retiming after the pieces go in.
std::vector<json> beatPieces(const json& beat, const std::vector<json>& durations, bool firstKeepsTypes,
                             int offset)
{
    std::vector<json> pieces;
    const int length = beatTicks(beat);
    const int whole = std::max(length, 1);
    const json& notes = beat.at("notes");
    int position = offset;
    for (std::size_t p = 0; p < durations.size(); ++p) {
        json piece = beat;
        piece["duration"] = durations[p];
        piece["notes"] = json::array();
        const int span = std::max(durationTicks(durations[p]), 1);
        const bool tieNotes = !(p == 0 && firstKeepsTypes);
        for (const json& note : notes) {
            const double sounding = note.contains("durationPercent")
                                        ? std::round(whole * valueDurationPercent(note, 1.0))
                                        : double(whole);
            // At least one tick, so a piece at position 0 keeps even the shortest notes.
            const double reach = std::max(1.0, sounding);
            if (position >= reach)
                continue;
            // A note that sounds on past an inner piece fills it; otherwise the remainder is
            // measured against the piece. For a beat of 960 ticks cut at 240 and a note at 0.5,
            // reach is 480: the head gets 1.0 and the tail of 720 gets (480 - 240) / 720 = 0.33.
            // The last piece may exceed 1, as the note may outlast its beat.
            double fraction =
                position + span < whole && span < reach - position ? 1.0 : (reach - position) / double(span);
            fraction = std::clamp(fraction, 0.001, 1000.0);
            json copy = note;
            copy["durationPercent"] = fraction;
            if (tieNotes && enumValue(copy.at("type")) == music::normalNote)
                copy["type"]["value"] = music::tieNote;
            piece["notes"].push_back(std::move(copy));
        }
        if (piece["notes"].empty() && enumValue(piece.at("status")) == music::normalBeat)
            piece["status"]["value"] = music::restBeat;
        pieces.push_back(std::move(piece));
        position += span;
    }
    return pieces;
}

// Scans the beats in order of start, which they must already have, and acts on the first one that
// starts at, after or across the tick. `voice` must exist in the measure, because at() throws
// otherwise.
int splitBeatAt(json& measure, int voice, int measureStart, int tick, int entryTicks)
{
    json& beats = measure.at("voices").at(std::size_t(voice)).at("beats");
    json kept = json::array();
    for (json& beat : beats)
        if (enumValue(beat.at("status")) != 0)
            kept.push_back(std::move(beat));
    beats = std::move(kept);

    std::size_t insertAt = beats.size();
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const long long start = beats[k].at("start").get<long long>();
        const int length = beatTicks(beats[k]);
        if (start == tick)
            return int(k);
        if (tick < start) {
            insertAt = k;
            break;
        }
        if (tick >= start + length)
            continue;

        // The tick lies inside beat k: cut it into a head and a tied tail.
        std::vector<json> head, tail;
        // Both sides are longer than zero here, so each successful decomposition has at least one
        // piece. The beat is replaced only when both can be written.
        const bool headFits = decomposeTicks(int(tick - start), head);
        const bool tailFits = headFits && decomposeTicks(int(start + length - tick), tail);
        if (headFits && tailFits) {
            std::vector<json> pieces = beatPieces(beats[k], head, true, 0);
            const std::size_t headCount = pieces.size();
            std::vector<json> tailPieces = beatPieces(beats[k], tail, false, int(tick - start));
            pieces.insert(pieces.end(), std::make_move_iterator(tailPieces.begin()),
                          std::make_move_iterator(tailPieces.end()));
            beats.erase(k);
            for (std::size_t i = 0; i < pieces.size(); ++i)
                beats.insert(beats.begin() + std::ptrdiff_t(k + i), std::move(pieces[i]));
            retimeBeats(measure, measureStart);
            // The tail's first piece, which starts at the tick, follows the head's pieces.
            return int(k + headCount);
        }
        beats.insert(beats.begin() + std::ptrdiff_t(k), newRestBeat(restDuration(16)));
        retimeBeats(measure, measureStart);
        return int(k);
    }

    // A gap: rests from the end of the beats before it, then a new rest at the tick.
    long long gapStart = measureStart;
    // Takes the latest end rather than the last beat's, so an earlier beat that reaches further
    // still counts.
    for (std::size_t k = 0; k < insertAt; ++k)
        gapStart = std::max(gapStart, beats[k].at("start").get<long long>() + beatTicks(beats[k]));
    std::vector<json> rests;
    decomposeTicks(int(tick - gapStart), rests);
    // Below a quarter only the exact eighth, sixteenth and thirty-second lengths match; other
    // lengths give a 64th.
    const int value = entryTicks >= ticksPerQuarter       ? 4
                      : entryTicks == ticksPerQuarter / 2 ? 8
                      : entryTicks == ticksPerQuarter / 4 ? 16
                      : entryTicks == ticksPerQuarter / 8 ? 32
                                                          : 64;
    std::size_t at = insertAt;
    for (const json& duration : rests)
        beats.insert(beats.begin() + std::ptrdiff_t(at++), newRestBeat(duration));
    beats.insert(beats.begin() + std::ptrdiff_t(at), newRestBeat(restDuration(value)));
    retimeBeats(measure, measureStart);
    return int(insertAt + rests.size());
}

} // namespace zoza::pianoRoll
