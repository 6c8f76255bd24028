#include "editing_bars.h"

#include "internal/editing_json.h"
#include "tie_repair.h"

#include "bar_edit.h"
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
    edit.after.bar = std::min(cursor.bar, bars - 1);
    const int tracks = int(edit.document.at(doc::document::song).at(doc::song::tracks).size());
    for (int track = 0; track < tracks; ++track)
        repairOrphanTies(edit.document, track);
    return edit;
}

BarEdit clearBar(const json& document, const Cursor& cursor)
{
    BarEdit edit{document, cursor};
    json& measure = edit.document[doc::document::song][doc::song::tracks][size_t(cursor.track)]
                                 [doc::track::measures][size_t(cursor.bar)];
    for (json& voice : measure.at(doc::measure::voices))
        voice[doc::voice::beats] = json::array();
    recomputeTimeline(edit.document);
    repairOrphanTies(edit.document, cursor.track);
    return edit;
}

} // namespace zoza::editing
