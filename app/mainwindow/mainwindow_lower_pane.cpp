// The window's wiring of the lower pane (lower_pane/): the widgets the window
// made for it, what it reads and the window's paths it asks for.

#include "mainwindow.h"

#include "lower_pane.h"
#include "score_page.h"
#include "transport.h"

void MainWindow::setUpLowerPane()
{
    lowerPaneLogic = std::make_unique<zoza::window::LowerPane>(zoza::window::LowerPane::Context{
        .session = session,
        .preferences = preferences,
        .patchLibrary = patchLibrary,
        .multitrack = multitrack,
        .window = *this,
        .scoreView = *scorePage,
        .mixer = *mixer,
        .overview = *overview,
        .playbackRunning = [this] { return playbackRunning(); },
        .playbackScoreTick = [this] { return playbackScoreTick(); },
        .cursor = [this] { return cursor(); },
        .selectTrack = [this](int track) { selectTrack(track); },
        .stopPlayback = [this] { stopPlayback(); },
        .trackProperties = [this](bool instrument) { trackProperties(instrument); },
        .commitChanges =
            [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                commitChanges(label, std::move(changes), after);
            },
        .pushUndoStep = [this](std::unique_ptr<ScoreEditCommand> step) { history.push(std::move(step)); },
        .pushMixerToPlayback = [this] { pushMixerToPlayback(); },
        .updateWindowTitle = [this] { updateWindowTitle(); },
        .sendTransportMessages =
            [this](const std::vector<std::uint32_t>& messages) { transport->transportPlayer.sendLiveMessages(messages); },
        .sendPreviewMessages =
            [this](const std::vector<std::uint32_t>& messages) { transport->previewPlayer.sendLiveMessages(messages); },
        .trackOutputDevice = [this](const zoza::Json& track) { return trackOutputDevice(track); },
        .applyPianoRollView = [this](bool layoutChanged) { applyPianoRollView(layoutChanged); },
        .followCursor = [this](bool ensureVisible) { followCursor(ensureVisible); },
        .refollowPlayhead = [this] { transport->refollowPlayhead(); },
    });
}

void MainWindow::fitLowerPane()
{
    lowerPaneLogic->fit();
}

void MainWindow::applyInterfaceSize()
{
    lowerPaneLogic->applyInterfaceSize();
}

void MainWindow::updateTrackNumberColumn()
{
    lowerPaneLogic->updateTrackNumberColumn();
}

void MainWindow::updateMarkerHeader()
{
    lowerPaneLogic->updateMarkerHeader();
}

void MainWindow::updateInstrumentColumn(qint64 tick)
{
    lowerPaneLogic->updateInstrumentColumn(tick);
}

QString MainWindow::instrumentName(const zoza::Track& track, int trackIndex, int program) const
{
    return lowerPaneLogic->instrumentName(track, trackIndex, program);
}

void MainWindow::showChannelMenu(int track, bool effect)
{
    lowerPaneLogic->showChannelMenu(track, effect);
}

void MainWindow::onMixerCellDoubleClicked(int row, int column)
{
    lowerPaneLogic->onMixerCellDoubleClicked(row, column);
}

void MainWindow::onMixerItemChanged(QTableWidgetItem* item)
{
    lowerPaneLogic->onMixerItemChanged(item);
}
