// Keyboard entry on the score view: the key table of editSelection, fret
// entry with its two-digit window, ghost and dead notes, deletes, the
// duration keys and the cursor keys that extend the score at its end. The
// changes themselves are the functions of editing_note_entry.h and
// editing_cursor.h; this file guards, commits and refreshes.

#include "editing_commands.h"

#include "editing_cursor.h"
#include "editing_note_entry.h"

#include "compiled_score.h"
#include "crash_diagnostics.h"
#include "document_access.h"
#include "field_readers.h"
#include "score_page.h"

#include <QAction>
#include <QMessageBox>

#include <tuple>

namespace zoza::window {

namespace {

bool isCursorKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Right || key == Qt::Key_Left ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}

bool isNoteKey(int key)
{
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_O || key == Qt::Key_X ||
           key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

// The score view's staff cursor as an editing value.
zoza::editing::StaffCursor staffCursorOf(const ScorePage& page)
{
    return {page.cursorOnStaff, page.cursorPitchValid, page.cursorStaffPosition, page.cursorAccidental};
}

// Crash diagnostics: the operation and stage codes of cursor movement.
constexpr int operationRightArrowAtEnd = 1;
constexpr int stageNavigation = 2;

} // namespace

zoza::editing::Cursor EditingCommands::editCursor() const
{
    return context.cursor();
}

zoza::editing::RangeSelection EditingCommands::rangeSelection() const
{
    return {scorePage->selectionActive,      scorePage->selectWholeBars,  scorePage->selectionAnchor.bar,
            scorePage->selectionAnchor.tick, scorePage->selectionEnd.bar, scorePage->selectionEnd.tick};
}

bool EditingCommands::editingAllowed() const
{
    if (!score || loading || saving || context.playbackRunning() || scorePage->playheadTick >= 0)
        return false;
    const int track = scorePage->currentTrack;
    return track >= 0 && track < int(score->tracks.size()) && scorePage->cursorBar >= 0 &&
           scorePage->cursorBar < int(score->tracks[size_t(track)].bars.size()) &&
           scorePage->cursorVoice >= 0 && scorePage->cursorVoice < 2;
}

void EditingCommands::clearRangeSelection()
{
    scorePage->selectionActive = false;
    scorePage->update();
}

QString EditingCommands::actionLabel(const QString& id, const QString& fallback) const
{
    const QAction* action = actions.value(id);
    return action ? action->text() : fallback;
}

void EditingCommands::editSelection(int key, Qt::KeyboardModifiers modifiers)
{
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    // Shift+Left/Right extend the range selection, by bar with Ctrl; the
    // navigation guards that itself.
    if (horizontal && (modifiers & Qt::ShiftModifier)) {
        context.extendSelection(key, modifiers.testFlag(Qt::ControlModifier));
        return;
    }
    if (horizontal && scorePage->selectionActive)
        clearRangeSelection();
    if (!editingAllowed())
        return;
    // Called from the score view's key handler: a failure must not leave
    // through the event loop. The commits change nothing when they fail.
    try {
        editKey(key);
    } catch (const std::exception& error) {
        context.showMessage(QString::fromUtf8(error.what()), 6000);
    }
}

void EditingCommands::editKey(int key)
{
    const bool selection = scorePage->selectionActive;
    const auto disabled = [this](const char* id) {
        const QAction* action = actions.value(QLatin1String(id));
        return action && !action->isEnabled();
    };
    if (key == Qt::Key_O || key == Qt::Key_X) {
        const bool ghost = key == Qt::Key_O;
        // The keys may come before the action states caught up with a cursor
        // move, so availability is judged at the cursor of this key.
        context.updateActionEnabling();
        if (disabled(ghost ? "NoteEffect_GhostNote" : "NoteEffect_DeadNote"))
            return;
        if (selection) {
            const zoza::editing::Cursor at = editCursor();
            context.commitEdit(EditCommit::ofDocument(
                ghost ? QStringLiteral("Ghost notes") : QStringLiteral("Dead notes"),
                ghost ? zoza::editing::ghostSelectionDocument(score->document, at, rangeSelection())
                      : zoza::editing::deadSelectionDocument(score->document, at, rangeSelection()),
                context.cursor()));
            context.updateStatusBar();
            return;
        }
    }
    if (key == Qt::Key_Asterisk) {
        rhythmCommand(QStringLiteral("Rhythm_Dotted"));
        return;
    }
    if (key == Qt::Key_Slash) {
        rhythmCommand(QStringLiteral("Rhythm_Tuplet_%1").arg(currentTuplet));
        return;
    }
    if (selection) {
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            zoza::editing::BeatDeletion deletion =
                zoza::editing::deleteSelectedBeats(score->document, editCursor(), rangeSelection());
            clearRangeSelection();
            context.commitEdit(EditCommit::ofDocument(QStringLiteral("Delete selected beats"),
                                                      std::move(deletion.document), deletion.after));
            context.updateStatusBar();
            return;
        }
        clearRangeSelection();
        context.updateStatusBar();
    }
    if (isCursorKey(key)) {
        // A cursor key ends the two-digit window: a digit typed on the next
        // beat or string is a fret of its own, however quickly it follows
        // (a riff typed as digit, Right, digit must not join across beats).
        pendingFretDigit = -1;
        cursorKey(key);
        return;
    }
    if (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus) {
        const zoza::editing::Cursor at = editCursor();
        const zoza::Json& beats = score->document.at(zoza::doc::document::song)
                                      .at(zoza::doc::song::tracks)
                                      .at(size_t(at.track))
                                      .at(zoza::doc::track::measures)
                                      .at(size_t(at.bar))
                                      .at(zoza::doc::measure::voices)
                                      .at(size_t(at.voice))
                                      .at(zoza::doc::voice::beats);
        const zoza::Json& duration = at.beat >= 0 && size_t(at.beat) < beats.size()
                                         ? beats[size_t(at.beat)].at(zoza::doc::beat::duration)
                                         : inputDuration;
        pendingFretDigit = -1;
        rhythmCommand(
            zoza::editing::durationKeyAction(key, duration.at(zoza::doc::duration::value).get<int>()));
        return;
    }
    if (isNoteKey(key))
        noteKeyAtCursor(key);
}

void EditingCommands::noteKeyAtCursor(int key)
{
    const zoza::editing::Cursor at = editCursor();
    const bool insertionHere = scorePage->insertionTick >= 0 && scorePage->insertionBar == at.bar &&
                               scorePage->insertionVoice == at.voice;
    zoza::editing::EntryState state;
    state.duration = inputDuration;
    state.velocity = noteInputVelocity;
    state.fretOverride = fretOverride;
    state.pitchOverride = pitchOverride;
    state.preferredString = preferredString;
    state.pendingFretDigit = pendingFretDigit;
    state.pendingAgeMs = digitTimer.isValid() ? digitTimer.elapsed() : -1;
    const zoza::editing::StaffCursor staff = staffCursorOf(*scorePage);

    zoza::editing::NoteEdit edit = zoza::editing::editNoteAtCursor(
        *score, at, insertionHere ? scorePage->insertionTick : -1, key, state, staff);
    const int pending = edit.pendingFretDigit;
    pendingFretDigit = pending;
    if (edit.restartDigitTimer)
        digitTimer.start();
    switch (edit.kind) {
    case zoza::editing::NoteEdit::Kind::Nothing:
        return;
    case zoza::editing::NoteEdit::Kind::DeleteBeat:
        rhythmCommand(QStringLiteral("Beat_Delete"));
        return;
    case zoza::editing::NoteEdit::Kind::Document: {
        context.commitEdit(EditCommit::ofDocument(edit.label, std::move(edit.document), context.cursor()));
        break;
    }
    case zoza::editing::NoteEdit::Kind::Measure: {
        if (edit.insertionCleared)
            scorePage->insertionTick = -1;
        scorePage->cursorBeat = edit.beat;
        scorePage->cursorString = edit.string;
        scorePage->cursorPitchValid = edit.staffOnNote;
        EditCommit step = EditCommit::measureStep(edit.label, at.track, at.bar, std::move(edit.before),
                                                  std::move(edit.after));
        step.noteEntry = true;
        context.commitEdit(std::move(step));
        break;
    }
    }
    // Showing the changed score follows the cursor, which forgets a pending
    // digit; the digit just typed must stay pending for the next one.
    pendingFretDigit = pending;
    context.syncActionStates(1);
    context.restoreEditorFocus();
}

void EditingCommands::cursorKey(int key)
{
    const zoza::editing::Cursor at = editCursor();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const zoza::editing::StaffCursor staff = staffCursorOf(*scorePage);
        const zoza::editing::VerticalMove move =
            zoza::editing::moveCursorVertically(*score, at, staff, key == Qt::Key_Up);
        scorePage->cursorString = move.string;
        scorePage->cursorStaffPosition = move.staff.step;
        scorePage->cursorAccidental = move.staff.accidental;
        scorePage->cursorPitchValid = move.staff.onNote;
        scorePage->update();
        context.followCursor(true);
        return;
    }
    // A crash while the score grows at its end is reported under this
    // operation, with the bar insertion as the nested one.
    std::optional<CrashOperationScope> scope;
    if (key != Qt::Key_Left && at.bar == score->barCount - 1)
        scope.emplace(operationRightArrowAtEnd, score->barCount, int(score->tracks.size()), at.track, at.bar,
                      context.undoHistoryBytes());
    setCrashStage(stageNavigation);
    scorePage->insertionTick = -1;
    zoza::editing::CursorStep step = zoza::editing::stepCursor(*score, at, key, inputDuration);
    switch (step.kind) {
    case zoza::editing::CursorStep::Kind::Move:
        scorePage->cursorBar = step.bar;
        scorePage->cursorBeat = step.beat;
        scorePage->update();
        context.followCursor(true);
        return;
    case zoza::editing::CursorStep::Kind::InsertBarAfter:
        barCommand(QStringLiteral("Bar_InsertAfter"));
        return;
    case zoza::editing::CursorStep::Kind::AddBeat: {
        EditCommit edit;
        edit.after = step.after;
        if (!step.appendsBar) {
            edit.kind = EditCommit::Kind::SingleMeasure;
            edit.label = QStringLiteral("Add empty beat");
            edit.track = at.track;
            edit.bar = at.bar;
            edit.measure = std::move(step.measure);
            context.commitEdit(std::move(edit));
            return;
        }
        edit.kind = EditCommit::Kind::InsertBar;
        edit.label = QStringLiteral("Add empty beat and next bar");
        edit.index = score->barCount;
        edit.templateBar = score->barCount - 1;
        edit.replacement = std::make_tuple(at.track, at.bar, std::move(step.measure));
        try {
            context.commitEdit(std::move(edit));
        } catch (const std::exception& error) {
            QMessageBox::warning(context.parent, QStringLiteral("Bar insertion"),
                                 QString::fromUtf8(error.what()), QMessageBox::Ok);
        }
        return;
    }
    }
}

} // namespace zoza::window
