// The window's wiring of printing, page export, score information and page
// setup, import and export (print_export/).

#include "mainwindow.h"

#include "print_export.h"
#include "score_area_widgets.h"
#include "score_page.h"
#include "transport.h"

#include <QScrollBar>
#include <QStatusBar>

void MainWindow::setUpPrintExport()
{
    printExport = std::make_unique<zoza::window::PrintExport>(zoza::window::PrintExport::Context{
        .session = session,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .patchLibrary = patchLibrary,
        .parent = this,
        .scorePage = scorePage,
        .addDialogCommand = [this](const QStringList& ids, CommandRun run) { addDialogCommand(ids, std::move(run)); },
        .addDialogPrefixCommand =
            [this](const QString& prefix, CommandRun run, const QStringList& except) {
                addDialogPrefixCommand(prefix, std::move(run), except);
            },
        .cursor = [this] { return cursor(); },
        .dialogSelection = [this] { return dialogSelection(); },
        .dialogWorkingDocument = [this](const QString& id) { return dialogWorkingDocument(id); },
        .scoreScrollBar = [this] { return scrollArea->verticalScrollBar(); },
        .stopPlayback = [this] { stopPlayback(); },
        .commitDocument = [this](const QString& label, zoza::Json document,
                                 Selection after) { commitDocument(label, std::move(document), after); },
        .commitChanges = [this](const QString& label, zoza::editing::ScoreChanges changes,
                                Selection after) { commitChanges(label, std::move(changes), after); },
        .showMessage = [this](const QString& text) { statusBar()->showMessage(text); },
        .importFolder = [this] { return importFolder(); },
        .rememberImportFolder = [this](const QString& path) { rememberImportFolder(path); },
        .updateWindowTitle = [this] { updateWindowTitle(); },
        .outputDeviceId = [this](const QString& deviceName) { return outputDeviceId(deviceName); },
        .playPreview = [this](zoza::midi::Sequence sequence, int device) { playPreview(std::move(sequence), device); },
        .stopPreview = [this] { transport->previewPlayer.stop(); },
    });
}

void MainWindow::registerPrintingCommands()
{
    printExport->registerPrintingCommands(commands);
}

void MainWindow::scoreInformation(bool pageSetup)
{
    printExport->scoreInformation(pageSetup);
}
