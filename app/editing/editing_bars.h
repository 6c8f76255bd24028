#pragma once

// Deleting and clearing the cursor bar as changes of the score document, with
// the ties that lost their notes repaired.

#include "editing_targets.h"
#include "score_changes.h"

#include "zoza_json.h"

#include <optional>

namespace zoza {
struct Score;
}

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

// Bars first..last (0-based, both included, in the score) cut from every
// track as a change of a range of bars: the bars go, or, when they are all
// the score has, the first stays with its voices left without beats; the
// lyrics lines and the clipboard range stay on their music; the ties after
// the cut that lost their notes are released (the range grows over the bars
// that hold them). `compiled`, the compiled score of the document when
// given, tells faster what sounds before the cut.
BarRangeChange removeBars(const zoza::Json& document, int first, int last, const zoza::Score* compiled = nullptr);

// "Bar_Clear": every voice of the cursor track's cursor measure left without
// beats (not even rests) and the timeline recomputed.
BarEdit clearBar(const zoza::Json& document, const Cursor& cursor);

} // namespace zoza::editing
