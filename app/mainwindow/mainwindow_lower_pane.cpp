// The window's wiring of the lower pane (lower_pane/): the widgets the window
// made for it, what it reads and the window's paths it asks for.

#include "mainwindow.h"

#include "commit_path.h"
#include "document_controller.h"
#include "lower_pane.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "track_tools.h"
#include "transport.h"

#include "score_page.h"

// Builds the lower pane's logic object and gives it a context of two kinds of entries: members of
// the window, and lambdas that forward to the transport, navigation, commit path, piano roll,
// track tools and document controller. The score page, mixer and overview are dereferenced here,
// so those widgets must exist before the call. The lambdas capture just the window and look up
// their target when they run. Such a target may therefore be created later, but must exist by the
// time the pane first uses that callback.
void MainWindow::setUpLowerPane()
{
    // Designated initializers must follow the order in which Context declares its members, so a
    // new entry has to go in at the matching place.
    lowerPaneLogic = std::make_unique<zoza::window::LowerPane>(zoza::window::LowerPane::Context{
        .session = session,
        .preferences = preferences,
        .patchLibrary = patchLibrary,
        .multitrack = multitrack,
        .window = *this,
        .scoreView = *scorePage,
        .mixer = *mixer,
        .overview = *overview,
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .playbackScoreTick = [this] { return transport->playbackScoreTick(); },
        .cursor = [this] { return navigation->cursor(); },
        .selectTrack = [this](int track) { selectTrack(track); },
        .stopPlayback = [this] { transport->stopPlayback(); },
        .trackProperties = [this](bool instrument) { trackTools->trackProperties(instrument); },
        .commitChanges =
            [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                // The lambda owns its copy of the changes and moves it on, while the selection is
                // handed over as it is.
                commitPath->commitChanges(label, std::move(changes), after);
            },
        .pushUndoStep = [this](std::unique_ptr<ScoreEditCommand> step) { history.push(std::move(step)); },
        .pushMixerToPlayback = [this] { transport->pushMixerToPlayback(); },
        .pushMixerValues = [this](const std::vector<int>& tracks,
                                  const char* key) { transport->pushMixerValues(tracks, key); },
        .updateWindowTitle = [this] { documents->updateWindowTitle(); },
        .sendTransportMessages =
            [this](const std::vector<std::uint32_t>& messages) {
                // Addresses transportPlayer, whereas the preview callback below addresses
                // previewPlayer; the pane picks the player by the callback it calls.
                transport->transportPlayer.sendLiveMessages(messages);
            },
        .sendPreviewMessages =
            [this](const std::vector<std::uint32_t>& messages) {
                transport->previewPlayer.sendLiveMessages(messages);
            },
        .trackOutputDevice = [this](const zoza::Json& track) { return transport->trackOutputDevice(track); },
        .applyPianoRollView = [this](bool layoutChanged) { pianoRoll->applyPianoRollView(layoutChanged); },
        .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
        .refollowPlayhead = [this] { transport->refollowPlayhead(); },
    });
}
