// The piano roll's edits through the window: each edit or list, and each
// effect over selected notes, as one labelled undo step, undone whole.

#include "window_fixture.h"

#include "dialog_commands.h"
#include "piano_roll_host.h"

#include "editing/editing_fixtures.h"
#include "editing/piano_roll_fixtures.h"

#include "compile_score.h"
#include "document_access.h"
#include "memory_undo_stack.h"
#include "piano_roll_edit.h"

#include <gtest/gtest.h>

using editfx::Voices;
using music::beat;
using music::note;
using rollfx::barStart;
using rollfx::edit;
using rollfx::selected;
using rollfx::shape;
using zoza::Json;

namespace {

// ---------------------------------------------------------------------------
// Through the window: one step per edit, labelled, undone whole

class PianoRollEditsWindow : public ::testing::Test, protected WindowTest {
  protected:
    void install(const Json& document)
    {
        window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(Json(document))), true);
    }
    const Json& measure(int bar) const
    {
        return window->score->document["song"]["tracks"][0]["measures"][bar];
    }
    std::unique_ptr<MainWindow> window;
};

TEST_F(PianoRollEditsWindow, SingleEditsAreOneLabelledStepEach)
{
    // Bar 0: a quarter on string 1 fret 5 tied into the next beat, rests;
    // bar 1 empty.
    const Json document = editfx::barsOf(
        {Voices{{beat(4, {note(1, 5)}), beat(4, {note(1, 5, 2)}), beat(4), beat(4)}, {}}, Voices{{}, {}}});
    install(document);
    const Json before = window->score->document;

    // A move that moves nothing records nothing.
    window->pianoRoll->applyPianoRollEdit(
        edit(PianoRollEdit::MoveNote, 0, 0, 0, 69, barStart(0), barStart(0), 69, 1920));
    EXPECT_EQ(window->history.count(), 0);

    struct Step {
        PianoRollEdit edit;
        const char* label;
        std::function<void()> check;
    };
    const std::vector<Step> steps = {
        {edit(PianoRollEdit::DeleteNote, 0, 0, 0, 69, barStart(0), 0, 0, 1920), "Piano roll: delete note",
         [&] {
             EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"4r", "4r", "4r", "4r"}));
         }},
        {edit(PianoRollEdit::MoveNote, 0, 0, 0, 69, barStart(0), barStart(0) + 960, 64, 960),
         "Piano roll: move note",
         [&] {
             // The whole tie chain left; one normal quarter on the open string,
             // which swallows the rests after it.
             EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"4r", "4"}));
             const Json& moved = measure(0)["voices"][0]["beats"][1]["notes"][0];
             EXPECT_EQ(moved["type"]["value"], 1);
             EXPECT_EQ(moved["string"], 1);
             EXPECT_EQ(moved["value"], 0);
         }},
        {edit(PianoRollEdit::ResizeNote, 0, 0, 0, 69, barStart(0), barStart(0) + 2880 + 1920, 69, 1920),
         "Piano roll: note length",
         [&] {
             // Fills its bar and continues one quarter into bar 1.
             EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"1"}));
             EXPECT_EQ(shape(measure(1)), (std::vector<std::string>{"4t"}));
         }},
    };
    for (const Step& step : steps) {
        window->pianoRoll->applyPianoRollEdit(step.edit);
        ASSERT_EQ(window->history.count(), 1) << step.label;
        EXPECT_EQ(window->history.entryText(0), step.label);
        step.check();
        window->history.undo();
        EXPECT_EQ(window->score->document, before) << step.label;
        window->history.clear();
    }
}

TEST_F(PianoRollEditsWindow, AnAddPastTheEndAppendsBarsInOneStep)
{
    install(editfx::measures({beat(1)}));
    const Json before = window->score->document;
    const int end = barStart(1);
    PianoRollEdit add = edit(PianoRollEdit::AddNote, 0, -1, -1, 60, 0, end + 15000, 67, 240);
    window->pianoRoll->applyPianoRollEdit(add);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: add note");
    const Json& song = window->score->document["song"];
    ASSERT_EQ(song["measureHeaders"].size(), 5u);
    EXPECT_EQ(song["measureHeaders"][4]["timeSignature"], song["measureHeaders"][0]["timeSignature"]);
    // 15,000 ticks past the end lies in the fourth new bar; 67 is cheapest
    // as fret 3 on string 1.
    const int bar = 15000 / 3840 + 1;
    const Json& added = measure(bar);
    bool found = false;
    for (const Json& b : added["voices"][0]["beats"]) {
        if (b["start"] == end + 15000) {
            ASSERT_EQ(b["notes"].size(), 1u);
            EXPECT_EQ(b["notes"][0]["value"], 3);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    window->history.undo();
    EXPECT_EQ(window->score->document, before);

    // More than 256 bars away: refused, nothing recorded.
    window->history.clear();
    window->pianoRoll->applyPianoRollEdit(
        edit(PianoRollEdit::AddNote, 0, -1, -1, 60, 0, end + 257 * 3840, 67, 240));
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(window->score->document, before);
}

TEST_F(PianoRollEditsWindow, ListsPasteMoveAndDeleteAsOneStep)
{
    const Json document = editfx::barsOf({Voices{{beat(4, {note(1, 5)}), beat(4), beat(4), beat(4)}, {}},
                                          Voices{{beat(4, {note(2, 5)}), beat(4), beat(4), beat(4)}, {}}});
    install(document);
    const Json before = window->score->document;

    // A paste of two notes at one tick in bar 0 and one in bar 1: placed in
    // rising pitch, one partial step for both bars.
    QList<PianoRollEdit> paste = {edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(0) + 960, 64, 960),
                                  edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(0) + 960, 59, 960),
                                  edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(1) + 1920, 55, 960)};
    paste[0].noteJson = note(1, 0);
    paste[0].noteJson["velocity"] = 40;
    window->pianoRoll->onPianoRollEdits(paste);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: paste notes");
    const Json& chord = measure(0)["voices"][0]["beats"][1]["notes"];
    ASSERT_EQ(chord.size(), 2u);
    EXPECT_EQ(chord[0]["value"].get<int>() + music::standardTuning[chord[0]["string"].get<int>() - 1], 59);
    EXPECT_EQ(chord[1]["velocity"], 40); // the pasted object's properties stay
    EXPECT_EQ(measure(1)["voices"][0]["beats"][2]["notes"].size(), 1u);
    for (const Json& b : measure(0)["voices"][0]["beats"])
        for (const Json& n : b["notes"])
            EXPECT_FALSE(n.contains("_pianoRollPlacement"));
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
    window->history.clear();

    // A move list of both notes one quarter later.
    const QList<PianoRollEdit> move = {
        edit(PianoRollEdit::MoveNote, 0, 0, 0, 69, barStart(0), barStart(0) + 960, 69, 960),
        edit(PianoRollEdit::MoveNote, 1, 0, 0, 64, barStart(1), barStart(1) + 960, 64, 960)};
    window->pianoRoll->onPianoRollEdits(move);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: move notes");
    EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"4r", "4"}));
    EXPECT_EQ(shape(measure(1)), (std::vector<std::string>{"4r", "4"}));
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
    window->history.clear();

    // A list that mixes an add into a move, or two voices: nothing.
    QList<PianoRollEdit> mixed = move;
    mixed[1].kind = PianoRollEdit::AddNote;
    window->pianoRoll->onPianoRollEdits(mixed);
    QList<PianoRollEdit> voices = move;
    voices[1].voice = 1;
    window->pianoRoll->onPianoRollEdits(voices);
    EXPECT_EQ(window->history.count(), 0);

    // A delete list.
    const QList<PianoRollEdit> remove = {
        edit(PianoRollEdit::DeleteNote, 0, 0, 0, 69, barStart(0), 0, 0, 960),
        edit(PianoRollEdit::DeleteNote, 1, 0, 0, 64, barStart(1), 0, 0, 960)};
    window->pianoRoll->onPianoRollEdits(remove);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: delete notes");
    EXPECT_EQ(shape(measure(0))[0], "4r");
    EXPECT_EQ(shape(measure(1))[0], "4r");
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
}

// ---------------------------------------------------------------------------
// Effects from the piano roll through the window

TEST_F(PianoRollEditsWindow, EffectsOnSelectedNotesAreOneStep)
{
    install(editfx::barsOf({Voices{{beat(4, {note(1, 5)}), beat(4, {note(2, 5)}), beat(2)}, {}},
                            Voices{{beat(4, {note(3, 5)}), beat(4), beat(2)}, {}}}));
    const Json before = window->score->document;

    // Outside the piano-roll layout the score view's commands take every id.
    EXPECT_FALSE(window->pianoRoll->noteEffectCommand("NoteEffect_PalmMute"));
    window->actions.value("View_PianoRoll")->trigger();
    ASSERT_EQ(window->preferences.layout, "PianoRoll");
    // In it, an unknown effect id (and any id without a selection) is taken
    // and changes nothing.
    EXPECT_TRUE(window->pianoRoll->noteEffectCommand("NoteEffect_NoSuchEffect"));
    EXPECT_FALSE(window->pianoRoll->noteEffectCommand("Bar_Insert"));
    EXPECT_EQ(window->history.count(), 0);

    // A toggle over notes of two bars, and of one.
    for (const auto& chosen : {QList<PianoRollEdit>{selected(0, 0, 0), selected(0, 1, 0), selected(1, 0, 0)},
                               QList<PianoRollEdit>{selected(0, 1, 0)}}) {
        window->pianoRoll->applyNoteEffect("NoteEffect_PalmMute", chosen);
        ASSERT_EQ(window->history.count(), 1);
        EXPECT_EQ(window->history.entryText(0), "Piano roll: note effects");
        for (const PianoRollEdit& e : chosen)
            EXPECT_EQ(measure(e.bar)["voices"][0]["beats"][e.beat]["notes"][0]["effect"]["palmMute"], true);
        window->history.undo();
        EXPECT_EQ(window->score->document, before);
        window->history.clear();
    }

    // The dialog path: the first note's dialog result copied to the others,
    // one step in all.
    const Json bend = {{"$type", "BendEffect"}, {"value", 50}};
    window->dialogCommands->chain.dialogRoutes.insert(
        window->dialogCommands->chain.dialogRoutes.begin(),
        {zoza::window::StepDialogCommand,
         [](const QString& id) { return id == QLatin1String("NoteEffect_Bend"); },
         [this, bend](const QString& id, const QString&) -> bool {
             zoza::window::BeatContext context = window->dialogCommands->beats.makeBeatContext(id);
             (*context.note())["effect"]["bend"] = bend;
             window->dialogCommands->beats.finishBeatCommand(context, id, true);
             return true;
         }});
    const QList<PianoRollEdit> three = {selected(0, 0, 0), selected(0, 1, 0), selected(1, 0, 0)};
    window->pianoRoll->applyNoteEffect("NoteEffect_Bend", three);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: selected note effect");
    for (const PianoRollEdit& e : three)
        EXPECT_EQ(measure(e.bar)["voices"][0]["beats"][e.beat]["notes"][0]["effect"]["bend"], bend);
    window->history.undo();
    EXPECT_EQ(window->score->document, before);

    // Let ring refused for a selection holding a rest position: nothing.
    window->history.clear();
    window->pianoRoll->applyNoteEffect("NoteEffect_LetRing", {selected(0, 0, 0), selected(0, 2, 0)});
    EXPECT_EQ(window->history.count(), 0);
}

} // namespace
