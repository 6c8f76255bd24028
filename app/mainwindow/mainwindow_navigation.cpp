// The window's wiring of the cursor navigation and scrolling (navigation/):
// the widgets and the window's state it works on, and the window's names for
// its functions.

#include "mainwindow.h"

#include "action_states.h"
#include "lower_pane.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "track_overview.h"
#include "transport.h"

#include "score_area_widgets.h"

// Creates the navigation object, registers its commands and then lets it take part in the window's
// event filtering and track selection. It works on the window's score page and scroll area, which
// must exist at this point, and reaches the transport, action states, lower pane and overview
// through lambdas resolved at call time. Events go to navigation first and to the toolbar dock
// host if navigation does not take them.
void MainWindow::setUpNavigation()
{
    navigation = std::make_unique<zoza::window::Navigation>(zoza::window::Navigation::Context{
        .session = session,
        .preferences = preferences,
        .window = *this,
        .scoreView = *scorePage,
        .scrollArea = *scrollArea,
        .actions = actions,
        .mixer = mixer,
        .overview = overview,
        .mixerColumn = mixerColumn,
        .trackSelector = trackSelector,
        .multitrack = multitrack,
        .rememberedCursor = rememberedCursor,
        .inputDuration = inputDuration,
        .pendingFretDigit = pendingFretDigit,
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .refollowPlayhead = [this] { transport->refollowPlayhead(); },
        .syncActionStates = [this](int force) { actionStates->sync(force); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateTrackNumberColumn = [this] { lowerPaneLogic->updateTrackNumberColumn(); },
        .repaintTrackLabels =
            [this] {
                // The gutter can be absent, in which case there is nothing to repaint.
                if (trackLabelGutter)
                    trackLabelGutter->update();
            },
        .overviewCellSize = [this] { return overview->cellSize; },
        .pianoRollView = [this]() -> PianoRollView* {
            // Null tells navigation that there is no roll view, whether the host or just its view
            // is missing.
            return hasPianoRoll() ? pianoRoll->pianoRollView : nullptr;
        },
        .displayTransposition = [this](int track) { return displayTransposition(track); },
        .seekToBar = [this](int bar, bool toStart) { transport->seekToBar(bar, toStart); },
        .playbackBar = [this] { return transport->playbackBar(); },
        .markerBars =
            [this] {
                // Gives one entry per marker in the header's order, without sorting or merging:
                // markers on bars 3, 3 and 8 give 3, 3, 8.
                QList<int> bars;
                for (const MarkerHeader::Marker& marker : std::as_const(overview->markerHeader->markers))
                    bars << marker.bar;
                return bars;
            },
        .reportNotImplemented = [this](const QString& label) { reportNotImplemented(label); },
    });
    // Has to follow the construction above, since the commands are registered through the new
    // object.
    navigation->registerCommands(commands);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer is tested because events can be filtered while navigation does not exist; true
    // stops the event here.
    if (navigation && navigation->filterEvent(watched, event))
        return true;
    return ToolbarDockHost::eventFilter(watched, event);
}

void MainWindow::selectTrack(int track)
{
    navigation->selectTrack(track);
}
