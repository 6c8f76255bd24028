#pragma once

// The actions' checked and enabled states. The checks mirror the score under
// the cursor (the bar's signs, the beat's duration and effects, the note's
// effects and dynamic) and move the effect choice buttons and the tuplet
// toggle along; the enabling is the guard of every editing command, from the
// window's state (score, load, save, playback) and the cursor or the
// selection. Both read only the cursor bar, beat and note (and the selected
// beats), walked once per run; the id tables are built once. The checks also
// keep the placeholder beat the score view lays out at an insertion point.

#include "editing_note_position.h"
#include "piano_roll_edit.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QShortcut;
class QToolBar;
class QWidget;
class ScorePage;
struct Preferences;

// Whether an action id follows the score and the cursor (its enabled state
// comes from the action enabling).
bool isEditingAction(const QString& id);

namespace zoza::window {

class ActionStates
{
public:
    // A musical-direction command: its action id, the direction's name in
    // the document, and whether it is a jump ("fromDirection") rather than a
    // sign ("direction").
    struct MusicalDirection
    {
        const char* id;
        const char* name;
        bool jump;
    };

    // A tremolo-picking or slide button of the window: its toggle, the action
    // id of the current choice (the checks move it along), every choice's id
    // and its menu.
    struct EffectChoice
    {
        QAction* toggle;
        QString& current;
        const QStringList& choices;
        QMenu* menu;
    };

    struct Context
    {
        const ScoreSession& session; // the score, the history, the load and save flags
        const Preferences& preferences; // the layout
        // Selection, cursor tick and pitch, playhead; the checks set the
        // insertion length and lay the view out again for a moved placeholder.
        ScorePage& scoreView;
        // The window: the tuplet button and its choices, found by name.
        QWidget& window;
        const QHash<QString, QAction*>& actions; // by action id
        const QHash<QString, QToolBar*>& toolbars; // the editing pop-ups, the starting tempo buttons
        // Made by the interface description and the construction after this.
        QAction* const& tupletToggle;
        QAction* const& startingTempoMenuEntry;
        QShortcut* const& deleteSelectedNotes;
        // The note-input state: the tuplet the toggle enters (moved to the
        // cursor's), the duration shown without a beat, the velocity (taken
        // from the cursor note) and the dynamics-to-chord setting.
        int& currentTuplet;
        const zoza::Json& inputDuration;
        int& noteInputVelocity;
        const bool& dynamicsToChord;
        // The musical-direction commands, checked from the bar's header.
        std::vector<MusicalDirection> musicalDirections;
        // The window's effect choice buttons.
        std::function<std::vector<EffectChoice>()> effectChoiceButtons;
        std::function<Selection()> cursor;
        std::function<bool()> playbackRunning;
        // The transport's starting tempo button and Play/Stop actions, and the
        // tool buttons' widths after a text changed.
        std::function<void()> updateStartingTempoButton;
        std::function<void()> updateTransportActions;
        std::function<void()> fitToolButtonWidths;
        // The piano roll: its selected notes, whether an effect applies to
        // them, and whether its canvas exists (it pastes its own notes).
        std::function<QList<PianoRollEdit>()> pianoRollSelection;
        std::function<bool(const QString& id, const QList<PianoRollEdit>& selection)> isEffectApplicable;
        std::function<bool()> hasPianoRollCanvas;
        // The length of the notes the piano roll places next, in its layout.
        std::function<void(int ticks)> setPianoRollInputLength;
        // Where a note-position command would move the cursor note.
        std::function<std::optional<zoza::editing::NotePlace>(const QString& id)> notePositionTarget;
        // The keyboard and fretboard tool bars (null until made).
        std::function<QList<QToolBar*>()> instrumentToolbars;
    };

    explicit ActionStates(Context context);

    // Sets the checked states from the score under the cursor; force 1
    // (after edits and cursor moves) also has the tuplet toggle and the effect
    // choice buttons adopt the cursor's choice. Ends with the enabling.
    void sync(int force);
    // Enables every editing action from the window's state and the cursor.
    void updateEnabling();
    bool isChecked(const QString& id) const;

private:
    // The placeholder beat the score view was last laid out with at an
    // insertion point (bar -1: none).
    struct InsertionPlaceholder
    {
        int bar = -1;
        qint64 tick = -1;
        int voice = -1;
        int ticks = 0;
    };

    Context context;
    InsertionPlaceholder laidOutInsertion;
};

} // namespace zoza::window
