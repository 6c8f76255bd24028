#pragma once

// Opening a file that a user named, for reading, without ever waiting on it.
// A name may belong to a pipe or a device rather than a file: opening one the
// ordinary way waits until something writes to it, which may be never.

namespace zoza::platform {

struct ReadOpening {
    int descriptor = -1;     // the open file, owned by the caller; -1 on failure
    bool notRegular = false; // the name belongs to a pipe, a device or a folder
    int error = 0;           // the system's error number of a failed open, else 0
};

// Opens the file at `path` (in the system's encoding of file names) read-only.
// Only a regular file is opened: anything else is refused with notRegular set,
// checked by the name first and again on the opened handle, so that a name
// swapped for a pipe between the two is refused too, and neither step waits.
ReadOpening openRegularFileForReading(const char* path);

// Closes a descriptor that openRegularFileForReading gave and nothing took over.
void closeFile(int descriptor);

} // namespace zoza::platform
