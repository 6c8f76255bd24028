#include "files.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zoza::platform {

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
