// The program as it ships, capturing the window with one of our scores: the
// picture shows the score's staves and its notes.

#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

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

} // namespace
