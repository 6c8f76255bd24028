// The window's wiring of the action states (action_states/): what the checks
// and the enabling read of the window, the note-input state they move along,
// and the forwards the other topics call.

#include "mainwindow.h"

#include "action_states.h"
#include "editing_commands.h"
#include "instrument_views.h"
#include "musical_directions.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "transport.h"

#include "piano_roll_view.h"

// Hands the action states their view of the window in one Context. The page is dereferenced right
// here, so scorePage must exist before this call. The lambdas look up navigation, transport,
// pianoRoll, editingCommands and instruments when they are called, so those may be made later, but
// with no null check they must exist by the first call.
void MainWindow::setUpActionStates()
{
    // The shared table's entries are rewritten as ActionStates' own type, and the finished list is
    // then moved into the context.
    std::vector<zoza::window::ActionStates::MusicalDirection> directions;
    for (const zoza::mainwindow::MusicalDirection& entry : zoza::mainwindow::musicalDirections)
        directions.push_back({entry.id, entry.name, entry.jump});
    actionStates = std::make_unique<zoza::window::ActionStates>(zoza::window::ActionStates::Context{
        .session = session,
        .preferences = preferences,
        .scoreView = *scorePage,
        .window = *this,
        .actions = actions,
        .toolbars = toolbars,
        .tupletToggle = tupletToggle,
        .startingTempoMenuEntry = startingTempoMenuEntry,
        .deleteSelectedNotes = deleteSelectedNotes,
        .currentTuplet = currentTuplet,
        .inputDuration = inputDuration,
        .noteInputVelocity = noteInputVelocity,
        .dynamicsToChord = dynamicsToChord,
        .musicalDirections = std::move(directions),
        .effectChoiceButtons =
            [this] {
                // Built anew on each call, so buttons added to effectChoiceButtons after this
                // wiring are still found.
                std::vector<zoza::window::ActionStates::EffectChoice> buttons;
                for (EffectChoiceButton& button : effectChoiceButtons)
                    buttons.push_back({button.toggle, button.current, button.choices, button.menu});
                return buttons;
            },
        .cursor = [this] { return navigation->cursor(); },
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .updateStartingTempoButton = [this] { transport->updateStartingTempoButton(); },
        .updateTransportActions = [this] { transport->updateTransportActions(); },
        .fitToolButtonWidths = [this] { transport->fitToolButtonWidths(); },
        .pianoRollSelection = [this] { return pianoRoll->pianoRollSelection(); },
        .isEffectApplicable =
            [this](const QString& id, const QList<PianoRollEdit>& notes) {
                // Applicability is judged by the piano roll host; this lambda passes on its
                // answer.
                return pianoRoll->isEffectApplicable(id, notes);
            },
        .hasPianoRollCanvas = [this] { return pianoRoll->pianoRollView && pianoRoll->pianoRollView->canvas; },
        .setPianoRollInputLength = [this](int ticks) { pianoRoll->setInputLength(ticks); },
        .notePositionTarget = [this](const QString& id) { return editingCommands->notePositionTarget(id); },
        .instrumentToolbars =
            [this] {
                // The toolbar pointers are read at call time, so the caller gets the ones the
                // instrument views hold then.
                return QList<QToolBar*>{instruments->keyboardToolbar, instruments->fretboardToolbar};
            },
    });
}
