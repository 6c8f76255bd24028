// The window's side of the piano roll's edits: edit records and effect and
// note-position commands on the selected notes, each committed as one undo
// step. The score-side work is in piano_roll_edits.cpp.

#include "piano_roll_host.h"

#include "compiled_score.h"
#include "editing_targets.h"
#include "piano_roll_edit.h"
#include "piano_roll_edits.h"
#include "piano_roll_notes.h"
#include "preferences.h"
#include "score_page.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

namespace pr = zoza::pianoRoll;

using zoza::window::Selection;

namespace {

// Both conversions fill the structs by position: track, bar, voice, beat, string. SelectedNote
// lists voice before bar, so its initializers can't be copied here.
pr::EditCursor toEditCursor(const Selection& at)
{
    return {at.track, at.bar, at.voice, at.beat, at.string};
}

Selection selection(const pr::EditCursor& at)
{
    return {at.track, at.bar, at.voice, at.beat, at.string};
}

// Commits what an edit produced; a refused edit beeps. True when a step was
// pushed.
bool commitOutcome(const zoza::window::PianoRollHost::Context& window, pr::EditOutcome& outcome)
{
    // A refusal beeps, while an outcome that is neither Refused nor Changed ends silently, with no
    // undo step.
    if (outcome.result == pr::EditOutcome::Refused) {
        QApplication::beep();
        return false;
    }
    if (outcome.result != pr::EditOutcome::Changed)
        return false;
    const Selection after = selection(outcome.after);
    // A whole document takes precedence over the measure map. A single changed measure goes
    // through the measure commit, and several are first merged into a document so that they still
    // make one undo step.
    if (outcome.document) {
        window.commitDocument(outcome.label, std::move(*outcome.document), after);
    } else if (outcome.measures.size() == 1) {
        // The binding is a reference into the map, so the measure is moved out of the outcome and
        // must not be read there afterwards.
        auto& [bar, measure] = *outcome.measures.begin();
        window.commitSingleMeasure(outcome.label, outcome.track, bar, std::move(measure), after);
    } else {
        window.commitDocument(outcome.label,
                              zoza::editing::localMeasuresDocument(outcome.track, std::move(outcome.measures)), after);
    }
    return true;
}

// Dereferences the score, so callers must first know that one is loaded. The sign is tested before
// the cast because -1 as size_t would become a huge index.
bool validTrackAndVoice(const zoza::window::PianoRollHost::Context& window, int track, int voice)
{
    return track >= 0 && size_t(track) < window.session.score->tracks.size() && (voice == 0 || voice == 1);
}

// Catches std::exception and what derives from it; anything else thrown by `run` passes through to
// the caller.
template <typename Run>
void showingFailures(QWidget& window, Run run)
{
    try {
        run();
    } catch (const std::exception& failure) {
        QMessageBox::warning(&window, QStringLiteral("Piano Roll"), QString::fromUtf8(failure.what()));
    }
}

} // namespace

namespace zoza::window {

// Also serves as the null check for the score: once this returns false, the edit methods
// dereference session.score without testing it again.
bool PianoRollHost::pianoRollEditsBlocked() const
{
    const ScoreSession& session = context.session;
    return !session.score || session.loading || session.saving || context.playbackRunning() ||
           context.scoreView.playheadTick >= 0;
}

std::optional<zoza::Score> PianoRollHost::documentCoveringTick(std::int64_t tick) const
{
    if (!context.session.score)
        return std::nullopt;
    return pr::documentCoveringTick(*context.session.score, tick);
}

void PianoRollHost::applyPianoRollEdit(const PianoRollEdit& edit)
{
    // The order matters: the first test rules out a missing score, which validTrackAndVoice would
    // dereference.
    if (pianoRollEditsBlocked() || !validTrackAndVoice(context, edit.track, edit.voice))
        return;
    if (context.session.score->tracks[size_t(edit.track)].isPercussionTrack) {
        applyPianoRollDrumEdits({edit});
        return;
    }
    pr::EditOutcome outcome = pr::applyEdit(*context.session.score, edit, toEditCursor(context.cursor()));
    const bool added = edit.kind == PianoRollEdit::AddNote && outcome.result == pr::EditOutcome::Changed;
    // commitOutcome moves the document or measures out of `outcome`, so the placed note's details
    // are read from a copy. The copy is made just for an added note.
    const pr::EditOutcome placed = added ? outcome : pr::EditOutcome();
    if (!commitOutcome(context, outcome) || !added)
        return;
    // The canvas looks notes up by displayed pitch, so the track's transposition is added: a
    // placed pitch of 60 with a transposition of 12 is looked up as 72.
    selectPlacedPianoRollNote(placed.placedBar, placed.placedTick,
                              placed.placedPitch + context.displayTransposition(edit.track), placed.placedString);
    // The cursor is read again because the commit and the selection may have moved it. The preview
    // plays a beat of the cursor's measure, so it is skipped when the cursor is not in the bar
    // that took the note.
    const Selection at = context.cursor();
    if (at.track == edit.track && at.bar == placed.placedBar)
        context.previewCursorBeat(context.session.currentMeasure(edit.track, placed.placedBar), placed.placedTick);
}

void PianoRollHost::applyPianoRollEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || pianoRollEditsBlocked() ||
        !validTrackAndVoice(context, edits.front().track, edits.front().voice))
        return;
    // The first edit's track decides for the whole list whether it takes the drum path.
    if (context.session.score->tracks[size_t(edits.front().track)].isPercussionTrack) {
        applyPianoRollDrumEdits(edits);
        return;
    }
    pr::EditOutcome outcome = pr::applyEditList(*context.session.score, edits, toEditCursor(context.cursor()));
    commitOutcome(context, outcome);
}

// Tests for an empty list and for blocked edits itself, since it can be called directly as well as
// from the two methods above.
void PianoRollHost::applyPianoRollDrumEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || pianoRollEditsBlocked())
        return;
    pr::EditOutcome outcome = pr::applyDrumEdits(*context.session.score, edits, toEditCursor(context.cursor()),
                                                 context.percussionPadStrings());
    commitOutcome(context, outcome);
}

void PianoRollHost::onPianoRollEdit(const PianoRollEdit& edit)
{
    showingFailures(context.window, [&] { applyPianoRollEdit(edit); });
}

void PianoRollHost::onPianoRollEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || pianoRollEditsBlocked())
        return;
    // The first edit's kind decides for the whole list. Deletions go straight to deleteNotes,
    // without a separate branch for percussion tracks.
    if (edits.front().kind == PianoRollEdit::DeleteNote) {
        if (!validTrackAndVoice(context, edits.front().track, edits.front().voice))
            return;
        pr::EditOutcome outcome = pr::deleteNotes(*context.session.score, edits, toEditCursor(context.cursor()));
        commitOutcome(context, outcome);
    } else {
        showingFailures(context.window, [&] { applyPianoRollEdits(edits); });
    }
    // Reached after refused and unchanged edits too, but not after the early returns.
    context.updateActionEnabling();
}

bool PianoRollHost::isEffectApplicable(const QString& id, const QList<PianoRollEdit>& selection) const
{
    return context.session.score && pr::isEffectApplicable(*context.session.score, id, selection);
}

bool PianoRollHost::noteEffectCommand(const QString& id)
{
    // Returns false while edits are blocked, so the id counts as not taken.
    // pianoRollNotePositionCommand does the opposite and takes its ids in that state.
    if (context.preferences.layout != QLatin1String("PianoRoll") || !pianoRollView || pianoRollEditsBlocked())
        return false;
    if (!id.startsWith(QLatin1String("NoteEffect_")) && !id.startsWith(QLatin1String("BeatEffect_")) &&
        id != QLatin1String("Note_SoundDuration"))
        return false;
    // From here the id counts as taken, even if applyNoteEffect finds an empty selection or an
    // effect that does not apply and changes nothing.
    applyNoteEffect(id, pianoRollSelection());
    return true;
}

void PianoRollHost::applyNoteEffect(const QString& id, const QList<PianoRollEdit>& chosen)
{
    if (!context.session.score || chosen.isEmpty() || (!pr::isDialogEffect(id) && !pr::isToggleEffect(id)))
        return;
    const PianoRollEdit& first = chosen.front();
    if (!isEffectApplicable(id, chosen) || !validTrackAndVoice(context, first.track, first.voice))
        return;
    if (pr::isDialogEffect(id)) {
        // The dialog path works on note positions alone, so each entry is reduced to track, voice,
        // bar, beat and note index. The selection's order is kept because the dialog edits the
        // first note.
        std::vector<SelectedNote> notes;
        notes.reserve(size_t(chosen.size()));
        for (const PianoRollEdit& entry : chosen)
            notes.push_back({entry.track, entry.voice, entry.bar, entry.beat, entry.note});
        applyEffectDialogToNotes(id, notes);
    } else {
        pr::EditOutcome outcome = pr::toggleEffect(*context.session.score, id, chosen, toEditCursor(context.cursor()));
        commitOutcome(context, outcome);
    }
    focusPianoRollCanvas();
}

bool PianoRollHost::pianoRollNotePositionCommand(const QString& id)
{
    static const QStringList ids = {QStringLiteral("Note_MoveUp"), QStringLiteral("Note_MoveDown"),
                                    QStringLiteral("Note_TransposeUpSemitone"),
                                    QStringLiteral("Note_TransposeDownSemitone")};
    if (context.preferences.layout != QLatin1String("PianoRoll") || !pianoRollView || !context.session.score ||
        !ids.contains(id))
        return false;
    // A blocked edit or an empty selection still takes the id, so a caller that tries other
    // handlers on false does not pass it on.
    if (pianoRollEditsBlocked())
        return true;
    const QList<PianoRollEdit> chosen = pianoRollSelection();
    if (chosen.isEmpty())
        return true;
    // The undo step carries the menu text of the action; without an action for the id, the id
    // itself becomes the label.
    const QAction* action = context.actions.value(id);
    const QString label = action ? action->text() : id;
    pr::EditOutcome outcome =
        pr::moveSelectedNotes(*context.session.score, id, chosen, toEditCursor(context.cursor()), label);
    commitOutcome(context, outcome);
    return true;
}

} // namespace zoza::window
