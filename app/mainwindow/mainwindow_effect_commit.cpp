// The commit path of the effect, notation, dynamic, bar-completion and
// track-list commands. Every change of these commands reaches the score
// through the two functions here, and only here: a changed copy becomes one
// step of the undo history (the general commit), a measure the command
// changed itself a one-measure step.

#include "mainwindow.h"

#include "memory_undo_stack.h"

#include <utility>

void MainWindow::commitEffectEdit(const QString& label, zoza::Json document, Selection after)
{
    if (!score)
        return;
    commitDocument(label, std::move(document), after);
}

void MainWindow::commitEffectMeasure(EffectMeasureEdit edit)
{
    if (!score || edit.after == edit.before)
        return;
    MeasureStep step;
    step.label = edit.label;
    step.track = edit.track;
    step.bar = edit.bar;
    step.before = std::move(edit.before);
    step.after = std::move(edit.after);
    step.voice = edit.cursorVoice;
    step.beatBefore = step.beatAfter = edit.cursorBeat;
    step.stringBefore = step.stringAfter = edit.cursorString;
    step.relayout = edit.relayout;
    step.preview = true;
    step.overhead = edit.overhead > 0 ? edit.overhead : undoOverhead::measureEdit;
    pushMeasureStep(std::move(step));
}
