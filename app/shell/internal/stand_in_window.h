#pragma once

// The window zozaMain shows until the real main window is registered: it
// keeps the settings, the appearance and the start-up behaviour of the real
// one (a blank score at start, background loading through the score-format
// library, reopening the last score, the "Settings_Open" action) and shows
// the current score's title and tracks.

#include "preferences.h"
#include "shell_window.h"

#include <QFutureWatcher>
#include <QMainWindow>

#include <memory>

class QLabel;
class QListWidget;

namespace zoza {
struct Score;
}

class StandInWindow : public QMainWindow, public ShellWindow {
  public:
    explicit StandInWindow(const MainWindowStart& start);
    ~StandInWindow() override;

    QWidget* widget() override { return this; }
    void applyAppearance(bool dark) override;
    void load(const QString& path, bool rememberFolder) override;
    void selectTrack(int track) override;
    bool hasScore() const override { return score != nullptr; }
    bool isLoading() const override { return loading; }
    QString loadError() const override { return lastLoadError; }

  private:
    struct Loaded {
        std::shared_ptr<zoza::Score> score;
        QString error;
    };

    void installScore(std::shared_ptr<zoza::Score> newScore);
    void loadFinished();
    void reopenLastScore();
    void openWithDialog();
    void showSettingsLocation();

    QString settingsPath;
    Preferences preferences;
    std::shared_ptr<zoza::Score> score;
    QString filePath;
    QString loadingPath;
    QString lastLoadError;
    QString lastFolder;
    bool loading = false;
    QFutureWatcher<Loaded> loadWatcher;
    QLabel* heading = nullptr;
    QListWidget* trackList = nullptr;
};
