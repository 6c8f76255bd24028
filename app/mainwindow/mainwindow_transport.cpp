// The window's wiring of the transport and the beat preview (transport/):
// what the play position moves elsewhere in the window, and the window's
// names for the transport's functions.

#include "mainwindow.h"

#include "score_area_widgets.h"
#include "score_page.h"
#include "track_overview.h"
#include "transport.h"

#include <QScrollBar>

#include <algorithm>

namespace {

// Keeps the playing bar's cell of the track overview in view, a little
// before its right edge.
void scrollOverviewTo(TrackOverview& overview, int row, int bar)
{
    const QModelIndex cell = overview.model()->index(row, bar);
    if (!cell.isValid())
        return;
    overview.scrollTo(cell, QAbstractItemView::EnsureVisible);
    const int viewWidth = overview.viewport()->width();
    const int limit = viewWidth - std::max(viewWidth / 5, 5 * overview.cellSize) / 2;
    const int right = overview.visualRect(cell).right();
    if (right > limit)
        overview.horizontalScrollBar()->setValue(overview.horizontalScrollBar()->value() + right - limit);
}

} // namespace

void MainWindow::setUpTransport()
{
    transport = std::make_unique<zoza::window::Transport>(zoza::window::Transport::Context{
        .session = session,
        .preferences = preferences,
        .window = *this,
        .scoreView = *scorePage,
        .scrollArea = *scrollArea,
        .actions = actions,
        .toolbars = toolbars,
        .playAction = playAction,
        .stopAction = stopAction,
        .tempoCoefficientToggle = tempoCoefficientToggle,
        .outputDevices = outputDevices,
        .metronome = metronome,
        .countIn = countIn,
        .tempoCoefficient = tempoCoefficient,
        .settingsPath = settingsPath,
        .speedTrainerStart = speedTrainerStart,
        .speedTrainerTarget = speedTrainerTarget,
        .speedTrainerStep = speedTrainerStep,
        .multitrack = multitrack,
        .updateActionEnabling = [this] { updateActionEnabling(); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateInstrumentViews = [this] { updateInstrumentViews(); },
        .updateInstrumentColumn = [this](qint64 tick) { updateInstrumentColumn(tick); },
        .updatePianoRollPlayhead = [this](qint64 tick) { updatePianoRollPlayhead(tick); },
        .setOverviewPlaybackBar =
            [this](int bar, bool repaint) {
                if (!overview || overview->playbackBar == bar)
                    return;
                overview->playbackBar = bar;
                if (repaint)
                    overview->viewport()->update();
            },
        .scrollOverviewTo =
            [this](int row, int bar) {
                if (overview)
                    scrollOverviewTo(*overview, row, bar);
            },
        .selectBar = [this](int bar) { selectBar(bar); },
        .followCursor = [this](bool ensureVisible) { followCursor(ensureVisible); },
        .scrollToTrackRow = [this] { scrollToTrackRow(); },
        .applyViewMode = [this] { applyViewMode(); },
        .savePreferences = [this] { savePreferences(); },
        .isActionChecked = [this](const QString& id) { return isActionChecked(id); },
    });
    transport->registerCommands(commands);
}

bool MainWindow::playbackRunning() const
{
    return transport->playbackRunning();
}

void MainWindow::stopPlayback()
{
    transport->stopPlayback();
}

void MainWindow::updatePlayhead()
{
    transport->updatePlayhead();
}

void MainWindow::requeueAfterEdit()
{
    transport->scoreEditedDuringPlayback();
}

void MainWindow::updateTransportActions()
{
    transport->updateTransportActions();
}

void MainWindow::updateStartingTempoButton()
{
    transport->updateStartingTempoButton();
}

void MainWindow::fitToolButtonWidths()
{
    transport->fitToolButtonWidths();
}

void MainWindow::updateTempoCoefficientText()
{
    transport->updateTempoCoefficientText();
}

int MainWindow::outputDeviceId(const QString& deviceName) const
{
    return transport->outputDeviceId(deviceName);
}

void MainWindow::seekToBar(int bar, bool toStart)
{
    transport->seekToBar(bar, toStart);
}

qint64 MainWindow::playbackScoreTick() const
{
    return transport->playbackScoreTick();
}

int MainWindow::playbackBar() const
{
    return transport->playbackBar();
}

void MainWindow::playPreview(zoza::midi::Sequence sequence, int device)
{
    transport->playPreview(std::move(sequence), device);
}

void MainWindow::openPreviewOutput(int device)
{
    transport->openPreviewOutput(device);
}

void MainWindow::forgetPreviewFailures()
{
    transport->forgetPreviewFailures();
}

void MainWindow::pushMixerToPlayback()
{
    transport->pushMixerToPlayback();
}

int MainWindow::trackOutputDevice(const zoza::Json& track) const
{
    return transport->trackOutputDevice(track);
}

void MainWindow::previewCursorBeat(const zoza::Json& measure, int tick)
{
    transport->previewCursorBeat(measure, tick);
}
