#pragma once

// The editing commands of the score view: keyboard note entry (frets, ghost
// and dead notes, deletes, duration and cursor keys), rhythm, tuplet
// brackets, bars, voices, octave marks and note positions; copy, cut and
// paste (the effect and notation commands are effect_commands/). Each command
// builds its change with the functions of app/editing from the current score
// and the cursor, and hands the changed copy to the window's commit path as
// one undo step; a command that cannot apply changes nothing.

#include "command_registry.h"
#include "edit_commit.h"
#include "editing_note_position.h"
#include "editing_targets.h"
#include "score_changes.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QWidget;
class ScorePage;
struct Preferences;

namespace zoza::dialogs {
class ClipboardRange;
} // namespace zoza::dialogs

namespace zoza::window {

class EditingCommands
{
public:
    struct Context
    {
        ScoreSession& session;
        ScorePage* scorePage; // its cursor, range selection, insertion point and keys
        const Preferences& preferences;
        // "Editor/DynamicsToChord" and "Voices/GrayInactive", stored when
        // they are switched.
        const QString& settingsPath;
        const QHash<QString, QAction*>& actions; // their labels and enabled states
        QWidget* parent;                         // of the dialogs and message boxes
        // The note-input state the window shares with the toolbars and the
        // instrument views.
        zoza::Json& inputDuration; // the note-input "Duration" object
        int& noteInputVelocity;
        int& pendingFretDigit; // first digit of a two-digit fret entry, -1 none
        int& fretOverride;     // fret entered instead of the typed digit, -1 none
        int& pitchOverride;    // pitch to place on a free string instead of a typed fret
        int& preferredString;  // the string that pitch placement prefers
        const int& currentTuplet;
        // A dynamic applies to the whole chord (the window's; the effect
        // commands and the action states read it).
        bool& dynamicsToChord;

        std::function<bool()> playbackRunning;
        std::function<Selection()> cursor;
        std::function<void(const QString& message, int timeout)> showMessage;
        std::function<void(int force)> syncActionStates;
        std::function<void()> updateActionEnabling;
        std::function<void()> updateStatusBar;
        std::function<void()> restoreEditorFocus;
        std::function<void(bool ensureVisible)> followCursor;
        // Shift+Left/Right: the range selection grows by a beat, or by a bar.
        std::function<void(int key, bool byBar)> extendSelection;
        // The undo history's byte total, for the crash report of an edit.
        std::function<qint64()> undoHistoryBytes;
        // The checked state of an action (the switches).
        std::function<bool(const QString& id)> isActionChecked;

        // The window's commit path.
        std::function<void(EditCommit edit)> commitEdit;
        std::function<void(const QString& label, zoza::Json document, Selection after)> commitDocument;
        std::function<void(const QString& label, int track, int bar, zoza::Json measure, Selection after,
                           bool preview)>
            commitSingleMeasure;
        std::function<void(const QString& label, zoza::editing::BarRangeChange change, Selection after)>
            commitBarRange;
    };

    explicit EditingCommands(Context context);

    // Note entry, rhythm, bars, voices (the voice switches, moving a note,
    // greying the inactive voice), octaves, note positions and
    // "Dynamic_ApplyToChord" at their steps of the chain; the score view's
    // keys go to editSelection.
    void registerCommands(CommandRegistry& registry);
    // "Voice_Edit_1" / "Voice_Edit_2": the cursor to the other voice at its
    // tick.
    void switchVoice(const QString& id);
    // "Voice_GrayInactive" and "Dynamic_ApplyToChord", stored at once.
    void switchGrayInactiveVoices();
    void switchDynamicsToChord();
    // "Edit_Copy", "Edit_Cut" and "Edit_Paste": branches of the dialog
    // commands, added through `addDialogCommand`.
    void registerClipboardCommands(
        const std::function<void(const QStringList& ids, CommandRun run)>& addDialogCommand);

    // ----- Note entry and its commands (note_entry.cpp, entry_commands.cpp)

    // Keyboard editing at the cursor or on the selection.
    void editSelection(int key, Qt::KeyboardModifiers modifiers);
    void rhythmCommand(const QString& id);
    // "Note_ForceTupletBracket".
    void tupletBracketCommand();
    // "Bar_Insert", "Bar_InsertAfter", "Bar_Delete", "Bar_Clear".
    void barCommand(const QString& id);
    // "Voice_MoveNoteToActive".
    void moveVoiceNote();
    // "Note_8va" (1), "Note_15ma" (2), "Note_8vb" (3), "Note_15mb" (4).
    void octaveCommand(int octave);
    // "Note_MoveUp", "Note_MoveDown", "Note_TransposeUpSemitone",
    // "Note_TransposeDownSemitone" on the cursor note or the selection.
    void notePositionCommand(const QString& id);
    // Where the cursor note would go; nothing while the score is busy, a range
    // is selected or the staff cursor stands off a note.
    std::optional<zoza::editing::NotePlace> notePositionTarget(const QString& id) const;
    // The score view's cursor and range selection as editing values.
    zoza::editing::Cursor editCursor() const;
    zoza::editing::RangeSelection rangeSelection() const;
    // A score with the cursor inside it, and no load, save, playback or
    // playhead: the common guard of the editing commands.
    bool editingAllowed() const;
    void clearRangeSelection();
    // The label of a command: its action's text, or `fallback` without one.
    QString actionLabel(const QString& id, const QString& fallback) const;
    // Restarted at every fret digit: a second digit typed soon after the
    // first completes a two-digit fret.
    QElapsedTimer& fretDigitTimer() { return digitTimer; }

    // ----- Copy, cut and paste (clipboard_commands.cpp)

    // "Edit_Copy", "Edit_Cut" and "Edit_Paste" of the score view: a note
    // range inside one bar copies, cuts or pastes notes; anything else runs
    // the bar range dialog. At most one undo step; a refusal throws
    // std::runtime_error before anything changes.
    void clipboardCommand(const QString& id);

private:
    // The parts of editSelection.
    void editKey(int key);
    void noteKeyAtCursor(int key);
    void cursorKey(int key);
    // The parts of clipboardCommand.
    void pasteNotesAtCursor(const Selection& at, const zoza::editing::RangeSelection& range);
    void pasteBars(const Selection& at, const zoza::dialogs::ClipboardRange& dialog);
    void copyBars(const Selection& at, const zoza::dialogs::ClipboardRange& dialog, bool cut);

    Context context;
    // Names for the parts of the context the commands read most.
    const std::shared_ptr<zoza::Score>& score;
    const bool& loading;
    const bool& saving;
    ScorePage* const scorePage;
    const Preferences& preferences;
    const QHash<QString, QAction*>& actions;
    zoza::Json& inputDuration;
    int& noteInputVelocity;
    int& pendingFretDigit;
    int& fretOverride;
    int& pitchOverride;
    int& preferredString;
    const int& currentTuplet;

    QElapsedTimer digitTimer;
    // The last payloads of kind "notes" and "bars" (null when empty). A copy
    // or cut sets one and empties the other; a paste first reads both from
    // the system clipboard.
    zoza::Json notesClipboard;
    zoza::Json barsClipboard;
};

} // namespace zoza::window
