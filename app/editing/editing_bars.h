#pragma once

// Deleting and clearing the cursor bar as changes of the score document, with
// the ties that lost their notes repaired.

#include "editing_targets.h"

#include "zoza_json.h"

#include <optional>

namespace zoza::editing {

struct BarEdit
{
    zoza::Json document; // the changed copy of the whole document
    Cursor after;        // the cursor to show afterwards
};

// "Bar_Delete": the cursor bar removed from every track and the timeline
// recomputed; the cursor stays on that bar index or, after deleting the last
// bar, the new last bar. Nothing for a score of fewer than two bars. Fails
// with the score model's messages (std::runtime_error).
std::optional<BarEdit> deleteBar(const zoza::Json& document, const Cursor& cursor);

// "Bar_Clear": every voice of the cursor track's cursor measure left without
// beats (not even rests) and the timeline recomputed.
BarEdit clearBar(const zoza::Json& document, const Cursor& cursor);

} // namespace zoza::editing
