// "Settings_Open" and "Settings_Shortcuts" in the window: live apply and
// revert of each page, OK with the undo budget, and the settings file while
// the preferences are open.

#include "window_fixture.h"

#include "support/running_copy.h"

#include "preferences_controller.h"

#include "preferences_dialog.h"
#include "shell_window.h"
#include "shortcuts_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Opens the preferences and shortcuts dialogs through the window's own commands and compares three
// places: what the window shows, its preferences in memory, and the settings file. The fixture's
// helper runs a callback while the dialog is modal; the callback edits widgets found by object
// name and must close the dialog itself. Checks inside the callback see the live state, checks
// after it the state that Cancel or OK left. The last two tests work with separate processes on
// one settings file, because they need a window that read its settings before another one wrote.
class PreferencesCommand : public WindowTest, public ::testing::Test {
  protected:
    // Runs a command whose dialog `T` is handed to `work` once it is shown.
    template <typename T>
    bool runWith(MainWindow& window, const QString& id, const std::function<void(T&)>& work)
    {
        // Tells whether a dialog of type T came up. It also keeps the callback to one run: a
        // callback that waits for a signal spins the event loop, and the timer would otherwise
        // enter it again on the same dialog.
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget()); dialog && !ran) {
                // Set before the call, not after it, since the timer can fire again while the
                // callback is still running.
                ran = true;
                work(*dialog);
            }
        });
        // The timer has to run before the command is dispatched: the dispatch does not return
        // until the dialog closes, so the dialog's own event loop is what delivers the ticks.
        poll.start(5);
        window.dispatchCommand(id, QString());
        return ran;
    }
};

// Looks a child widget up by type and object name. A missing one is recorded as a failure under
// that name and null is returned; the ASSERT macros cannot be used here, as they need a function
// returning void.
template <typename T> T* find(QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Runs one change per table row through the same three readings: before the dialog, after the
// change with the dialog still open, and after Cancel. A new setting needs only a row whose change
// differs from the value a fresh window starts with.
TEST_F(PreferencesCommand, EachPageAppliesLiveAndCancelReverts)
{
    auto window = makeWindow();
    // The probes capture this plain pointer; the window outlives the table, so it stays valid for
    // every row.
    MainWindow* w = window.get();
    struct Case {
        const char* name;
        std::function<void(QWidget&)> change;
        std::function<QVariant()> probe; // what the window shows or keeps
    };
    // Probes read the effect where there is one, such as the page's zoom or the palette's
    // lightness, and otherwise the preferences record. Toggles differ from any starting value; the
    // fixed values, such as 150% or F9, must differ from the defaults.
    const Case cases[] = {
        {"General", [](QWidget& d) { find<QCheckBox>(d, "ReopenLastFile")->toggle(); },
         [w] { return QVariant(w->preferences.reopenLastFile); }},
        {"Appearance", [](QWidget& d) { find<QRadioButton>(d, "Appearance_1")->setChecked(true); },
         [w] { return QVariant(w->palette().color(QPalette::Window).lightness() < 128); }},
        {"Fonts", [](QWidget& d) { find<QSpinBox>(d, "FontSizeTitle")->setValue(20); },
         [] { return QVariant(zoza::theme::scoreFontSettings()[0].size); }},
        {"Score zoom", [](QWidget& d) { find<QComboBox>(d, "Zoom")->setCurrentText("150%"); },
         [w] { return QVariant(w->scorePage->zoom); }},
        {"Score dynamics", [](QWidget& d) { find<QCheckBox>(d, "ShowDynamicNotes")->toggle(); },
         [w] { return QVariant(w->scorePage->showDynamics); }},
        {"Autoscroll", [](QWidget& d) { find<QCheckBox>(d, "FollowPlayback")->toggle(); },
         [w] { return QVariant(w->preferences.followPlayback); }},
        {"Colors and playhead",
         [](QWidget& d) { find<QComboBox>(d, "PlayheadThickness")->setCurrentIndex(3); },
         [w] { return QVariant(w->scorePage->playheadThickness); }},
        {"Audio", [](QWidget& d) { find<QCheckBox>(d, "PreviewNotes")->toggle(); },
         [w] { return QVariant(w->preferences.previewNotes); }},
        {"MIDI Inputs", [](QWidget& d) { find<QSpinBox>(d, "MidiInputSensitivity")->setValue(120); },
         [w] { return QVariant(w->preferences.midiInputSensitivity); }},
        {"Metronome", [](QWidget& d) { find<QSpinBox>(d, "MetronomeNote1")->setValue(60); },
         [w] { return QVariant(w->preferences.metronomeNotes[1]); }},
        {"Piano Roll", [](QWidget& d) { find<QSpinBox>(d, "PianoRollAlternateOpacity")->setValue(70); },
         [w] { return QVariant(w->preferences.alternateTrackOpacity); }},
        {"Mouse wheel", [](QWidget& d) { find<QCheckBox>(d, "PianoRollInvertVerticalZoom")->toggle(); },
         [w] { return QVariant(w->preferences.invertVerticalZoom); }},
        {"Shortcuts",
         [](QWidget& d) {
             // Shortcut editors are named "Shortcut_" followed by the command's id, the same id
             // that keys the window's actions.
             find<QKeySequenceEdit>(d, "Shortcut_File_Open")->setKeySequence(QKeySequence("F9"));
         },
         [w] { return QVariant(w->actions.value("File_Open")->shortcut().toString()); }},
    };
    // All rows share one window, so a change that Cancel failed to revert would also become the
    // starting value of later rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant before = c.probe();
        QVariant during;
        ASSERT_TRUE(runWith<PreferencesDialog>(*w, "Settings_Open", [&](PreferencesDialog& dialog) {
            c.change(dialog);
            // Read before the dialog is rejected, the only moment when the live value can be seen.
            during = c.probe();
            dialog.reject();
        }));
        // Guards the next check: a change that did nothing would otherwise count as reverted.
        EXPECT_NE(during, before) << "applied live";
        EXPECT_EQ(c.probe(), before) << "reverted by Cancel";
    }
    // The zoom row did change the zoom live, so a write made by the live apply or by Cancel would
    // have left this key behind.
    EXPECT_FALSE(QSettings(settingsPath(), QSettings::IniFormat).contains("View/Zoom"))
        << "Cancel writes nothing";
}

// Follows confirmed values to each place they must reach: the record, the page, the undo history,
// the action and the file.
TEST_F(PreferencesCommand, OkKeepsTheValuesWritesThemAndSetsTheUndoBudget)
{
    auto window = makeWindow();
    ASSERT_TRUE(runWith<PreferencesDialog>(*window, "Settings_Open", [](PreferencesDialog& dialog) {
        find<QComboBox>(dialog, "Zoom")->setCurrentText("150%");
        find<QSpinBox>(dialog, "UndoCacheMiB")->setValue(3);
        find<QKeySequenceEdit>(dialog, "Shortcut_File_Open")->setKeySequence(QKeySequence("F9"));
        dialog.saveAndAccept();
    }));
    EXPECT_EQ(window->preferences.zoom, 150);
    // The record and the file keep the zoom as a percentage, the page as a factor: 150 becomes
    // 1.5.
    EXPECT_DOUBLE_EQ(window->scorePage->zoom, 1.5);
    // The setting is in MiB and the history's limit in bytes: 3 gives 3,145,728.
    EXPECT_EQ(window->history.limit(), std::size_t(3) * 1024 * 1024);
    EXPECT_EQ(window->actions.value("File_Open")->shortcut(), QKeySequence("F9"));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("View/Zoom").toInt(), 150);
    EXPECT_EQ(settings.value("Editor/UndoCacheMiB").toInt(), 3);
    EXPECT_EQ(settings.value("Shortcuts/File_Open").toString(), "F9");
}

TEST_F(PreferencesCommand, AWriteWhileThePreferencesAreOpenKeepsUnconfirmedValuesOut)
{
    auto window = makeWindow();
    // Cancel has to come first: both rounds share the window and its file, and after OK the zoom
    // stays at 200, while the Cancel round expects 100.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        const QString scoreFile = home.path() + (confirm ? "/second.gp5" : "/first.gp5");
        ASSERT_TRUE(runWith<PreferencesDialog>(*window, "Settings_Open", [&](PreferencesDialog& dialog) {
            find<QComboBox>(dialog, "Zoom")->setCurrentText("200%");
            ASSERT_EQ(window->preferences.zoom, 200);
            // A save finishing now records the file as the last one.
            window->preferences.lastFile = scoreFile;
            // Writes the record while it holds both a value to keep, the last file, and one still
            // unconfirmed, the zoom of 200.
            window->preferencesController->savePreferences();
            QSettings settings(settingsPath(), QSettings::IniFormat);
            EXPECT_EQ(settings.value("Startup/LastFile").toString(), scoreFile);
            EXPECT_NE(settings.value("View/Zoom", 100).toInt(), 200) << "the live value is not written";
            if (confirm)
                dialog.saveAndAccept();
            else
                dialog.reject();
        }));
        // The last file was set after the dialog opened, so it must survive Cancel too: reverting
        // may not put the whole earlier record back.
        EXPECT_EQ(window->preferences.lastFile, scoreFile);
        EXPECT_EQ(window->preferences.zoom, confirm ? 200 : 100);
        // A second write after closing shows what the window now regards as settled: 100 after
        // Cancel, 200 after OK. The fallback of 100 in the read below covers a zoom key that was
        // never written.
        window->preferencesController->savePreferences();
        QSettings settings(settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(settings.value("Startup/LastFile").toString(), scoreFile);
        EXPECT_EQ(settings.value("View/Zoom", 100).toInt(), confirm ? 200 : 100);
    }
}

TEST_F(PreferencesCommand, TheUpdateDialogsChoiceSurvivesTheNextWriteOfTheRecord)
{
    // Built through the factory because the calls under test, the changed update setting and the
    // update check, belong to the shell's interface. The shell is held here and the window pointer
    // is only borrowed from it.
    std::unique_ptr<ShellWindow> shell = mainWindowFactory()(MainWindowStart{settingsPath(), false});
    auto* window = static_cast<MainWindow*>(shell->widget());
    ASSERT_TRUE(window->preferences.checkUpdates);
    // What the update dialog does: the file first, then the window learns it.
    QSettings(settingsPath(), QSettings::IniFormat).setValue("Startup/CheckUpdates", false);
    shell->checkUpdatesChanged(false);
    window->preferencesController->savePreferences(); // a zoom change, a recent file, ...
    // The fallback is true, so a missing key fails the check just as a restored true would.
    EXPECT_FALSE(
        QSettings(settingsPath(), QSettings::IniFormat).value("Startup/CheckUpdates", true).toBool());

    // The preferences' "Check for Updates" goes to the shell's update check.
    bool manual = false;
    // Stores the argument rather than the mere fact of a call, so the test passes only if the
    // button asks for a check with true.
    shell->setUpdateCheck([&manual](bool m) { manual = m; });
    ASSERT_TRUE(runWith<PreferencesDialog>(*window, "Settings_Open", [](PreferencesDialog& dialog) {
        EXPECT_FALSE(find<QCheckBox>(dialog, "CheckUpdatesOnStartup")->isChecked());
        find<QPushButton>(dialog, "CheckForUpdatesNow")->click();
        dialog.reject();
    }));
    EXPECT_TRUE(manual);
}

// Makes the same F10 edit twice, first rejected and then accepted, so the way the dialog closes is
// the only difference between the two outcomes.
TEST_F(PreferencesCommand, TheShortcutsDialogAppliesAndStoresOnOkOnly)
{
    auto window = makeWindow();
    QAction* open = window->actions.value("File_Open");
    const QKeySequence before = open->shortcut();
    ASSERT_TRUE(runWith<zoza::dialogs::Shortcuts>(
        *window, "Settings_Shortcuts", [](zoza::dialogs::Shortcuts& dialog) {
            find<QKeySequenceEdit>(dialog, "Shortcut_File_Open")->setKeySequence(QKeySequence("F10"));
            dialog.reject();
        }));
    EXPECT_EQ(open->shortcut(), before);
    ASSERT_TRUE(runWith<zoza::dialogs::Shortcuts>(
        *window, "Settings_Shortcuts", [](zoza::dialogs::Shortcuts& dialog) {
            find<QKeySequenceEdit>(dialog, "Shortcut_File_Open")->setKeySequence(QKeySequence("F10"));
            dialog.accept();
        }));
    EXPECT_EQ(open->shortcut(), QKeySequence("F10"));
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("Shortcuts/File_Open").toString(), "F10");
}

// Delete typed into a command's shortcut editor, in the editor on its own
// and on the preferences' page: the window's own Delete (deleting the
// selection) is named as the holder, and no command gets the key, which
// would leave Delete doing nothing at all.
TEST_F(PreferencesCommand, TheShortcutsEditorNamesTheWindowsDeleteKey)
{
    auto window = makeWindow();
    QAction* open = window->actions.value("File_Open");
    const QKeySequence before = open->shortcut();
    // The editor records the key and finishes a moment after it is let go.
    const auto typeDelete = [](QWidget& dialog) {
        auto* edit = find<QKeySequenceEdit>(dialog, "Shortcut_File_Open");
        edit->setFocus(Qt::OtherFocusReason);
        // The spy must exist before the key is sent, and the wait below keeps the event loop
        // running until the editor's delayed signal arrives, for at most five seconds.
        QSignalSpy finished(edit, &QKeySequenceEdit::editingFinished);
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_TRUE(finished.wait(5000));
        // The editor itself does take Delete, so the refusal checked later comes from the dialog
        // around it.
        EXPECT_EQ(edit->keySequence(), QKeySequence(Qt::Key_Delete));
    };
    const auto message = [](QWidget& dialog) { return find<QLabel>(dialog, "ShortcutError")->text(); };
    const QString named =
        "Delete and Backspace belong to deleting the selection. Choose another shortcut for "
        "this command.";

    ASSERT_TRUE(runWith<zoza::dialogs::Shortcuts>(
        *window, "Settings_Shortcuts", [&](zoza::dialogs::Shortcuts& dialog) {
            typeDelete(dialog);
            // Clicks the real button, so the refusal is tested on the path a user takes; the
            // dialog stays open and has to be rejected afterwards.
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            EXPECT_TRUE(dialog.isVisible()) << "OK is refused";
            EXPECT_EQ(message(dialog), named);
            dialog.reject();
        }));
    EXPECT_EQ(open->shortcut(), before);

    ASSERT_TRUE(runWith<PreferencesDialog>(*window, "Settings_Open", [&](PreferencesDialog& dialog) {
        typeDelete(dialog);
        // Here the message appears without OK, since this page applies edits as they are made.
        EXPECT_EQ(message(dialog), named);
        EXPECT_NE(open->shortcut(), QKeySequence(Qt::Key_Delete)) << "not applied live";
        EXPECT_FALSE(dialog.saveAndAccept());
        dialog.reject();
    }));
    EXPECT_EQ(open->shortcut(), before);
    EXPECT_FALSE(QSettings(settingsPath(), QSettings::IniFormat).contains("Shortcuts/File_Open"));
}

// Another window's change of a setting survives this window's OK in the
// preferences and its next write of the record: each writes only the keys
// it changed.
TEST_F(PreferencesCommand, AnotherWindowsSettingsSurviveOkAndTheNextWrite)
{
    auto window = makeWindow();
    ASSERT_TRUE(runWith<PreferencesDialog>(*window, "Settings_Open", [&](PreferencesDialog& dialog) {
        // What another window writes meanwhile.
        ASSERT_TRUE(writeSettings(settingsPath(), [](IniSettings& settings) {
            // Written after this window loaded its record, so its copy in memory does not come
            // from a file holding these two values.
            settings.setValue("View/HideTab", true);
            settings.setValue("View/Appearance", "Dark");
        }));
        find<QComboBox>(dialog, "Zoom")->setCurrentText("150%");
        EXPECT_TRUE(dialog.saveAndAccept());
    }));
    // Causes the later write: the layout changes through an action, outside the preferences
    // dialog.
    window->actions.value("View_VerticalScreenMode")->trigger();
    // Loaded anew from the file, because the window's own record would not show what was
    // overwritten there.
    const Preferences stored = Preferences::load(settingsPath());
    EXPECT_EQ(stored.zoom, 150);
    EXPECT_EQ(stored.layout, "Vertical");
    EXPECT_TRUE(stored.hideTab);
    EXPECT_EQ(stored.appearance, "Dark");
}

// Runs only in a copy of this program that the test below starts: one
// window, which triggers the actions it is given once the test says so.
TEST(PreferencesOfTwoWindows, DISABLED_OneWindowChangesItsSettings)
{
    ensureWindowTestApplication();
    const QString path = qEnvironmentVariable("ZOZA_WINDOW_COPY_SETTINGS");
    // Stops a run started by hand without the environment the parent test sets.
    ASSERT_FALSE(path.isEmpty());
    ModalRecorder boxes;
    MainWindow window(path);
    // Reports "open" only once the window is built, then blocks until the parent answers, which
    // fixes the order of reading and writing between the copies.
    ASSERT_EQ(tellAndWait("open"), "change");
    for (const QString& id : qEnvironmentVariable("ZOZA_WINDOW_COPY_ACTIONS").split(QLatin1Char(',')))
        window.actions.value(id)->trigger();
}

// Two windows (two running copies of the program) on one settings file: A
// hides the tablature, then B, which read the settings before that, switches
// its layout, appearance and interface size. Each keeps its changes.
TEST(PreferencesOfTwoWindows, EachWindowsChangeSurvivesTheOthers)
{
    // Used as a plain object, not as a fixture, for the settings path that both copies share.
    WindowTest home;
    // The second entry is a comma-separated list of action ids, which the copy splits and triggers
    // in order.
    const std::pair<const char*, const char*> changes[] = {
        {"A", "View_HideTab"},
        {"B", "View_VerticalScreenMode,Settings_AppearanceDark,Settings_Interface200"},
    };
    std::vector<std::unique_ptr<RunningCopy>> windows;
    for (const auto& [name, actions] : changes)
        windows.push_back(std::make_unique<RunningCopy>(
            "PreferencesOfTwoWindows.DISABLED_OneWindowChangesItsSettings",
            std::vector<std::pair<QString, QString>>{{"ZOZA_WINDOW_COPY_SETTINGS", home.settingsPath()},
                                                     {"ZOZA_WINDOW_COPY_ACTIONS", actions}}));
    // Both copies must have their windows open before either changes anything; otherwise B could
    // read A's change and the test would prove nothing.
    for (const auto& window : windows)
        ASSERT_TRUE(window->waitForLine("open")) << window->report();
    for (const auto& window : windows) {
        window->send("change");
        // Waits for A to exit before B is told to change, so B's writes surely come last and would
        // expose a stale tablature setting.
        EXPECT_TRUE(window->finished()) << window->report();
    }
    const Preferences stored = Preferences::load(home.settingsPath());
    // The only value from A; the three below come from B's actions.
    EXPECT_TRUE(stored.hideTab);
    EXPECT_EQ(stored.layout, "Vertical");
    EXPECT_EQ(stored.appearance, "Dark");
    EXPECT_EQ(stored.iconSize, 25);
}

} // namespace
