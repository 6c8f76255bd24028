/*
 * Removes or empties bars and mends the ties that this breaks. Deleting or clearing the cursor bar
 * works on a full copy of the document, which is edited, repaired and returned with the cursor to
 * show. Removing a range leaves the document alone and describes a replacement instead: how many
 * old bars go, from which index, and which headers and measures take their place. In each case
 * ties are dealt with after or beyond the cut, since a later note may continue one that is gone.
 */
#include "editing_bars.h"

#include "internal/editing_json.h"
#include "tie_repair.h"

#include "bar_edit.h"
#include "compiled_score.h"
#include "timeline.h"

#include <algorithm>

namespace zoza::editing {

using json = zoza::Json;

std::optional<BarEdit> deleteBar(const json& document, const Cursor& cursor)
{
    const json& headers = document.at(doc::document::song).at(doc::song::measureHeaders);
    if (headers.size() < 2)
        return std::nullopt;
    BarEdit edit{document, cursor};
    zoza::deleteBars(edit.document, cursor.bar, true);
    const int bars = int(edit.document.at(doc::document::song).at(doc::song::measureHeaders).size());
    // Deleting index 4 of five bars leaves four, so the cursor goes to index 3; otherwise the
    // index stays and shows the bar that moved up.
    edit.after.bar = std::min(cursor.bar, bars - 1);
    const int tracks = int(edit.document.at(doc::document::song).at(doc::song::tracks).size());
    for (int track = 0; track < tracks; ++track)
        repairOrphanTies(edit.document, track);
    return edit;
}

BarRangeChange removeBars(const json& document, int first, int last, const zoza::Score* compiled)
{
    const json& song = document.at(doc::document::song);
    const json& headers = song.at(doc::song::measureHeaders);
    const json& tracks = song.at(doc::song::tracks);
    const int n = int(headers.size());
    if (first < 0 || last < first || last >= n)
        throw std::out_of_range("Bar index outside the score");
    BarRangeChange change;
    change.first = first;
    change.count = last - first + 1;
    change.measures.resize(tracks.size());

    // The references to bars, moved as each bar goes from the last on.
    json references = json::object();
    for (const char* key : {doc::song::lyrics, doc::song::clipboard})
        if (song.contains(key))
            references[key] = song.at(key);
    // One bar has to remain, so at most n - 1 bars are taken out of the references. Going down
    // from the last keeps the lower indices valid, and the final argument is the number of bars
    // left after each step: for n = 8 and last = 5 it is 7, then 6.
    const int removed = std::min(change.count, n - 1);
    for (int b = last; b > last - removed; --b)
        zoza::renumberMeasureReferences(references, b, false, n - (last - b) - 1);
    for (auto it = references.begin(); it != references.end(); ++it)
        if (song.contains(it.key()))
            change.song.emplace(it.key(), it.value());

    // This holds only when the range covers the whole score.
    if (removed < change.count) {
        // A score keeps one bar: the first, emptied.
        change.headers.push_back(headers.at(0));
        for (size_t t = 0; t < tracks.size(); ++t) {
            json measure = tracks.at(t).at(doc::track::measures).at(0);
            for (json& voice : measure.at(doc::measure::voices))
                voice[doc::voice::beats] = json::array();
            change.measures[t].push_back(std::move(measure));
        }
        return change;
    }
    std::vector<std::vector<json>> repaired(tracks.size());
    size_t reach = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
        repaired[t] = tiesAfterRemoval(document, int(t), first, last + 1, compiled ? &compiled->tracks.at(t) : nullptr);
        reach = std::max(reach, repaired[t].size());
    }
    // The replacement needs the same number of bars in every track. If one track has two repaired
    // bars and another none, reach is 2 and the other track adds two unchanged copies; the
    // replaced count grows by 2 to match.
    for (size_t i = 0; i < reach; ++i) {
        const size_t bar = size_t(last + 1) + i;
        change.headers.push_back(headers.at(bar));
        for (size_t t = 0; t < tracks.size(); ++t)
            change.measures[t].push_back(i < repaired[t].size() ? std::move(repaired[t][i])
                                                                : tracks.at(t).at(doc::track::measures).at(bar));
    }
    change.count += int(reach);
    return change;
}

BarEdit clearBar(const json& document, const Cursor& cursor)
{
    BarEdit edit{document, cursor};
    json& measure = edit.document[doc::document::song][doc::song::tracks][size_t(cursor.track)]
                                 [doc::track::measures][size_t(cursor.bar)];
    for (json& voice : measure.at(doc::measure::voices))
        voice[doc::voice::beats] = json::array();
    recomputeTimeline(edit.document);
    // Only this track lost notes, so only its ties can have become orphans.
    repairOrphanTies(edit.document, cursor.track);
    return edit;
}

} // namespace zoza::editing
