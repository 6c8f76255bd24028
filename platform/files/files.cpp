#include "files.h"

#include <cerrno>

#include <fcntl.h>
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

} // namespace zoza::platform
