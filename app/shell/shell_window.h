#pragma once

// How zozaMain hands the process over to the main window.
//
// zozaMain creates the window through the registered MainWindowFactory,
// shows it, applies --dark, opens the score named on the command line (or
// by the operating system), triggers its "Settings_Open" action for
// --preferences, and in capture mode polls it until a score is ready, lets
// its layout settle, selects the --track and grabs it once it has settled
// again. The window is destroyed before zozaMain returns.
//
// The application library registers the real window once, before zozaMain
// runs (a static registration in a source file of the library itself):
//
//     static const bool registered = [] {
//         setMainWindowFactory([](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
//             return std::make_unique<MainWindowShell>(start); // owns a MainWindow
//         });
//         return true;
//     }();
//
// Until one is registered, a small stand-in window is used.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// What the window is created with.
struct MainWindowStart {
    // The INI settings file (DazeRurodi.ini); the window loads its
    // Preferences from it and migrates it.
    QString settingsPath;
    // The previous run crashed. The window must then not reopen the last
    // score by itself (a damaged score would crash every start): zozaMain
    // asks the user after showing the crash report.
    bool previousSessionCrashed = false;
};

// The main window as zozaMain drives it. A construction failure is a
// std::exception thrown by the factory; zozaMain shows it as the start-up error.
class ShellWindow {
  public:
    virtual ~ShellWindow();

    // The top-level widget: shown, grabbed by --capture, context of the
    // start-up timers. It owns an action named "Settings_Open".
    virtual QWidget* widget() = 0;

    // --dark: the dark appearance.
    virtual void applyAppearance(bool dark) = 0;

    // Opens a score file (in the background); rememberFolder keeps its folder
    // for the next file dialog. Refusals and failures are reported by the
    // window itself and recorded for loadError().
    virtual void load(const QString& path, bool rememberFolder) = 0;

    // Makes the zero-based track current; out-of-range indexes are clamped.
    virtual void selectTrack(int track) = 0;

    // A score is shown (a new window already shows a blank one).
    virtual bool hasScore() const = 0;

    // A load is in progress: from load() accepting a path until its score is
    // installed or it failed.
    virtual bool isLoading() const = 0;

    // Layout work the window has put off (sizes of its panes, a relayout
    // after a resize) still waits. --capture chooses the track and takes its
    // picture only once it is done. False by default.
    virtual bool layoutPending() const;

    // The update check the window runs on request (its preferences'
    // "Check for Updates"), with manual = true. Ignored by default.
    virtual void setUpdateCheck(std::function<void(bool manual)> run);

    // The update dialog wrote "Startup/CheckUpdates": the window's own copy
    // of its settings takes the value. Ignored by default.
    virtual void checkUpdatesChanged(bool checkUpdates);

    // Why the last load() was refused or failed; empty when it succeeded.
    // Set before isLoading() turns false (and before any message box), so
    // that --capture can report it and exit with a failure code.
    virtual QString loadError() const = 0;
};

using MainWindowFactory = std::function<std::unique_ptr<ShellWindow>(const MainWindowStart&)>;

// Registers the factory of the real main window.
void setMainWindowFactory(MainWindowFactory factory);

// The registered factory, or the stand-in window's.
MainWindowFactory mainWindowFactory();
