// The piano roll's dialog path over selected notes: the first note's dialog
// result copied to the others as one undo step, and the undo group closed
// when the command throws.

#include "window_fixture.h"

#include "dialog_commands.h"
#include "piano_roll_host.h"

#include "compile_score.h"
#include "document_access.h"
#include "memory_undo_stack.h"

#include <gtest/gtest.h>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

class PianoRollEffects : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(2, 1))), true);
    }

    // A bend dialog stand-in: the cursor note gets `bend` through the
    // dialog command's own commit.
    void answerBendWith(const Json& bend, bool thenThrow = false)
    {
        window->dialogCommands->chain.dialogRoutes.insert(
            window->dialogCommands->chain.dialogRoutes.begin(),
            {zoza::window::StepDialogCommand,
             [](const QString& id) { return id == QLatin1String("NoteEffect_Bend"); },
             [this, bend, thenThrow](const QString& id, const QString&) -> bool {
                 zoza::window::BeatContext context = window->dialogCommands->beats.makeBeatContext(id);
                 (*context.note())[doc::note::effect][doc::noteEffect::bend] = bend;
                 window->dialogCommands->beats.finishBeatCommand(context, id, true);
                 if (thenThrow)
                     throw 7; // not a std::exception: the dialog chain lets it through
                 return true;
             }});
    }

    const Json& noteAt(int bar, int beat)
    {
        return window->score
            ->document[doc::document::song][doc::song::tracks][0][doc::track::measures][size_t(bar)]
                      [doc::measure::voices][0][doc::voice::beats][size_t(beat)][doc::beat::notes][0];
    }

    std::unique_ptr<MainWindow> window;
};

const Json bend = {{"$type", "BendEffect"}, {"value", 50}};

TEST_F(PianoRollEffects, TheFirstNotesDialogResultReachesEverySelectedNoteInOneStep)
{
    answerBendWith(bend);
    const Json before = window->score->document;
    // Two bars, and one note of another voice that is left alone.
    window->pianoRoll->applyEffectDialogToNotes(
        "NoteEffect_Bend", {{0, 0, 0, 1, 0}, {0, 0, 0, 2, 0}, {0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}});
    for (const auto& [bar, beat] : {std::pair{0, 1}, {0, 2}, {1, 0}})
        EXPECT_EQ(noteAt(bar, beat)[doc::note::effect][doc::noteEffect::bend], bend) << bar << " " << beat;
    EXPECT_TRUE(noteAt(1, 1)[doc::note::effect][doc::noteEffect::bend].is_null());
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: selected note effect");
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
}

TEST_F(PianoRollEffects, AnExceptionThroughTheDialogPathClosesTheUndoGroup)
{
    answerBendWith(bend, true);
    EXPECT_THROW(
        window->pianoRoll->applyEffectDialogToNotes("NoteEffect_Bend", {{0, 0, 0, 1, 0}, {0, 0, 0, 2, 0}}),
        int);
    EXPECT_FALSE(window->history.macroOpen());
    // The step the dialog committed before the failure stays one undoable step.
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(noteAt(0, 1)[doc::note::effect][doc::noteEffect::bend], bend);
}

} // namespace
