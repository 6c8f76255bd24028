// Playback transport, the play position and the output devices.

#include "mainwindow.h"

#include "compiled_score.h"
#include "score_page_stand_in.h"

#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <QToolBar>

void MainWindow::registerTransportCommands()
{
}

void MainWindow::stopPlayback()
{
    if (transportPlayer.isPlaying()) {
        transportPlayer.stop();
        statusBar()->showMessage(QStringLiteral("Stopped"));
    }
    scorePage->setPlaybackPosition(-1);
    updateActionEnabling();
}

void MainWindow::updatePlayhead()
{
}

void MainWindow::updateTransportActions()
{
}

void MainWindow::updateStartingTempoButton()
{
}

void MainWindow::fitToolButtonWidths()
{
}

void MainWindow::updateTempoCoefficientText()
{
    if (!tempoCoefficientToggle)
        return;
    tempoCoefficientToggle->setText(QStringLiteral("x %1").arg(tempoCoefficient / 100.0, 0, 'f', 2));
    fitToolButtonWidths();
    for (QAction* action : std::as_const(actions)) {
        const QString id = action->objectName();
        if (!id.startsWith(QLatin1String("Tempo_Coefficient")) || id == QLatin1String("Tempo_Coefficient"))
            continue;
        action->setChecked(tempoPresetPercent(id) == tempoCoefficient);
    }
}

int tempoPresetPercent(const QString& id)
{
    bool isNumber = false;
    const int percent = id.mid(17).toInt(&isNumber);
    return isNumber ? percent : -1;
}

int MainWindow::outputDeviceId(const QString& deviceName) const
{
    if (!outputDevices || deviceName == QLatin1String("@none"))
        return -1;
    const int index = outputDevices->findText(deviceName, Qt::MatchExactly);
    if (index < 0)
        return -1;
    return outputDevices->itemData(index).toInt();
}

void MainWindow::seekToBar(int bar, bool)
{
    if (!score || score->barCount <= 0)
        return;
    selectBar(std::clamp(bar, 0, score->barCount - 1));
}

qint64 MainWindow::playbackScoreTick() const
{
    return transportSequence.scoreTick(transportPlayer.position());
}

int MainWindow::playbackBar() const
{
    if (!score || score->tracks.empty())
        return 0;
    const qint64 tick = playbackScoreTick();
    int found = 0;
    const std::vector<zoza::Bar>& bars = score->tracks.front().bars;
    for (size_t bar = 0; bar < bars.size(); ++bar) {
        if (bars[bar].start <= tick)
            found = int(bar);
    }
    return found;
}

void MainWindow::previewCursorBeat(const zoza::Json&, qint64)
{
}

void MainWindow::requeueAfterEdit()
{
}
