// The window's wiring of the editing commands: note entry, rhythm, bars,
// voices, octaves, note positions and the clipboard (editing_commands/);
// effects, slides, beams, notation, dynamics, bar completion and the track
// list (effect_commands/).

#include "mainwindow.h"

#include "editing_commands.h"
#include "effect_commands.h"

#include <QStatusBar>

void MainWindow::registerEditingCommands()
{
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
        .playbackRunning = [this] { return playbackRunning(); },
        .cursor = [this] { return cursor(); },
        .showMessage = [this](const QString& message,
                              int timeout) { statusBar()->showMessage(message, timeout); },
        .syncActionStates = [this](int force) { syncActionStates(force); },
        .updateActionEnabling = [this] { updateActionEnabling(); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .restoreEditorFocus = [this] { restoreEditorFocus(); },
        .followCursor = [this](bool ensureVisible) { followCursor(ensureVisible); },
        .undoHistoryBytes = [this] { return undoHistoryBytes(); },
        .isActionChecked = [this](const QString& id) { return isActionChecked(id); },
        .commitEdit = [this](EditCommit edit) { commitEdit(std::move(edit)); },
        .commitDocument = [this](const QString& label, zoza::Json document,
                                 Selection after) { commitDocument(label, std::move(document), after); },
        .commitSingleMeasure =
            [this](const QString& label, int track, int bar, zoza::Json measure, Selection after,
                   bool preview) {
                commitSingleMeasure(label, track, bar, std::move(measure), after, preview);
            },
        .commitBarRange = [this](const QString& label, zoza::editing::BarRangeChange change,
                                 Selection after) { commitBarRange(label, std::move(change), after); },
    });
    editingCommands->registerCommands(commands);

    effectCommands = std::make_unique<zoza::window::EffectCommands>(zoza::window::EffectCommands::Context{
        .session = session,
        .scorePage = scorePage,
        .actions = actions,
        .parent = this,
        .noteInputVelocity = noteInputVelocity,
        .dynamicsToChord = dynamicsToChord,
        .playbackRunning = [this] { return playbackRunning(); },
        .cursor = [this] { return cursor(); },
        .syncActionStates = [this](int force) { syncActionStates(force); },
        .restoreEditorFocus = [this] { restoreEditorFocus(); },
        .commitDocument = [this](const QString& label, zoza::Json document,
                                 Selection after) { commitDocument(label, std::move(document), after); },
        .commitChanges = [this](const QString& label, zoza::editing::ScoreChanges changes,
                                Selection after) { commitChanges(label, std::move(changes), after); },
        .commitTrackList = [this](const QString& label, zoza::editing::TrackListChange change,
                                  Selection after) { commitTrackList(label, std::move(change), after); },
        .commitEffectMeasure = [this](MeasureStep step) { commitEffectMeasure(std::move(step)); },
    });
    effectCommands->registerCommands(commands);
}

void MainWindow::registerClipboardCommands()
{
    editingCommands->registerClipboardCommands(
        [this](const QStringList& ids, CommandRun run) { addDialogCommand(ids, std::move(run)); });
}

void MainWindow::rhythmCommand(const QString& id)
{
    editingCommands->rhythmCommand(id);
}

void MainWindow::editSelection(int key, Qt::KeyboardModifiers modifiers)
{
    editingCommands->editSelection(key, modifiers);
}

std::optional<zoza::editing::NotePlace> MainWindow::notePositionTarget(const QString& id) const
{
    return editingCommands->notePositionTarget(id);
}

zoza::editing::RangeSelection MainWindow::rangeSelection() const
{
    return editingCommands->rangeSelection();
}

void MainWindow::clearRangeSelection()
{
    editingCommands->clearRangeSelection();
}

QString MainWindow::actionLabel(const QString& id, const QString& fallback) const
{
    return editingCommands->actionLabel(id, fallback);
}
