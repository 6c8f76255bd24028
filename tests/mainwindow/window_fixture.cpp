#include "window_fixture.h"

#include "default_objects.h"
#include "library.h"
#include "new_score.h"
#include "settings_paths.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

void ensureWindowTestApplication()
{
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "mainwindow_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Zoza Zororo"));
        QStandardPaths::setTestModeEnabled(true);
    }
    setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/"));
}

zoza::Json pieceDocument(int bars, int tracks)
{
    zoza::Json document = zoza::newScoreDocument();
    zoza::Json& song = document["song"];
    song["title"] = "Etude";
    song["artist"] = "Test Ensemble";
    const zoza::Json guitar = song["tracks"][0];
    song["measureHeaders"] = zoza::Json::array();
    song["tracks"] = zoza::Json::array();
    for (int bar = 0; bar < bars; ++bar) {
        zoza::Json header = zoza::templateFor("MeasureHeader");
        header["number"] = bar + 1;
        header["start"] = 960 + 3840LL * bar;
        if (bar == 2) {
            header["marker"] = zoza::templateFor("Marker");
            header["marker"]["title"] = "Bridge";
        }
        song["measureHeaders"].push_back(header);
    }
    // One bar's rhythm: quarter, two eighths, half (a rest in every fourth bar).
    const int values[] = {4, 8, 8, 2};
    for (int t = 0; t < tracks; ++t) {
        zoza::Json track = guitar;
        track["number"] = t + 1;
        track["name"] = t == 0 ? "Lead Guitar" : "Guitar " + std::to_string(t + 1);
        track["channel"]["channel"] = t;
        track["channel"]["effectChannel"] = 8 + t;
        track["measures"] = zoza::Json::array();
        for (int bar = 0; bar < bars; ++bar) {
            zoza::Json measure = zoza::templateFor("Measure");
            measure["headerIndex"] = bar;
            long long start = 960 + 3840LL * bar;
            for (int b = 0; b < 4; ++b) {
                zoza::Json beat = zoza::templateFor("Beat");
                beat["start"] = start;
                beat["duration"]["value"] = values[b];
                const bool rest = bar % 4 == 3 && b == 3;
                beat["status"]["value"] = rest ? 2 : 1;
                if (!rest) {
                    zoza::Json note = zoza::templateFor("Note");
                    note["string"] = 1 + (bar + b + t) % 6;
                    note["value"] = (3 * b + 2 * bar + t) % 13;
                    note["type"]["value"] = 1;
                    beat["notes"].push_back(note);
                }
                start += 3840 / values[b];
                measure["voices"][0]["beats"].push_back(beat);
            }
            track["measures"].push_back(measure);
        }
        song["tracks"].push_back(track);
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

struct ModalRecorder::Private
{
    QTimer timer;
};

ModalRecorder::ModalRecorder() : d(std::make_unique<Private>())
{
    d->timer.setInterval(5);
    QObject::connect(&d->timer, &QTimer::timeout, [this] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            seen << popup->objectName();
            popup->close();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->done(QMessageBox::Ok);
        }
    });
    d->timer.start();
}

ModalRecorder::~ModalRecorder() = default;

WindowTest::WindowTest()
{
    ensureWindowTestApplication();
}

std::unique_ptr<MainWindow> WindowTest::makeWindow() const
{
    return std::make_unique<MainWindow>(settingsPath());
}
