// Documents: the current score, new scores and opening score files.
//
// Opening reads the file on the interface thread; the file commands
// of the menus (new, open, save, recent files, the save-changes prompt) are
// not registered yet, so their actions report that they are not implemented.

#include "mainwindow.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "library.h"
#include "new_score.h"
#include "score_area_widgets.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

namespace {

const QStringList scoreSuffixes = {QStringLiteral("gp"),  QStringLiteral("gpx"), QStringLiteral("gp7"),
                                   QStringLiteral("gp8"), QStringLiteral("gp3"), QStringLiteral("gp4"),
                                   QStringLiteral("gp5")};

} // namespace

void MainWindow::registerDocumentCommands()
{
}

void MainWindow::newScore()
{
    installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::newScoreDocument())), true);
    currentFilePath.clear();
    updateWindowTitle();
}

void MainWindow::load(const QString& path, bool)
{
    if (loading || saving)
        return;
    loadError.clear();
    if (!scoreSuffixes.contains(QFileInfo(path).suffix().toLower())) {
        loadError = QStringLiteral("Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score.");
        QMessageBox::warning(this, QStringLiteral("Open score"), loadError);
        return;
    }
    // The file is read once the event loop runs, so that whoever asked for it
    // sees the load in progress until the score is installed or has failed.
    loading = true;
    loadingPath = path;
    QTimer::singleShot(0, this, [this, path] { finishLoad(path); });
}

void MainWindow::finishLoad(const QString& path)
{
    std::shared_ptr<zoza::Score> loaded;
    try {
        loaded = std::make_shared<zoza::Score>(zoza::compileScore(zoza::gp::readFile(path)));
    } catch (const std::exception& error) {
        loadError = QString::fromUtf8(error.what());
    }
    loading = false;
    loadingPath.clear();
    if (!loaded) {
        QMessageBox::warning(this, QStringLiteral("Open score"),
                             QStringLiteral("Could not open %1:\n%2").arg(QDir::toNativeSeparators(path), loadError));
        return;
    }
    currentFilePath = path;
    installScore(std::move(loaded), true);
    updateWindowTitle();
}

void MainWindow::openRecentScore(const QString& path)
{
    if (loading || saving)
        return;
    if (QFile::exists(path)) {
        load(path, true);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Open recent score"),
                         QStringLiteral("The score is no longer available:\n") + QDir::toNativeSeparators(path),
                         QMessageBox::Ok);
}

void MainWindow::installScore(std::shared_ptr<zoza::Score> newScore, bool resetHistory)
{
    score = std::move(newScore);
    noteInputVelocity = 95;
    scorePage->score = score;
    const int tracks = int(score->tracks.size());
    if (resetHistory) {
        scorePage->currentTrack = 0;
        scorePage->cursorBar = 0;
        scorePage->cursorVoice = 0;
        scorePage->cursorBeat = 0;
        scorePage->cursorString = 1;
        scorePage->insertionTick = -1;
        scorePage->selectionActive = scorePage->dragging = false;
        scorePage->selectWholeBars = scorePage->keyboardOriginValid = false;
        scorePage->excludedTracks.clear();
    }
    scorePage->currentTrack = std::clamp(scorePage->currentTrack, 0, std::max(tracks - 1, 0));
    scorePage->cursorBar = std::clamp(scorePage->cursorBar, 0, std::max(score->barCount - 1, 0));
    if (trackSelector) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->clear();
        for (int t = 0; t < tracks; ++t)
            trackSelector->addItem(
                QStringLiteral("%1 - %2").arg(t + 1).arg(QString::fromStdString(score->tracks[size_t(t)].name)));
        trackSelector->setCurrentIndex(scorePage->currentTrack);
    }
    updateMarkerHeader();
    scorePage->relayout(false);
    syncActionStates(1);
    updateStatusBar();
}

void MainWindow::updateWindowTitle()
{
    QString title = currentFilePath.isEmpty() ? QString::fromStdString(score ? score->title : std::string())
                                              : QFileInfo(currentFilePath).fileName();
    title += QStringLiteral("[*]");
    if (title != windowTitle())
        setWindowTitle(title);
}

QStringList MainWindow::recentScores() const
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    QStringList paths;
    for (const QString& path : settings.value(QStringLiteral("Files/RecentScores")).toStringList()) {
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    return paths;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}
