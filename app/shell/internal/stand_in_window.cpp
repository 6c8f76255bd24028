/*
 * Shows one score's title and track list and opens other score files without blocking the window.
 * load() checks the file name, marks the window as loading and has a detached thread read and
 * compile the file; the watcher then calls loadFinished() on the window's thread, which installs
 * the score or keeps the error text. The flag loading admits one load at a time, so loadingPath
 * belongs to the load in progress, while filePath belongs to the score on show. installScore()
 * builds the titles from filePath, so that path has to be set before it runs.
 */
#include "internal/stand_in_window.h"

#include "compile_score.h"
#include "detached_task.h"
#include "document_release.h"
#include "library.h"
#include "new_score.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "shown_text.h"
#include "theme.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lower case and without the dot, because load() lowers the suffix before it looks here:
// "Song.GP5" is found as "gp5". The filter in openWithDialog() lists the same suffixes and has to
// change with this list.
const QStringList scoreSuffixes = {QStringLiteral("gp"),  QStringLiteral("gpx"), QStringLiteral("gp7"),
                                   QStringLiteral("gp8"), QStringLiteral("gp3"), QStringLiteral("gp4"),
                                   QStringLiteral("gp5")};

// The id becomes the object name, so an action can be found by a name that does not depend on its
// menu text. The menu owns the action.
QAction* addMenuAction(QMenu* menu, const QString& id, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(id);
    return action;
}

} // namespace

StandInWindow::StandInWindow(const MainWindowStart& start) : settingsPath(start.settingsPath)
{
    (void)writeSettings(settingsPath, migrateSettings);
    // Read after the migration, so that the preferences come from the file in its migrated form.
    preferences = Preferences::load(settingsPath);

    setObjectName(QStringLiteral("MainWindow"));
    resize(1024, 768);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    heading = new QLabel(central);
    heading->setObjectName(QStringLiteral("ScoreHeading"));
    // The title and artist come from a score file; as plain text, any markup in them is shown as
    // characters and not interpreted.
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    heading->setFont(headingFont);
    trackList = new QListWidget(central);
    trackList->setObjectName(QStringLiteral("CurrentTrackSelector"));
    layout->addWidget(heading);
    layout->addWidget(trackList, 1);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = addMenuAction(file, QStringLiteral("File_Open"), QStringLiteral("&Open..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this]() { openWithDialog(); });
    file->addSeparator();
    QAction* exit = addMenuAction(file, QStringLiteral("File_Exit"), QStringLiteral("E&xit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* settingsMenu = menuBar()->addMenu(QStringLiteral("&Settings"));
    QAction* preferencesAction =
        addMenuAction(settingsMenu, QStringLiteral("Settings_Open"), QStringLiteral("&Preferences..."));
    connect(preferencesAction, &QAction::triggered, this, [this]() { showSettingsLocation(); });

    // Connected before the first setFuture(), so that the end of even a very short load is not
    // missed.
    connect(&loadWatcher, &QFutureWatcher<Loaded>::finished, this, [this]() { loadFinished(); });

    applyAppearance(preferences.appearance == QStringLiteral("Dark"));
    // The blank score goes in while filePath is empty, which gives the title "Untitled". From here
    // on the window has a score, and a failed load leaves the one it has.
    installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::newScoreDocument())));
    statusBar()->showMessage(QStringLiteral("Ready"));

    // The zero timer puts the reopening off until the event loop runs, after the constructor has
    // returned. After a crash the last file is left alone, so that a score that ended the session
    // cannot end the next one at start.
    if (preferences.reopenLastFile && !preferences.lastFile.isEmpty() && !start.previousSessionCrashed)
        QTimer::singleShot(0, this, [this]() { reopenLastScore(); });
}

// A load still reading is not waited for (its read may never return): its
// thread ends on its own and its result is dropped.
StandInWindow::~StandInWindow() = default;

void StandInWindow::applyAppearance(bool dark)
{
    zoza::theme::apply(this, zoza::theme::palette(dark), QString());
}

void StandInWindow::load(const QString& path, bool rememberFolder)
{
    // A request during a load is dropped, not queued: a second one would overwrite loadingPath,
    // and the first result would be lost with its future.
    if (loading)
        return;
    // Tested before any load state changes, so a refused file leaves the current score and folder
    // as they were.
    if (!scoreSuffixes.contains(QFileInfo(path).suffix().toLower())) {
        lastLoadError = QStringLiteral("Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score.");
        statusBar()->showMessage(lastLoadError);
        return;
    }
    // Kept even if the load fails later, so the next dialog opens in the folder the user chose.
    if (rememberFolder)
        lastFolder = QFileInfo(path).absolutePath();
    loading = true;
    loadingPath = path;
    lastLoadError.clear();
    statusBar()->showMessage(QStringLiteral("Opening %1...").arg(QDir::toNativeSeparators(path)));
    // The work captures a copy of the path and not the window, which may be gone before the thread
    // ends.
    loadWatcher.setFuture(runDetached<Loaded>([path]() {
        Loaded result;
        try {
            result.score = std::make_shared<zoza::Score>(zoza::compileScore(zoza::gp::readFile(path)));
        } catch (const std::exception& error) {
            // A failure travels as a result without a score; loadFinished() tells the two cases
            // apart by that pointer.
            result.error = QString::fromUtf8(error.what());
        }
        return result;
    }));
}

void StandInWindow::loadFinished()
{
    const Loaded result = loadWatcher.result();
    if (result.score) {
        // Taken over only on success, so after a failed load the old score keeps its own path. It
        // comes before installScore(), which reads it for the titles.
        filePath = loadingPath;
        installScore(result.score);
        statusBar()->showMessage(QStringLiteral("Opened %1").arg(QDir::toNativeSeparators(filePath)));
    } else {
        lastLoadError = result.error;
        statusBar()->showMessage(QStringLiteral("Could not open %1: %2")
                                     .arg(QDir::toNativeSeparators(loadingPath), lastLoadError));
    }
    // Cleared last, so that isLoading() stays true until the new score or the error text is in
    // place.
    loading = false;
}

void StandInWindow::selectTrack(int track)
{
    // With three tracks, 7 selects row 2 and -1 selects row 0. An empty list is left out because
    // std::clamp needs an upper bound that is not below the lower one.
    if (trackList->count() > 0)
        trackList->setCurrentRow(std::clamp(track, 0, trackList->count() - 1));
}

void StandInWindow::installScore(std::shared_ptr<zoza::Score> newScore)
{
    // The replaced score's document is freed on a worker, not here.
    if (score)
        zoza::dropInBackground(std::move(score));
    score = std::move(newScore);
    QString title = zoza::shownText(score->title);
    if (title.isEmpty())
        title = filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath).fileName();
    const QString artist = zoza::shownText(score->artist);
    heading->setText(artist.isEmpty() ? title : title + QStringLiteral(" - ") + artist);
    setWindowTitle(filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath).fileName());

    trackList->clear();
    // The shown numbers start at 1 and the rows at 0, so selectTrack(0) picks the entry "1 - ...".
    for (size_t i = 0; i < score->tracks.size(); ++i)
        trackList->addItem(QStringLiteral("%1 - %2").arg(i + 1).arg(zoza::shownText(score->tracks[i].name)));
    selectTrack(0);
}

void StandInWindow::reopenLastScore()
{
    // Between the constructor and this call another load may have started or even finished; that
    // score wins over the last one.
    if (loading || !filePath.isEmpty())
        return;
    if (QFileInfo::exists(preferences.lastFile))
        load(preferences.lastFile, true);
    else
        statusBar()->showMessage(QStringLiteral("Last score is unavailable; starting with a blank score."));
}

void StandInWindow::openWithDialog()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open score"), lastFolder,
        QStringLiteral("Zororo Pro scores (*.gp *.gpx *.gp7 *.gp8 *.gp3 *.gp4 *.gp5)"));
    if (!path.isEmpty())
        load(path, true);
}

void StandInWindow::showSettingsLocation()
{
    QMessageBox::information(this, QStringLiteral("Preferences"),
                             QStringLiteral("The preferences dialog is not part of this build yet.\n\n"
                                            "Settings file:\n%1")
                                 .arg(QDir::toNativeSeparators(settingsPath)));
}
