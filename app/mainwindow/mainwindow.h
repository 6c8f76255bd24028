#pragma once

// MainWindow: the editor's one top-level window. It is one class spread over
// several source files, one per topic (mainwindow_<topic>.cpp). Each topic
// keeps its members in its own section below, so that work on one topic
// touches only its section and its own files.
//
// Conventions of the whole class:
// - No signals or slots of its own: components report through std::function
//   members that the window fills once at construction, and the window
//   connects lambdas (with itself as context) to the toolkit's signals.
// - Every command is an action id ("Bar_Insert", "View_PageMode", ...). The
//   action's triggered signal runs dispatchCommand, which walks the command
//   routes (see "Action dispatcher"). A topic adds its commands by filling its
//   register...Commands() function, called once from the constructor.
// - Busy guard: handlers that edit, seek or select first check that a score
//   is loaded and that no load, save or playback runs.
// - Widgets carry fixed object names that style sheets, settings and tests
//   use ("ScoreZoom", "TrackMixer", ...).
// - Settings are read and written through a fresh QSettings (INI) on
//   settingsPath for each group of reads or writes.
// Everything runs on the interface thread.

#include "command_chain.h"
#include "score_session.h"
#include "window_types.h"

#include "editing_note_position.h"
#include "editing_targets.h"
#include "memory_undo_stack.h"
#include "score_changes.h"
#include "preferences.h"
#include "toolbar_dock_host.h"
#include "zoza_json.h"

#include "player.h"
#include "midi_input.h"
#include "chord_recognition.h"
#include "chords.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class InformationPanel;
class PatchLibrary;
class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QShortcut;
class QPrinter;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QToolBar;
class QToolButton;
class ScorePage;
class ScorePaneSplitter;
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;

namespace zoza {
struct Bar;
struct Track;
struct Score;
} // namespace zoza
namespace zoza::dialogs {
class ClipboardRange;
} // namespace zoza::dialogs

// The window's own style sheet: menus, toolbars, tool buttons, combo boxes.
QString mainWindowBaseStyleSheet();

// The percentage of a tempo preset ("Tempo_Coefficient" and its digits,
// "Tempo_Coefficient050" is 50); -1 when no number follows.
int tempoPresetPercent(const QString& id);

// Channel allocation of a new instrument track among `tracks` (the song's):
// on the first of ports 1..4 with a free channel within the port (0..15,
// leaving out the drum channel 9), the first free one as main channel and
// the next free one above it as effect channel (or the main one again);
// sets the track's "port" and its "channel" / "effectChannel", which count
// across the ports ((port - 1) * 16 + channel). False, changing nothing,
// when all four ports are full.
bool allocateTrackChannels(const zoza::Json& tracks, zoza::Json& track);

// After the channel object of tracks[edited] changed: every track on its
// port that shares a channel with it, directly or through other tracks,
// takes its program, bank, volume, balance and effect levels.
void shareChannelSettings(zoza::Json& tracks, size_t edited);

// Whether an action id follows the score and the cursor (its enabled state
// comes from MainWindow::updateActionEnabling).
bool isEditingAction(const QString& id);

struct PianoRollEdit;

namespace zoza::window {
class InstrumentViews;
class MidiChordInput;
class PianoRollHost;
class PreferencesController;
class StatusBar;
} // namespace zoza::window

class MainWindow : public ToolbarDockHost
{
public:
    // The score view widget (score_page.h).
    using ScoreView = ScorePage;

    // The cursor: track, bar, voice, beat, string, in this order.
    using Selection = zoza::window::Selection;

    // ===================================================================
    // Construction and shutdown
    // ===================================================================

    // Builds the whole window from the settings file and the assets folder's
    // "ui.json", "Zoza.ttf" and "gpp/General MIDI.gpp", and leaves a blank
    // score installed. Throws std::runtime_error (or the JSON library's and
    // the patch library's exceptions) when a required file is missing or
    // malformed.
    explicit MainWindow(QString settingsPath);
    ~MainWindow() override;

    // Runs the update check; set by the application shell, empty otherwise.
    std::function<void(bool manual)> updateCheckCallback;

    QString settingsPath;
    Preferences preferences;
    std::shared_ptr<PatchLibrary> patchLibrary;

    // The widgets of the window, in the order the constructor makes them.
    ScoreView* scorePage = nullptr;
    ScoreScrollArea* scrollArea = nullptr;
    TrackLabelGutter* trackLabelGutter = nullptr;
    QTableWidget* mixer = nullptr;
    TrackOverview* overview = nullptr;
    ToolbarDockHost* scoreToolbarHost = nullptr;
    QWidget* mixerColumn = nullptr;
    QWidget* lowerPane = nullptr;
    QWidget* scoreWorkspace = nullptr;
    QStackedWidget* editorViews = nullptr;
    ScorePaneSplitter* splitter = nullptr;
    // The status panels, by index: 0 page, 1 position, 2 meter, 3 bar
    // validity, 4 track, 5 title, 6 time, 7 chord.
    std::array<InformationPanel*, 8> statusPanels{};
    QShortcut* deleteSelectedNotes = nullptr;

    // The inner host's toolbar state right after building, for the reset.
    QByteArray defaultToolbarLayout;

    // Score-level settings the constructor reads.
    bool dynamicsToChord = false; // "Editor/DynamicsToChord"
    bool metronome = false;       // "Playback/Metronome"
    bool countIn = false;         // "Playback/Countdown"
    int currentTuplet = 3;
    int tempoCoefficient = 50;    // percent
    int speedTrainerStart = 50;   // percent
    int speedTrainerTarget = 100; // percent
    int speedTrainerStep = 10;    // percent
    int noteInputVelocity = 95;
    zoza::Json inputDuration;     // the note-input "Duration" object
    Selection rememberedCursor{0, 0, 0, 0, 0};

    // ===================================================================
    // Interface description: menus, toolbars and their widgets (ui.json)
    // ===================================================================

    // One tremolo-picking or slide button: its toggle, the action id of the
    // current choice and of every choice (menu order), and its menu.
    struct EffectChoiceButton
    {
        QAction* toggle = nullptr;
        QString current;
        QStringList choices;
        QMenu* menu = nullptr;
    };

    // Reads "ui.json" and builds the menu bar, the toolbars of the inner host,
    // the selectors, the navigation actions, the output device list, the base
    // style sheet and the user's shortcuts. Throws on a missing or malformed
    // file (the JSON library's parse, type and out-of-range errors).
    void buildInterface();
    // Fills a menu from an array of item objects, submenus recursively.
    void populateMenu(QMenu* menu, const zoza::Json& children);
    // Rebuilds an "Open Recent" menu from recentScores().
    void fillRecentScoresMenu(QMenu* menu);
    // One item of a toolbar's "children".
    void addToolbarItem(QToolBar* toolbar, const zoza::Json& item);
    // The entries of a tremolo-picking or slide button's menu.
    void addEffectChoices(QAction* toggle, QMenu* menu, const zoza::Json& children, const QString& current,
                          bool exclusive);
    // Entry n of the tuplet button's menu was chosen.
    void chooseTuplet(QAction* entry, int n);
    // The "ScoreZoom" selector, placed before "View_DrumMachine".
    void addZoomSelector(QToolBar* toolbar);
    // The zoom selector's new choice applied to the score view.
    void applyZoomSelection();

    QHash<QString, QToolBar*> toolbars;  // by toolbar name
    QComboBox* trackSelector = nullptr;  // "CurrentTrackSelector"
    QComboBox* zoomSelector = nullptr;   // "ScoreZoom"
    QComboBox* outputDevices = nullptr;  // hidden register of the MIDI output devices
    QAction* tempoCoefficientToggle = nullptr;
    QAction* tupletToggle = nullptr;
    std::vector<EffectChoiceButton> effectChoiceButtons;
    QAction* startingTempoMenuEntry = nullptr; // "Tempo_StartingTempo_Menu"
    QActionGroup* appearanceGroup = nullptr;
    QActionGroup* viewModeGroup = nullptr;
    QString baseStyleSheet;
    bool wheelZoom = false; // a Ctrl+wheel step is changing the zoom selector

    // ===================================================================
    // Actions and shortcut keys
    // ===================================================================

    // The action of a command object of ui.json ({"id", "label", "icon",
    // "shortcut"}), made on first use and filed under its id; later objects
    // with the same id return the first one's action. Never null. Throws the
    // JSON library's type error for a value of the wrong type.
    QAction* command(const zoza::Json& commandObject);
    // The stored shortcut fixes of older settings files, then the user's own
    // "Shortcuts/<id>" keys over the defaults.
    void applyStoredShortcuts();
    // The action of an id that ui.json must define; throws std::runtime_error
    // naming the id when it is missing.
    QAction* requiredAction(const QString& id) const;

    QHash<QString, QAction*> actions; // by action id
    QAction* playAction = nullptr;       // "Transport_Play"
    QAction* stopAction = nullptr;       // "Transport_Stop"
    QAction* exportMidiAction = nullptr; // "File_Export_MIDI"

    // ===================================================================
    // Toolbar host
    // ===================================================================

    // Puts the toolbars back as ui.json arranges them.
    void resetToolbarLayout();
    // Sizes the icon-only tool buttons from their toolbar's icon size.
    void updateToolButtonPadding();
    // Stores the inner host's layout after a user change.
    void storeToolbarLayout();

    // ===================================================================
    // Action dispatcher
    // ===================================================================

    // The chain (command_chain.h) holds the routes in step order; the
    // window's topics and its components register theirs through it.
    using CommandRoute = zoza::window::CommandRoute;
    using CommandRun = zoza::window::CommandRun;
    using CommandStep = zoza::window::CommandStep;
    using enum zoza::window::CommandStep;

    void addCommand(int step, const QStringList& ids, CommandRun run)
    {
        commands.addCommand(step, ids, std::move(run));
    }
    void addPrefixCommand(int step, const QString& prefix, CommandRun run, const QStringList& except = {})
    {
        commands.addPrefixCommand(step, prefix, std::move(run), except);
    }
    void addCommandRoute(CommandRoute route) { commands.addCommandRoute(std::move(route)); }
    const CommandRoute* commandRoute(const QString& id) const { return commands.find(id); }

    // The triggered handler of every action.
    void dispatchCommand(const QString& id, const QString& label);
    // The "Not implemented yet" box naming the command.
    void reportNotImplemented(const QString& label);

    zoza::window::CommandChain commands;

    // ===================================================================
    // Window commands carried out by the dispatcher itself
    // ===================================================================

    void registerWindowCommands();
    void switchMetronome(const QString& id);
    void applyTempoPreset(const QString& id);
    // The score browser; a score it saved is opened.
    void browseSongsterr();
    void selectAllBars();
    void switchViewLayout(const QString& id);
    void switchDynamicsToChord();
    void switchVoice(const QString& id);
    void switchGrayInactiveVoices();
    void switchHiddenStaff(const QString& id);
    void showAbout();
    void jumpToMarker(bool next);
    void switchAppearance(const QString& id);
    void switchInterfaceSize(const QString& id);
    void showToolbar(const QString& id, const QString& label);
    void showInstrumentToolbar(const QString& id, const QString& label);
    void showAllToolbars(bool visible);

    // ===================================================================
    // View modes and appearance
    // ===================================================================

    // Applies every view-related preference to the score view, the toolbars,
    // the output device list and the panes; ends with applyingViewPreferences
    // cleared.
    void applyViewMode();
    // The light or dark palette over the window and its panes.
    void applyAppearance(bool dark);
    // The multitrack view on or off; refresh lays the score out again.
    void setMultitrack(bool on, bool refresh);
    void updateTrackLabelGutter();
    // "Show ..." or "Hide ..." texts and checks of the two hide actions.
    void updateNotationToggleTexts();
    // Fits the vertical and horizontal layouts to the viewport after a resize.
    void onViewportSettled();
    void onColorSchemeChanged();

    // True from construction until the first applyViewMode ends, and while
    // one runs: layout, multitrack and output-device changes made meanwhile
    // are not stored as user choices.
    bool applyingViewPreferences = true;
    bool darkAppearance = false;
    bool multitrack = false;
    QTimer* viewportSettleTimer = nullptr;

    // ===================================================================
    // Score area and context menus
    // ===================================================================

    // The score's context menu at a global position.
    void showScoreContextMenu(const QPoint& globalPos);
    // What an entry of a menu built elsewhere (the piano roll's effects
    // menu) does for a window action: triggers it.
    void triggerWindowAction(const QString& id);

    // ===================================================================
    // Callbacks and timers
    // ===================================================================

    // Installs the callbacks of the components and the window's timers.
    void installCallbacks();
    // Reopens "Startup/LastFile" once the event loop runs.
    void reopenLastScore();
    // The score view's cursor moved (key, mouse, context menu).
    void onScoreCursorChanged();
    // A cell of the track overview was clicked.
    void onOverviewCellClicked(int row, int bar);

    // The previous session crashed: the last score is not reopened by itself.
    bool reopenSuppressed = false;

    // ===================================================================
    // Action states and enabling
    // ===================================================================

    // Sets the checked states from the score under the cursor; force 1
    // (after edits and cursor moves) also has the tuplet toggle and the effect
    // choice buttons adopt the cursor's choice. Ends with the enabling.
    void syncActionStates(int force);
    // Enables every editing action from the window's state and the cursor.
    void updateActionEnabling();
    bool isActionChecked(const QString& id) const;

    // The placeholder beat the score view was last laid out with at an
    // insertion point (bar -1: none).
    struct InsertionPlaceholder
    {
        int bar = -1;
        qint64 tick = -1;
        int voice = -1;
        int ticks = 0;
    };
    InsertionPlaceholder laidOutInsertion;

    // ===================================================================
    // Status bar (status_bar/)
    // ===================================================================

    // Makes the panels and the status bar that fills them (construction).
    void createStatusBar();
    // The instrument views, every panel for the cursor, the mixer's
    // instrument column and the overview's cursor marks.
    void updateStatusBar();
    // A panel's fixed width from its text.
    static void fitPanelWidth(InformationPanel* panel);

    std::unique_ptr<zoza::window::StatusBar> statusInfo;

    // ===================================================================
    // Cursor navigation and scrolling
    // ===================================================================

    bool eventFilter(QObject* watched, QEvent* event) override;
    void selectTrack(int track);
    void selectBar(int bar);
    void followCursor(bool ensureVisible);
    void centerOnCursor();
    void scrollToTrackRow();
    void restoreEditorFocus();
    // The cursor of the score view.
    Selection cursor() const;
    // Notes the cursor: leaving a bar lets its unfinished state be flagged,
    // and a sounding beat under a moved cursor gives the input duration.
    void rememberCursor();
    // "Navigate_BarStart" ... "Navigate_SelectFileEnd".
    void moveToBoundary(const QString& id);
    // Shift+Left or Shift+Right (byBar with Ctrl) from the keyboard.
    void extendSelection(int key, bool byBar);
    // In the horizontal layouts: scrolls so the cursor bar stays in view.
    void keepBarVisible();
    // Scrolls near the viewport's edges while a drag selection runs.
    void onDragAutoScroll();
    void registerNavigationCommands();

    QTimer* dragAutoScrollTimer = nullptr;
    bool wheelResendGuard = false;

    int pendingFretDigit = -1; // first digit of a two-digit fret entry, -1 none
    int fretOverride = -1;     // fret entered instead of the typed digit, -1 none

    // ===================================================================
    // MIDI chord input (midi_input/)
    // ===================================================================

    // Made with the callbacks; reset first at shutdown.
    void createMidiChordInput();
    std::unique_ptr<zoza::window::MidiChordInput> midiChordInput;

    // ===================================================================
    // Mixer, overview and splitter
    // ===================================================================

    void fitLowerPane();
    void applyInterfaceSize();
    void updateTrackNumberColumn();
    void updateMarkerHeader();
    void updateInstrumentColumn(qint64 tick);
    // Display name of a program on a compiled track (-1: the track's own).
    QString instrumentName(const zoza::Track& track, int trackIndex, int program) const;
    // The channel menu of the mixer's "Ch1" (effect false) or "Ch2" cell.
    void showChannelMenu(int track, bool effect);
    // The mixer's double-click on a row's cell, by column.
    void onMixerCellDoubleClicked(int row, int column);
    // A multitrack visibility button of the mixer's first column changed.
    void onMixerItemChanged(QTableWidgetItem* item);

    // ===================================================================
    // Documents: new, open, save, prompt, recent files
    // ===================================================================
    //
    // The window's document: `score` (its compiled view holds the document),
    // the file it came from or was saved to (`currentPath`, empty for a new
    // score) and two busy flags. Opening and saving run as tasks on Qt's
    // global thread pool (score_task.h); their results come back through the
    // two watchers to loadFinished and saveFinished on the interface thread.
    // While either flag is set, loads, saves, a new score, recent entries and
    // the editing and dialog commands refuse to run, and while saving the
    // window refuses to close. Commands that would drop unsaved changes
    // (open, new, close) ask first through maybeSave.

    void registerDocumentCommands();
    // The load and save watchers (construction) and, at shutdown, waiting for
    // a task still running.
    void createTaskWatchers();
    void finishDocumentTasks();
    // Opens a score file on a worker thread ("Loading score" in the status
    // bar). Refused silently while loading or saving; an unsupported suffix
    // is refused with "Open score"; unsaved changes are offered for saving
    // first. A failure keeps the current score and is shown as "Score error".
    // Refusals and failures are also kept in loadError.
    void load(const QString& path, bool rememberFolder);
    void loadFinished();
    // An entry of a recent-scores menu was chosen.
    void openRecentScore(const QString& path);
    // Replaces the score by a blank one-track score (after the prompt).
    void newScore();
    // The one place where a compiled score becomes the window's score: a
    // load or a new score (resetHistory: the history is cleared, the loop and
    // the note-entry state reset) or a whole-document undo or redo.
    void installScore(std::shared_ptr<zoza::Score> score, bool resetHistory);
    // "File_Save" (false) and "File_SaveAs" (true): in place for a .gp5 file,
    // else through the save dialog.
    void save(bool saveAs);
    // Starts the save task for a ".gp5" path.
    void saveTo(const QString& path);
    void saveFinished();
    // Ends a failed save: the "Save failed" box with the message, the
    // differing field and "Go to location" when the report names a place.
    void reportSaveFailure(const QString& message, const zoza::Json& details);
    // Asks whether to save unsaved changes. True: the caller goes on now.
    // False: it stops, because the user cancelled or chose to save, in which
    // case `continuation` runs after the save succeeded.
    bool maybeSave(std::function<void()> continuation);
    void closeEvent(QCloseEvent* event) override;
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
    // The unsaved mark: the history is not at the state of the file.
    bool isModified() const { return session.isModified(); }

    // The score, its history, its file and the busy flags, shared with the
    // components; the members below name its parts.
    zoza::window::ScoreSession session;
    std::shared_ptr<zoza::Score>& score = session.score;
    QString& currentPath = session.currentPath;
    QString pendingLoadPath;
    QString pendingSavePath;
    QString loadError;
    bool& loading = session.loading;
    bool& saving = session.saving;
    // The command that waits for the running save (at most one).
    std::function<void()> parkedContinuation;
    QFutureWatcher<std::shared_ptr<zoza::Score>>* loadWatcher = nullptr;
    QFutureWatcher<zoza::Json>* saveWatcher = nullptr;

    // ===================================================================
    // Undo history and commit path
    // ===================================================================
    //
    // Every edit of the score is one step of `history`, made by one of the
    // commit functions below. A command never changes score->document
    // itself: it copies what it edits, changes the copy and hands it to a
    // commit with an undo label and the cursor to show afterwards. A commit
    // validates and compiles everything first (a failure throws
    // std::runtime_error and records nothing), then pushes the step, which
    // applies it at once; a copy equal to the current state records nothing.
    // "Edit_Undo" and "Edit_Redo" run the same step backwards and forwards.
    //
    // Which commit to call:
    //   commitSingleMeasure  one measure of one track (the cheapest step);
    //   commitDocument       anything else: a measure-local document
    //                        (localEditDocument, localMeasuresDocument) for
    //                        edits confined to one track's measures, else a
    //                        changed full copy of score->document;
    //   commitHeaders        measure headers that do not move time (markers,
    //                        repeats, double bars);
    //   commitStartingTempo  the song's "tempo", "tempoName", "hideTempo";
    //   commitInsertBar      one new bar in every track;
    //   commitTrackList      tracks removed, added or reordered;
    //   commitBarRange       a range of bars replaced in every track (time
    //                        signatures, bars cut or pasted);
    //   pushMeasureStep      a one-measure step built by the command itself.
    // Several commits as one step: open a group for the command's scope,
    //     UndoMacroScope group(history, QStringLiteral("Grace note"));
    // every commit inside it joins the group, which closes when the scope
    // ends, even by an exception.
    //
    // Example (a fret typed at the cursor):
    //     const Selection at = cursor();
    //     zoza::Json measure = currentMeasure(at.track, at.bar); // a copy
    //     ... set the fret in `measure` ...
    //     commitSingleMeasure(QStringLiteral("Enter fret"), at.track, at.bar,
    //                         std::move(measure), at, true);

    void registerUndoCommands();
    // The history's budget ("Editor/UndoCacheMiB") and change callback.
    void setUpUndoHistory();
    // "Edit_Undo" (false) and "Edit_Redo" (true).
    void undoCommand(bool redo);
    // The history's change callback: title, modified mark, undo actions and
    // the piano roll.
    void onUndoMemoryChanged();

    // A copy of the current measure of a track (the start of most edits).
    zoza::Json currentMeasure(int track, int bar) const { return session.currentMeasure(track, bar); }

    // The general commit. `document` is a full score document or a
    // measure-local one ({"_localMeasures": true, "song": {"tracks": [...]}}
    // holding measures of the track after.track at their bar indexes, null
    // elsewhere). A change that keeps the score's tracks and bars makes a
    // step of the changed parts (commitChanges); any other change a
    // whole-document step (patches and a compiled score).
    void commitDocument(const QString& label, zoza::Json document, Selection after);
    // A step of changed parts of the document: song members, measure
    // headers, members of tracks and measures (see score_changes.h; a
    // command builds them with a zoza::editing::ScoreDraft of
    // score->document, copying only what it changes). The step holds the
    // parts before and after; applying it puts them in place, compiles the
    // bars and tracks they change and lays out only what moved. Throws before
    // recording anything when a part lies outside the score or does not
    // compile.
    void commitChanges(const QString& label, zoza::editing::ScoreChanges changes, Selection after);
    // The measure-local document of the cursor track: its members other than
    // "measures", and copies of the cursor bar's measure or of every bar of
    // the range selection.
    zoza::Json localEditDocument() const;
    // A measure-local document of already changed measures of one track
    // (moved out of the map).
    static zoza::Json localMeasuresDocument(int track, std::map<int, zoza::Json> measures);
    // One measure of one track; the step keeps the compiled bars of both
    // states and never compiles again. preview: play the beat under the cursor
    // after applying.
    void commitSingleMeasure(const QString& label, int track, int bar, zoza::Json measure, Selection after,
                             bool preview);
    // Replaces measure headers by index; every header is a complete, changed
    // copy of the current one. Unchanged entries are dropped first.
    void commitHeaders(const QString& label, std::map<int, zoza::Json> headers);
    // The song's "tempo", "tempoName" and "hideTempo" from `values` (an
    // object holding them, a song for instance); label "Tempo".
    void commitStartingTempo(const zoza::Json& values);
    // A new bar at `index` (0..bar count) in every track, with the time
    // signature, key and triplet feel of `templateBar`; optionally together
    // with a replaced measure (track, bar, measure) of a bar before the
    // insertion. Throws "Cannot insert a bar at this position.", "Score
    // timeline exceeds its supported length." or "Invalid measure for bar
    // insertion." before changing anything.
    void commitInsertBar(const QString& label, int index, int templateBar, Selection after,
                         std::optional<std::tuple<int, int, zoza::Json>> replacement = std::nullopt);
    // Tracks removed, added or reordered (see score_changes.h): the step
    // holds only the tracks that come or go, the tracks' numbers and the
    // song members that follow them; the other tracks, compiled or not, are
    // moved, never copied. Throws before recording anything when the change
    // does not describe a track list or an added track does not compile.
    void commitTrackList(const QString& label, zoza::editing::TrackListChange change, Selection after);
    // A range of bars replaced in every track (see score_changes.h): the
    // bars after it move in time in place, compiled records too; the step
    // holds only the bars and song members that come or go. Throws "The
    // edited bars are not in the score." or "Score timeline exceeds its
    // supported length." before changing anything; a change that leaves
    // everything as it is records nothing.
    void commitBarRange(const QString& label, zoza::editing::BarRangeChange change, Selection after);

    // A one-measure step that a command builds itself (window_types.h).
    using MeasureStep = zoza::window::MeasureStep;
    void pushMeasureStep(MeasureStep step);
    // "Beat_CopyBeatToTheEnd" (link false) and "Beat_Link" (link true) on the
    // cursor beat, and "Note_Tie" on the cursor note: one-measure steps.
    void beatCopyOrTieCommand(bool link);
    void noteTieCommand();

    // Puts one measure into the document and the compiled score, moves the
    // cursor to it and refreshes the views. The bar is compiled before
    // anything changes: a measure that does not compile throws and leaves
    // the document and the score as they were.
    void applyMeasure(int track, int bar, const zoza::Json& measure, bool relayout, bool preview);
    // Makes a rebuilt score current without touching the history and puts
    // the selection back (clamped into the new score).
    void applyScore(std::shared_ptr<zoza::Score> newScore, Selection selection);
    // Puts parts of the document in place (a step of commitChanges) and
    // shows `selection`; a part that does not compile throws and leaves the
    // document and the score as they were.
    void applyChanges(const zoza::editing::ScoreChanges& values, const Selection& selection);
    // A document of another shape: the whole-document step of commitDocument.
    void commitWholeDocument(const QString& label, zoza::Json document, Selection after);
    // The mixer row and the track selector entry of a track, from the
    // document and the compiled score.
    void refreshTrackRow(int track);
    // The text columns and cells of a mixer row (installScore and
    // refreshTrackRow).
    void fillMixerRow(int track);

    // The tolerated-mismatch flag of a record about to replace `current` at
    // the cursor: a bar that becomes mismatched there is work in progress.
    static bool toleratedMismatch(const zoza::Bar& replacement, const zoza::Bar& current);
    // The colour of a track in the overview ("color", else one by index).
    QColor trackColour(int track) const;
    // The overview's rows, columns, bar headers and content flags.
    void setOverviewContent();
    void refreshOverviewCell(int track, int bar);
    // The score view after measures changed, the cursor already moved:
    // incremental relayout when the view held the layout of the cursor track
    // (laidOutTrack, its current track before the change), or in the
    // multitrack view; else a full one. The view was told of every touched
    // measure as it was replaced.
    void relayoutAfterMeasures(int laidOutTrack);

    MemoryUndoStack& history = session.history;
    // Measures changed since the history's last change callback, for the
    // piano roll's incremental refresh; and whether a step already gave the
    // piano roll the whole score.
    std::set<std::pair<int, int>> pianoRollChangedMeasures;
    bool pianoRollReloaded = false;

    // ===================================================================
    // Editing commands
    // ===================================================================

    void registerEditingCommands();
    void rhythmCommand(const QString& id);
    // Keyboard editing at the cursor or on the selection.
    void editSelection(int key, Qt::KeyboardModifiers modifiers);

    // Keyboard entry, rhythm, bars, voices, octave marks, cursor movement and
    // note positions (mainwindow_edit_entry.cpp, mainwindow_edit_commands.cpp).
    // Each command builds its change with the functions of editing_*.h from
    // the current score and the cursor, and commits the changed copy as one
    // undo step; a command that cannot apply changes nothing.
    void registerEntryCommands();
    // "Note_ForceTupletBracket".
    void tupletBracketCommand();
    // "Bar_Insert", "Bar_InsertAfter", "Bar_Delete", "Bar_Clear".
    void barCommand(const QString& id);
    // "Voice_MoveNoteToActive".
    void moveVoiceNote();
    // "Note_8va" (1), "Note_15ma" (2), "Note_8vb" (3), "Note_15mb" (4).
    void octaveCommand(int octave);
    // "Note_MoveUp", "Note_MoveDown", "Note_TransposeUpSemitone",
    // "Note_TransposeDownSemitone" on the cursor note or the selection.
    void notePositionCommand(const QString& id);
    // Where the cursor note would go; nothing while the score is busy, a range
    // is selected or the staff cursor stands off a note.
    std::optional<zoza::editing::NotePlace> notePositionTarget(const QString& id) const;
    // The score view's cursor and range selection as editing values.
    zoza::editing::Cursor editCursor() const;
    zoza::editing::RangeSelection rangeSelection() const;
    // A score with the cursor inside it, and no load, save, playback or
    // playhead: the common guard of the editing commands.
    bool editingAllowed() const;
    // The parts of editSelection.
    void editKey(int key);
    void noteKeyAtCursor(int key);
    void cursorKey(int key);
    void clearRangeSelection();
    // The label of a command: its action's text, or `fallback` without one.
    QString actionLabel(const QString& id, const QString& fallback) const;

    int pitchOverride = -1;   // pitch to place on a free string instead of a typed fret
    int preferredString = -1; // the string that pitch placement prefers
    QElapsedTimer fretDigitTimer; // restarted at every fret digit

    // One change of these commands on its way to the score
    // (mainwindow_edit_commit.cpp). Each kind is one step of the undo
    // history once the history exists:
    //   Document       a full score document or a measure-local one of the
    //                  track `after.track`;
    //   SingleMeasure  `measure` replaces bar `bar` of track `track`;
    //   MeasureStep    the one-measure step from `before` to `measure`; the
    //                  cursor parts that are not -1 are set when it applies;
    //   InsertBar      a new bar at `index` (0..bar count) in every track with
    //                  the signatures of `templateBar`, together with the
    //                  optional replaced measure (track, bar, measure).
    struct EditCommit
    {
        enum class Kind { Document, SingleMeasure, MeasureStep, InsertBar };
        Kind kind = Kind::Document;
        QString label;
        Selection after;     // the cursor afterwards (not MeasureStep)
        zoza::Json document; // Document
        int track = 0;       // SingleMeasure, MeasureStep
        int bar = 0;
        zoza::Json before;   // MeasureStep
        zoza::Json measure;  // SingleMeasure, MeasureStep
        int voice = -1;      // MeasureStep: cursor parts after applying
        int beatBefore = -1;
        int beatAfter = -1;
        int stringBefore = -1;
        int stringAfter = -1;
        bool clearInsertion = false;
        bool noteEntry = false; // the step of a key of note entry
        bool preview = false;   // play the cursor beat after applying
        int index = 0;          // InsertBar
        int templateBar = 0;
        std::optional<std::tuple<int, int, zoza::Json>> replacement;

        static EditCommit ofDocument(QString label, zoza::Json document, Selection after)
        {
            EditCommit edit;
            edit.label = std::move(label);
            edit.document = std::move(document);
            edit.after = after;
            return edit;
        }
        // A one-measure step that previews the cursor beat.
        static EditCommit measureStep(QString label, int track, int bar, zoza::Json before, zoza::Json after)
        {
            EditCommit edit;
            edit.kind = Kind::MeasureStep;
            edit.label = std::move(label);
            edit.track = track;
            edit.bar = bar;
            edit.before = std::move(before);
            edit.measure = std::move(after);
            edit.preview = true;
            return edit;
        }
    };
    // Validates and compiles the change first (a failure throws
    // std::runtime_error and changes nothing), then makes it current and
    // shows the cursor; a change that leaves the score as it is does nothing.
    void commitEdit(EditCommit edit);
    // The undo history's byte total, for the crash report of an edit.
    qint64 undoHistoryBytes() const;

    // ===================================================================
    // Dialog commands
    // ===================================================================

    // (mainwindow_dialogs.cpp) Registers the chain's one route and every
    // topic's branches, in the chain's order.
    void registerDialogCommands();
    // True when the id is one the dialog chain accepts, built or not.
    static bool isDialogCommandId(const QString& id);
    // The 19 musical-direction ids ("BarNotation_Coda", ...).
    static const QStringList& musicalDirectionCommandIds();
    // Runs a dialog-backed command: false when the id is not one of the
    // chain's; otherwise true, after doing nothing without a score or while
    // one loads or saves, or after running the first matching branch. A
    // std::exception out of a branch is shown in a "Menu command" warning box
    // and leaves the document as it was.
    bool dialogCommand(const QString& id);
    // Registers a branch of the chain (tried in registration order).
    void addDialogCommand(const QStringList& ids, CommandRun run);
    void addDialogPrefixCommand(const QString& prefix, CommandRun run, const QStringList& except = {});
    // The cursor snapshot the branches commit as the selection after the edit.
    Selection dialogSelection() const;
    // The working document of a branch: for the nine beat dialog ids with the
    // cursor on an existing beat, the cursor track's measure-local document;
    // otherwise a full copy of the score document (null without wholeCopy).
    zoza::Json dialogWorkingDocument(const QString& id, bool wholeCopy = true) const;
    std::vector<CommandRoute> dialogRoutes;

    // The beat under the cursor, as the beat and effect dialog commands edit
    // it (mainwindow_beat_context.cpp).
    struct BeatContext
    {
        Selection at;       // the cursor snapshot
        zoza::Json working; // the measure-local working document of some dialogs, else null
        const zoza::Json* source = nullptr; // the score document
        zoza::Json beat;    // a copy of the cursor beat, or a new rest beat
        bool newBeat = false; // the cursor stands after the voice's last beat
        int noteIndex = -1;   // the beat's note on the cursor string, or -1
        zoza::Json* note();   // that note in `beat`, or null
        const zoza::Json& song() const;
    };
    BeatContext makeBeatContext(const QString& id) const;
    // Runs a note-level dialog: without a note under the cursor its OK button
    // is disabled and a hint is shown. True when it was accepted.
    static bool execNoteEffectDialog(QDialog& dialog, const BeatContext& context);
    // The common finish: when `changed`, the edited beat replaces the cursor
    // beat (or, for a new beat that is no longer a fresh rest, is appended and
    // the document retimed) and is committed under the action's text without
    // "&"; then the action states are refreshed.
    void finishBeatCommand(BeatContext& context, const QString& id, bool changed);
    // The effect dialogs of the cursor note or beat (grace note, trill,
    // artificial harmonic, bend, tremolo bar, strokes), each with a live
    // preview of the edited beat; the result is one undo step.
    void effectDialogCommand(const QString& id);

    // The topics' branch registrations, each in its own file.
    void registerBarNotationDialogCommands(); // mainwindow_bar_dialogs.cpp
    void registerClipboardCommands();         // mainwindow_clipboard.cpp
    void registerTrackInsertCommand();        // mainwindow_track_dialogs.cpp
    void registerToolDialogCommands();        // mainwindow_tool_dialogs.cpp
    void registerPrintingCommands();          // mainwindow_printing.cpp
    void registerBeatDialogCommands();        // mainwindow_beat_dialogs.cpp
    void registerChordDialogCommands();       // mainwindow_chord_dialogs.cpp
    void registerEffectDialogCommands();      // mainwindow_effect_dialogs.cpp
    void registerImportExportCommands();      // mainwindow_import_export.cpp

    // ===================================================================
    // Chord diagram command (mainwindow_chord_dialogs.cpp)
    // ===================================================================

    // "Beat_ChordDiagram": the chord dialog on the cursor beat's chord (or on
    // a chord suggested from the notes sounding at the cursor or in the
    // selection), with an audition of the chord; one undo step on OK.
    void chordDiagramCommand(const QString& id);
    // The chord the score's notes form at `from` (or over from..to with
    // `range`), across the pitched tracks; nothing when none fits.
    std::optional<zoza::chords::Definition> chordAt(qint64 from, qint64 to, bool range) const;
    // Whether notes of the pitch class are named with sharps there.
    bool pitchClassSpelling(int pitchClass, qint64 from, qint64 to, bool range) const;
    // Semitones added to a track's pitches for display: 0 without a score,
    // for a track out of range and for a percussion track; else the fixed
    // score transposition when that preference is on, else the track's
    // tuning shift.
    int displayTransposition(int track) const;
    // Sounds the pitches together with the track's sound on its port's
    // output device (the preview player).
    void auditionChord(const zoza::Json& track, const std::vector<int>& pitches);

    // ===================================================================
    // Clipboard commands (mainwindow_clipboard.cpp)
    // ===================================================================

    // "Edit_Copy", "Edit_Cut" and "Edit_Paste" of the score view: a note
    // range inside one bar copies, cuts or pastes notes; anything else runs
    // the bar range dialog. At most one undo step; a refusal throws
    // std::runtime_error before anything changes.
    void clipboardCommand(const QString& id);
    // The parts of clipboardCommand.
    void pasteNotesAtCursor(const Selection& at, const zoza::editing::RangeSelection& range);
    void pasteBars(const Selection& at, const zoza::dialogs::ClipboardRange& dialog);
    void copyBars(const Selection& at, const zoza::dialogs::ClipboardRange& dialog, bool cut);
    // The last payloads of kind "notes" and "bars" (null when empty). A copy
    // or cut sets one and empties the other; a paste first reads both from
    // the system clipboard.
    zoza::Json notesClipboard;
    zoza::Json barsClipboard;

    // ===================================================================
    // Tool, range and scale commands (mainwindow_tool_dialogs.cpp; the
    // scale commands are the instrument views')
    // ===================================================================

    // The Tools dialogs over a range (modal shift, transpose, the let ring,
    // palm mute and dynamics setups, finger positioning): the dialog computes
    // the edited song from the working document, which is committed as one
    // undo step.
    void toolDialogCommand(const QString& id);
    // "Bar_Clear": the bar range dialog, then the chosen bars of the cursor
    // track or of every track emptied, as one undo step "Clear bars".
    void clearBarsCommand();
    // Per compiled track, the semitones its notation staff adds.
    std::vector<int> trackNotationShifts() const;
    // The scale commands (instruments/).
    void showKeyboardScales();
    void openIntelligentScaleDetection(std::function<void(int, int)> onResult);

    // ===================================================================
    // Bar notation commands and section markers
    // ===================================================================
    //
    // (mainwindow_bar_dialogs.cpp) The bar header toggles and dialogs
    // (double bar, repeat open and close, alternate endings), each committed
    // as a header step; the key signature with its Apply To range, the cursor
    // track's line breaks and the musical directions, committed as documents.
    void barHeaderCommand(const QString& id);
    void keySignatureCommand(const QString& id);
    void lineBreakCommand(const QString& id);
    void musicalDirectionCommand(const QString& id);
    // "BarNotation_TimeSignature": the time signature dialog for the cursor
    // bar, applied to its Apply To range as one step; refused while loading,
    // saving or playing.
    void changeTimeSignature();
    // The tempo dialog's "Mix Table" link: the mix table of the first
    // voice's beat at the cursor.
    void onOpenMixTableAtCursor();
    // (mainwindow_markers.cpp) "Marker_Insert", "Marker_List" and a double
    // click on the marker strip.
    void registerMarkerCommands();
    // The "Insert/Edit a Marker" dialog for a bar (0-based).
    void editMarker(int bar);
    // The "Markers List" dialog: add, edit, delete and go to markers.
    void showMarkerList();
    // "Section %1", numbered after the markers before the bar.
    QString defaultMarkerName(int bar) const;

    // ===================================================================
    // Track insertion and track properties (mainwindow_track_dialogs.cpp)
    // ===================================================================

    // "Track_Insert": kind and place, then the new track's properties; one
    // undo step "Add track". Throws "A score supports at most 256 tracks."
    void insertTrack(const QString& id);
    // "Track_Properties" (false) and "Track_Instrument" (true) on the cursor
    // track, with the strings-removed and tuning questions; one undo step
    // "Track properties". A changed channel object is shared with the tracks
    // that use the same channels.
    void trackProperties(bool instrument);
    // The questions after the properties dialog when strings with notes go
    // or the tuning changes; false means back to the dialog.
    bool resolveTrackFollowUp(const zoza::Json& oldTrack, zoza::Json& newTrack);
    // The program names of the patch chosen for the track's port.
    const QStringList& trackPatchList(const zoza::Json& track) const;
    // Plays pitches with a program on the track's channel and port (preview
    // player); nothing without an output device or with a negative program.
    void auditionTrackSound(const zoza::Json& track, const std::vector<int>& pitches, int program, int bank,
                            bool doubling);

    // ===================================================================
    // Printing, page export, score information and page setup
    // ===================================================================
    //
    // (mainwindow_printing.cpp) Printing, the preview and the PDF and PNG
    // exports paint one track of the current score on a short-lived
    // off-screen page laid out at zoom 1 without cursor, selection or
    // playhead; the window's own view is not touched. Exported files go
    // through QSaveFile, so a failed export leaves an existing file as it was.

    // A new off-screen page of `track`, laid out; the caller owns it.
    // outputStyle: the view's colours and vector output (print and PDF).
    ScorePage* createOffscreenPage(int track, bool outputStyle);
    // Paints the track's pages (within the printer's page range) on the
    // printer; std::runtime_error on failure.
    void printPages(QPrinter* printer, int track);
    // Writes the track as a PDF file (vector, fonts embedded).
    void exportPdf(int track, const QString& path);
    // Writes one PNG per page at twice the page's size: `path` for one page,
    // else the base name followed by "-1.png", "-2.png", ...
    void exportPng(int track, const QString& path);
    // The export file dialog; the chosen path or empty. Remembers the folder.
    QString chooseExportFile(const QString& title, const QString& suffix, const QString& filter);
    // The file name proposed for an export: the score's file or title in the
    // last export folder.
    QString suggestedExportPath(const QString& suffix) const;
    // Paper size of the score's page setup, no margins.
    void applyScorePageSize(QPrinter* printer) const;
    // The window's printer, made on first use and kept, so the print setup
    // dialog's choices last.
    QPrinter* windowPrinter();
    std::shared_ptr<QPrinter> printer;

    // (mainwindow_score_information.cpp) "File_ScoreInformation" and
    // "File_PageSetup": the score information dialog on the song, with a
    // live preview of page-setup changes in the score view; the edited song
    // is one undo step, "Score information" or "Page setup".
    void registerScoreInformationCommands();
    void scoreInformation(bool pageSetup);

    // ===================================================================
    // Preferences and keyboard shortcuts (preferences/)
    // ===================================================================

    // Made before the commands are registered; other parts save the record
    // through it.
    void createPreferencesController();
    void registerShortcutsCommand();
    // Refreshes the parts of the window that depend on what differs between
    // `old` and the window's preferences (the controller's live apply).
    void applyPreferences(const Preferences& old);
    // Forwards to the controller.
    void auditionOutput(const QString& deviceName);
    void savePreferences();
    void setCheckUpdatesSetting(bool checkUpdates);

    std::unique_ptr<zoza::window::PreferencesController> preferencesController;

    // ===================================================================
    // Import and export commands (mainwindow_import_export.cpp)
    // ===================================================================

    // The largest MIDI file the import reads: 32 MB.
    static constexpr qint64 maxMidiImportBytes = 33554432;
    // "File_Import_MIDI": a file chooser, the MIDI reader and the import
    // dialog; an accepted import replaces the score as one undo step "Import
    // MIDI" and leaves it without a file path. Read errors are thrown.
    void importMidi();
    // Plays pitches for the import dialog on the output device of `port`.
    void auditionMidiImport(const QList<int>& pitches, int port, int channel, int program, int bank,
                            bool octaveDoubling);
    // "File_Export_ASCII": the ASCII tablature dialog, which writes the file.
    void exportAsciiTab();
    // Other "File_Import_" / "File_Export_" ids: the generic format dialog.
    void openFormatDialog(const QString& id, const QString& actionText);
    // "File_Export_MIDI": the export dialog, a file chooser, the export chain
    // and the writer; the "MidiExport/" options are stored after a written
    // file only. Failures show a "MIDI export" warning.
    void exportMidi();

    // ===================================================================
    // Effect, slide, notation, dynamic, bar-completion and track-list commands
    // ===================================================================
    //
    // (mainwindow_effect_commands.cpp) Each command takes the cursor and the
    // range selection of the score view, changes a copy of what it edits with
    // the functions of editing_effects.h, editing_notation.h and
    // editing_bar_completion.h, and hands the copy to one of the two commit
    // functions below; a command that finds nothing to change commits nothing.

    void registerEffectCommands();
    // The nine flag toggles (palm mute, staccato, natural harmonic, pick
    // strokes, ...).
    void toggleNoteEffect(const QString& id);
    void letRingAccentCommand(const QString& id);
    // v: the note value of the picking (8, 16, 32).
    void tremoloPickingCommand(int v);
    void wahCommand(const QString& id);
    void slideCommand(int type);
    void beamCommand(const QString& id);
    void notationCommand(const QString& id);
    void notationMarkCommand(const QString& id);
    void dynamicCommand(const QString& id);
    void completeBarsWithRests();
    void trackListCommand(const QString& id);

    // A measure one of these commands changed itself, as its own undo step
    // (nothing when it did not change); mainwindow_effect_commit.cpp.
    void commitEffectMeasure(MeasureStep step);

    // ===================================================================
    // Playback transport and beat preview
    // ===================================================================

    void registerTransportCommands();
    bool playbackRunning() const { return transportPlayer.isPlaying(); }
    void stopPlayback();
    void updatePlayhead();
    // While the transport plays, an edit has the playing sequence rebuilt
    // 35 ms after the last change.
    void requeueAfterEdit();
    void updateTransportActions();
    void updateStartingTempoButton();
    void fitToolButtonWidths();
    void updateTempoCoefficientText();
    // Opens or closes the MIDI input device as the preferences say.
    void openMidiInput();
    // The device number of an output device name; -1 for "@none" or an
    // unknown name.
    int outputDeviceId(const QString& deviceName) const;
    // Moves the cursor (or, while playing, the play position) to a bar.
    void seekToBar(int bar, bool toStart);
    // The score tick of the play position, and the bar of the first track
    // that holds it.
    qint64 playbackScoreTick() const;
    int playbackBar() const;

    zoza::midi::Sequence transportSequence;

    zoza::midi::Player previewPlayer{true};
    // Note previews, auditions and the output opened for them go through
    // these two. An output whose preview failed is reported once, in a way
    // that never takes a typed key (a box that is a panel of the window), and
    // is then left silent, without another try, until the output choice or
    // the playback settings change; meanwhile a note at the start of the
    // status bar says where to switch previews off or choose another output.
    void playPreview(zoza::midi::Sequence sequence, int device);
    void openPreviewOutput(int device);
    void reportPreviewFailure(const QString& text);
    void forgetPreviewFailures();
    std::set<int> silentPreviewOutputs;
    int previewOutput = -1;           // the output the last preview asked for
    QLabel* previewNote = nullptr;    // "NotePreviewNote", made at the first failure
    zoza::midi::Player transportPlayer{false};
    int lastFollowedPlaybackBar = -1;

    // Starts the transport from the cursor, or from the start; failures are
    // shown in a "Playback" box and leave playback stopped.
    void startPlayback(bool fromStart);
    // Every 30 ms: follows the play position and reports the end of playback
    // and output errors of both players.
    void onPlaybackStatus();
    // The mute and solo switches as the player's track mask, volume and
    // balance as live controller messages.
    void pushMixerToPlayback();
    // The sequence of the current score with the window's metronome, tempo
    // coefficient and loop settings (dressPlaybackSequence).
    zoza::midi::Sequence makePlaybackSequence(bool resetPasses) const;
    void dressPlaybackSequence(zoza::midi::Sequence& sequence, bool resetPasses) const;
    // Playback without a loop starts on the opening of the sequence (the bars
    // around the start); the rest follows once the player runs: compiled in
    // the next turn of the event loop, handed over in pieces from the
    // opening's boundary (-1: none pending), and kept whole for a seek.
    void continueOpening(std::uint64_t generation);
    std::uint64_t openingGeneration = 0;
    long long openingBoundary = -1;
    std::optional<zoza::midi::Sequence> openedSequence;
    // Recompile while playing: the result replaces the playing sequence at
    // once (requeue) or follows it at the next loop pass (queue next).
    void requeuePlayingSequence();
    void queueNextPlayingSequence();
    // The hook of the commit path: call after every edit applied to the
    // score. While playback runs, the sequence is rebuilt 35 ms after the last
    // edit of a burst and replaces the playing one, which goes on from its
    // current position.
    void scoreEditedDuringPlayback();
    // Output device of a track's port, and of ports 1..4; -1 for none.
    int trackOutputDevice(const zoza::Json& track) const;
    std::array<int, 4> portOutputDevices() const;
    // Plays the beat at `tick` of `measure` (the edited version of the cursor
    // measure) on the preview player.
    void previewCursorBeat(const zoza::Json& measure, int tick);

    bool playbackStarted = false;
    QTimer* playbackPollTimer = nullptr;
    QTimer* requeueTimer = nullptr;   // 35 ms, single shot: requeuePlayingSequence
    QTimer* queueNextTimer = nullptr; // 0 ms, single shot: queueNextPlayingSequence

    // ===================================================================
    // Loop, drum machine and MIDI settings commands
    // ===================================================================

    void registerLoopAndSettingsCommands();
    // "Transport_Loop": the loop options dialog, or the loop switched off.
    void loopCommand();
    // Switches the loop off and forgets its range and marks (a score replaced).
    void clearLoop();
    // "Settings_Midi": the audio settings dialog.
    void midiSettingsCommand();
    // A test note on the device at `index` of the output device list.
    void playDeviceSample(int index);

    // The loop, read whenever a playback sequence is made.
    bool loopEnabled = false;
    bool speedTrainer = false;
    bool loopWholeSong = true;
    bool loopWholeBars = true;
    qint64 loopStartTick = 0; // score ticks, end excluded
    qint64 loopEndTick = 0;
    int loopMode = 0;         // 0 whole song, 1 bar range, 2 selection
    int loopPass = 0;
    // The loop marks the score view shows: start, end and last tick, -1 none.
    struct LoopMarks
    {
        qint64 start = -1;
        qint64 end = -1;
        qint64 last = -1;
        bool wholeBars = false;
    };
    LoopMarks loopMarks;
    void showLoopMarks(const LoopMarks& marks);

    // ===================================================================
    // Instrument views (instruments/)
    // ===================================================================

    // Makes the instrument views and the piano roll host and registers
    // their commands (construction, with the other command routes).
    void setUpInstrumentViews();
    std::unique_ptr<zoza::window::InstrumentViews> instruments;
    void updateInstrumentViews();

    // ===================================================================
    // Piano roll (piano_roll/)
    // ===================================================================

    void setUpPianoRoll();
    std::unique_ptr<zoza::window::PianoRollHost> pianoRoll;
    // Forwards for the view mode, the commit path, undo and playback.
    void applyPianoRollView(bool layoutChanged);
    void applyPianoRollPalette(const QPalette& scrollBars);
    bool hasPianoRoll() const;
    void refreshPianoRollAfterEdit();
    void installPianoRollScore(bool resetPosition);
    void updatePianoRollPlayhead(qint64 tick);
    QList<PianoRollEdit> pianoRollSelection() const;
    bool isEffectApplicable(const QString& id, const QList<PianoRollEdit>& selection) const;
};
