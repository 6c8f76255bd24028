/*
 * Keeps the preferences record, the settings file and the window in step, and runs the preferences
 * and shortcuts dialogs. `stored` mirrors the values taken to be in the file, so a save writes
 * just the entries that differ from it. While the preferences dialog is open, `snapshot` holds the
 * state to return to on Cancel and `live` the values last applied. A save in that time compares
 * with `live` instead, which keeps unconfirmed values out of the file.
 */
#include "preferences_controller.h"

#include "command_chain.h"
#include "preferences_dialog.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "shortcuts_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace zoza::window {

namespace {

// The piano roll writes its zooms itself, once its sliders settle.
bool writtenByThePianoRoll(const QString& key)
{
    return key == QLatin1String("PianoRoll/HorizontalZoom") || key == QLatin1String("PianoRoll/VerticalZoom");
}

// A short sequence on the persistent player: setup events only.
zoza::midi::Sequence auditionSequence(long long endTick, std::vector<zoza::midi::Event> events)
{
    // Both tempo lists get the same single point, 120 at tick 0, so an audition does not depend on
    // the score's tempo.
    zoza::midi::Sequence sequence;
    sequence.baseTempoPoints = {zoza::midi::TempoPoint{0, 120}};
    sequence.tempoPoints = sequence.baseTempoPoints;
    sequence.endTick = endTick;
    sequence.events = std::move(events);
    return sequence;
}

} // namespace

PreferencesController::PreferencesController(Context context) : context(std::move(context))
{
    // `this->` is needed: the parameter has the same name as the member and has already been moved
    // from.
    for (const auto& [key, value] : this->context.preferences.entries())
        stored.insert(key, value);
}

void PreferencesController::registerCommands(
    CommandRegistry& registry,
    const std::function<void(const QStringList& ids, CommandRun run)>& addDialogCommand)
{
    addDialogCommand({QStringLiteral("Settings_Shortcuts")},
                     [this](const QString&, const QString&) { showShortcuts(); });
    registry.addCommand(StepPreferences, {QStringLiteral("Settings_Open")},
                        [this](const QString&, const QString&) { showPreferences(); });
}

// Changes the actions alone and writes nothing. Ids without an action are skipped.
void PreferencesController::applyShortcuts(const QHash<QString, QKeySequence>& shortcuts)
{
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        if (QAction* action = context.actions.value(it.key()))
            action->setShortcut(it.value());
}

void PreferencesController::showShortcuts()
{
    zoza::dialogs::Shortcuts dialog(context.actions, context.parent);
    if (context.reservedKeys)
        dialog.reservedKeys = context.reservedKeys();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The shortcuts take effect before the write and its result is ignored, so they hold for this
    // session even if the file can't be written. PortableText keeps the stored text the same on
    // each platform.
    applyShortcuts(dialog.pendingShortcuts);
    (void)writeSettings(context.settingsPath, [&dialog](IniSettings& settings) {
        for (auto it = dialog.pendingShortcuts.cbegin(); it != dialog.pendingShortcuts.cend(); ++it)
            settings.setValue(QStringLiteral("Shortcuts/") + it.key(),
                              it.value().toString(QKeySequence::PortableText));
    });
}

void PreferencesController::store(const QList<std::pair<QString, QVariant>>& changes)
{
    if (changes.isEmpty())
        return;
    if (!writeSettings(context.settingsPath,
                       [&changes](IniSettings& settings) { Preferences::writeChanges(settings, changes); }))
        return; // the keys stay changed, and the next write tries them again
    for (const auto& [key, value] : changes)
        stored.insert(key, value);
}

void PreferencesController::savePreferences()
{
    Preferences& preferences = context.preferences;
    // With the dialog closed, the record is compared with `stored`. A key missing there yields an
    // invalid QVariant, which differs from a real value, so the key is written.
    if (!snapshot) {
        QList<std::pair<QString, QVariant>> changes;
        for (const auto& entry : preferences.entries())
            if (!writtenByThePianoRoll(entry.first) && stored.value(entry.first) != entry.second)
                changes.append(entry);
        store(changes);
        return;
    }
    // The preferences are open and the record holds values applied live but
    // not confirmed: write only what the caller changed (the window's own
    // settings, such as the last file), and let Cancel keep that change.
    store(preferences.changesFrom(live));
    // Moving `live` forward keeps the next save from seeing the same change again.
    live = preferences;
    snapshot->keepWindowFields(preferences);
}

// Writes no file: the value is entered in `stored` as if already saved. With the dialog open, both
// copies need it too, or Cancel would bring back the old value and a save would count it as a
// change.
void PreferencesController::setCheckUpdatesSetting(bool checkUpdates)
{
    context.preferences.checkUpdates = checkUpdates;
    stored.insert(QStringLiteral("Startup/CheckUpdates"), checkUpdates);
    if (snapshot) {
        snapshot->checkUpdates = checkUpdates;
        live.checkUpdates = checkUpdates;
    }
}

void PreferencesController::showPreferences()
{
    Preferences& preferences = context.preferences;
    // The file's value wins over the record's here, and `stored` follows so that the next save
    // sees no difference.
    preferences.checkUpdates = Preferences::load(context.settingsPath).checkUpdates;
    stored.insert(QStringLiteral("Startup/CheckUpdates"), preferences.checkUpdates);

    QHash<QString, QKeySequence> shortcutSnapshot;
    for (auto it = context.actions.cbegin(); it != context.actions.cend(); ++it)
        shortcutSnapshot.insert(it.key(), it.value()->shortcut());

    PreferencesDialog dialog(preferences, context.settingsPath, context.outputDeviceNames(), assetsPath(),
                             context.parent);
    dialog.addShortcuts(context.actions);
    if (dialog.shortcuts && context.reservedKeys)
        dialog.shortcuts->reservedKeys = context.reservedKeys();
    // From here until `openState` is destroyed, savePreferences works in its open-dialog mode.
    snapshot = preferences;
    live = preferences;
    // Clears the snapshot on each way out, exceptions included. A snapshot left behind would keep
    // later saves from comparing with `stored`.
    struct OpenState {
        PreferencesController* controller;
        ~OpenState() { controller->snapshot.reset(); }
    } openState{this};

    dialog.onCheckForUpdates = [this] { context.checkForUpdates(); };
    // The window's own fields are taken back from `old`, as they may have changed since the dialog
    // copied the record. `live` must be set before anything below can trigger a save, or the
    // unconfirmed values would be written.
    dialog.onApply = [this, &dialog, &preferences] {
        const Preferences old = preferences;
        preferences = dialog.editedPreferences;
        preferences.keepWindowFields(old);
        live = preferences;
        context.holdChordPanel();
        if (dialog.shortcuts)
            applyShortcuts(dialog.shortcuts->pendingShortcuts);
        context.applyPreferences(old);
    };
    // Returns to the state at opening, not to the last Apply, so several applies are undone at
    // once. applyPreferences receives the record being left, to compare against.
    dialog.onRevert = [this, &shortcutSnapshot, &preferences] {
        const Preferences current = preferences;
        preferences = *snapshot;
        live = preferences;
        context.holdChordPanel();
        applyShortcuts(shortcutSnapshot);
        context.applyPreferences(current);
    };
    dialog.onListenDevice = [this](const QString& device) { auditionOutput(device); };
    dialog.onListenMetronome = [this](int note, int velocity) { auditionClick(note, velocity); };

    if (context.playbackRunning()) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(QLatin1String("AudioSample"))) {
                button->setEnabled(false);
                button->setToolTip(QStringLiteral("Stop playback to audition this MIDI output."));
            }
        }
    }

    if (dialog.exec() == QDialog::Accepted) {
        // Entered in `stored` so that the next save does not write these entries again.
        for (const auto& [key, value] : dialog.savedChanges)
            stored.insert(key, value);
        const Preferences old = preferences;
        preferences = dialog.editedPreferences;
        preferences.keepWindowFields(old);
        // The limit is kept within 1 to 2048 MiB: 0 becomes 1 MiB, or 1048576 bytes. The product
        // is computed in size_t because 2048 MiB is 2147483648 bytes, one more than a 32-bit int
        // can hold.
        const std::size_t mebibytes = std::size_t(std::clamp(preferences.undoCacheMiB, 1, 2048));
        context.setUndoLimit(mebibytes * 1024 * 1024);
        if (dialog.shortcuts)
            applyShortcuts(dialog.shortcuts->pendingShortcuts);
        context.applyPreferences(old);
    }
    // Ends an audition that may still be sounding when the dialog closes.
    if (!context.playbackRunning())
        context.stopPreview();
}

void PreferencesController::auditionOutput(const QString& deviceName)
{
    if (context.playbackRunning())
        return;
    using zoza::midi::shortMessage;
    // Selects program 24 on the first MIDI channel, then holds note 64 from tick 0 to 960. The
    // program change comes first so that the note sounds with it.
    context.playPreview(auditionSequence(960, {{0, shortMessage(0xC0, 24, 0), 0, -1},
                                               {0, shortMessage(0x90, 64, 95), 1, -1},
                                               {960, shortMessage(0x80, 64, 0), 2, -1}}),
                        context.outputDeviceId(deviceName));
}

void PreferencesController::auditionClick(int note, int velocity)
{
    if (context.playbackRunning())
        return;
    using zoza::midi::shortMessage;
    // Status bytes 0x99 and 0x89 address MIDI channel 10, the General MIDI percussion channel. The
    // mask keeps data bytes within 7 bits by wrapping, not clamping: 130 becomes 2. The device
    // comes from the record, so one picked in the dialog is not used until applied.
    context.playPreview(auditionSequence(240, {{0, shortMessage(0x99, note & 0x7F, velocity & 0x7F), 0, -1},
                                               {240, shortMessage(0x89, note & 0x7F, 0), 1, -1}}),
                        context.outputDeviceId(context.preferences.playbackDevice));
}

} // namespace zoza::window
