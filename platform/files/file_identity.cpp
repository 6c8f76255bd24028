/*
 * Builds a file's identity from one stat call, which follows links, so a link gives its target's
 * identity.
 */
#include "file_identity.h"

#include <sys/stat.h>

namespace zoza::platform {

namespace {

std::int64_t nanoseconds(const timespec& time)
{
    // Widened before multiplying, so a 32-bit time_t cannot overflow.
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

FileIdentity fileIdentity(const std::string& path)
{
    struct stat status {};
    // Any failure gives the default identity, so two failures compare equal.
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {true,
            std::uint64_t(status.st_dev),
            std::uint64_t(status.st_ino),
            std::int64_t(status.st_size),
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

} // namespace zoza::platform
