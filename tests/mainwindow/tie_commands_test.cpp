// "Note_Tie", "Beat_Link" and "Beat_CopyBeatToTheEnd" as the window runs
// them: one undo step on the cursor measure, or nothing when nothing changes.

#include "window_fixture.h"

#include "action_states.h"
#include "commit_path.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "memory_undo_stack.h"
#include "music/music_fixtures.h"
#include "score_page.h"

#include <gtest/gtest.h>

#include <QAction>

namespace {

using json = zoza::Json;
using music::beat;
using music::note;

// Each test installs one track with a single measure whose first voice holds the given beats, then
// starts its command through the window's QAction, so the way from the action to the undo step is
// covered as well.
class TieCommands : public ::testing::Test, protected WindowTest {
  protected:
    void install(std::vector<json> voice0)
    {
        window = makeWindow();
        json track = music::track();
        music::addMeasure(track, std::move(voice0));
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(music::document({track}))),
                             true);
    }

    // Places the cursor by writing the score page's fields directly, so the action states are
    // synced afterwards and before the trigger: a disabled QAction ignores trigger(). A missing
    // action ends only this function, and the calling test goes on.
    void run(const char* id, int beatIndex, int string)
    {
        window->scorePage->cursorBar = 0;
        window->scorePage->cursorVoice = 0;
        window->scorePage->cursorBeat = beatIndex;
        window->scorePage->cursorString = string;
        window->actionStates->sync(1);
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }

    // Refers into the document the window holds at the moment of the call; a test that compares
    // across a command copies the value first, as `before` does.
    const json& beats() const
    {
        return window->score->document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    }

    // The pairs keep the order in which the notes are stored, so an expected list checks that
    // order too.
    std::vector<std::pair<int, int>> stringsAndTypes(int beatIndex) const
    {
        std::vector<std::pair<int, int>> out;
        for (const json& n : beats()[beatIndex]["notes"])
            out.emplace_back(n["string"].get<int>(), n["type"]["value"].get<int>());
        return out;
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(TieCommands, TieNoteContinuesTheLastNoteOnTheStringAndUndoes)
{
    json held = note(3, 5);
    held["velocity"] = 111;
    // String 3 sounds only in beat 0, so a tie in beat 2 has to look back past beat 1. The
    // velocity of 111 shows that the tie takes over the held note's sound and not just its fret 5.
    install({beat(4, {held}), beat(4, {note(1, 2)}), beat(4, {note(2, 2)}), beat(4, {note(1, 0)})});
    const json before = beats();

    run("Note_Tie", 2, 3);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Tie note");
    const json* tied = nullptr;
    for (const json& n : beats()[2]["notes"])
        if (n["string"] == 3)
            tied = &n;
    ASSERT_NE(tied, nullptr);
    EXPECT_EQ((*tied)["type"]["value"], 2);
    EXPECT_EQ((*tied)["value"], 5);
    EXPECT_EQ((*tied)["velocity"], 111);
    EXPECT_EQ(window->score->tracks[0].bars[0].beats.size(), 4u) << "compiled bar follows the document";

    window->commitPath->undoCommand(false);
    EXPECT_EQ(beats(), before);
    // The argument chooses the direction: false undoes, true redoes. After the redo, beat 2 holds
    // its own note and the tie again, two notes in all.
    window->commitPath->undoCommand(true);
    EXPECT_EQ(stringsAndTypes(2).size(), 2u);

    // On a tie it turns back into a normal note: a second step.
    run("Note_Tie", 2, 3);
    EXPECT_EQ(window->history.count(), 2);
    for (const json& n : beats()[2]["notes"])
        EXPECT_EQ(n["type"]["value"], 1);
}

TEST_F(TieCommands, TieBeatAddsTiesOnTheStringsTheBeatLeavesSilent)
{
    // Beat 1 sounds only on string 2, so strings 1 and 3 gain ties (type 2) while string 2 keeps
    // its normal note (type 1).
    install({beat(4, {note(1, 3), note(2, 5), note(3, 7)}), beat(4, {note(2, 1)}), beat(2)});
    run("Beat_Link", 1, 1);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Tie beat");
    EXPECT_EQ(stringsAndTypes(1), (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {3, 2}}));
    window->commitPath->undoCommand(false);
    EXPECT_EQ(stringsAndTypes(1), (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(TieCommands, CopyBeatToEndAppendsTheBeat)
{
    install({beat(4, {note(1, 3)}), beat(4, {note(2, 5)})});
    run("Beat_CopyBeatToTheEnd", 0, 1);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Copy beat to end");
    ASSERT_EQ(beats().size(), 3u);
    EXPECT_EQ(beats()[2]["notes"], beats()[0]["notes"]);
    window->commitPath->undoCommand(false);
    EXPECT_EQ(beats().size(), 2u);
}

// Commands that change nothing leave no step behind.
TEST_F(TieCommands, NoChangeNoStep)
{
    install({beat(4, {note(1, 3)}), beat(4, {note(1, 5)})});
    run("Beat_Link", 1, 1); // string 1 sounds, no other string has a note before
    run("Note_Tie", 0, 4);  // nothing earlier on string 4
    EXPECT_EQ(window->history.count(), 0);
}

} // namespace
