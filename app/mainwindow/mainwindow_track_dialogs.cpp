// The window's wiring of track insertion, track properties and the tool and
// range dialogs (track_tools/).

#include "mainwindow.h"

#include "information_panel.h"
#include "score_page.h"
#include "transport.h"
#include "instrument_views.h"
#include "track_tools.h"

#include <QComboBox>
#include <QTableWidget>

void MainWindow::setUpTrackTools()
{
    trackTools = std::make_unique<zoza::window::TrackTools>(zoza::window::TrackTools::Context{
        .session = session,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .patchLibrary = patchLibrary,
        .parent = this,
        .addDialogCommand = [this](const QStringList& ids, CommandRun run) { addDialogCommand(ids, std::move(run)); },
        .cursor = [this] { return cursor(); },
        .dialogSelection = [this] { return dialogSelection(); },
        .dialogWorkingDocument = [this](const QString& id) { return dialogWorkingDocument(id); },
        .rangeSelection = [this] { return rangeSelection(); },
        .clearRangeSelection = [this] { clearRangeSelection(); },
        .keyboardScale = [this] { return std::pair{instruments->keyboardScaleRoot, instruments->keyboardScaleType}; },
        .stopPlayback = [this] { stopPlayback(); },
        .outputChosen = [this] { return outputDevices && outputDevices->currentIndex() >= 0; },
        .trackOutputDevice = [this](const zoza::Json& track) { return trackOutputDevice(track); },
        .playPreview = [this](zoza::midi::Sequence sequence, int device) { playPreview(std::move(sequence), device); },
        .stopPreview = [this] { transport->previewPlayer.stop(); },
        .commitDocument = [this](const QString& label, zoza::Json document,
                                 Selection after) { commitDocument(label, std::move(document), after); },
        .commitChanges = [this](const QString& label, zoza::editing::ScoreChanges changes,
                                Selection after) { commitChanges(label, std::move(changes), after); },
        .commitTrackList = [this](const QString& label, zoza::editing::TrackListChange change,
                                  Selection after) { commitTrackList(label, std::move(change), after); },
        .relayoutScore = [this] { scorePage->relayout(false); },
        .showTrackName =
            [this](const QString& name) {
                if (InformationPanel* panel = statusPanels[4]) {
                    panel->setText(name);
                    panel->setToolTip(panel->text());
                    fitPanelWidth(panel);
                }
            },
        .syncActionStates = [this] { syncActionStates(0); },
    });
}

void MainWindow::registerTrackInsertCommand()
{
    trackTools->registerTrackCommands(commands);
    // A double click on a mixer row edits that track, its port, channels or
    // instrument by column; the first column's buttons show or hide tracks
    // in the multitrack view.
    if (mixer) {
        QObject::connect(mixer, &QTableWidget::cellDoubleClicked, this,
                         [this](int row, int column) { onMixerCellDoubleClicked(row, column); });
        QObject::connect(mixer, &QTableWidget::itemChanged, this,
                         [this](QTableWidgetItem* item) { onMixerItemChanged(item); });
    }
}

void MainWindow::trackProperties(bool instrument)
{
    trackTools->trackProperties(instrument);
}

const QStringList& MainWindow::trackPatchList(const zoza::Json& track) const
{
    return trackTools->trackPatchList(track);
}
