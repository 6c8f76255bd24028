// The administrator runs the program with a user's home (a command run for
// the user with their environment), and the user has put a link at a name the
// program makes for itself beside their files, leading to a file or a folder
// of the administrator's, or to a name not there yet in such a folder. Every
// writer is run as the user makes it run: the administrator's file keeps its
// bytes, owner and mode, nothing is made in the administrator's folder, no
// file in the user's folder holds the administrator's bytes, and the write is
// done or refused with a message. A name the user chose is still written
// through their own link.

#include "window_fixture.h"

#include "print_export.h"
#include "score_task.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "patch_library.h"
#include "settings_file.h"

#include "support/file_bytes.h"
#include "support/other_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace doc = zoza::doc;

namespace {

const QByteArray administratorsBytes = "the administrator's own\n";

// Makes the folders of `relative` below the user's folder `home`, each the user's.
void makeUsersFolders(const QString& home, const QString& relative)
{
    QString path = home;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).isDir()) {
            ASSERT_TRUE(QDir().mkdir(path)) << path.toStdString();
            ASSERT_TRUE(giveToUser(path, 0755));
        }
    }
}

// A file of the user's, with `mode`.
void putUsersFile(const QString& path, const QByteArray& bytes, mode_t mode = 0640)
{
    ASSERT_TRUE(writeFileBytes(path, bytes));
    ASSERT_TRUE(giveToUser(path, mode));
}

// The regular files below `folder` that hold `bytes`, links not followed.
QStringList filesHolding(const QString& folder, const QByteArray& bytes)
{
    QStringList holding;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (fileBytes(path).contains(bytes))
            holding << path;
    }
    return holding;
}

// What the program that installs the crash handlers did, run with its data
// in `data`: crashed as asked, or reported the crash before.
struct CrashProgramRun {
    bool crashed = false;
    int exitCode = -1;
    QString output;
    QString notice; // its line about the crash reports, if any
};

CrashProgramRun runCrashProgram(const QString& data, const char* how)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data);
    environment.insert("ASAN_OPTIONS", "detect_leaks=0:handle_abort=0");
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ZOZA_CRASH_CHILD), {QString::fromLatin1(how)});
    CrashProgramRun run;
    if (!child.waitForFinished(60000))
        return run;
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Crash reports are not kept")))
            run.notice = line;
    return run;
}

// A crash of the program run by the administrator: its line about the crash
// reports, or a failure.
QString crashAsAdministrator(const QString& data)
{
    const CrashProgramRun run = runCrashProgram(data, "abort");
    return run.crashed ? run.notice : QStringLiteral("the program did not crash");
}

QString failureOf(const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

class FilesAsRoot : public WindowTest, public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!runsAsAdministrator())
            GTEST_SKIP() << "needs the administrator, running the program on another user's folder";
        window = makeWindow();
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(FilesAsRoot, ALinkAtANameTheProgramMakesLeadsNowhere)
{
    // Where the user's link leads.
    enum class To { AdministratorsFile, MissingName, AdministratorsFolder, UsersFile };
    struct Case {
        const char* name;
        const char* link; // relative to the user's folder
        To to;
        std::function<void(const QString& home)> prepare;
        // The write as the user makes it run: its failure's message, or empty.
        std::function<QString(const QString& home)> write;
        const char* refusal; // in the message of a refused write; none when it is done
    };
    const QString settings = QStringLiteral("/DazeRurodi.ini");
    const auto putSettings = [settings](const QByteArray& bytes) {
        return [settings, bytes](const QString& home) { putUsersFile(home + settings, bytes); };
    };
    const auto writeSettingsAsUser = [settings](const QString& home) {
        return writeSettings(
                   home + settings, [](QSettings& written) { written.setValue("View/Zoom", 120); },
                   SettingsFailureNotice::CallerTells)
            .reason;
    };
    const auto zoomOf = [](const QString& path) {
        return QSettings(path, QSettings::IniFormat).value("View/Zoom");
    };
    const QString crashes = QStringLiteral("data/Zoza Zororo/crash-reports");
    const QString assets = QStringLiteral(ZOZA_BUILD_DIR "/assets/");
    const auto importPatch = [assets](const QString& home) {
        return failureOf([&] {
            PatchLibrary library(assets, home + "/data/Zoza Zororo/DazeRurodi.ini");
            (void)library.importPatchFile(home + "/Bass.gpp");
        });
    };
    const auto putPatch = [](const QString& home) {
        QByteArray names;
        for (int i = 0; i < 128; ++i)
            names += "Bass " + QByteArray::number(i) + "\n";
        putUsersFile(home + "/Bass.gpp", names);
    };
    const QByteArray junk = "[View]\nZoom=100\njunkline\n";
    const Case cases[] = {
        {"the settings' new content staged", "DazeRurodi.ini.zoza-write-new", To::AdministratorsFile,
         putSettings("[View]\nZoom=100\n"),
         [&](const QString& home) {
             const QString reason = writeSettingsAsUser(home);
             EXPECT_EQ(zoomOf(home + settings), 120);
             const NodeFacts written = nodeFacts(home + settings, false);
             EXPECT_TRUE(S_ISREG(written.mode));
             EXPECT_EQ(std::make_tuple(written.owner, written.mode & 07777),
                       std::make_tuple(otherUser, 0640u));
             return reason;
         },
         nullptr},
        {"the settings as they were, staged", "DazeRurodi.ini.zoza-write-bak", To::MissingName,
         putSettings(junk),
         [&](const QString& home) {
             const QString reason = writeSettingsAsUser(home);
             EXPECT_EQ(fileBytes(home + settings + ".bak"), junk);
             return reason;
         },
         nullptr},
        {"the settings as they were", "DazeRurodi.ini.bak", To::AdministratorsFile, putSettings(junk),
         [&](const QString& home) {
             const QString reason = writeSettingsAsUser(home);
             EXPECT_EQ(fileBytes(home + settings + ".bak2"), junk);
             return reason;
         },
         nullptr},
        {"the settings' lock", "DazeRurodi.ini.lock", To::MissingName, putSettings("[View]\nZoom=100\n"),
         writeSettingsAsUser, "is a link, which is not followed"},
        {"the user's own settings through their own link", "DazeRurodi.ini", To::UsersFile,
         [](const QString& home) { putUsersFile(home + "/mine.ini", "[View]\nZoom=100\n", 0620); },
         [&](const QString& home) {
             const QString reason = writeSettingsAsUser(home);
             EXPECT_TRUE(QFileInfo(home + settings).isSymLink());
             const NodeFacts mine = nodeFacts(home + "/mine.ini");
             EXPECT_EQ(std::make_tuple(mine.owner, mine.group, mine.mode & 07777),
                       std::make_tuple(otherUser, otherGroup, 0620u));
             EXPECT_TRUE(mine.bytes.contains("Zoom=120")) << mine.bytes.toStdString();
             return reason;
         },
         nullptr},
        {"the score's backup", "song.gp5.bak", To::AdministratorsFile,
         [](const QString& home) {
             const QString score = writeScoreFile(home, "song.gp5", pieceDocument(1, 1));
             ASSERT_TRUE(giveToUser(score, 0640));
         },
         [](const QString& home) {
             const QByteArray before = fileBytes(home + "/song.gp5");
             const QString reason =
                 failureOf([&] { saveScoreTask(pieceDocument(2, 1), home + "/song.gp5", QString(), true); });
             const NodeFacts backup = nodeFacts(home + "/song.gp5.bak", false);
             EXPECT_EQ(backup.bytes, before);
             EXPECT_EQ(std::make_tuple(backup.owner, backup.mode),
                       std::make_tuple(otherUser, S_IFREG | 0640u));
             return reason;
         },
         nullptr},
        {"a crash's reason", "data/Zoza Zororo/crash-reports/crash-reason.txt", To::AdministratorsFile,
         [crashes](const QString& home) { makeUsersFolders(home, crashes); },
         [crashes](const QString& home) {
             const QString reason = crashAsAdministrator(home + "/data");
             EXPECT_TRUE(fileBytes(home + "/" + crashes + "/crash-reason.txt").startsWith("Fatal signal\n"));
             return reason;
         },
         nullptr},
        {"a crash's backtrace", "data/Zoza Zororo/crash-reports/last-crash.dmp", To::MissingName,
         [crashes](const QString& home) { makeUsersFolders(home, crashes); },
         [](const QString& home) { return crashAsAdministrator(home + "/data"); }, nullptr},
        {"the crash reports' folder", "data/Zoza Zororo/crash-reports", To::AdministratorsFolder, nullptr,
         [](const QString& home) { return crashAsAdministrator(home + "/data"); },
         "is a link, which is not followed"},
        // The next start reads the reason file the crash left and writes the
        // report the user is offered.
        {"a crash's reason read at the next start", "data/Zoza Zororo/crash-reports/crash-reason.txt",
         To::AdministratorsFile, [crashes](const QString& home) { makeUsersFolders(home, crashes); },
         [](const QString& home) {
             const CrashProgramRun run = runCrashProgram(home + "/data", "report");
             EXPECT_TRUE(run.output.contains("The reason file could not be read"))
                 << run.output.toStdString();
             return run.exitCode == 0 ? run.notice : QStringLiteral("the program failed");
         },
         nullptr},
        {"the patch folder", "data/Zoza Zororo/gpp", To::AdministratorsFolder, putPatch, importPatch,
         "is a link, which is not followed"},
        {"a patch file", "data/Zoza Zororo/gpp/Bass.gpp", To::AdministratorsFile,
         [putPatch](const QString& home) {
             makeUsersFolders(home, "data/Zoza Zororo/gpp");
             putPatch(home);
         },
         importPatch, nullptr},
        {"a page of an export", "page-2.png", To::MissingName, nullptr,
         [this](const QString& home) {
             zoza::Json document = pieceDocument(12, 1);
             zoza::Json& size = document[doc::document::song][doc::song::pageSetup][doc::pageSetup::pageSize];
             size[doc::point::x] = 60;
             size[doc::point::y] = 40;
             window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))),
                                  true);
             const QString reason = failureOf([&] { window->printExport->exportPng(0, home + "/page.png"); });
             EXPECT_TRUE(QFileInfo(home + "/page-2.png").isFile());
             EXPECT_FALSE(QFileInfo(home + "/page-2.png").isSymLink());
             return reason;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        const QString system = base.filePath("system");
        const QString home = base.filePath("home");
        ASSERT_TRUE(QDir().mkdir(system) && QDir().mkdir(home));
        ASSERT_EQ(::chmod(QFile::encodeName(system).constData(), 0700), 0);
        ASSERT_TRUE(giveToUser(home, 0755));
        const QString secret = system + "/secret";
        ASSERT_TRUE(makeAdministratorsFile(secret, administratorsBytes));
        makeUsersFolders(home, "data/Zoza Zororo");
        if (c.prepare)
            c.prepare(home);
        const QString leadsTo = c.to == To::AdministratorsFile     ? secret
                                : c.to == To::MissingName          ? system + "/missing"
                                : c.to == To::AdministratorsFolder ? system
                                                                   : home + "/mine.ini";
        ASSERT_TRUE(makeUsersLink(leadsTo, home + "/" + c.link));
        const NodeFacts before = nodeFacts(secret);
        const QStringList systemBefore =
            QDir(system).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        const QString message = c.write(home);

        EXPECT_TRUE(nodeFacts(secret) == before) << nodeFacts(secret).bytes.toStdString();
        EXPECT_EQ(QDir(system).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), systemBefore);
        EXPECT_EQ(filesHolding(home, administratorsBytes), QStringList());
        if (c.refusal) {
            EXPECT_TRUE(message.contains(QLatin1String(c.refusal))) << message.toStdString();
        } else {
            EXPECT_EQ(message, QString());
        }
    }
}

} // namespace
