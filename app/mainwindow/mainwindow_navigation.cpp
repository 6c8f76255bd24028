// Cursor navigation and scrolling: track and bar selection, following the
// cursor, centring and the editor focus.

#include "mainwindow.h"

#include "compiled_score.h"
#include "score_area_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    return ToolbarDockHost::eventFilter(watched, event);
}

MainWindow::Selection MainWindow::cursor() const
{
    return {scorePage->currentTrack, scorePage->cursorBar, scorePage->cursorVoice, scorePage->cursorBeat,
            scorePage->cursorString};
}

void MainWindow::selectTrack(int track)
{
    if (!score || track < 0 || track >= int(score->tracks.size()))
        return;
    if (track != scorePage->currentTrack) {
        scorePage->selectionActive = false;
        scorePage->update();
    }
    if (multitrack)
        scorePage->excludedTracks.erase(track);
    scorePage->currentTrack = track;
    scorePage->cursorBeat = 0;
    scorePage->cursorString = std::min(scorePage->cursorString, score->tracks[size_t(track)].stringCount);
    syncActionStates(1);
    scorePage->relayout(false);
    centerOnCursor();
    if (trackSelector && trackSelector->currentIndex() != track) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->setCurrentIndex(track);
    }
    updateStatusBar();
    if (trackLabelGutter)
        trackLabelGutter->update();
}

void MainWindow::selectBar(int bar)
{
    if (!score || score->tracks.empty())
        return;
    scorePage->selectionActive = false;
    scorePage->update();
    scorePage->cursorBar = std::clamp(bar, 0, score->barCount - 1);
    scorePage->cursorBeat = 0;
    pendingFretDigit = -1;
    followCursor(true);
    scorePage->update();
}

void MainWindow::followCursor(bool ensureVisible)
{
    if (trackLabelGutter)
        trackLabelGutter->update();
    if (trackSelector && trackSelector->currentIndex() != scorePage->currentTrack) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->setCurrentIndex(scorePage->currentTrack);
    }
    syncActionStates(1);
    pendingFretDigit = -1;
    if (ensureVisible && preferences.layout != QLatin1String("PianoRoll") && !scorePage->dragging) {
        const QRectF box = scorePage->cursorRect();
        if (!box.isEmpty()) {
            const double z = scorePage->pageToWidget();
            const QPointF centre = box.center() * z + QPointF(scorePage->pageOffset(), scorePage->pageOffset());
            scrollArea->ensureVisible(int(std::lround(centre.x())), int(std::lround(centre.y())), 40, 30);
        }
        if (scorePage->horizontalMode && !scorePage->offscreen && scorePage->cursorBar == 0)
            scrollArea->horizontalScrollBar()->setValue(0);
        if (multitrack)
            scrollToTrackRow();
    }
    updateStatusBar();
}

void MainWindow::centerOnCursor()
{
    if (!score || score->tracks.empty())
        return;
    QRectF box = playbackRunning() ? scorePage->playheadRect() : QRectF();
    if (box.isEmpty())
        box = scorePage->cursorRect();
    const double z = scorePage->pageToWidget();
    const double offset = scorePage->pageOffset();
    const QWidget* viewport = scrollArea->viewport();
    QScrollBar* horizontal = scrollArea->horizontalScrollBar();
    horizontal->setValue(std::clamp(
        int(std::lround(box.width() * z / 2 + (box.x() * z + offset) - viewport->width() / 2.0)),
        horizontal->minimum(), horizontal->maximum()));
    if (multitrack && !scorePage->offscreen && (scorePage->verticalMode || scorePage->horizontalMode)) {
        scrollToTrackRow();
        return;
    }
    QScrollBar* vertical = scrollArea->verticalScrollBar();
    vertical->setValue(std::clamp(
        int(std::lround(box.height() * z / 2 + (box.y() * z + offset) - viewport->height() / 2.0)),
        vertical->minimum(), vertical->maximum()));
}

void MainWindow::scrollToTrackRow()
{
    if (!multitrack)
        return;
    const auto& systems = scorePage->systems;
    for (size_t i = 0; i < systems.size(); ++i) {
        const bool ofTrack = i >= scorePage->systemTrack.size() || scorePage->systemTrack[i] == scorePage->currentTrack;
        if (!ofTrack || i >= scorePage->systemBars.size() || scorePage->systemBars[i].empty())
            continue;
        const auto& bars = scorePage->systemBars[i];
        if (scorePage->cursorBar < bars.front().bar || scorePage->cursorBar > bars.back().bar)
            continue;
        const double middle = (systems[i].top + scorePage->systemBottom(systems[i])) / 2;
        scrollArea->verticalScrollBar()->setValue(int(std::lround(
            scorePage->pageOffset() + middle * scorePage->pageToWidget() - scrollArea->viewport()->height() / 2.0)));
        return;
    }
}

void MainWindow::restoreEditorFocus()
{
    if (QApplication::activeModalWidget())
        return;
    if (!scorePage->hasFocus())
        scorePage->setFocus(Qt::OtherFocusReason);
}
