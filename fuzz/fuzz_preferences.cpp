// A settings file of any content, read into the preferences record as at
// start-up: every value must load as a default or within its bounds.

#include "fuzz_application.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <exception>

#include "preferences.h"
#include "settings_paths.h"

namespace {

QTemporaryDir* folder = nullptr;

QString settingsFile()
{
    return folder->filePath(QStringLiteral("DazeRurodi.ini"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoza::fuzz::makeApplication();
    setAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets"));
    folder = new QTemporaryDir;
    return 0;
}

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    // Files written by the program itself: every key at its default, and a
    // record with changed values.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.ini"));
    const auto written = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    Preferences preferences;
    preferences.save(path);
    std::vector<FuzzSeed> seeds{{"defaults.ini", written()}};
    preferences.zoom = 150;
    preferences.layout = QStringLiteral("Horizontal");
    preferences.lastFile = QStringLiteral("/scores/song.gp5");
    preferences.delays = {-500, 12, 0, 500};
    preferences.fonts[0].family = QStringLiteral("Serif");
    preferences.fonts[0].color = QColor(10, 20, 30);
    preferences.keyStripeColor = QColor(1, 2, 3);
    preferences.horizontalZoomWheel = PlainWheel;
    preferences.verticalScrollWheel = CtrlWheel;
    preferences.save(path);
    seeds.push_back({"changed.ini", written()});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(settingsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const Preferences loaded = Preferences::load(settingsFile());
        loaded.entries();
    } catch (const std::exception&) {
    }
    return 0;
}
