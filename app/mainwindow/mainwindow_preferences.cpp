// The window's wiring of the preferences and shortcuts (preferences/), and
// the live apply: the parts of the window a changed preference touches.

#include "mainwindow.h"

#include "lower_pane.h"
#include "piano_roll_host.h"
#include "preferences_controller.h"
#include "status_bar.h"
#include "transport.h"
#include "view_modes.h"

#include "patch_library.h"
#include "score_page.h"
#include "settings_paths.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QShortcut>
#include <QTableWidget>

#include <algorithm>

namespace {

bool sameFonts(const Preferences& a, const Preferences& b)
{
    return a.fonts == b.fonts;
}

} // namespace

// Creates the controller and hands it the window's preferences along with callbacks into the
// transport, undo history and status bar. A change comes back through applyPreferences with the
// previous values, which are compared there with the current ones.
void MainWindow::createPreferencesController()
{
    preferencesController =
        std::make_unique<zoza::window::PreferencesController>(zoza::window::PreferencesController::Context{
            .preferences = preferences,
            .settingsPath = settingsPath,
            .actions = actions,
            .parent = this,
            .outputDeviceNames =
                [this] {
                    QStringList names;
                    // A missing combo box gives an empty list. Entries with negative data are left
                    // out: items holding -1, 0 and 1 give the names of the last two.
                    for (int i = 0; outputDevices && i < outputDevices->count(); ++i)
                        if (outputDevices->itemData(i).toInt() >= 0)
                            names.append(outputDevices->itemText(i));
                    return names;
                },
            .applyPreferences = [this](const Preferences& old) { applyPreferences(old); },
            .holdChordPanel =
                [this] {
                    if (statusInfo)
                        statusInfo->holdChord();
                },
            .setUndoLimit = [this](std::size_t bytes) { history.setLimit(bytes); },
            .playbackRunning = [this] { return transport->playbackRunning(); },
            .playPreview = [this](zoza::midi::Sequence sequence,
                                  int device) { transport->playPreview(std::move(sequence), device); },
            .stopPreview = [this] { transport->previewPlayer.stop(); },
            .outputDeviceId =
                [this](const QString& deviceName) { return transport->outputDeviceId(deviceName); },
            .checkForUpdates =
                [this] {
                    if (updateCheckCallback)
                        updateCheckCallback(true);
                },
            .reservedKeys =
                [this] {
                    QList<std::pair<QString, QKeySequence>> keys;
                    // Each key of the delete action is paired with the explanation of why it is
                    // taken; without the action the list stays empty.
                    if (deleteSelectedNotes)
                        for (const QKeySequence& key : deleteSelectedNotes->keys())
                            keys.append(
                                {QStringLiteral("Delete and Backspace belong to deleting the selection"),
                                 key});
                    return keys;
                },
        });
}

// Expects the preferences member to hold the new values already and the argument the earlier ones.
// Comparing them field by field limits the work to the parts a change affects, since reopening
// devices or rebuilding views for an unrelated change would disturb the window.
void MainWindow::applyPreferences(const Preferences& old)
{
    const Preferences& now = preferences;
    // A failed preview output may work on the next try once its choice changed.
    if (old.previewNotes != now.previewNotes || old.playbackDevice != now.playbackDevice ||
        old.portDevices != now.portDevices)
        transport->forgetPreviewFailures();
    // One difference in this list is enough for the view mode to be applied again, for example a
    // zoom change from 100 to 110. A preference that alters how the views are laid out or drawn as
    // a whole belongs here.
    const bool fullRefresh =
        !sameFonts(old, now) || old.appearance != now.appearance || old.layout != now.layout ||
        old.zoom != now.zoom || old.noteSpacing != now.noteSpacing ||
        old.progressiveScaling != now.progressiveScaling || old.iconSize != now.iconSize ||
        old.timelineSize != now.timelineSize || old.paperColor != now.paperColor ||
        old.textColor != now.textColor || old.staffColor != now.staffColor ||
        old.playheadColor != now.playheadColor || old.playheadThickness != now.playheadThickness ||
        old.fixedTransposition != now.fixedTransposition ||
        old.hideStandardNotation != now.hideStandardNotation || old.hideTab != now.hideTab ||
        old.transpositionSemitones != now.transpositionSemitones ||
        old.showHorizontalSidebar != now.showHorizontalSidebar;
    if (fullRefresh) {
        viewModes->applyViewMode();
        updateInstrumentViews();
        return;
    }

    // The roll's settings matter just while its view exists, so the comparisons are skipped
    // without one.
    if (hasPianoRoll()) {
        const bool wheels = old.alternateTrackOpacity != now.alternateTrackOpacity ||
                            old.horizontalZoomWheel != now.horizontalZoomWheel ||
                            old.verticalZoomWheel != now.verticalZoomWheel ||
                            old.horizontalScrollWheel != now.horizontalScrollWheel ||
                            old.verticalScrollWheel != now.verticalScrollWheel ||
                            old.invertHorizontalScroll != now.invertHorizontalScroll ||
                            old.invertVerticalScroll != now.invertVerticalScroll ||
                            old.invertHorizontalZoom != now.invertHorizontalZoom ||
                            old.invertVerticalZoom != now.invertVerticalZoom ||
                            old.pianoRollHorizontalZoom != now.pianoRollHorizontalZoom ||
                            old.pianoRollVerticalZoom != now.pianoRollVerticalZoom;
        const bool stripes = old.keyStripeOpacity != now.keyStripeOpacity ||
                             old.scaleStripeOpacity != now.scaleStripeOpacity ||
                             old.keyStripeColor != now.keyStripeColor ||
                             old.scaleStripeColor != now.scaleStripeColor;
        // Both groups lead to the same call. It passes false for a changed layout, because layout
        // changes are covered by the refresh above.
        if (wheels || stripes)
            pianoRoll->applyPianoRollView(false);
    }
    if (old.showDynamics != now.showDynamics) {
        // The page keeps its own flag, which must be set before the repaint is requested.
        scorePage->showDynamics = now.showDynamics;
        scorePage->update();
    }
    // The input is opened again for a change in any of the four settings, including when it is
    // switched off, so openMidiInput is the one place that acts on them.
    if (old.midiInputEnabled != now.midiInputEnabled || old.midiInputDevice != now.midiInputDevice ||
        old.midiInputSensitivity != now.midiInputSensitivity ||
        old.midiInputChannels != now.midiInputChannels)
        openMidiInput();
    if (old.playbackDevice != now.playbackDevice && outputDevices) {
        // Keeps the combo box from emitting its change signals while the selection is adjusted in
        // code; the block ends with this scope.
        const QSignalBlocker blocker(outputDevices);
        // The name "@none" maps to -1 without asking the transport; any other name is resolved to
        // its device id there.
        const int wanted =
            now.playbackDevice == QLatin1String("@none") ? -1 : transport->outputDeviceId(now.playbackDevice);
        // findData gives -1 when no entry holds the wanted id, and the first entry is then
        // selected. With entries holding -1, 0 and 1, a wanted 1 selects index 2 and a wanted 5
        // selects index 0.
        const int index = outputDevices->findData(wanted, Qt::UserRole, Qt::MatchExactly);
        outputDevices->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (old.patches != now.patches) {
        // The library is replaced before the mixer is refreshed, so the column update below runs
        // with the new one in place.
        patchLibrary = std::make_shared<PatchLibrary>(assetsPath(), settingsPath);
        if (score && mixer) {
            // Clears the value each row holds under this role in column 7, so that nothing stored
            // before the library changed remains when the column is updated. Cells without an item
            // are skipped.
            for (int row = 0; row < mixer->rowCount(); ++row)
                if (QTableWidgetItem* item = mixer->item(row, 7))
                    item->setData(Qt::UserRole + 30, QVariant());
            // The instruments are shown for one point in the score: the playback position while
            // playing, otherwise the cursor's.
            lowerPaneLogic->updateInstrumentColumn(
                transport->playbackRunning() ? transport->playbackScoreTick() : scorePage->cursorTick());
        }
    }
    // Opens the output just on the change from off to on, and not during playback. A current index
    // of -1 means the combo box has no entry selected, and then nothing is opened; the device
    // itself comes from the preference, not from that entry.
    if (!old.previewNotes && now.previewNotes && !transport->playbackRunning() && outputDevices &&
        outputDevices->currentIndex() >= 0)
        transport->openPreviewOutput(transport->outputDeviceId(now.playbackDevice));
    updateInstrumentViews();
}
