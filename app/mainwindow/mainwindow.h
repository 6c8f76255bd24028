#pragma once

// MainWindow: the editor's one top-level window, a shell over components
// (see README.md in this folder). The window builds the widgets and the
// interface description (ui.json), owns the shared score session and the
// command chain, and wires the components together: each component is made
// and handed its context in mainwindow_<topic>.cpp, and everything else
// calls the component that owns the work (window->transport->stopPlayback()).
//
// Conventions of the whole class:
// - No signals or slots of its own: components report through std::function
//   members that the wiring fills once at construction, and the window
//   connects lambdas (with itself as context) to the toolkit's signals.
// - Every command is an action id ("Bar_Insert", "View_PageMode", ...). The
//   action's triggered signal runs dispatchCommand, which walks `commands`
//   (core/command_chain.h holds the order of its steps); each component
//   registers its own commands through its registerCommands.
// - Busy guard: handlers that edit, seek or select first check that a score
//   is loaded and that no load, save or playback runs.
// - Widgets carry fixed object names that style sheets, settings and tests
//   use ("ScoreZoom", "TrackMixer", ...).
// - Settings are read through a fresh QSettings (INI) on settingsPath for
//   each group of reads, and written through writeSettings (settings_file.h),
//   whose failures the window tells the user of once.
// Everything runs on the interface thread.

#include "command_chain.h"
#include "edit_commit.h"
#include "preferences.h"
#include "score_session.h"
#include "toolbar_dock_host.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class InformationPanel;
class PatchLibrary;
class QAction;
class QActionGroup;
class QComboBox;
class QMenu;
class QShortcut;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class ScorePage;
class ScorePaneSplitter;
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;

namespace zoza {
struct Score;
} // namespace zoza

namespace zoza::window {
class ActionStates;
class CommitPath;
struct DialogCommands;
class DocumentController;
class EditingCommands;
class EffectCommands;
class InstrumentViews;
class LowerPane;
class MidiChordInput;
class Navigation;
class PianoRollHost;
class PreferencesController;
class PrintExport;
class StatusBar;
class TrackTools;
class Transport;
class ViewModes;
} // namespace zoza::window

class MainWindow : public ToolbarDockHost {
  public:
    using Selection = zoza::window::Selection; // track, bar, voice, beat, string
    using MeasureStep = zoza::window::MeasureStep;
    using EditCommit = zoza::window::EditCommit;
    using CommandRun = zoza::window::CommandRun;

    // ===================================================================
    // Construction and shutdown (mainwindow_construction.cpp)
    // ===================================================================

    // Builds the whole window from the settings file and the assets folder's
    // "ui.json", "Zoza.ttf" and "gpp/General MIDI.gpp", and leaves a blank
    // score installed. Throws std::runtime_error (or the JSON library's and
    // the patch library's exceptions) when a required file is missing or
    // malformed.
    explicit MainWindow(QString settingsPath);
    ~MainWindow() override;

    // What the application shell calls (shell_window.h): open a file, pick
    // a track, switch the palette.
    void load(const QString& path, bool rememberFolder);
    void selectTrack(int track);
    void applyAppearance(bool dark);
    // Reopens "Startup/LastFile" once the event loop runs.
    void reopenLastScore();
    // The window still has layout work waiting: a fit of its panes, a
    // relayout of its toolbars, or of the score after its viewport changed
    // size, or the chord panel still to be filled.
    bool layoutPending() const;
    // The previous session crashed: the last score is not reopened by itself.
    bool reopenSuppressed = false;
    // Runs the update check; set by the application shell, empty otherwise.
    std::function<void(bool manual)> updateCheckCallback;

    // Closes only when the document controller lets it (not while saving,
    // and after the save-changes prompt).
    void closeEvent(QCloseEvent* event) override;
    // The window's key and wheel filter goes to the navigation first.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString settingsPath;
    Preferences preferences;
    std::shared_ptr<PatchLibrary> patchLibrary;

    // ===================================================================
    // The shared score state
    // ===================================================================

    // The score, its history, its file and the busy flags, shared with the
    // components; the references name its parts.
    zoza::window::ScoreSession session;
    std::shared_ptr<zoza::Score>& score = session.score;
    QString& currentPath = session.currentPath;
    bool& loading = session.loading;
    bool& saving = session.saving;
    MemoryUndoStack& history = session.history;

    // The one place where a compiled score becomes the window's score: a
    // load or a new score (resetHistory: the history is cleared, the loop and
    // the note-entry state reset) or a whole-document undo or redo.
    void installScore(std::shared_ptr<zoza::Score> score, bool resetHistory);
    // The mixer row, the track selector entry and the overview colour of a
    // track, from the document and the compiled score.
    void refreshTrackRow(int track);

    // Settings and note-input state several components share by reference.
    bool dynamicsToChord = false; // "Editor/DynamicsToChord"
    bool metronome = false;       // "Playback/Metronome"
    bool countIn = false;         // "Playback/Countdown"
    bool multitrack = false;      // the multitrack view is on
    int currentTuplet = 3;
    int tempoCoefficient = 50;    // percent
    int speedTrainerStart = 50;   // percent
    int speedTrainerTarget = 100; // percent
    int speedTrainerStep = 10;    // percent
    int noteInputVelocity = 95;
    zoza::Json inputDuration; // the note-input "Duration" object
    Selection rememberedCursor{0, 0, 0, 0, 0};
    int pendingFretDigit = -1; // first digit of a two-digit fret entry, -1 none
    int fretOverride = -1;     // fret entered instead of the typed digit, -1 none
    int pitchOverride = -1;    // pitch to place on a free string instead of a typed fret
    int preferredString = -1;  // the string that pitch placement prefers

    // ===================================================================
    // The components. They are destroyed in the reverse order of this list,
    // after ~MainWindow's own steps and before the widgets.
    // ===================================================================

    std::unique_ptr<zoza::window::ViewModes> viewModes;       // layouts, multitrack, palettes
    std::unique_ptr<zoza::window::ActionStates> actionStates; // checked and enabled actions
    std::unique_ptr<zoza::window::StatusBar> statusInfo;
    std::unique_ptr<zoza::window::Navigation> navigation;         // cursor moves and scrolling
    std::unique_ptr<zoza::window::MidiChordInput> midiChordInput; // reset first at shutdown
    std::unique_ptr<zoza::window::LowerPane> lowerPaneLogic;      // mixer, overview, splitter
    std::unique_ptr<zoza::window::DocumentController> documents;  // new, open, save, recent files
    std::unique_ptr<zoza::window::CommitPath> commitPath;         // every edit and undo/redo
    std::unique_ptr<zoza::window::EditingCommands> editingCommands;
    std::unique_ptr<zoza::window::DialogCommands> dialogCommands; // the dialog chain and its topics
    std::unique_ptr<zoza::window::TrackTools> trackTools;         // track insertion, properties, tools
    std::unique_ptr<zoza::window::PrintExport> printExport;       // printing, export, import
    std::unique_ptr<zoza::window::PreferencesController> preferencesController;
    std::unique_ptr<zoza::window::EffectCommands> effectCommands;
    std::unique_ptr<zoza::window::Transport> transport;         // players, loop, preview
    std::unique_ptr<zoza::window::InstrumentViews> instruments; // keyboard, fretboard, drum pads
    std::unique_ptr<zoza::window::PianoRollHost> pianoRoll;

    // The wiring: each makes its component and fills its context
    // (mainwindow_<topic>.cpp), in the constructor's order.
    void setUpLowerPane();
    void setUpUndoHistory();
    void createPreferencesController();
    void setUpTrackTools();
    void setUpPrintExport();
    void setUpDocuments();
    void registerEditingCommands(); // the editing and the effect commands
    void registerDialogCommands();  // the dialog chain and its branches, in order:
    void createDialogCommands();
    void registerLoopAndSettingsCommands();
    void registerTrackInsertCommand();
    void setUpTransport();
    void setUpInstrumentViews(); // and the piano roll host
    void setUpPianoRoll();
    void setUpNavigation();
    void setUpActionStates(); // before the interface description, which syncs
    void setUpViewModes();    // before the interface description, which asks it
    void createStatusBar();
    // The components' callbacks on the widgets and the window's timers; it
    // makes the MIDI chord input.
    void installCallbacks();
    void createMidiChordInput();
    void onScoreCursorChanged();
    void onOverviewCellClicked(int row, int bar);

    // What several wiring files ask of components that may not exist yet
    // while the window is being built.
    void updateStatusBar();
    void updateInstrumentViews();
    void openMidiInput();
    bool hasPianoRoll() const;
    // Semitones a track's pitches are shown away from their sound (the fixed
    // score transposition or the track's tuning shift; 0 for drums).
    int displayTransposition(int track) const;
    // Refreshes the parts of the window that depend on what differs between
    // `old` and the window's preferences (the preferences' live apply).
    void applyPreferences(const Preferences& old);

    // ===================================================================
    // Widgets, in the order the constructor makes them
    // ===================================================================

    ScorePage* scorePage = nullptr;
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
    // The score's context menu at a global position.
    void showScoreContextMenu(const QPoint& globalPos);

    // ===================================================================
    // Interface description: menus, toolbars and actions (ui.json)
    // ===================================================================

    // One tremolo-picking or slide button: its toggle, the action id of the
    // current choice and of every choice (menu order), and its menu.
    struct EffectChoiceButton {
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
    void populateMenu(QMenu* menu, const zoza::Json& children); // submenus recursively
    void fillRecentScoresMenu(QMenu* menu);                     // an "Open Recent" menu
    void addToolbarItem(QToolBar* toolbar, const zoza::Json& item);
    void addEffectChoices(QAction* toggle, QMenu* menu, const zoza::Json& children, const QString& current,
                          bool exclusive);
    void chooseTuplet(QAction* entry, int n); // entry n of the tuplet button's menu
    void addZoomSelector(QToolBar* toolbar);  // "ScoreZoom", before "View_DrumMachine"
    void applyZoomSelection();

    // The action of a command object of ui.json ({"id", "label", "icon",
    // "shortcut"}), made on first use and filed under its id; later objects
    // with the same id return the first one's action. Never null. Throws the
    // JSON library's type error for a value of the wrong type.
    QAction* command(const zoza::Json& commandObject);
    // The action of an id that ui.json must define; throws std::runtime_error
    // naming the id when it is missing.
    QAction* requiredAction(const QString& id) const;
    // The stored shortcut fixes of older settings files, then the user's own
    // "Shortcuts/<id>" keys over the defaults.
    void applyStoredShortcuts();

    QHash<QString, QAction*> actions;    // by action id
    QAction* playAction = nullptr;       // "Transport_Play"
    QAction* stopAction = nullptr;       // "Transport_Stop"
    QAction* exportMidiAction = nullptr; // "File_Export_MIDI"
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
    // The inner host's toolbar state right after building, for the reset.
    QByteArray defaultToolbarLayout;

    // ===================================================================
    // Dispatcher and the window's own commands
    // ===================================================================

    zoza::window::CommandChain commands;
    // The triggered handler of every action: walks `commands`.
    void dispatchCommand(const QString& id, const QString& label);
    // The "Not implemented yet" box naming the command.
    void reportNotImplemented(const QString& label);

    // The commands no component owns: the toolbars, "View_ResetToolbars",
    // "File_Exit" and "Help_About".
    void registerWindowCommands();
    void showAbout();
    void showToolbar(const QString& id, const QString& label);
    void showInstrumentToolbar(const QString& id, const QString& label);
    void showAllToolbars(bool visible);
    void resetToolbarLayout();      // as ui.json arranges them
    void updateToolButtonPadding(); // icon-only buttons from the icon size
    void storeToolbarLayout();      // after a user change
};
