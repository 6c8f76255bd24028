// The preferences and the keyboard shortcuts: the "Settings_Open" command
// with its live apply and revert, the standalone "Settings_Shortcuts" editor,
// and the writes of the settings record while the preferences are open.

#include "mainwindow.h"

#include "patch_library.h"
#include "preferences_dialog.h"
#include "score_page.h"
#include "settings_paths.h"
#include "shortcuts_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTableWidget>

#include <algorithm>

namespace {

bool sameFonts(const Preferences& a, const Preferences& b)
{
    return a.fonts == b.fonts;
}

// A short sequence on the persistent player: setup events only.
zoza::midi::Sequence auditionSequence(long long endTick, std::vector<zoza::midi::Event> events)
{
    zoza::midi::Sequence sequence;
    sequence.baseTempoPoints = {zoza::midi::TempoPoint{0, 120}};
    sequence.tempoPoints = sequence.baseTempoPoints;
    sequence.endTick = endTick;
    sequence.events = std::move(events);
    return sequence;
}

} // namespace

void MainWindow::registerShortcutsCommand()
{
    addDialogCommand({QStringLiteral("Settings_Shortcuts")}, [this](const QString&, const QString&) { showShortcuts(); });
    addCommand(StepPreferences, {QStringLiteral("Settings_Open")},
               [this](const QString&, const QString&) { showPreferences(); });
}

void MainWindow::applyShortcuts(const QHash<QString, QKeySequence>& shortcuts)
{
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        if (QAction* action = actions.value(it.key()))
            action->setShortcut(it.value());
}

void MainWindow::showShortcuts()
{
    zoza::dialogs::Shortcuts dialog(actions, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    applyShortcuts(dialog.pendingShortcuts);
    QSettings settings(settingsPath, QSettings::IniFormat);
    for (auto it = dialog.pendingShortcuts.cbegin(); it != dialog.pendingShortcuts.cend(); ++it)
        settings.setValue(QStringLiteral("Shortcuts/") + it.key(), it.value().toString(QKeySequence::PortableText));
}

void MainWindow::savePreferences()
{
    if (!preferencesSnapshot) {
        preferences.save(settingsPath);
        return;
    }
    // The preferences are open and the record holds values applied live but
    // not confirmed: write only what the caller changed (the window's own
    // settings, such as the last file), and let Cancel keep that change.
    preferences.saveChanges(settingsPath, preferencesLive);
    preferencesLive = preferences;
    preferencesSnapshot->keepWindowFields(preferences);
}

void MainWindow::setCheckUpdatesSetting(bool checkUpdates)
{
    preferences.checkUpdates = checkUpdates;
    if (preferencesSnapshot) {
        preferencesSnapshot->checkUpdates = checkUpdates;
        preferencesLive.checkUpdates = checkUpdates;
    }
}

void MainWindow::showPreferences()
{
    preferences.checkUpdates = Preferences::load(settingsPath).checkUpdates;

    QHash<QString, QKeySequence> shortcutSnapshot;
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        shortcutSnapshot.insert(it.key(), it.value()->shortcut());

    QList<QString> deviceNames;
    for (int i = 0; i < outputDevices->count(); ++i)
        if (outputDevices->itemData(i).toInt() >= 0)
            deviceNames.append(outputDevices->itemText(i));

    PreferencesDialog dialog(preferences, settingsPath, deviceNames, assetsPath(), this);
    dialog.addShortcuts(actions);
    preferencesSnapshot = preferences;
    preferencesLive = preferences;
    struct OpenState {
        MainWindow* window;
        ~OpenState() { window->preferencesSnapshot.reset(); }
    } openState{this};

    dialog.onCheckForUpdates = [this] {
        if (updateCheckCallback)
            updateCheckCallback(true);
    };
    dialog.onApply = [this, &dialog] {
        const Preferences old = preferences;
        preferences = dialog.editedPreferences;
        preferences.keepWindowFields(old);
        preferencesLive = preferences;
        if (chordTimer)
            chordTimer->stop();
        if (dialog.shortcuts)
            applyShortcuts(dialog.shortcuts->pendingShortcuts);
        applyPreferences(old);
    };
    dialog.onRevert = [this, &shortcutSnapshot] {
        const Preferences current = preferences;
        preferences = *preferencesSnapshot;
        preferencesLive = preferences;
        if (chordTimer)
            chordTimer->stop();
        applyShortcuts(shortcutSnapshot);
        applyPreferences(current);
    };
    dialog.onListenDevice = [this](const QString& device) { auditionOutput(device); };
    dialog.onListenMetronome = [this](int note, int velocity) { auditionClick(note, velocity); };

    if (playbackRunning()) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(QLatin1String("AudioSample"))) {
                button->setEnabled(false);
                button->setToolTip(QStringLiteral("Stop playback to audition this MIDI output."));
            }
        }
    }

    if (dialog.exec() == QDialog::Accepted) {
        const Preferences old = preferences;
        preferences = dialog.editedPreferences;
        preferences.keepWindowFields(old);
        const std::size_t mebibytes = std::size_t(std::clamp(preferences.undoCacheMiB, 1, 2048));
        history.setLimit(mebibytes * 1024 * 1024);
        if (dialog.shortcuts)
            applyShortcuts(dialog.shortcuts->pendingShortcuts);
        applyPreferences(old);
    }
    if (!playbackRunning())
        previewPlayer.stop();
}

void MainWindow::auditionOutput(const QString& deviceName)
{
    if (playbackRunning())
        return;
    using zoza::midi::shortMessage;
    playPreview(auditionSequence(960, {{0, shortMessage(0xC0, 24, 0), 0, -1},
                                       {0, shortMessage(0x90, 64, 95), 1, -1},
                                       {960, shortMessage(0x80, 64, 0), 2, -1}}),
                outputDeviceId(deviceName));
}

void MainWindow::auditionClick(int note, int velocity)
{
    if (playbackRunning())
        return;
    using zoza::midi::shortMessage;
    playPreview(auditionSequence(240, {{0, shortMessage(0x99, note & 0x7F, velocity & 0x7F), 0, -1},
                                       {240, shortMessage(0x89, note & 0x7F, 0), 1, -1}}),
                outputDeviceId(preferences.playbackDevice));
}

void MainWindow::applyPreferences(const Preferences& old)
{
    const Preferences& now = preferences;
    // A failed preview output may work on the next try once its choice changed.
    if (old.previewNotes != now.previewNotes || old.playbackDevice != now.playbackDevice ||
        old.portDevices != now.portDevices)
        forgetPreviewFailures();
    const bool fullRefresh =
        !sameFonts(old, now) || old.appearance != now.appearance || old.layout != now.layout || old.zoom != now.zoom ||
        old.noteSpacing != now.noteSpacing || old.progressiveScaling != now.progressiveScaling ||
        old.iconSize != now.iconSize || old.timelineSize != now.timelineSize || old.paperColor != now.paperColor ||
        old.textColor != now.textColor || old.staffColor != now.staffColor || old.playheadColor != now.playheadColor ||
        old.playheadThickness != now.playheadThickness || old.fixedTransposition != now.fixedTransposition ||
        old.hideStandardNotation != now.hideStandardNotation || old.hideTab != now.hideTab ||
        old.transpositionSemitones != now.transpositionSemitones ||
        old.showHorizontalSidebar != now.showHorizontalSidebar;
    if (fullRefresh) {
        applyViewMode();
        updateInstrumentViews();
        return;
    }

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
                             old.keyStripeColor != now.keyStripeColor || old.scaleStripeColor != now.scaleStripeColor;
        if (wheels || stripes)
            applyPianoRollView(false);
    }
    if (old.showDynamics != now.showDynamics) {
        scorePage->showDynamics = now.showDynamics;
        scorePage->update();
    }
    if (old.midiInputEnabled != now.midiInputEnabled || old.midiInputDevice != now.midiInputDevice ||
        old.midiInputSensitivity != now.midiInputSensitivity || old.midiInputChannels != now.midiInputChannels)
        openMidiInput();
    if (old.playbackDevice != now.playbackDevice && outputDevices) {
        const QSignalBlocker blocker(outputDevices);
        const int wanted = now.playbackDevice == QLatin1String("@none") ? -1 : outputDeviceId(now.playbackDevice);
        const int index = outputDevices->findData(wanted, Qt::UserRole, Qt::MatchExactly);
        outputDevices->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (old.patches != now.patches) {
        patchLibrary = std::make_shared<PatchLibrary>(assetsPath(), settingsPath);
        if (score && mixer) {
            for (int row = 0; row < mixer->rowCount(); ++row)
                if (QTableWidgetItem* item = mixer->item(row, 7))
                    item->setData(Qt::UserRole + 30, QVariant());
            updateInstrumentColumn(playbackRunning() ? playbackScoreTick() : scorePage->cursorTick());
        }
    }
    if (!old.previewNotes && now.previewNotes && !playbackRunning() && outputDevices &&
        outputDevices->currentIndex() >= 0)
        openPreviewOutput(outputDeviceId(now.playbackDevice));
    updateInstrumentViews();
}
