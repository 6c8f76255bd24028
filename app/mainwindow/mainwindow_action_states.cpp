// The window's wiring of the action states (action_states/): what the checks
// and the enabling read of the window, the note-input state they move along,
// and the forwards the other topics call.

#include "mainwindow.h"

#include "action_states.h"
#include "instrument_views.h"
#include "musical_directions.h"
#include "piano_roll_host.h"
#include "piano_roll_view.h"

void MainWindow::setUpActionStates()
{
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
                std::vector<zoza::window::ActionStates::EffectChoice> buttons;
                for (EffectChoiceButton& button : effectChoiceButtons)
                    buttons.push_back({button.toggle, button.current, button.choices, button.menu});
                return buttons;
            },
        .cursor = [this] { return cursor(); },
        .playbackRunning = [this] { return playbackRunning(); },
        .updateStartingTempoButton = [this] { updateStartingTempoButton(); },
        .updateTransportActions = [this] { updateTransportActions(); },
        .fitToolButtonWidths = [this] { fitToolButtonWidths(); },
        .pianoRollSelection = [this] { return pianoRollSelection(); },
        .isEffectApplicable = [this](const QString& id,
                                     const QList<PianoRollEdit>& notes) { return isEffectApplicable(id, notes); },
        .hasPianoRollCanvas = [this] { return pianoRoll->pianoRollView && pianoRoll->pianoRollView->canvas; },
        .notePositionTarget = [this](const QString& id) { return notePositionTarget(id); },
        .instrumentToolbars =
            [this] { return QList<QToolBar*>{instruments->keyboardToolbar, instruments->fretboardToolbar}; },
    });
}

void MainWindow::syncActionStates(int force)
{
    actionStates->sync(force);
}

void MainWindow::updateActionEnabling()
{
    actionStates->updateEnabling();
}

bool MainWindow::isActionChecked(const QString& id) const
{
    return actionStates->isChecked(id);
}
