// The window's wiring of the dialog commands (dialog_commands/): the chain,
// the bar notation and marker dialogs, the beat, effect and chord dialogs,
// and the order in which every topic registers its branches in the chain
// (see dialog_chain.cpp for the table).

#include "mainwindow.h"

#include "dialog_commands.h"
#include "score_page.h"
#include "transport.h"
#include "track_overview.h"

void MainWindow::createDialogCommands()
{
    using zoza::window::BarDialogs;
    using zoza::window::BeatDialogs;
    using zoza::window::DialogChain;
    dialogCommands = std::make_unique<zoza::window::DialogCommands>(
        DialogChain::Context{
            .session = session,
            .parent = this,
            .cursor = [this] { return cursor(); },
            .localEditDocument = [this] { return localEditDocument(); },
            .actionLabel = [this](const QString& id) { return actionLabel(id, id); },
            .refreshActionStates = [this] { syncActionStates(0); },
            .reportNotImplemented = [this](const QString& label) { reportNotImplemented(label); },
        },
        BarDialogs::Context{
            .session = session,
            .scoreView = *scorePage,
            .actions = actions,
            .parent = this,
            .cursor = [this] { return cursor(); },
            .playbackRunning = [this] { return playbackRunning(); },
            .followCursor = [this](bool ensureVisible) { followCursor(ensureVisible); },
            .selectBar = [this](int bar) { selectBar(bar); },
            .restoreEditorFocus = [this] { restoreEditorFocus(); },
            .markers =
                [this] {
                    QList<BarDialogs::SectionMarker> markers;
                    for (const MarkerHeader::Marker& marker : overview->markerHeader->markers)
                        markers.append({marker.bar, marker.title, marker.color});
                    return markers;
                },
            .commitStartingTempo = [this](const zoza::Json& values) { commitStartingTempo(values); },
            .commitChanges =
                [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                    commitChanges(label, std::move(changes), after);
                },
            .commitHeaders =
                [this](const QString& label, std::map<int, zoza::Json> headers) {
                    commitHeaders(label, std::move(headers));
                },
            .commitBarRange =
                [this](const QString& label, zoza::editing::BarRangeChange change, Selection after) {
                    commitBarRange(label, std::move(change), after);
                },
        },
        BeatDialogs::Context{
            .session = session,
            .scoreView = *scorePage,
            .preferences = preferences,
            .settingsPath = settingsPath,
            .inputDuration = inputDuration,
            .parent = this,
            .actionLabel = [this](const QString& id) { return actionLabel(id, id); },
            .refreshActionStates = [this] { syncActionStates(0); },
            .commitDocument =
                [this](const QString& label, zoza::Json document, Selection after) {
                    commitDocument(label, std::move(document), after);
                },
            .localMeasuresDocument =
                [](int track, std::map<int, zoza::Json> measures) {
                    return localMeasuresDocument(track, std::move(measures));
                },
            .pushMeasureStep = [this](MeasureStep step) { pushMeasureStep(std::move(step)); },
            .trackPatchList = [this](const zoza::Json& track) -> const QStringList& { return trackPatchList(track); },
            .stopPreview = [this] { transport->previewPlayer.stop(); },
            .previewCursorBeat = [this](const zoza::Json& measure, int tick) { previewCursorBeat(measure, tick); },
            .playPreview = [this](zoza::midi::Sequence sequence,
                                  int device) { playPreview(std::move(sequence), device); },
            .trackOutputDevice = [this](const zoza::Json& track) { return trackOutputDevice(track); },
        });
}

void MainWindow::registerDialogCommands()
{
    createDialogCommands();
    dialogCommands->chain.registerRoute(commands);
    // The chain's order: see the top of dialog_chain.cpp.
    dialogCommands->bars.registerCommands(commands);
    overview->markerHeader->markerDoubleClicked = [this](int bar) { dialogCommands->bars.editMarker(bar); };
    registerClipboardCommands();
    registerLoopAndSettingsCommands();
    registerTrackInsertCommand();
    registerToolDialogCommands();
    registerShortcutsCommand();
    registerPrintingCommands();
    dialogCommands->beats.registerBeatCommands();
    dialogCommands->beats.registerEffectCommands();
    registerImportExportCommands();
}

bool MainWindow::isDialogCommandId(const QString& id)
{
    return zoza::window::DialogChain::isDialogCommandId(id);
}

bool MainWindow::dialogCommand(const QString& id)
{
    return dialogCommands->chain.dialogCommand(id);
}

void MainWindow::addDialogCommand(const QStringList& ids, CommandRun run)
{
    dialogCommands->chain.addDialogCommand(ids, std::move(run));
}

void MainWindow::addDialogPrefixCommand(const QString& prefix, CommandRun run, const QStringList& except)
{
    dialogCommands->chain.addDialogPrefixCommand(prefix, std::move(run), except);
}

MainWindow::Selection MainWindow::dialogSelection() const
{
    return dialogCommands->chain.dialogSelection();
}

zoza::Json MainWindow::dialogWorkingDocument(const QString& id, bool wholeCopy) const
{
    return dialogCommands->chain.dialogWorkingDocument(id, wholeCopy);
}

int MainWindow::displayTransposition(int track) const
{
    return zoza::window::BeatDialogs::displayTransposition(session, preferences, track);
}
