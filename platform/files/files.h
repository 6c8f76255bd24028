#pragma once

// What the program asks of the file system for the files a user names and
// keeps: opening one for reading without ever waiting on it, and making a
// written file last through a power loss.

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

// What a name stands for, links followed. A written file is put in place by
// renaming a new file over the name, which would replace a pipe or a device
// (or the system's own /dev/null) with a regular file: only a regular file
// or nothing may be there.
enum class NodeKind { Nothing, Regular, Folder, Pipe, Device, Socket, Other };

// Nothing also when the name cannot be looked up (a link that leads nowhere,
// a folder that may not be searched): the write itself then says why.
NodeKind nodeKind(const char* path);

// Whether the file or folder at `path` (links followed) is one its user
// keeps from being written: its owner has no write permission on it (the way
// a user makes a file or a folder read-only), or the running user may not
// write it. The owner's bit holds for a user the system lets write anything
// too, so that what was made read-only stays as it is whoever runs the
// program. False when the name cannot be looked up.
bool isReadOnly(const char* path);

// Gives the open file `descriptor` the owner and group of the file at `path`
// (links followed), and then every permission bit of it: read, write and run
// for its owner, its group and others, and the set-id and sticky bits (a
// change of owner may clear those, hence the order). A process that may not
// give a file away (an ordinary user, or a file system without owners) keeps
// the owner it has, and the group too when it may not give that either.
// Returns 0, or the system's error number.
int copyOwnerAndPermissions(const char* path, int descriptor);

// A name may belong to a pipe or a device rather than a file: opening one the
// ordinary way waits until something writes to it, which may be never; hence
// the check above. A written file lasts through a power loss only once its
// content and then the folder entry a rename put in place are on the disk.

// Makes everything written through the open file `descriptor` reach the
// disk. Returns 0, or the system's error number when the system could not
// (the content may then be lost at a power loss).
int syncFile(int descriptor);

// Makes the latest changes of the folder's entries (a file renamed into it)
// reach the disk. Returns 0, or the system's error number. A file system that
// cannot sync a folder (it keeps its entries lasting by itself) is no error.
int syncFolder(const char* path);

// An exclusive lock that the running copies of the program share through a
// lock file's name, held from lockByName until unlockByName. The lock file
// is made when missing and removed again at the unlock, so that nothing is
// left beside the locked file; a copy that dies holding the lock loses it at
// once (the system releases it), and the file it leaves is taken over by the
// next lock. A lock file removed by its holder while another copy waited for
// it is noticed and the wait goes on with the name's new file.
struct NameLock {
    int descriptor = -1; // the locked lock file; -1 when the lock was not taken
    int error = 0;       // the system's error number when it was not, else 0
};

// Waits up to `timeoutMs` milliseconds for the lock on `path`; EWOULDBLOCK
// when another holder kept it all that time.
NameLock lockByName(const char* path, int timeoutMs);

// Removes the lock file and releases the lock taken by lockByName.
void unlockByName(const char* path, NameLock& lock);

} // namespace zoza::platform
