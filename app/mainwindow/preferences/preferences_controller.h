#pragma once

// The preferences and the keyboard shortcuts: "Settings_Open", the
// preferences dialog with live apply and revert, "Settings_Shortcuts", the
// shortcuts editor on its own, and the writes of the settings record (which,
// while the dialog is open, keep the values applied live but not confirmed
// out of the file).

#include "command_registry.h"
#include "preferences.h"
#include "sequence.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

class QAction;
class QWidget;

namespace zoza::window {

class PreferencesController
{
public:
    struct Context
    {
        Preferences& preferences; // the window's record, which this changes
        const QString& settingsPath;
        const QHash<QString, QAction*>& actions; // their shortcuts
        QWidget* parent;                         // of the dialogs
        // The names of the MIDI output devices that can be chosen.
        std::function<QStringList()> outputDeviceNames;
        // The window brought to what changed between `old` and the record.
        std::function<void(const Preferences& old)> applyPreferences;
        // The chord panel waits while preferences are applied live.
        std::function<void()> holdChordPanel;
        std::function<void(std::size_t bytes)> setUndoLimit;
        std::function<bool()> playbackRunning;
        // Auditions go through the window's preview player.
        std::function<void(zoza::midi::Sequence sequence, int device)> playPreview;
        std::function<void()> stopPreview;
        std::function<int(const QString& deviceName)> outputDeviceId;
        // "Check for updates" in the dialog.
        std::function<void()> checkForUpdates;
        // The keys the window keeps for itself, by name: the shortcuts
        // editor refuses them for a command.
        std::function<QList<std::pair<QString, QKeySequence>>()> reservedKeys;
    };

    // Made right after the window read its record from the settings file.
    explicit PreferencesController(Context context);

    // "Settings_Open" at its step of the chain; "Settings_Shortcuts" is a
    // branch of the dialog commands, added through `addDialogCommand`.
    void registerCommands(CommandRegistry& registry,
                          const std::function<void(const QStringList& ids, CommandRun run)>& addDialogCommand);

    // "Settings_Open": Cancel returns the window (values and shortcuts) to
    // how it was, OK keeps the values the dialog wrote and re-applies the
    // undo budget.
    void showPreferences();
    // "Settings_Shortcuts".
    void showShortcuts();
    // Writes the keys of the settings record this window changed since it
    // last read or wrote them, and no other: another window's change of any
    // other key stays. While the preferences dialog is open only the keys
    // that changed since the last live apply are written.
    void savePreferences();
    // "Startup/CheckUpdates" was written elsewhere (the update dialog): the
    // record follows, so no later write of the record undoes it.
    void setCheckUpdatesSetting(bool checkUpdates);
    // Plays a quarter-note E on an output device, or one metronome click on
    // the device of port 1, through the preview player (not while playing).
    void auditionOutput(const QString& deviceName);
    void auditionClick(int note, int velocity);

private:
    void applyShortcuts(const QHash<QString, QKeySequence>& shortcuts);
    // Writes `changes` and, once written, remembers them as stored.
    void store(const QList<std::pair<QString, QVariant>>& changes);

    Context context;
    // The record's keys as this window last read or wrote them.
    QHash<QString, QVariant> stored;
    // While the preferences dialog is open: the record Cancel returns to,
    // and the record as the last live apply left it.
    std::optional<Preferences> snapshot;
    Preferences live;
};

} // namespace zoza::window
