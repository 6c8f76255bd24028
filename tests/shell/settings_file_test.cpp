// The settings file's write beyond what every writer's failure test covers:
// a write that changes nothing, the other readers of the file in this
// process, other running copies of the program writing the same file, a
// file with lines or bytes that cannot be read, names that are no regular
// file, and what writers killed on their way leave beside the file.

#include "settings_file.h"
#include "shell_test_app.h"

#include "support/file_bytes.h"
#include "support/folder_state.h"
#include "support/named_pipe.h"
#include "support/open_stand_in.h"
#include "support/running_copy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizerBuild = true;
#elif defined(__has_feature)
constexpr bool sanitizerBuild = __has_feature(address_sanitizer);
#else
constexpr bool sanitizerBuild = false;
#endif

// The calls of this program that make, link, rename or remove a name in a
// folder pass through here. A writer forked to be killed dies at the n-th of
// them, before it is made: each state the folder passes through during a
// write, within QSettings and the checked write too, is one a kill can leave.
std::atomic<int> namingCallsBeforeKill{-1}; // -1: none is counted

void countNamingCall()
{
    if (namingCallsBeforeKill.load() >= 0 && namingCallsBeforeKill.fetch_sub(1) == 0)
        ::kill(::getpid(), SIGKILL);
}

template <typename Call> Call nextCall(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// Seen by the toolkit's libraries too (the program exports them by name).
#define ZOZA_STAND_IN __attribute__((visibility("default")))

int openStandIn(const char* call, const char* path, int flags, mode_t mode)
{
    if (zoza::test::openMakesAName(flags))
        countNamingCall();
    return zoza::test::nextOpen(call)(path, flags, mode);
}

ZOZA_OPEN_STAND_INS()

// The opens relative to a folder held open, as the checked write makes its
// new file.
#define ZOZA_OPENAT_STAND_IN(name)                                                                           \
    extern "C" ZOZA_STAND_IN int name(int folder, const char* path, int flags, ...)                          \
    {                                                                                                        \
        mode_t mode = 0;                                                                                     \
        if (zoza::test::openMakesAName(flags)) {                                                             \
            countNamingCall();                                                                               \
            va_list arguments;                                                                               \
            va_start(arguments, flags);                                                                      \
            mode = va_arg(arguments, mode_t);                                                                \
            va_end(arguments);                                                                               \
        }                                                                                                    \
        static const auto next = nextCall<int (*)(int, const char*, int, ...)>(#name);                       \
        return next(folder, path, flags, mode);                                                              \
    }
ZOZA_OPENAT_STAND_IN(openat)
ZOZA_OPENAT_STAND_IN(openat64)
#undef ZOZA_OPENAT_STAND_IN

extern "C" ZOZA_STAND_IN int link(const char* from, const char* to)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

extern "C" ZOZA_STAND_IN int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" ZOZA_STAND_IN int rename(const char* from, const char* to)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

extern "C" ZOZA_STAND_IN int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                       unsigned flags)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" ZOZA_STAND_IN int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromFolder, from, toFolder, to);
}

extern "C" ZOZA_STAND_IN int unlinkat(int folder, const char* path, int flags)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(int, const char*, int)>("unlinkat");
    return next(folder, path, flags);
}

extern "C" ZOZA_STAND_IN int unlink(const char* path)
{
    countNamingCall();
    static const auto next = nextCall<int (*)(const char*)>("unlink");
    return next(path);
}

#undef ZOZA_STAND_IN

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
        writeSettings(path, [&zoom](IniSettings& settings) { zoom = settings.value("View/Zoom").toInt(); }));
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
            writeSettings(path, [zoom](IniSettings& settings) { settings.setValue("View/Zoom", zoom); }));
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
        ASSERT_TRUE(writeSettings(path, [&](IniSettings& settings) {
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
    std::vector<std::unique_ptr<RunningCopy>> copies;
    for (const char* name : {"Window", "Library"})
        copies.push_back(std::make_unique<RunningCopy>(
            "SettingsWriteCopy.DISABLED_WritesItsOwnKeys",
            std::vector<std::pair<QString, QString>>{{"ZOZA_SETTINGS_COPY_FILE", path},
                                                     {"ZOZA_SETTINGS_COPY_NAME", name}}));
    for (const auto& copy : copies)
        EXPECT_TRUE(copy->finished()) << copy->report();

    const QSettings settings(path, QSettings::IniFormat);
    QStringList lost;
    for (const QString& name : {QStringLiteral("Window"), QStringLiteral("Library")})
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
        EXPECT_TRUE(writeSettings(path, [dynamics](IniSettings& settings) {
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
            path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); },
            SettingsFailureNotice::CallerTells);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.reason, "The settings file is not a regular file (a pipe, a device or a folder)");
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFileInfo(path).isDir() || QFileInfo(path).exists());
    }
}

// What writes cut short by a kill left beside the file (the copies the
// changes are made on, what QSettings makes beside them, the staged new
// content) carries the writer's marker and is removed by the next write, and
// so is the lock file, which only a lock holder removes. No other file beside
// it is touched, however much its name looks like one of the writer's.
TEST(SettingsWrite, LeftoversOfWritesCutShortAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    const QStringList leftovers = {
        "DazeRurodi.ini.zoza-write-aB3dE9",        "DazeRurodi.ini.zoza-write-aB3dE9.lock",
        "DazeRurodi.ini.zoza-write-aB3dE9.Qx81Zk", "DazeRurodi.ini.zoza-write-new",
        "DazeRurodi.ini.zoza-write-new.Qx81Zk",    "DazeRurodi.ini.lock"};
    const QStringList kept = {"DazeRurodi.ini.bak",         "DazeRurodi.ini.too-large",
                              "DazeRurodi.ini.aB3dE9.txt",  "DazeRurodi.ini.backup",
                              "DazeRurodi.ini.before",      "DazeRurodi.ini.ABCDEF",
                              "DazeRurodi.ini.Qx81Zk.lock", "notes.aB3dE9",
                              "notes.zoza-write-aB3dE9",    "DazeRurodi.ini"};
    for (const QString& name : leftovers + kept)
        ASSERT_TRUE(
            writeFileBytes(dir.filePath(name), name == "DazeRurodi.ini" ? "[View]\nZoom=100\n" : "left"));
    ASSERT_TRUE(writeSettings(path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); }));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString& name : kept)
        if (name != "DazeRurodi.ini") {
            EXPECT_EQ(fileBytes(dir.filePath(name)), "left") << name.toStdString();
        }
}

// A writer is killed at each step of its write in turn, from taking the lock
// to letting it go, by the calls that make, link, rename or remove a name
// (counted above). The file is always whole, old or new, and the next write
// leaves nothing of the killed one beside it; the user's own files there
// stay as they were, and nothing of a write is ever in the temporary folder.
TEST(SettingsWrite, AWriterKilledAtAnyStepLeavesNothingAfterTheNextWrite)
{
    const QStringList usersFiles = {"DazeRurodi.ini.backup", "DazeRurodi.ini.before",
                                    "DazeRurodi.ini.ABCDEF"};
    struct Case {
        const char* name;
        QByteArray before;
        QStringList kept; // beside the file once written, besides the user's files
        // The steps of the write at least: the lock taken and let go, and
        // each file written made and renamed in its place.
        int steps;
    };
    // A write that repairs the file takes every kind of step a plain write
    // takes, and keeps the file as it was beside: it alone is cut short in a
    // sanitizer build, where each forked writer costs a tenth of a second.
    std::vector<Case> cases = {{"a change that keeps the file as it was",
                                "[View]\nZoom=100\njunkline\n",
                                {"DazeRurodi.ini.bak"},
                                6}};
    if (!sanitizerBuild)
        cases.push_back({"a change", "[View]\nZoom=100\n", {}, 4});
    const auto edit = [](IniSettings& settings) { settings.setValue("View/Zoom", 120); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepare = [&](const QTemporaryDir& dir) {
            for (const QString& name : usersFiles)
                ASSERT_TRUE(writeFileBytes(dir.filePath(name), name.toUtf8()));
            ASSERT_TRUE(writeFileBytes(dir.filePath("DazeRurodi.ini"), c.before));
        };
        QStringList expected = usersFiles + c.kept + QStringList{"DazeRurodi.ini"};
        expected.sort();
        // The file a write that is not cut short leaves.
        QTemporaryDir whole;
        prepare(whole);
        ASSERT_TRUE(
            writeSettings(whole.filePath("DazeRurodi.ini"), edit, SettingsFailureNotice::CallerTells));
        const QByteArray after = fileBytes(whole.filePath("DazeRurodi.ini"));
        ASSERT_NE(after, c.before);
        ASSERT_EQ(QDir(whole.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

        // The temporary folder the killed writers were given.
        QTemporaryDir copies;
        bool finished = false;
        int kills = 0;
        for (int step = 0; !finished && step < 200; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            QTemporaryDir dir;
            prepare(dir);
            const QString path = dir.filePath("DazeRurodi.ini");
            const pid_t writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                qputenv("TMPDIR", QFile::encodeName(copies.path()));
                namingCallsBeforeKill = step;
                const bool written = bool(writeSettings(path, edit, SettingsFailureNotice::CallerTells));
                ::_exit(written ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            finished = WIFEXITED(status);
            if (finished)
                EXPECT_EQ(WEXITSTATUS(status), 0);
            else
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            kills += finished ? 0 : 1;
            const QByteArray left = fileBytes(path);
            EXPECT_TRUE(left == c.before || left == after) << left.toStdString();

            ASSERT_TRUE(writeSettings(path, edit, SettingsFailureNotice::CallerTells));
            EXPECT_EQ(fileBytes(path), after);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
            for (const QString& name : usersFiles)
                EXPECT_EQ(fileBytes(dir.filePath(name)), name.toUtf8());
            EXPECT_EQ(QDir(copies.path())
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(kills, c.steps) << "a write takes that many steps at least";
    }
}

// The permission bits of the file at `path`, links followed.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// A line that cannot be read makes the write keep the file as it was at
// ".bak". When that name is taken by anything but a regular file, or by a
// file made read-only, it is left as it is and the next free name is taken:
// the file is repaired, and writes go on.
TEST(SettingsWrite, ABakNameTakenByAnythingButAFileIsLeftAlone)
{
    using Make = std::function<bool(const QString& path, const QString& folder)>;
    const std::pair<const char*, Make> kinds[] = {
        {"pipe",
         [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
        {"folder", [](const QString& path, const QString&) { return QDir().mkdir(path); }},
        {"read-only file",
         [](const QString& path, const QString&) {
             return writeFileBytes(path, "kept") && ::chmod(QFile::encodeName(path).constData(), 0444) == 0;
         }},
        {"link to a file",
         [](const QString& path, const QString& folder) {
             return writeFileBytes(folder + "/elsewhere.txt", "elsewhere") &&
                    QFile::link(folder + "/elsewhere.txt", path);
         }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("DazeRurodi.ini");
        const QByteArray byHand = "[View]\nZoom=100\njunkline\n";
        ASSERT_TRUE(writeFileBytes(path, byHand));
        ASSERT_TRUE(make(path + ".bak", dir.path()));
        const QFileInfo taken(path + ".bak");
        QStringList told;
        setSettingsFailureNotice([&told](const QString& message) { told << message; });
        for (const int zoom : {120, 130})
            EXPECT_TRUE(
                writeSettings(path, [zoom](IniSettings& settings) { settings.setValue("View/Zoom", zoom); }));
        setSettingsFailureNotice({});

        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("View/Zoom").toInt(), 130);
        EXPECT_FALSE(fileBytes(path).contains("junkline"));
        EXPECT_EQ(fileBytes(path + ".bak2"), byHand);
        EXPECT_EQ(told, QStringList{settingsRepairMessage(path + ".bak2")});
        const QFileInfo left(path + ".bak");
        EXPECT_EQ(left.isSymLink(), taken.isSymLink());
        EXPECT_EQ(left.isDir(), taken.isDir());
        EXPECT_EQ(left.isFile(), taken.isFile());
        if (taken.isSymLink()) {
            EXPECT_EQ(fileBytes(dir.filePath("elsewhere.txt")), "elsewhere");
        } else if (taken.isFile()) {
            EXPECT_EQ(fileBytes(path + ".bak"), "kept");
            EXPECT_EQ(modeOf(path + ".bak"), mode_t(0444));
        }
    }
}

// QSettings reads a NUL byte and bytes that are no UTF-8 as something else
// and writes them back changed (a byte of another encoding is dropped): the
// file as it was is kept beside before a write changes it, and the user told.
// A write that changes nothing leaves it alone.
TEST(SettingsWrite, BytesTheReaderCannotKeepAreKeptBesideBeforeARewrite)
{
    const std::pair<const char*, QByteArray> files[] = {
        {"NUL byte",
         QByteArray("[Startup]\nLastFile=/home/a") + '\0' + QByteArray("b.gp5\n[View]\nZoom=100\n")},
        {"not UTF-8", QByteArray("[Startup]\nLastFile=/home/caf\xe9.gp5\n[View]\nZoom=100\n")},
    };
    for (const auto& [kind, bytes] : files) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("DazeRurodi.ini");
        ASSERT_TRUE(writeFileBytes(path, bytes));
        QStringList told;
        setSettingsFailureNotice([&told](const QString& message) { told << message; });
        EXPECT_TRUE(writeSettings(path, [](IniSettings& settings) { (void)settings.value("View/Zoom"); }));
        EXPECT_EQ(fileBytes(path), bytes);
        EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
        for (const int zoom : {120, 130})
            EXPECT_TRUE(
                writeSettings(path, [zoom](IniSettings& settings) { settings.setValue("View/Zoom", zoom); }));
        setSettingsFailureNotice({});

        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("View/Zoom").toInt(), 130);
        EXPECT_EQ(fileBytes(path + ".bak"), bytes);
        EXPECT_EQ(told, QStringList{settingsRepairMessage(path + ".bak", SettingsRepair::BytesReplaced)});
    }
}

// A user keeps the settings as they are by making the file read-only. No
// write changes it, whoever runs the program (these tests run as the
// administrator, whom the system lets write anything): the file, its mode and
// the folder stay as they were, nothing is kept beside it, and the user is
// told once, however many writes fail.
TEST(SettingsWrite, AFileMadeReadOnlyIsLeftAsItIsAndTheUserToldOnce)
{
    const std::pair<const char*, QByteArray> files[] = {
        {"plain", "[View]\nZoom=100\n"},
        {"with an unreadable line", "[View]\nZoom=100\njunkline\n"},
    };
    for (const auto& [kind, bytes] : files)
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (throughLink ? " through a link" : ""));
            QTemporaryDir dir;
            const QString file = dir.filePath("kept.ini");
            const QString path = throughLink ? dir.filePath("DazeRurodi.ini") : file;
            ASSERT_TRUE(!throughLink || QFile::link(file, path));
            ASSERT_TRUE(writeFileBytes(file, "[View]\nZoom=90\n"));
            // A write that goes starts the telling afresh.
            ASSERT_TRUE(
                writeSettings(path, [](IniSettings& settings) { settings.setValue("View/Zoom", 95); }));
            ASSERT_TRUE(writeFileBytes(file, bytes));
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
            const QStringList entries =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            struct stat before {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

            QStringList told;
            setSettingsFailureNotice([&told](const QString& message) { told << message; });
            for (const int zoom : {120, 130}) {
                const zoza::FileWriteResult result = writeSettings(
                    path, [zoom](IniSettings& settings) { settings.setValue("View/Zoom", zoom); });
                EXPECT_EQ(result.failure, zoza::FileWriteResult::Failure::Open);
                EXPECT_TRUE(result.reason.endsWith("is not writable")) << result.reason.toStdString();
            }
            setSettingsFailureNotice({});

            EXPECT_EQ(fileBytes(file), bytes);
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(QFileInfo(path).isSymLink(), throughLink);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries);
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.front().startsWith("The settings could not be saved: "))
                << told.front().toStdString();
            EXPECT_TRUE(told.front().contains("is not writable")) << told.front().toStdString();
        }
}

// A user keeps the settings as they are by making their folder read-only
// too. No write changes anything there, whoever runs the program (these
// tests run as the administrator, whom the system lets write anything): the
// file, the folder and its time stay as they were, as nothing is made in it
// even for a moment (no lock, no copy) nor removed from it (the user's own
// files, nor what a write cut short left), no missing folder is made in it,
// and the user is told once, with the folder.
TEST(SettingsWrite, AFolderMadeReadOnlyIsLeftAsItIsAndTheUserToldOnce)
{
    struct Case {
        const char* name;
        QByteArray bytes;  // of the settings file in the folder; null: none there
        const char* under; // the settings file's folder below the read-only one
    };
    const Case cases[] = {
        {"a file", "[View]\nZoom=100\n", ""},
        {"a file with an unreadable line", "[View]\nZoom=100\njunkline\n", ""},
        {"no file yet", QByteArray(), ""},
        {"a folder not made yet", QByteArray(), "/Zoza"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("config");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + c.under + "/DazeRurodi.ini";
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(writeFileBytes(path, c.bytes));
        }
        const QStringList beside = {"notes.txt", "DazeRurodi.ini.zoza-write-aB3dE9"};
        for (const QString& name : beside) {
            ASSERT_TRUE(writeFileBytes(folder + '/' + name, "left"));
        }
        // A write that goes starts the telling afresh.
        ASSERT_TRUE(writeSettings(dir.filePath("other.ini"),
                                  [](IniSettings& settings) { settings.setValue("View/Zoom", 95); }));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const FolderState before = folderState(folder);

        QStringList told;
        setSettingsFailureNotice([&told](const QString& message) { told << message; });
        for (const int zoom : {120, 130}) {
            const zoza::FileWriteResult result =
                writeSettings(path, [zoom](IniSettings& settings) { settings.setValue("View/Zoom", zoom); });
            EXPECT_EQ(result.failure, zoza::FileWriteResult::Failure::Open);
            EXPECT_EQ(result.reason, QStringLiteral("Folder %1 is not writable").arg(folder));
        }
        setSettingsFailureNotice({});

        EXPECT_TRUE(folderState(folder) == before) << folderState(folder).entries.join(' ').toStdString();
        EXPECT_EQ(fileBytes(path), c.bytes.isNull() ? QByteArray("(missing)") : c.bytes);
        for (const QString& name : beside)
            EXPECT_EQ(fileBytes(folder + '/' + name), "left") << name.toStdString();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.front(),
                  settingsFailureMessage(path, QStringLiteral("Folder %1 is not writable").arg(folder)));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
}

// Runs only as a child of the test below, as an ordinary user: the writes of
// a copy of the program that may not write the settings file.
TEST(SettingsWriteCopy, DISABLED_WritesAsAnOrdinaryUser)
{
    const struct passwd* user = ::getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(::setgid(user->pw_gid), 0);
    ASSERT_EQ(::setuid(user->pw_uid), 0);
    QStringList told;
    setSettingsFailureNotice([&told](const QString& message) { told << message; });
    for (const QString& path : qEnvironmentVariable("ZOZA_SETTINGS_COPY_FILE").split(QLatin1Char(';')))
        for (const int zoom : {120, 130}) {
            EXPECT_FALSE(writeSettings(path, [zoom](IniSettings& settings) {
                settings.setValue("View/Zoom", zoom);
            })) << path.toStdString();
        }
    setSettingsFailureNotice({});
    EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
}

// An ordinary user in a folder open to all: their own file made read-only,
// and a file of another user that only its owner may write. The folder would
// let the user rename a new file over either; neither is changed.
TEST(SettingsWrite, AnOrdinaryUserLeavesFilesTheyMayNotWriteAsTheyAre)
{
    const struct passwd* user = ::getpwnam("nobody");
    if (::geteuid() != 0 || !user)
        GTEST_SKIP() << "needs the administrator to run a copy as the user \"nobody\"";
    ensureTestApplication("SettingsFileTest");
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString own = dir.filePath("own.ini");
    const QString others = dir.filePath("others.ini");
    const QByteArray bytes = "[View]\nZoom=100\n";
    ASSERT_TRUE(writeFileBytes(own, bytes));
    ASSERT_TRUE(writeFileBytes(others, bytes));
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(others).constData(), 0644), 0);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    RunningCopy copy("SettingsWriteCopy.DISABLED_WritesAsAnOrdinaryUser",
                     {{"ZOZA_SETTINGS_COPY_FILE", own + QLatin1Char(';') + others}});
    EXPECT_TRUE(copy.finished()) << copy.report();
    EXPECT_EQ(fileBytes(own), bytes);
    EXPECT_EQ(fileBytes(others), bytes);
    EXPECT_EQ(modeOf(own), mode_t(0444));
    EXPECT_EQ(modeOf(others), mode_t(0644));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries);
}

// The owner and group of the file at `path`, links followed.
std::pair<uid_t, gid_t> ownerOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {uid_t(-1), gid_t(-1)};
    return {status.st_uid, status.st_gid};
}

// A rewritten file keeps every permission bit it had, the set-id bits too,
// and gains none, whoever runs the program; so does the file kept beside it.
// Rewritten by the administrator, a user's file stays the user's, and so
// does the file kept beside it.
TEST(SettingsWrite, ARewrittenFileKeepsItsOwnerAndMode)
{
    const bool administrator = ::geteuid() == 0;
    // The owner may not read a file of mode 0220; the administrator may.
    for (const mode_t mode : {mode_t(0640), mode_t(02660), mode_t(0220)}) {
        if (mode == 0220 && !administrator)
            continue;
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("DazeRurodi.ini");
        ASSERT_TRUE(writeFileBytes(path, "[View]\nZoom=100\njunkline\n"));
        // "nobody" on most systems, when the administrator may give it the file.
        const std::pair<uid_t, gid_t> owner =
            administrator ? std::pair<uid_t, gid_t>(65534, 65534) : ownerOf(path);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner.first, owner.second), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_TRUE(writeSettings(
            path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); },
            SettingsFailureNotice::CallerTells));
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(modeOf(path + ".bak"), mode);
        EXPECT_EQ(ownerOf(path), owner);
        EXPECT_EQ(ownerOf(path + ".bak"), owner);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("View/Zoom").toInt(), 120);
    }
}

// Runs only as a child of the test below, as an ordinary user: a write of
// the user's own settings file.
TEST(SettingsWriteCopy, DISABLED_WritesItsOwnFileAsAnOrdinaryUser)
{
    const struct passwd* user = ::getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(::setgid(user->pw_gid), 0);
    ASSERT_EQ(::setuid(user->pw_uid), 0);
    const QString path = qEnvironmentVariable("ZOZA_SETTINGS_COPY_FILE");
    const zoza::FileWriteResult result = writeSettings(
        path, [](IniSettings& settings) { settings.setValue("View/Zoom", 150); },
        SettingsFailureNotice::CallerTells);
    EXPECT_TRUE(result) << result.reason.toStdString();
}

// The administrator running the program with a user's home (as a command run
// for the user with their environment does) rewrites the user's settings:
// the file stays the user's, with its mode, and the user's own program goes
// on writing it.
TEST(SettingsWrite, AUsersFileRewrittenByTheAdministratorStaysTheirs)
{
    const struct passwd* user = ::getpwnam("nobody");
    if (::geteuid() != 0 || !user)
        GTEST_SKIP() << "needs the administrator to run a copy as the user \"nobody\"";
    ensureTestApplication("SettingsFileTest");
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    ASSERT_TRUE(writeFileBytes(path, "[View]\nZoom=100\n"));
    for (const QString& name : {dir.path(), path}) {
        ASSERT_EQ(::chown(QFile::encodeName(name).constData(), user->pw_uid, user->pw_gid), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    ASSERT_TRUE(writeSettings(
        path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); },
        SettingsFailureNotice::CallerTells));
    EXPECT_EQ(ownerOf(path), std::make_pair(user->pw_uid, user->pw_gid));
    EXPECT_EQ(modeOf(path), mode_t(0600));

    RunningCopy copy("SettingsWriteCopy.DISABLED_WritesItsOwnFileAsAnOrdinaryUser",
                     {{"ZOZA_SETTINGS_COPY_FILE", path}});
    EXPECT_TRUE(copy.finished()) << copy.report();
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("View/Zoom").toInt(), 150);
    EXPECT_EQ(ownerOf(path), std::make_pair(user->pw_uid, user->pw_gid));
}

// A write of the administrator's cut short by a kill in a user's folder
// leaves its lock file there, which the user's own program may not open:
// their write fails and says which file stands in the way.
TEST(SettingsWrite, ALockFileTheUserMayNotOpenIsNamed)
{
    const struct passwd* user = ::getpwnam("nobody");
    if (::geteuid() != 0 || !user)
        GTEST_SKIP() << "needs the administrator to run a child as the user \"nobody\"";
    QTemporaryDir dir;
    const QString path = dir.filePath("DazeRurodi.ini");
    const QString lock = path + ".lock";
    ASSERT_TRUE(writeFileBytes(path, "[View]\nZoom=100\n"));
    for (const QString& name : {dir.path(), path})
        ASSERT_EQ(::chown(QFile::encodeName(name).constData(), user->pw_uid, user->pw_gid), 0);
    ASSERT_TRUE(writeFileBytes(lock, QByteArray()));
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);

    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
            ::_exit(2);
        const QByteArray reason =
            writeSettings(
                path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); },
                SettingsFailureNotice::CallerTells)
                .reason.toUtf8();
        ::_exit(::write(told[1], reason.constData(), size_t(reason.size())) == reason.size() ? 0 : 3);
    }
    ::close(told[1]);
    QByteArray reason;
    char buffer[512];
    for (ssize_t read; (read = ::read(told[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, read);
    ::close(told[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(QString::fromUtf8(reason),
              QStringLiteral("The lock file %1 could not be opened: Permission denied").arg(lock));
    EXPECT_EQ(fileBytes(path), "[View]\nZoom=100\n");
}

// The temporary folder the program is given may be missing, one the user
// may not write, or on a full disk: the settings, in a folder of the
// user's with room, are saved all the same, and nothing is made in the
// temporary folder. The user is an ordinary user, run in a child process;
// the full disk is a small memory disk of that process's own.
TEST(SettingsWrite, TheSettingsAreSavedWhateverTheTemporaryFolder)
{
    const struct passwd* user = ::getpwnam("nobody");
    if (::geteuid() != 0 || !user)
        GTEST_SKIP() << "needs the administrator to run a child as the user \"nobody\"";
    enum class Temporary { Missing, ReadOnly, Full };
    const std::pair<Temporary, const char*> kinds[] = {
        {Temporary::Missing, "missing"}, {Temporary::ReadOnly, "read-only"}, {Temporary::Full, "full"}};
    // The child's exit when no memory disk can be had here.
    constexpr int noMemoryDisk = 77;
    bool full = false;
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath("config");
        const QString path = folder + "/DazeRurodi.ini";
        const QString temporary = dir.filePath("tmp");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(writeFileBytes(path, "[View]\nZoom=100\n"));
        for (const QString& mine : {folder, path})
            ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), user->pw_uid, user->pw_gid), 0);
        if (kind != Temporary::Missing) {
            ASSERT_TRUE(QDir().mkdir(temporary));
        }
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const QByteArray at = QFile::encodeName(temporary);
            if (kind == Temporary::Full) {
                if (::unshare(CLONE_NEWNS) != 0 ||
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", at.constData(), "tmpfs", 0, "size=16k,mode=1777") != 0)
                    ::_exit(noMemoryDisk);
                const int filling = ::open((at + "/filling").constData(), O_WRONLY | O_CREAT, 0666);
                const QByteArray zeros(4096, '\0');
                while (::write(filling, zeros.constData(), zeros.size()) > 0) {
                }
                ::close(filling);
            }
            if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
                ::_exit(2);
            qputenv("TMPDIR", at);
            const bool written = bool(writeSettings(
                path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); },
                SettingsFailureNotice::CallerTells));
            const QStringList left = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot);
            ::_exit(!written                                                                     ? 1
                    : left != (kind == Temporary::Full ? QStringList{"filling"} : QStringList()) ? 3
                                                                                                 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == noMemoryDisk)
            continue;
        full = full || kind == Temporary::Full;
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: the write failed; 3: something was left in the temporary folder";
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("View/Zoom").toInt(), 120);
        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"DazeRurodi.ini"});
        EXPECT_EQ(QFileInfo::exists(temporary), kind != Temporary::Missing);
    }
    if (!full)
        GTEST_SKIP() << "no memory disk could be mounted here; the other folders were checked";
}

// Runs only as a child of the test below, as an ordinary user: a write of
// the user's settings file through a link of their own.
TEST(SettingsWriteCopy, DISABLED_WritesThroughTheirOwnLink)
{
    const struct passwd* user = ::getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(::setgid(user->pw_gid), 0);
    ASSERT_EQ(::setuid(user->pw_uid), 0);
    const zoza::FileWriteResult result = writeSettings(
        qEnvironmentVariable("ZOZA_SETTINGS_COPY_FILE"),
        [](IniSettings& settings) { settings.setValue("View/Zoom", 150); },
        SettingsFailureNotice::CallerTells);
    EXPECT_TRUE(result) << result.reason.toStdString();
}

// A user keeps their data on another disk and links the folder into their
// home. Their own program writes the settings through the link; the
// administrator running the program with their home follows no link of
// theirs (they may change it at any moment), and says which.
TEST(SettingsWrite, AUsersLinkLeadsTheirWritesButNotTheAdministrators)
{
    const struct passwd* user = ::getpwnam("nobody");
    if (::geteuid() != 0 || !user)
        GTEST_SKIP() << "needs the administrator to run a copy as the user \"nobody\"";
    ensureTestApplication("SettingsFileTest");
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString home = dir.filePath("home");
    const QString disk = dir.filePath("disk");
    const QString file = disk + "/DazeRurodi.ini";
    ASSERT_TRUE(QDir().mkdir(home) && QDir().mkdir(disk));
    ASSERT_TRUE(writeFileBytes(file, "[View]\nZoom=100\n"));
    ASSERT_TRUE(QFile::link(disk, home + "/.local"));
    for (const QString& mine : {home, disk, file})
        ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(home + "/.local").constData(), user->pw_uid, user->pw_gid), 0);
    const QString path = home + "/.local/DazeRurodi.ini";

    const zoza::FileWriteResult asAdministrator = writeSettings(
        path, [](IniSettings& settings) { settings.setValue("View/Zoom", 120); },
        SettingsFailureNotice::CallerTells);
    EXPECT_EQ(asAdministrator.reason, home + "/.local is a link of another user, which is not followed");
    EXPECT_EQ(fileBytes(file), "[View]\nZoom=100\n");

    RunningCopy copy("SettingsWriteCopy.DISABLED_WritesThroughTheirOwnLink",
                     {{"ZOZA_SETTINGS_COPY_FILE", path}});
    EXPECT_TRUE(copy.finished()) << copy.report();
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("View/Zoom").toInt(), 150);
    EXPECT_EQ(ownerOf(file), std::make_pair(user->pw_uid, user->pw_gid));
}

} // namespace
