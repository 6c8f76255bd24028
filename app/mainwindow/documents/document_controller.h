#pragma once

// The window's documents: "File_New", "File_Open", "File_Save",
// "File_SaveAs" and the score browser ("Tools_BrowseSongsterr"); opening and saving score files as tasks on Qt's global
// thread pool (score_task.h), whose results come back through two watchers on
// the interface thread; the recent scores and the folders the file dialogs
// start in; the save-changes prompt; the window title with its unsaved mark
// and the file actions. While a load or a save runs (the session's busy
// flags), loads, saves, a new score and recent entries refuse to run, and
// while saving the window refuses to close. Commands that would drop unsaved
// changes (open, new, close) ask first through maybeSave.

#include "command_registry.h"
#include "score_session.h"
#include "zoza_json.h"

#include <QFutureWatcher>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class ScorePage;
struct Preferences;

namespace zoza {
class OpenAccount;
struct Score;
namespace midi {
struct Sequence;
} // namespace midi
} // namespace zoza

struct LoadedScore;

namespace zoza::window {

class DocumentController
{
public:
    struct Context
    {
        ScoreSession& session;       // the score, its file and history, the busy flags
        Preferences& preferences;    // the automatic backup, the last file, the layout
        const QString& settingsPath; // recent scores, the dialogs' folders, a new score's defaults
        const QHash<QString, QAction*>& actions; // the file and undo actions it enables
        // Parent of the dialogs and the watchers; its title and unsaved mark,
        // its status bar's message, closing it.
        QMainWindow& window;
        ScorePage& scoreView; // disabled while loading; the cursor of "Go to location"
        // The one place where a compiled score becomes the window's score
        // (resetHistory: a load or a new score).
        std::function<void(std::shared_ptr<zoza::Score> score, bool resetHistory)> installScore;
        // The whole playback sequence of the score just installed, compiled
        // as it loaded (null, with the reason, when it did not compile).
        std::function<void(std::shared_ptr<const zoza::midi::Sequence> sequence, const std::string& error)>
            keepSequence;
        std::function<void()> stopPlayback;
        // "Transport_Play" and "File_Export_MIDI" follow whether there is a
        // score to play and export.
        std::function<void(bool enabled)> enableScoreActions;
        std::function<void()> updateActionEnabling;
        std::function<void()> savePreferences;
        std::function<void()> restoreEditorFocus;
        // "Go to location" of a failed save.
        std::function<void(int track)> selectTrack;
        std::function<void(bool ensureVisible)> followCursor;
    };

    explicit DocumentController(Context context);

    // "File_New", "File_Open", "File_Save", "File_SaveAs" and
    // "Tools_BrowseSongsterr" at their steps.
    void registerCommands(CommandRegistry& registry);
    // The score browser; a score it saved is opened.
    void browseSongsterr();

    // The load and save watchers (construction) and, at shutdown, waiting for
    // a save still running; a load still reading is let go, its result dropped.
    void createTaskWatchers();
    void finishTasks();
    // Opens a score file on a worker thread ("Loading score" in the status
    // bar), the score's playback sequence compiled there with it; the first
    // layout of the score belongs to the open too, whose account stops it
    // where it passes its limits. Refused silently while loading or saving; an unsupported suffix
    // is refused with "Open score"; unsaved changes are offered for saving
    // first. A failure keeps the current score and is shown as "Score error".
    // Refusals and failures are also kept in loadError().
    void load(const QString& path, bool rememberFolder);
    // Why the last load was refused or failed; empty when it succeeded.
    const QString& loadError() const { return lastLoadError; }
    // An entry of a recent-scores menu was chosen.
    void openRecentScore(const QString& path);
    // Replaces the score by a blank one-track score (after the prompt).
    void newScore();
    // "File_Save" (false) and "File_SaveAs" (true): in place for a .gp5 file,
    // else through the save dialog.
    void save(bool saveAs);
    // Starts the save task for a ".gp5" path.
    void saveTo(const QString& path);
    // Ends a failed save: the "Save failed" box with the message, the
    // differing field and "Go to location" when the report names a place.
    void reportSaveFailure(const QString& message, const zoza::Json& details);
    // Asks whether to save unsaved changes. True: the caller goes on now.
    // False: it stops, because the user cancelled or chose to save, in which
    // case `continuation` runs after the save succeeded.
    bool maybeSave(std::function<void()> continuation);
    // Whether the window may close now (its close event): not while saving,
    // and only after the prompt let it.
    bool mayClose();
    // The command that waits for the running save (at most one).
    bool hasParkedContinuation() const { return parkedContinuation != nullptr; }
    // The file name, or the song title for a new score.
    QString documentName() const;
    // The file name (or the song title) with the unsaved mark, then the file
    // actions.
    void updateWindowTitle();
    // Enables the score view, the undo actions and the file actions from the
    // busy flags, the score and the history.
    void updateFileActions();
    // Recent scores and the folders the file dialogs start in.
    void addRecentFile();
    QStringList recentScores() const;
    // The open or save dialog; the chosen path, or empty when cancelled.
    QString chooseScoreFile(bool save, const QString& suggestedName);
    void rememberLastFolder(const QString& path);
    void rememberImportFolder(const QString& path);
    QString importFolder() const;

private:
    void loadFinished();
    void saveFinished();

    Context context;
    // Names for the session's parts.
    std::shared_ptr<zoza::Score>& score = context.session.score;
    MemoryUndoStack& history = context.session.history;
    QString& currentPath = context.session.currentPath;
    bool& loading = context.session.loading;
    bool& saving = context.session.saving;

    QString pendingLoadPath;
    QString pendingSavePath;
    QString lastLoadError;
    std::function<void()> parkedContinuation;
    QFutureWatcher<LoadedScore>* loadWatcher = nullptr;
    // What the running open took, from its read to its first layout.
    std::shared_ptr<zoza::OpenAccount> openAccount;
    // What the open of the score the window shows held as it ended: the
    // score, its sequence and its first layout, which go as the next score
    // opened comes in (0 for a new score's few bytes). Edits since change the
    // score by what they change, which is not counted again: a score edited
    // far smaller leaves the next open that much more room than it has.
    long long scoreHeldBytes = 0;
    QFutureWatcher<zoza::Json>* saveWatcher = nullptr;
};

} // namespace zoza::window
