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

#include "preferences.h"
#include "toolbar_dock_host.h"
#include "zoza_json.h"

#include "player.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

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
class QToolButton;
class ScorePageStandIn;
class ScorePaneSplitter;
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;

namespace zoza {
struct Score;
}

// The window's own style sheet: menus, toolbars, tool buttons, combo boxes.
QString mainWindowBaseStyleSheet();

// The percentage of a tempo preset ("Tempo_Coefficient" and its digits,
// "Tempo_Coefficient050" is 50); -1 when no number follows.
int tempoPresetPercent(const QString& id);

class MainWindow : public ToolbarDockHost
{
public:
    // The score view widget. Until the notation view exists this is a small
    // stand-in that shows the score as plain staves (see
    // score_page_stand_in.h); it has the same member names as the real view,
    // so replacing it is a change of this alias.
    using ScoreView = ScorePageStandIn;

    // The cursor: track, bar, voice, beat, string, in this order.
    struct Selection
    {
        int track = 0;
        int bar = 0;
        int voice = 0;
        int beat = 0;
        int string = 1;
    };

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

    // One step of the command chain. The routes are tried in step order (in
    // registration order within a step); the first whose `matches` accepts
    // the id and whose `run` returns true has handled it. `run` returns false
    // only for steps that may decline an id they match (it then goes on down
    // the chain). An id that no route takes is reported as not implemented.
    struct CommandRoute
    {
        int step = 0;
        std::function<bool(const QString& id)> matches;
        std::function<bool(const QString& id, const QString& label)> run;
    };
    using CommandRun = std::function<void(const QString& id, const QString& label)>;

    // The steps of the chain, in the order ids are tested. A step is owned by
    // the topic that registers it; steps whose command is not built yet have
    // no route, so their ids end as "not implemented".
    enum CommandStep : int {
        StepMetronome = 3,
        StepTempoPreset = 4,
        StepNewScore = 5,
        StepBrowseSongsterr = 6,
        StepOpenScore = 7,
        StepTrackList = 8,
        StepTrackProperties = 9,
        StepPianoRollCopy = 10,
        StepPianoRollCut = 11,
        StepPianoRollPaste = 12,
        StepPianoRollSelectAll = 13,
        StepSelectAll = 14,
        StepPianoRollNotes = 15,
        StepDialogCommand = 16,
        StepScoreInformation = 17,
        StepPreferences = 18,
        StepResetToolbars = 19,
        StepTupletBracket = 20,
        StepBeams = 21,
        StepNotation = 22,
        StepMultitrack = 23,
        StepBars = 24,
        StepTimeSignature = 25,
        StepViewLayout = 26,
        StepNotePosition = 27,
        StepDynamicsToChord = 28,
        StepDynamics = 29,
        StepNotationMarks = 30,
        StepNoteEffects = 31,
        StepWah = 32,
        StepSlides = 33,
        StepLetRingAccents = 34,
        StepBeatCopyAndTie = 35,
        StepNoteTie = 36,
        StepDeadNote = 37,
        StepOctaves = 38,
        StepGhostNote = 39,
        StepSlideInOut = 40,
        StepTremoloPicking = 41,
        StepRhythm = 42,
        StepExit = 43,
        StepSave = 44,
        StepVoice = 45,
        StepGrayInactive = 46,
        StepMoveVoiceNote = 47,
        StepCompleteBars = 48,
        StepHideStaves = 49,
        StepUndoRedo = 50,
        StepExportMidi = 51,
        StepPlay = 52,
        StepPlayFromStart = 53,
        StepStop = 54,
        StepAbout = 55,
        StepNavigate = 56,
        StepFirstLastBar = 57,
        StepPreviousNextBar = 58,
        StepInsertMarker = 59,
        StepMarkerJump = 60,
        StepMarkerList = 61,
        StepPreviousTrack = 62,
        StepNextTrack = 63,
        StepFirstLastTrack = 64,
        StepGoToTrack = 65,
        StepAppearance = 66,
        StepInterfaceSize = 67,
        StepToolbar = 68,
        StepInstrumentToolbar = 69,
        StepAllToolbars = 70,
    };

    // Registers a route for exact ids.
    void addCommand(int step, const QStringList& ids, CommandRun run);
    // Registers a route for every id that starts with `prefix` (case-
    // sensitive), except the listed ids.
    void addPrefixCommand(int step, const QString& prefix, CommandRun run, const QStringList& except = {});
    // Registers a route with its own test.
    void addCommandRoute(CommandRoute route);
    // The first route that matches the id in the current state, or null.
    const CommandRoute* commandRoute(const QString& id) const;

    // The triggered handler of every action.
    void dispatchCommand(const QString& id, const QString& label);
    // The "Not implemented yet" box naming the command.
    void reportNotImplemented(const QString& label);

    std::vector<CommandRoute> commandRoutes; // ordered by step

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

    // The previous session crashed: the last score is not reopened by itself.
    bool reopenSuppressed = false;

    // ===================================================================
    // Action states and enabling
    // ===================================================================

    void syncActionStates(int force);
    void updateActionEnabling();
    bool isActionChecked(const QString& id) const;

    // ===================================================================
    // Status bar
    // ===================================================================

    void updateStatusBar();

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

    int pendingFretDigit = -1; // first digit of a two-digit fret entry, -1 none
    int fretOverride = -1;     // fret entered instead of the typed digit, -1 none

    // ===================================================================
    // Mixer, overview and splitter
    // ===================================================================

    void fitLowerPane();
    void applyInterfaceSize();
    void updateTrackNumberColumn();
    void updateMarkerHeader();
    void updateInstrumentColumn(qint64 tick);

    // ===================================================================
    // Documents: new, open, save, prompt, recent files
    // ===================================================================

    void registerDocumentCommands();
    // An entry of a recent-scores menu was chosen.
    void openRecentScore(const QString& path);
    // Installs a blank one-track score.
    void newScore();
    // Opens a score file; refusals and failures are reported in message
    // boxes and kept in loadError.
    void load(const QString& path, bool rememberFolder);
    // Reads the file load() accepted and installs its score.
    void finishLoad(const QString& path);
    // Makes a score current and fills the track selector.
    void installScore(std::shared_ptr<zoza::Score> score, bool resetHistory);
    void updateWindowTitle();
    QStringList recentScores() const;
    void closeEvent(QCloseEvent* event) override;

    std::shared_ptr<zoza::Score> score; // null only before the first install
    QString currentFilePath;
    QString loadingPath;
    QString loadError;
    bool loading = false;
    bool saving = false;

    // ===================================================================
    // Undo history and commit path
    // ===================================================================

    void registerUndoCommands();

    // ===================================================================
    // Editing commands
    // ===================================================================

    void registerEditingCommands();
    void rhythmCommand(const QString& id);
    // Keyboard editing at the cursor or on the selection.
    void editSelection(int key, Qt::KeyboardModifiers modifiers);

    // ===================================================================
    // Dialog commands
    // ===================================================================

    void registerDialogCommands();

    // ===================================================================
    // Playback transport and beat preview
    // ===================================================================

    void registerTransportCommands();
    bool playbackRunning() const { return transportPlayer.isPlaying(); }
    void stopPlayback();
    void updatePlayhead();
    void updateTransportActions();
    void updateStartingTempoButton();
    void fitToolButtonWidths();
    void updateTempoCoefficientText();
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
    // coefficient and loop settings.
    zoza::midi::Sequence makePlaybackSequence(bool resetPasses) const;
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
    // Instrument views
    // ===================================================================

    void registerInstrumentViewCommands();
    void createKeyboard();
    void createFretboard();
    void createPercussion();
    // The piano-roll part of applyViewMode and setMultitrack.
    void applyPianoRollView(bool layoutChanged);
    void applyPianoRollPalette(const QPalette& scrollBars);
    bool hasPianoRoll() const;

    InstrumentToolbar* keyboardToolbar = nullptr;
    InstrumentToolbar* fretboardToolbar = nullptr;
    InstrumentToolbar* percussionToolbar = nullptr;
    bool instrumentViewsRestored = false;
};
