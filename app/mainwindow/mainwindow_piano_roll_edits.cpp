// The window's side of the piano roll's edits: edit records and effect and
// note-position commands on the selected notes, each committed as one undo
// step. The score-side work is in piano_roll_edits.cpp.

#include "mainwindow.h"

#include "internal/piano_roll_effects.h"

#include "piano_roll_edit.h"
#include "piano_roll_edits.h"
#include "piano_roll_notes.h"
#include "score_page.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

namespace pr = zoza::pianoRoll;

namespace {

// Both conversions fill the fields by position in the order track, bar, voice, beat, string.
// Changing the order in either struct would mix up values without the compiler necessarily
// noticing.
pr::EditCursor toEditCursor(const MainWindow::Selection& at)
{
    return {at.track, at.bar, at.voice, at.beat, at.string};
}

MainWindow::Selection selection(const pr::EditCursor& at)
{
    return {at.track, at.bar, at.voice, at.beat, at.string};
}

// Commits what an edit produced; a refused edit beeps. True when a step was
// pushed.
bool commitOutcome(MainWindow& window, pr::EditOutcome& outcome)
{
    // Refused is the one result that beeps; any other result except Changed ends silently below,
    // with nothing committed.
    if (outcome.result == pr::EditOutcome::Refused) {
        QApplication::beep();
        return false;
    }
    if (outcome.result != pr::EditOutcome::Changed)
        return false;
    const MainWindow::Selection after = selection(outcome.after);
    // A whole document takes precedence. Otherwise a single measure is committed on its own, and
    // any other number is bundled into one document, so an edit of bars 4 and 5 still makes one
    // undo step.
    if (outcome.document) {
        window.commitDocument(outcome.label, std::move(*outcome.document), after);
    } else if (outcome.measures.size() == 1) {
        // The map's key is the bar. The measure is moved out, so the caller cannot read it from
        // the outcome afterwards.
        auto& [bar, measure] = *outcome.measures.begin();
        window.commitSingleMeasure(outcome.label, outcome.track, bar, std::move(measure), after, false);
    } else {
        window.commitDocument(outcome.label, MainWindow::localMeasuresDocument(outcome.track, std::move(outcome.measures)),
                              after);
    }
    return true;
}

// Dereferences the score without testing it, so callers must rule out a null score first. With
// three tracks, tracks 0 to 2 pass, each with voice 0 or 1.
bool validTrackAndVoice(const MainWindow& window, int track, int voice)
{
    return track >= 0 && size_t(track) < window.score->tracks.size() && (voice == 0 || voice == 1);
}

// Runs the callable and turns a std::exception into a warning box; other exception types pass
// through.
template <typename Run>
void showingFailures(MainWindow& window, Run run)
{
    try {
        run();
    } catch (const std::exception& failure) {
        QMessageBox::warning(&window, QStringLiteral("Piano Roll"), QString::fromUtf8(failure.what()));
    }
}

} // namespace

// A false result also guarantees a score, which the callers rely on when they dereference it. A
// playhead tick of 0 already blocks, even if playback is not reported as running.
bool MainWindow::pianoRollEditsBlocked() const
{
    return !score || loading || saving || playbackRunning() || scorePage->playheadTick >= 0;
}

std::optional<zoza::Score> MainWindow::documentCoveringTick(std::int64_t tick) const
{
    if (!score)
        return std::nullopt;
    return pr::documentCoveringTick(*score, tick);
}

// Pitched edits go through applyEdit and commitOutcome; an added note is then also selected in the
// roll and, if the cursor is in its bar, previewed. The checks come first because the track lookup
// needs a valid index.
void MainWindow::applyPianoRollEdit(const PianoRollEdit& edit)
{
    if (pianoRollEditsBlocked() || !validTrackAndVoice(*this, edit.track, edit.voice))
        return;
    // Percussion tracks take the drum path as a list of one, which also passes the pad strings and
    // skips the selection and preview below.
    if (score->tracks[size_t(edit.track)].isPercussionTrack) {
        applyPianoRollDrumEdits({edit});
        return;
    }
    pr::EditOutcome outcome = pr::applyEdit(*score, edit, toEditCursor(cursor()));
    const bool added = edit.kind == PianoRollEdit::AddNote && outcome.result == pr::EditOutcome::Changed;
    // commitOutcome moves the data out of the outcome, so the placement is saved beforehand. The
    // copy is made just for an added note.
    const pr::EditOutcome placed = added ? outcome : pr::EditOutcome();
    if (!commitOutcome(*this, outcome) || !added)
        return;
    // The roll is searched by displayed pitch: a placed pitch of 60 with a display transposition
    // of 12 is looked up as 72.
    selectPlacedPianoRollNote(placed.placedBar, placed.placedTick,
                              placed.placedPitch + displayTransposition(edit.track), placed.placedString);
    // The cursor is read again because the commit was given a new selection.
    const Selection at = cursor();
    if (at.track == edit.track && at.bar == placed.placedBar)
        previewCursorBeat(currentMeasure(edit.track, placed.placedBar), placed.placedTick);
}

// The first edit decides for the whole list: its track and voice are validated, and its track
// chooses between the drum and the pitched path. The list gives one outcome and so at most one
// undo step.
void MainWindow::applyPianoRollEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || pianoRollEditsBlocked() || !validTrackAndVoice(*this, edits.front().track, edits.front().voice))
        return;
    if (score->tracks[size_t(edits.front().track)].isPercussionTrack) {
        applyPianoRollDrumEdits(edits);
        return;
    }
    pr::EditOutcome outcome = pr::applyEditList(*score, edits, toEditCursor(cursor()));
    commitOutcome(*this, outcome);
}

void MainWindow::applyPianoRollDrumEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || pianoRollEditsBlocked())
        return;
    pr::EditOutcome outcome = pr::applyDrumEdits(*score, edits, toEditCursor(cursor()), percussionPadStrings());
    commitOutcome(*this, outcome);
}

void MainWindow::onPianoRollEdit(const PianoRollEdit& edit)
{
    showingFailures(*this, [&] { applyPianoRollEdit(edit); });
}

void MainWindow::onPianoRollEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || pianoRollEditsBlocked())
        return;
    // The first edit's kind decides for the list. Deletion goes straight to deleteNotes and does
    // not branch on percussion tracks here.
    if (edits.front().kind == PianoRollEdit::DeleteNote) {
        if (!validTrackAndVoice(*this, edits.front().track, edits.front().voice))
            return;
        pr::EditOutcome outcome = pr::deleteNotes(*score, edits, toEditCursor(cursor()));
        commitOutcome(*this, outcome);
    } else {
        showingFailures(*this, [&] { applyPianoRollEdits(edits); });
    }
    // Reached whether or not something was committed, but not after the early returns.
    updateActionEnabling();
}

bool MainWindow::isEffectApplicable(const QString& id, const QList<PianoRollEdit>& selection) const
{
    return score && pr::isEffectApplicable(*score, id, selection);
}

// The result says whether the command was taken, not whether the score changed: with an empty
// selection applyNoteEffect returns early, yet this still gives true. Outside the piano roll
// layout, or while edits are blocked, it gives false.
bool MainWindow::noteEffectCommand(const QString& id)
{
    if (preferences.layout != QLatin1String("PianoRoll") || !pianoRollView || pianoRollEditsBlocked())
        return false;
    if (!id.startsWith(QLatin1String("NoteEffect_")) && !id.startsWith(QLatin1String("BeatEffect_")) &&
        id != QLatin1String("Note_SoundDuration"))
        return false;
    applyNoteEffect(id, pianoRollSelection());
    return true;
}

void MainWindow::applyNoteEffect(const QString& id, const QList<PianoRollEdit>& chosen)
{
    if (!score || chosen.isEmpty() || (!pr::isDialogEffect(id) && !pr::isToggleEffect(id)))
        return;
    const PianoRollEdit& first = chosen.front();
    if (!isEffectApplicable(id, chosen) || !validTrackAndVoice(*this, first.track, first.voice))
        return;
    if (pr::isDialogEffect(id)) {
        // SelectedNote is filled as track, voice, bar, beat, note; voice comes before bar here,
        // unlike in the cursor conversions above.
        std::vector<SelectedNote> notes;
        notes.reserve(size_t(chosen.size()));
        for (const PianoRollEdit& entry : chosen)
            notes.push_back({entry.track, entry.voice, entry.bar, entry.beat, entry.note});
        applyEffectDialogToNotes(*this, id, notes);
    } else {
        pr::EditOutcome outcome = pr::toggleEffect(*score, id, chosen, toEditCursor(cursor()));
        commitOutcome(*this, outcome);
    }
    // Both the dialog and the toggle branch end here, so the keyboard focus goes to the canvas
    // even if no step was pushed.
    focusPianoRollCanvas();
}

// Once the layout, view, score and id match, the command counts as handled, so blocked edits and
// an empty selection give true without a change. noteEffectCommand differs: it gives false while
// edits are blocked.
bool MainWindow::pianoRollNotePositionCommand(const QString& id)
{
    static const QStringList ids = {QStringLiteral("Note_MoveUp"), QStringLiteral("Note_MoveDown"),
                                    QStringLiteral("Note_TransposeUpSemitone"),
                                    QStringLiteral("Note_TransposeDownSemitone")};
    if (preferences.layout != QLatin1String("PianoRoll") || !pianoRollView || !score || !ids.contains(id))
        return false;
    if (pianoRollEditsBlocked())
        return true;
    const QList<PianoRollEdit> chosen = pianoRollSelection();
    if (chosen.isEmpty())
        return true;
    const QAction* action = actions.value(id);
    // An id without an action still gets an undo label, namely the id itself.
    const QString label = action ? action->text() : id;
    pr::EditOutcome outcome = pr::moveSelectedNotes(*score, id, chosen, toEditCursor(cursor()), label);
    commitOutcome(*this, outcome);
    return true;
}
