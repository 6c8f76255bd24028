// Saving scores: where to save, the save task on a worker thread, taking its
// result over, and telling the user why a save failed (with a way to the
// place in the score that a failed check names).

#include "document_controller.h"

#include "compiled_score.h"
#include "document_access.h"
#include "preferences.h"
#include "score_page.h"
#include "score_task.h"
#include "shown_text.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QtConcurrent>

#include <algorithm>

namespace zoza::window {

namespace {

const QLatin1String gp5Suffix(".gp5");

// Reads one place number from a failure report. -1 stands for "not named" and covers a report that
// is no object, a missing key and a value that is no integer, so the callers below need test only
// the sign.
int reportInt(const zoza::Json& details, const char* key)
{
    if (!details.is_object() || !details.contains(key) || !details.at(key).is_number_integer())
        return -1;
    return details.at(key).get<int>();
}

} // namespace

// Settles the target path and hands over to saveTo, which starts the task. When the chooser is
// cancelled nothing starts and `saving` stays false, which is how maybeSave knows not to park its
// continuation.
void DocumentController::save(bool saveAs)
{
    if (!score || loading || saving)
        return;
    if (!saveAs && currentPath.endsWith(gp5Suffix, Qt::CaseInsensitive)) {
        saveTo(currentPath);
        return;
    }
    // An opened file lends its name without the last suffix: "song.v2.gpx" suggests "song.v2.gp5".
    // A score without a path uses its title.
    const QString suggested =
        (currentPath.isEmpty() ? zoza::shownText(score->title) : QFileInfo(currentPath).completeBaseName()) +
        gp5Suffix;
    QString chosen = chooseScoreFile(true, suggested);
    if (chosen.isEmpty())
        return;
    // The suffix is appended, not exchanged: "song.gpx" becomes "song.gpx.gp5". Without it saveTo
    // would refuse the path.
    if (!chosen.endsWith(gp5Suffix, Qt::CaseInsensitive))
        chosen += gp5Suffix;
    rememberLastFolder(chosen);
    saveTo(chosen);
}

void DocumentController::saveTo(const QString& path)
{
    if (!score || loading || saving)
        return;
    if (!path.endsWith(gp5Suffix, Qt::CaseInsensitive)) {
        // reportSaveFailure returns at once unless a save is marked as running, so the flag is
        // raised just for it; it lowers the flag again and no task starts.
        saving = true;
        reportSaveFailure(QStringLiteral("Scores can only be saved as .gp5 files"), zoza::Json::object());
        return;
    }
    pendingSavePath = QFileInfo(path).absoluteFilePath();
    // The task works on its own copy; the document cannot change meanwhile:
    // the history takes no step while the save runs.
    zoza::Json document = score->document;
    const QString target = pendingSavePath;
    // The path the score had before this save; currentPath moves to the new target only once the
    // save has succeeded.
    const QString opened = currentPath;
    const bool backup = context.preferences.automaticBackup;
    // Set before updateFileActions, which reads the flag to disable the undo and file actions for
    // the time of the save.
    saving = true;
    history.beginSave();
    updateFileActions();
    context.window.statusBar()->showMessage(QStringLiteral("Saving GP5 score"));
    saveWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                             [document = std::move(document), target, opened, backup] {
                                                 return saveScoreTask(document, target, opened, backup);
                                             }));
}

void DocumentController::saveFinished()
{
    // A save that reportSaveFailure has already ended has nothing left to take over.
    if (!saving)
        return;
    try {
        // result() rethrows what the task threw. It comes first so that a failed save leaves the
        // path and the document as they were.
        const zoza::Json result = saveWatcher->result();
        currentPath = pendingSavePath;
        rememberLastFolder(currentPath);
        // The document takes on the hash and the version the task reported, so that it describes
        // the file now on disk.
        score->document[doc::document::sourceSha256] = result.at("sha256");
        score->document[doc::document::song][doc::song::versionTuple] = result.at("version");
        pendingSavePath.clear();
        // Only the state the save began with is the file's.
        history.endSave(true);
        // Lowered before the title update, which also refreshes the file actions and would leave
        // them disabled, and before the continuation, since load, newScore and mayClose all refuse
        // while saving.
        saving = false;
        updateWindowTitle();
        addRecentFile();
        context.window.statusBar()->showMessage(QStringLiteral("GP5 saved: ") +
                                                QDir::toNativeSeparators(currentPath));
        // Taken out of the member before it runs: the continuation may come through maybeSave
        // again and park a new one, which clearing the member afterwards would lose.
        std::function<void()> continuation = std::move(parkedContinuation);
        parkedContinuation = nullptr;
        if (continuation)
            continuation();
    } catch (const ScoreTaskError& error) {
        reportSaveFailure(QString::fromUtf8(error.what()), error.details);
    } catch (const std::exception& error) {
        // Other errors name no place, so the empty report leads to a box without "Go to location".
        reportSaveFailure(QString::fromUtf8(error.what()), zoza::Json::object());
    }
}

void DocumentController::reportSaveFailure(const QString& message, const zoza::Json& details)
{
    if (!saving)
        return;
    saving = false;
    history.endSave(false);
    // The open, new or close that waited for this save is dropped; going on with it would lose the
    // unsaved changes.
    parkedContinuation = nullptr;
    pendingSavePath.clear();
    updateFileActions();
    context.window.statusBar()->showMessage(QStringLiteral("GP5 save failed"));

    ScorePage* scorePage = &context.scoreView;

    const int track = reportInt(details, "track");
    const int bar = reportInt(details, "bar");
    const int voice = reportInt(details, "voice");
    const int beat = reportInt(details, "beat");
    const int string = reportInt(details, "string");
    // A report without a track is taken to mean the track the cursor is on.
    const int target = track >= 0 ? track : scorePage->currentTrack;
    bool canGo = score && target >= 0 && size_t(target) < score->tracks.size() &&
                 !score->tracks[size_t(target)].bars.empty();
    if (canGo) {
        const int bars = int(score->tracks[size_t(target)].bars.size());
        // With a track named, the bar may be missing (-1) and the jump goes to the track alone;
        // without one, a bar is required. In a track of 8 bars, bar 7 is accepted and bar 8 is
        // not.
        canGo = track >= 0 ? bar < bars : (bar >= 0 && bar < bars);
    }

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save failed"), message, QMessageBox::Close,
                    &context.window, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::PlainText);
    if (details.is_object() && details.contains("path"))
        box.setDetailedText(QStringLiteral("Verification field: ") +
                            QString::fromStdString(details.at("path").is_string()
                                                       ? details.at("path").get<std::string>()
                                                       : details.at("path").dump()));
    QPushButton* goTo =
        canGo ? box.addButton(QStringLiteral("Go to location"), QMessageBox::ActionRole) : nullptr;
    box.exec();
    if (!goTo || box.clickedButton() != goTo)
        return;

    // Go to the location the report names.
    if (context.preferences.layout == QLatin1String("PianoRoll")) {
        if (QAction* pageMode = context.actions.value(QStringLiteral("View_PageMode")))
            pageMode->trigger();
    }
    scorePage->selectionActive = false;
    scorePage->selectWholeBars = false;
    scorePage->update();
    scorePage->cursorOnStaff = false;
    scorePage->cursorPitchValid = false;
    scorePage->insertionTick = -1;
    const zoza::Track& compiled = score->tracks[size_t(target)];
    if (bar >= 0) {
        scorePage->cursorBar = bar;
        // Other values, -1 among them, leave the cursor in the voice it has.
        if (voice == 0 || voice == 1)
            scorePage->cursorVoice = voice;
        context.selectTrack(target);
        const zoza::Json& voices = score->document.at(doc::document::song)
                                       .at(doc::song::tracks)
                                       .at(size_t(target))
                                       .at(doc::track::measures)
                                       .at(size_t(bar))
                                       .at(doc::measure::voices);
        const int cursorVoice = scorePage->cursorVoice;
        // Static because `beats` is a reference and needs an empty array that outlives this
        // statement.
        static const zoza::Json noBeats = zoza::Json::array();
        const zoza::Json& beats = cursorVoice >= 0 && size_t(cursorVoice) < voices.size()
                                      ? voices.at(size_t(cursorVoice)).at(doc::voice::beats)
                                      : noBeats;
        // A missing or too large beat falls back to the first: with 4 beats, 3 is kept and 4
        // becomes 0.
        scorePage->cursorBeat = beat >= 0 && size_t(beat) < beats.size() ? beat : 0;
        // Strings count from 1, beats and bars from 0. Without a usable string the cursor takes
        // that of the beat's first note, held within the track's strings; a beat without notes
        // leaves the string unchanged.
        if (string >= 1 && string <= compiled.stringCount) {
            scorePage->cursorString = string;
        } else if (size_t(scorePage->cursorBeat) < beats.size()) {
            const zoza::Json& notes = beats.at(size_t(scorePage->cursorBeat)).at(doc::beat::notes);
            if (!notes.empty())
                scorePage->cursorString =
                    std::clamp(notes.at(0).value(doc::note::string, 1), 1, compiled.stringCount);
        }
    } else {
        // No bar was named, so the cursor keeps its own, drawn back to the last one if this track
        // is shorter: bar 11 becomes 7 in a track of 8. canGo has ruled out a track without bars,
        // which would make the upper bound negative.
        scorePage->cursorBar = std::clamp(scorePage->cursorBar, 0, int(compiled.bars.size()) - 1);
        if (voice == 0 || voice == 1)
            scorePage->cursorVoice = voice;
        context.selectTrack(target);
    }
    scorePage->update();
    context.followCursor(true);
    context.restoreEditorFocus();
}

} // namespace zoza::window
