// The settings file's write beyond what every writer's failure test covers:
// a write that changes nothing, the other readers of the file in this
// process, other running copies of the program writing the same file, a
// file with lines that cannot be read, and names that are no regular file.

#include "settings_file.h"
#include "shell_test_app.h"

#include "support/file_bytes.h"
#include "support/named_pipe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// A file the user edited by hand, with lines QSettings would not write, is
// left byte for byte as it is by a write that changes nothing; nothing is
// left beside it.
TEST(SettingsWrite, AWriteThatChangesNothingLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    const QByteArray byHand = "; my own notes\n[View]\nZoom = 120\n\n\n[Files]\nAutomaticBackup=true\n";
    ASSERT_TRUE(writeFileBytes(path, byHand));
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

// Each of two running copies of the program writes its own keys, one write
// at a time, as two windows do; one of them keeps growing a tuning library.
constexpr int writesPerCopy = 40;

QString libraryOf(int entries)
{
    QStringList items;
    for (int i = 0; i < entries; ++i)
        items << QStringLiteral("{\"name\":\"Tuning %1\",\"values\":[64,59,55,50,45,40]}").arg(i);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Runs only as a child of the test below (the test program started again):
// the writes of one copy of the program.
TEST(SettingsWriteCopy, DISABLED_WritesItsOwnKeys)
{
    const QString path = qEnvironmentVariable("ZOZA_SETTINGS_COPY_FILE");
    const QString name = qEnvironmentVariable("ZOZA_SETTINGS_COPY_NAME");
    ASSERT_FALSE(path.isEmpty());
    for (int i = 0; i < writesPerCopy; ++i) {
        ASSERT_TRUE(writeSettings(path, [&](QSettings& settings) {
            settings.setValue(name + QStringLiteral("/Key") + QString::number(i), i);
            if (name == QLatin1String("Library"))
                settings.setValue(QStringLiteral("Tunings/Library"), libraryOf(i + 1));
        }));
    }
}

TEST(SettingsWrite, TwoRunningCopiesWritingAtOnceLoseNoKey)
{
    ensureTestApplication("SettingsFileTest");
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const QString name : {QStringLiteral("Window"), QStringLiteral("Library")}) {
        auto copy = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZOZA_SETTINGS_COPY_FILE", path);
        environment.insert("ZOZA_SETTINGS_COPY_NAME", name);
        copy->setProcessEnvironment(environment);
        copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy->start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=SettingsWriteCopy.DISABLED_WritesItsOwnKeys",
                     "--gtest_also_run_disabled_tests"});
        copies.push_back(std::move(copy));
    }
    for (const auto& copy : copies) {
        ASSERT_TRUE(copy->waitForFinished(120000));
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0) << copy->readAllStandardOutput().toStdString();
    }

    const QSettings settings(path, QSettings::IniFormat);
    QStringList lost;
    for (const QString name : {QStringLiteral("Window"), QStringLiteral("Library")})
        for (int i = 0; i < writesPerCopy; ++i)
            if (settings.value(name + QStringLiteral("/Key") + QString::number(i)) != i)
                lost << name + QStringLiteral("/Key") + QString::number(i);
    EXPECT_EQ(lost, QStringList());
    EXPECT_EQ(settings.value("Tunings/Library").toString(), libraryOf(writesPerCopy));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DazeRurodi.ini"});
}

// A line without "=" (here as a user may leave it after editing the file by
// hand) puts QSettings' reader in a format error. The write goes through all
// the same: every key that could be read is kept, the line goes, the file as
// it was is kept beside it, and the user is told once.
TEST(SettingsWrite, ALineThatCannotBeReadIsLeftOutAndTheFileKeptBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    const QByteArray byHand = "[Editor]\nUndoCacheMiB=256\njunkline\n[View]\nZoom=120\n";
    ASSERT_TRUE(writeFileBytes(path, byHand));
    QStringList told;
    setSettingsFailureNotice([&told](const QString& message) { told << message; });
    for (const bool dynamics : {true, false})
        EXPECT_TRUE(writeSettings(path, [dynamics](QSettings& settings) {
            settings.setValue("Editor/DynamicsToChord", dynamics);
        }));
    setSettingsFailureNotice({});

    const QSettings read(path, QSettings::IniFormat);
    EXPECT_EQ(read.value("Editor/UndoCacheMiB").toInt(), 256);
    EXPECT_EQ(read.value("View/Zoom").toInt(), 120);
    EXPECT_EQ(read.value("Editor/DynamicsToChord").toBool(), false);
    EXPECT_EQ(read.status(), QSettings::NoError);
    EXPECT_FALSE(fileBytes(path).contains("junkline"));
    EXPECT_EQ(fileBytes(path + ".bak"), byHand);
    EXPECT_EQ(told, QStringList{settingsRepairMessage(path + ".bak")});
}

// A pipe, a device or a folder under the settings file's name is never read:
// the write fails at once with its reason and leaves the name as it is.
TEST(SettingsWrite, ANameThatIsNoRegularFileIsRefusedUnread)
{
    using Make = std::function<bool(const QString&)>;
    const std::pair<const char*, Make> kinds[] = {
        {"pipe",
         [](const QString& path) {
             return QFileInfo(path).exists() || ::mkfifo(QFile::encodeName(path), 0600) == 0;
         }},
        {"folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"link to a device", [](const QString& path) { return QFile::link("/dev/zero", path); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("DazeRurodi.ini");
        // The pipe lets a reader that waits on it go after a while.
        std::unique_ptr<NamedPipe> pipe;
        if (std::string(kind) == "pipe")
            pipe = std::make_unique<NamedPipe>(path);
        ASSERT_TRUE(make(path));
        const zoza::FileWriteResult result = writeSettings(
            path, [](QSettings& settings) { settings.setValue("View/Zoom", 120); },
            SettingsFailureNotice::CallerTells);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.reason, "The settings file is not a regular file (a pipe, a device or a folder)");
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFileInfo(path).isDir() || QFileInfo(path).exists());
    }
}

// What writes cut short by a kill left beside the file (the copies the
// changes are made on, their lock files, the replacement's temporary files)
// is removed by the next write; other files beside it stay.
TEST(SettingsWrite, LeftoversOfWritesCutShortAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    const QStringList leftovers = {"DazeRurodi.ini.aB3dE9", "DazeRurodi.ini.Qx81Zk.lock",
                                   "DazeRurodi.ini.lock"};
    const QStringList kept = {"DazeRurodi.ini.bak", "DazeRurodi.ini.too-large", "DazeRurodi.ini.aB3dE9.txt",
                              "notes.aB3dE9", "DazeRurodi.ini"};
    for (const QString& name : leftovers + kept)
        ASSERT_TRUE(
            writeFileBytes(dir.filePath(name), name == "DazeRurodi.ini" ? "[View]\nZoom=100\n" : "left"));
    ASSERT_TRUE(writeSettings(path, [](QSettings& settings) { settings.setValue("View/Zoom", 120); }));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

} // namespace
