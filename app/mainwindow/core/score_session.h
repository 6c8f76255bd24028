#pragma once

// The window's document as every component sees it: the compiled score (which
// holds the document), its undo history, the file it came from and the two
// busy flags of the load and save tasks. The window owns the one session;
// components read it through a reference and change the score only through
// the commit path the window hands them.

#include "memory_undo_stack.h"
#include "zoza_json.h"

#include <QString>

#include <memory>

namespace zoza {
struct Score;
} // namespace zoza

namespace zoza::window {

struct ScoreSession
{
    std::shared_ptr<zoza::Score> score; // null only before the first install
    MemoryUndoStack history;
    QString currentPath; // absolute; empty for a new score
    bool loading = false;
    bool saving = false;

    // A load or a save task runs: edits, loads and saves wait.
    bool busy() const { return loading || saving; }
    // The unsaved mark: the history is not at the state of the file.
    bool isModified() const { return history.index() != history.cleanIndex(); }
    // A copy of a measure of the document (the start of most edits).
    zoza::Json currentMeasure(int track, int bar) const;
};

} // namespace zoza::window
