// The checked write on its own: what the target holds after a write, a
// refusal before the commit, a folder that does not exist, and the syncs
// that make the result last. Failures for want of room are tested with every
// writer that uses it.

#include "atomic_file_write.h"

#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <stdexcept>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// The system's syncs of this program pass through here. A disk that fails a
// sync (an input/output error) cannot be had on a test machine, so the
// failure is made here on request; every sync is also recorded.
struct SyncSpy {
    int failFiles = 0;   // error number for syncs of files, 0 to pass them on
    int failFolders = 0; // the same for syncs of folders
    // For each sync of a folder: its inode and what `watched` held then.
    std::vector<std::pair<ino_t, QByteArray>> folderSyncs;
    QString watched;
};
SyncSpy syncSpy;

int spiedSync(int descriptor, const char* name)
{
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
    EXPECT_THROW((void)zoza::writeFileAtomically(target, "second",
                                                 [&] {
                                                     ran = true;
                                                     throw std::runtime_error("changed meanwhile");
                                                 }),
                 std::runtime_error);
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

} // namespace
