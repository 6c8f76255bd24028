// The program as it ships, capturing the window with one of our scores: the
// picture shows the score's staves and its notes and the window as it stays,
// and the same score captured twice gives the same picture, with the same
// track chosen, however busy the machine is.

#include "window_fixture.h"

#include "default_objects.h"
#include "document_access.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Runs the program as it ships to capture `score` into `shot` in `home`,
// with the `options` given before the score; with `crowded`, the program
// shares one processor with busy threads that leave it a small part of it.
// The standard error of a failed run.
QString capture(const QString& home, const QString& score, const QString& shot, bool crowded,
                const QStringList& options = {})
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    std::atomic<bool> running{crowded};
    std::vector<std::thread> busy;
    if (crowded) {
        process.setChildProcessModifier([one] { sched_setaffinity(0, sizeof one, &one); });
        for (int i = 0; i < 3; ++i)
            busy.emplace_back([&running, one] {
                sched_setaffinity(0, sizeof one, &one);
                while (running.load(std::memory_order_relaxed)) {
                }
            });
    }
    process.start(QStringLiteral(ZOZA_BUILD_DIR "/Zoza Zororo"),
                  QStringList{"--capture", shot} + options + QStringList{score});
    const bool finished = process.waitForFinished(300000);
    running = false;
    for (std::thread& thread : busy)
        thread.join();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("capture failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// The settings a capture in `home` starts from, whatever the last run kept:
// the window in `layout`, no sound device.
void startFrom(const QString& home, const char* layout)
{
    ASSERT_TRUE(QDir().mkpath(home + "/data/Zoza Zororo"));
    const QString path = home + "/data/Zoza Zororo/DazeRurodi.ini";
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("View/Layout", layout);
    settings.setValue("Playback/Device", "@none");
}

// How many pixels of two pictures of the same size differ.
int differingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return differing;
}

// Rows of which at least half is a grey or darker line: staff and tablature
// lines (the fret numbers interrupt the tablature lines).
int lineRows(const QImage& image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int line = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            line += c.lightness() < 200 && c.saturation() < 40 ? 1 : 0;
        }
        rows += line * 2 >= image.width() ? 1 : 0;
    }
    return rows;
}

TEST(Capture, TheCapturedWindowShowsTheStavesOfTheScore)
{
    ensureWindowTestApplication();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString score = writeScoreFile(home.path(), "etude.gp5", pieceDocument(16, 2));
    ASSERT_FALSE(score.isEmpty());

    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(ZOZA_BUILD_DIR "/Zoza Zororo"), {"--capture", "shot.png", "--track", "1", score});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QImage shot(home.path() + "/shot.png");
    ASSERT_FALSE(shot.isNull());
    // The page in the middle of the window: the toolbars above and the track
    // pane below are left out.
    const QImage page = shot.copy(shot.width() / 5, shot.height() / 6, shot.width() * 3 / 5, shot.height() / 2);
    // Two systems of five staff lines and six tablature lines (a line may
    // fall between two rows of pixels).
    EXPECT_GE(lineRows(page), 16);
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += page.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    EXPECT_GT(ink, 2000); // note heads, fret numbers, bar lines and the title
}

// The capture is taken once the window has settled: two captures of the same
// score in the same layout are the same picture, pixel for pixel, the second
// taken while the machine is busy. The piano roll and the horizontal layout
// lay their panes and scroll bars out after the score is in.
TEST(Capture, TheSameScoreCapturedTwiceGivesTheSamePicture)
{
    ensureWindowTestApplication();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString score = writeScoreFile(home.path(), "long.gp5", pieceDocument(48, 3));
    ASSERT_FALSE(score.isEmpty());
    for (const char* layout : {"PianoRoll", "Horizontal"}) {
        SCOPED_TRACE(layout);
        const QString first = home.path() + "/first.png";
        const QString second = home.path() + "/second.png";
        startFrom(home.path(), layout);
        ASSERT_EQ(capture(home.path(), score, first, false), QString());
        startFrom(home.path(), layout);
        ASSERT_EQ(capture(home.path(), score, second, true), QString());
        const QImage a = QImage(first).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(second).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(differingPixels(a, b), 0);
    }
}

// The track a capture chooses is chosen in the window's final layout, so the
// piano roll shows it alike in every run. Once the score is in, the lower
// pane grows to hold the score's eight tracks and the roll above it gets
// lower; a track chosen before that scrolled the roll as far as its taller
// view of that moment needed, and stayed there. On a busy machine that
// happened more often, so that captures alone and beside busy threads
// differed by where the roll stood.
TEST(Capture, TheChosenTrackGivesTheSamePictureHoweverBusyTheMachine)
{
    ensureWindowTestApplication();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString score = writeScoreFile(home.path(), "band.gp5", pieceDocument(30, 8));
    ASSERT_FALSE(score.isEmpty());
    QImage first;
    int run = 0;
    for (const bool crowded : {false, false, false, true}) {
        SCOPED_TRACE(testing::Message() << "run " << ++run << (crowded ? " beside busy threads" : " alone"));
        const QString shot = home.path() + QStringLiteral("/shot%1.png").arg(run);
        startFrom(home.path(), "PianoRoll");
        ASSERT_EQ(capture(home.path(), score, shot, crowded, {"--track", "1"}), QString());
        const QImage picture = QImage(shot).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        if (first.isNull()) {
            first = picture;
            continue;
        }
        ASSERT_EQ(picture.size(), first.size());
        EXPECT_EQ(differingPixels(picture, first), 0);
    }
}

// A capture shows the window as it stays once nothing in it changes: the
// status bar names the chord under the cursor a moment after the cursor
// stops, so the captures of two scores that differ only in the chord their
// first beat strikes, C or D major, differ in the status bar. Taken a fixed
// moment after the load, before the chord was named, both showed a dash.
TEST(Capture, TheCaptureShowsTheChordTheStatusBarNames)
{
    namespace doc = zoza::doc;
    ensureWindowTestApplication();
    struct Chord {
        const char* name;
        int frets[3]; // on the third, second and first strings (G, B, E)
    };
    const Chord chords[] = {{"c-major", {5, 5, 3}}, {"d-major", {7, 7, 5}}};
    std::vector<QImage> statusBars;
    for (const Chord& chord : chords) {
        SCOPED_TRACE(chord.name);
        QTemporaryDir home; // each run from settings of its own
        ASSERT_TRUE(home.isValid());
        zoza::Json document = pieceDocument(4, 1);
        zoza::Json& notes = document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                                    [doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes];
        notes = zoza::Json::array();
        for (int i = 0; i < 3; ++i) {
            zoza::Json note = zoza::templateFor("Note");
            note[doc::note::string] = 3 - i;
            note[doc::note::value] = chord.frets[i];
            note[doc::note::type][doc::enumeration::value] = 1;
            notes.push_back(std::move(note));
        }
        const QString score = writeScoreFile(home.path(), QString::fromLatin1(chord.name) + ".gp5", document);
        ASSERT_FALSE(score.isEmpty());
        const QString shot = home.path() + "/shot.png";
        ASSERT_EQ(capture(home.path(), score, shot, false), QString());
        const QImage picture = QImage(shot).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        // The status bar's panels along the window's bottom edge.
        statusBars.push_back(picture.copy(0, picture.height() - 20, picture.width(), 20));
    }
    ASSERT_EQ(statusBars[0].size(), statusBars[1].size());
    EXPECT_GT(differingPixels(statusBars[0], statusBars[1]), 0);
}

} // namespace
