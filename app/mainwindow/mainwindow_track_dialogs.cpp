// The window's wiring of track insertion, track properties and the tool and
// range dialogs (track_tools/).

#include "mainwindow.h"

#include "action_states.h"
#include "commit_path.h"
#include "dialog_commands.h"
#include "editing_commands.h"
#include "information_panel.h"
#include "instrument_views.h"
#include "lower_pane.h"
#include "navigation.h"
#include "status_bar.h"
#include "track_tools.h"
#include "transport.h"

#include "score_page.h"

#include <QComboBox>
#include <QTableWidget>

// Connects track insertion, track properties and the mixer to the window. The track controller
// gets its cursor, selection and playback through callbacks and returns its edits by one of three
// commit routes: a whole document, single changes, or a change to the track list. The callbacks
// look up their targets when called, so the other controllers only have to exist by then. This
// setup has to run before the commands are registered, because registration goes through the
// controller it creates.
void MainWindow::setUpTrackTools()
{
    trackTools = std::make_unique<zoza::window::TrackTools>(zoza::window::TrackTools::Context{
        .session = session,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .patchLibrary = patchLibrary,
        .parent = this,
        .addDialogCommand =
            [this](const QStringList& ids, CommandRun run) {
                dialogCommands->chain.addDialogCommand(ids, std::move(run));
            },
        .cursor = [this] { return navigation->cursor(); },
        .dialogSelection = [this] { return dialogCommands->chain.dialogSelection(); },
        .dialogWorkingDocument =
            [this](const QString& id) { return dialogCommands->chain.dialogWorkingDocument(id); },
        .rangeSelection = [this] { return editingCommands->rangeSelection(); },
        .clearRangeSelection = [this] { editingCommands->clearRangeSelection(); },
        .keyboardScale =
            [this] {
                // Read at each call, so a dialog gets the scale that is current when it asks, not
                // the one at setup.
                return std::pair{instruments->keyboardScaleRoot, instruments->keyboardScaleType};
            },
        .stopPlayback = [this] { transport->stopPlayback(); },
        .outputChosen = [this] { return outputDevices && outputDevices->currentIndex() >= 0; },
        .trackOutputDevice = [this](const zoza::Json& track) { return transport->trackOutputDevice(track); },
        .playPreview = [this](zoza::midi::Sequence sequence,
                              int device) { transport->playPreview(std::move(sequence), device); },
        .stopPreview = [this] { transport->previewPlayer.stop(); },
        .commitDocument =
            [this](const QString& label, zoza::Json document, Selection after) {
                commitPath->commitDocument(label, std::move(document), after);
            },
        .commitChanges =
            [this](const QString& label, zoza::editing::ScoreChanges changes, Selection after) {
                commitPath->commitChanges(label, std::move(changes), after);
            },
        .commitTrackList =
            [this](const QString& label, zoza::editing::TrackListChange change, Selection after) {
                // Adding, removing or reordering tracks has its own route because it changes the
                // list itself; like the other two routes it takes the label and the selection to
                // show afterwards.
                commitPath->commitTrackList(label, std::move(change), after);
            },
        .relayoutScore = [this] { scorePage->relayout(false); },
        .showTrackName =
            [this](const QString& name) {
                // Panel 4 is the track panel made by createStatusBar, and the pointer is null
                // until then. The text is set directly, so a new name can be shown without
                // refreshing the whole status bar.
                if (InformationPanel* panel = statusPanels[4]) {
                    panel->setText(name);
                    panel->setToolTip(panel->text());
                    // Has to follow setText, since the width is fitted to the new text.
                    zoza::window::StatusBar::fitPanelWidth(panel);
                }
            },
        .syncActionStates = [this] { actionStates->sync(0); },
    });
}

void MainWindow::registerTrackInsertCommand()
{
    // Enters the track commands in the window's command table; the mixer connections below are
    // extra and are left out if there is no mixer.
    trackTools->registerTrackCommands(commands);
    // A double click on a mixer row edits that track, its port, channels or
    // instrument by column; the first column's buttons show or hide tracks
    // in the multitrack view.
    if (mixer) {
        // The handler is looked up at the time of the click, so the lower pane may be created
        // after this connection is made.
        QObject::connect(mixer, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
            lowerPaneLogic->onMixerCellDoubleClicked(row, column);
        });
        // Qt emits itemChanged for changes made by code as well as by the user, so filling the
        // table also reaches the handler unless signals are blocked meanwhile.
        QObject::connect(mixer, &QTableWidget::itemChanged, this,
                         [this](QTableWidgetItem* item) { lowerPaneLogic->onMixerItemChanged(item); });
    }
}
