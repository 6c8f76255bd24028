#pragma once

// What tells one state of a file from another without reading it.

#include <cstdint>
#include <string>

namespace zoza::platform {

// A file's number on its device, its size and the times of its last write
// and of its last change of any kind, to the nanosecond where the file system
// keeps them. Size and write time alone miss a rewrite that keeps the size
// and sets the old write time back (a copy that keeps times, or a second
// writer within one tick of the clock); the change time cannot be set back,
// and a file replaced through a rename has another number.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (in the file system's encoding); one
// with exists false when it cannot be read.
FileIdentity fileIdentity(const std::string& path);

} // namespace zoza::platform
