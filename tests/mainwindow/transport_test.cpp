// The playback transport through a recording output device: start, follow,
// stop, the end of playback, failures, loops, the speed trainer, edits while
// playing, the count-in, the beat preview and the MIDI settings command.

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
#include "recording_device.h"
#include "score_changes.h"
#include "sequence.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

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

    void run(const char* id) { window->actions.value(id)->trigger(); }

    QString status() const { return window->statusBar()->currentMessage(); }
    const std::vector<zoza::Bar>& bars() const { return window->score->tracks.front().bars; }

    RecordingDevice recorder{"Transport recorder"};
    // A second device for failures: the first stays open for note previews.
    RecordingDevice broken{"Broken recorder"};
    std::unique_ptr<MainWindow> window;
};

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
    zoza::Json& tracks = window->score->document[doc::document::song][doc::song::tracks];
    zoza::Json& channel = tracks[1][doc::track::channel];
    const auto got = [&](std::uint32_t message) {
        const auto ms = recorder.messages();
        return std::any_of(ms.begin(), ms.end(),
                           [&](const auto& m) { return !m.reset && m.message == message; });
    };
    channel[doc::midiChannel::volume] = 50;
    channel[doc::midiChannel::balance] = 200; // clamped
    window->transport->pushMixerToPlayback();
    ASSERT_TRUE(spinUntil([&] {
        return got(zoza::midi::shortMessage(0xB1, 7, 50)) && got(zoza::midi::shortMessage(0xB1, 10, 127));
    }));
    channel.erase(doc::midiChannel::volume); // missing: the default level
    tracks[0][doc::track::isMute] = true;
    window->transport->pushMixerToPlayback();
    ASSERT_TRUE(spinUntil([&] { return got(zoza::midi::shortMessage(0xB1, 7, 104)); }));
    // The muted first track (channel 1) falls silent; the second plays on.
    recorder.clear();
    ASSERT_TRUE(spinUntil([&] { return noteOns(recorder).size() >= 4; }));
    for (std::uint32_t m : noteOns(recorder))
        EXPECT_NE(m & 0x0F, 0u);
    EXPECT_TRUE(boxes.seen.isEmpty());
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

// Play starts on the opening of the sequence (the first bars) and the rest
// follows while it plays: the device hears every note of the whole sequence,
// in its order.
TEST_F(Transport, PlayStartsOnAnOpeningAndTheWholeScoreIsHeard)
{
    install(pieceDocument(16, 2));
    run("Transport_PlayFromStart");
    EXPECT_GE(window->transport->openingBoundary, 0);
    ASSERT_TRUE(spinUntil([&] { return window->transport->openedSequence.has_value(); }));
    EXPECT_EQ(window->transport->openingBoundary, -1);
    ASSERT_TRUE(spinUntil([&] { return !window->transport->playbackStarted; }));

    const zoza::midi::Sequence whole = window->transport->makePlaybackSequence(true);
    std::vector<std::uint32_t> expected;
    for (const zoza::midi::Event& e : whole.events)
        if (e.source >= 0 && isNoteOn(e.message))
            expected.push_back(e.message & 0xFFFFFF);
    std::vector<std::uint32_t> heard;
    for (std::uint32_t m : noteOns(recorder))
        if ((m & 0xFF) != 0x99) // the metronome's channel
            heard.push_back(m & 0xFFFFFF);
    EXPECT_EQ(heard, expected);
}
