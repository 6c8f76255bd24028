// The whole road from a score file to sound: a GP5 file opened in the window,
// played for two seconds through the built-in software synthesizer, which
// renders into a WAV file instead of the audio output.

#include "window_fixture.h"

#include "software_synth.h"
#include "wav_rendering.h"

#include "playback/wav_reader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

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
        ASSERT_TRUE(window->playbackRunning());
        spinFor(2000);
        window->actions.value("Transport_Stop")->trigger();
        spinFor(700); // the last notes fade out
    } // the window's players close the synthesizer, which writes the file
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

} // namespace
