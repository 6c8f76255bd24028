// Documents: the window's current score, opening score files on a worker
// thread, new scores, installing a score, closing the window with the
// save-changes prompt, the window title and the file actions. Saving is in
// mainwindow_saving.cpp, recent scores and file choosers in
// mainwindow_recent_files.cpp.

#include "mainwindow.h"
#include "mixer_edits.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "document_release.h"
#include "new_score.h"
#include "open_failures.h"
#include "page_setup_editor.h"
#include "save_changes_dialog.h"
#include "score_area_widgets.h"
#include "score_information_defaults.h"
#include "score_page.h"
#include "score_task.h"
#include "track_overview.h"
#include "transport.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent>

namespace doc = zoza::doc;

namespace {

const QStringList scoreSuffixes = {QStringLiteral("gp"),  QStringLiteral("gpx"), QStringLiteral("gp7"),
                                   QStringLiteral("gp8"), QStringLiteral("gp3"), QStringLiteral("gp4"),
                                   QStringLiteral("gp5")};

QString scoreTitle(const zoza::Score* score)
{
    return score ? QString::fromStdString(score->title) : QString();
}

} // namespace

void MainWindow::registerDocumentCommands()
{
    addCommand(StepNewScore, {QStringLiteral("File_New")}, [this](const QString&, const QString&) { newScore(); });
    addCommand(StepOpenScore, {QStringLiteral("File_Open")}, [this](const QString&, const QString&) {
        const QString path = chooseScoreFile(false, QString());
        if (path.isEmpty())
            return;
        rememberLastFolder(path);
        load(path, true);
    });
    addCommand(StepSave, {QStringLiteral("File_Save"), QStringLiteral("File_SaveAs")},
               [this](const QString& id, const QString&) { save(id == QLatin1String("File_SaveAs")); });
}

void MainWindow::createTaskWatchers()
{
    loadWatcher = new QFutureWatcher<std::shared_ptr<zoza::Score>>(this);
    QObject::connect(loadWatcher, &QFutureWatcherBase::finished, this, [this] { loadFinished(); });
    saveWatcher = new QFutureWatcher<zoza::Json>(this);
    QObject::connect(saveWatcher, &QFutureWatcherBase::finished, this, [this] { saveFinished(); });
}

void MainWindow::finishDocumentTasks()
{
    // A save still writing is let finish: its file is replaced only whole.
    for (QFutureWatcherBase* watcher : {static_cast<QFutureWatcherBase*>(loadWatcher),
                                        static_cast<QFutureWatcherBase*>(saveWatcher)}) {
        if (!watcher)
            continue;
        watcher->disconnect(this);
        // A task that failed throws its error here; nobody is left to show it.
        try {
            watcher->waitForFinished();
        } catch (...) {
        }
    }
}

void MainWindow::load(const QString& path, bool rememberFolder)
{
    if (saving || loading)
        return;
    if (!scoreSuffixes.contains(QFileInfo(path).suffix().toLower())) {
        loadError = QStringLiteral("Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score.");
        QMessageBox::warning(this, QStringLiteral("Open score"), openFailureBoxText(path, loadError), QMessageBox::Ok);
        return;
    }
    if (!maybeSave([this, path, rememberFolder] { load(path, rememberFolder); }))
        return;
    stopPlayback();
    loading = true;
    loadError.clear();
    updateFileActions();
    if (playAction)
        playAction->setEnabled(false);
    if (exportMidiAction)
        exportMidiAction->setEnabled(false);
    statusBar()->showMessage(QStringLiteral("Loading score"));
    if (rememberFolder)
        rememberLastFolder(path);
    pendingLoadPath = path;
    loadWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path] { return loadScoreTask(path); }));
}

void MainWindow::loadFinished()
{
    try {
        std::shared_ptr<zoza::Score> loaded = loadWatcher->result();
        installScore(std::move(loaded), true);
        currentPath = QFileInfo(pendingLoadPath).absoluteFilePath();
        updateWindowTitle();
        addRecentFile();
        const zoza::Json& document = score->document;
        if (document.is_object() && document.contains(doc::document::importNotices)) {
            QStringList notices;
            for (const zoza::Json& notice : document.at(doc::document::importNotices))
                notices << QString::fromStdString(notice.is_string() ? notice.get<std::string>() : notice.dump());
            statusBar()->showMessage(notices.join(QLatin1Char(' ')), 15000);
        }
    } catch (const std::exception& error) {
        // The task failed before anything was installed: the previous score,
        // its path and its history stay as they were.
        loadError = openFailureText(pendingLoadPath, QString::fromUtf8(error.what()));
        loading = false;
        updateFileActions();
        if (playAction)
            playAction->setEnabled(score != nullptr);
        if (exportMidiAction)
            exportMidiAction->setEnabled(score != nullptr);
        statusBar()->clearMessage();
        QMessageBox::warning(this, QStringLiteral("Score error"), openFailureBoxText(pendingLoadPath, loadError),
                             QMessageBox::Ok);
        restoreEditorFocus();
    }
}

void MainWindow::openRecentScore(const QString& path)
{
    if (loading || saving)
        return;
    if (QFileInfo(path).isFile()) {
        load(path, true);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Open recent score"),
                         QStringLiteral("The score is no longer available:\n") + QDir::toNativeSeparators(path),
                         QMessageBox::Ok);
}

void MainWindow::newScore()
{
    if (loading || saving)
        return;
    if (score && !maybeSave([this] { newScore(); }))
        return;
    currentPath.clear();
    stopPlayback();
    zoza::Json document = zoza::newScoreDocument();
    zoza::Json& song = document[doc::document::song];
    // The user's stored defaults for the information fields and the page setup.
    song = loadScoreInformationDefaults(settingsPath, std::move(song));
    song[doc::song::pageSetup] = loadPageSetupDefaults(settingsPath, song.at(doc::song::pageSetup));
    song[doc::song::tempoName] = "";
    song[doc::song::tracks][0][doc::track::channel][doc::midiChannel::instrument] = 30;
    installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    updateWindowTitle();
}

void MainWindow::installScore(std::shared_ptr<zoza::Score> newScore, bool resetHistory)
{
    // 1. The mixer's cell signals wait until the table is filled again.
    const QSignalBlocker mixerSignals(mixer);
    // 2.
    const bool refitPane = resetHistory || !score || score->tracks.size() != newScore->tracks.size();
    // 3.
    scorePage->selectionActive = false;
    scorePage->selectWholeBars = false;
    scorePage->update();
    // 4. The previous score lives until the end, then is freed off this thread.
    std::shared_ptr<zoza::Score> previous = std::move(score);
    score = std::move(newScore);
    scorePage->score = score;
    installPianoRollScore(resetHistory);
    // 5.
    if (resetHistory) {
        scorePage->excludedTracks.clear();
        clearLoop();
        history.clear();
        rememberedCursor = {0, 0, 0, 0, rememberedCursor.string};
        inputDuration = zoza::templateFor("Duration");
        noteInputVelocity = 95;
    }
    // 6.
    scorePage->insertionTick = -1;
    scorePage->insertionBar = -1;
    scorePage->insertionVoice = -1;
    scorePage->cursorBar = 0;
    scorePage->cursorVoice = 0;
    scorePage->cursorBeat = 0;
    scorePage->cursorString = 1;
    scorePage->dragging = false;
    scorePage->keyboardOriginValid = false;
    pendingFretDigit = -1;
    // 7.
    loading = false;
    updateFileActions();
    // 8. The starting tempo shown on its tool buttons.
    if (QAction* tempo = actions.value(QStringLiteral("Tempo_StartingTempo"))) {
        const QString text = QString::number(score->tempo);
        tempo->setIconText(text);
        for (QToolBar* toolbar : std::as_const(toolbars)) {
            for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
                if (button->defaultAction() == tempo)
                    button->setText(text);
            }
        }
    }
    // 9.
    if (playAction)
        playAction->setEnabled(true);
    if (exportMidiAction)
        exportMidiAction->setEnabled(true);
    // 10.
    scorePage->currentTrack = 0;
    scorePage->multitrack = multitrack;
    scorePage->setPlaybackPosition(-1);
    scorePage->relayout(false);
    syncActionStates(1);
    // 11.
    transport->lastFollowedPlaybackBar = -1;
    overview->playbackBar = -1;
    // 12. The track selector.
    const int tracks = int(score->tracks.size());
    if (trackSelector) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->clear();
        for (int t = 0; t < tracks; ++t) {
            const QString name = QString::fromStdString(score->tracks[size_t(t)].name);
            trackSelector->addItem(QStringLiteral("%1 - %2").arg(t + 1).arg(name));
            trackSelector->setItemData(t, name, Qt::ToolTipRole);
        }
        trackSelector->setCurrentIndex(0);
    }
    // 13. The mixer's text columns; its switches, instrument and sliders are
    // the mixer's own cells.
    mixer->setRowCount(tracks);
    for (int t = 0; t < tracks; ++t) {
        fillMixerRow(t);
        mixer->setRowHeight(t, 24);
    }
    // 14-15. The track overview.
    setOverviewContent();
    for (int t = 0; t < tracks; ++t)
        overview->setRowHeight(t, 24);
    // 16.
    applyInterfaceSize();
    updateMarkerHeader();
    updateTrackNumberColumn();
    if (tracks > 0)
        mixer->selectRow(0);
    // 17-18.
    if (resetHistory)
        scrollArea->horizontalScrollBar()->setValue(scrollArea->horizontalScrollBar()->minimum());
    scrollArea->verticalScrollBar()->setValue(0);
    overview->horizontalScrollBar()->setValue(0);
    // 19-20.
    setWindowTitle((currentPath.isEmpty() ? scoreTitle(score.get()) : QFileInfo(currentPath).fileName())
                   + QStringLiteral("[*]"));
    statusBar()->clearMessage();
    updateStatusBar();
    // 21-22.
    if (refitPane)
        QTimer::singleShot(0, this, [this] { fitLowerPane(); });
    if (resetHistory)
        restoreEditorFocus();
    // 23.
    if (previous)
        zoza::dropInBackground(std::move(previous));
}

void MainWindow::fillMixerRow(int t)
{
    const zoza::Json& object = score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(t));
    const zoza::Json& channel = object.at(doc::track::channel);
    const zoza::Track& compiled = score->tracks[size_t(t)];
    const auto setText = [this, t](int column, const QString& text, bool centred) {
        auto* item = new QTableWidgetItem(text);
        if (centred)
            item->setTextAlignment(Qt::AlignCenter);
        mixer->setItem(t, column, item);
    };
    setText(0, QString::number(object.value(doc::track::number, t + 1)), true);
    setText(1, QString::fromStdString(compiled.name), false);
    setText(4, QString::number(object.value(doc::track::port, 1)), true);
    setText(5, QString::number(compiled.channel + 1), true);
    setText(6,
            QString::number(channel.contains(doc::midiChannel::effectChannel)
                                ? channel.at(doc::midiChannel::effectChannel).get<int>() + 1
                                : compiled.channel + 1),
            true);
    // Filled by the instrument column's refresh at the cursor.
    setText(7, QString(), false);
    QFont bold = mixer->item(t, 1)->font();
    bold.setWeight(QFont::Bold);
    mixer->item(t, 1)->setFont(bold);
    buildMixerRow(*this, t);
}

void MainWindow::refreshTrackRow(int t)
{
    if (!score || t < 0 || size_t(t) >= score->tracks.size())
        return;
    {
        const QSignalBlocker mixerSignals(mixer);
        if (t < mixer->rowCount())
            fillMixerRow(t);
    }
    if (trackSelector && t < trackSelector->count()) {
        const QSignalBlocker blocker(trackSelector);
        const QString name = QString::fromStdString(score->tracks[size_t(t)].name);
        trackSelector->setItemText(t, QStringLiteral("%1 - %2").arg(t + 1).arg(name));
        trackSelector->setItemData(t, name, Qt::ToolTipRole);
    }
    if (t < overview->rowColours.size())
        overview->rowColours[t] = trackColour(t);
    overview->viewport()->update();
    updateInstrumentViews();
}

bool MainWindow::maybeSave(std::function<void()> continuation)
{
    if (!isModified())
        return true;
    const QString name = currentPath.isEmpty() ? scoreTitle(score.get()) : QFileInfo(currentPath).fileName();
    SaveChangesDialog prompt(name, this);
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

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (saving) {
        event->ignore();
        statusBar()->showMessage(QStringLiteral("Saving GP5 score"));
        return;
    }
    if (maybeSave([this] { close(); }))
        ToolbarDockHost::closeEvent(event);
    else
        event->ignore();
}

void MainWindow::updateWindowTitle()
{
    const bool modified = isModified();
    if (modified != isWindowModified())
        setWindowModified(modified);
    const QString title = (currentPath.isEmpty() ? scoreTitle(score.get()) : QFileInfo(currentPath).fileName())
                          + QStringLiteral("[*]");
    if (title != windowTitle())
        setWindowTitle(title);
    updateFileActions();
}

void MainWindow::updateFileActions()
{
    // A page that holds the window's focus passes it on when it is disabled,
    // and the scroll area would then scroll the page to show where the focus
    // went: the view keeps its place instead, and the page takes the focus
    // back when the load ends.
    if (loading && focusWidget() == scorePage)
        scorePage->clearFocus();
    scorePage->setEnabled(!loading);
    const bool busy = loading || saving;
    if (QAction* undo = actions.value(QStringLiteral("Edit_Undo")))
        undo->setEnabled(!busy && history.index() > 0);
    if (QAction* redo = actions.value(QStringLiteral("Edit_Redo")))
        redo->setEnabled(!busy && history.index() < history.count());
    const bool foreignFile =
        !currentPath.isEmpty() && !currentPath.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive);
    if (QAction* save = actions.value(QStringLiteral("File_Save")))
        save->setEnabled(!busy && score && (isModified() || foreignFile));
    for (const char* id : {"File_SaveAs", "File_New", "File_Open"}) {
        if (QAction* action = actions.value(QLatin1String(id)))
            action->setEnabled(!busy);
    }
    updateActionEnabling();
}
