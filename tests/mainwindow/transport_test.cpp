// The playback transport through a recording output device: start, follow,
// stop, the end of playback, failures, loops, the speed trainer, edits while
// playing, the count-in, the beat preview and the MIDI settings command.

#include "task_hold.h"
#include "window_fixture.h"

#include "action_states.h"
#include "commit_path.h"
#include "navigation.h"
#include "playback_ranges.h"
#include "track_overview.h"
#include "transport.h"

#include "audio_settings.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "loop_options.h"
#include "playback_schedule.h"
#include "player.h"
#include "recording_device.h"
#include "score_changes.h"
#include "sequence.h"
#include "timeline.h"

#include "playback/gm_device_model.h"
#include "playback/player_test_support.h"
#include "playback/score_fixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace doc = zoza::doc;
using zoza::platform::RecordingDevice;

namespace {

// Runs the event loop until `done` holds; false after the timeout.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Waits until a run's position reaches `tick`, without running the event
// loop (whose painting can take a tenth of a second in a slow build, while
// the run plays on); false when the run ends first or after the timeout.
bool positionReaches(const zoza::midi::Player& player, long long tick, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (player.position() < tick) {
        if (!player.isPlaying() || clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return player.isPlaying();
}

bool isNoteOn(std::uint32_t message)
{
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) > 0;
}

std::vector<std::uint32_t> noteOns(const RecordingDevice& device)
{
    std::vector<std::uint32_t> out;
    for (const auto& m : device.messages())
        if (!m.reset && isNoteOn(m.message))
            out.push_back(m.message);
    return out;
}

// Answers the next modal dialog of type D: `fill` sets its widgets, then it
// is accepted.
template <class D> void answerDialog(std::function<void(D&)> fill)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fill(*dialog);
            dialog->accept();
        }
    });
    timer->start();
}

class Transport : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", QString::fromStdString(recorder.name()));
        // An empty name would be the first device, the software synthesizer.
        for (const char* port : {"Playback/Device2", "Playback/Device3", "Playback/Device4"})
            settings.setValue(port, "@none");
        settings.sync();
        window = makeWindow();
        install(pieceDocument(8, 2));
        // Ten times the score's 120 bpm: a bar lasts a fifth of a second.
        window->tempoCoefficient = 1000;
        window->tempoCoefficientToggle->setChecked(true);
    }

    void TearDown() override
    {
        if (window)
            window->transport->stopPlayback();
    }

    void install(zoza::Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Triggers the command; Play waits until the whole sequence is compiled,
    // and starts then.
    void run(const char* id)
    {
        window->actions.value(id)->trigger();
        ASSERT_TRUE(waitFor([&] { return !window->transport->playbackPending(); }));
    }

    QString status() const { return window->statusBar()->currentMessage(); }
    const std::vector<zoza::Bar>& bars() const { return window->score->tracks.front().bars; }

    // Clicks the score view on the first beat of a bar of the current track.
    void clickScoreBar(int bar)
    {
        ScorePage& view = *window->scorePage;
        for (size_t s = 0; s < view.systemBars.size(); ++s)
            for (const zoza::BarLayout& layout : view.systemBars[s]) {
                if (layout.bar != bar || layout.onsetX.empty())
                    continue;
                const QPointF onPage(view.systemLeft + layout.x + layout.onsetX.begin()->second,
                                     view.systems[s].tabTop + view.tabLineGap);
                const QPointF at =
                    onPage * view.pageToWidget() + QPointF(view.pageOffset(), view.pageOffset());
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                      Qt::NoModifier);
                    QApplication::sendEvent(&view, &event);
                }
                return;
            }
        ADD_FAILURE() << "bar " << bar << " is not laid out";
    }

    // Clicks the track overview's cell of a bar of the first track.
    void clickOverviewBar(int bar)
    {
        TrackOverview& overview = *window->overview;
        overview.scrollTo(overview.model()->index(0, bar));
        const QRect cell = overview.visualRect(overview.model()->index(0, bar));
        ASSERT_TRUE(cell.isValid());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()),
                          overview.viewport()->mapToGlobal(QPointF(cell.center())), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overview.viewport(), &press);
    }

    // The first `count` messages (or all, when it ends sooner) that a run of
    // the whole sequence delivers from `start` (timeline tick), on a player
    // of its own.
    std::vector<std::uint32_t> deliveredFrom(const zoza::midi::Sequence& whole, long long start, size_t count)
    {
        reference.clear();
        zoza::midi::Player player(false);
        player.play(whole, {reference.deviceId(), -1, -1, -1}, start, {0, 0, 0, 0}, false);
        EXPECT_TRUE(spinUntil(
            [&] { return !player.isPlaying() || playertest::messagesOf(reference).size() >= count; }));
        player.stop();
        std::vector<std::uint32_t> delivered = playertest::messagesOf(reference);
        delivered.resize(std::min(delivered.size(), count));
        return delivered;
    }

    // What the transport's device got after its message `from`, beginning
    // where a move of the play position sets the controllers again (its
    // first reset-all-controllers): `count` messages.
    std::vector<std::uint32_t> heardAfterMove(size_t from, size_t count)
    {
        std::vector<std::uint32_t> heard;
        EXPECT_TRUE(spinUntil([&] {
            const std::vector<std::uint32_t> all = playertest::messagesOf(recorder);
            auto reset =
                std::find_if(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end(),
                             [](std::uint32_t m) { return (m & 0xF0) == 0xB0 && ((m >> 8) & 0x7F) == 121; });
            heard.assign(reset, all.end());
            return heard.size() >= count;
        }));
        heard.resize(std::min(heard.size(), count));
        return heard;
    }

    RecordingDevice recorder{"Transport recorder"};
    // A second device for failures: the first stays open for note previews.
    RecordingDevice broken{"Broken recorder"};
    // Plays the whole sequence for comparison (made before the window, so
    // that the window's devices keep their numbers).
    RecordingDevice reference{"Reference recorder"};
    std::unique_ptr<MainWindow> window;
};

// A score shaped like a real one, varied by `seed`: a lead guitar with a
// bend, slides and vibrato only in its last bars (its channels' set-up still
// belongs at the start) and a wide bend tied over the bar line into bar 6, a
// rhythm guitar letting notes ring, one of them for six bars, and a bass
// tying notes over several bars; tempo changes (one gradual), a volume change
// and a repeated pair of bars. The lead's first bend is held to the end of
// bar 3; in bars 13 and 14 a second voice holds the lead's own channel, so
// that a fade-in over bar 13 and a vibrato under a volume swell over bar 14
// (from 40 back to full) play on its effect channel. Without `effects`, the
// same tracks and voices play on the same channels without bends, slides,
// fades and volume changes: only the vibrato is left on the effect channel.
zoza::Json realShapedScore(unsigned seed, bool effects = true)
{
    using fixtures::NoteSpec;
    constexpr int barCount = 16;
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    fixtures::ScoreBuilder b(barCount);
    b.song()["tempo"] = 900;
    const int rhythm = b.addTrack(2, 3);
    const int bass = b.addTrack(4, 5);
    const std::vector<std::vector<int>> patterns = {{4, 4, 4, 4}, {8, 8, 4, 2}, {2, 4, 4}, {1}, {4, 8, 8, 2}};
    const std::vector<int> wholeBar{1};
    for (int bar = 0; bar < barCount; ++bar) {
        const std::vector<int>& picked = patterns[size_t(pick(0, int(patterns.size()) - 1))];
        const std::vector<int>& pattern = bar == 13 || bar == 14 ? wholeBar : picked;
        for (size_t k = 0; k < pattern.size(); ++k) {
            zoza::Json& beat = b.beat(0, bar, 0, pattern[k], {NoteSpec{pick(1, 3), pick(0, 12)}});
            zoza::Json plain;
            zoza::Json& effect = effects ? beat["notes"][0]["effect"] : plain;
            if (bar == 3 && k + 1 == pattern.size())
                effect["bend"] = fixtures::bend({{0, 0}, {3, 4}, {12, 4}});
            if (bar == 11 && k == 0)
                effect["bend"] = fixtures::bend({{0, 0}, {6, 4}, {12, 4}});
            if (bar == 12 && k + 1 < pattern.size())
                effect["slides"] = fixtures::slides({1});
            if (bar == 13) {
                if (effects) {
                    beat["effect"]["fadeIn"] = true;
                    fixtures::mixChange(beat)["volume"] = fixtures::mixItem(40, 0);
                }
                b.beat(0, bar, 1, 1, {NoteSpec{5, pick(0, 5)}});
            }
            if (bar == 14) {
                beat["notes"][0]["effect"]["vibrato"] = true;
                b.beat(0, bar, 1, 1, {NoteSpec{5, pick(0, 5)}});
                if (effects)
                    fixtures::mixChange(beat)["volume"] = fixtures::mixItem(127, 4);
            }
            // A bend wider than the usual range rings from the last beat
            // of bar 5 over the bar line, tied into bar 6.
            if (bar == 5 && k + 1 == pattern.size()) {
                beat["notes"][0]["string"] = 1;
                beat["notes"][0]["value"] = 5;
                effect["bend"] = fixtures::bend({{0, 0}, {6, 28}, {12, 28}});
            }
            if (bar == 6 && k == 0) {
                beat["notes"][0]["string"] = 1;
                beat["notes"][0]["value"] = 5;
                beat["notes"][0]["type"] = fixtures::enumeration("NoteType", 2);
            }
        }
        for (int k = 0; k < 8; ++k) {
            // String 6 rings from bar 2 until it is struck again in bar 8.
            const bool low = (bar == 2 || bar == 8) && k == 0;
            zoza::Json& beat = b.beat(rhythm, bar, 0, 8, {NoteSpec{low ? 6 : 1 + (k + bar) % 5, pick(0, 5)}});
            beat["notes"][0]["effect"]["letRing"] = low || pick(0, 2) == 0;
        }
        if (bar == 7 && effects)
            fixtures::mixChange(b.measure(rhythm, bar)["voices"][0]["beats"][0])["volume"] =
                fixtures::mixItem(10, 0);
        // Whole notes, tied on for three bars from bar 3 and across bars 9 to
        // 11 (the repeat plays the tie twice); a rest in bar 13.
        const bool tied = (bar >= 4 && bar <= 6) || bar == 10 || bar == 11;
        if (bar == 13)
            b.rest(bass, bar, 0, 1);
        else
            b.beat(bass, bar, 0, 1, {NoteSpec{2, tied ? 3 : pick(0, 7), tied ? 2 : 1}});
    }
    fixtures::mixChange(b.measure(0, 5)["voices"][0]["beats"][0])["tempo"] = fixtures::mixItem(700, 0);
    fixtures::mixChange(b.measure(0, 9)["voices"][0]["beats"][0])["tempo"] = fixtures::mixItem(1000, 2);
    b.header(10)["isRepeatOpen"] = true;
    b.header(11)["repeatClose"] = 1;
    zoza::Json document = b.doc;
    zoza::recomputeTimeline(document);
    return document;
}

TEST_F(Transport, PlaysFromTheCursorFollowsThePlayheadAndReportsTheEnd)
{
    ModalRecorder boxes;
    window->navigation->selectBar(2);
    run("Transport_Play");
    EXPECT_EQ(status(), "Playing all tracks • MIDI");
    EXPECT_EQ(window->playAction->text(), "Stop");
    EXPECT_TRUE(window->stopAction->isEnabled());

    // The cursor and the overview follow the playing bar.
    ASSERT_TRUE(spinUntil([&] { return window->scorePage->cursorBar >= 4; }));
    EXPECT_GE(window->scorePage->playheadTick, bars()[4].start);
    EXPECT_EQ(window->overview->playbackBar, window->scorePage->cursorBar);

    ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));
    EXPECT_EQ(status(), "Playback finished");
    EXPECT_EQ(window->playAction->text(), "Play");
    EXPECT_FALSE(window->stopAction->isEnabled());
    EXPECT_EQ(window->scorePage->playheadTick, -1);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();

    // Played from bar 3 on: the first note heard opens bar 3 of a track.
    zoza::midi::Sequence all = zoza::midi::buildSequence(*window->score, false);
    std::vector<std::uint32_t> atBar3;
    for (const zoza::midi::Event& e : all.events)
        if (e.source >= 0 && isNoteOn(e.message) && e.tick == all.timelineTick(bars()[2].start, 0))
            atBar3.push_back(e.message & 0xFFFFFF);
    const auto heard = noteOns(recorder);
    ASSERT_FALSE(heard.empty());
    EXPECT_NE(std::find(atBar3.begin(), atBar3.end(), heard.front()), atBar3.end());
}

TEST_F(Transport, StopSilencesAndLeavesTheCursorWherePlaybackStood)
{
    ModalRecorder boxes;
    run("Transport_PlayFromStart");
    ASSERT_TRUE(spinUntil([&] { return window->scorePage->playheadTick >= bars()[3].start; }));
    run("Transport_Stop");
    const int stoodAt = window->scorePage->cursorBar;
    EXPECT_GE(stoodAt, 3);
    EXPECT_FALSE(window->transport->playbackRunning());
    EXPECT_EQ(window->scorePage->playheadTick, -1);
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(recorder.messages().back().reset);
    spinFor(100);
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(window->scorePage->cursorBar, stoodAt);
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST_F(Transport, FailuresLeavePlaybackStoppedAndAreNeverReportedAsAnEnd)
{
    struct Case {
        const char* name;
        QString device;                       // "Playback/Device"
        zoza::platform::MidiResult openError; // 0: opens
        QString box;
        QString status;
    };
    // The message, and where outputs are chosen.
    const QString noDevice =
        "Playback: No MIDI output device is available. Connect a device and restart the app, "
        "or export a MIDI file.\nChoose the output of port 1 in Playback > Audio Settings, and "
        "those of ports 2 to 4 in Settings, on the MIDI Outputs page.";
    const Case cases[] = {
        {"no device", "@none", 0, noDevice, ""},
        {"unknown device", "Unplugged synthesizer", 0, noDevice, ""},
        {"device refuses to open", "", zoza::platform::kMidiErrorAllocated,
         "MIDI output: The device is already in use.", "Playback failed"},
        // The system has no text for this code: still a failure, not an end.
        {"unexplained open failure", "", 0xBEEF, "MIDI output: MIDI output error 48879.", "Playback failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->statusBar()->clearMessage();
        window->preferences.playbackDevice =
            c.device.isEmpty() ? QString::fromStdString(broken.name()) : c.device;
        broken.failOpenWith(c.openError);
        ModalRecorder boxes;
        run("Transport_Play");
        spinFor(200);
        EXPECT_FALSE(window->transport->playbackRunning());
        EXPECT_FALSE(window->transport->playbackStarted);
        EXPECT_EQ(boxes.seen, QStringList{c.box});
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(noteOns(broken).empty());
    }
}

TEST_F(Transport, LoopCommandSetsTheRangeItsMarksAndTheActionText)
{
    QAction* loop = window->actions.value("Transport_Loop");
    // Bars 2 to 4, counted from 1.
    answerDialog<zoza::dialogs::LoopOptions>([](zoza::dialogs::LoopOptions& d) {
        d.LoopBarRange->setChecked(true);
        d.LoopFirstBar->setValue(2);
        d.LoopLastBar->setValue(4);
    });
    run("Transport_Loop");
    ASSERT_TRUE(window->transport->loopEnabled);
    EXPECT_EQ(window->transport->loopStartTick, bars()[1].start);
    EXPECT_EQ(window->transport->loopEndTick, bars()[3].start + bars()[3].length);
    EXPECT_EQ(window->transport->loopMarks.start, bars()[1].start);
    EXPECT_EQ(window->transport->loopMarks.last, window->transport->loopEndTick - 1);
    EXPECT_EQ(window->transport->loopMode, 1);
    EXPECT_TRUE(loop->isChecked());
    EXPECT_EQ(loop->text(), "Cancel Loop");

    // On again: off without a dialog; the range is kept for next time.
    {
        ModalRecorder boxes;
        run("Transport_Loop");
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
    EXPECT_FALSE(window->transport->loopEnabled);
    EXPECT_FALSE(loop->isChecked());
    EXPECT_EQ(loop->text(), "Loop");
    EXPECT_EQ(window->transport->loopMarks.start, -1);
    EXPECT_EQ(window->transport->loopMarks.end, -1);

    // The whole song: marks over every bar, stored range untouched.
    answerDialog<zoza::dialogs::LoopOptions>([](zoza::dialogs::LoopOptions& d) {
        EXPECT_TRUE(d.LoopBarRange->isChecked()); // the mode last chosen
        d.LoopWholeSong->setChecked(true);
    });
    run("Transport_Loop");
    EXPECT_TRUE(window->transport->loopWholeSong);
    EXPECT_EQ(window->transport->loopMarks.start, 0);
    EXPECT_EQ(window->transport->loopMarks.end, bars()[7].start + bars()[7].length);
    EXPECT_EQ(window->transport->loopStartTick, bars()[1].start);
    run("Transport_Loop");

    // Two beats inside bar 2: from the first to the end of the last.
    const std::vector<zoza::Beat>& beats = bars()[1].beats;
    window->scorePage->selectionActive = true;
    window->scorePage->selectionAnchor = {1, beats[1].start};
    window->scorePage->selectionEnd = {1, beats[2].start};
    answerDialog<zoza::dialogs::LoopOptions>(
        [](zoza::dialogs::LoopOptions& d) { EXPECT_TRUE(d.LoopSelection->isChecked()); });
    run("Transport_Loop");
    EXPECT_EQ(window->transport->loopStartTick, beats[1].start);
    EXPECT_EQ(window->transport->loopEndTick, beats[2].start + beats[2].durationTicks);
    EXPECT_FALSE(window->transport->loopWholeBars);
}

TEST_F(Transport, OpeningOrCreatingAScoreSwitchesTheLoopOff)
{
    QTemporaryDir folder;
    const QString other = writeScoreFile(folder.path(), "other.gp5", pieceDocument(4, 1));
    QAction* loop = window->actions.value("Transport_Loop");
    struct Case {
        const char* name;
        std::function<void()> replaceScore;
    };
    const Case cases[] = {
        {"open",
         [&] {
             window->load(other, false);
             ASSERT_TRUE(waitFor([&] { return !window->loading; }));
             ASSERT_TRUE(window->currentPath.endsWith("other.gp5"));
         }},
        {"new", [&] { run("File_New"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerDialog<zoza::dialogs::LoopOptions>([](zoza::dialogs::LoopOptions& d) {
            d.LoopBarRange->setChecked(true);
            d.LoopFirstBar->setValue(2);
            d.LoopLastBar->setValue(3);
        });
        run("Transport_Loop");
        ASSERT_TRUE(window->transport->loopEnabled);
        ASSERT_GE(window->scorePage->loopRange.start, 0);

        c.replaceScore();
        EXPECT_FALSE(window->transport->loopEnabled);
        EXPECT_FALSE(loop->isChecked());
        EXPECT_EQ(loop->text(), "Loop");
        EXPECT_EQ(window->transport->loopMarks.start, -1);
        EXPECT_EQ(window->transport->loopMarks.end, -1);
        EXPECT_EQ(window->scorePage->loopRange.start, -1) << "no old marks on the page";
        EXPECT_EQ(window->scorePage->loopRange.end, -1);
        EXPECT_EQ(window->transport->loopStartTick, 0);
        EXPECT_EQ(window->transport->loopEndTick, 0);
        EXPECT_FALSE(window->transport->makePlaybackSequence(true).loopEnabled)
            << "Play does not loop the new score";
    }
}

TEST_F(Transport, PlaybackSequenceCarriesLoopTrainerAndCoefficient)
{
    window->transport->loopEnabled = true;
    window->transport->loopWholeSong = false;
    window->transport->loopStartTick = bars()[2].start;
    window->transport->loopEndTick = bars()[3].start + bars()[3].length;
    window->transport->speedTrainer = true;
    window->speedTrainerStart = 50;
    window->speedTrainerTarget = 100;
    window->speedTrainerStep = 10;
    const zoza::midi::Sequence s = window->transport->makePlaybackSequence(true);
    EXPECT_TRUE(s.loopEnabled);
    EXPECT_TRUE(s.trainerEnabled);
    EXPECT_EQ(s.loopStart, s.timelineTick(bars()[2].start, 0));
    EXPECT_EQ(s.loopEnd, s.loopStart + 2 * bars()[2].length);
    EXPECT_EQ(s.loopPasses, 0);
    ASSERT_FALSE(s.tempoPoints.empty());
    EXPECT_EQ(s.baseTempoPoints.front().bpm, 1200); // the coefficient
    EXPECT_EQ(s.tempoPoints.front().bpm, 600);      // the first pass at 50 %
    // The metronome clicks are always there, on the port that has a device.
    EXPECT_TRUE(std::any_of(s.events.begin(), s.events.end(), [](const zoza::midi::Event& e) {
        return e.source == zoza::midi::SourceMetronome;
    }));
}

TEST_F(Transport, MixerChangesReachTheRunningPlayback)
{
    ModalRecorder boxes;
    window->transport->loopEnabled = true; // plays on until stopped
    run("Transport_PlayFromStart");
    ASSERT_TRUE(spinUntil([&] { return !noteOns(recorder).empty(); }));
    const auto got = [&](std::uint32_t message) {
        const auto ms = recorder.messages();
        return std::any_of(ms.begin(), ms.end(),
                           [&](const auto& m) { return !m.reset && m.message == message; });
    };
    // The second track's sliders, on its channel and its effect channel.
    window->findChild<QSlider*>(QStringLiteral("TrackVolume_1"))->setValue(6);
    window->findChild<QSlider*>(QStringLiteral("TrackPan_1"))->setValue(16); // 128, clamped
    ASSERT_TRUE(spinUntil([&] {
        return got(zoza::midi::shortMessage(0xB1, 7, 48)) && got(zoza::midi::shortMessage(0xB9, 7, 48)) &&
               got(zoza::midi::shortMessage(0xB1, 10, 127));
    }));
    zoza::Json& tracks = window->score->document[doc::document::song][doc::song::tracks];
    tracks[1][doc::track::channel].erase(doc::midiChannel::volume); // missing: the default level
    window->transport->pushMixerValues({1}, doc::midiChannel::volume);
    ASSERT_TRUE(spinUntil([&] { return got(zoza::midi::shortMessage(0xB1, 7, 104)); }));
    // The muted first track (channel 1) falls silent; the second plays on.
    QToolButton* mute = window->findChild<QToolButton*>(QStringLiteral("TrackMute_0"));
    ASSERT_NE(mute, nullptr);
    mute->click();
    ASSERT_TRUE(tracks[0].value(doc::track::isMute, false));
    recorder.clear();
    ASSERT_TRUE(spinUntil([&] { return noteOns(recorder).size() >= 4; }));
    for (std::uint32_t m : noteOns(recorder))
        EXPECT_NE(m & 0x0F, 0u);
    EXPECT_TRUE(boxes.seen.isEmpty());
}

// Edits while playing leave the score's volume automation sounding: after
// an edit inside a fade-in of the first track, the device follows the fade
// on that track's channel. A volume the user moves in the mixer while
// playing reaches the second track's channel at once and stands there over
// that track's own volume change, also after another edit, while the first
// track's fade plays on as written. The whole score loops, so that the run
// goes on until it is stopped, however long each step takes.
TEST_F(Transport, EditsWhilePlayingKeepTheScoresFadesAndTheMixersOwnValues)
{
    zoza::Json document = pieceDocument(8, 2);
    zoza::Json& tracks = document[doc::document::song][doc::song::tracks];
    const auto firstBeat = [&tracks](int track, int bar) -> zoza::Json& {
        return tracks[size_t(track)][doc::track::measures][size_t(bar)][doc::measure::voices][0]
                     [doc::voice::beats][0];
    };
    // Track 0 (channel 0) drops to 16 in bar 1 and fades in over bars 2 to
    // 5; track 1 (channel 1) changes its volume to 40 in bar 5.
    fixtures::mixChange(firstBeat(0, 1))["volume"] = fixtures::mixItem(2, 0);
    fixtures::mixChange(firstBeat(0, 2))["volume"] = fixtures::mixItem(16, 16);
    fixtures::mixChange(firstBeat(1, 5))["volume"] = fixtures::mixItem(5, 0);
    install(document);
    window->show();
    window->transport->loopEnabled = true; // a pass lasts some 1.6 s
    const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
    ASSERT_TRUE(std::any_of(whole.events.begin(), whole.events.end(), [](const zoza::midi::Event& e) {
        return (e.message & 0xFFFFFF) == zoza::midi::shortMessage(0xB0, 7, 127);
    })) << "the fade does not reach full volume";
    const auto volumes = [&](int channel, size_t from) {
        std::vector<int> out;
        const std::vector<std::uint32_t> heard = playertest::messagesOf(recorder);
        for (size_t i = from; i < heard.size(); ++i)
            if ((heard[i] & 0xFFFF) == zoza::midi::shortMessage(0xB0 | channel, 7, 0))
                out.push_back(int(heard[i] >> 16));
        return out;
    };
    // Where the edit's sequence took over after message `from`: at its
    // reset-all-controllers (a loop's return sends none); 0 when it did not.
    const auto takenOver = [&](size_t from) {
        size_t at = 0;
        spinUntil([&] {
            const std::vector<std::uint32_t> heard = playertest::messagesOf(recorder);
            for (size_t i = from; i < heard.size() && at == 0; ++i)
                if ((heard[i] & 0xFFFF) == zoza::midi::shortMessage(0xB0, 121, 0))
                    at = i;
            return at != 0;
        });
        return at;
    };
    const auto editFret = [&](int bar, int fret) {
        zoza::editing::ScoreDraft draft(window->score->document);
        draft.measure(
            1, bar)[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0][doc::note::value] =
            fret;
        window->commitPath->commitChanges("Fret", draft.take(), window->navigation->cursor());
    };
    // The first track's volumes after message `from`, once a whole fade has
    // come (from the drop to 16 to full volume); empty when none came.
    const auto wholeFade = [&](size_t from) {
        std::vector<int> fade;
        spinUntil([&] {
            const std::vector<int> heard = volumes(0, from);
            const auto drop = std::find(heard.begin(), heard.end(), 16);
            const auto full = std::find(drop, heard.end(), 127);
            fade.assign(drop, full);
            return full != heard.end();
        });
        return fade;
    };

    run("Transport_PlayFromStart");
    ASSERT_TRUE(positionReaches(window->transport->transportPlayer, whole.timelineTick(bars()[3].start, 0)));
    const size_t edited = playertest::messagesOf(recorder).size();
    editFret(6, 12);
    const size_t replaced = takenOver(edited);
    ASSERT_NE(replaced, 0u) << "the edit's sequence did not take over";
    const std::vector<int> fade = wholeFade(replaced);
    EXPECT_GE(std::set<int>(fade.begin(), fade.end()).size(), 100u) << "the fade did not sound as written";

    QSlider* volume = window->findChild<QSlider*>(QStringLiteral("TrackVolume_1"));
    ASSERT_NE(volume, nullptr);
    const size_t moved = playertest::messagesOf(recorder).size();
    volume->setValue(6); // 48
    ASSERT_TRUE(spinUntil([&] { return !volumes(1, moved).empty(); }));
    EXPECT_EQ(volumes(1, moved).front(), 48) << "the mixer's value did not sound at once";
    const size_t editedAgain = playertest::messagesOf(recorder).size();
    editFret(7, 11);
    const size_t replacedAgain = takenOver(editedAgain);
    ASSERT_NE(replacedAgain, 0u) << "the second edit's sequence did not take over";
    const std::vector<int> again = wholeFade(replacedAgain);
    window->transport->stopPlayback();
    EXPECT_GE(std::set<int>(again.begin(), again.end()).size(), 100u) << "the fade did not sound as written";
    // The mixer's value, wherever the sequence sets the second track's
    // volume since (the second edit's chase, its change in bar 5, the loop's
    // return).
    const std::vector<int> moves = volumes(1, moved);
    EXPECT_GE(moves.size(), 2u);
    for (const int value : moves)
        EXPECT_EQ(value, 48);
}

TEST_F(Transport, LoopWrapsAndAnEditReplacesThePlayingSequence)
{
    ModalRecorder boxes;
    window->transport->loopEnabled = true;
    window->transport->loopWholeSong = false;
    window->transport->loopStartTick = bars()[0].start;
    window->transport->loopEndTick = bars()[0].start + bars()[0].length;
    run("Transport_PlayFromStart");
    ASSERT_TRUE(spinUntil([&] { return window->transport->transportPlayer.loopCount() >= 2; }));
    // Only the first bar's notes, again and again.
    const auto heard = noteOns(recorder);
    const std::uint32_t first = heard.front();
    EXPECT_GE(std::count(heard.begin(), heard.end(), first), 2);

    // The first note becomes fret 20 on the top string (MIDI note 84).
    zoza::Json document = window->score->document;
    zoza::Json& note = document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                               [doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0];
    note[doc::note::string] = 1;
    note[doc::note::value] = 20;
    window->score = std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
    window->transport->scoreEditedDuringPlayback();
    ASSERT_TRUE(spinUntil([&] {
        const auto ons = noteOns(recorder);
        return std::any_of(ons.begin(), ons.end(), [](std::uint32_t m) { return ((m >> 8) & 0x7F) == 84; });
    }));
    EXPECT_TRUE(window->transport->playbackRunning());
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST_F(Transport, ASelectionPlaysLoopedInsteadOfASimpleLoop)
{
    ModalRecorder boxes;
    window->transport->loopEnabled = true; // a simple loop over the whole song
    window->scorePage->selectionActive = true;
    window->scorePage->selectWholeBars = true;
    window->scorePage->selectionAnchor = {5, bars()[5].start};
    window->scorePage->selectionEnd = {5, bars()[5].start};
    run("Transport_Play");
    EXPECT_FALSE(window->transport->loopEnabled);
    EXPECT_EQ(window->actions.value("Transport_Loop")->text(), "Loop");
    EXPECT_FALSE(window->scorePage->selectionActive);
    EXPECT_EQ(window->transport->loopMarks.start, bars()[5].start);
    EXPECT_EQ(window->transport->loopMarks.end, bars()[5].start + bars()[5].length);
    ASSERT_TRUE(spinUntil([&] { return window->transport->transportPlayer.loopCount() >= 1; }));
    // The playhead shown may still be the last one drawn before the player
    // wrapped (a few ticks past the loop's end): judge the next one.
    const qint64 beforeWrap = window->scorePage->playheadTick;
    ASSERT_TRUE(spinUntil([&] { return window->scorePage->playheadTick != beforeWrap; }));
    EXPECT_TRUE(window->transport->playbackRunning());
    EXPECT_GE(window->scorePage->playheadTick, bars()[5].start);
    EXPECT_LT(window->scorePage->playheadTick, bars()[6].start);
}

TEST_F(Transport, CountInFollowsTheTimeSignatureOfTheStartingBar)
{
    struct Case {
        int numerator;
        int denominator;
        int clicks;
    };
    window->countIn = true;
    for (const Case c : {Case{3, 4, 3}, Case{12, 8, 4}, Case{7, 8, 7}}) {
        SCOPED_TRACE(c.numerator);
        zoza::Json document = pieceDocument(2, 1);
        for (zoza::Json& header : document[doc::document::song][doc::song::measureHeaders]) {
            header[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = c.numerator;
            header[doc::measureHeader::timeSignature][doc::timeSignature::denominator][doc::duration::value] =
                c.denominator;
        }
        install(document);
        recorder.clear();
        ModalRecorder boxes;
        run("Transport_PlayFromStart");
        ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));
        // The clicks before the first note of the score.
        int clicks = 0;
        for (std::uint32_t m : noteOns(recorder)) {
            if ((m & 0x0F) != 9)
                break;
            ++clicks;
        }
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(Transport, BeatPreviewPlaysTheEditedBeatOnlyWhenItMay)
{
    ModalRecorder boxes;
    window->navigation->selectBar(1);
    const zoza::Json& measure =
        window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures][1];
    const int beatTick = bars()[1].beats[0].start;
    const auto count = [&] { return window->scorePage->property("PreviewCount").toInt(); };

    // The document's beat, on the track's device.
    window->transport->previewCursorBeat(measure, beatTick);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(window->scorePage->property("PreviewAttacks").toInt(), 1);
    EXPECT_EQ(window->scorePage->property("PreviewBpm").toInt(), 120);
    ASSERT_TRUE(spinUntil([&] { return !noteOns(recorder).empty(); }));

    // An edited copy is heard before the document holds it.
    zoza::Json edited = measure;
    edited[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0][doc::note::string] = 1;
    edited[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0][doc::note::value] = 20;
    window->transport->previewCursorBeat(edited, beatTick);
    EXPECT_EQ(count(), 2);
    ASSERT_TRUE(spinUntil([&] {
        const auto ons = noteOns(recorder);
        return std::any_of(ons.begin(), ons.end(), [](std::uint32_t m) { return ((m >> 8) & 0x7F) == 84; });
    }));

    // Nothing at a tick without a beat, nor with previews off.
    window->transport->previewCursorBeat(measure, beatTick + 1);
    window->preferences.previewNotes = false;
    window->transport->previewCursorBeat(measure, beatTick);
    window->preferences.previewNotes = true;
    EXPECT_EQ(count(), 2);

    // Without a device the preview is counted but not heard.
    window->transport->previewPlayer.stop();
    recorder.clear();
    window->preferences.playbackDevice = "@none";
    window->transport->previewCursorBeat(measure, beatTick);
    EXPECT_EQ(count(), 3);
    spinFor(50);
    EXPECT_TRUE(noteOns(recorder).empty());

    // Nor while the transport plays.
    window->preferences.playbackDevice = QString::fromStdString(recorder.name());
    run("Transport_PlayFromStart");
    window->transport->previewCursorBeat(measure, beatTick);
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

// The tempo button and the beat preview read the tempo in force from the
// document as it is now: a tempo change edited into a bar, undone and redone
// in place, shows at once.
TEST_F(Transport, TempoButtonAndPreviewFollowTempoChangesEditedInPlace)
{
    ModalRecorder boxes;
    const auto measure = [&](int bar) -> const zoza::Json& {
        return window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures][bar];
    };
    const auto shown = [&] {
        window->navigation->selectBar(1);
        window->actionStates->sync(1);
        window->transport->previewCursorBeat(measure(1), bars()[1].beats[0].start);
        return std::pair{window->actions.value("Tempo_StartingTempo")->iconText().toInt(),
                         window->scorePage->property("PreviewBpm").toInt()};
    };
    ASSERT_EQ(shown(), std::pair(120, 120));

    zoza::editing::ScoreDraft draft(window->score->document);
    zoza::Json& beat = draft.measure(0, 0)[doc::measure::voices][0][doc::voice::beats][0];
    zoza::Json change = zoza::templateFor("MixTableChange");
    zoza::Json tempo = zoza::templateFor("MixTableItem");
    tempo[doc::mixTableItem::value] = 150;
    change[doc::mixTableChange::tempo] = std::move(tempo);
    beat[doc::beat::effect][doc::beatEffect::mixTableChange] = std::move(change);
    window->commitPath->commitChanges(QStringLiteral("Mix Table"), draft.take(),
                                      window->navigation->cursor());
    EXPECT_EQ(shown(), std::pair(150, 150));

    ASSERT_TRUE(window->history.undo());
    EXPECT_EQ(shown(), std::pair(120, 120));
    ASSERT_TRUE(window->history.redo());
    EXPECT_EQ(shown(), std::pair(150, 150));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

TEST_F(Transport, MidiSettingsStopPlaybackChooseTheDeviceAndPlayASample)
{
    run("Transport_PlayFromStart");
    const int recorderIndex = window->outputDevices->findText(QString::fromStdString(recorder.name()));
    ASSERT_GE(recorderIndex, 0);
    bool stoppedFirst = false;
    answerDialog<zoza::dialogs::AudioSettings>([&](zoza::dialogs::AudioSettings& d) {
        stoppedFirst = !window->transport->playbackRunning();
        recorder.clear();
        d.AudioOutput->setCurrentIndex(recorderIndex);
        d.AudioDelay->setValue(120);
        d.findChild<QPushButton*>("AudioSample")->click();
        ASSERT_TRUE(spinUntil([&] { return noteOns(recorder).size() == 1; }));
        EXPECT_EQ(noteOns(recorder).front() & 0xFFFFFF, zoza::midi::shortMessage(0x90, 64, 95));
    });
    run("Settings_Midi");
    EXPECT_TRUE(stoppedFirst);
    EXPECT_EQ(window->preferences.playbackDevice, QString::fromStdString(recorder.name()));
    EXPECT_EQ(window->preferences.delays[0], 120);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Playback/Device").toString(), QString::fromStdString(recorder.name()));
    EXPECT_EQ(settings.value("Playback/Delay1").toInt(), 120);
    // The sample stops with the dialog.
    EXPECT_FALSE(window->transport->previewPlayer.isPlaying());
    EXPECT_TRUE(recorder.messages().back().reset);
}

} // namespace

TEST_F(Transport, ClosingTheWindowWhilePlayingStopsPlaybackAndClosesTheDevice)
{
    ModalRecorder boxes;
    run("Transport_Play");
    ASSERT_TRUE(
        spinUntil([&] { return window->transport->playbackStarted && !recorder.messages().empty(); }));
    ASSERT_TRUE(recorder.isOpen());
    window->close();
    window.reset(); // the destructor stops the players and joins their threads
    EXPECT_FALSE(recorder.isOpen());
    // Nothing reaches the device after the window is gone.
    const std::size_t sent = recorder.messages().size();
    QThread::msleep(100);
    EXPECT_EQ(recorder.messages().size(), sent);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

namespace {

// Takes what the device got so far into its model (resets included) and
// clears it, so that what it gets next can be told apart.
void takeInAndClear(gmdevice::Device& model, RecordingDevice& device)
{
    playertest::takeIn(model, device.messages());
    device.clear();
}

// The first note a looping sequence strikes at its loop start, and how often
// a pass strikes it.
std::pair<std::uint32_t, int> firstNoteOfAPass(const zoza::midi::Sequence& whole)
{
    std::uint32_t first = 0;
    int strikes = 0;
    for (const zoza::midi::Event& e : whole.events) {
        if (e.source == zoza::midi::SourceMetronome || !isNoteOn(e.message) || e.tick < whole.loopStart ||
            e.tick >= whole.loopEnd)
            continue;
        if (first == 0 && e.tick == whole.loopStart)
            first = e.message & 0xFFFFFF;
        strikes += (e.message & 0xFFFFFF) == first ? 1 : 0;
    }
    return {first, strikes};
}

// Where the second pass of a run from the loop start begins among the
// messages a device got: at its first note; the end when it has not begun.
size_t secondPassIn(const std::vector<std::uint32_t>& heard, const zoza::midi::Sequence& whole)
{
    const auto [first, strikes] = firstNoteOfAPass(whole);
    int seen = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        if (heard[i] == first && ++seen == strikes + 1)
            return i;
    return heard.size();
}

// What a run of a looping sequence from its loop start left on a device
// that held `before` when the run began: where the second pass strikes its
// first note, the device holds what the whole sequence leaves at the loop
// start and sends there before its notes, whatever the first pass left.
void expectTheSecondPassStartsAsTheWholeSequence(const gmdevice::Device& before,
                                                 const RecordingDevice& recorder,
                                                 const zoza::midi::Sequence& whole)
{
    ASSERT_NE(firstNoteOfAPass(whole).first, 0u) << "no note at the loop start";
    const std::vector<std::uint32_t> heard = playertest::messagesOf(recorder);
    const size_t secondPass = secondPassIn(heard, whole);
    ASSERT_LT(secondPass, heard.size()) << "the second pass did not begin";
    gmdevice::Device device = before;
    for (size_t i = 0; i < secondPass; ++i)
        device.receive(heard[i]);
    EXPECT_EQ(gmdevice::differences(device, playertest::holdingBefore(whole, whole.loopStart + 1)), "");
}

} // namespace

// Where playback starts from any bar, the device holds what playing the
// whole sequence from its first tick leaves there, whatever the runs before
// left on it: bank, program, controllers, pitch bend and the pitch-bend
// range of every channel; and so it does after a click on another bar while
// playing, each time a loop comes back to its start, whatever the run played
// before (a bend held, a fade or a swell on an effect channel), and at a
// start after a run of another score stopped inside its fade.
TEST_F(Transport, FromEveryBarAndAfterJumpsTheDeviceHoldsWhatTheWholeSequenceLeaves)
{
    window->preferences.previewNotes = false; // only the runs reach the device
    gmdevice::Device device;                  // what the device got before the run looked at
    for (const unsigned seed : {1u, 2u}) {
        install(realShapedScore(seed));
        window->tempoCoefficient = 3000; // a bar lasts some 10 ms
        const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
        for (int bar = 0; bar < int(bars().size()); ++bar) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", start at bar " + std::to_string(bar));
            window->navigation->selectBar(bar);
            const long long start =
                std::clamp(whole.timelineTick(window->scorePage->cursorTick(), 0), 0LL, whole.endTick - 1);
            takeInAndClear(device, recorder);
            run("Transport_Play");
            ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));
            playertest::expectDeviceFollowsTheWholeSequence(device, playertest::messagesOf(recorder), whole,
                                                            start);
        }
    }

    // Jumps forward and back, into the wide bend's tie among them, and back
    // from inside the fade and the swell on the effect channel (those at a
    // slower tempo, so that the click comes while they last); the targets lie
    // outside the repeat, so that each has one timeline tick. Each click
    // comes a quarter into its bar.
    window->show();
    install(realShapedScore(1));
    // The window has painted the new score and its whole sequence is
    // compiled before the first run, so that a run never plays on while the
    // window does either.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->transport->compileInBackground();
    ASSERT_TRUE(spinUntil([&] { return window->transport->wholeSequenceKept(); }));
    struct Jump {
        int start, when, target, coefficient;
    };
    for (const Jump& jump : {Jump{0, 7, 6, 500}, Jump{3, 6, 1, 500}, Jump{2, 4, 13, 500}, Jump{7, 9, 6, 500},
                             Jump{13, 13, 12, 200}, Jump{13, 14, 13, 200}}) {
        SCOPED_TRACE("start at bar " + std::to_string(jump.start) + ", jump to bar " +
                     std::to_string(jump.target));
        window->tempoCoefficient = jump.coefficient;
        const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
        const zoza::Bar& when = bars()[size_t(jump.when)];
        const long long clickAt = whole.timelineTick(when.start + when.length / 4, 0);
        window->navigation->selectBar(jump.start);
        takeInAndClear(device, recorder);
        run("Transport_Play");
        ASSERT_TRUE(positionReaches(window->transport->transportPlayer, clickAt))
            << "the run ended before the jump";
        clickScoreBar(jump.target);
        ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));
        playertest::expectDeviceFollowsTheWholeSequence(
            device, playertest::messagesOf(recorder), whole,
            whole.timelineTick(bars()[size_t(jump.target)].start, 0));
    }

    // A loop's return: over bar 3, whose last note is bent and held to the
    // loop end, and from bar 12 to the middle of bar 13, where the loop end
    // cuts the fade on the effect channel.
    window->tempoCoefficient = 200;
    window->transport->loopEnabled = true;
    window->transport->loopWholeSong = false;
    for (const auto& [first, end] :
         {std::pair{3, bars()[4].start}, std::pair{12, bars()[13].start + bars()[13].length / 2}}) {
        SCOPED_TRACE("loop from bar " + std::to_string(first) + " to tick " + std::to_string(end));
        window->transport->loopStartTick = bars()[size_t(first)].start;
        window->transport->loopEndTick = end;
        const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
        ASSERT_TRUE(whole.loopEnabled);
        window->navigation->selectBar(first);
        takeInAndClear(device, recorder);
        run("Transport_Play");
        ASSERT_TRUE(spinUntil([&] {
            const std::vector<std::uint32_t> heard = playertest::messagesOf(recorder);
            return secondPassIn(heard, whole) < heard.size();
        }));
        window->transport->stopPlayback();
        expectTheSecondPassStartsAsTheWholeSequence(device, recorder, whole);
    }

    // A run stopped inside the fade-in on the lead's effect channel (once
    // the device has got one of its first steps), after its wide bend set a
    // range: then the same tracks on the same channels without a bend, a
    // fade or a volume change, from the first bar and from bar 5.
    window->transport->loopEnabled = false;
    for (const int bar : {0, 5}) {
        SCOPED_TRACE("the other score from bar " + std::to_string(bar));
        install(realShapedScore(1));
        window->tempoCoefficient = 100;
        window->navigation->selectBar(13);
        takeInAndClear(device, recorder);
        run("Transport_Play");
        ASSERT_TRUE(spinUntil([&] {
            const std::vector<std::uint32_t> heard = playertest::messagesOf(recorder);
            return std::any_of(heard.begin(), heard.end(), [](std::uint32_t m) {
                return (m & 0xFFFF) == zoza::midi::shortMessage(0xB1, 11, 0) && (m >> 16) < 100;
            });
        })) << "the fade did not begin";
        window->transport->stopPlayback();

        install(realShapedScore(2, false));
        window->tempoCoefficient = 3000;
        const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
        window->navigation->selectBar(bar);
        const long long start = whole.timelineTick(window->scorePage->cursorTick(), 0);
        takeInAndClear(device, recorder);
        run("Transport_Play");
        ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));
        playertest::expectDeviceFollowsTheWholeSequence(device, playertest::messagesOf(recorder), whole,
                                                        start);
    }
}

// Play from a bar where a track the user muted in the mixer holds a note
// (the bass, tied on from bar 3): nothing of that track sounds, the other
// tracks play.
TEST_F(Transport, PlayWhereAMutedTrackHoldsANoteLeavesThatTrackSilent)
{
    window->preferences.previewNotes = false; // only the run reaches the device
    install(realShapedScore(1));
    window->tempoCoefficient = 3000;
    const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
    constexpr int bass = 2;
    std::set<std::uint32_t> bassChannels;
    for (const zoza::midi::Event& e : whole.events)
        if (e.source == bass)
            bassChannels.insert(e.message & 0x0F);
    window->navigation->selectBar(5);
    const long long start = whole.timelineTick(window->scorePage->cursorTick(), 0);
    const auto held = zoza::midi::chase(whole, false, start).heldNotes;
    ASSERT_TRUE(std::any_of(held.begin(), held.end(), [](const auto& note) {
        return note.first.first == bass;
    })) << "the bass holds no note where playback starts";

    QToolButton* mute = window->findChild<QToolButton*>(QStringLiteral("TrackMute_2"));
    ASSERT_NE(mute, nullptr);
    mute->click();
    run("Transport_Play");
    ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));
    const std::vector<std::uint32_t> ons = noteOns(recorder);
    EXPECT_FALSE(ons.empty());
    for (const std::uint32_t m : ons)
        EXPECT_FALSE(bassChannels.count(m & 0x0F)) << std::hex << m;
}

// The whole sequence kept between runs follows every edit: after each of a
// run of frets typed at random places of a generated score, Play delivers
// what a fresh compile of the score as it is then delivers, whether the edit
// was compiled ahead or Play waited for it.
TEST_F(Transport, AfterEveryTypedEditPlayDeliversWhatAFreshCompileDoes)
{
    window->preferences.previewNotes = false; // only the runs reach the device
    window->tempoCoefficient = 3000;
    install(realShapedScore(3));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    std::mt19937 random(11);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    zoza::midi::Player wholePlayer(false);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        window->selectTrack(pick(0, 2));
        window->navigation->selectBar(pick(0, int(bars().size()) - 1));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, window->scorePage);
        // A fret the note at the cursor does not have yet.
        const zoza::Json before = window->score->document;
        const int digit = pick(0, 9);
        for (int k = 0; k < 3 && window->score->document == before; ++k)
            QTest::keyClick(focus, Qt::Key(Qt::Key_0 + (digit + k) % 10));
        ASSERT_TRUE(window->score->document != before) << "the typed frets changed nothing";
        if (round % 2 == 0)
            ASSERT_TRUE(spinUntil([&] { return window->transport->wholeSequenceKept(); }));

        const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
        recorder.clear();
        reference.clear();
        wholePlayer.play(whole, {reference.deviceId(), -1, -1, -1}, 0, {0, 0, 0, 0}, false);
        run("Transport_PlayFromStart");
        ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted && !wholePlayer.isPlaying(); }));
        EXPECT_EQ(playertest::messagesOf(recorder), playertest::messagesOf(reference));
    }
}

// Clicking an earlier bar while playing, in the score or in the track
// overview, or jumping to the first bar, plays on from there what the whole
// sequence delivers from there.
TEST_F(Transport, ClickingAnEarlierBarWhilePlayingPlaysOnFromThere)
{
    window->show();
    zoza::Json document = pieceDocument(24, 2);
    document[doc::document::song][doc::song::tempo] = 240;
    install(document);
    window->tempoCoefficient = 300; // a bar lasts a third of a second
    const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
    window->navigation->selectBar(16);
    run("Transport_Play");
    ASSERT_TRUE(spinUntil([&] { return window->scorePage->cursorBar >= 17; }));

    constexpr size_t count = 32;
    size_t before = playertest::messagesOf(recorder).size();
    clickScoreBar(3);
    EXPECT_EQ(heardAfterMove(before, count),
              deliveredFrom(whole, whole.timelineTick(bars()[3].start, 0), count));

    before = playertest::messagesOf(recorder).size();
    clickOverviewBar(1);
    EXPECT_EQ(heardAfterMove(before, count),
              deliveredFrom(whole, whole.timelineTick(bars()[1].start, 0), count));

    before = playertest::messagesOf(recorder).size();
    run("Bar_First");
    EXPECT_EQ(heardAfterMove(before, count), deliveredFrom(whole, 0, count));
    EXPECT_TRUE(window->transport->playbackRunning());
}

// A jump forward right after Play, while the player may still be taking in
// what follows its start, plays what the whole sequence delivers from the
// target, and nothing of what lies between.
TEST_F(Transport, AJumpRightAfterPlayPlaysOnlyWhatFollowsTheTarget)
{
    window->show();
    install(pieceDocument(64, 2));
    const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
    run("Transport_PlayFromStart");
    ASSERT_TRUE(spinUntil([&] { return !noteOns(recorder).empty(); }));
    const size_t before = playertest::messagesOf(recorder).size();
    clickScoreBar(40);
    constexpr size_t count = 64;
    EXPECT_EQ(heardAfterMove(before, count),
              deliveredFrom(whole, whole.timelineTick(bars()[40].start, 0), count));
}

// The score changing while its last change compiles on a worker: the older
// score's sequence is never handed to the player, the newer one is.
TEST_F(Transport, TheSequenceOfAnOlderScoreNeverReachesThePlayer)
{
    install(pieceDocument(1000, 4)); // compiled for a while
    // The first note becomes fret 20 or 22 on the top string (MIDI note 84 or 86).
    const auto withFirstNote = [&](int fret) {
        zoza::Json document = window->score->document;
        zoza::Json& note = document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                                   [doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0];
        note[doc::note::string] = 1;
        note[doc::note::value] = fret;
        return std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
    };
    const std::shared_ptr<zoza::Score> older = withFirstNote(20);
    const std::shared_ptr<zoza::Score> newer = withFirstNote(22);
    const auto heard = [&](int key) {
        const auto ons = noteOns(recorder);
        return std::any_of(ons.begin(), ons.end(),
                           [key](std::uint32_t m) { return int((m >> 8) & 0x7F) == key; });
    };
    window->transport->loopEnabled = true;
    window->transport->loopWholeSong = false;
    window->transport->loopStartTick = bars()[0].start;
    window->transport->loopEndTick = bars()[0].start + bars()[0].length;
    run("Transport_PlayFromStart");

    window->score = older;
    window->transport->scoreEditedDuringPlayback();
    ASSERT_TRUE(spinUntil([&] { return window->transport->compiling(); }));
    window->score = newer; // before the older score's compile is taken in
    ASSERT_TRUE(spinUntil([&] { return heard(86); }));
    EXPECT_FALSE(heard(84));
    EXPECT_TRUE(window->transport->playbackRunning());
}

// Play right after a change: the interface goes on while a worker compiles
// the score, and the run starts once it is compiled, with the score as it is
// then; a stop before then starts nothing.
TEST_F(Transport, PlayRightAfterAChangeStartsOnceTheWorkerHasCompiledIt)
{
    install(pieceDocument(1000, 4)); // compiled for a while
    window->transport->loopEnabled = true;
    window->transport->loopWholeSong = false;
    window->transport->loopStartTick = bars()[0].start;
    window->transport->loopEndTick = bars()[0].start + bars()[0].length;
    QAction* play = window->actions.value("Transport_PlayFromStart");
    play->trigger();
    EXPECT_TRUE(window->transport->playbackPending());
    EXPECT_TRUE(window->transport->compiling());
    EXPECT_FALSE(window->transport->playbackRunning());
    window->transport->stopPlayback();
    EXPECT_FALSE(window->transport->playbackPending());
    ASSERT_TRUE(spinUntil([&] { return window->transport->wholeSequenceKept(); }));
    spinFor(100);
    EXPECT_FALSE(window->transport->playbackRunning());
    EXPECT_TRUE(noteOns(recorder).empty());

    // The first note becomes fret 22 on the top string (MIDI note 86) while
    // Play waits: the run plays the changed score.
    zoza::Json document = window->score->document;
    zoza::Json& note = document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                               [doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0];
    note[doc::note::string] = 1;
    note[doc::note::value] = 22;
    const auto changed = std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
    window->score = std::make_shared<zoza::Score>(*window->score); // a change: another score object
    play->trigger();
    ASSERT_TRUE(window->transport->playbackPending());
    window->score = changed;
    ASSERT_TRUE(spinUntil([&] { return window->transport->playbackRunning(); }));
    EXPECT_FALSE(window->transport->playbackPending());
    ASSERT_TRUE(spinUntil([&] {
        const auto ons = noteOns(recorder);
        return std::any_of(ons.begin(), ons.end(), [](std::uint32_t m) { return ((m >> 8) & 0x7F) == 86; });
    }));
}

namespace {

// Holds the worker's compile until released (a compile that takes long).
TaskHold compileHold;

void holdCompile()
{
    compileHold.wait();
}

// Releases the hold however the test ends, so that no worker waits on.
struct ReleaseCompile {
    ~ReleaseCompile()
    {
        zoza::window::setCompileHoldForTests(nullptr);
        compileHold.release();
    }
};

} // namespace

// Play right after an edit waits for the worker's compile (held here until
// the test lets it go): meanwhile the window says playback is being
// prepared and Stop is there, and Stop by its key cancels the start, so that
// nothing plays once the compile ends.
TEST_F(Transport, StopByItsKeyCancelsPlayWaitingForTheCompile)
{
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Shortcuts/Transport_Stop", "Ctrl+.");
    }
    window.reset();
    window = makeWindow();
    window->preferences.previewNotes = false; // only a run would reach the device
    install(pieceDocument(24, 2));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    ASSERT_TRUE(spinUntil([&] { return window->transport->wholeSequenceKept(); }));
    QAction* stop = window->actions.value("Transport_Stop");
    EXPECT_FALSE(stop->isEnabled());

    const ReleaseCompile releaseAtTheEnd;
    compileHold.reset();
    zoza::window::setCompileHoldForTests(&holdCompile);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, window->scorePage);
    const zoza::Json before = window->score->document;
    for (int fret = 7; fret <= 9 && window->score->document == before; ++fret)
        QTest::keyClick(focus, Qt::Key(Qt::Key_0 + fret));
    ASSERT_TRUE(window->score->document != before) << "the typed frets changed nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(window->transport->playbackPending());
    ASSERT_TRUE(compileHold.waitUntilEntered()) << "the compile Play waits for did not begin";
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(window->playAction->text(), "Stop");
    EXPECT_TRUE(window->playAction->toolTip().startsWith("Preparing playback"))
        << window->playAction->toolTip().toStdString();
    EXPECT_EQ(status(), "Preparing playback…");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Period, Qt::ControlModifier);
    // The stop came while the compile was held: the start it cancelled is the one that waited.
    EXPECT_TRUE(window->transport->compiling());
    EXPECT_FALSE(window->transport->playbackPending());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(window->playAction->text(), "Play");
    zoza::window::setCompileHoldForTests(nullptr);
    compileHold.release();
    ASSERT_TRUE(spinUntil([&] { return window->transport->wholeSequenceKept(); }));
    EXPECT_EQ(compileHold.enteredCount(), 1);
    spinFor(200);
    EXPECT_FALSE(window->transport->playbackRunning());
    EXPECT_TRUE(noteOns(recorder).empty());
    EXPECT_EQ(window->playAction->text(), "Play");
}

// Closing the window while the score compiles on a worker (held there until
// the window is gone): the worker goes on with its own copy of the score,
// and its result finds no one.
TEST_F(Transport, ClosingTheWindowWhileTheScoreCompilesLeavesTheWorkerAlone)
{
    const ReleaseCompile releaseAtTheEnd;
    compileHold.reset();
    zoza::window::setCompileHoldForTests(&holdCompile);
    install(pieceDocument(1000, 4));
    window->transport->compileInBackground();
    ASSERT_TRUE(compileHold.waitUntilEntered());
    ASSERT_TRUE(window->transport->compiling());
    window.reset();
    compileHold.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // anything the finished task posted
    EXPECT_EQ(compileHold.leftCount(), 1);
}
