#include "files.h"

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

namespace {

NodeKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return NodeKind::Regular;
    if (S_ISDIR(mode))
        return NodeKind::Folder;
    if (S_ISFIFO(mode))
        return NodeKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return NodeKind::Device;
    if (S_ISSOCK(mode))
        return NodeKind::Socket;
    if (S_ISLNK(mode))
        return NodeKind::Link;
    return NodeKind::Other;
}

constexpr mode_t permissionBits = S_ISUID | S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;

// An open that a signal cut short is made again.
template <typename Open> int retried(Open open)
{
    int descriptor;
    do
        descriptor = open();
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

} // namespace

NodeStatus descriptorStatus(int descriptor)
{
    NodeStatus status;
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        status.error = errno;
        return status;
    }
    status.kind = kindOf(opened.st_mode);
    status.device = std::uint64_t(opened.st_dev);
    status.file = std::uint64_t(opened.st_ino);
    status.owner = unsigned(opened.st_uid);
    status.group = unsigned(opened.st_gid);
    status.mode = unsigned(opened.st_mode & permissionBits);
    status.size = std::uint64_t(opened.st_size);
    return status;
}

FolderOpening openOwnFolderIn(int folder, const char* name)
{
    FolderOpening opening;
    if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST) {
        opening.error = errno;
        return opening;
    }
    opening.descriptor =
        retried([&] { return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (opening.descriptor < 0) {
        opening.error = errno;
        // A link to something other than a folder may answer "not a folder".
        if (statusIn(folder, name).kind == NodeKind::Link)
            opening.error = ELOOP;
    }
    return opening;
}

bool mayFollowLinkOf(unsigned owner, std::uint64_t names)
{
    const unsigned running = unsigned(::geteuid());
    if (owner == 0)
        return running != 0 || names < 2;
    return owner == running;
}

namespace {

// The names of a path, in order; empty names (of "//") are dropped.
void prependNames(std::deque<std::string>& names, const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

// The text of the link opened (as the link itself) at `link`.
int readLinkText(int link, std::string& text)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (length < 0)
            return errno;
        if (std::size_t(length) < buffer.size()) {
            text.assign(buffer.data(), std::size_t(length));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isReadOnlyStatus(const struct stat& status)
{
    return (status.st_mode & S_IWUSR) == 0;
}

// The most links one path may lead through, as the system counts them.
constexpr int maxLinksFollowed = 40;

} // namespace

ResolvedPath resolvePath(const char* path, const PathRules& rules)
{
    ResolvedPath result;
    std::deque<std::string> names;
    prependNames(names, path);
    const bool absolute = path[0] == '/';
    int current = retried([&] { return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
    std::string shown = absolute ? std::string() : std::string(".");
    const auto stop = [&](int error, std::string at) {
        result.error = error;
        result.at = std::move(at);
        if (current >= 0)
            ::close(current);
        return result;
    };
    if (current < 0)
        return stop(errno, absolute ? "/" : ".");
    int linksFollowed = 0;
    int foldersMade = 0;
    while (!names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "." || name == "..") {
            // A path that ends there names a folder, not a file in one.
            if (last)
                return stop(EISDIR, shown + "/" + name);
            if (name == ".")
                continue;
            const int above =
                retried([&] { return ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC); });
            if (above < 0)
                return stop(errno, shown);
            ::close(current);
            current = above;
            shown = shown.substr(0, shown.rfind('/'));
            continue;
        }
        std::string at = shown + "/" + name;
        const int node =
            retried([&] { return ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
        if (node < 0) {
            if (errno != ENOENT)
                return stop(errno, at);
            if (last) { // a new name
                result.name = std::move(name);
                break;
            }
            // A folder on the way is missing: made, when the rules ask, but
            // never in a folder made read-only.
            if (isReadOnlyIn(current, ".")) {
                result.readOnlyFolder = true;
                return stop(EACCES, shown.empty() ? "/" : shown);
            }
            if (!rules.makeFolders)
                return stop(ENOENT, at);
            // Made again should another remove it at once, but not forever.
            if (++foldersMade > 100)
                return stop(ELOOP, at);
            if (::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST)
                return stop(errno, at);
            names.push_front(std::move(name));
            continue;
        }
        struct stat status {};
        if (::fstat(node, &status) != 0) {
            const int error = errno;
            ::close(node);
            return stop(error, at);
        }
        if (S_ISLNK(status.st_mode) && (!last || rules.followLastLink)) {
            if (!mayFollowLinkOf(unsigned(status.st_uid), std::uint64_t(status.st_nlink))) {
                ::close(node);
                result.foreignLink = status.st_uid != 0;
                result.sharedLink = status.st_uid == 0;
                return stop(ELOOP, at);
            }
            std::string target;
            const int error = ++linksFollowed > maxLinksFollowed ? ELOOP : readLinkText(node, target);
            ::close(node);
            if (error || target.empty())
                return stop(error ? error : ENOENT, at);
            prependNames(names, target);
            if (target[0] == '/') {
                const int root = retried([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
                if (root < 0)
                    return stop(errno, "/");
                ::close(current);
                current = root;
                shown.clear();
            }
            // A link at the last name that leads to a folder names no file.
            if (names.empty())
                return stop(EISDIR, at);
            continue;
        }
        if (last) {
            ::close(node);
            result.name = std::move(name);
            break;
        }
        if (!S_ISDIR(status.st_mode)) {
            ::close(node);
            return stop(ENOTDIR, at);
        }
        ::close(current);
        current = node;
        shown = std::move(at);
    }
    if (result.name.empty())
        return stop(EISDIR, shown.empty() ? "/" : shown);
    // Read access, not a bare path handle: the folder is synced and its
    // names are read through it.
    result.folder = retried([&] { return ::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (result.folder < 0)
        return stop(errno, shown.empty() ? "/" : shown);
    ::close(current);
    result.folderPath = shown.empty() ? "/" : shown;
    return result;
}

bool isReadOnlyIn(int folder, const char* name)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return isReadOnlyStatus(status) || ::faccessat(folder, name, W_OK, AT_SYMLINK_NOFOLLOW) != 0;
}

std::vector<std::string> namesIn(int folder)
{
    std::vector<std::string> names;
    // An opening of its own: reading the names moves its place in the folder.
    const int reading = retried([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (reading < 0)
        return names;
    DIR* entries = ::fdopendir(reading);
    if (!entries) {
        ::close(reading);
        return names;
    }
    while (const struct dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(entries);
    return names;
}

NodeStatus statusIn(int folder, const char* name)
{
    // A bare path handle on the name itself: it opens a link as the link,
    // and opening it neither waits on a pipe nor needs read access.
    const int descriptor = retried([&] { return ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (descriptor < 0) {
        NodeStatus status;
        if (errno != ENOENT)
            status.error = errno;
        return status;
    }
    const NodeStatus status = descriptorStatus(descriptor);
    ::close(descriptor);
    return status;
}

int createNewFileIn(int folder, const char* name, unsigned mode, int& error)
{
    // O_EXCL makes a new file or fails, whatever stands at the name, a link
    // that leads nowhere too; O_NOFOLLOW says the same once more.
    const int descriptor = retried([&] {
        return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    });
    error = descriptor < 0 ? errno : 0;
    return descriptor;
}

ReadOpening openRegularFileForReadingIn(int folder, const char* name)
{
    ReadOpening result;
    // Looked at first, so that a device is never opened.
    const NodeStatus named = statusIn(folder, name);
    if (named.kind != NodeKind::Regular) {
        result.error = named.error ? named.error : named.kind == NodeKind::Nothing ? ENOENT : 0;
        result.notRegular = result.error == 0;
        return result;
    }
    const int descriptor =
        retried([&] { return ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
    if (descriptor < 0) {
        // A link put in the file's place since it was looked at.
        result.notRegular = errno == ELOOP;
        result.error = result.notRegular ? 0 : errno;
        return result;
    }
    const NodeStatus opened = descriptorStatus(descriptor);
    if (opened.kind != NodeKind::Regular) {
        result.error = opened.error;
        result.notRegular = opened.error == 0;
        ::close(descriptor);
        return result;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    result.descriptor = descriptor;
    return result;
}

ReadOpening openOwnFileForReadingIn(int folder, const char* name)
{
    ReadOpening opening = openRegularFileForReadingIn(folder, name);
    if (opening.descriptor < 0)
        return opening;
    struct stat opened {};
    if (::fstat(opening.descriptor, &opened) != 0 || opened.st_nlink != 1 || opened.st_uid != ::geteuid()) {
        ::close(opening.descriptor);
        opening.descriptor = -1;
        opening.notRegular = true;
    }
    return opening;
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

int giveOwnerAndMode(int descriptor, const NodeStatus& of)
{
    struct stat own {};
    if (::fstat(descriptor, &own) != 0)
        return errno;
    const uid_t owner = uid_t(of.owner);
    const gid_t group = gid_t(of.group);
    if ((own.st_uid != owner || own.st_gid != group) && ::fchown(descriptor, owner, group) != 0) {
        if (!mayNotChangeOwner(errno))
            return errno;
        // A user may still give the file a group they belong to.
        if (own.st_gid != group && ::fchown(descriptor, uid_t(-1), group) != 0 && !mayNotChangeOwner(errno))
            return errno;
    }
    return ::fchmod(descriptor, mode_t(of.mode) & permissionBits) == 0 ? 0 : errno;
}

int renameIn(int folder, const char* from, const char* to)
{
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

int renameToNewNameIn(int folder, const char* from, const char* to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse to replace: a new hard link takes the
    // new name only when it is free, and the old name goes after.
    if (::linkat(folder, from, folder, to, 0) != 0)
        return errno;
    return ::unlinkat(folder, from, 0) == 0 ? 0 : errno;
}

int removeIn(int folder, const char* name)
{
    return ::unlinkat(folder, name, 0) == 0 ? 0 : errno;
}

int writeAll(int descriptor, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

int syncFile(int descriptor)
{
    int result;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int syncFolder(int folder)
{
    const int error = syncFile(folder);
    // Some file systems do not sync folders; their entries need no sync.
    return error == EINVAL || error == EOPNOTSUPP ? 0 : error;
}

MemoryOutput::MemoryOutput()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error_ = errno;
        return;
    }
    reading = ends[0];
    writing = ends[1];
    // The system names each open descriptor of a process there; opening the
    // name opens the pipe's writing end anew.
    name_ = "/proc/self/fd/" + std::to_string(writing);
    drain = std::thread([this] {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t read = ::read(reading, buffer, sizeof buffer);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                return;
            caught.append(buffer, std::size_t(read));
        }
    });
}

MemoryOutput::~MemoryOutput()
{
    finish();
}

void MemoryOutput::finish()
{
    // The pipe ends once no writing end is open: the writer's is closed by
    // now, and this one goes here.
    if (writing >= 0)
        ::close(std::exchange(writing, -1));
    if (drain.joinable())
        drain.join();
    if (reading >= 0)
        ::close(std::exchange(reading, -1));
}

std::string MemoryOutput::take()
{
    finish();
    return std::move(caught);
}

NameLock lockIn(int folder, const char* name, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    NameLock lock;
    for (;;) {
        // Never blocks on a pipe under the name; only a regular file is a lock,
        // and never one a link leads to (which would make it where it leads).
        const int descriptor =
            ::openat(folder, name, O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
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
            if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
                named.st_ino == opened.st_ino) {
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

void unlockIn(int folder, const char* name, NameLock& lock)
{
    if (lock.descriptor < 0)
        return;
    // Removed while still locked: a copy waiting on this file sees it gone.
    ::unlinkat(folder, name, 0);
    ::close(lock.descriptor);
    lock.descriptor = -1;
}

} // namespace zoza::platform
