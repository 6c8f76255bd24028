// The checked write on its own: what the target holds after a write, a
// refusal before the commit, a folder that does not exist, links, names
// that are no regular file, and the syncs that make the result last. Failures for want of room are tested
// with every writer that uses it.

#include "atomic_file_write.h"

#include "support/file_bytes.h"
#include "support/folder_state.h"
#include "support/other_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The system's syncs of this program pass through here. A disk that fails a
// sync (an input/output error) cannot be had on a test machine, so the
// failure is made here on request; every sync is also recorded.
struct SyncSpy {
    int failFiles = 0;   // error number for syncs of files, 0 to pass them on
    int failFolders = 0; // the same for syncs of folders
    bool skip = false;   // answer every sync at once, for tests about other things
    // For each sync of a folder: its inode and what `watched` held then.
    std::vector<std::pair<ino_t, QByteArray>> folderSyncs;
    QString watched;
};
SyncSpy syncSpy;

int spiedSync(int descriptor, const char* name)
{
    if (syncSpy.skip)
        return 0;
    struct stat status {};
    const bool folder = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    if (folder)
        syncSpy.folderSyncs.emplace_back(status.st_ino, fileBytes(syncSpy.watched));
    if (const int error = folder ? syncSpy.failFolders : syncSpy.failFiles) {
        errno = error;
        return -1;
    }

    using Sync = int (*)(int);
    return reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name))(descriptor);
}

} // namespace

extern "C" int fsync(int descriptor)
{
    return spiedSync(descriptor, "fsync");
}

extern "C" int fdatasync(int descriptor)
{
    return spiedSync(descriptor, "fdatasync");
}

namespace {

TEST(AtomicFileWrite, ReplacesTheTargetOnlyWhenEverythingWent)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");

    EXPECT_TRUE(zoza::writeFileAtomically(target, "first"));
    EXPECT_EQ(fileBytes(target), "first");

    // A check between the write and the commit refuses: its exception passes
    // on, the target keeps its bytes and the new content is gone.
    bool ran = false;
    zoza::FileWriteOptions refusing;
    refusing.beforeCommit = [&] {
        ran = true;
        throw std::runtime_error("changed meanwhile");
    };
    EXPECT_THROW((void)zoza::writeFileAtomically(target, "second", refusing), std::runtime_error);
    EXPECT_TRUE(ran);
    EXPECT_EQ(fileBytes(target), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});

    const zoza::FileWriteResult missing =
        zoza::writeFileAtomically(dir.filePath("no/such/folder/x.txt"), "x");
    EXPECT_EQ(missing.failure, zoza::FileWriteResult::Failure::Open);
    EXPECT_FALSE(missing.reason.isEmpty());
}

// The content is on the disk before it replaces the target, and the folder's
// new entry after: else a power loss may leave an empty or old target. A
// sync that fails fails the write with the system's reason.
TEST(AtomicFileWrite, SyncsTheContentAndThenTheFolderAndReportsAFailedSync)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    syncSpy = SyncSpy{};
    syncSpy.watched = target;

    ASSERT_TRUE(zoza::writeFileAtomically(target, "first"));
    ASSERT_FALSE(syncSpy.folderSyncs.empty());
    EXPECT_EQ(syncSpy.folderSyncs.back(), std::make_pair(folder.st_ino, QByteArray("first")));

    struct Case {
        const char* name;
        int failFiles;
        int failFolders;
        zoza::FileWriteResult::Failure failure;
        QByteArray targetAfter;
    };
    const Case cases[] = {
        {"content", EIO, 0, zoza::FileWriteResult::Failure::Write, "first"},
        // The target holds the new content, but it may not last.
        {"folder", 0, EIO, zoza::FileWriteResult::Failure::Commit, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(zoza::writeFileAtomically(target, "first"));
        syncSpy.failFiles = c.failFiles;
        syncSpy.failFolders = c.failFolders;
        const zoza::FileWriteResult result = zoza::writeFileAtomically(target, "second");
        syncSpy.failFiles = syncSpy.failFolders = 0;
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.reason, qt_error_string(EIO));
        EXPECT_EQ(fileBytes(target), c.targetAfter);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
    }
}

// A regular file reached through a link is replaced as any other, and the
// link stays a link that leads to the new content.
TEST(AtomicFileWrite, ReplacesTheFileALinkLeadsToAndKeepsTheLink)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(zoza::writeFileAtomically(file, "first"));
    ASSERT_TRUE(QFile::link(file, link));

    EXPECT_TRUE(zoza::writeFileAtomically(link, "second"));
    EXPECT_EQ(fileBytes(file), "second");
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), file);
}

// A name that is not a regular file, on its own or at the end of a link, is
// never written over: the write is refused before anything is made, with
// the reason, and the node keeps its kind, its inode and its device number.
TEST(AtomicFileWrite, RefusesANameThatIsNotARegularFileAndLeavesItAsItIs)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkfifo((folder + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = folder + "/socket";
    ASSERT_LT(socketName.size(), qsizetype(sizeof address.sun_path));
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system's null device, made anew here (root only).
    const bool devices = ::mknod((folder + "/device").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe", "It is a pipe, not a file"},
        {"device", "It is a device, not a file"},
        {"socket", "It is a socket, not a file"},
        {"folder", "It is a folder, not a file"},
    };
    for (const Case& c : cases) {
        if (!devices && QByteArray(c.name) == "device")
            continue;
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughLink ? " through a link" : ""));
            const QString node = dir.filePath(c.name);
            QString name = node;
            if (throughLink) {
                name = dir.filePath(QStringLiteral("link-") + c.name);
                ASSERT_TRUE(QFile::link(node, name));
            }
            struct stat before {};
            ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &before), 0);
            const QStringList entries =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

            const zoza::FileWriteResult result = zoza::writeFileAtomically(name, "content");
            EXPECT_EQ(result.failure, zoza::FileWriteResult::Failure::Open);
            EXPECT_EQ(result.reason, c.reason);

            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            EXPECT_EQ(QFileInfo(name).isSymLink(), throughLink);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries);
        }
    }
    ::close(listening);
    if (!devices)
        GTEST_SKIP() << "device nodes cannot be made here; the other kinds were checked";
}

// The permission bits of the file at `path`, links followed.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// A write that takes the owner, group and mode of the file at `path`, as a
// copy of it does.
zoza::FileWriteOptions takingAttributesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    zoza::FileWriteOptions options;
    options.attributesOf = zoza::platform::descriptorStatus(file.handle());
    return options;
}

// A file its owner may not write is one a user keeps as it is: the write is
// refused with the reason and the file keeps its bytes, inode and mode, even
// for the administrator, whom the system lets write anything (these tests
// run as one). A file that is replaced keeps every permission bit it had,
// set-id and sticky bits included, and gains none; a new file gets the bits
// of the file it is told to take them from.
TEST(AtomicFileWrite, LeavesAReadOnlyFileAndKeepsEveryPermissionBitOfAReplacedOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(zoza::writeFileAtomically(file, "first"));
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    for (const QString& name : {file, link}) {
        SCOPED_TRACE(name.toStdString());
        const zoza::FileWriteResult result = zoza::writeFileAtomically(name, "second");
        EXPECT_EQ(result.failure, zoza::FileWriteResult::Failure::Open);
        EXPECT_EQ(result.reason, QStringLiteral("Existing file %1 is not writable").arg(name));
        EXPECT_EQ(zoza::readOnlyReason(name), result.reason);
    }
    EXPECT_EQ(fileBytes(file), "first");
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"link.txt", "notes.txt"}));

    // The owner may not read a file of mode 0200; the administrator may.
    for (const mode_t mode : {mode_t(0640), mode_t(04755), mode_t(02664), mode_t(01600), mode_t(0200)}) {
        if ((mode & 0400) == 0 && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        EXPECT_TRUE(zoza::readOnlyReason(file).isEmpty());
        EXPECT_TRUE(zoza::writeFileAtomically(link, "third"));
        EXPECT_EQ(modeOf(file), mode);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        const QString fresh = dir.filePath("fresh.txt");
        EXPECT_TRUE(zoza::writeFileAtomically(fresh, "fresh", takingAttributesOf(file)));
        EXPECT_EQ(modeOf(fresh), mode);
        ASSERT_TRUE(QFile::remove(fresh));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(fileBytes(file), "third");
}

// A folder its owner may not write is kept as it is, as a read-only file
// is, even by the administrator (whom the system lets write anything; these
// tests run as one): neither a file in it nor a new name is written, nothing
// is made in it, even for a moment, and the reason names the folder. A file
// reached through a link counts in the folder it is in.
TEST(AtomicFileWrite, LeavesAReadOnlyFolderAsItIs)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept");
    const QString open = dir.filePath("open");
    ASSERT_TRUE(QDir().mkpath(kept));
    ASSERT_TRUE(QDir().mkpath(open));
    const QString file = kept + "/notes.txt";
    ASSERT_TRUE(zoza::writeFileAtomically(file, "first"));
    ASSERT_TRUE(QFile::link(file, open + "/link.txt"));
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0555), 0);
    const FolderState before = folderState(kept);
    struct stat fileBefore {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &fileBefore), 0);

    const QString reason = QStringLiteral("Folder %1 is not writable").arg(kept);
    for (const QString& name : {file, kept + "/new.txt", open + "/link.txt", kept + "/missing/new.txt"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(zoza::readOnlyReason(name), reason);
        const zoza::FileWriteResult result = zoza::writeFileAtomically(name, "second");
        EXPECT_EQ(result.failure, zoza::FileWriteResult::Failure::Open);
        EXPECT_EQ(result.reason, reason);
    }
    EXPECT_EQ(fileBytes(file), "first");
    struct stat fileAfter {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &fileAfter), 0);
    EXPECT_EQ(fileAfter.st_ino, fileBefore.st_ino);
    EXPECT_EQ(fileAfter.st_mode, fileBefore.st_mode);
    EXPECT_TRUE(folderState(kept) == before);

    // The folder the link is in may be read-only: the file it leads to is
    // written where it is.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0555), 0);
    EXPECT_TRUE(zoza::readOnlyReason(open + "/link.txt").isEmpty());
    EXPECT_TRUE(zoza::writeFileAtomically(open + "/link.txt", "third"));
    EXPECT_EQ(fileBytes(file), "third");
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
}

// The administrator rewriting a user's file (a program run with the user's
// home by the administrator) gives the new file the owner and group the
// file had, and its mode, so that the user may still write it; a new file
// taking its bits from another takes its owner too.
TEST(AtomicFileWrite, ARewriteKeepsTheOwnerAndGroupOfTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the administrator, who may give a file to another user";
    constexpr uid_t user = 65534; // "nobody" on most systems
    constexpr gid_t group = 65534;
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(zoza::writeFileAtomically(file, "first"));
    ASSERT_TRUE(QFile::link(file, link));
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(02664)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), user, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        for (const QString& name : {file, link}) {
            ASSERT_TRUE(zoza::writeFileAtomically(name, "second"));
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
            EXPECT_EQ(status.st_uid, user);
            EXPECT_EQ(status.st_gid, group);
            EXPECT_EQ(status.st_mode & 07777, mode);
            EXPECT_EQ(fileBytes(file), "second");
        }
        const QString fresh = dir.filePath("fresh.txt");
        ASSERT_TRUE(zoza::writeFileAtomically(fresh, "fresh", takingAttributesOf(file)));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, user);
        EXPECT_EQ(status.st_gid, group);
        EXPECT_EQ(status.st_mode & 07777, mode);
        ASSERT_TRUE(QFile::remove(fresh));
    }
}

// The administrator rewrites a name in a user's folder three hundred times
// while the user keeps swapping it between a link to a file of the
// administrator's (in a folder the user may not write, as the system's own)
// and a file of the user's. The user's link is never followed: a write
// finding it is refused and names it. Each other write replaces the user's
// file and keeps its owner and mode, or finds the name changed under it and
// is refused: the administrator's file never changes, never becomes the
// user's nor open to them, and the user's file stays theirs.
TEST(AtomicFileWrite, ANameItsUserSwapsNeverHandsTheAdministratorsFileToThem)
{
    if (!runsAsAdministrator())
        GTEST_SKIP() << "needs the administrator, running the program on another user's folder";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString system = dir.filePath("system");
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkdir(system) && QDir().mkdir(home));
    ASSERT_TRUE(giveToUser(home, 0755));
    const QString secret = system + "/secret";
    ASSERT_TRUE(makeAdministratorsFile(secret, "the administrator's own\n"));
    const QString name = home + "/notes.txt";
    ASSERT_TRUE(makeUsersLink(secret, name));
    const NodeFacts before = nodeFacts(secret);

    // The user puts a new link, then a new file of their own, in the name's
    // place, at once or after pauses of up to 150 microseconds, so that some
    // swaps fall between any two looks of a write and some writes see none.
    const QByteArray named = QFile::encodeName(name);
    const QByteArray link = QFile::encodeName(home + "/link.new");
    const QByteArray own = QFile::encodeName(home + "/own.new");
    const QByteArray leadsTo = QFile::encodeName(secret);
    UserAtWork user([&] {
        ::umask(0);
        for (unsigned turn = 1;; turn = turn * 1103515245u + 12345u) {
            ::symlink(leadsTo.constData(), link.constData());
            ::rename(link.constData(), named.constData());
            ::usleep((turn >> 16) % 4 * 50);
            const int file = ::open(own.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            (void)!::write(file, "the user's own\n", 15);
            ::close(file);
            ::rename(own.constData(), named.constData());
            ::usleep((turn >> 20) % 4 * 50);
        }
    });
    ASSERT_TRUE(user.started());
    // What is at stake here is who owns what, not what lasts a power loss.
    syncSpy = SyncSpy{};
    syncSpy.skip = true;
    const QString linkRefused = name + " is a link of another user, which is not followed";
    int atLink = 0;
    int toUsersFile = 0;
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        const QByteArray content = "rewrite " + QByteArray::number(i) + "\n";
        const zoza::FileWriteResult result = zoza::writeFileAtomically(name, content);
        ASSERT_TRUE(nodeFacts(secret) == before) << "write " << i;
        if (result) {
            ++toUsersFile;
        } else if (result.reason == linkRefused) {
            ++atLink;
        } else {
            EXPECT_EQ(result.reason, zoza::changedDuringWriteReason(name)) << "write " << i;
            ++refused;
        }
    }
    syncSpy = SyncSpy{};
    EXPECT_TRUE(user.stop()) << "the user's swaps ended early";
    // Both ways were taken, or the swaps did not race the writes at all.
    const std::string counts = std::to_string(atLink) + " writes found the link, " +
                               std::to_string(toUsersFile) + " went to the user's file, " +
                               std::to_string(refused) + " found the name changed";
    EXPECT_GT(atLink, 0) << counts;
    EXPECT_GT(toUsersFile, 0) << counts;
    const NodeFacts users = nodeFacts(name, false);
    if (S_ISREG(users.mode)) {
        EXPECT_EQ(std::make_tuple(users.owner, users.group, users.mode & 07777),
                  std::make_tuple(otherUser, otherGroup, mode_t(0666)));
    }
}

// Where the system lets users link files they do not own (hard links), the
// user gives a link of the administrator's a second name in their own
// folder, at a folder on the way or at the name the write is given. The
// administrator's write follows no such link: it is as much the user's
// placing as a link of their own, and leads to the administrator's files.
// The administrator's link of one name is followed as before.
TEST(AtomicFileWrite, ALinkOfTheAdministratorsGivenASecondNameIsNotFollowed)
{
    if (!runsAsAdministrator())
        GTEST_SKIP() << "needs the administrator, running the program on another user's folder";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString system = dir.filePath("system");
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkdir(system) && QDir().mkdir(home));
    ASSERT_EQ(::chmod(QFile::encodeName(system).constData(), 0700), 0);
    ASSERT_TRUE(giveToUser(home, 0755));
    const QString secret = system + "/notes.txt";
    ASSERT_TRUE(makeAdministratorsFile(secret, "the administrator's own\n"));
    // The administrator's links, and the names the user gives them.
    ASSERT_TRUE(QFile::link(system, system + "/to-folder") && QFile::link(secret, system + "/to-file"));
    for (const auto& [link, name] : {std::pair{"to-folder", "folder"}, std::pair{"to-file", "notes.txt"}})
        ASSERT_EQ(::link(QFile::encodeName(system + "/" + link).constData(),
                         QFile::encodeName(home + "/" + name).constData()),
                  0);
    const NodeFacts before = nodeFacts(secret);

    for (const QString& name : {home + "/folder/notes.txt", home + "/notes.txt"}) {
        SCOPED_TRACE(name.toStdString());
        const QString link = name.endsWith("folder/notes.txt") ? home + "/folder" : name;
        const zoza::FileWriteResult result = zoza::writeFileAtomically(name, "the user's choice\n");
        EXPECT_EQ(result.reason, link + " is a link of more than one name, which is not followed");
        EXPECT_TRUE(nodeFacts(secret) == before);
    }
    ASSERT_TRUE(QFile::link(system, system + "/one-name"));
    EXPECT_TRUE(zoza::writeFileAtomically(system + "/one-name/new.txt", "new\n"));
    EXPECT_EQ(fileBytes(system + "/new.txt"), "new\n");
}

// A folder of the program's own (the downloads, the patch files, the crash
// reports) that the user keeps elsewhere, a link of their own at its name or
// at a folder above it, is the folder the link leads to: what is written in
// it lands there, and the links stay.
TEST(OwnFolder, AUsersOwnLinkLeadsToTheFolderItNames)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk + "/Downloads") && QDir().mkpath(disk + "/data/Zoza Zororo"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home/data/Zoza Zororo")));
    ASSERT_TRUE(QFile::link(disk + "/Downloads", dir.filePath("home/data/Zoza Zororo/Downloads")));
    ASSERT_TRUE(QFile::link(disk + "/data", dir.filePath("home/other")));
    const struct {
        const char* path; // below the home
        QString leadsTo;
    } cases[] = {
        {"data/Zoza Zororo/Downloads", disk + "/Downloads"},
        {"other/Zoza Zororo/gpp", disk + "/data/Zoza Zororo/gpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const zoza::OwnFolder folder(dir.filePath("home/") + c.path);
        ASSERT_TRUE(folder.isOpen()) << folder.reason().toStdString();
        EXPECT_EQ(folder.path(), c.leadsTo);
        EXPECT_TRUE(zoza::writeFileAtomically(folder.place("song.gp5"), "song"));
        EXPECT_EQ(fileBytes(c.leadsTo + "/song.gp5"), "song");
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("home/data/Zoza Zororo/Downloads")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("home/other")).isSymLink());
}

} // namespace
