// The administrator runs the program with a user's home (a command run for
// the user with their environment), and the user has put a link at a name the
// program makes for itself beside their files, leading to a file or a folder
// of the administrator's, or to a name not there yet in such a folder. Every
// writer is run as the user makes it run: the administrator's file keeps its
// bytes, owner and mode, nothing is made in the administrator's folder, no
// file in the user's folder holds the administrator's bytes, and the write is
// done or refused with a message. No link of the user's is followed, not
// even to a file of theirs: it is theirs to change at any moment.

#include "window_fixture.h"

#include "print_export.h"
#include "score_task.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "patch_library.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "songsterr_browser.h"

#include "support/file_bytes.h"
#include "support/folder_state.h"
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
#include <map>
#include <memory>
#include <string>

#include <dirent.h>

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
                   home + settings, [](IniSettings& written) { written.setValue("View/Zoom", 120); },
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
        // A settings file too large to read is set aside under a name
        // nothing stands at: the link stays as it is.
        {"the settings set aside", "DazeRurodi.ini.too-large", To::MissingName,
         [settings](const QString& home) {
             putUsersFile(home + settings, "[View]\nZoom=100\n");
             ASSERT_TRUE(QFile::resize(home + settings, 16 * 1024 * 1024 + 1));
         },
         [settings](const QString& home) {
             const QString message = setAsideOversizedSettings(home + settings);
             EXPECT_TRUE(QFileInfo(home + settings + ".too-large").isSymLink());
             EXPECT_EQ(QFileInfo(home + settings + ".too-large2").size(), 16 * 1024 * 1024 + 1);
             EXPECT_TRUE(message.contains(home + settings + ".too-large2")) << message.toStdString();
             return QString();
         },
         nullptr},
        // A link of the user's is theirs to change at any moment: the
        // administrator follows none, even to a file of the user's.
        {"the user's own settings through their own link", "DazeRurodi.ini", To::UsersFile,
         [](const QString& home) { putUsersFile(home + "/mine.ini", "[View]\nZoom=100\n", 0620); },
         [&](const QString& home) {
             const QString reason = writeSettingsAsUser(home);
             EXPECT_TRUE(QFileInfo(home + settings).isSymLink());
             const NodeFacts mine = nodeFacts(home + "/mine.ini");
             EXPECT_EQ(std::make_tuple(mine.owner, mine.group, mine.mode & 07777),
                       std::make_tuple(otherUser, otherGroup, 0620u));
             EXPECT_EQ(mine.bytes, "[View]\nZoom=100\n");
             return reason;
         },
         "is a link of another user, which is not followed"},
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
         "crash-reports is a link of another user, which is not followed"},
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
         "gpp is a link of another user, which is not followed"},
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
        const AdministratorAndUserFolders folders;
        ASSERT_TRUE(folders.made);
        const QString& system = folders.system;
        const QString& home = folders.home;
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

// Every name below `folder`, links not followed: what each file holds and
// who may do what with it, and each folder's state (a name made in it and
// removed again changes its time).
struct TreeState {
    std::map<QString, NodeFacts> files;
    std::map<QString, FolderState> folders;

    bool operator==(const TreeState&) const = default;
};

TreeState treeState(const QString& folder)
{
    TreeState state;
    state.folders[QString()] = folderState(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            state.folders[name] = folderState(path);
        else
            state.files[name] = nodeFacts(path, false);
    }
    return state;
}

// The names whose state differs between two looks.
QStringList changedNames(const TreeState& before, const TreeState& after)
{
    QStringList changed;
    const auto compare = [&changed](const auto& was, const auto& is) {
        for (const auto& [name, facts] : was)
            if (!is.count(name) || !(is.at(name) == facts))
                changed << name;
        for (const auto& [name, facts] : is)
            if (!was.count(name))
                changed << name + " (new)";
    };
    compare(before.files, after.files);
    compare(before.folders, after.folders);
    return changed;
}

// The administrator runs each writer on a user's home while the user, who may
// change anything in it, leads the writer's folder elsewhere: a link of
// theirs in its place, or in the place of a folder above it, leading to a
// folder of the administrator's that holds files of the names the writer
// makes; the folder swapped between theirs and such a link while the writer
// writes again and again; or the temporary folder one of theirs, each name
// made in it swapped at once for such a link. No file of the administrator's
// changes its bytes, owner or mode, nothing is made in their folders even for
// a moment, and nothing of theirs is handed to the user; a writer that finds
// a link of the user's says so and names it, and one that finds none writes.
TEST_F(FilesAsRoot, NoLinkOfTheUserLeadsAWriteOutOfTheirFolders)
{
    struct Writer {
        const char* name;
        QString folder;    // where it writes, relative to the home
        QStringList names; // what it makes or touches there
        qint64 rootSize;   // the size of the administrator's file of the first name (0: as written)
        std::function<void(const QString& home)> prepare; // the user's files
        // The write: its failure's message, or empty.
        std::function<QString(const QString& home)> write;
        bool tells;     // a link of the user's on the way is refused, and named, in the message
        int writes = 1; // while the user swaps the folder
    };
    const QString config = QStringLiteral("config/zoza");
    const QString settingsName = QStringLiteral("DazeRurodi.ini");
    const auto putSettings = [config, settingsName](const QByteArray& bytes, qint64 size = 0) {
        return [=](const QString& home) {
            putUsersFile(home + "/" + config + "/" + settingsName, bytes);
            if (size)
                ASSERT_TRUE(QFile::resize(home + "/" + config + "/" + settingsName, size));
        };
    };
    const auto settingsWrite = [config, settingsName](const QString& home) {
        return writeSettings(
                   home + "/" + config + "/" + settingsName,
                   [](IniSettings& written) { written.setValue("View/Zoom", 120); },
                   SettingsFailureNotice::CallerTells)
            .reason;
    };
    const QString scores = QStringLiteral("scores/rock");
    const QString crashes = QStringLiteral("data/Zoza Zororo/crash-reports");
    const QString assets = QStringLiteral(ZOZA_BUILD_DIR "/assets/");
    const Writer writers[] = {
        {"settings",
         config,
         {settingsName, settingsName + ".lock"},
         0,
         putSettings("[View]\nZoom=100\n"),
         settingsWrite,
         true,
         20},
        {"the settings' kept copy",
         config,
         {settingsName, settingsName + ".bak"},
         0,
         putSettings("[View]\nZoom=100\njunkline\n"),
         settingsWrite,
         true,
         20},
        {"leftovers of settings writes",
         config,
         {settingsName, settingsName + ".zoza-write-aB3dE9"},
         0,
         [&](const QString& home) {
             putSettings("[View]\nZoom=100\n")(home);
             putUsersFile(home + "/" + config + "/" + settingsName + ".zoza-write-aB3dE9", "left");
         },
         settingsWrite,
         true,
         20},
        {"settings set aside",
         config,
         {settingsName, settingsName + ".too-large"},
         16 * 1024 * 1024 + 1,
         putSettings("[View]\nZoom=100\n", 16 * 1024 * 1024 + 1),
         [config, settingsName](const QString& home) {
             try {
                 (void)setAsideOversizedSettings(home + "/" + config + "/" + settingsName);
             } catch (const std::exception& error) {
                 return QString::fromUtf8(error.what());
             }
             return QString();
         },
         false,
         20},
        {"a score and its backup",
         scores,
         {"song.gp5", "song.gp5.bak"},
         0,
         [scores](const QString& home) {
             ASSERT_TRUE(
                 giveToUser(writeScoreFile(home + "/" + scores, "song.gp5", pieceDocument(1, 1)), 0640));
         },
         [scores](const QString& home) {
             return failureOf([&] {
                 saveScoreTask(pieceDocument(2, 1), home + "/" + scores + "/song.gp5", QString(), true);
             });
         },
         true,
         10},
        {"the pages of an export",
         scores,
         {"page-1.png", "page-2.png", "page-3.png"},
         0,
         [this](const QString&) {
             zoza::Json document = pieceDocument(12, 1);
             zoza::Json& size = document[doc::document::song][doc::song::pageSetup][doc::pageSetup::pageSize];
             size[doc::point::x] = 60;
             size[doc::point::y] = 40;
             window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))),
                                  true);
         },
         [this, scores](const QString& home) {
             return failureOf([&] { window->printExport->exportPng(0, home + "/" + scores + "/page.png"); });
         },
         true,
         4},
        {"crash reports",
         crashes,
         {"crash-reason.txt", "last-crash.dmp"},
         0,
         nullptr,
         [](const QString& home) {
             const QString crash = crashAsAdministrator(home + "/data");
             const CrashProgramRun report = runCrashProgram(home + "/data", "report");
             return crash + report.notice + (report.exitCode == 0 ? QString() : QStringLiteral("no report"));
         },
         true,
         2},
        {"patch files",
         "data/Zoza Zororo/gpp",
         {"Bass.gpp"},
         0,
         [](const QString& home) {
             QByteArray names;
             for (int i = 0; i < 128; ++i)
                 names += "Bass " + QByteArray::number(i) + "\n";
             putUsersFile(home + "/Bass.gpp", names);
         },
         [assets](const QString& home) {
             return failureOf([&] {
                 PatchLibrary library(assets, home + "/data/Zoza Zororo/DazeRurodi.ini");
                 (void)library.importPatchFile(home + "/Bass.gpp");
             });
         },
         true,
         10},
        {"a download",
         "data/Zoza Zororo/Downloads",
         {"Artist - Title.gp5"},
         0,
         nullptr,
         [](const QString& home) {
             return failureOf([&] {
                 (void)saveDownloadedSong(pieceDocument(1, 1), home + "/data/Zoza Zororo/Downloads",
                                          "Artist - Title");
             });
         },
         true,
         10},
    };
    enum class Act { LinkAtTheFolder, LinkAbove, FolderSwapped, TemporaryFolderSwapped };
    const std::pair<Act, const char*> acts[] = {
        {Act::LinkAtTheFolder, "a link at the folder"},
        {Act::LinkAbove, "a link at a folder above"},
        {Act::FolderSwapped, "the folder swapped while it is written"},
        {Act::TemporaryFolderSwapped, "the temporary folder the user's, its names swapped"},
    };
    const QByteArray temporaryBefore = qgetenv("TMPDIR");
    for (const Writer& w : writers)
        for (const auto& [act, what] : acts) {
            SCOPED_TRACE(std::string(w.name) + ", " + what);
            const AdministratorAndUserFolders folders;
            ASSERT_TRUE(folders.made);
            const QString& system = folders.system;
            const QString& home = folders.home;
            // The administrator's files of the names the writer makes, where
            // the user's links lead.
            ASSERT_TRUE(QDir().mkpath(system + "/" + w.folder));
            for (const QString& name : w.names)
                ASSERT_TRUE(
                    makeAdministratorsFile(system + "/" + w.folder + "/" + name, administratorsBytes));
            if (w.rootSize)
                ASSERT_TRUE(QFile::resize(system + "/" + w.folder + "/" + w.names.front(), w.rootSize));
            makeUsersFolders(home, w.folder);
            makeUsersFolders(home, "tmp");
            if (w.prepare)
                w.prepare(home);
            const QString folder = home + "/" + w.folder;
            const QString first = w.folder.section(QLatin1Char('/'), 0, 0);
            const QByteArray leadsTo = QFile::encodeName(system + "/" + w.folder);
            std::unique_ptr<UserAtWork> user;
            if (act == Act::LinkAtTheFolder) {
                ASSERT_TRUE(QDir().rename(folder, folder + ".mine"));
                ASSERT_TRUE(makeUsersLink(system + "/" + w.folder, folder));
            } else if (act == Act::LinkAbove) {
                ASSERT_TRUE(QDir().rename(home + "/" + first, home + "/" + first + ".mine"));
                ASSERT_TRUE(makeUsersLink(system + "/" + first, home + "/" + first));
            } else if (act == Act::FolderSwapped) {
                const QByteArray named = QFile::encodeName(folder);
                const QByteArray link = named + ".link";
                const QByteArray away = named + ".mine";
                user = std::make_unique<UserAtWork>([=] {
                    for (unsigned turn = 1;; turn = turn * 1103515245u + 12345u) {
                        ::symlink(leadsTo.constData(), link.constData());
                        ::rename(named.constData(), away.constData());
                        ::rename(link.constData(), named.constData());
                        ::usleep((turn >> 16) % 4 * 100);
                        ::rename(named.constData(), link.constData());
                        ::rename(away.constData(), named.constData());
                        ::usleep((turn >> 20) % 4 * 100);
                    }
                });
            } else {
                const QByteArray temporary = QFile::encodeName(home + "/tmp");
                qputenv("TMPDIR", temporary);
                user = std::make_unique<UserAtWork>([=] {
                    for (;;) {
                        if (DIR* entries = ::opendir(temporary.constData())) {
                            while (const dirent* entry = ::readdir(entries)) {
                                const QByteArray name = temporary + "/" + entry->d_name;
                                if (entry->d_name[0] == '.' || name.endsWith(".moved") ||
                                    entry->d_type == DT_LNK)
                                    continue;
                                ::rename(name.constData(), (name + ".moved").constData());
                                ::symlink(leadsTo.constData(), name.constData());
                            }
                            ::closedir(entries);
                        }
                        ::usleep(20);
                    }
                });
            }
            ASSERT_TRUE(!user || user->started());
            const TreeState before = treeState(system);

            QStringList messages;
            for (int i = 0; i < (act == Act::FolderSwapped ? w.writes : 1); ++i)
                messages << w.write(home);
            if (user)
                EXPECT_TRUE(user->stop()) << "the user's swaps ended early";
            qputenv("TMPDIR", temporaryBefore);

            const TreeState after = treeState(system);
            EXPECT_TRUE(after == before) << changedNames(before, after).join(", ").toStdString();
            EXPECT_EQ(filesHolding(home, administratorsBytes), QStringList());
            if ((act == Act::LinkAtTheFolder || act == Act::LinkAbove) && w.tells) {
                const QString link = act == Act::LinkAtTheFolder ? folder : home + "/" + first;
                EXPECT_TRUE(messages.front().contains(link + " is a link") &&
                            messages.front().contains(QLatin1String("which is not followed")))
                    << messages.front().toStdString();
            } else if (act == Act::TemporaryFolderSwapped) {
                EXPECT_EQ(messages.front(), QString());
                EXPECT_EQ(
                    QDir(home + "/tmp")
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                    QStringList());
            }
        }
}

// Where the system lets users link files they do not own (hard links), the
// user puts one of the administrator's files at the crash reason's name: the
// next start does not read it, and no report holds its bytes.
TEST_F(FilesAsRoot, AHardLinkAtTheCrashReasonIsNotRead)
{
    const AdministratorAndUserFolders folders(0755);
    ASSERT_TRUE(folders.made);
    const QString& system = folders.system;
    const QString& home = folders.home;
    const QString secret = system + "/secret";
    ASSERT_TRUE(makeAdministratorsFile(secret, administratorsBytes));
    const QString crashes = QStringLiteral("data/Zoza Zororo/crash-reports");
    makeUsersFolders(home, crashes);
    ASSERT_EQ(::link(QFile::encodeName(secret).constData(),
                     QFile::encodeName(home + "/" + crashes + "/crash-reason.txt").constData()),
              0);
    const NodeFacts before = nodeFacts(secret);

    const CrashProgramRun run = runCrashProgram(home + "/data", "report");

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("The reason file could not be read")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QString::fromLatin1(administratorsBytes)));
    EXPECT_TRUE(nodeFacts(secret) == before);
    EXPECT_EQ(filesHolding(home, administratorsBytes), QStringList());
}

} // namespace

// The user's link at the settings file's name, to a pipe of theirs or to a
// device: the administrator follows no link of the user's, and the readers
// of the settings would follow it (a pipe holds the start for good, a device
// feeds it without end), so the link itself is set aside unread and the
// start goes on with default settings.
TEST_F(FilesAsRoot, AUsersLinkAtTheSettingsFileIsSetAsideUnread)
{
    const std::pair<const char*, std::function<bool(const QString&)>> targets[] = {
        {"a pipe of the user's",
         [](const QString& path) {
             const QByteArray name = QFile::encodeName(path);
             return ::mkfifo(name.constData(), 0600) == 0 && ::chown(name.constData(), otherUser, otherGroup) == 0;
         }},
        {"a device", [](const QString&) { return true; }},
    };
    for (const auto& [what, make] : targets) {
        SCOPED_TRACE(what);
        const AdministratorAndUserFolders folders;
        ASSERT_TRUE(folders.made);
        const QString& home = folders.home;
        const QString target = std::string(what) == "a device" ? QStringLiteral("/dev/zero") : home + "/pipe";
        ASSERT_TRUE(make(target));
        const QString settings = home + "/DazeRurodi.ini";
        ASSERT_TRUE(makeUsersLink(target, settings));
        const QString message = setAsideOversizedSettings(settings);
        EXPECT_TRUE(message.contains("is a link that is not followed")) << message.toStdString();
        EXPECT_FALSE(QFileInfo(settings).isSymLink());
        EXPECT_TRUE(QFileInfo(settings + ".not-a-file").isSymLink());
    }
}
