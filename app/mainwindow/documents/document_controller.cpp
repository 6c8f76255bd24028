// Documents: opening score files on a worker thread, new scores, the
// save-changes prompt, closing the window, the window title and the file
// actions. Saving is in document_saving.cpp, recent scores and file choosers
// in recent_files.cpp.

#include "document_controller.h"

#include "command_chain.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "detached_task.h"
#include "document_access.h"
#include "internal/save_changes_dialog.h"
#include "new_score.h"
#include "open_account.h"
#include "open_failures.h"
#include "page_setup_editor.h"
#include "preferences.h"
#include "score_information_defaults.h"
#include "score_page.h"
#include "score_task.h"
#include "shown_text.h"
#include "songsterr_browser.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <memory>

namespace zoza::window {

namespace {

const QStringList scoreSuffixes = {QStringLiteral("gp"),  QStringLiteral("gpx"), QStringLiteral("gp7"),
                                   QStringLiteral("gp8"), QStringLiteral("gp3"), QStringLiteral("gp4"),
                                   QStringLiteral("gp5")};

QString scoreTitle(const zoza::Score* score)
{
    return score ? zoza::shownText(score->title) : QString();
}

} // namespace

DocumentController::DocumentController(Context context)
    : context(std::move(context))
{
}

void DocumentController::registerCommands(CommandRegistry& registry)
{
    registry.addCommand(StepNewScore, {QStringLiteral("File_New")},
                        [this](const QString&, const QString&) { newScore(); });
    registry.addCommand(StepOpenScore, {QStringLiteral("File_Open")}, [this](const QString&, const QString&) {
        const QString path = chooseScoreFile(false, QString());
        if (path.isEmpty())
            return;
        rememberLastFolder(path);
        load(path, true);
    });
    registry.addCommand(StepSave, {QStringLiteral("File_Save"), QStringLiteral("File_SaveAs")},
                        [this](const QString& id, const QString&) { save(id == QLatin1String("File_SaveAs")); });
    registry.addCommand(StepBrowseSongsterr, {QStringLiteral("Tools_BrowseSongsterr")},
                        [this](const QString&, const QString&) { browseSongsterr(); });
}

void DocumentController::browseSongsterr()
{
    // Destroyed in every case, before the saved score is opened.
    const auto browser = std::make_unique<SongsterrBrowser>(&context.window, context.settingsPath);
    if (browser->exec() == QDialog::Accepted && !browser->downloadedPath.isEmpty())
        load(browser->downloadedPath, false);
}

void DocumentController::createTaskWatchers()
{
    QMainWindow* window = &context.window;
    loadWatcher = new QFutureWatcher<LoadedScore>(window);
    QObject::connect(loadWatcher, &QFutureWatcherBase::finished, window, [this] { loadFinished(); });
    saveWatcher = new QFutureWatcher<zoza::Json>(window);
    QObject::connect(saveWatcher, &QFutureWatcherBase::finished, window, [this] { saveFinished(); });
}

void DocumentController::finishTasks()
{
    // A load is not waited for: its read may never return (a stalled mount).
    // Its thread ends on its own and its score is dropped.
    if (loadWatcher)
        loadWatcher->disconnect(&context.window);
    // A save still writing is let finish: its file is replaced only whole.
    if (saveWatcher) {
        saveWatcher->disconnect(&context.window);
        // A task that failed throws its error here; nobody is left to show it.
        try {
            saveWatcher->waitForFinished();
        } catch (...) {
        }
    }
}

void DocumentController::load(const QString& path, bool rememberFolder)
{
    if (saving || loading)
        return;
    if (!scoreSuffixes.contains(QFileInfo(path).suffix().toLower())) {
        lastLoadError = QStringLiteral("Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score.");
        QMessageBox::warning(&context.window, QStringLiteral("Open score"), openFailureBoxText(path, lastLoadError),
                             QMessageBox::Ok);
        return;
    }
    if (!maybeSave([this, path, rememberFolder] { load(path, rememberFolder); }))
        return;
    context.stopPlayback();
    loading = true;
    lastLoadError.clear();
    updateFileActions();
    context.enableScoreActions(false);
    context.window.statusBar()->showMessage(QStringLiteral("Loading score"));
    if (rememberFolder)
        rememberLastFolder(path);
    pendingLoadPath = path;
    openAccount = std::make_shared<zoza::OpenAccount>();
    loadWatcher->setFuture(
        runDetached<LoadedScore>([path, account = openAccount] { return loadScoreTask(path, account); }));
}

void DocumentController::loadFinished()
{
    // The account goes with this open, whatever its end.
    const std::shared_ptr<zoza::OpenAccount> account = std::move(openAccount);
    try {
        LoadedScore loaded = loadWatcher->result();
        {
            // The first layout is the open's work too.
            const zoza::ChargedTo charged(account.get());
            firstLayoutHold();
            context.installScore(std::move(loaded.score), true);
        }
        context.keepSequence(std::move(loaded.sequence), loaded.sequenceError);
        currentPath = QFileInfo(pendingLoadPath).absoluteFilePath();
        updateWindowTitle();
        addRecentFile();
        const zoza::Json& document = score->document;
        if (document.is_object() && document.contains(doc::document::importNotices)) {
            QStringList notices;
            for (const zoza::Json& notice : document.at(doc::document::importNotices))
                notices << QString::fromStdString(notice.is_string() ? notice.get<std::string>() : notice.dump());
            context.window.statusBar()->showMessage(notices.join(QLatin1Char(' ')), 15000);
        }
    } catch (const std::exception& error) {
        // The task failed before anything was installed, or the first
        // layout of its score did, which put the previous score back: the
        // previous score, its path and its history stay as they were.
        const auto* taskError = dynamic_cast<const ScoreTaskError*>(&error);
        const auto* readError = dynamic_cast<const zoza::ReadFailure*>(&error);
        const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        const zoza::ReadFailureKind kind = taskError   ? taskError->kind
                                           : readError ? readError->kind()
                                           : memory    ? zoza::ReadFailureKind::TooLarge
                                                       : zoza::ReadFailureKind::Damaged;
        lastLoadError = openFailureText(kind, memory ? QStringLiteral("Not enough memory to open the score")
                                                     : QString::fromUtf8(error.what()));
        loading = false;
        updateFileActions();
        context.enableScoreActions(score != nullptr);
        context.window.statusBar()->clearMessage();
        QMessageBox::warning(&context.window, QStringLiteral("Score error"),
                             openFailureBoxText(pendingLoadPath, lastLoadError), QMessageBox::Ok);
        context.restoreEditorFocus();
    }
}

void DocumentController::openRecentScore(const QString& path)
{
    if (loading || saving)
        return;
    if (QFileInfo(path).isFile()) {
        load(path, true);
        return;
    }
    QMessageBox::warning(&context.window, QStringLiteral("Open recent score"),
                         QStringLiteral("The score is no longer available:\n") + QDir::toNativeSeparators(path),
                         QMessageBox::Ok);
}

void DocumentController::newScore()
{
    if (loading || saving)
        return;
    if (score && !maybeSave([this] { newScore(); }))
        return;
    currentPath.clear();
    context.stopPlayback();
    zoza::Json document = zoza::newScoreDocument();
    zoza::Json& song = document[doc::document::song];
    // The user's stored defaults for the information fields and the page setup.
    song = loadScoreInformationDefaults(context.settingsPath, std::move(song));
    song[doc::song::pageSetup] = loadPageSetupDefaults(context.settingsPath, song.at(doc::song::pageSetup));
    song[doc::song::tempoName] = "";
    song[doc::song::tracks][0][doc::track::channel][doc::midiChannel::instrument] = 30;
    context.installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    updateWindowTitle();
}

bool DocumentController::maybeSave(std::function<void()> continuation)
{
    if (!context.session.isModified())
        return true;
    SaveChangesDialog prompt(documentName(), &context.window);
    const int answer = prompt.exec();
    if (answer == QMessageBox::No)
        return true;
    if (answer == QMessageBox::Yes) {
        save(false);
        if (saving)
            parkedContinuation = std::move(continuation);
    }
    return false;
}

bool DocumentController::mayClose()
{
    if (saving) {
        context.window.statusBar()->showMessage(QStringLiteral("Saving GP5 score"));
        return false;
    }
    return maybeSave([this] { context.window.close(); });
}

QString DocumentController::documentName() const
{
    return currentPath.isEmpty() ? scoreTitle(score.get()) : QFileInfo(currentPath).fileName();
}

void DocumentController::updateWindowTitle()
{
    QMainWindow& window = context.window;
    const bool modified = context.session.isModified();
    if (modified != window.isWindowModified())
        window.setWindowModified(modified);
    const QString title = documentName() + QStringLiteral("[*]");
    if (title != window.windowTitle())
        window.setWindowTitle(title);
    updateFileActions();
}

void DocumentController::updateFileActions()
{
    ScorePage& scorePage = context.scoreView;
    // A page that holds the window's focus passes it on when it is disabled,
    // and the scroll area would then scroll the page to show where the focus
    // went: the view keeps its place instead, and the page takes the focus
    // back when the load ends.
    if (loading && context.window.focusWidget() == &scorePage)
        scorePage.clearFocus();
    scorePage.setEnabled(!loading);
    const bool busy = loading || saving;
    const QHash<QString, QAction*>& actions = context.actions;
    if (QAction* undo = actions.value(QStringLiteral("Edit_Undo")))
        undo->setEnabled(!busy && history.index() > 0);
    if (QAction* redo = actions.value(QStringLiteral("Edit_Redo")))
        redo->setEnabled(!busy && history.index() < history.count());
    const bool foreignFile =
        !currentPath.isEmpty() && !currentPath.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive);
    if (QAction* save = actions.value(QStringLiteral("File_Save")))
        save->setEnabled(!busy && score && (context.session.isModified() || foreignFile));
    for (const char* id : {"File_SaveAs", "File_New", "File_Open"}) {
        if (QAction* action = actions.value(QLatin1String(id)))
            action->setEnabled(!busy);
    }
    context.updateActionEnabling();
}

} // namespace zoza::window
