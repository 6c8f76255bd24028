#pragma once

// MainWindow: the editor's one top-level window, a shell over components
// (see README.md in this folder). The window builds the widgets and the
// interface description, owns the shared score session, runs the dispatcher
// and wires the components together: each component is made and handed its
// context in mainwindow_<topic>.cpp, and the window keeps one-line forwards
// under the names other parts and the tests call. Each topic keeps its
// members in its own section below.
//
// Conventions of the whole class:
// - No signals or slots of its own: components report through std::function
//   members that the window fills once at construction, and the window
//   connects lambdas (with itself as context) to the toolkit's signals.
// - Every command is an action id ("Bar_Insert", "View_PageMode", ...). The
//   action's triggered signal runs dispatchCommand, which walks the command
//   routes (see "Action dispatcher"). A component registers its commands
//   through its registerCommands(CommandRegistry&), the window's own topics
//   through their register...Commands(), each called once at construction.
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
#include "edit_commit.h"

#include "editing_note_position.h"
#include "editing_targets.h"
#include "memory_undo_stack.h"
#include "score_changes.h"
#include "preferences.h"
#include "toolbar_dock_host.h"
#include "zoza_json.h"

#include "sequence.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QPoint>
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

// Whether an action id follows the score and the cursor (its enabled state
// comes from MainWindow::updateActionEnabling).
bool isEditingAction(const QString& id);

struct PianoRollEdit;

namespace zoza::window {
class ActionStates;
class LowerPane;
class DocumentController;
class Navigation;
struct DialogCommands;
class InstrumentViews;
class MidiChordInput;
class PianoRollHost;
class PreferencesController;
class PrintExport;
class StatusBar;
class TrackTools;
class Transport;
class ViewModes;
class EditingCommands;
class EffectCommands;
class CommitPath;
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

    // The interface's own: the toolbars, "View_ResetToolbars", "File_Exit"
    // and "Help_About". The other switches and moves register from the
    // components that own their state (view modes, navigation, transport,
    // documents, editing commands).
    void registerWindowCommands();
    void showAbout();
    void showToolbar(const QString& id, const QString& label);
    void showInstrumentToolbar(const QString& id, const QString& label);
    void showAllToolbars(bool visible);

    // ===================================================================
    // View modes and appearance (view_modes/)
    // ===================================================================

    void applyViewMode();
    void applyAppearance(bool dark);
    void setMultitrack(bool on, bool refresh);
    void updateTrackLabelGutter();
    void updateNotationToggleTexts();

    // The multitrack view is on; the view modes set it, the components that
    // follow it take it by reference.
    bool multitrack = false;
    // Made before the interface description, whose device list asks whether
    // the view preferences are being applied.
    void setUpViewModes();
    std::unique_ptr<zoza::window::ViewModes> viewModes;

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

    // Made before the interface description, which already syncs.
    void setUpActionStates();
    std::unique_ptr<zoza::window::ActionStates> actionStates;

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
    // Cursor navigation and scrolling (navigation/)
    // ===================================================================

    // The window's key and wheel filter goes to the navigation first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Makes the navigation and registers its commands.
    void setUpNavigation();
    std::unique_ptr<zoza::window::Navigation> navigation;
    // Forwards to the navigation for the other topics and the tests.
    void selectTrack(int track);
    void selectBar(int bar);
    void followCursor(bool ensureVisible);
    void centerOnCursor();
    void scrollToTrackRow();
    void restoreEditorFocus();
    Selection cursor() const;
    void moveToBoundary(const QString& id);
    void extendSelection(int key, bool byBar);
    void keepBarVisible();

    int pendingFretDigit = -1; // first digit of a two-digit fret entry, -1 none
    int fretOverride = -1;     // fret entered instead of the typed digit, -1 none

    // ===================================================================
    // MIDI chord input (midi_input/)
    // ===================================================================

    // Made with the callbacks; reset first at shutdown.
    void createMidiChordInput();
    std::unique_ptr<zoza::window::MidiChordInput> midiChordInput;

    // ===================================================================
    // Mixer, overview and splitter (lower_pane/)
    // ===================================================================

    // Made with the pane's widgets (mixer, overview) and its hooks, right
    // after the widgets (construction).
    void setUpLowerPane();
    std::unique_ptr<zoza::window::LowerPane> lowerPaneLogic;

    // Forwards to the pane for the other topics and the tests.
    void fitLowerPane();
    void applyInterfaceSize();
    void updateTrackNumberColumn();
    void updateMarkerHeader();
    void updateInstrumentColumn(qint64 tick);
    QString instrumentName(const zoza::Track& track, int trackIndex, int program) const;
    void showChannelMenu(int track, bool effect);
    void onMixerCellDoubleClicked(int row, int column);
    void onMixerItemChanged(QTableWidgetItem* item);

    // ===================================================================
    // Documents: new, open, save, prompt, recent files (documents/)
    // ===================================================================
    //
    // The window's document is the session: `score` (its compiled view holds
    // the document), the file it came from or was saved to (`currentPath`,
    // empty for a new score) and two busy flags. Opening, saving, the recent
    // scores, the save-changes prompt, the window title and the file actions
    // are the document controller's; the window keeps installing a score.

    // Makes the document controller and registers its commands.
    void setUpDocuments();
    std::unique_ptr<zoza::window::DocumentController> documents;
    // Forwards to the document controller.
    void load(const QString& path, bool rememberFolder);
    void openRecentScore(const QString& path);
    void newScore();
    void updateWindowTitle();
    QStringList recentScores() const;
    void rememberImportFolder(const QString& path);
    QString importFolder() const;
    // The one place where a compiled score becomes the window's score: a
    // load or a new score (resetHistory: the history is cleared, the loop and
    // the note-entry state reset) or a whole-document undo or redo.
    void installScore(std::shared_ptr<zoza::Score> score, bool resetHistory);
    // Closes only when the document controller lets it (not while saving,
    // and after the save-changes prompt).
    void closeEvent(QCloseEvent* event) override;
    // The unsaved mark: the history is not at the state of the file.
    bool isModified() const { return session.isModified(); }

    // The score, its history, its file and the busy flags, shared with the
    // components; the members below name its parts.
    zoza::window::ScoreSession session;
    std::shared_ptr<zoza::Score>& score = session.score;
    QString& currentPath = session.currentPath;
    bool& loading = session.loading;
    bool& saving = session.saving;

    // ===================================================================
    // Undo history and commit path (commit/)
    // ===================================================================
    //
    // Every edit of the score is one step of `history`, made by one of the
    // commit functions the commit path holds (commit/commit_path.h says
    // which one to call). The window owns it and keeps its names as
    // forwards: the components' hooks and the tests call them.

    // Makes the commit path and sets the history's budget and change
    // callback (construction step 3; mainwindow_commit.cpp).
    void setUpUndoHistory();
    std::unique_ptr<zoza::window::CommitPath> commitPath;
    void registerUndoCommands();
    void undoCommand(bool redo);
    void onUndoMemoryChanged();
    void beatCopyOrTieCommand(bool link);
    void noteTieCommand();

    // A copy of the current measure of a track (the start of most edits).
    zoza::Json currentMeasure(int track, int bar) const { return session.currentMeasure(track, bar); }

    void commitDocument(const QString& label, zoza::Json document, Selection after);
    void commitChanges(const QString& label, zoza::editing::ScoreChanges changes, Selection after);
    zoza::Json localEditDocument() const;
    static zoza::Json localMeasuresDocument(int track, std::map<int, zoza::Json> measures);
    void commitSingleMeasure(const QString& label, int track, int bar, zoza::Json measure, Selection after,
                             bool preview);
    void commitHeaders(const QString& label, std::map<int, zoza::Json> headers);
    void commitStartingTempo(const zoza::Json& values);
    void commitInsertBar(const QString& label, int index, int templateBar, Selection after,
                         std::optional<std::tuple<int, int, zoza::Json>> replacement = std::nullopt);
    void commitTrackList(const QString& label, zoza::editing::TrackListChange change, Selection after);
    void commitBarRange(const QString& label, zoza::editing::BarRangeChange change, Selection after);
    // A one-measure step that a command builds itself (window_types.h).
    using MeasureStep = zoza::window::MeasureStep;
    void pushMeasureStep(MeasureStep step);
    void applyMeasure(int track, int bar, const zoza::Json& measure, bool relayout, bool preview);
    void applyScore(std::shared_ptr<zoza::Score> newScore, Selection selection);
    void applyChanges(const zoza::editing::ScoreChanges& values, const Selection& selection);
    void commitWholeDocument(const QString& label, zoza::Json document, Selection after);
    static bool toleratedMismatch(const zoza::Bar& replacement, const zoza::Bar& current);
    void relayoutAfterMeasures(int laidOutTrack);

    // The mixer row and the track selector entry of a track, from the
    // document and the compiled score (mainwindow_documents.cpp).
    void refreshTrackRow(int track);
    // The text columns and cells of a mixer row (installScore and
    // refreshTrackRow).
    void fillMixerRow(int track);
    // The overview's track colours, content and cells: forwards to the
    // lower pane.
    QColor trackColour(int track) const;
    void setOverviewContent();
    void refreshOverviewCell(int track, int bar);

    MemoryUndoStack& history = session.history;

    // ===================================================================
    // Editing commands (editing_commands/)
    // ===================================================================

    // Makes the editing commands and the effect commands (see the effect
    // section) and registers their routes (construction);
    // mainwindow_editing.cpp fills their contexts.
    void registerEditingCommands();
    std::unique_ptr<zoza::window::EditingCommands> editingCommands;
    // The window's names for commands other parts call.
    void rhythmCommand(const QString& id);
    void editSelection(int key, Qt::KeyboardModifiers modifiers);
    std::optional<zoza::editing::NotePlace> notePositionTarget(const QString& id) const;
    zoza::editing::RangeSelection rangeSelection() const;
    void clearRangeSelection();
    QString actionLabel(const QString& id, const QString& fallback) const;

    // Note-input state the editing commands share with the instrument views.
    int pitchOverride = -1;   // pitch to place on a free string instead of a typed fret
    int preferredString = -1; // the string that pitch placement prefers

    // The change a note-entry command hands to the commit path
    // (core/edit_commit.h); forwards to the commit path.
    using EditCommit = zoza::window::EditCommit;
    void commitEdit(EditCommit edit);
    qint64 undoHistoryBytes() const;

    // ===================================================================
    // Dialog commands
    // ===================================================================

    // (dialog_commands/, wired in mainwindow_dialogs.cpp) The dialog chain,
    // the bar notation and marker dialogs, the beat, effect and chord
    // dialogs. Made and registered by registerDialogCommands, which registers
    // the chain's one route and every topic's branches, in the chain's order.
    void registerDialogCommands();
    void createDialogCommands();
    std::unique_ptr<zoza::window::DialogCommands> dialogCommands;

    // Forwards to the chain (dialog_chain.h) for the topics and the tests.
    static bool isDialogCommandId(const QString& id);
    bool dialogCommand(const QString& id);
    void addDialogCommand(const QStringList& ids, CommandRun run);
    void addDialogPrefixCommand(const QString& prefix, CommandRun run, const QStringList& except = {});
    Selection dialogSelection() const;
    zoza::Json dialogWorkingDocument(const QString& id, bool wholeCopy = true) const;
    // Semitones added to a track's pitches for display (beat_dialogs.h).
    int displayTransposition(int track) const;

    // The topics' branch registrations, each in its own file: the editing
    // commands' copy, cut and paste, the track tools', and the printing and
    // export component's (its import and export branches come last).
    void registerClipboardCommands();         // mainwindow_editing.cpp
    void registerTrackInsertCommand();        // mainwindow_track_dialogs.cpp
    void registerToolDialogCommands();        // mainwindow_tool_dialogs.cpp
    void registerPrintingCommands();          // mainwindow_printing.cpp
    void registerImportExportCommands();      // mainwindow_import_export.cpp

    // ===================================================================
    // Tool, range and scale commands (mainwindow_tool_dialogs.cpp; the
    // scale commands are the instrument views')
    // ===================================================================

    // The tool and range dialogs are the track tools' (track_tools/). Per
    // compiled track, the semitones its notation staff adds: forwards to them.
    std::vector<int> trackNotationShifts() const;
    // The scale commands (instruments/).
    void showKeyboardScales();
    void openIntelligentScaleDetection(std::function<void(int, int)> onResult);

    // ===================================================================
    // Track insertion and track properties (track_tools/)
    // ===================================================================

    // Makes the track tools (mainwindow_track_dialogs.cpp), which also hold
    // the tool and range dialogs, before the commands are registered.
    void setUpTrackTools();
    std::unique_ptr<zoza::window::TrackTools> trackTools;
    // Forward to the track tools.
    void trackProperties(bool instrument);
    const QStringList& trackPatchList(const zoza::Json& track) const;

    // ===================================================================
    // Printing, page export, score information and page setup (print_export/)
    // ===================================================================

    // Makes the component (mainwindow_printing.cpp), which also holds the
    // import and export commands, before the commands are registered.
    void setUpPrintExport();
    std::unique_ptr<zoza::window::PrintExport> printExport;
    // Forwards to it.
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
    // Effect, slide, notation, dynamic, bar-completion and track-list commands
    // ===================================================================
    //
    // (effect_commands/) Made by registerEditingCommands; the commit path
    // (commit/) takes their one-measure steps.
    std::unique_ptr<zoza::window::EffectCommands> effectCommands;

    // A measure one of these commands changed itself, as its own undo step
    // (nothing when it did not change); forwards to the commit path.
    void commitEffectMeasure(MeasureStep step);

    // ===================================================================
    // Playback transport and beat preview
    // ===================================================================
    //
    // The transport (transport/): the players, the loop, the speed trainer,
    // following the play position, the beat preview. Made and wired in
    // mainwindow_transport.cpp; the window's names below forward to it.

    void setUpTransport();
    std::unique_ptr<zoza::window::Transport> transport;

    bool playbackRunning() const;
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
    int outputDeviceId(const QString& deviceName) const;
    void seekToBar(int bar, bool toStart);
    qint64 playbackScoreTick() const;
    int playbackBar() const;
    void playPreview(zoza::midi::Sequence sequence, int device);
    void openPreviewOutput(int device);
    void forgetPreviewFailures();
    void pushMixerToPlayback();
    int trackOutputDevice(const zoza::Json& track) const;
    void previewCursorBeat(const zoza::Json& measure, int tick);

    // ===================================================================
    // Loop, drum machine and MIDI settings commands
    // ===================================================================

    // "Transport_Loop" and "Settings_Midi" (the transport's) and
    // "View_DrumMachine" among the dialog commands.
    void registerLoopAndSettingsCommands();
    void clearLoop();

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
