#pragma once

// The playback transport and the beat preview: the transport player and the
// sequence it plays, following the play position, the loop and the speed
// trainer, the count-in, edits and loop changes while playing, the output
// devices, and the preview player that sounds the beat at the cursor,
// auditions and device samples. Registers "Transport_Play",
// "Transport_PlayFromStart", "Transport_Stop", the metronome and count-in
// switches and the tempo presets; "Transport_Loop" and
// "Settings_Midi" are dialog commands the window routes here.

#include "command_registry.h"
#include "player.h"
#include "preferences.h"
#include "score_session.h"
#include "sequence.h"
#include "zoza_json.h"

#include <QFutureWatcher>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QScrollArea;
class QTimer;
class QToolBar;
class ScorePage;

// The percentage of a tempo preset ("Tempo_Coefficient" and its digits,
// "Tempo_Coefficient050" is 50); -1 when no number follows.
int tempoPresetPercent(const QString& id);

namespace zoza::window {

// For tests: a function that the worker runs before it compiles the score,
// standing in for a compile that takes long; none by default.
void setCompileHoldForTests(void (*hold)());

class Transport {
  public:
    struct Context {
        ScoreSession& session;
        // The audio settings dialog changes the output of port 1 and its delay.
        Preferences& preferences;
        // Parent of the timers, the boxes and the preview note; its status bar
        // shows what the transport does.
        QMainWindow& window;
        ScorePage& scoreView;    // cursor, selection, playhead, loop marks
        QScrollArea& scrollArea; // scrolled to follow the playhead
        const QHash<QString, QAction*>& actions;
        const QHash<QString, QToolBar*>& toolbars;
        // Made with the interface, after the transport.
        QAction* const& playAction;
        QAction* const& stopAction;
        QAction* const& tempoCoefficientToggle;
        QComboBox* const& outputDevices; // the register of the MIDI output devices
        // The window's playback settings; the metronome and count-in
        // switches ("Playback/Metronome", "Playback/Countdown" in the
        // settings file) and the tempo presets set them.
        bool& metronome;
        bool& countIn;
        int& tempoCoefficient; // percent
        const QString& settingsPath;
        // The speed trainer's tempi, which the loop options dialog sets.
        int& speedTrainerStart; // percent
        int& speedTrainerTarget;
        int& speedTrainerStep;
        const bool& multitrack;
        // What follows the play position elsewhere in the window.
        std::function<void()> updateActionEnabling;
        std::function<void()> updateStatusBar;
        std::function<void()> updateInstrumentViews;
        std::function<void(qint64 tick)> updateInstrumentColumn;
        std::function<void(qint64 tick)> updatePianoRollPlayhead; // -1 hides it
        // The track overview's playing bar (-1 none), repainted when asked and
        // changed; and its playing bar's cell scrolled into view.
        std::function<void(int bar, bool repaint)> setOverviewPlaybackBar;
        std::function<void(int row, int bar)> scrollOverviewTo;
        // The cursor.
        std::function<void(int bar)> selectBar;
        std::function<void(bool ensureVisible)> followCursor;
        std::function<void()> scrollToTrackRow;
        // After the audio settings dialog.
        std::function<void()> applyViewMode;
        std::function<void()> savePreferences;
        // The checked state of an action (the metronome and count-in switches).
        std::function<bool(const QString& id)> isActionChecked;
    };

    explicit Transport(Context context);
    ~Transport();

    // "Transport_Play", "Transport_PlayFromStart", "Transport_Stop",
    // "Transport_Metronome" / "Transport_CountDown" and the tempo presets at
    // their steps; starts the status poll and makes the recompile timers.
    void registerCommands(CommandRegistry& registry);

    bool playbackRunning() const { return transportPlayer.isPlaying(); }
    // Starts the transport from the cursor, or from the start; failures are
    // shown in a "Playback" box and leave playback stopped. When the score's
    // whole sequence is not compiled yet (Play right after a change), the
    // worker compiles it and the transport starts once it is kept: the
    // interface never waits on a compile. A stop before then starts nothing.
    void startPlayback(bool fromStart);
    // Play was asked for and waits for the whole sequence.
    bool playbackPending() const { return pendingStart.has_value(); }
    void stopPlayback();
    void updatePlayhead();
    // Follows the play position again from scratch (after the view or the
    // score moved under it): forgets the followed bar, then updates.
    void refollowPlayhead();
    void updateTransportActions();
    // "Transport_Metronome" or "Transport_CountDown" switched, stored at once.
    void switchMetronome(const QString& id);
    // A "Tempo_Coefficient..." preset: the tempo percentage it names.
    void applyTempoPreset(const QString& id);
    void updateStartingTempoButton();
    void fitToolButtonWidths();
    void updateTempoCoefficientText();
    // The device number of an output device name; -1 for "@none" or an
    // unknown name.
    int outputDeviceId(const QString& deviceName) const;
    // Output device of a track's port, and of ports 1..4; -1 for none.
    int trackOutputDevice(const zoza::Json& track) const;
    std::array<int, 4> portOutputDevices() const;
    // Moves the cursor (or, while playing, the play position) to a bar.
    void seekToBar(int bar, bool toStart);
    // While playing, the play position jumps to the score view's cursor (a
    // click on the score or on a cell of the track overview).
    void seekToCursor();
    // The score tick of the play position, and the bar of the first track
    // that holds it.
    qint64 playbackScoreTick() const;
    int playbackBar() const;

    // Every 30 ms: follows the play position and reports the end of playback
    // and output errors of both players.
    void onPlaybackStatus();
    // The mute and solo switches as the player's track mask.
    void pushMixerToPlayback();
    // The volume or balance (`key`) the user set in the mixer for `tracks`,
    // as live controller messages on their channels while playing: each
    // stands over the sequence's own automation on its channels for the
    // rest of the run. Nothing else makes a value live.
    void pushMixerValues(const std::vector<int>& tracks, const char* key);
    // The sequence of the current score with the window's metronome, tempo
    // coefficient and loop settings (dressPlaybackSequence), compiled here.
    zoza::midi::Sequence makePlaybackSequence(bool resetPasses) const;
    void dressPlaybackSequence(zoza::midi::Sequence& sequence, bool resetPasses) const;
    // The hook of the commit path: call after every edit applied to the
    // score. While playback runs, the sequence is rebuilt 35 ms after the last
    // edit of a burst and replaces the playing one, which goes on from its
    // current position.
    void scoreEditedDuringPlayback();

    // Note previews, auditions and the output opened for them go through
    // these two. An output whose preview failed is reported once, in a way
    // that never takes a typed key (a box that is a panel of the window), and
    // is then left silent, without another try, until the output choice or
    // the playback settings change; meanwhile a short note at the start of
    // the status bar says where to switch previews off or choose another
    // output (in its tool tip). The failed output is kept in the settings:
    // the box does not come back at the next start, only the note.
    void playPreview(zoza::midi::Sequence sequence, int device);
    void openPreviewOutput(int device);
    void reportPreviewFailure(const QString& text);
    void forgetPreviewFailures();
    // The name of an output device in the register ("MIDI output %1" for one
    // that is not there).
    QString outputDeviceName(int device) const;
    // Plays the beat at `tick` of `measure` (the edited version of the cursor
    // measure) on the preview player.
    void previewCursorBeat(const zoza::Json& measure, int tick);

    // "Transport_Loop": the loop options dialog, or the loop switched off.
    void loopCommand();
    // Switches the loop off and forgets its range and marks (a score replaced).
    void clearLoop();
    // "Settings_Midi": the audio settings dialog.
    void midiSettingsCommand();
    // A test note on the device at `index` of the output device list.
    void playDeviceSample(int index);

    // The loop marks the score view shows: start, end and last tick, -1 none.
    struct LoopMarks {
        qint64 start = -1;
        qint64 end = -1;
        qint64 last = -1;
        bool wholeBars = false;
    };
    void showLoopMarks(const LoopMarks& marks);

    zoza::midi::Sequence transportSequence;
    zoza::midi::Player previewPlayer{true};
    zoza::midi::Player transportPlayer{false};
    int lastFollowedPlaybackBar = -1;
    bool playbackStarted = false;

    // The loop, read whenever a playback sequence is made.
    bool loopEnabled = false;
    bool speedTrainer = false;
    bool loopWholeSong = true;
    bool loopWholeBars = true;
    qint64 loopStartTick = 0; // score ticks, end excluded
    qint64 loopEndTick = 0;
    int loopMode = 0; // 0 whole song, 1 bar range, 2 selection
    int loopPass = 0;
    LoopMarks loopMarks;

    // The whole sequence of the score (before the window's settings are put
    // on it) is what every run plays, from wherever it starts, so that the
    // device gets from there what the whole sequence delivers. A score that
    // loads brings it along, compiled as the score loaded; otherwise it is
    // compiled on a worker of the global pool from a copy of the score once
    // the score has stayed as it is for a quarter of a second, or an edit was
    // made while playing, and kept as long as the score stays as it was
    // compiled; Play right after a change starts once it is kept.
    struct ScoreVersion {
        const zoza::Score* score = nullptr;
        std::weak_ptr<zoza::Score> alive;
        std::uint64_t applications = 0; // ScoreEditCommand::applications()
        bool operator==(const ScoreVersion& other) const;
    };
    struct CompiledSequence {
        std::shared_ptr<const zoza::midi::Sequence> sequence; // null when it failed
        std::string error;
    };
    // Starts compiling the score as it is now, unless it is kept or that
    // runs already.
    void compileInBackground();
    // The whole sequence of the score just installed, compiled with it as it
    // loaded (null, with the reason, when it did not compile): kept as if
    // compiled here.
    void keepLoadedSequence(std::shared_ptr<const zoza::midi::Sequence> sequence, const std::string& error);
    bool wholeSequenceKept() const { return isCurrent(keptVersion); }
    bool compiling() const;

  private:
    // The kept whole sequence; throws its compile error as std::runtime_error.
    const zoza::midi::Sequence& keptSequence() const;
    ScoreVersion currentVersion() const;
    bool isCurrent(const ScoreVersion& version) const;
    void keepCompiled(const ScoreVersion& version, CompiledSequence compiled);
    // The worker's result: kept when the score is still as it was compiled,
    // and then handed to the running player when an edit or a change of the
    // tempo or loop asked for it.
    void compileFinished();
    // Every status poll: a score that stays as it is gets compiled ahead.
    void compileWhenQuiet();
    // While playing, the whole sequence of the score as it is now, with the
    // window's settings, replaces the playing one at once (after an edit) or
    // follows it at the next loop pass (after a change of the tempo or the
    // loop): when it is kept, at once, else once the worker has compiled it.
    enum class HandOver { None, Replace, Queue };
    void handOverWhenCompiled(HandOver what);
    // The one way the play position moves while a run plays: the run's own
    // sequence, the whole one, chased at `target` (timeline tick); the view
    // follows to `scoreTick`.
    void moveTo(long long target, qint64 scoreTick, int bar);

    ScoreVersion keptVersion;
    CompiledSequence kept;
    ScoreVersion compilingVersion;
    std::unique_ptr<QFutureWatcher<CompiledSequence>> compileWatcher;
    // What the running player takes once the compile in progress is kept.
    HandOver handOver = HandOver::None;
    // Play (from the start or not) waiting for the compile in progress.
    std::optional<bool> pendingStart;
    // The score as the status poll saw it last, and for how many polls.
    ScoreVersion polledVersion;
    int quietPolls = 0;

    Context context;
    // Names for the parts of the context the moved code reads.
    std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    Preferences& preferences = context.preferences;
    const QHash<QString, QAction*>& actions = context.actions;
    const QHash<QString, QToolBar*>& toolbars = context.toolbars;
    QAction* const& playAction = context.playAction;
    QAction* const& stopAction = context.stopAction;
    QAction* const& tempoCoefficientToggle = context.tempoCoefficientToggle;
    QComboBox* const& outputDevices = context.outputDevices;
    bool& metronome = context.metronome;
    bool& countIn = context.countIn;
    int& tempoCoefficient = context.tempoCoefficient;
    int& speedTrainerStart = context.speedTrainerStart;
    int& speedTrainerTarget = context.speedTrainerTarget;
    int& speedTrainerStep = context.speedTrainerStep;

    std::set<int> silentPreviewOutputs;
    int previewOutput = -1;        // the output the last preview asked for
    QLabel* previewNote = nullptr; // "NotePreviewNote", made at the first failure
    QTimer* playbackPollTimer = nullptr;
    QTimer* requeueTimer = nullptr;   // 35 ms, single shot: the replacement after edits
    QTimer* queueNextTimer = nullptr; // 0 ms, single shot: the next sequence after a tempo or loop change
};

} // namespace zoza::window
