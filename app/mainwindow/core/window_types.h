#pragma once

// Small records that the window and its components exchange.

#include "editing_targets.h"
#include "memory_undo_stack.h"
#include "zoza_json.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace zoza::window {

// The cursor: track, bar, voice, beat, string, in this order; the same
// value the editing commands work on.
using Selection = zoza::editing::Cursor;

// A one-measure step that a command builds itself: `before` and `after`
// are the measure before and after the edit; applying the step sets the
// listed cursor parts (-1 leaves one as it is) and puts the measure back
// through applyMeasure.
struct MeasureStep
{
    QString label;
    int track = 0;
    int bar = 0;
    zoza::Json before;
    zoza::Json after;
    int voice = -1;
    int beatBefore = -1; // cursor beat after undo
    int beatAfter = -1;  // cursor beat after redo
    int stringBefore = -1;
    int stringAfter = -1;
    bool clearInsertion = false; // forget the insertion point
    bool relayout = true;        // false: repaint only (velocity changes)
    bool preview = true;
    std::size_t overhead = undoOverhead::measureEdit;
    std::function<void(bool redo)> afterwards; // runs after applying
};

} // namespace zoza::window
