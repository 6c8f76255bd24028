// The settings file's write beyond what every writer's failure test covers:
// a write that changes nothing, and the other readers of the file in this
// process.

#include "settings_file.h"

#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// A file the user edited by hand, with lines QSettings would not write, is
// left byte for byte as it is by a write that changes nothing; nothing is
// left beside it.
TEST(SettingsWrite, AWriteThatChangesNothingLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    const QByteArray byHand = "; my own notes\n[View]\nZoom = 120\n\n\n[Files]\nAutomaticBackup=true\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(byHand);
    }
    int zoom = 0;
    EXPECT_TRUE(
        writeSettings(path, [&zoom](QSettings& settings) { zoom = settings.value("View/Zoom").toInt(); }));
    EXPECT_EQ(zoom, 120);
    EXPECT_EQ(fileBytes(path), byHand);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DazeRurodi.ini"});
}

// Every QSettings this process opens on the file afterwards reads what was
// written, even writes of the same size in quick succession.
TEST(SettingsWrite, ReadersInThisProcessSeeEveryWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    for (int i = 0; i < 50; ++i) {
        const int zoom = 100 + 10 * (i % 9);
        ASSERT_TRUE(
            writeSettings(path, [zoom](QSettings& settings) { settings.setValue("View/Zoom", zoom); }));
        ASSERT_EQ(QSettings(path, QSettings::IniFormat).value("View/Zoom").toInt(), zoom) << "write " << i;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DazeRurodi.ini"});
}

} // namespace
