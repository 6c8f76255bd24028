// The window's wiring of the dialog commands (dialog_commands/): the chain,
// the bar notation and marker dialogs, the beat, effect and chord dialogs,
// and the order in which every topic registers its branches in the chain
// (see dialog_chain.cpp for the table).

#include "mainwindow.h"

#include "action_states.h"
#include "commit_path.h"
#include "dialog_commands.h"
#include "editing_commands.h"
#include "instrument_views.h"
#include "navigation.h"
#include "preferences_controller.h"
#include "print_export.h"
#include "track_overview.h"
#include "track_tools.h"
#include "transport.h"

#include "score_page.h"

// Builds the dialog command object and registers its commands, with those of the other topics, in
// the window's command chain. The object gets three contexts, for the chain, the bar dialogs and
// the beat dialogs, each a set of window state and callbacks. Questions about the cursor or
// playback go out through navigation and transport, and most changes come back through commitPath.
// The callbacks capture the window and look these members up when they are called, so a command
// needs them to exist by the time it runs.
void MainWindow::createDialogCommands()
{
    using zoza::window::BarDialogs;
    using zoza::window::BeatDialogs;
    using zoza::window::DialogChain;
    // The page is dereferenced while the contexts are being built, so scorePage must be set before
    // this call. The initialisers are designated ones, which standard C++ wants in the order in
    // which each Context declares its fields.
    dialogCommands = std::make_unique<zoza::window::DialogCommands>(
        DialogChain::Context{
            .session = session,
            .parent = this,
            .cursor = [this] { return navigation->cursor(); },
            .localEditDocument = [this] { return commitPath->localEditDocument(); },
            .actionLabel = [this](const QString& id) { return editingCommands->actionLabel(id, id); },
            .refreshActionStates = [this] { actionStates->sync(0); },
            .reportNotImplemented = [this](const QString& label) { reportNotImplemented(label); },
        },
        BarDialogs::Context{
            .session = session,
            .scoreView = *scorePage,
            .actions = actions,
            .parent = this,
            .cursor = [this] { return navigation->cursor(); },
            .playbackRunning = [this] { return transport->playbackRunning(); },
            .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
            .selectBar = [this](int bar) { navigation->selectBar(bar); },
            .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
            .markers =
                [this] {
                    // Builds a fresh list on every call, so a dialog holds a snapshot that later
                    // changes to the header do not touch. The three values are filled by position:
                    // bar, title, color.
                    QList<BarDialogs::SectionMarker> markers;
                    for (const MarkerHeader::Marker& marker : overview->markerHeader->markers)
                        markers.append({marker.bar, marker.title, marker.color});
                    return markers;
                },
            .commitStartingTempo =
                [this](const zoza::Json& values) { commitPath->commitStartingTempo(values); },
            .commitChanges =
                [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                    // The changes arrive by value and are moved on, so handing them over here adds
                    // no second copy.
                    commitPath->commitChanges(label, std::move(changes), after);
                },
            .commitHeaders =
                [this](const QString& label, std::map<int, zoza::Json> headers) {
                    commitPath->commitHeaders(label, std::move(headers));
                },
            .commitBarRange =
                [this](const QString& label, zoza::editing::BarRangeChange change, Selection after) {
                    commitPath->commitBarRange(label, std::move(change), after);
                },
        },
        BeatDialogs::Context{
            .session = session,
            .scoreView = *scorePage,
            .preferences = preferences,
            .settingsPath = settingsPath,
            .inputDuration = inputDuration,
            .parent = this,
            .actionLabel = [this](const QString& id) { return editingCommands->actionLabel(id, id); },
            .refreshActionStates = [this] { actionStates->sync(0); },
            .commitDocument =
                [this](const QString& label, zoza::Json document, Selection after) {
                    // The document may be a whole score as a JSON tree; moving it spares a deep
                    // copy.
                    commitPath->commitDocument(label, std::move(document), after);
                },
            .localMeasuresDocument =
                [](int track, std::map<int, zoza::Json> measures) {
                    // This callback captures nothing, because the function is called on the class
                    // and needs no commit path object.
                    return zoza::window::CommitPath::localMeasuresDocument(track, std::move(measures));
                },
            .pushMeasureStep = [this](MeasureStep step) { commitPath->pushMeasureStep(std::move(step)); },
            .trackPatchList = [this](const zoza::Json& track) -> const QStringList& {
                // The written return type matters: without it the lambda would deduce a plain
                // QStringList and return a copy, and a reference taken from that copy would
                // dangle.
                return trackTools->trackPatchList(track);
            },
            .stopPreview = [this] { transport->previewPlayer.stop(); },
            .previewCursorBeat = [this](const zoza::Json& measure,
                                        int tick) { transport->previewCursorBeat(measure, tick); },
            .playPreview = [this](zoza::midi::Sequence sequence,
                                  int device) { transport->playPreview(std::move(sequence), device); },
            .trackOutputDevice =
                [this](const zoza::Json& track) { return transport->trackOutputDevice(track); },
        });
}

void MainWindow::registerDialogCommands()
{
    // This has to come first, as the registrations below already reach into dialogCommands.
    createDialogCommands();
    dialogCommands->chain.registerRoute(commands);
    // The chain's order: see the top of dialog_chain.cpp.
    dialogCommands->bars.registerCommands(commands);
    // The lambda goes through the window to dialogCommands at the time of the double click, and
    // passes on the bar it is given.
    overview->markerHeader->markerDoubleClicked = [this](int bar) { dialogCommands->bars.editMarker(bar); };
    // An adapter for topics that do not know the chain themselves. It captures only the window, so
    // a copy kept after this function returns still works. Inside this function it hides the name
    // addDialogCommand that registerEffectDialogCommands calls.
    const auto addDialogCommand = [this](const QStringList& ids, CommandRun run) {
        dialogCommands->chain.addDialogCommand(ids, std::move(run));
    };
    editingCommands->registerClipboardCommands(addDialogCommand);
    registerLoopAndSettingsCommands();
    registerTrackInsertCommand();
    trackTools->registerToolCommands();
    // Registered for a single id, so the handler can ignore both the id and the label it is given.
    addDialogCommand(
        {QStringLiteral("Tools_IntelligentScaleDetection")},
        [this](const QString&, const QString&) { instruments->openIntelligentScaleDetection(nullptr); });
    addDialogCommand({QStringLiteral("Tools_Scales")},
                     [this](const QString&, const QString&) { instruments->showKeyboardScales(); });
    // Gets both registries, since it may add entries to the window's chain as well as dialog
    // branches.
    preferencesController->registerCommands(commands, addDialogCommand);
    printExport->registerPrintingCommands(commands);
    dialogCommands->beats.registerBeatCommands();
    dialogCommands->beats.registerEffectCommands();
    printExport->registerImportExportCommands(commands);
}

// Supplies the window's session and preferences to the beat dialogs' static function, so a caller
// here gets the same transposition that function computes for those inputs.
int MainWindow::displayTransposition(int track) const
{
    return zoza::window::BeatDialogs::displayTransposition(session, preferences, track);
}
