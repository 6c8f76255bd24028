// The main window as the application shell drives it: zozaMain makes it
// through the window factory registered here.

#include "mainwindow.h"

#include "document_controller.h"
#include "lower_pane.h"
#include "preferences_controller.h"
#include "status_bar.h"
#include "view_modes.h"

#include "compiled_score.h"
#include "shell_window.h"

#include <memory>

namespace {

class MainWindowShell : public ShellWindow {
  public:
    explicit MainWindowShell(const MainWindowStart& start)
        : window(std::make_unique<MainWindow>(start.settingsPath))
    {
        // After a crash the last score is not reopened by itself; the shell
        // asks the user once the crash report is shown.
        window->reopenSuppressed = start.previousSessionCrashed;
    }
    ~MainWindowShell() override = default;

    QWidget* widget() override { return window.get(); }
    void applyAppearance(bool dark) override { window->applyAppearance(dark); }
    void load(const QString& path, bool rememberFolder) override { window->load(path, rememberFolder); }
    void selectTrack(int track) override
    {
        if (window->score && !window->score->tracks.empty())
            window->selectTrack(std::clamp(track, 0, int(window->score->tracks.size()) - 1));
    }
    bool hasScore() const override { return window->score != nullptr; }
    bool isLoading() const override { return window->loading; }
    bool layoutPending() const override { return window->layoutPending(); }
    QString loadError() const override { return window->documents->loadError(); }
    void setUpdateCheck(std::function<void(bool manual)> run) override
    {
        window->updateCheckCallback = std::move(run);
    }
    void checkUpdatesChanged(bool checkUpdates) override
    {
        window->preferencesController->setCheckUpdatesSetting(checkUpdates);
    }

  private:
    std::unique_ptr<MainWindow> window;
};

} // namespace

bool MainWindow::layoutPending() const
{
    return lowerPaneLogic->fitPending() || viewModes->viewportSettleTimer().isActive() ||
           scoreToolbarHost->relayoutTimer.isActive() || (statusInfo && statusInfo->chordPending());
}

// Made before zozaMain runs; the library's link options keep this object in
// the application library (see CMakeLists.txt).
extern "C" const bool zozaMainWindowRegistered = [] {
    setMainWindowFactory([](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
        return std::make_unique<MainWindowShell>(start);
    });
    return true;
}();
