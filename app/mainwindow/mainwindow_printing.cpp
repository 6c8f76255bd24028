// The window's wiring of printing, page export, score information and page
// setup, import and export (print_export/).

#include "mainwindow.h"

#include "commit_path.h"
#include "dialog_commands.h"
#include "document_controller.h"
#include "navigation.h"
#include "print_export.h"
#include "transport.h"

#include "score_area_widgets.h"
#include "score_page.h"

#include <QScrollBar>
#include <QStatusBar>

// Builds the controller for printing, page export, score information and page setup, and connects
// it to the rest of the window through callbacks. Commands travel inward: the controller registers
// its ids on the dialog chain and is called back with the id that was triggered. Results travel
// outward: an edited document or a set of changes goes to the commit path with a label and the
// selection to show afterwards. The callbacks look up the window's controllers when they are
// called, so those may be created after this method, but must exist before a callback first runs.
void MainWindow::setUpPrintExport()
{
    // The fields given without a lambda are read at this point, so the score page and patch
    // library have to be in place before this method runs.
    printExport = std::make_unique<zoza::window::PrintExport>(zoza::window::PrintExport::Context{
        .session = session,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .patchLibrary = patchLibrary,
        .parent = this,
        .scorePage = scorePage,
        .addDialogCommand =
            [this](const QStringList& ids, CommandRun run) {
                dialogCommands->chain.addDialogCommand(ids, std::move(run));
            },
        .addDialogPrefixCommand =
            [this](const QString& prefix, CommandRun run, const QStringList& except) {
                dialogCommands->chain.addDialogPrefixCommand(prefix, std::move(run), except);
            },
        .cursor = [this] { return navigation->cursor(); },
        .dialogSelection = [this] { return dialogCommands->chain.dialogSelection(); },
        .dialogWorkingDocument =
            [this](const QString& id) { return dialogCommands->chain.dialogWorkingDocument(id); },
        .scoreScrollBar = [this] { return scrollArea->verticalScrollBar(); },
        .stopPlayback = [this] { transport->stopPlayback(); },
        .commitDocument =
            [this](const QString& label, zoza::Json document, Selection after) {
                // The document arrives by value and is moved on, so this hop adds no second copy
                // of the whole JSON tree.
                commitPath->commitDocument(label, std::move(document), after);
            },
        .commitChanges =
            [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                commitPath->commitChanges(label, std::move(changes), after);
            },
        .showMessage = [this](const QString& text) { statusBar()->showMessage(text); },
        .importFolder = [this] { return documents->importFolder(); },
        .rememberImportFolder = [this](const QString& path) { documents->rememberImportFolder(path); },
        .updateWindowTitle = [this] { documents->updateWindowTitle(); },
        .outputDeviceId = [this](const QString& deviceName) { return transport->outputDeviceId(deviceName); },
        .playPreview = [this](zoza::midi::Sequence sequence,
                              int device) { transport->playPreview(std::move(sequence), device); },
        .stopPreview = [this] { transport->previewPlayer.stop(); },
    });
}
