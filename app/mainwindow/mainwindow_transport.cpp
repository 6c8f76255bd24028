// The window's wiring of the transport and the beat preview (transport/):
// what the play position moves elsewhere in the window, and the window's
// names for the transport's functions.

#include "mainwindow.h"

#include "action_states.h"
#include "lower_pane.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "preferences_controller.h"
#include "track_overview.h"
#include "transport.h"
#include "view_modes.h"

#include "score_area_widgets.h"
#include "score_page.h"

#include <QScrollBar>

#include <algorithm>

namespace {

// Keeps the playing bar's cell of the track overview in view, a little
// before its right edge.
void scrollOverviewTo(TrackOverview& overview, int row, int bar)
{
    // The overview has a row for each track and a column for each bar. An index outside the model
    // is invalid and leaves the view as it is.
    const QModelIndex cell = overview.model()->index(row, bar);
    if (!cell.isValid())
        return;
    // This alone would leave the cell flush with the edge. It has to come first, because the
    // cell's rectangle below is measured after this scroll.
    overview.scrollTo(cell, QAbstractItemView::EnsureVisible);
    const int viewWidth = overview.viewport()->width();
    // The margin is half of a fifth of the view or of five cells, whichever is larger. With 20
    // pixel cells a view of 1000 gives 1000 - 200 / 2 = 900, and a view of 300 gives 300 - 100 / 2
    // = 250.
    const int limit = viewWidth - std::max(viewWidth / 5, 5 * overview.cellSize) / 2;
    const int right = overview.visualRect(cell).right();
    // Scrolls on by just the overshoot: a right edge at 960 with a limit of 900 moves the view 60
    // further. A cell left of the limit causes no extra movement.
    if (right > limit)
        overview.horizontalScrollBar()->setValue(overview.horizontalScrollBar()->value() + right - limit);
}

} // namespace

// Creates the playback controller, gives it the window's controls and callbacks for everything
// that follows the play position, and then registers its commands. The score page and scroll area
// are dereferenced here and must exist already, while the controllers behind the callbacks may be
// made later.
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
        .updateActionEnabling = [this] { actionStates->updateEnabling(); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateInstrumentViews = [this] { updateInstrumentViews(); },
        .updateInstrumentColumn = [this](qint64 tick) { lowerPaneLogic->updateInstrumentColumn(tick); },
        .updatePianoRollPlayhead = [this](qint64 tick) { pianoRoll->updatePianoRollPlayhead(tick); },
        .setOverviewPlaybackBar =
            [this](int bar, bool repaint) {
                // Playback can report the same bar many times; returning early avoids a repaint
                // for each report.
                if (!overview || overview->playbackBar == bar)
                    return;
                // The mark is stored even when no repaint is asked for, so it appears with the
                // next paint of the overview.
                overview->playbackBar = bar;
                if (repaint)
                    overview->viewport()->update();
            },
        .scrollOverviewTo =
            [this](int row, int bar) {
                // Calls the file's own function above; without an overview the request is dropped.
                if (overview)
                    scrollOverviewTo(*overview, row, bar);
            },
        .selectBar = [this](int bar) { navigation->selectBar(bar); },
        .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
        .scrollToTrackRow = [this] { navigation->scrollToTrackRow(); },
        .applyViewMode = [this] { viewModes->applyViewMode(); },
        .savePreferences = [this] { preferencesController->savePreferences(); },
        .isActionChecked = [this](const QString& id) { return actionStates->isChecked(id); },
    });
    // Last, because the commands run on the transport just created.
    transport->registerCommands(commands);
}
