/*
 * Puts window tests on a controlled desktop, with a fixed screen size, private settings, generated
 * scores and a timer that dismisses modal windows. Building a WindowTest creates the application,
 * sets the screen and stores the settings before a window is made from them. Waiting pumps the
 * event loop instead of sleeping, so timers and queued results still arrive. The screen is state
 * shared by the whole process, so the latest call to size it wins.
 */
#include "window_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "default_objects.h"
#include "document_access.h"
#include "library.h"
#include "new_score.h"
#include "settings_paths.h"
#include "tick_grid.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

// `done` is asked before each pass and once more at the end, so it must bear repeated calls; a
// condition met in the last pass still counts after the time limit.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

namespace {

constexpr QSize desktopScreen(1920, 1080);

// The screen as the window system reports a change of its size; a panel
// along its bottom edge takes `panel` pixels of its height from the windows.
void setScreenSize(QSize size, int panel = 0)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area(QPoint(0, 0), size);
    const QRect available = area.adjusted(0, 0, 0, -panel);
    if (!screen || (screen->geometry() == area && screen->availableGeometry() == available))
        return;
    QWindowSystemInterface::handleScreenGeometryChange(screen, area, available);
    // The change is queued as an event; flushing it makes the new geometry hold before the caller
    // builds or measures a window.
    QWindowSystemInterface::flushWindowSystemEvents();
}

} // namespace

// The application comes first because there is no primary screen without it. Each call also puts
// the desktop size back, so build a ScreenSize after the WindowTest, not before.
void ensureWindowTestApplication()
{
    ensureTestApplication("Zoza Zororo");
    setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/"));
    setScreenSize(desktopScreen);
}

ScreenSize::ScreenSize(QSize size, int panel)
{
    ensureWindowTestApplication();
    setScreenSize(size, panel);
}

ScreenSize::~ScreenSize()
{
    // Returns to the desktop size rather than the previous one, so ending a nested ScreenSize also
    // ends the outer one's effect.
    setScreenSize(desktopScreen);
}

zoza::Json pieceDocument(int bars, int tracks)
{
    namespace doc = zoza::doc;
    zoza::Json document = zoza::newScoreDocument();
    zoza::Json& song = document[doc::document::song];
    song[doc::song::title] = "Etude";
    song[doc::song::artist] = "Test Ensemble";
    // This must be a copy, since the track list it comes from is emptied just below.
    const zoza::Json guitar = song[doc::song::tracks][0];
    song[doc::song::measureHeaders] = zoza::Json::array();
    song[doc::song::tracks] = zoza::Json::array();
    for (int bar = 0; bar < bars; ++bar) {
        zoza::Json header = zoza::templateFor("MeasureHeader");
        header[doc::measureHeader::number] = bar + 1;
        header[doc::measureHeader::start] = zoza::firstBarTick + zoza::ticksPerWhole * bar;
        if (bar == 2) {
            header[doc::measureHeader::marker] = zoza::templateFor("Marker");
            header[doc::measureHeader::marker][doc::marker::title] = "Bridge";
        }
        song[doc::song::measureHeaders].push_back(header);
    }
    // One bar's rhythm: quarter, two eighths, half (a rest in every fourth bar).
    const int values[] = {4, 8, 8, 2};
    for (int t = 0; t < tracks; ++t) {
        zoza::Json track = guitar;
        track[doc::track::number] = t + 1;
        track[doc::track::name] = t == 0 ? "Lead Guitar" : "Guitar " + std::to_string(t + 1);
        track[doc::track::channel][doc::midiChannel::channel] = t;
        // The channel pairs stay distinct for up to eight tracks: index 7 gets 7 and 15, but index
        // 8 would get 8, already the effect channel of index 0.
        track[doc::track::channel][doc::midiChannel::effectChannel] = 8 + t;
        track[doc::track::measures] = zoza::Json::array();
        for (int bar = 0; bar < bars; ++bar) {
            zoza::Json measure = zoza::templateFor("Measure");
            measure[doc::measure::headerIndex] = bar;
            long long start = zoza::firstBarTick + zoza::ticksPerWhole * bar;
            for (int b = 0; b < 4; ++b) {
                zoza::Json beat = zoza::templateFor("Beat");
                beat[doc::beat::start] = start;
                beat[doc::beat::duration][doc::duration::value] = values[b];
                const bool rest = bar % 4 == 3 && b == 3;
                beat[doc::beat::status][doc::enumeration::value] = rest ? 2 : 1;
                if (!rest) {
                    zoza::Json note = zoza::templateFor("Note");
                    // Strings run from 1 to 6 and values from 0 to 12. Bar index 2, beat 3, track
                    // 1 gives string 1 + 6 % 6 = 1 and value 14 % 13 = 1.
                    note[doc::note::string] = 1 + (bar + b + t) % 6;
                    note[doc::note::value] = (3 * b + 2 * bar + t) % 13;
                    note[doc::note::type][doc::enumeration::value] = 1;
                    beat[doc::beat::notes].push_back(note);
                }
                start += zoza::ticksPerWhole / values[b];
                measure[doc::measure::voices][0][doc::voice::beats].push_back(beat);
            }
            track[doc::track::measures].push_back(measure);
        }
        song[doc::song::tracks].push_back(track);
    }
    return document;
}

QString writeScoreFile(const QString& folder, const QString& name, const zoza::Json& document)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zoza::gp::encode(document)) < 0)
        return QString();
    return path;
}

struct ModalRecorder::Private {
    QTimer timer;
};

ModalRecorder::ModalRecorder() : d(std::make_unique<Private>())
{
    d->timer.setInterval(5);
    // A modal box runs its own event loop, so this fires even while the test is blocked in the
    // call that opened it. A popup takes the whole tick; a dialog beneath it waits for the next
    // one.
    QObject::connect(&d->timer, &QTimer::timeout, [this] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            seen << popup->objectName();
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A QMessageBox is also a QDialog, so it has to be tested first or its text would be lost.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (spared.contains(dialog->objectName()))
                return;
            seen << QStringLiteral("dialog ") + dialog->objectName();
            dialog->reject();
        }
    });
    d->timer.start();
}

// Private is complete only here, as unique_ptr needs for deletion. The timer is destroyed before
// the lists its handler uses, because `d` is declared last.
ModalRecorder::~ModalRecorder() = default;

WindowTest::WindowTest()
{
    ensureWindowTestApplication();
    // No output device unless a test chooses one: the window would otherwise
    // open the software synthesizer for note previews, and a machine without
    // audio reports that in a box.
    QSettings(settingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("Playback/Device"), QStringLiteral("@none"));
}

std::unique_ptr<MainWindow> WindowTest::makeWindow() const
{
    // Destroy the window before the fixture, whose temporary folder holds this settings file.
    return std::make_unique<MainWindow>(settingsPath());
}
