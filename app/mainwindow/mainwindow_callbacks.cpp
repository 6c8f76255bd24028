// The callbacks of the window's components and the deferred start-up steps.

#include "mainwindow.h"

#include "score_area_widgets.h"

#include <QComboBox>
#include <QFile>
#include <QStatusBar>

void MainWindow::installCallbacks()
{
    // Ctrl+wheel over the score steps the zoom selector.
    scrollArea->zoomSteps = [this](int steps) {
        if (!zoomSelector || preferences.layout == QLatin1String("PianoRoll"))
            return;
        const int index = std::clamp(zoomSelector->currentIndex() + steps, 0, zoomSelector->count() - 1);
        if (index == zoomSelector->currentIndex())
            return;
        wheelZoom = true;
        zoomSelector->setCurrentIndex(index);
        wheelZoom = false;
    };
    // A resized viewport fits the screen layouts once the resizing settles.
    scrollArea->resized = [timer = QPointer<QTimer>(viewportSettleTimer)] {
        if (timer)
            timer->start();
    };
    scorePage->onContextMenu = [this](const QPoint& globalPos) { showScoreContextMenu(globalPos); };
    scorePage->onCursorChanged = [this] { followCursor(true); };
}

void MainWindow::reopenLastScore()
{
    if (reopenSuppressed || loading || !currentPath.isEmpty() || isModified())
        return;
    if (QFile::exists(preferences.lastFile))
        load(preferences.lastFile, true);
    else
        statusBar()->showMessage(QStringLiteral("Last score is unavailable; starting with a blank score."));
}
