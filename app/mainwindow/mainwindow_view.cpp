// The window's wiring of the view modes and appearance (view_modes/): the
// widgets and the window's state they work on, and the window's names for
// their functions.

#include "mainwindow.h"

#include "score_area_widgets.h"
#include "score_pane_splitter.h"
#include "track_overview.h"
#include "transport.h"
#include "view_modes.h"

void MainWindow::setUpViewModes()
{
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
        .applyPianoRollView = [this](bool layoutChanged) { applyPianoRollView(layoutChanged); },
        .applyPianoRollPalette = [this](const QPalette& scrollBars) { applyPianoRollPalette(scrollBars); },
        .restoreEditorFocus = [this] { restoreEditorFocus(); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateToolButtonPadding = [this] { updateToolButtonPadding(); },
        .fitToolButtonWidths = [this] { fitToolButtonWidths(); },
        .applyInterfaceSize = [this] { applyInterfaceSize(); },
        .updateTrackNumberColumn = [this] { updateTrackNumberColumn(); },
        .updateInstrumentColumn = [this](qint64 tick) { updateInstrumentColumn(tick); },
        .outputDeviceId = [this](const QString& deviceName) { return outputDeviceId(deviceName); },
        .openPreviewOutput = [this](int device) { openPreviewOutput(device); },
        .playbackRunning = [this] { return playbackRunning(); },
        .playbackScoreTick = [this] { return playbackScoreTick(); },
        .refollowPlayhead = [this] { transport->refollowPlayhead(); },
        .followCursor = [this](bool ensureVisible) { followCursor(ensureVisible); },
        .scrollToTrackRow = [this] { scrollToTrackRow(); },
        .isActionChecked = [this](const QString& id) { return isActionChecked(id); },
        .reportNotImplemented = [this](const QString& label) { reportNotImplemented(label); },
        .centerOnCursor = [this] { centerOnCursor(); },
        .savePreferences = [this] { savePreferences(); },
    });
    viewModes->registerCommands(commands);
}

void MainWindow::applyViewMode()
{
    viewModes->applyViewMode();
}

void MainWindow::applyAppearance(bool dark)
{
    viewModes->applyAppearance(dark);
}

void MainWindow::setMultitrack(bool on, bool refresh)
{
    viewModes->setMultitrack(on, refresh);
}

void MainWindow::updateTrackLabelGutter()
{
    viewModes->updateTrackLabelGutter();
}

void MainWindow::updateNotationToggleTexts()
{
    viewModes->updateNotationToggleTexts();
}
