// The program as it ships: the launcher at the top of the build folder and the
// two libraries with the run-time data in "assets" beside it.

#include "default_objects.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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
    // Libraries named as the score-format library and as Qt's core library,
    // in a folder on LD_LIBRARY_PATH: the program still loads its own, from
    // the assets folder and the folder of the Qt libraries.
    for (const char* decoy : {"/libzelk-gp.so", "/libQt6Core.so.6"})
        ASSERT_TRUE(QFile::exists(QStringLiteral(ZOZA_DECOY_DIR) + decoy)) << decoy;
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_LIBRARY_PATH", QStringLiteral(ZOZA_DECOY_DIR));
    process.setProcessEnvironment(environment);
    process.start(buildDir() + "/Zoza Zororo", {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("Zoza Zororo 1.4.25")) << out.toStdString();
    EXPECT_FALSE(err.contains("decoy")) << err.toStdString();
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
