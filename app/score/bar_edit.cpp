/*
 * Inserts or deletes one bar in the JSON score while keeping the header array, each track's
 * measures and the song's bar references in step. Both operations check limits, indexes and bar
 * counts before touching anything, then change the headers, then the tracks, and then renumber the
 * references against the new header count. The timeline is recomputed last, on request, so that it
 * sees the finished bar list.
 */
#include "bar_edit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "default_objects.h"
#include "score_limits.h"
#include "timeline.h"

namespace zoza {

using json = zoza::Json;

namespace {

// Every track must hold one measure per header, or an insertion or deletion
// would leave the tracks out of step with the headers.
void requireConsistentTracks(const json& song, size_t headerCount)
{
    for (const json& track : song.at("tracks"))
        if (track.at("measures").size() != headerCount)
            throw std::runtime_error("Inconsistent bar count");
}

void renumber(json& reference, int position, bool inserted, long long barCount)
{
    // `position` is 0-based and the reference 1-based, so position < n means the change falls at
    // or before the referenced bar. Inserting at position 2 turns 3 into 4 and leaves 2 alone.
    // Deleting at position 2 turns 4 into 3, while 3 stays and now names the bar that moved up.
    long long n = reference.get<long long>();
    if (position < n) {
        if (inserted)
            n += 1;
        else if (position + 1LL < n)
            n -= 1;
    }
    // Deleting the last of four bars would leave a reference of 4 past the end; this brings it
    // back to 3.
    n = std::min(barCount, std::max(n, 1LL));
    reference = n;
}

} // namespace

void insertBars(json& document, int position, int sourceIndex, bool recompute)
{
    json& song = document.at("song");
    json& headers = song.at("measureHeaders");
    if (headers.size() >= maxBarCount)
        throw std::runtime_error("Score bar limit reached.");
    const long long count = static_cast<long long>(headers.size());
    if (position < 0 || position > count)
        throw std::out_of_range("Bar position outside the score");
    // When appending, no bar stands at the position yet, so the last one is the source: with 4
    // bars, position 4 gives source 3.
    if (sourceIndex < 0)
        sourceIndex = static_cast<int>(std::min<long long>(position, count - 1));
    if (sourceIndex >= count)
        throw std::out_of_range("Source bar outside the score");
    requireConsistentTracks(song, headers.size());

    json header = insertedHeader(headers.at(static_cast<size_t>(sourceIndex)));
    headers.insert(headers.begin() + position, std::move(header));
    const json measure = templateFor("Measure");
    for (json& track : song.at("tracks")) {
        json& measures = track.at("measures");
        measures.insert(measures.begin() + position, measure);
    }
    renumberMeasureReferences(song, position, true);
    if (recompute)
        recomputeTimeline(document);
}

void deleteBars(json& document, int index, bool recompute)
{
    json& song = document.at("song");
    json& headers = song.at("measureHeaders");
    if (headers.size() == 1)
        throw std::runtime_error("A score needs at least one bar. Use Clear to empty the last bar.");
    if (index < 0 || static_cast<size_t>(index) >= headers.size())
        throw std::out_of_range("Bar index outside the score");
    requireConsistentTracks(song, headers.size());

    headers.erase(static_cast<size_t>(index));
    for (json& track : song.at("tracks"))
        track.at("measures").erase(static_cast<size_t>(index));
    renumberMeasureReferences(song, index, false);
    if (recompute)
        recomputeTimeline(document);
}

json insertedHeader(const json& source)
{
    json header = templateFor("MeasureHeader");
    header["timeSignature"] = source.at("timeSignature");
    header["keySignature"] = source.at("keySignature");
    header["tripletFeel"] = source.at("tripletFeel");
    return header;
}

void renumberMeasureReferences(json& song, int position, bool inserted)
{
    renumberMeasureReferences(song, position, inserted, static_cast<long long>(song.at("measureHeaders").size()));
}

void renumberMeasureReferences(json& song, int position, bool inserted, long long barCount)
{
    // For an absent key, operator[] adds a null member, which the type checks below then pass
    // over.
    json& lyrics = song["lyrics"];
    if (lyrics.is_object()) {
        json& lines = lyrics["lines"];
        if (lines.is_array()) {
            for (json& line : lines) {
                if (line.value("lyrics", std::string()).empty())
                    continue;
                renumber(line["startingMeasure"], position, inserted, barCount);
            }
        }
    }

    json& clipboard = song["clipboard"];
    if (!clipboard.is_null()) {
        // The two ends move independently, so a bar inserted inside the range widens it: at
        // position 3, bars 3 to 5 become 3 to 6.
        renumber(clipboard["startMeasure"], position, inserted, barCount);
        renumber(clipboard["stopMeasure"], position, inserted, barCount);
    }
}

} // namespace zoza
