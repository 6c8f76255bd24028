// The window's wiring of the editing commands: note entry, rhythm, bars,
// voices, octaves, note positions and the clipboard (editing_commands/);
// effects, slides, beams, notation, dynamics, bar completion and the track
// list (effect_commands/).

#include "mainwindow.h"

#include "action_states.h"
#include "commit_path.h"
#include "editing_commands.h"
#include "effect_commands.h"
#include "navigation.h"
#include "transport.h"

#include <QStatusBar>

// Creates the two objects that carry the editing and the effect commands, and registers each in
// the window's command chain, editing first. Both get window state and callbacks in a context:
// cursor and playback questions go to navigation and transport, and score changes go back through
// commitPath. The callbacks look up these members only when called, so they must exist once a
// command runs. Both contexts are given the same noteInputVelocity and dynamicsToChord members of
// the window.
void MainWindow::registerEditingCommands()
{
    // Standard C++ wants these designated fields in the order in which Context declares them, so a
    // new field goes in at its declared place and not simply at the end.
    editingCommands = std::make_unique<zoza::window::EditingCommands>(zoza::window::EditingCommands::Context{
        .session = session,
        .scorePage = scorePage,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .actions = actions,
        .parent = this,
        .inputDuration = inputDuration,
        .noteInputVelocity = noteInputVelocity,
        .pendingFretDigit = pendingFretDigit,
        .fretOverride = fretOverride,
        .pitchOverride = pitchOverride,
        .preferredString = preferredString,
        .currentTuplet = currentTuplet,
        .dynamicsToChord = dynamicsToChord,
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .cursor = [this] { return navigation->cursor(); },
        .showMessage = [this](const QString& message,
                              int timeout) { statusBar()->showMessage(message, timeout); },
        .syncActionStates = [this](int force) { actionStates->sync(force); },
        .updateActionEnabling = [this] { actionStates->updateEnabling(); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
        .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
        .extendSelection = [this](int key, bool byBar) { navigation->extendSelection(key, byBar); },
        .undoHistoryBytes = [this] { return commitPath->undoHistoryBytes(); },
        .isActionChecked = [this](const QString& id) { return actionStates->isChecked(id); },
        .commitEdit = [this](EditCommit edit) { commitPath->commitEdit(std::move(edit)); },
        .commitDocument =
            [this](const QString& label, zoza::Json document, Selection after) {
                // The JSON document is taken by value and moved on, so a caller that moves it in
                // pays for no deep copy on the way.
                commitPath->commitDocument(label, std::move(document), after);
            },
        .commitSingleMeasure =
            [this](const QString& label, int track, int bar, zoza::Json measure, Selection after,
                   bool preview) {
                // Only one measure travels here, addressed by track and bar, and the preview flag
                // is passed through unchanged.
                commitPath->commitSingleMeasure(label, track, bar, std::move(measure), after, preview);
            },
        .commitBarRange =
            [this](const QString& label, zoza::editing::BarRangeChange change, Selection after) {
                commitPath->commitBarRange(label, std::move(change), after);
            },
    });
    // Follows the construction directly, since the object must exist before it can register
    // anything.
    editingCommands->registerCommands(commands);

    // This context offers other commit routes than the one above: scattered changes, track list
    // changes and one-measure effect steps, but no bar range or single measure commit. An effect
    // command that needs one of those has to be given a new callback here.
    effectCommands = std::make_unique<zoza::window::EffectCommands>(zoza::window::EffectCommands::Context{
        .session = session,
        .scorePage = scorePage,
        .actions = actions,
        .parent = this,
        .noteInputVelocity = noteInputVelocity,
        .dynamicsToChord = dynamicsToChord,
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .cursor = [this] { return navigation->cursor(); },
        .syncActionStates = [this](int force) { actionStates->sync(force); },
        .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
        .commitDocument =
            [this](const QString& label, zoza::Json document, Selection after) {
                commitPath->commitDocument(label, std::move(document), after);
            },
        .commitChanges =
            [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                commitPath->commitChanges(label, std::move(changes), after);
            },
        .commitTrackList =
            [this](const QString& label, zoza::editing::TrackListChange change, Selection after) {
                // The track list change is moved through, while the selection after it goes along
                // as a separate argument.
                commitPath->commitTrackList(label, std::move(change), after);
            },
        .commitEffectMeasure = [this](MeasureStep step) { commitPath->commitEffectMeasure(std::move(step)); },
    });
    effectCommands->registerCommands(commands);
}
