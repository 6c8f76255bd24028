// Playback transport: starting and stopping the transport player, the
// sequence it plays, following the play position, the output devices, edits
// and loop changes while playing, and the status of both players.

#include "transport.h"

#include "command_chain.h"
#include "compile_bar.h"
#include "compiled_score.h"
#include "document_access.h"
#include "memory_undo_stack.h"
#include "mix_automation.h"
#include "playback_ranges.h"
#include "playback_schedule.h"
#include "score_page.h"
#include "settings_paths.h"
#include "stored_setting.h"
#include "theme.h"
#include "tick_grid.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace doc = zoza::doc;
using zoza::midi::Sequence;

namespace {

// Sets the pace of onPlaybackStatus, and with it of the playhead, the preview error check and the
// quiet-poll count: about 33 times a second.
constexpr int pollIntervalMs = 30;
// An edit during playback waits this long. Each further edit restarts the single-shot timer, so a
// quick burst of edits leads to one handover.
constexpr int requeueDelayMs = 35;
// The score is compiled ahead of Play once it has stayed as it is for this
// many status polls (a quarter of a second): a burst of edits costs one copy.
constexpr int quietPollsBeforeCompile = 8;
// Also serves as a marker: when a start fails, startPlayback clears the status bar only if it
// still shows exactly this text.
const QString preparingText = QStringLiteral("Preparing playback…");
constexpr const char* noDeviceText =
    "No MIDI output device is available. Connect a device and restart the app, or export a MIDI file.";

// Keeps a panel in the bottom right corner of the widget it lies on.
class BottomRightCorner : public QObject {
  public:
    // Made a child of the panel it moves, so it goes when the panel is deleted and needs no other
    // owner. The panel must already have its parent and its final size, because it is placed at
    // once.
    explicit BottomRightCorner(QWidget* panel) : QObject(panel), panel(panel)
    {
        panel->parentWidget()->installEventFilter(this);
        place();
    }

    // A panel wider or taller than half the area hides too much of it.
    static bool coversTooMuch(const QWidget* panel, const QWidget* area)
    {
        // Exactly half is still accepted: in an area 800 wide, a panel of 400 stays and one of 401
        // is too much.
        return panel->width() > area->width() / 2 || panel->height() > area->height() / 2;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Resize)
            return false;
        // The area shrinks when the panes around it grow (a score with many
        // tracks fills the track pane): a panel that hides too much of it
        // then goes, and what it said stays in the status bar's note.
        if (coversTooMuch(panel, panel->parentWidget()))
            panel->close();
        else
            place();
        // False lets the area go on to handle its own resize event.
        return false;
    }

  private:
    void place()
    {
        constexpr int margin = 24;
        const QWidget* area = panel->parentWidget();
        // Held at 0, so that in an area smaller than the panel plus its margin the panel's top
        // left corner stays in sight.
        panel->move(std::max(0, area->width() - panel->width() - margin),
                    std::max(0, area->height() - panel->height() - margin));
    }

    QWidget* panel;
};

// The output whose note previews failed, by its name, kept across starts: its
// failure is told once, and again only when the output or its choice changes.
constexpr const char* silentPreviewOutputKey = "Playback/SilentPreviewOutput";

// A note in the status bar that gives way to the panels beside it: it asks
// for no room of its own and shows what fits of its text, ending in "…".
class GivingWayNote : public QLabel {
  public:
    using QLabel::QLabel;

    // A minimum width of 0 lets the layout squeeze the note as far as the neighbouring panels
    // need.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    // Draws the text itself, because a QLabel cuts off plain text that is too long instead of
    // eliding it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// Playback without any output device; its box also says where outputs are chosen.
class NoOutputDevice : public std::runtime_error {
  public:
    // A type of its own lets startPlayback's handler recognise this case and add where outputs are
    // chosen.
    NoOutputDevice() : std::runtime_error(noDeviceText) {}
};

// Every tempo point at `percent` of its tempo, never below 1 bpm.
void scaleTempo(std::vector<zoza::midi::TempoPoint>& points, double percent)
{
    // 120 bpm at 75 percent becomes 90. A point of 1 bpm at 10 percent would round to 0 and is
    // held at 1.
    for (zoza::midi::TempoPoint& point : points)
        point.bpm = int(std::max<long long>(1, std::llround(point.bpm * percent / 100.0)));
}

// The index of the last bar of `track` that starts at or before `tick`; 0
// when none does.
int barAt(const zoza::Track& track, qint64 tick)
{
    // Relies on bars sorted by start, since it stops at the first one that begins after the tick.
    // With bars at 0, 3840 and 7680, tick 4000 gives 1, and a tick past the end gives the last
    // bar.
    int found = 0;
    for (size_t bar = 0; bar < track.bars.size() && track.bars[bar].start <= tick; ++bar)
        found = int(bar);
    return found;
}

qint64 barEnd(const zoza::Bar& bar)
{
    // The first tick after the bar, widened to 64 bits before the addition so that a late bar
    // cannot overflow an int.
    return qint64(bar.start) + bar.length;
}

// The score view's playback state. The notation view keeps a loop range, a
// playing flag and the timeline position, and moves its cursor with the
// playhead; the stand-in keeps only the playhead, so the window moves its
// cursor for it.
template <class View> void setViewLoopRange(View& view, const zoza::window::Transport::LoopMarks& marks)
{
    // The test is made at compile time on the view's type, so a view without the member still
    // compiles and is merely repainted.
    if constexpr (requires { view.loopRange; })
        view.loopRange = {marks.start, marks.end, marks.last, marks.wholeBars};
    view.update();
}

template <class View> void setViewPlaying(View& view, bool playing)
{
    if constexpr (requires { view.playbackRunning; }) {
        // Repaints only on a real change, so setting the same state again costs nothing.
        if (view.playbackRunning != playing) {
            view.playbackRunning = playing;
            view.update();
        }
    }
}

template <class View> void setViewTimelineTick(View& view, qint64 tick)
{
    if constexpr (requires { view.playbackTimelineTick; })
        view.playbackTimelineTick = tick;
}

// A negative tick takes the playhead away and, for a view whose cursor is moved here, leaves that
// cursor where it is.
template <class View> void setPlayhead(View& view, qint64 tick)
{
    view.setPlaybackPosition(tick);
    if constexpr (!requires { view.playbackRunning; }) {
        const zoza::Score* score = view.score.get();
        if (tick < 0 || !score || view.currentTrack < 0 || view.currentTrack >= int(score->tracks.size()))
            return;
        const zoza::Track& track = score->tracks[size_t(view.currentTrack)];
        if (track.bars.empty())
            return;
        view.cursorBar = barAt(track, tick);
        view.insertionTick = -1;
        int index = 0;
        int beat = 0;
        // Only beats of the cursor's voice are counted, so cursorBeat is an index within that
        // voice. With its beats at 0, 480 and 960, tick 500 gives 1; before the voice's first beat
        // the index stays 0.
        for (const zoza::Beat& b : track.bars[size_t(view.cursorBar)].beats) {
            if (b.voice != view.cursorVoice)
                continue;
            if (b.start <= tick)
                beat = index;
            ++index;
        }
        view.cursorBeat = beat;
    }
}

// Scrolls the score so that the playhead's system is in view: page by page
// ("Playback/ScreenScroll"), or the system at the top.
void scrollToPlayhead(const zoza::window::Transport::Context& window)
{
    ScorePage& view = window.scoreView;
    const QRectF rect = view.playheadRect();
    // Written as a negated "greater than", so that a width or height that is not a number also
    // counts as nothing to follow.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return;
    // Page coordinates become widget pixels by the factor u and the offset m; the scroll bars
    // count in those pixels.
    const double u = view.pageToWidget();
    const double m = view.pageOffset();
    QScrollBar* vertical = window.scrollArea.verticalScrollBar();
    QScrollBar* horizontal = window.scrollArea.horizontalScrollBar();
    const int viewWidth = window.scrollArea.viewport()->width();
    const bool screenScroll = window.preferences.screenScroll;

    if (!view.horizontalMode) {
        const double top = rect.y() * u + m;
        const double height = rect.height() * u;
        const int margin = std::max(int(std::lround(29.29133892059326 * u)), 0);
        const int target = std::max(int(std::lround(top)) - margin, 0);
        const int bottom = int(std::lround(top + height));
        const int viewHeight = window.scrollArea.viewport()->height();
        int value = vertical->value();
        // Aims at the system's top less the margin, and gives up the margin when the system fits
        // only without it. Top 500, bottom 880 and margin 30 in a viewport 400 high: the 410
        // pixels from 470 do not fit, so the value becomes 880 - 400 = 480.
        const auto fit = [&] {
            value = target;
            if (bottom - top <= viewHeight && viewHeight < bottom - target)
                value = std::max(bottom - viewHeight, 0);
        };
        // Without page-by-page scrolling this branch is taken on each call, which keeps the
        // playhead's system at the top.
        if (top < value || !screenScroll) {
            if (!screenScroll) {
                value = target;
                // A scroll bar limits its value to its maximum, so the maximum is raised first;
                // otherwise the last systems could not reach the top.
                if (vertical->maximum() < target)
                    vertical->setMaximum(target);
            } else if (viewHeight < 1) {
                value = target;
            } else {
                fit();
            }
        } else if (value + viewHeight < bottom) {
            value = target;
            if (viewHeight > 0)
                fit();
        }
        // Replaces whatever was worked out above: with multitrack set, the playhead's rectangle is
        // centred in the viewport.
        if (window.multitrack)
            value = int(std::lround(top + height / 2 - viewHeight / 2.0));
        vertical->setValue(value);
    }
    // Horizontally: the playhead into the viewport (in the horizontal layout,
    // one screen or one bar at a time).
    const double left = rect.x() * u + m;
    const double right = left + rect.width() * u;
    const int value = horizontal->value();
    // With page-by-page scrolling the view moves only when the playhead's rectangle leaves it.
    // Past the right edge, the page layout moves just far enough to show it, while the horizontal
    // layout puts it at the left edge, so that a fresh screen of music lies ahead.
    if (view.horizontalMode && !screenScroll)
        horizontal->setValue(int(std::lround(left)));
    else if (left < value)
        horizontal->setValue(int(std::lround(left)));
    else if (right > value + viewWidth)
        horizontal->setValue(view.horizontalMode ? int(std::lround(left))
                                                 : int(std::lround(right - viewWidth)));
    if (view.horizontalMode && window.multitrack)
        window.scrollToTrackRow();
}

// The mix-table automation of a score, built again when the score or its
// document changed: edits change the document in place, so the score object
// alone does not say the automation still holds.
const zoza::MixAutomation& automationOf(const std::shared_ptr<zoza::Score>& score)
{
    struct Cache {
        // A weak pointer, so the cache does not keep a closed score alive.
        std::weak_ptr<zoza::Score> score;
        std::uint64_t applications = 0;
        zoza::MixAutomation automation;
    };
    // One entry per thread, so no lock is needed. The returned reference shows a new automation
    // after the next rebuild on the same thread, so callers should read what they need before
    // asking about another score.
    static thread_local Cache cache;
    const std::uint64_t applications = ScoreEditCommand::applications();
    // owner_before failing in both directions means that both pointers share one control block.
    // Comparing addresses could take a new score, made where an old one was freed, for the old
    // one.
    if (cache.score.owner_before(score) || score.owner_before(cache.score) || cache.score.expired() ||
        cache.applications != applications) {
        cache.automation = zoza::buildMixAutomation(*score);
        cache.score = score;
        cache.applications = applications;
    }
    return cache.automation;
}

int tempoAt(const std::shared_ptr<zoza::Score>& score, qint64 tick)
{
    // The rounded tempo is held in 1..1000. fitToolButtonWidths relies on that upper limit when it
    // sizes the tempo button.
    return int(std::clamp<long long>(std::llround(automationOf(score).tempo.valueAt(tick)), 1, 1000));
}

} // namespace

using zoza::window::Transport;

SelectionRange selectionRange(const ScorePage& view, const zoza::Track& track)
{
    SelectionRange range;
    // The anchor can lie after the end when the user selects backwards, so bars and ticks are put
    // in order separately.
    const int firstBar = std::min(view.selectionAnchor.bar, view.selectionEnd.bar);
    const int lastBar = std::max(view.selectionAnchor.bar, view.selectionEnd.bar);
    range.wholeBars = view.selectWholeBars;
    range.start = std::min(view.selectionAnchor.tick, view.selectionEnd.tick);
    range.lastTick = std::max(view.selectionAnchor.tick, view.selectionEnd.tick);
    // The fallback end: one tick past the later selected tick, so the range is not empty even when
    // both ticks are the same. It stands when a selected bar lies outside the track.
    range.end = range.lastTick + 1;
    const int bars = int(track.bars.size());
    if (firstBar < 0 || lastBar >= bars)
        return range;
    if (range.wholeBars) {
        range.start = track.bars[size_t(firstBar)].start;
        range.end = barEnd(track.bars[size_t(lastBar)]);
        return range;
    }
    // A selection from tick 0 to 480 whose last beat lasts 480 ticks starts with the end at 481;
    // the beat raises it to 960, so its note is played in full.
    for (int bar = firstBar; bar <= lastBar; ++bar) {
        for (const zoza::Beat& beat : track.bars[size_t(bar)].beats) {
            if (view.isSelected(bar, beat.start))
                range.end = std::max(range.end, qint64(beat.start) + beat.durationTicks);
        }
    }
    return range;
}

qint64 scoreEndTick(const zoza::Score& score)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return 0;
    return barEnd(score.tracks.front().bars.back());
}

Transport::Transport(Context context) : context(std::move(context)) {}

Transport::~Transport() = default;

// Besides adding the commands, this creates the timers and the compile watcher and starts the
// status poll. It must run before playback is used: compileInBackground does nothing without the
// watcher, and scoreEditedDuringPlayback uses its timer untested.
void Transport::registerCommands(CommandRegistry& registry)
{
    using namespace zoza::window;
    registry.addCommand(StepPlay, {QStringLiteral("Transport_Play")}, [this](const QString&, const QString&) {
        // While playback is being prepared the button is a stop button too.
        if (transportPlayer.isPlaying() || playbackPending())
            stopPlayback();
        else
            startPlayback(false);
    });
    registry.addCommand(StepPlayFromStart, {QStringLiteral("Transport_PlayFromStart")},
                        [this](const QString&, const QString&) {
                            // Stopping first returns the views, the marks and the player to rest,
                            // so the new start does not build on the state of the running
                            // playback.
                            if (transportPlayer.isPlaying())
                                stopPlayback();
                            startPlayback(true);
                        });
    registry.addCommand(StepStop, {QStringLiteral("Transport_Stop")},
                        [this](const QString&, const QString&) { stopPlayback(); });
    registry.addCommand(StepMetronome, idList({"Transport_Metronome", "Transport_CountDown"}),
                        [this](const QString& id, const QString&) { switchMetronome(id); });
    registry.addPrefixCommand(
        StepTempoPreset, QStringLiteral("Tempo_Coefficient"),
        [this](const QString& id, const QString&) { applyTempoPreset(id); }, idList({"Tempo_Coefficient"}));

    playbackPollTimer = new QTimer(&context.window);
    playbackPollTimer->setInterval(pollIntervalMs);
    QObject::connect(playbackPollTimer, &QTimer::timeout, &context.window, [this] { onPlaybackStatus(); });
    playbackPollTimer->start();
    compileWatcher = std::make_unique<QFutureWatcher<CompiledSequence>>();
    QObject::connect(compileWatcher.get(), &QFutureWatcherBase::finished, &context.window,
                     [this] { compileFinished(); });
    requeueTimer = new QTimer(&context.window);
    requeueTimer->setSingleShot(true);
    // This timer serves edits, whose new notes have to replace the playing sequence.
    QObject::connect(requeueTimer, &QTimer::timeout, &context.window,
                     [this] { handOverWhenCompiled(HandOver::Replace); });
    // Separate from the edit timer, so that a changed setting and an edit do not cancel each
    // other's waiting call; handOverWhenCompiled merges the two.
    queueNextTimer = new QTimer(&context.window);
    queueNextTimer->setSingleShot(true);
    QObject::connect(queueNextTimer, &QTimer::timeout, &context.window,
                     [this] { handOverWhenCompiled(HandOver::Queue); });
}

// ---------------------------------------------------------------------------
// Devices

int Transport::outputDeviceId(const QString& deviceName) const
{
    // "@none" is the stored choice of no output. An empty name takes the first listed device with
    // an id of 0 or more, while a name no longer in the list gives -1 and does not fall back to
    // another device.
    if (!outputDevices || deviceName == QLatin1String("@none"))
        return -1;
    for (int i = 0; i < outputDevices->count(); ++i) {
        const int device = outputDevices->itemData(i).toInt();
        if (device >= 0 && (deviceName.isEmpty() || outputDevices->itemText(i) == deviceName))
            return device;
    }
    return -1;
}

int Transport::trackOutputDevice(const zoza::Json& track) const
{
    const int port = track.value(doc::track::port, 1);
    if (port <= 1)
        return outputDeviceId(preferences.playbackDevice);
    // Port 1 has a setting of its own, so ports 2 to 4 are elements 0 to 2 of portDevices; a
    // higher port number takes port 4's device.
    return outputDeviceId(preferences.portDevices[size_t(std::min(port, 4) - 2)]);
}

std::array<int, 4> Transport::portOutputDevices() const
{
    return {outputDeviceId(preferences.playbackDevice), outputDeviceId(preferences.portDevices[0]),
            outputDeviceId(preferences.portDevices[1]), outputDeviceId(preferences.portDevices[2])};
}

// ---------------------------------------------------------------------------
// The playing sequence

Sequence Transport::makePlaybackSequence(bool resetPasses) const
{
    // Compiles on the calling thread, whereas startPlayback works from the sequence compiled
    // ahead.
    Sequence sequence = zoza::midi::buildSequence(*score, false);
    dressPlaybackSequence(sequence, resetPasses);
    return sequence;
}

// Adds what depends on the settings and not on the notes: the clicks, the tempo coefficient, the
// loop and its trainer. A changed setting therefore needs no new compile. The sequence must be a
// fresh copy of the compiled one, as dressing it twice would scale the tempo twice.
void Transport::dressPlaybackSequence(Sequence& sequence, bool resetPasses) const
{
    sequence.metronomeNotes = preferences.metronomeNotes;
    sequence.metronomeVelocities = preferences.metronomeVelocities;
    const std::array<int, 4> ports = portOutputDevices();
    // The clicks go to the first port that has a device: outputs of -1, 5, -1, -1 give port 2.
    // Without any device, port 1 is named.
    const auto firstPort = std::find_if(ports.begin(), ports.end(), [](int device) { return device >= 0; });
    // The clicks are always there; the metronome switch decides at the player.
    zoza::midi::addMetronome(sequence, *score,
                             firstPort == ports.end() ? 1 : int(firstPort - ports.begin()) + 1);
    if (tempoCoefficientToggle && tempoCoefficientToggle->isChecked())
        scaleTempo(sequence.tempoPoints, tempoCoefficient);
    if (!loopEnabled)
        return;

    sequence.loopEnabled = true;
    sequence.trainerEnabled = speedTrainer;
    sequence.trainerStartPercent = speedTrainerStart;
    sequence.trainerTargetPercent = speedTrainerTarget;
    sequence.trainerStepPercent = speedTrainerStep;
    // A sequence handed over during playback keeps the passes already played, so the speed trainer
    // does not fall back to its start; a fresh start counts from 0.
    sequence.loopPasses = resetPasses || !transportPlayer.isPlaying() ? 0 : transportPlayer.loopCount();
    long long start = 0;
    long long past = sequence.endTick;
    if (!loopWholeSong) {
        const long long first = sequence.timelineTick(loopStartTick, 0);
        // The end is exclusive, so the last tick inside the loop is converted and one is added.
        // For a loop up to 3840, tick 3839 is looked up; 3840 already belongs to what follows and
        // may be played elsewhere.
        past = sequence.timelineTick(loopEndTick - 1, first) + 1;
        start = std::max(first, 0LL);
    }
    // Both ends are held within the sequence, with the end not before the start. If nothing is
    // left between them, the sequence plays without a loop although the switch is on.
    sequence.loopStart = std::min(start, sequence.endTick);
    sequence.loopEnd = std::min(std::max(past, sequence.loopStart), sequence.endTick);
    sequence.loopEnabled = sequence.loopStart < sequence.loopEnd;
    // Taken after the tempo coefficient and before the trainer, so each pass can be scaled from
    // the same base. 120 bpm with a coefficient of 50 has a base of 60, and a pass at 80 percent
    // plays at 48.
    sequence.baseTempoPoints = sequence.tempoPoints;
    if (sequence.loopEnabled) {
        const int percent = speedTrainer
                                ? zoza::midi::trainerPercentage(speedTrainerStart, speedTrainerTarget,
                                                                speedTrainerStep, sequence.loopPasses)
                                : 100;
        scaleTempo(sequence.tempoPoints, percent);
    }
}

namespace {

// What the window keeps of a started sequence to convert positions.
Sequence timelineOf(const Sequence& sequence)
{
    // The events are left out: transportSequence serves to convert between score ticks and
    // timeline ticks, which takes no notes.
    Sequence timeline;
    timeline.endTick = sequence.endTick;
    timeline.scoreTickOffset = sequence.scoreTickOffset;
    timeline.segments = sequence.segments;
    return timeline;
}

} // namespace

// Starts at once from the kept sequence if that matches the score. Otherwise the wish is stored in
// pendingStart, a compile begins, and compileFinished calls this again with the same argument. An
// exception on the way resets the view's playing flag and is shown in a box.
void Transport::startPlayback(bool fromStart)
{
    // The newest request counts: an older one still waiting must not start playback a second time
    // when the compile ends.
    pendingStart.reset();
    if (!score)
        return;
    if (!wholeSequenceKept()) {
        pendingStart = fromStart;
        compileInBackground();
        updateTransportActions();
        context.window.statusBar()->showMessage(preparingText);
        return;
    }
    try {
        previewPlayer.stop();
        // A selection plays looped; a set simple loop gives way to it, a
        // speed trainer does not.
        bool selection = scorePage->selectionActive;
        if (selection && loopEnabled) {
            if (!speedTrainer) {
                // Switched off before dressPlaybackSequence reads it below, so the old loop does
                // not enter the sequence that is to loop the selection.
                loopEnabled = false;
                loopPass = 0;
                transportPlayer.setLoopCount(0);
                if (QAction* loop = actions.value(QStringLiteral("Transport_Loop")))
                    loop->setChecked(false);
                updateTransportActions();
            } else {
                selection = false;
            }
        }
        const std::array<int, 4> ports = portOutputDevices();
        // One port with a device is enough to start; the error is for the case that none has one.
        if (std::all_of(ports.begin(), ports.end(), [](int device) { return device < 0; }))
            throw NoOutputDevice();

        pushMixerToPlayback();
        const zoza::Track* firstTrack = score->tracks.empty() ? nullptr : &score->tracks.front();
        // The whole sequence, wherever playback starts: the device then gets
        // from there what the whole sequence delivers, held notes and every
        // channel's set-up included.
        Sequence sequence = keptSequence();
        dressPlaybackSequence(sequence, true);
        LoopMarks marks;
        if (loopEnabled) {
            marks.start = loopWholeSong ? 0 : loopStartTick;
            marks.end = loopWholeSong ? scoreEndTick(*score) : loopEndTick;
        }
        SelectionRange range;
        if (selection && scorePage->currentTrack >= 0 &&
            scorePage->currentTrack < int(score->tracks.size())) {
            range = selectionRange(*scorePage, score->tracks[size_t(scorePage->currentTrack)]);
            if (range.end > range.start) {
                // The selection counts in score ticks and the loop in ticks of the played
                // timeline, so both ends are converted, while the view's marks keep the score
                // ticks. This replaces the loop values set by dressPlaybackSequence and turns its
                // trainer off.
                const long long first = sequence.timelineTick(range.start, 0);
                const long long past = sequence.timelineTick(range.end - 1, first) + 1;
                if (first < past) {
                    sequence.loopStart = std::min(std::max(first, 0LL), sequence.endTick);
                    sequence.loopEnd =
                        past < sequence.loopStart ? sequence.loopStart : std::min(past, sequence.endTick);
                    sequence.loopEnabled = sequence.loopStart < sequence.loopEnd;
                    sequence.trainerEnabled = false;
                    sequence.trainerStartPercent = 50;
                    sequence.trainerTargetPercent = 100;
                    sequence.trainerStepPercent = 10;
                    sequence.baseTempoPoints = sequence.tempoPoints;
                    if (sequence.loopEnabled)
                        scaleTempo(sequence.tempoPoints, 100);
                    marks.start = range.start;
                    marks.end = range.end;
                }
            }
        }
        // Has to be taken before the sequence is moved into the player, and before updatePlayhead
        // first converts a position.
        transportSequence = timelineOf(sequence);

        const qint64 cursorTick = scorePage->cursorTick();
        long long startTick = 0;
        if (!fromStart) {
            const long long t = countIn ? sequence.timelineTick(cursorTick, 0)
                                        : transportSequence.timelineTick(cursorTick, 0);
            // Held one tick before the end, so that a cursor at or past the end still leaves
            // something to play.
            startTick = std::min(std::max(t, 0LL), std::max(sequence.endTick - 1, 0LL));
        }
        // A loop begins at its own start whatever the cursor or fromStart say, as the first pass
        // should be a whole one.
        if (sequence.loopEnabled)
            startTick = sequence.loopStart;
        if (countIn && firstTrack && !firstTrack->bars.empty()) {
            // The count-in follows the time signature of the bar where playback begins. At the
            // cursor that bar comes straight from its score tick; otherwise the start is converted
            // back from the timeline.
            const qint64 reference =
                fromStart || sequence.loopEnabled ? sequence.scoreTick(startTick) : cursorTick;
            if (firstTrack->bars.front().start <= reference) {
                const zoza::Bar& bar = firstTrack->bars[size_t(barAt(*firstTrack, reference))];
                // 12/8 is counted as four dotted quarters. Any other signature counts its
                // numerator in note values of its denominator: 3/4 gives three beats of a quarter
                // of a whole note.
                if (bar.numerator == 12 && bar.denominator == 8) {
                    sequence.countInBeats = 4;
                    sequence.countInBeatTicks = 3 * zoza::ticksPerQuarter / 2;
                } else {
                    sequence.countInBeats = bar.numerator;
                    // A denominator of 0 or 1 counts in whole notes, which also keeps the division
                    // below from dividing by zero.
                    sequence.countInBeatTicks = bar.denominator <= 1
                                                    ? zoza::ticksPerWhole
                                                    : std::max(1, zoza::ticksPerWhole / bar.denominator);
                }
            }
        }

        setViewPlaying(*scorePage, true);
        transportPlayer.play(std::move(sequence), ports, startTick, preferences.delays, metronome);
        // Set only once play() has returned. From here on, the status poll treats a player that no
        // longer plays as an ended playback.
        playbackStarted = true;
        marks.last = selection ? range.lastTick : loopEndTick - 1;
        marks.wholeBars = selection ? range.wholeBars : loopWholeBars;
        showLoopMarks(marks);
        // What is to be played of the selection is in the loop marks by now, so the view can drop
        // it.
        scorePage->selectionActive = false;
        scorePage->dragging = false;
        scorePage->selectWholeBars = false;
        scorePage->keyboardOriginValid = false;
        scorePage->update();

        context.updateActionEnabling();
        updatePlayhead();
        updateTransportActions();
        context.window.statusBar()->showMessage(QStringLiteral("Playing all tracks • MIDI"));
    } catch (const std::exception& error) {
        setViewPlaying(*scorePage, false);
        updateTransportActions();
        // The start it announced did not happen.
        if (context.window.statusBar()->currentMessage() == preparingText)
            context.window.statusBar()->clearMessage();
        QString text = QString::fromUtf8(error.what());
        if (dynamic_cast<const NoOutputDevice*>(&error))
            text += QStringLiteral(
                "\nChoose the output of port 1 in Playback > Audio Settings, and those of ports "
                "2 to 4 in Settings, on the MIDI Outputs page.");
        QMessageBox::warning(&context.window, QStringLiteral("Playback"), text, QMessageBox::Ok);
    }
}

void Transport::stopPlayback()
{
    // Clearing both the waiting handover and the waiting start means that a compile which ends
    // later starts nothing.
    handOver = HandOver::None;
    pendingStart.reset();
    previewPlayer.stop();
    // After a looped selection the marks go back to the loop the user has set, or to the default
    // ones without a loop.
    LoopMarks marks;
    marks.wholeBars = loopWholeBars;
    if (loopEnabled) {
        marks.last = loopEndTick - 1;
        if (loopWholeSong) {
            marks.start = 0;
            marks.end = score ? scoreEndTick(*score) : loopEndTick;
        } else {
            marks.start = loopStartTick;
            marks.end = loopEndTick;
        }
    }
    showLoopMarks(marks);

    // Read before the steps below reset both values. It decides whether there is a play position
    // for the cursor to keep.
    const bool wasActive = playbackStarted || scorePage->playheadTick >= 0;
    transportPlayer.stop();
    setViewPlaying(*scorePage, false);
    if (wasActive && score) {
        // The cursor stays where playback stood.
        const qint64 position = playbackStarted ? transportSequence.scoreTick(transportPlayer.position())
                                                : scorePage->playheadTick;
        // Two calls with a purpose: this one takes the cursor along to the place of the stop, and
        // the one with -1 then hides the playhead while the cursor stays.
        setPlayhead(*scorePage, position);
        playbackStarted = false;
        setPlayhead(*scorePage, -1);
        context.updatePianoRollPlayhead(-1);
        context.followCursor(preferences.followPlayback);
    } else {
        playbackStarted = false;
        setPlayhead(*scorePage, -1);
        context.updatePianoRollPlayhead(-1);
    }
    context.updateActionEnabling();
    // -1 equals no bar number, so the next playback scrolls to its playhead even if it begins in
    // the bar last followed.
    lastFollowedPlaybackBar = -1;
    context.setOverviewPlaybackBar(-1, true);
    if (playAction)
        playAction->setEnabled(score != nullptr);
    updateTransportActions();
    context.updateInstrumentViews();
    context.window.statusBar()->showMessage(QStringLiteral("Stopped"));
}

void Transport::showLoopMarks(const LoopMarks& marks)
{
    loopMarks = marks;
    setViewLoopRange(*scorePage, marks);
}

// ---------------------------------------------------------------------------
// Live changes while playing

void Transport::pushMixerToPlayback()
{
    if (!score)
        return;
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    // One soloed track silences those without solo, and mute wins over solo. With A soloed, B
    // plain and C both soloed and muted, the mask is true, false, false.
    bool anySolo = false;
    for (const zoza::Json& track : tracks)
        anySolo = anySolo || track.value(doc::track::isSolo, false);
    std::vector<bool> audible;
    for (const zoza::Json& track : tracks)
        audible.push_back(!track.value(doc::track::isMute, false) &&
                          (!anySolo || track.value(doc::track::isSolo, false)));
    transportPlayer.setTrackMask(std::move(audible));
}

void Transport::pushMixerValues(const std::vector<int>& changed, const char* key)
{
    if (!score)
        return;
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    // Compares the text and not the pointers, so a key passed from elsewhere is recognised as
    // well.
    const bool volume = std::string_view(key) == doc::midiChannel::volume;
    // In MIDI, controller 7 is the channel volume and controller 10 the pan.
    const int controller = volume ? 7 : 10;
    // Used when the channel object lacks the key; a pan of 64 is the centre.
    const int fallback = volume ? 104 : 64;
    std::vector<std::uint32_t> messages;
    for (const int t : changed) {
        if (t < 0 || size_t(t) >= tracks.size())
            continue;
        const zoza::Json& track = tracks.at(size_t(t));
        const zoza::Json& channel = track.at(doc::track::channel);
        const int port = std::clamp(track.value(doc::track::port, 1), 1, 4);
        const int value = channel.contains(key) ? std::clamp(channel.at(key).get<int>(), 0, 127) : fallback;
        for (const char* channelKey : {doc::midiChannel::channel, doc::midiChannel::effectChannel}) {
            const int number = channel.at(channelKey).get<int>();
            if (number < 0 || number > 15)
                continue;
            messages.push_back(zoza::midi::shortMessage(0xB0 | number, controller, value, port - 1));
        }
    }
    // Sent straight to the running player, so a moved mixer control is heard without a new
    // sequence.
    transportPlayer.sendLiveMessages(messages);
}

// Reached from both timers and again from compileFinished. While the compiled sequence is out of
// date, the wish stays in handOver and a compile is started; once the sequence is there, the wish
// is cleared and the sequence goes to the player.
void Transport::handOverWhenCompiled(HandOver what)
{
    if (!transportPlayer.isPlaying() || !score) {
        handOver = HandOver::None;
        return;
    }
    // An edit's replacement carries the new settings too.
    if (handOver != HandOver::Replace)
        handOver = what;
    try {
        if (!wholeSequenceKept()) {
            compileInBackground();
            return;
        }
        // From here on the merged wish counts and not `what`, which may be a mere Queue while a
        // Replace was already waiting.
        const HandOver taken = std::exchange(handOver, HandOver::None);
        // The switches only: the run keeps the live values the user set in
        // the mixer, and the sequence's own volume and pan automation sounds
        // on every other channel.
        pushMixerToPlayback();
        Sequence sequence = keptSequence();
        dressPlaybackSequence(sequence, false);
        // Positions of the player are converted through this copy, so it has to go along with the
        // sequence handed over.
        transportSequence = timelineOf(sequence);
        if (taken == HandOver::Replace)
            transportPlayer.replaceSequence(std::move(sequence));
        else
            transportPlayer.queueSequence(std::move(sequence));
    } catch (const std::exception& error) {
        // The new sequence is the player's only when it compiles; a failure
        // keeps the playing one and says why.
        handOver = HandOver::None;
        context.window.statusBar()->showMessage(
            QStringLiteral("Playback goes on without the change: ") + QString::fromUtf8(error.what()), 10000);
    }
}

// ---------------------------------------------------------------------------
// The whole sequence, compiled ahead

namespace {

// Atomic, because the worker thread reads it in compileWhole while another thread may set it. It
// is null unless setCompileHoldForTests has set it.
std::atomic<void (*)()> compileHold{nullptr};

Transport::CompiledSequence compileWhole(const zoza::Score& score)
{
    // Loaded once into a local, so that the test and the call see the same pointer.
    if (void (*hold)() = compileHold.load())
        hold();
    Transport::CompiledSequence compiled;
    try {
        compiled.sequence = std::make_shared<const Sequence>(zoza::midi::buildSequence(score, false));
    } catch (const std::exception& error) {
        // The failure travels as text with the result, because it is of interest only when
        // playback asks for the sequence; keptSequence then throws it again.
        compiled.error = error.what();
    }
    return compiled;
}

} // namespace

void zoza::window::setCompileHoldForTests(void (*hold)())
{
    compileHold = hold;
}

Transport::ScoreVersion Transport::currentVersion() const
{
    // The count of applied edits is part of the version because edits change the score in place,
    // which leaves the pointer the same.
    return {score.get(), score, ScoreEditCommand::applications()};
}

bool Transport::ScoreVersion::operator==(const ScoreVersion& other) const
{
    // The same score object (not one made later at the same address), with
    // the same edits applied.
    return score == other.score && !alive.owner_before(other.alive) && !other.alive.owner_before(alive) &&
           applications == other.applications;
}

bool Transport::isCurrent(const ScoreVersion& version) const
{
    // Without a score nothing is current, and neither is a version whose score has been destroyed.
    return score && !version.alive.expired() && version == currentVersion();
}

bool Transport::compiling() const
{
    return compileWatcher && compileWatcher->isRunning();
}

// Version and result are stored together: a result under the wrong version would be played for a
// score it was not made from.
void Transport::keepCompiled(const ScoreVersion& version, CompiledSequence compiled)
{
    keptVersion = version;
    kept = std::move(compiled);
}

// Throws the stored error when the compile gave no sequence, so calls belong inside a try block,
// as in startPlayback and handOverWhenCompiled.
const Sequence& Transport::keptSequence() const
{
    if (!kept.sequence)
        throw std::runtime_error(kept.error);
    return *kept.sequence;
}

void Transport::compileInBackground()
{
    // One compile at a time: copying a large score here while the worker
    // still compiles the previous one stalls the interface. The score as it
    // is now is compiled in its turn, when that compile has finished.
    if (!score || !compileWatcher || wholeSequenceKept() || compiling())
        return;
    // Noted before the worker starts, so that compileFinished can tell whether the score has
    // changed since the copy was made.
    compilingVersion = currentVersion();
    // The worker compiles a copy of its own: the score may change meanwhile,
    // and the window may close; the copy and the result go with the task.
    auto copy = std::make_shared<const zoza::Score>(zoza::midi::copyScoreForPlayback(*score));
    // The lambda shares ownership of the copy, which therefore lives until the worker is done with
    // it.
    compileWatcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [copy] { return compileWhole(*copy); }));
}

void Transport::keepLoadedSequence(std::shared_ptr<const zoza::midi::Sequence> sequence,
                                   const std::string& error)
{
    // The sequence is filed under the score's version at the moment of the call. The score it
    // belongs to must already be set, with no edit applied since the sequence was compiled.
    keepCompiled(currentVersion(), CompiledSequence{std::move(sequence), error});
}

void Transport::compileFinished()
{
    // A result of the score as it was before a change is dropped: the change
    // is compiled in its turn.
    const QFuture<CompiledSequence> future = compileWatcher->future();
    // A future without a result has nothing to read. The last test leaves alone a sequence that
    // keepLoadedSequence supplied while the worker was busy.
    if (future.resultCount() > 0 && isCurrent(compilingVersion) && !wholeSequenceKept())
        keepCompiled(compilingVersion, future.result());
    // If the score changed during the compile, nothing current is kept, and this call starts the
    // compile of the newer state while the wish goes on waiting.
    if (handOver != HandOver::None)
        handOverWhenCompiled(handOver);
    // Play waiting for this compile starts now, or waits for the score's
    // newer state to be compiled.
    if (pendingStart)
        startPlayback(*pendingStart);
}

void Transport::compileWhenQuiet()
{
    // Nothing has to be counted while the kept sequence is current or the worker is already
    // compiling this very state.
    if (!score || wholeSequenceKept() || (compiling() && isCurrent(compilingVersion))) {
        quietPolls = 0;
        return;
    }
    // A changed score starts the count again, so the compile begins at the earliest eight polls,
    // about 240 ms, after the poll that noticed the last edit.
    if (!isCurrent(polledVersion)) {
        polledVersion = currentVersion();
        quietPolls = 0;
        return;
    }
    if (++quietPolls >= quietPollsBeforeCompile)
        compileInBackground();
}

void Transport::scoreEditedDuringPlayback()
{
    if (transportPlayer.isPlaying())
        requeueTimer->start(requeueDelayMs);
}

// ---------------------------------------------------------------------------
// Following the play position

void Transport::onPlaybackStatus()
{
    // Compiling ahead and the preview check below run on each poll, with or without playback; the
    // rest applies only between a start and its stop.
    compileWhenQuiet();
    // The error is fetched once the preview has ended, so a sounding preview is not disturbed by a
    // report.
    if (!previewPlayer.isPlaying()) {
        const std::string error = previewPlayer.takeError();
        if (!error.empty())
            reportPreviewFailure(QString::fromLocal8Bit(error));
    }
    if (!playbackStarted)
        return;
    if (transportPlayer.isPlaying()) {
        updatePlayhead();
        return;
    }
    // The player ended by itself: the end of the score, or an output error.
    const std::string error = transportPlayer.takeError();
    // The error is taken out beforehand because this call stops the player and writes "Stopped" to
    // the status bar, which the messages below then replace.
    stopPlayback();
    if (!error.empty()) {
        context.window.statusBar()->showMessage(QStringLiteral("Playback failed"));
        QMessageBox::warning(&context.window, QStringLiteral("MIDI output"), QString::fromLocal8Bit(error),
                             QMessageBox::Ok);
    } else {
        context.window.statusBar()->showMessage(QStringLiteral("Playback finished"));
    }
}

void Transport::refollowPlayhead()
{
    // Makes the next comparison of bars fail, so the view scrolls to the playhead at once and does
    // not wait for the next bar.
    lastFollowedPlaybackBar = -1;
    updatePlayhead();
}

void Transport::updatePlayhead()
{
    if (!score || score->tracks.empty())
        return;
    const qint64 position = transportPlayer.position();
    const qint64 tick = transportSequence.scoreTick(position);
    // Remembered before setPlayhead, which can move the cursor. If it did move, the status bar is
    // brought up to date; if not, the instrument column and views are.
    const int bar = scorePage->cursorBar;
    const int voice = scorePage->cursorVoice;
    const int beat = scorePage->cursorBeat;
    setViewTimelineTick(*scorePage, position);
    setPlayhead(*scorePage, tick);
    context.updatePianoRollPlayhead(tick);
    if (scorePage->cursorBar != bar)
        scorePage->update();
    updateStartingTempoButton();
    if (scorePage->cursorBar == bar && scorePage->cursorVoice == voice && scorePage->cursorBeat == beat) {
        context.updateInstrumentColumn(tick);
        context.updateInstrumentViews();
    } else {
        context.updateStatusBar();
    }

    // The first track's bars stand for the whole score here. Scrolling happens only when the bar
    // changes, so the user can look elsewhere until the next bar begins.
    const int playingBar = barAt(score->tracks.front(), tick);
    if (playingBar != lastFollowedPlaybackBar) {
        if (preferences.followPlayback)
            scrollToPlayhead(context);
        lastFollowedPlaybackBar = playingBar;
        context.scrollOverviewTo(scorePage->currentTrack, playingBar);
    }
    context.setOverviewPlaybackBar(playingBar, true);
}

void Transport::seekToBar(int bar, bool toStart)
{
    if (!score || score->tracks.empty() || score->barCount <= 0)
        return;
    bar = std::clamp(bar, 0, score->barCount - 1);
    // With nothing playing there is no position to move, so choosing the bar is all there is to
    // do.
    if (!transportPlayer.isPlaying()) {
        context.selectBar(bar);
        return;
    }
    const qint64 tick = score->tracks.front().bars[size_t(bar)].start;
    // toStart goes to the very beginning of the timeline, whatever bar was passed; the bar still
    // sets the cursor and the playhead.
    const long long target = toStart ? 0 : transportSequence.timelineTick(tick, transportPlayer.position());
    context.selectBar(bar);
    moveTo(target, tick, bar);
}

void Transport::seekToCursor()
{
    if (!transportPlayer.isPlaying() || !score || score->tracks.empty())
        return;
    const qint64 tick = scorePage->cursorTick();
    moveTo(transportSequence.timelineTick(tick, transportPlayer.position()), tick, scorePage->cursorBar);
}

void Transport::moveTo(long long target, qint64 scoreTick, int bar)
{
    target = std::max(target, 0LL);
    transportPlayer.seek(target);
    // The view is set to the new place right away, so the playhead does not stay at the old one
    // until the next poll.
    setViewTimelineTick(*scorePage, target);
    setPlayhead(*scorePage, scoreTick);
    context.setOverviewPlaybackBar(bar, false);
    // Lets the next poll scroll to the new position even when it lies in the bar followed last.
    lastFollowedPlaybackBar = -1;
    context.updateStatusBar();
}

qint64 Transport::playbackScoreTick() const
{
    return transportSequence.scoreTick(transportPlayer.position());
}

int Transport::playbackBar() const
{
    if (!score || score->tracks.empty())
        return 0;
    return barAt(score->tracks.front(), playbackScoreTick());
}

// ---------------------------------------------------------------------------
// Transport actions and tool buttons

void Transport::updateTransportActions()
{
    // Play waiting for the whole sequence shows as playing: the user sees it
    // is on its way and can stop it.
    const bool playing = transportPlayer.isPlaying() || playbackPending();
    if (playAction) {
        const QString text = playing ? QStringLiteral("Stop") : QStringLiteral("Play");
        playAction->setText(text);
        playAction->setToolTip(playbackPending() ? QStringLiteral("Preparing playback… (Stop cancels it)")
                                                 : text);
        // The property remembers which icon is set, so the image is loaded only when it has to
        // change. The null test covers the first call, where the unset property reads as false and
        // would match a stopped transport.
        if (playAction->property("ShowsStop").toBool() != playing || playAction->icon().isNull()) {
            playAction->setIcon(zoza::theme::themedIcon(
                assetsPath() + (playing ? QStringLiteral("icons/Sound_Stop.png")
                                        : QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png"))));
            playAction->setProperty("ShowsStop", playing);
        }
    }
    if (stopAction)
        stopAction->setEnabled(playing);
    const auto setText = [this](const char* id, bool on, const char* onText, const char* offText) {
        // An id without an action gives a null pointer and is passed over, so a command need not
        // be present in the window.
        if (QAction* action = actions.value(QLatin1String(id)))
            action->setText(QLatin1String(on ? onText : offText));
    };
    setText("Transport_Metronome", metronome, "Disable Metronome", "Metronome");
    setText("Transport_CountDown", countIn, "Disable Countdown", "Countdown");
    setText("Transport_Loop", loopEnabled, "Cancel Loop", "Loop");
}

void Transport::updateStartingTempoButton()
{
    if (!score || !scorePage)
        return;
    QAction* action = actions.value(QStringLiteral("Tempo_StartingTempo"));
    if (!action)
        return;
    // During playback the button shows the tempo at the playhead, otherwise the one at the cursor.
    const qint64 tick = transportPlayer.isPlaying() ? playbackScoreTick() : scorePage->cursorTick();
    const QString text = QString::number(tempoAt(score, tick));
    // updatePlayhead comes here on each poll, so leaving early on an equal text spares searching
    // the toolbars and fitting the widths some 33 times a second.
    if (action->iconText() == text)
        return;
    action->setIconText(text);
    for (QToolBar* toolbar : std::as_const(toolbars)) {
        for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            if (button->defaultAction() == action)
                button->setText(text);
        }
    }
    fitToolButtonWidths();
}

void Transport::fitToolButtonWidths()
{
    for (QToolButton* button : context.window.findChildren<QToolButton*>()) {
        const QFontMetrics metrics(button->font());
        if (button->objectName() == QLatin1String("TempoCoefficientButton")) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setFixedWidth(metrics.horizontalAdvance(button->text()) + 22);
            continue;
        }
        const QAction* action = button->defaultAction();
        if (!action)
            continue;
        if (action->objectName() == QLatin1String("Note_SoundDuration")) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setText(action->text());
            const int hint = button->sizeHint().width();
            button->setFixedWidth(std::max(metrics.horizontalAdvance(action->text()) + 24, hint));
        } else if (action->objectName() == QLatin1String("Tempo_StartingTempo")) {
            // Sized for "1000", the highest tempo tempoAt returns, so the toolbar does not shift
            // as the tempo changes during playback.
            button->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("1000")) +
                                  button->iconSize().width() + 12);
        }
    }
}

void Transport::updateTempoCoefficientText()
{
    if (!tempoCoefficientToggle)
        return;
    // A coefficient of 75 is shown as "x 0.75".
    tempoCoefficientToggle->setText(QStringLiteral("x %1").arg(tempoCoefficient / 100.0, 0, 'f', 2));
    fitToolButtonWidths();
    for (QAction* action : std::as_const(actions)) {
        const QString id = action->objectName();
        if (!id.startsWith(QLatin1String("Tempo_Coefficient")) || id == QLatin1String("Tempo_Coefficient"))
            continue;
        // Only a preset that equals the coefficient is checked, so a value between the presets
        // leaves all of them unchecked. An id without a number gives -1, which counts as 0 here.
        action->setChecked(std::max(tempoPresetPercent(id), 0) == tempoCoefficient);
    }
    // The timer fires from the event loop, so several calls in a row lead to one handover. Queue
    // is enough, because the coefficient changes the tempo and not the notes.
    if (transportPlayer.isPlaying())
        queueNextTimer->start(0);
}

// The prefix "Tempo_Coefficient" is 17 characters long: "Tempo_Coefficient75" gives 75, and the
// bare prefix gives -1.
int tempoPresetPercent(const QString& id)
{
    bool isNumber = false;
    const int percent = id.mid(17).toInt(&isNumber);
    return isNumber ? percent : -1;
}

// ---------------------------------------------------------------------------
// Beat preview

void Transport::previewCursorBeat(const zoza::Json& measure, int tick)
{
    // The note preview stays quiet during playback, so the two do not sound over each other.
    if (transportPlayer.isPlaying() || !preferences.previewNotes || !score)
        return;
    const int trackIndex = scorePage->currentTrack;
    const int barIndex = scorePage->cursorBar;
    if (trackIndex < 0 || trackIndex >= int(score->tracks.size()))
        return;
    const zoza::Track& track = score->tracks[size_t(trackIndex)];
    if (barIndex < 0 || barIndex >= int(track.bars.size()))
        return;
    const zoza::Json& song = score->document.at(doc::document::song);
    const zoza::Json& trackDocument = song.at(doc::song::tracks).at(size_t(trackIndex));

    // The edited measure is heard even before the document holds it.
    zoza::Bar edited;
    const zoza::Bar* bar = &track.bars[size_t(barIndex)];
    const zoza::Json* current = nullptr;
    if (const auto measures = trackDocument.find(doc::track::measures);
        measures != trackDocument.end() && measures->is_array() && size_t(barIndex) < measures->size())
        current = &measures->at(size_t(barIndex));
    // Comparing the pointers first spares a deep comparison when the caller passes the document's
    // own measure. The bar is compiled anew only when the contents differ; `edited` is declared
    // outside so that `bar` can go on pointing to it.
    if (current != &measure && (!current || *current != measure)) {
        edited =
            zoza::compileBar(measure, song.at(doc::song::measureHeaders), track.stringCount, score->barCount);
        bar = &edited;
    }

    const zoza::MixAutomation& automation = automationOf(score);
    const int bpm = int(std::clamp<long long>(std::llround(automation.tempo.valueAt(tick)), 1, 1000));
    // A copy, so that the values at this tick can be written into it without changing the
    // document.
    zoza::Json channel = trackDocument.at(doc::track::channel);
    int program = track.instrument;
    if (size_t(trackIndex) < automation.tracks.size()) {
        // The lanes hold program, volume and balance in this order, read at the beat's tick, so
        // the preview follows mix changes earlier in the score. A track without lanes keeps its
        // stored values.
        const zoza::TrackLanes& lanes = automation.tracks[size_t(trackIndex)];
        program = int(std::llround(lanes[0].valueAt(tick)));
        channel[doc::midiChannel::volume] = int(std::llround(lanes[1].valueAt(tick)));
        channel[doc::midiChannel::balance] = int(std::llround(lanes[2].valueAt(tick)));
    }
    const int bank = channel.value(doc::midiChannel::bank, 0);

    Sequence sequence = zoza::midi::previewSequence(track, *bar, tick, bank, bpm, channel, program);
    if (sequence.events.empty())
        return;
    int attacks = 0;
    for (const zoza::midi::Event& event : sequence.events) {
        // 0x90 is a MIDI note-on, but with a velocity of 0 it means note-off and does not count as
        // an attack.
        if ((event.message & 0xF0) == 0x90 && zoza::midi::messageData2(event.message) > 0)
            ++attacks;
    }
    // Set before playPreview, so the properties change even when the track has no usable output.
    scorePage->setProperty("PreviewCount", scorePage->property("PreviewCount").toInt() + 1);
    scorePage->setProperty("PreviewBpm", bpm);
    scorePage->setProperty("PreviewAttacks", attacks);
    scorePage->setProperty("PreviewTicks", qlonglong(sequence.endTick));
    playPreview(std::move(sequence), trackOutputDevice(trackDocument));
}

void Transport::playPreview(Sequence sequence, int device)
{
    // An output whose previews failed is left out until forgetPreviewFailures runs, so a broken
    // device is not tried again with each note typed.
    if (device < 0 || silentPreviewOutputs.count(device) > 0)
        return;
    // A failure is found later, by the status poll, and its text comes without a device; this
    // tells reportPreviewFailure which output it was.
    previewOutput = device;
    previewPlayer.playOnDevice(std::move(sequence), device, 0);
}

void Transport::openPreviewOutput(int device)
{
    // A sounding preview already holds its output open.
    if (device < 0 || silentPreviewOutputs.count(device) > 0 || previewPlayer.isPlaying())
        return;
    // Noted here too, so that a failure to open the output is charged to the right device.
    previewOutput = device;
    previewPlayer.startIdle(device);
}

void Transport::reportPreviewFailure(const QString& text)
{
    // insert() reports false for an output already in the set, so each output gets past this line
    // once until the set is cleared. From here on, playPreview and openPreviewOutput skip it.
    if (previewOutput < 0 || !silentPreviewOutputs.insert(previewOutput).second)
        return;
    // The status bar's panels take its whole width, which leaves no room
    // for a message: the note is a label of its own before them, short, and
    // giving way to them where the window is narrow.
    if (!previewNote) {
        previewNote = new GivingWayNote(&context.window);
        previewNote->setObjectName(QStringLiteral("NotePreviewNote"));
        previewNote->setFont(QFont(QStringLiteral("Segoe UI"), 9));
        previewNote->setContentsMargins(7, 0, 7, 0);
        context.window.statusBar()->insertPermanentWidget(0, previewNote);
    }
    previewNote->setText(QStringLiteral("Previews silent"));
    previewNote->setToolTip(
        QStringLiteral("Note preview: ") + text +
        QStringLiteral("\nPreviews silent: switch them off in Settings > Audio, or choose "
                       "another output in Playback > Audio Settings."));
    previewNote->show();

    // An output whose failure was told before, at this or an earlier start,
    // is not told again.
    const QString output = outputDeviceName(previewOutput);
    if (QSettings(context.settingsPath, QSettings::IniFormat).value(silentPreviewOutputKey).toString() ==
        output)
        return;
    // One name is stored, so the failure of another output replaces it, and the first output would
    // then be told about again at a later start.
    writeSetting(context.settingsPath, silentPreviewOutputKey, output);

    // The box is a panel inside the window, in the bottom corner of the
    // score: off the notes being typed and off the middle where other boxes
    // open, and never a window of its own that could take the keyboard.
    QWidget* area =
        context.scrollArea.isVisible() ? context.scrollArea.viewport() : context.window.centralWidget();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Note preview"),
                                QStringLiteral("Note preview: ") + text, QMessageBox::Ok, area);
    box->setObjectName(QStringLiteral("NotePreviewFailure"));
    // Turns the dialog into a plain child widget. It then lies inside the area and is moved in the
    // area's coordinates, which BottomRightCorner relies on.
    box->setWindowFlags(Qt::Widget);
    box->setInformativeText(QStringLiteral(
        "Previews on this output stay silent from now on. To type without sound, switch off Playback During "
        "Editing in Settings, on its Audio page; to hear previews, choose another output in Playback > Audio "
        "Settings."));
    // The box is not kept in any member; closing it deletes it, and its BottomRightCorner goes
    // with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAutoFillBackground(true);
    box->setStyleSheet(QStringLiteral(
        "QMessageBox#NotePreviewFailure { border: 1px solid palette(mid); background: palette(window); }"));
    box->setFocusPolicy(Qt::NoFocus);
    for (QAbstractButton* button : box->buttons())
        button->setFocusPolicy(Qt::NoFocus);
    // The final size has to be known before it is compared with the area and before the box is
    // placed.
    box->adjustSize();
    // On a small screen the box would hide much of the score: the note in
    // the status bar, whose tool tip holds the whole text, tells it alone.
    if (BottomRightCorner::coversTooMuch(box, area)) {
        // The box was not shown and so will not be closed, which means that delete-on-close would
        // not remove it.
        delete box;
        return;
    }
    new BottomRightCorner(box);
    box->show();
    box->raise();
}

void Transport::forgetPreviewFailures()
{
    // The set for this run and the stored name are both cleared, so an output that fails again is
    // reported in full, box included.
    silentPreviewOutputs.clear();
    if (previewNote)
        previewNote->hide();
    // The settings file is written only if a name is stored in it.
    if (!QSettings(context.settingsPath, QSettings::IniFormat)
             .value(silentPreviewOutputKey)
             .toString()
             .isEmpty())
        writeSetting(context.settingsPath, silentPreviewOutputKey, QString());
}

QString Transport::outputDeviceName(int device) const
{
    // findData gives -1 for a device that is not in the list, or when there is no list; a name
    // made from its number stands in then.
    const int index = outputDevices ? outputDevices->findData(device) : -1;
    return index >= 0 ? outputDevices->itemText(index) : QStringLiteral("MIDI output %1").arg(device);
}
