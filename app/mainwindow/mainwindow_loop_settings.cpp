// Commands that change window state rather than the score: the playback loop
// and speed trainer, the drum machine toolbar and the MIDI output settings.

#include "mainwindow.h"

#include "audio_settings.h"
#include "compiled_score.h"
#include "document_access.h"
#include "instrument_views.h"
#include "loop_options.h"
#include "playback_ranges.h"
#include "score_page.h"
#include "tick_grid.h"

#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QRadioButton>

#include <algorithm>

void MainWindow::registerLoopAndSettingsCommands()
{
    addDialogCommand({QStringLiteral("Transport_Loop")}, [this](const QString&, const QString&) { loopCommand(); });
    addDialogCommand({QStringLiteral("Settings_Midi")},
                     [this](const QString&, const QString&) { midiSettingsCommand(); });
    addDialogCommand({QStringLiteral("View_DrumMachine")}, [this](const QString& id, const QString& label) {
        if (!instruments->percussionToolbar) {
            reportNotImplemented(label);
            return;
        }
        instruments->percussionToolbar->setVisible(isActionChecked(id));
        if (instruments->percussionToolbar->isVisible())
            instruments->percussionToolbar->raise();
    });
}

void MainWindow::loopCommand()
{
    if (loopEnabled) {
        loopEnabled = false;
    } else {
        const bool hasSelection = scorePage->selectionActive;
        const int mode = hasSelection ? 2 : loopMode;
        const int first = hasSelection ? std::min(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar)
                                       : scorePage->cursorBar;
        const int last = hasSelection ? std::max(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar)
                                      : scorePage->cursorBar;
        zoza::dialogs::LoopOptions dialog(score->document.at(zoza::doc::document::song), scorePage->cursorBar, this,
                                          speedTrainer, speedTrainerStart, speedTrainerTarget, speedTrainerStep, mode,
                                          first, last, hasSelection);
        if (dialog.exec() == QDialog::Accepted) {
            loopEnabled = true;
            speedTrainer = dialog.SpeedTrainer->isChecked();
            speedTrainerStart = dialog.StartTempoPercent->value();
            speedTrainerTarget = dialog.EndTempoPercent->value();
            speedTrainerStep = dialog.TempoStepPercent->value();
            loopPass = 0;
            transportPlayer.setLoopCount(0);
            if (!dialog.LoopSelection->isChecked()) {
                const bool barRange = dialog.LoopBarRange->isChecked();
                loopWholeBars = true;
                loopMode = barRange ? 1 : 0;
                loopWholeSong = !barRange;
                const std::vector<zoza::Bar>& bars = score->tracks.front().bars;
                const int firstBar = std::clamp(dialog.LoopFirstBar->value() - 1, 0, int(bars.size()) - 1);
                const int lastBar = std::clamp(dialog.LoopLastBar->value() - 1, 0, int(bars.size()) - 1);
                if (barRange && !bars.empty()) {
                    loopStartTick = bars[size_t(firstBar)].start;
                    loopEndTick = qint64(bars[size_t(lastBar)].start) + bars[size_t(lastBar)].length;
                }
            } else {
                const SelectionRange range =
                    selectionRange(*scorePage, score->tracks[size_t(std::clamp(
                                                   scorePage->currentTrack, 0, int(score->tracks.size()) - 1))]);
                loopWholeSong = false;
                loopMode = 2;
                loopWholeBars = range.wholeBars;
                loopStartTick = range.start;
                loopEndTick = range.end;
            }
        }
    }
    if (QAction* action = actions.value(QStringLiteral("Transport_Loop")))
        action->setChecked(loopEnabled);
    LoopMarks marks;
    marks.wholeBars = loopWholeBars;
    if (loopEnabled) {
        marks.start = loopWholeSong ? 0 : loopStartTick;
        marks.end = loopWholeSong ? scoreEndTick(*score) : loopEndTick;
        marks.last = marks.end - 1;
    }
    showLoopMarks(marks);
    updateTransportActions();
    if (transportPlayer.isPlaying())
        queueNextTimer->start(0);
}

void MainWindow::clearLoop()
{
    // Ticks of another score mean nothing in this one: the range goes with the loop.
    loopEnabled = false;
    loopWholeSong = true;
    loopWholeBars = true;
    loopStartTick = 0;
    loopEndTick = 0;
    loopPass = 0;
    if (QAction* action = actions.value(QStringLiteral("Transport_Loop")))
        action->setChecked(false);
    showLoopMarks(LoopMarks());
    updateTransportActions();
}

void MainWindow::midiSettingsCommand()
{
    stopPlayback();
    QStringList devices;
    for (int i = 0; i < outputDevices->count(); ++i)
        devices << outputDevices->itemText(i);
    zoza::dialogs::AudioSettings dialog(devices, outputDevices->currentText(), preferences.delays[0],
                                        [this](int index) { playDeviceSample(index); }, this);
    if (dialog.exec() == QDialog::Accepted) {
        if (preferences.playbackDevice != dialog.AudioOutput->currentText())
            forgetPreviewFailures();
        preferences.playbackDevice = dialog.AudioOutput->currentText();
        preferences.delays[0] = dialog.AudioDelay->value();
        applyViewMode();
        savePreferences();
    }
    previewPlayer.stop();
}

void MainWindow::playDeviceSample(int index)
{
    if (index < 0 || index >= outputDevices->count())
        return;
    zoza::midi::Sequence sample;
    sample.tempoPoints = {{0, 120}};
    sample.baseTempoPoints = sample.tempoPoints;
    sample.endTick = zoza::ticksPerQuarter;
    sample.events = {{0, zoza::midi::shortMessage(0xC0, 24, 0), 0, zoza::midi::SourceNone},
                     {0, zoza::midi::shortMessage(0x90, 64, 95), 1, zoza::midi::SourceNone},
                     {zoza::ticksPerQuarter, zoza::midi::shortMessage(0x80, 64, 0), 2, zoza::midi::SourceNone}};
    playPreview(std::move(sample), outputDevices->itemData(index).toInt());
}
