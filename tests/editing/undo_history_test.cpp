// The undo history on its own: steps that record what they apply, the byte
// budget, the clean index, groups, and the size estimate of JSON values.

#include "memory_undo_stack.h"

#include "zoza_json.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MiB = 1024 * 1024;

// A history whose steps write "+label" when applied and "-label" when undone.
struct Journal {
    MemoryUndoStack history;
    std::vector<std::string> log;
    int changes = 0;

    Journal()
    {
        history.onChanged = [this] { ++changes; };
    }

    std::unique_ptr<ScoreEditCommand> step(const std::string& label, std::size_t bytes = 0)
    {
        return std::make_unique<ScoreEditCommand>(
            QString::fromStdString(label),
            [this, label](bool redo) { log.push_back((redo ? "+" : "-") + label); }, bytes, 0);
    }
    void push(const std::string& label, std::size_t bytes = 0) { history.push(step(label, bytes)); }
};

} // namespace

TEST(UndoHistory, PushAppliesUndoAndRedoWalkTheSteps)
{
    Journal j;
    j.push("a");
    j.push("b");
    EXPECT_TRUE(j.history.undo());
    EXPECT_TRUE(j.history.undo());
    EXPECT_FALSE(j.history.undo()); // at the start: nothing, no callback
    EXPECT_TRUE(j.history.redo());
    EXPECT_EQ(j.log, (std::vector<std::string>{"+a", "+b", "-b", "-a", "+a"}));
    EXPECT_EQ(j.history.index(), 1);
    EXPECT_EQ(j.history.count(), 2);
    EXPECT_EQ(j.changes, 5);
    EXPECT_TRUE(j.history.redo());
    EXPECT_FALSE(j.history.redo()); // at the end
    EXPECT_EQ(j.changes, 6);
}

TEST(UndoHistory, PushAfterUndoDropsTheUndoneSteps)
{
    Journal j;
    j.push("a", 100);
    j.push("b", 200);
    j.push("c", 300);
    j.history.undo();
    j.history.undo();
    j.push("d", 50);
    EXPECT_EQ(j.history.count(), 2);
    EXPECT_EQ(j.history.index(), 2);
    EXPECT_EQ(j.history.totalBytes(), 150u);
    EXPECT_EQ(j.history.entryText(1), "d");
}

// The clean index through pushes, undos and trimming: one table.
TEST(UndoHistory, CleanIndexRules)
{
    struct Case {
        const char* what;
        int pushes;
        int cleanAfter;    // setClean after this many pushes
        int undos;         // then undo this often
        int morePushes;    // then push this many more
        std::size_t limit; // bytes; every step costs 2 MiB
        int index;
        int clean;
    };
    const Case cases[] = {
        {"saved, then edited", 2, 2, 0, 1, 256 * MiB, 3, 2},
        {"saved at 3, undone to 1, new edit: the saved state is gone", 3, 3, 2, 1, 256 * MiB, 2, -1},
        {"saved at the index of a push: one undo returns to it", 3, 3, 0, 1, 256 * MiB, 4, 3},
        {"saved at 0, first entry trimmed", 0, 0, 0, 3, 1 * MiB, 2, -1},
        {"saved, then the oldest entry trimmed", 3, 3, 0, 1, 1 * MiB, 2, 1},
    };
    for (const Case& c : cases) {
        Journal j;
        j.history.setLimit(c.limit);
        for (int i = 0; i < c.pushes; ++i)
            j.push("p" + std::to_string(i), 2 * MiB);
        if (c.cleanAfter == c.pushes)
            j.history.setClean();
        for (int i = 0; i < c.undos; ++i)
            j.history.undo();
        for (int i = 0; i < c.morePushes; ++i)
            j.push("q" + std::to_string(i), 2 * MiB);
        EXPECT_EQ(j.history.index(), c.index) << c.what;
        EXPECT_EQ(j.history.cleanIndex(), c.clean) << c.what;
    }
}

// The byte budget keeps the two most recent applied steps whatever they cost
// and never trims undone steps.
TEST(UndoHistory, BudgetTable)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> steps; // costs in bytes
        int undos;                      // before the last push
        std::size_t limit;
        int count;
        int index;
        std::size_t total;
    };
    const Case cases[] = {
        {"three 2 MiB steps in 1 MiB: two stay", {2 * MiB, 2 * MiB, 2 * MiB}, 0, 1 * MiB, 2, 2, 4 * MiB},
        {"exactly at the limit: nothing trimmed", {1 * MiB, 1 * MiB, 1 * MiB}, 0, 3 * MiB, 3, 3, 3 * MiB},
        {"one byte over: the oldest goes", {1 * MiB, 1 * MiB, 1 * MiB + 1}, 0, 3 * MiB, 2, 2, 2 * MiB + 1},
        {"small steps fill the budget", {400, 400, 400, 400, 400}, 0, 1000, 2, 2, 800},
    };
    for (const Case& c : cases) {
        Journal j;
        j.history.setLimit(c.limit);
        for (std::size_t cost : c.steps)
            j.push("s", cost);
        EXPECT_EQ(j.history.count(), c.count) << c.what;
        EXPECT_EQ(j.history.index(), c.index) << c.what;
        EXPECT_EQ(j.history.totalBytes(), c.total) << c.what;
    }

    // Undone steps stay however far over the limit the history is.
    Journal j;
    for (int i = 0; i < 4; ++i)
        j.push("s", 2 * MiB);
    j.history.undo();
    j.history.undo();
    j.history.setLimit(1 * MiB);
    EXPECT_EQ(j.history.count(), 4);
    EXPECT_EQ(j.history.index(), 2);
}

TEST(UndoHistory, SetLimitTrimsAndReportsOnlyAChange)
{
    Journal j;
    for (int i = 0; i < 4; ++i)
        j.push("s", 2 * MiB);
    const int before = j.changes;
    j.history.setLimit(MemoryUndoStack::defaultLimit);
    EXPECT_EQ(j.changes, before); // the same limit: nothing
    j.history.setLimit(512 * MiB);
    EXPECT_EQ(j.changes, before + 1);
    EXPECT_EQ(j.history.count(), 4);
    j.history.setLimit(5 * MiB);
    EXPECT_EQ(j.changes, before + 2);
    EXPECT_EQ(j.history.count(), 2);
    EXPECT_EQ(j.history.totalBytes(), 4 * MiB);
}

// While a save runs the history takes no step; the save then marks clean the
// state it began with, which trimming meanwhile moves without changing it. A
// failed save marks nothing.
TEST(UndoHistory, ASaveMarksCleanOnlyTheStateItBeganWith)
{
    Journal j;
    for (const char* label : {"a", "b", "c", "d"})
        j.push(label, 2 * MiB);
    j.history.beginSave();
    EXPECT_THROW(j.push("e"), std::runtime_error);
    EXPECT_FALSE(j.history.undo());
    EXPECT_FALSE(j.history.redo());
    j.history.setLimit(5 * MiB); // drops "a" and "b"
    j.history.endSave(true);
    EXPECT_EQ(j.log, (std::vector<std::string>{"+a", "+b", "+c", "+d"}));
    EXPECT_EQ(j.history.index(), 2);
    EXPECT_EQ(j.history.cleanIndex(), 2);

    j.push("f");
    j.history.beginSave();
    j.history.endSave(false);
    EXPECT_EQ(j.history.cleanIndex(), 2);
    EXPECT_TRUE(j.history.undo()); // steps are taken again
    EXPECT_TRUE(j.history.isClean());
}

TEST(UndoHistory, ClearForgetsEverythingAndIsClean)
{
    Journal j;
    j.push("a");
    j.history.beginMacro("open");
    j.push("b");
    j.history.clear();
    EXPECT_EQ(j.history.count(), 0);
    EXPECT_EQ(j.history.index(), 0);
    EXPECT_EQ(j.history.cleanIndex(), 0);
    EXPECT_EQ(j.history.totalBytes(), 0u);
    EXPECT_FALSE(j.history.macroOpen());
    EXPECT_EQ(j.log, (std::vector<std::string>{"+a", "+b"})); // nothing undone
}

TEST(UndoHistory, AStepThatFailsToApplyIsNotRecorded)
{
    Journal j;
    j.push("a", 10);
    auto failing = std::make_unique<ScoreEditCommand>(
        "bad", [](bool) { throw std::runtime_error("Too many beats in bar"); }, 99, 0);
    EXPECT_THROW(j.history.push(std::move(failing)), std::runtime_error);
    EXPECT_EQ(j.history.count(), 1);
    EXPECT_EQ(j.history.totalBytes(), 10u);

    // Inside a group too: the group keeps what it had.
    j.history.beginMacro("group");
    j.push("b", 5);
    failing = std::make_unique<ScoreEditCommand>(
        "bad", [](bool) { throw std::runtime_error("no"); }, 1, 0);
    EXPECT_THROW(j.history.push(std::move(failing)), std::runtime_error);
    j.history.endMacro();
    EXPECT_EQ(j.history.count(), 2);
    EXPECT_EQ(j.history.entryCost(1), 48u + 5u);
}

TEST(UndoHistory, MacrosGroupStepsIntoOne)
{
    Journal j;
    j.history.endMacro(); // none open: nothing
    EXPECT_EQ(j.changes, 0);
    j.history.beginMacro("empty");
    j.history.endMacro(); // nothing recorded, no callback
    EXPECT_EQ(j.history.count(), 0);
    EXPECT_EQ(j.changes, 0);

    j.history.beginMacro("group");
    j.push("a", 10);
    j.history.beginMacro("nested"); // joins the open group
    j.push("b", 20);
    EXPECT_EQ(j.changes, 0);        // nothing is reported while the group is open
    EXPECT_FALSE(j.history.undo()); // undo and redo wait for the group
    j.history.endMacro();
    EXPECT_EQ(j.changes, 1);
    ASSERT_EQ(j.history.count(), 1);
    EXPECT_EQ(j.history.entryText(0), "group");
    EXPECT_EQ(j.history.entryCost(0), 48u + 30u);
    j.history.undo();
    j.history.redo();
    EXPECT_EQ(j.log, (std::vector<std::string>{"+a", "+b", "-b", "-a", "+a", "+b"}));
}

// A command that opens a group and then fails: the scope closes the group, so
// the edits it applied are one undo step and later edits are recorded again.
TEST(UndoHistory, AGroupIsClosedWhenItsCommandThrows)
{
    Journal j;
    const auto failingCommand = [&j] {
        UndoMacroScope group(j.history, "Effect");
        j.push("first", 10);
        throw std::runtime_error("Score value out of bounds");
    };
    EXPECT_THROW(failingCommand(), std::runtime_error);
    EXPECT_FALSE(j.history.macroOpen());
    ASSERT_EQ(j.history.count(), 1);
    EXPECT_NE(j.history.index(), j.history.cleanIndex()); // the window shows the change
    j.push("later", 5);
    EXPECT_EQ(j.history.count(), 2);
    EXPECT_TRUE(j.history.undo());
    EXPECT_TRUE(j.history.undo());
    EXPECT_EQ(j.log, (std::vector<std::string>{"+first", "+later", "-later", "-first"}));

    // A scope inside an open group leaves the closing to the outer one.
    j.history.beginMacro("outer");
    {
        UndoMacroScope inner(j.history, "inner");
        j.push("x");
    }
    EXPECT_TRUE(j.history.macroOpen());
    j.history.endMacro();
}

TEST(UndoHistory, JsonSizeEstimates)
{
    const std::pair<const char*, std::size_t> cases[] = {
        {"{}", 16},
        {"[]", 16},
        {"\"abc\"", 32},
        {"[1, 2]", 80},
        {"{\"a\": 1}", 90},
        {"null", 16},
        {"true", 16},
        {"2.5", 16},
        {"\"exactly fifteen\"", 32},
        {"\"sixteen letters.\"", 16 + 17},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(estimateJsonBytes(zoza::Json::parse(text)), bytes) << text;
}
