// The window's wiring of the undo history and the commit path (commit/):
// what its steps read and change in the window and what they refresh, and the
// window's names for the commits, which the components' hooks and the tests
// call.

#include "mainwindow.h"

#include "action_states.h"
#include "commit_path.h"
#include "document_controller.h"
#include "lower_pane.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "score_area_widgets.h"
#include "track_overview.h"
#include "transport.h"

#include <utility>

// Gives the commit path everything it needs of the window in one Context: members for the state,
// callbacks for the refreshing. The callbacks capture only the window and look up navigation,
// transport, documents and the other components when called, so these may be set up later, as the
// constructor does with several of them. The score page, scroll area, mixer and overview are
// dereferenced right here and must exist already.
void MainWindow::setUpUndoHistory()
{
    // Designated initializers have to follow the order in which Context declares its members, so a
    // new entry goes to its declared place and not simply to the end. A callback must not be
    // called before the component it reaches exists, since none of them checks for null.
    commitPath = std::make_unique<zoza::window::CommitPath>(zoza::window::CommitPath::Context{
        .session = session,
        .preferences = preferences,
        .window = *this,
        .scoreView = *scorePage,
        .scrollArea = *scrollArea,
        .mixer = *mixer,
        .overview = *overview,
        .trackSelector = trackSelector,
        .playAction = playAction,
        .multitrack = multitrack,
        .rememberedCursor = rememberedCursor,
        .inputDuration = inputDuration,
        .noteInputVelocity = noteInputVelocity,
        .pendingFretDigit = pendingFretDigit,
        .cursor = [this] { return navigation->cursor(); },
        .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
        .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
        .syncActionStates = [this](int force) { actionStates->sync(force); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateWindowTitle = [this] { documents->updateWindowTitle(); },
        .updateStartingTempoButton = [this] { transport->updateStartingTempoButton(); },
        .updateMarkerHeader = [this] { lowerPaneLogic->updateMarkerHeader(); },
        .setOverviewContent = [this] { lowerPaneLogic->setOverviewContent(); },
        .refreshOverviewCell = [this](int track,
                                      int bar) { lowerPaneLogic->refreshOverviewCell(track, bar); },
        .refreshTrackRow = [this](int track) { refreshTrackRow(track); },
        .installScore = [this](std::shared_ptr<zoza::Score> newScore,
                               bool resetHistory) { installScore(std::move(newScore), resetHistory); },
        .hasPianoRoll = [this] { return hasPianoRoll(); },
        .installPianoRollScore =
            [this](bool resetPosition) { pianoRoll->installPianoRollScore(resetPosition); },
        .refreshPianoRollAfterEdit = [this] { pianoRoll->refreshPianoRollAfterEdit(); },
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .requeueAfterEdit = [this] { transport->scoreEditedDuringPlayback(); },
        .updatePlayhead = [this] { transport->updatePlayhead(); },
        .previewCursorBeat = [this](const zoza::Json& measure,
                                    int tick) { transport->previewCursorBeat(measure, tick); },
    });
    // Called only once commitPath is assigned, so that code reached from here through the window
    // already finds it.
    commitPath->setUpHistory();
}
