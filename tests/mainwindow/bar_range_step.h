#pragma once

// A check shared by the tests of the commands that replace a range of bars.

#include "compile_score.h"
#include "compiled_score.h"
#include "mainwindow.h"

#include "commit_path.h"

#include <gtest/gtest.h>

// After a command whose step replaced a range of bars: the window kept its
// compiled score object (the bars moved in place, no score was compiled
// again), the compiled bars are those of the document, and undo and redo
// give back `before` and the state after, document and compiled bars alike.
inline void expectBarRangeStep(MainWindow& window, const zoza::Score* kept, const zoza::Json& before)
{
    EXPECT_EQ(window.score.get(), kept);
    const auto expectCompiled = [&window](const char* what) {
        const zoza::Score fresh = zoza::compileScore(zoza::Json(window.score->document));
        EXPECT_EQ(window.score->tracks, fresh.tracks) << what;
        EXPECT_EQ(window.score->barCount, fresh.barCount) << what;
    };
    expectCompiled("applied");
    const zoza::Json after = window.score->document;
    window.commitPath->undoCommand(false);
    EXPECT_EQ(window.score->document, before);
    expectCompiled("undone");
    window.commitPath->undoCommand(true);
    EXPECT_EQ(window.score->document, after);
    expectCompiled("redone");
}
