#pragma once

// What the program asks of the file system to make a written file last
// through a power loss: its content on the disk, and the folder entry that a
// rename put in place.

namespace zoza::platform {

// Makes everything written through the open file `descriptor` reach the
// disk. Returns 0, or the system's error number when the system could not
// (the content may then be lost at a power loss).
int syncFile(int descriptor);

// Makes the latest changes of the folder's entries (a file renamed into it)
// reach the disk. Returns 0, or the system's error number. A file system that
// cannot sync a folder (it keeps its entries lasting by itself) is no error.
int syncFolder(const char* path);

} // namespace zoza::platform
