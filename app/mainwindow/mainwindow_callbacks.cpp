// The callbacks of the window's components and the deferred start-up steps.

#include "mainwindow.h"

#include "action_states.h"
#include "editing_commands.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "status_bar.h"
#include "track_overview.h"
#include "transport.h"
#include "view_modes.h"

#include "piano_roll_canvas.h"
#include "piano_roll_view.h"
#include "score_area_widgets.h"
#include "score_page.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>

// Ties the events of the score page, scroll area, mixer, overview, clipboard and delete shortcut
// to the window's components. The handlers look the components up when they fire, but the view
// modes' timer, the widgets and the shortcut are used at once and must exist before the call. A
// moved cursor is first followed by the view and, during playback, then passed to the transport as
// the new play position. A click in the overview selects track and bar and seeks in either case.
void MainWindow::installCallbacks()
{
    // Ctrl+wheel over the score steps the zoom selector.
    scrollArea->zoomSteps = [this](int steps) {
        if (!zoomSelector || preferences.layout == QLatin1String("PianoRoll"))
            return;
        // Steps past either end stop there: with 10 entries, index 8 and 3 steps give 9. A further
        // step then changes nothing and returns below.
        const int index = std::clamp(zoomSelector->currentIndex() + steps, 0, zoomSelector->count() - 1);
        if (index == zoomSelector->currentIndex())
            return;
        // The flag is up only while setCurrentIndex runs, so slots called directly by the selector
        // can tell a wheel step from a picked entry.
        wheelZoom = true;
        zoomSelector->setCurrentIndex(index);
        wheelZoom = false;
    };
    // A resized viewport fits the screen layouts once the resizing settles.
    scrollArea->resized = [timer = QPointer<QTimer>(&viewModes->viewportSettleTimer())] {
        // Each start begins the interval again, so in a burst of resizes only the last one lets
        // the timer run out. The QPointer is null once the timer is destroyed.
        if (timer)
            timer->start();
    };
    scorePage->onContextMenu = [this](const QPoint& globalPos) { showScoreContextMenu(globalPos); };
    scorePage->onCursorChanged = [this] { onScoreCursorChanged(); };
    // A drag extending the range shows it in the overview as it grows.
    scorePage->onSelectionChanged = [this] {
        if (!overview)
            return;
        const bool active = scorePage->selectionActive;
        overview->selectionRow = active ? scorePage->currentTrack : -1;
        // The anchor may lie behind the end: a drag from bar 7 back to bar 3 still gives first 3
        // and last 7.
        overview->selectionFirstBar =
            active ? std::min(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar) : -1;
        overview->selectionLastBar =
            active ? std::max(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar) : -1;
        overview->viewport()->update();
    };
    // A mix-table marker opens the mix table of its beat.
    scorePage->onOpenMixTable = [this](int track, int bar, int voice, int beat) {
        if (loading || saving)
            return;
        transport->stopPlayback();
        // Track and bar are selected first; the marker's voice and beat are then written over
        // whatever position those calls left. The action triggered last works on this cursor.
        selectTrack(track);
        navigation->selectBar(bar);
        scorePage->cursorVoice = voice;
        scorePage->cursorBeat = beat;
        scorePage->insertionTick = -1;
        scorePage->cursorOnStaff = false;
        scorePage->relayout(true);
        navigation->followCursor(true);
        if (QAction* mixTable = actions.value(QStringLiteral("Beat_MixTable")))
            mixTable->activate(QAction::Trigger);
    };
    if (mixer)
        QObject::connect(mixer, &QTableWidget::cellClicked, this, [this](int row, int column) {
            // Column 7 is the instrument column. A click there on the current track selects
            // nothing again, while on another row it still switches the track.
            if (column == 7 && row == scorePage->currentTrack)
                return;
            selectTrack(row);
        });
    if (overview)
        overview->cellClicked = [this](int row, int bar) { onOverviewCellClicked(row, bar); };
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (score)
            actionStates->updateEnabling();
    });

    // Scrolling near the viewport's edges while a drag selection runs.
    scorePage->onDragStarted = [this] {
        if (!transport->playbackRunning())
            navigation->dragAutoScrollTimer().start();
    };
    scorePage->onMouseReleased = [this] {
        navigation->dragAutoScrollTimer().stop();
        if (!transport->playbackRunning()) {
            statusInfo->holdChord();
            if (!scorePage->dragging)
                statusInfo->showChordAfter(0);
        }
        if (scorePage->isVisible())
            navigation->restoreEditorFocus();
        navigation->followCursor(false);
        // A whole-bar selection within one bar counts as no range: anchor 4 and end 4 bring the
        // bar into view, anchor 4 and end 6 leave the view alone.
        if (!scorePage->selectionActive ||
            (scorePage->selectWholeBars && scorePage->selectionAnchor.bar == scorePage->selectionEnd.bar))
            navigation->keepBarVisible();
    };
    // Delete and Backspace while the shortcut is enabled (a range selection,
    // or the piano-roll layout): the piano roll's selected notes, else the
    // score's selected beats.
    QObject::connect(deleteSelectedNotes, &QShortcut::activated, this, [this] {
        if (preferences.layout == QLatin1String("PianoRoll") && hasPianoRoll()) {
            if (PianoRollCanvas* canvas = pianoRoll->pianoRollView->canvas)
                canvas->deleteSelection();
        } else {
            editingCommands->editSelection(Qt::Key_Delete, Qt::NoModifier);
        }
        actionStates->updateEnabling();
    });
    createMidiChordInput();
}

void MainWindow::reopenLastScore()
{
    // The constructor defers this call to the event loop, so a document may have been opened or
    // edited by then; it must not be replaced.
    if (reopenSuppressed || loading || !currentPath.isEmpty() || session.isModified())
        return;
    if (QFile::exists(preferences.lastFile))
        load(preferences.lastFile, true);
    else
        statusBar()->showMessage(QStringLiteral("Last score is unavailable; starting with a blank score."));
}

void MainWindow::onScoreCursorChanged()
{
    navigation->followCursor(true);
    if (!transport->playbackRunning() || scorePage->dragging)
        return;
    // While playing, the play position jumps to the cursor.
    statusInfo->forgetChord();
    transport->seekToCursor();
}

void MainWindow::onOverviewCellClicked(int row, int bar)
{
    // The cell's place is taken before the selection calls below, which can move the view.
    const QRect cell = overview->visualRect(overview->model()->index(row, bar));
    const int x = (cell.left() + cell.right()) / 2;
    const int width = overview->viewport()->width();
    if (row != scorePage->currentTrack)
        selectTrack(row);
    if (mixer)
        mixer->selectRow(row);
    navigation->selectBar(bar);
    QScrollBar* horizontal = overview->horizontalScrollBar();
    // In a viewport 1000 wide, a cell centred at 60 scrolls back by one cell and one at 940
    // scrolls forward, so clicks near an edge bring up the next bars.
    if (x < 0.07 * width)
        horizontal->setValue(horizontal->value() - overview->cellSize);
    else if (x > 0.93 * width)
        horizontal->setValue(horizontal->value() + overview->cellSize);
    transport->seekToCursor();
    navigation->restoreEditorFocus();
}
