// The program as it ships: the launcher at the top of the build folder and the
// two libraries with the run-time data in "assets" beside it.

#include "default_objects.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

QString buildDir()
{
    return QStringLiteral(ZOZA_BUILD_DIR);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Deliverables, VersionAndHelpGoThroughTheLauncherIntoTheApplication)
{
    for (const char* option : {"--version", "--help"}) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(buildDir() + "/Zoza Zororo", {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 0) << option << process.readAllStandardError().toStdString();
        if (QByteArray(option) == "--version")
            EXPECT_TRUE(out.contains("Zoza Zororo 1.4.25")) << out.toStdString();
        else
            EXPECT_TRUE(out.contains("--capture <path>")) << out.toStdString();
    }
}

TEST(Deliverables, TheLibrariesComeFromTheAssetsFolderNotFromTheLibraryPath)
{
    // Libraries named as the score-format library, as Qt's core library and
    // as the library of the xcb platform plug-in, in a folder on
    // LD_LIBRARY_PATH: the program still loads its own, from the assets
    // folder and the folder of the Qt libraries, and so do the plug-ins
    // copied into the assets folder.
    for (const char* decoy : {"/libzelk-gp.so", "/libQt6Core.so.6", "/libQt6XcbQpa.so.6"})
        ASSERT_TRUE(QFile::exists(QStringLiteral(ZOZA_DECOY_DIR) + decoy)) << decoy;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct Run {
        const char* platform;
        QStringList arguments;
        bool succeeds;
        const char* said; // on the standard output when it succeeds, else on the error output
    };
    const Run runs[] = {
        {"offscreen", {"--version"}, true, "Zoza Zororo 1.4.25"},
        // Without a display to reach, the real xcb plug-in loads and says so;
        // a decoy in its place would end the program before.
        {"xcb", {}, false, "could not connect to display"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.platform);
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", run.platform);
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:handle_abort=0");
        environment.insert("LD_LIBRARY_PATH", QStringLiteral(ZOZA_DECOY_DIR));
        process.setProcessEnvironment(environment);
        process.start(buildDir() + "/Zoza Zororo", run.arguments);
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_FALSE(err.contains("decoy")) << err.toStdString();
        if (run.succeeds) {
            EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
            EXPECT_TRUE(out.contains(run.said)) << out.toStdString();
        } else {
            EXPECT_TRUE(err.contains(run.said)) << err.toStdString();
        }
    }
}

TEST(Deliverables, BothLibrariesCarryTheSameDefaultObjectText)
{
    const QByteArray text(zoza::defaultObjectsText());
    for (const char* library : {"/assets/libzoza-app.so", "/assets/libzelk-gp.so"}) {
        const QByteArray bytes = readAll(buildDir() + library);
        ASSERT_FALSE(bytes.isEmpty()) << library;
        EXPECT_TRUE(bytes.contains(text + '\0')) << library;
    }
}

TEST(Deliverables, TheAssetsFolderHoldsThePlatformPlugins)
{
    for (const char* plugin : {"/assets/platforms/libqoffscreen.so", "/assets/platforms/libqxcb.so",
                               "/assets/platforms/libqminimal.so"})
        EXPECT_TRUE(QFile::exists(buildDir() + plugin)) << plugin;
}
