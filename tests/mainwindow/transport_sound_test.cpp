// The whole road from a score file to sound: a GP5 file opened in the window,
// played for two seconds through the built-in software synthesizer, which
// renders into a WAV file instead of the audio output; and a machine without
// an audio output, on which typing a riff goes on undisturbed.

#include "window_fixture.h"

#include "editing_commands.h"
#include "preferences_controller.h"
#include "score_area_widgets.h"
#include "transport.h"

#include "device_source.h"
#include "document_access.h"
#include "software_synth.h"
#include "wav_rendering.h"

#include "playback/wav_reader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace transport_sound_test {

namespace {

void spinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

TEST(TransportSound, AnOpenedScorePlaysThroughTheSoftwareSynthesizer)
{
    WindowTest test;
    // The first device of the list, as on a fresh machine.
    QSettings(test.settingsPath(), QSettings::IniFormat).setValue("Playback/Device", QString());
    // ZOZA_KEEP_RENDER names a file that keeps the rendering for listening;
    // the score is kept beside it as "song.gp5".
    const QString keep = qEnvironmentVariable("ZOZA_KEEP_RENDER");
    const QString folder = keep.isEmpty() ? test.home.path() : QFileInfo(keep).absolutePath();
    const QString score = writeScoreFile(folder, "song.gp5", pieceDocument(4, 2));
    ASSERT_FALSE(score.isEmpty());
    const std::string wav = (keep.isEmpty() ? test.home.path() + "/played.wav" : keep).toStdString();
    zoza::platform::setSoftwareSynthesizerRenderFile(wav);
    {
        auto window = test.makeWindow();
        window->load(score, true);
        ASSERT_TRUE(waitFor([&] { return !window->loading; }));
        ASSERT_EQ(window->currentPath, score);
        window->actions.value("Transport_Play")->trigger();
        ASSERT_TRUE(waitFor([&] { return !window->transport->playbackPending(); }));
        ASSERT_TRUE(window->transport->playbackRunning());
        spinFor(2000);
        window->actions.value("Transport_Stop")->trigger();
        spinFor(700); // the last notes fade out
    }                 // the window's players close the synthesizer, which writes the file
    zoza::platform::setSoftwareSynthesizerRenderFile("");

    const wavtest::Wav played = wavtest::readWav(wav);
    ASSERT_EQ(played.channels, 2);
    ASSERT_GE(played.seconds(), 2.0);
    // Sound over the two seconds: the piece has notes on every beat but the
    // last of each fourth bar.
    const double level = played.rms(0.1, 2.0);
    EXPECT_GT(level, 200.0);
    // And silence once stopped and released.
    EXPECT_LT(played.rms(played.seconds() - 0.02, played.seconds()), level / 30);
}

// While it exists the software synthesizer fails to open as it does on a
// machine without any audio output.
class NoAudioOutput {
  public:
    NoAudioOutput()
    {
        zoza::platform::setSoftwareSynthesizerOpener([](std::unique_ptr<zoza::platform::OutputBackend>&) {
            return zoza::platform::kMidiErrorNoAudioOutput;
        });
    }
    ~NoAudioOutput() { zoza::platform::setSoftwareSynthesizerOpener({}); }
};

// The "Note preview" boxes the window shows, open or closed.
int previewBoxes(const QWidget& window)
{
    int count = 0;
    for (const QMessageBox* box : window.findChildren<QMessageBox*>())
        count += box->windowTitle() == QLatin1String("Note preview") ? 1 : 0;
    return count;
}

// A machine without an audio output, with note previews on the software
// synthesizer as on a fresh machine.
struct SilentMachine : WindowTest {
    SilentMachine()
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", QString());
        settings.setValue("Playback/Preview", true);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    std::unique_ptr<MainWindow> start() const
    {
        auto window = makeWindow();
        window->show();
        return window;
    }

    NoAudioOutput noAudio;
};

// The status bar's note on silent previews while it shows, else null.
const QLabel* shownPreviewNote(const MainWindow& window)
{
    const auto* note = window.statusBar()->findChild<QLabel*>("NotePreviewNote");
    return note && note->isVisible() ? note : nullptr;
}

// Frets of the first voice of a bar, in beat order (-1 for a rest).
std::vector<int> fretsOf(const MainWindow& window, int bar)
{
    namespace doc = zoza::doc;
    std::vector<int> frets;
    const zoza::Json& beats = firstTrackBeats(window.score->document, bar);
    for (const zoza::Json& beat : beats) {
        const zoza::Json& notes = beat.at(doc::beat::notes);
        frets.push_back(notes.empty() ? -1 : notes.at(0).at(doc::note::value).get<int>());
    }
    return frets;
}

TEST(TransportSound, WithoutAnAudioOutputARiffIsTypedWithoutOneInterruption)
{
    const SilentMachine machine;
    ModalRecorder modalBoxes; // a modal box would take the keys typed meanwhile
    auto window = machine.start();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    window->scorePage->setFocus();

    // The output the window opens at start for previews fails: one box that
    // leaves the keyboard to the score, and a note in the status bar on
    // where to change that.
    ASSERT_TRUE(waitFor([&] { return previewBoxes(*window) == 1; }));
    EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
    const auto* note = window->statusBar()->findChild<QLabel*>("NotePreviewNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->toolTip().contains("Settings > Audio")) << note->toolTip().toStdString();
    EXPECT_TRUE(note->toolTip().contains("Playback > Audio Settings")) << note->toolTip().toStdString();

    // Four bars typed as a user types them, key after key into whatever
    // window has the keyboard, while previews keep failing underneath.
    const std::vector<std::vector<int>> riff = {{0, 3, 5, 3}, {0, 3, 6, 5}, {0, 3, 5, 3}, {3, 0, 0, 0}};
    std::vector<Qt::Key> keys(5, Qt::Key_Down); // to the lowest string
    for (const std::vector<int>& bar : riff) {
        for (int fret : bar) {
            keys.push_back(Qt::Key(Qt::Key_0 + fret));
            keys.push_back(Qt::Key_Right);
        }
    }
    size_t typed = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (typed == keys.size())
            return;
        const Qt::Key key = keys[typed++];
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            window->editingCommands->fretDigitTimer().invalidate(); // each fret a digit of its own
        if (QWindow* target = QGuiApplication::focusWindow())
            QTest::keyClick(target, key);
    });
    typist.start(20);
    ASSERT_TRUE(waitFor([&] { return typed == keys.size(); }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(modalBoxes.seen.isEmpty()) << modalBoxes.seen.join('\n').toStdString();
    EXPECT_EQ(previewBoxes(*window), 1);
    ASSERT_GE(window->score->barCount, 4);
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_EQ(fretsOf(*window, bar), riff[size_t(bar)]) << "bar " << bar + 1;
    EXPECT_GT(window->scorePage->property("PreviewCount").toInt(), 0);

    // A theme switch, which opens the preview output anew, and Listen on
    // the same output stay silent as well ...
    window->actions.value("Settings_AppearanceDark")->trigger();
    window->preferencesController->auditionOutput(
        QString::fromStdString(zoza::platform::kSoftwareSynthesizerName));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(previewBoxes(*window), 1);
    // ... until the output is chosen anew: then a failure is news again.
    window->outputDevices->setCurrentIndex(window->outputDevices->count() - 1); // "None"
    EXPECT_FALSE(note->isVisible());
    window->outputDevices->setCurrentIndex(0);
    window->preferencesController->auditionOutput(
        QString::fromStdString(zoza::platform::kSoftwareSynthesizerName));
    EXPECT_TRUE(waitFor([&] { return previewBoxes(*window) == 2; }));
    EXPECT_TRUE(modalBoxes.seen.isEmpty()) << modalBoxes.seen.join('\n').toStdString();
}

// A machine without sound is told so once: the next start, on the same
// output, shows no box again, only the short note, which gives way to the
// status bar's panels on a narrow window. Another output choice makes a
// failure news again, at the next start too.
TEST(TransportSound, WithoutAnAudioOutputTheNoticeIsToldOncePerOutput)
{
    const SilentMachine machine;
    {
        auto first = machine.start();
        ASSERT_TRUE(waitFor([&] { return previewBoxes(*first) == 1; }));
    }
    {
        auto second = machine.start();
        ASSERT_TRUE(waitFor([&] { return shownPreviewNote(*second) != nullptr; }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_EQ(previewBoxes(*second), 0);

        // Narrow, the panels keep the room their texts need; the note takes
        // what is left, and its whole text is in its tool tip.
        second->resize(800, 480);
        QCoreApplication::processEvents();
        const QLabel* note = shownPreviewNote(*second);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->toolTip().contains("Playback > Audio Settings"));
        EXPECT_LE(note->width(), second->width() / 5);
        for (const char* name : {"StatusPage", "StatusPosition", "StatusMeter", "StatusBarValidity",
                                 "StatusTrack", "StatusTime"}) {
            const auto* panel = second->findChild<QLabel*>(name);
            ASSERT_NE(panel, nullptr) << name;
            if (panel->isVisible())
                EXPECT_GE(panel->width(), panel->minimumSizeHint().width()) << name;
        }

        // Another output, and the first one again: news, now and at the next start.
        second->outputDevices->setCurrentIndex(second->outputDevices->count() - 1); // "None"
        second->outputDevices->setCurrentIndex(0);
    }
    auto third = machine.start();
    EXPECT_TRUE(waitFor([&] { return previewBoxes(*third) == 1; }));
}

// On a small screen the score has little room: the failure is told by the
// note in the status bar alone, never by a box over the score.
TEST(TransportSound, OnASmallScreenTheNoticeLeavesTheScoreUncovered)
{
    const SilentMachine machine;
    const ScreenSize small(QSize(800, 480));
    auto window = machine.start();
    ASSERT_TRUE(waitFor([&] { return shownPreviewNote(*window) != nullptr; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_LE(window->frameGeometry().height(), 480);
    EXPECT_EQ(previewBoxes(*window), 0);
    EXPECT_TRUE(shownPreviewNote(*window)->toolTip().contains("Note preview: "));
}

// The notice fits the score area when it first shows; a score with many
// tracks then fills the track pane and leaves the score less room. The
// notice must not take the larger part of what is left: the title and
// the first system stay in view.
TEST(TransportSound, TheNoticeGivesWayWhenTheScoreAreaShrinks)
{
    const SilentMachine machine;
    const ScreenSize laptop(QSize(1366, 768), 40);
    const QString score = writeScoreFile(machine.home.path(), "band.gp5", pieceDocument(4, 11));
    ASSERT_FALSE(score.isEmpty());
    auto window = machine.start();
    const auto box = [&]() -> QMessageBox* {
        for (QMessageBox* b : window->findChildren<QMessageBox*>())
            if (b->windowTitle() == QLatin1String("Note preview") && b->isVisible())
                return b;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return box() != nullptr; }));
    const QWidget* area = window->scrollArea->viewport();
    const int boxHeight = box()->height();
    ASSERT_LE(boxHeight, area->height() / 2) << "the notice fits at first";

    window->load(score, true);
    ASSERT_TRUE(waitFor([&] { return !window->loading && window->score && window->score->tracks.size() == 11; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_GT(boxHeight, area->height() / 2) << "the score area did not shrink enough to show the fault";
    if (const QMessageBox* shown = box()) {
        EXPECT_LE(shown->height(), area->height() / 2);
        EXPECT_LE(shown->width(), area->width() / 2);
    }
    // What it said stays in the status bar's note.
    ASSERT_NE(shownPreviewNote(*window), nullptr);
    EXPECT_TRUE(shownPreviewNote(*window)->toolTip().contains("Note preview: "));
}

} // namespace

} // namespace transport_sound_test
