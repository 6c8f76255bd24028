// The window's wiring of the view modes and appearance (view_modes/): the
// widgets and the window's state they work on, and the window's names for
// their functions.

#include "mainwindow.h"

#include "action_states.h"
#include "lower_pane.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "preferences_controller.h"
#include "score_pane_splitter.h"
#include "track_overview.h"
#include "transport.h"
#include "view_modes.h"

#include "score_area_widgets.h"

// Builds the view-mode component from the window's own parts and then lets it register its
// commands. The score page and scroll area are dereferenced here, so both must exist before this
// is called.
void MainWindow::setUpViewModes()
{
    // The callbacks capture the window and look up members such as `transport`, `navigation` and
    // `lowerPaneLogic` when they are called, not now. Those components may therefore be created
    // after this point, but must exist before a callback that uses them runs. Because the lambdas
    // hold `this`, the component must not call them after the window is gone. The initializers
    // have to follow the order in which Context declares its fields, so a new field goes in at its
    // declared place.
    viewModes = std::make_unique<zoza::window::ViewModes>(zoza::window::ViewModes::Context{
        .session = session,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .patchLibrary = patchLibrary,
        .window = *this,
        .baseStyleSheet = baseStyleSheet,
        .scoreView = *scorePage,
        .scrollArea = *scrollArea,
        .mixer = mixer,
        .overview = overview,
        .editorViews = editorViews,
        .zoomSelector = zoomSelector,
        .outputDevices = outputDevices,
        .actions = actions,
        .toolbars = toolbars,
        .multitrack = multitrack,
        .trackLabelGutter = [this]() -> QWidget* { return trackLabelGutter; },
        .fitTrackLabelGutterWidth = [this] { trackLabelGutter->updateWidth(); },
        .splitter = [this]() -> QSplitter* { return splitter; },
        .openMidiInput = [this] { openMidiInput(); },
        .hasPianoRoll = [this] { return hasPianoRoll(); },
        .applyPianoRollView = [this](bool layoutChanged) { pianoRoll->applyPianoRollView(layoutChanged); },
        .applyPianoRollPalette =
            [this](const QPalette& scrollBars) { pianoRoll->applyPianoRollPalette(scrollBars); },
        .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateToolButtonPadding = [this] { updateToolButtonPadding(); },
        .fitToolButtonWidths = [this] { transport->fitToolButtonWidths(); },
        .applyInterfaceSize = [this] { lowerPaneLogic->applyInterfaceSize(); },
        .updateTrackNumberColumn = [this] { lowerPaneLogic->updateTrackNumberColumn(); },
        .updateInstrumentColumn = [this](qint64 tick) { lowerPaneLogic->updateInstrumentColumn(tick); },
        .outputDeviceId = [this](const QString& deviceName) { return transport->outputDeviceId(deviceName); },
        .openPreviewOutput = [this](int device) { transport->openPreviewOutput(device); },
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .playbackScoreTick = [this] { return transport->playbackScoreTick(); },
        .refollowPlayhead = [this] { transport->refollowPlayhead(); },
        .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
        .scrollToTrackRow = [this] { navigation->scrollToTrackRow(); },
        .isActionChecked = [this](const QString& id) { return actionStates->isChecked(id); },
        .reportNotImplemented = [this](const QString& label) { reportNotImplemented(label); },
        .centerOnCursor = [this] { navigation->centerOnCursor(); },
        .savePreferences = [this] { preferencesController->savePreferences(); },
    });
    // Comes after the construction because the component registers the commands itself, into the
    // table the window's other commands use.
    viewModes->registerCommands(commands);
}

// Keeps a window-level entry point for changing the appearance, while the work is done by the view
// modes. It dereferences `viewModes`, so setUpViewModes must have run first.
void MainWindow::applyAppearance(bool dark)
{
    viewModes->applyAppearance(dark);
}
