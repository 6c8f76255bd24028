// The menu and toolbar commands of note entry: rhythm, tuplet brackets, bars,
// moving a note into the active voice, octave marks and note positions. The
// changes are the functions of editing_rhythm.h, editing_bars.h,
// editing_voices.h and editing_note_position.h; this file guards, commits
// through commitEdit and refreshes.

#include "editing_commands.h"

#include "command_chain.h"
#include "preferences.h"

#include "editing_bars.h"
#include "editing_rhythm.h"
#include "editing_voices.h"

#include "compiled_score.h"
#include "pitch_spelling.h"
#include "score_page.h"
#include "internal/editing_helpers.h"

#include <QAction>
#include <QMessageBox>

#include <algorithm>

namespace zoza::window {

namespace {

// The staff place of the note on `string` of beat `beat` of `voice` in a bar
// of the compiled score, when there is such a note.
std::optional<zoza::SpelledNote> staffPlaceOf(const zoza::Score& score, const Selection& at)
{
    // Beats of all voices lie in one list, while at.beat counts only those of its own voice. The
    // lookup therefore skips the other voices and counts as it goes: with beats of voices 0, 1, 0,
    // 1, voice 1 and beat 1 name the fourth entry.
    const zoza::Track& track = score.tracks.at(size_t(at.track));
    const zoza::Bar& bar = track.bars.at(size_t(at.bar));
    int index = 0;
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice != at.voice)
            continue;
        // The index is compared before it is raised, so the first beat of the voice is number 0.
        if (index++ != at.beat)
            continue;
        for (const zoza::Note& note : beat.notes) {
            if (note.string == at.string)
                return zoza::spellPitch(track, note, bar.keySignature);
        }
        // No later beat can match the index, so a found beat without a note on that string ends
        // the search with an empty result.
        break;
    }
    return std::nullopt;
}

} // namespace

// Binds the command ids and the score view's key callback to the handlers of this object. Every
// handler captures this, so the object must live as long as the registry and the score page can
// call it.
void EditingCommands::registerCommands(CommandRegistry& registry)
{
    scorePage->onKey = [this](int key, Qt::KeyboardModifiers modifiers) { editSelection(key, modifiers); };

    registry.addCommand(StepTupletBracket, idList({"Note_ForceTupletBracket"}),
                        [this](const QString&, const QString&) { tupletBracketCommand(); });
    // "Bar_Clear" belongs to the range dialog of the dialog commands.
    registry.addCommand(StepBars, idList({"Bar_Insert", "Bar_InsertAfter", "Bar_Delete"}),
                        [this](const QString& id, const QString&) { barCommand(id); });
    registry.addCommand(
        StepNotePosition,
        idList({"Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp", "Note_MoveDown"}),
        [this](const QString& id, const QString&) { notePositionCommand(id); });
    // Sent as the X key, so the menu and the keyboard share the availability check and the
    // selection handling of editKey. The ghost note command does the same with O.
    registry.addCommand(StepDeadNote, idList({"NoteEffect_DeadNote"}),
                        [this](const QString&, const QString&) { editSelection(Qt::Key_X, Qt::NoModifier); });
    // The order of this list is the number passed on: Note_8va gives 1, Note_15ma 2, Note_8vb 3
    // and Note_15mb 4. Reordering the ids would apply a different marking.
    const QStringList octaves = idList({"Note_8va", "Note_15ma", "Note_8vb", "Note_15mb"});
    registry.addCommand(StepOctaves, octaves, [this, octaves](const QString& id, const QString&) {
        octaveCommand(int(octaves.indexOf(id)) + 1);
    });
    registry.addCommand(StepGhostNote, idList({"NoteEffect_GhostNote"}),
                        [this](const QString&, const QString&) { editSelection(Qt::Key_O, Qt::NoModifier); });
    // Bound by prefix because the number is part of the id; the slash key builds the same kind of
    // id from currentTuplet.
    registry.addPrefixCommand(StepRhythm, QStringLiteral("Rhythm_Tuplet_"),
                              [this](const QString& id, const QString&) { rhythmCommand(id); });
    registry.addCommand(StepRhythm,
                        idList({"Beat_Insert", "Beat_Delete", "Rhythm_Whole", "Rhythm_Half", "Rhythm_Quarter",
                                "Rhythm_Eighth", "Rhythm_Sixteenth", "Rhythm_ThirtySecond",
                                "Rhythm_SixtyFourth", "Rhythm_Dotted", "Rhythm_Rest"}),
                        [this](const QString& id, const QString&) { rhythmCommand(id); });
    registry.addCommand(StepMoveVoiceNote, idList({"Voice_MoveNoteToActive"}),
                        [this](const QString&, const QString&) { moveVoiceNote(); });
    registry.addCommand(StepDynamicsToChord, idList({"Dynamic_ApplyToChord"}),
                        [this](const QString&, const QString&) { switchDynamicsToChord(); });
    // switchVoice looks only at the last character of the id: 1 selects voice 0, anything else
    // voice 1.
    registry.addCommand(StepVoice, idList({"Voice_Edit_1", "Voice_Edit_2"}),
                        [this](const QString& id, const QString&) { switchVoice(id); });
    registry.addCommand(StepGrayInactive, idList({"Voice_GrayInactive"}),
                        [this](const QString&, const QString&) { switchGrayInactiveVoices(); });
}

// Changes the score, the duration of the next note, or both. The piano roll branch needs no valid
// cursor, so track, bar and voice are checked only after it.
void EditingCommands::rhythmCommand(const QString& id)
{
    if (!score || loading || saving)
        return;
    const int value = zoza::editing::rhythmNoteValue(id);
    if (preferences.layout == QLatin1String("PianoRoll")) {
        // The piano roll places notes itself: only the duration of the next
        // note changes.
        const bool tuplet = id.startsWith(QLatin1String("Rhythm_Tuplet_"));
        // An id with value 0 that is neither the dot nor a tuplet, such as Beat_Insert, falls
        // through to the score edit below.
        if (value != 0 || id == QLatin1String("Rhythm_Dotted") || tuplet) {
            // A tuplet id without a number above 0 leaves the entry duration alone, but the action
            // states are still synced.
            if (!tuplet || zoza::editing::tupletNumber(id) > 0)
                zoza::editing::applyRhythmId(value, id, inputDuration);
            context.syncActionStates(1);
            return;
        }
    }
    // With a range, editKey deletes the selected beats and returns, so this does not loop. Without
    // a range, the Delete key can come back here as Beat_Delete, and then this test fails and the
    // beat at the cursor is handled below.
    if (id == QLatin1String("Beat_Delete") && scorePage->selectionActive) {
        editSelection(Qt::Key_Delete, Qt::NoModifier);
        return;
    }
    const zoza::editing::Cursor at = editCursor();
    if (at.track < 0 || at.track >= int(score->tracks.size()) || at.bar < 0 || at.bar >= score->barCount ||
        at.voice < 0 || at.voice > 1)
        return;
    const QString label = actionLabel(id, QStringLiteral("Rhythm"));
    try {
        // Both conditions are needed: an id that does not apply to a selection acts at the cursor
        // even while a range is active.
        if (scorePage->selectionActive && zoza::editing::rhythmAppliesToSelection(id)) {
            std::optional<zoza::editing::RhythmSelectionEdit> edit =
                zoza::editing::rhythmOnSelection(score->document, at, rangeSelection(), id);
            if (!edit)
                return;
            context.commitEdit(EditCommit::ofDocument(QStringLiteral("Change selected rhythm"),
                                                      std::move(edit->document), context.cursor()));
            // The range to keep comes from the edit, as its ticks must fit the changed rhythm.
            // Range and entry duration are set only after the commit, so a commit that throws
            // leaves the old ones beside the old score.
            scorePage->selectionAnchor = {edit->selection.anchorBar, edit->selection.anchorTick};
            scorePage->selectionEnd = {edit->selection.endBar, edit->selection.endTick};
            scorePage->update();
            inputDuration = std::move(edit->entryDuration);
            context.syncActionStates(1);
        } else {
            zoza::editing::RhythmEdit edit = zoza::editing::rhythmAtCursor(*score, at, inputDuration, id);
            switch (edit.kind) {
            case zoza::editing::RhythmEdit::Kind::Nothing:
                break;
            // Nothing in the score changes, so there is no commit. This kind must carry an entry
            // duration, since it is dereferenced without a test.
            case zoza::editing::RhythmEdit::Kind::EntryOnly:
                inputDuration = std::move(*edit.entryDuration);
                context.syncActionStates(1);
                return;
            case zoza::editing::RhythmEdit::Kind::Measure: {
                EditCommit step = EditCommit::measureStep(label, at.track, at.bar, std::move(edit.before),
                                                          std::move(edit.after));
                // The beat and string are the same before and after because a rhythm change leaves
                // the cursor where it is.
                step.voice = at.voice;
                step.beatBefore = step.beatAfter = at.beat;
                step.stringBefore = step.stringAfter = at.string;
                context.commitEdit(std::move(step));
                break;
            }
            case zoza::editing::RhythmEdit::Kind::Document: {
                context.commitEdit(EditCommit::ofDocument(label, std::move(edit.document), context.cursor()));
                break;
            }
            }
            // Reached after a commit or for Nothing, which must not touch the entry duration.
            // EntryOnly has already returned with its own.
            if (edit.entryDuration && edit.kind != zoza::editing::RhythmEdit::Kind::Nothing)
                inputDuration = std::move(*edit.entryDuration);
        }
    } catch (const std::exception& error) {
        // The entry duration is assigned only after a successful commit, so this sync shows the
        // old one again, before the message box waits for the user.
        context.syncActionStates(1);
        QMessageBox::information(context.parent, QStringLiteral("Rhythm"), QString::fromUtf8(error.what()),
                                 QMessageBox::Ok);
        return;
    }
    context.restoreEditorFocus();
}

void EditingCommands::tupletBracketCommand()
{
    if (!editingAllowed())
        return;
    // An empty result means there is no bracket to change, and no step is committed. Otherwise the
    // result is the whole measure that replaces the one at the cursor.
    std::optional<zoza::Json> measure =
        zoza::editing::forceTupletBracket(*score, editCursor(), rangeSelection(), scorePage->cursorTick());
    if (!measure)
        return;
    EditCommit edit;
    edit.kind = EditCommit::Kind::SingleMeasure;
    edit.label = QStringLiteral("Force tuplet bracket");
    edit.track = scorePage->currentTrack;
    edit.bar = scorePage->cursorBar;
    edit.measure = std::move(*measure);
    edit.after = context.cursor();
    context.commitEdit(std::move(edit));
    context.syncActionStates(1);
}

void EditingCommands::barCommand(const QString& id)
{
    if (!editingAllowed())
        return;
    const zoza::editing::Cursor at = editCursor();
    try {
        EditCommit edit;
        if (id == QLatin1String("Bar_Insert") || id == QLatin1String("Bar_InsertAfter")) {
            edit.kind = EditCommit::Kind::InsertBar;
            edit.label = actionLabel(id, QStringLiteral("Insert a Bar"));
            // With the cursor on bar 4, Bar_Insert puts the new bar at index 4, in front of it,
            // and Bar_InsertAfter at index 5. The cursor then goes to the first beat of the new
            // bar and keeps its voice and string.
            edit.index = at.bar + (id == QLatin1String("Bar_InsertAfter") ? 1 : 0);
            edit.templateBar = at.bar;
            edit.after = {at.track, edit.index, at.voice, 0, at.string};
        } else if (id == QLatin1String("Bar_Delete")) {
            // A score keeps at least one bar, so the last remaining one is not deleted.
            if (score->barCount < 2)
                return;
            // The cursor stays on the bar index, or on the new last bar.
            zoza::editing::Cursor after = at;
            // barCount is still the count before the deletion, so barCount - 2 is the last index
            // afterwards. Of 8 bars, deleting bar 7 puts the cursor on bar 6, while deleting bar 3
            // leaves it on 3.
            after.bar = std::min(at.bar, score->barCount - 2);
            context.commitBarRange(actionLabel(id, QStringLiteral("Delete Bar")),
                                   zoza::editing::removeBars(score->document, at.bar, at.bar, score.get()),
                                   after);
            // commitBarRange has already committed the deletion; going on would commit the empty
            // edit below as well.
            return;
        } else if (id == QLatin1String("Bar_Clear")) {
            zoza::editing::BarEdit clearing = zoza::editing::clearBar(score->document, at);
            edit.label = actionLabel(id, QStringLiteral("Clear Bar"));
            edit.document = std::move(clearing.document);
            edit.after = clearing.after;
        } else {
            return;
        }
        context.commitEdit(std::move(edit));
    } catch (const std::exception& error) {
        // The cursor keys also call this method to append a bar, so a failure is reported here
        // instead of travelling back through the key handler.
        QMessageBox::information(context.parent, QStringLiteral("Bar editing"),
                                 QString::fromUtf8(error.what()), QMessageBox::Ok);
    }
}

// Moves a note into the voice the cursor edits. It works on a single note at the cursor and does
// nothing while a range is selected.
void EditingCommands::moveVoiceNote()
{
    if (!editingAllowed() || scorePage->selectionActive)
        return;
    const zoza::editing::Cursor at = editCursor();
    zoza::editing::VoiceNoteMove move =
        zoza::editing::moveNoteToActiveVoice(*score, at, scorePage->cursorTick());
    if (move.kind == zoza::editing::VoiceNoteMove::Kind::Nothing)
        return;
    // The active voice already has a note on that string. The score stays as it is and only the
    // message tells the user why.
    if (move.kind == zoza::editing::VoiceNoteMove::Kind::Occupied) {
        context.showMessage(QString::fromUtf8(zoza::editing::occupiedStringMessage), 0);
        return;
    }
    EditCommit step = EditCommit::measureStep(QStringLiteral("Move note to active voice"), at.track, at.bar,
                                              std::move(move.before), std::move(move.after));
    step.voice = at.voice;
    step.beatBefore = at.beat;
    // Beats are counted per voice, so the note may have another index in the active voice than the
    // cursor had; the cursor goes to that beat.
    step.beatAfter = move.targetBeat;
    step.stringBefore = step.stringAfter = at.string;
    // A pending insertion tick would make the next note key work at that tick instead of on the
    // beat that now holds the moved note.
    step.clearInsertion = true;
    context.commitEdit(std::move(step));
    context.restoreEditorFocus();
}

void EditingCommands::octaveCommand(int octave)
{
    if (!editingAllowed())
        return;
    std::optional<zoza::Json> document =
        zoza::editing::octaveMarking(score->document, editCursor(), rangeSelection(), octave);
    if (!document)
        return;
    // The range is cleared only now because octaveMarking reads it. When there is nothing to mark,
    // the method has returned above and the selection stays.
    clearRangeSelection();
    context.commitEdit(
        EditCommit::ofDocument(QStringLiteral("Octave marking"), std::move(*document), context.cursor()));
    context.syncActionStates(1);
    context.restoreEditorFocus();
}

// Tells whether and where the note at the cursor can move, without changing anything. On the staff
// the cursor must stand on a note; on the tablature cursorPitchValid does not matter.
std::optional<zoza::editing::NotePlace> EditingCommands::notePositionTarget(const QString& id) const
{
    if (!editingAllowed() || scorePage->selectionActive ||
        (scorePage->cursorOnStaff && !scorePage->cursorPitchValid))
        return std::nullopt;
    return zoza::editing::notePositionTarget(*score, editCursor(), id);
}

void EditingCommands::notePositionCommand(const QString& id)
{
    if (!editingAllowed())
        return;
    const zoza::editing::Cursor at = editCursor();
    const QString label = actionLabel(id, QStringLiteral("Move note"));
    // The range has to be handled before notePositionTarget is asked, as that returns nothing
    // while a selection is active.
    if (scorePage->selectionActive) {
        std::optional<zoza::Json> document =
            zoza::editing::moveSelectedNotes(*score, at, rangeSelection(), id);
        if (!document)
            return;
        context.commitEdit(EditCommit::ofDocument(label, std::move(*document), context.cursor()));
        return;
    }
    if (!notePositionTarget(id))
        return;
    std::optional<zoza::editing::NotePositionMove> move = zoza::editing::moveNoteAtCursor(*score, at, id);
    if (!move)
        return;
    // Ends the two-digit window: after typing 1 and moving the note, a quick 2 must be read as
    // fret 2, not as 12.
    pendingFretDigit = -1;
    EditCommit step =
        EditCommit::measureStep(label, at.track, at.bar, std::move(move->before), std::move(move->after));
    step.voice = at.voice;
    step.beatBefore = step.beatAfter = at.beat;
    // The move can put the note on another string, and the cursor has to follow it there.
    step.stringBefore = move->oldString;
    step.stringAfter = move->newString;
    context.commitEdit(std::move(step));
    // The staff cursor stays on the moved note.
    if (scorePage->cursorOnStaff) {
        // The cursor is read again after the commit, so it names the new string and the place is
        // spelled from the changed score. If no note is found there, the staff cursor keeps its
        // place.
        if (const std::optional<zoza::SpelledNote> place = staffPlaceOf(*score, context.cursor())) {
            scorePage->cursorStaffPosition = place->position;
            scorePage->cursorAccidental = place->alteration;
            scorePage->cursorPitchValid = true;
            scorePage->update();
        }
    }
    context.restoreEditorFocus();
}

} // namespace zoza::window
