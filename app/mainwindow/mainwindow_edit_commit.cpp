// The one road by which note entry, rhythm, bar, voice, octave, cursor and
// note position commands change the score: commitEdit. Every command hands
// it one EditCommit; nothing else in these commands writes score->document.
// Each kind is one commit of the undo history:
//   Document       commitDocument(label, document, after)
//   SingleMeasure  commitSingleMeasure(label, track, bar, measure, after, preview)
//   MeasureStep    pushMeasureStep with the same fields (measure is the state
//                  after), the note-entry overhead when noteEntry is set
//   InsertBar      commitInsertBar(label, index, templateBar, after, replacement)

#include "mainwindow.h"

#include "memory_undo_stack.h"
#include "score_page.h"

#include <utility>

void MainWindow::commitEdit(EditCommit edit)
{
    if (!score)
        return;
    if (edit.clearInsertion && edit.kind != EditCommit::Kind::MeasureStep)
        scorePage->insertionTick = -1;
    switch (edit.kind) {
    case EditCommit::Kind::Document:
        commitDocument(edit.label, std::move(edit.document), edit.after);
        break;
    case EditCommit::Kind::SingleMeasure:
        commitSingleMeasure(edit.label, edit.track, edit.bar, std::move(edit.measure), edit.after, edit.preview);
        break;
    case EditCommit::Kind::MeasureStep: {
        MeasureStep step;
        step.label = edit.label;
        step.track = edit.track;
        step.bar = edit.bar;
        step.before = std::move(edit.before);
        step.after = std::move(edit.measure);
        step.voice = edit.voice;
        step.beatBefore = edit.beatBefore;
        step.beatAfter = edit.beatAfter;
        step.stringBefore = edit.stringBefore;
        step.stringAfter = edit.stringAfter;
        step.clearInsertion = edit.clearInsertion;
        step.preview = edit.preview;
        step.overhead = edit.noteEntry ? undoOverhead::noteEntry : undoOverhead::measureEdit;
        pushMeasureStep(std::move(step));
        break;
    }
    case EditCommit::Kind::InsertBar:
        commitInsertBar(edit.label, edit.index, edit.templateBar, edit.after, std::move(edit.replacement));
        break;
    }
}

qint64 MainWindow::undoHistoryBytes() const
{
    return qint64(history.totalBytes());
}
