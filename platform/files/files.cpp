#include "files.h"

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zoza::platform {

ReadOpening openRegularFileForReading(const char* path)
{
    ReadOpening result;
    struct stat named {};
    if (::stat(path, &named) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(named.st_mode)) {
        result.notRegular = true;
        return result;
    }
    // Without O_NONBLOCK, opening a pipe waits for a writer; the flag changes
    // nothing for the regular file that is expected here.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        result.error = errno;
        return result;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        result.error = errno;
        ::close(descriptor);
        return result;
    }
    if (!S_ISREG(opened.st_mode)) {
        result.notRegular = true;
        ::close(descriptor);
        return result;
    }
    // Reads of the regular file block as usual from here on.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    result.descriptor = descriptor;
    return result;
}

void closeFile(int descriptor)
{
    ::close(descriptor);
}

NodeKind nodeKind(const char* path)
{
    struct stat named {};
    if (::stat(path, &named) != 0)
        return NodeKind::Nothing;
    if (S_ISREG(named.st_mode))
        return NodeKind::Regular;
    if (S_ISDIR(named.st_mode))
        return NodeKind::Folder;
    if (S_ISFIFO(named.st_mode))
        return NodeKind::Pipe;
    if (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode))
        return NodeKind::Device;
    if (S_ISSOCK(named.st_mode))
        return NodeKind::Socket;
    return NodeKind::Other;
}

bool isReadOnly(const char* path)
{
    struct stat named {};
    if (::stat(path, &named) != 0)
        return false;
    return (named.st_mode & S_IWUSR) == 0 || ::access(path, W_OK) != 0;
}

namespace {

// The errors of a change of owner that only say this process may not make
// it: not a user the system lets give files away, an owner unknown where the
// process runs, or a file system that keeps no owners.
bool mayNotChangeOwner(int error)
{
    return error == EPERM || error == EINVAL || error == EOPNOTSUPP;
}

} // namespace

int copyOwnerAndPermissions(const char* path, int descriptor)
{
    struct stat named {};
    if (::stat(path, &named) != 0)
        return errno;
    struct stat own {};
    if (::fstat(descriptor, &own) != 0)
        return errno;
    if ((own.st_uid != named.st_uid || own.st_gid != named.st_gid) &&
        ::fchown(descriptor, named.st_uid, named.st_gid) != 0) {
        if (!mayNotChangeOwner(errno))
            return errno;
        // A user may still give the file a group they belong to.
        if (own.st_gid != named.st_gid && ::fchown(descriptor, uid_t(-1), named.st_gid) != 0 &&
            !mayNotChangeOwner(errno))
            return errno;
    }
    constexpr mode_t permissionBits = S_ISUID | S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;
    return ::fchmod(descriptor, named.st_mode & permissionBits) == 0 ? 0 : errno;
}

int syncFile(int descriptor)
{
    int result;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int syncFolder(const char* path)
{
    int folder;
    do
        folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder < 0 && errno == EINTR);
    if (folder < 0)
        return errno;
    int error = syncFile(folder);
    // Some file systems do not sync folders; their entries need no sync.
    if (error == EINVAL || error == EOPNOTSUPP)
        error = 0;
    ::close(folder);
    return error;
}

NameLock lockByName(const char* path, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    NameLock lock;
    for (;;) {
        // Never blocks on a pipe under the name; only a regular file is a lock.
        const int descriptor = ::open(path, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            lock.error = errno;
            return lock;
        }
        struct stat opened {};
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            lock.error = S_ISREG(opened.st_mode) || opened.st_mode == 0 ? errno : EINVAL;
            ::close(descriptor);
            return lock;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            // The holder before may have removed the file it locked after this
            // copy opened it: then the name has a new file (or none), and the
            // lock taken is on a file no other copy will ever look at.
            struct stat named {};
            if (::stat(path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
                lock.descriptor = descriptor;
                return lock;
            }
            ::close(descriptor);
            continue;
        }
        const int error = errno;
        ::close(descriptor);
        if (error != EWOULDBLOCK && error != EINTR) {
            lock.error = error;
            return lock;
        }
        if (Clock::now() >= deadline) {
            lock.error = EWOULDBLOCK;
            return lock;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

void unlockByName(const char* path, NameLock& lock)
{
    if (lock.descriptor < 0)
        return;
    // Removed while still locked: a copy waiting on this file sees it gone.
    ::unlink(path);
    ::close(lock.descriptor);
    lock.descriptor = -1;
}

} // namespace zoza::platform
