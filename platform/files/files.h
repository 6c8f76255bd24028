#pragma once

// What the program asks of the file system for the files a user names and
// keeps: opening one for reading without ever waiting on it, making a
// written file last through a power loss, and writing beside another user's
// files without ever being led by a link to a file the program did not mean.

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zoza::platform {

struct ReadOpening {
    int descriptor = -1;     // the open file, owned by the caller; -1 on failure
    bool notRegular = false; // the name belongs to a pipe, a device or a folder (or a link not followed)
    int error = 0;           // the system's error number of a failed open, else 0
};

// Opens the file at `path` (in the system's encoding of file names) read-only.
// Only a regular file is opened: anything else is refused with notRegular set,
// checked by the name first and again on the opened handle, so that a name
// swapped for a pipe between the two is refused too, and neither step waits.
ReadOpening openRegularFileForReading(const char* path);

// Closes a descriptor that openRegularFileForReading gave and nothing took over.
void closeFile(int descriptor);

// What a name stands for. A written file is put in place by renaming a new
// file over the name, which would replace a pipe or a device (or the
// system's own /dev/null) with a regular file: only a regular file or
// nothing may be there. Link only where a name is looked at without
// following it.
enum class NodeKind { Nothing, Regular, Folder, Pipe, Device, Socket, Link, Other };

// What stands at a name, or what an open descriptor leads to: its kind, which
// file it is, its owner, group and permission bits (read, write and run for
// its owner, its group and others, and the set-id and sticky bits), and its
// size.
struct NodeStatus {
    NodeKind kind = NodeKind::Nothing;
    std::uint64_t device = 0;
    std::uint64_t file = 0; // its number on its device
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;
    std::uint64_t size = 0; // in bytes
    int error = 0;          // the system's error number when it could not be looked at, else 0

    // The same node: the same file (or link, or folder), or nothing both times.
    bool sameNode(const NodeStatus& other) const
    {
        return kind == other.kind && device == other.device && file == other.file;
    }
};

// The status of what the open `descriptor` leads to.
NodeStatus descriptorStatus(int descriptor);

// A folder held open: names are looked at, made, renamed and removed in that
// very folder, whatever its path comes to lead to meanwhile (another user
// who may write a folder on the way may put a link in its place). The
// descriptor is the caller's, closed with closeFile.
struct FolderOpening {
    int descriptor = -1;
    int error = 0; // the system's error number of a failed open, else 0
};

// Opens the folder `name` in the open `folder`, made first when missing,
// never through a link at `name` (ELOOP): a folder of the program's own.
FolderOpening openOwnFolderIn(int folder, const char* name);

// Whether the user running the program follows a link owned by `owner` and
// known by `names` names: a link of their own or of the administrator's. A
// link another user made is one they may change at any moment, to lead
// anywhere the running user may write; the system's own rule for links in
// folders open to all holds here for every folder on the way. And the
// administrator follows a link of their own only while it has one name:
// where the system lets users link files they do not own, another user may
// give it a second name in a folder of theirs, to lead the administrator's
// write where the link leads.
bool mayFollowLinkOf(unsigned owner, std::uint64_t names);

// How resolvePath takes a path's last name and missing folders.
struct PathRules {
    // The last name is one the user chose: a link there leads on, as the
    // links on the way do. Otherwise it is a name of the program's own, a
    // link there is the link itself, never followed.
    bool followLastLink = true;
    // The folders on the way that are missing are made (folders of the
    // program's own), never in a folder made read-only (isReadOnlyIn).
    bool makeFolders = false;
};

// Where a path leads, looked up once, one name at a time, each folder on the
// way opened from the one before and looked at through its descriptor, and
// each link looked at before it is followed: a link is followed only when
// mayFollowLinkOf its owner and its names. What the program then does
// there, it does in the folder held open, whatever its path comes to lead
// to meanwhile.
struct ResolvedPath {
    int folder = -1;             // the folder of the last name, held open; the caller's (closeFile)
    std::string name;            // the last name, in that folder
    std::string folderPath;      // that folder's path, the links on the way replaced by where they lead
    int error = 0;               // the system's error number when it could not be resolved, else 0
    std::string at;              // then: the path of the name it stopped at
    bool foreignLink = false;    // `at` is a link of another user, which is not followed (ELOOP)
    bool sharedLink = false;     // `at` is a link of the administrator's of more names, not followed either
    bool readOnlyFolder = false; // `at` is a folder made read-only, in which a missing one is not made
};

ResolvedPath resolvePath(const char* path, const PathRules& rules);

// Whether `name` in the open `folder` ("." for the folder itself) is one its
// user keeps from being written: its owner has no write permission on it
// (the way a user makes a file or a folder read-only), or the running user
// may not write it. The owner's bit holds for a user the system lets write
// anything too, so that what was made read-only stays as it is whoever runs
// the program. False when it cannot be looked at.
bool isReadOnlyIn(int folder, const char* name);

// The names in the open `folder` (without "." and ".."), or none when it
// cannot be read.
std::vector<std::string> namesIn(int folder);

// What stands at `name` in `folder`, looked at once through a descriptor
// opened on the name itself: a link there is the link, never what it leads to.
NodeStatus statusIn(int folder, const char* name);

// Makes the new regular file `name` in `folder` and opens it for writing;
// nothing that stands there already (a link included, which is never
// followed) is opened. `mode` is the permission bits before the process's
// mask takes some off. The descriptor, or -1 with `error` set.
int createNewFileIn(int folder, const char* name, unsigned mode, int& error);

// Opens the regular file `name` in `folder` for reading, never through a link
// there (a link is no regular file here), and without waiting on a pipe.
ReadOpening openRegularFileForReadingIn(int folder, const char* name);

// Opens `name` in `folder` for reading as openRegularFileForReadingIn does,
// and only when it is a file the running user made for themselves: theirs,
// and with no other name (a hard link another user put there would lead to
// a file of someone else's). Any other is refused with notRegular set.
ReadOpening openOwnFileForReadingIn(int folder, const char* name);

// Gives the open file `descriptor` the owner and group of `of`, and then
// every permission bit of it (a change of owner may clear the set-id bits,
// hence the order). A process that may not give a file away (an ordinary
// user, or a file system without owners) keeps the owner it has, and the
// group too when it may not give that either. Returns 0, or the system's
// error number.
int giveOwnerAndMode(int descriptor, const NodeStatus& of);

// Renames `from` to `to` within `folder`, replacing what stands at `to` (a
// link there is replaced, never followed). Returns 0, or the system's error
// number.
int renameIn(int folder, const char* from, const char* to);

// Renames `from` to `to` within `folder` only while nothing stands at `to`
// (EEXIST otherwise). Returns 0, or the system's error number.
int renameToNewNameIn(int folder, const char* from, const char* to);

// Removes the name `name` (not a folder) from `folder`; a link is removed,
// not what it leads to. Returns 0, or the system's error number.
int removeIn(int folder, const char* name);

// A name may belong to a pipe or a device rather than a file: opening one the
// ordinary way waits until something writes to it, which may be never; hence
// the check above. A written file lasts through a power loss only once its
// content and then the folder entry a rename put in place are on the disk.

// Writes all `size` bytes at `data` to the open file `descriptor`, going on
// after a write the system took only a part of (the last room on the disk:
// the next write then says why). Returns 0, or the system's error number.
int writeAll(int descriptor, const char* data, std::size_t size);

// Makes everything written through the open file `descriptor` reach the
// disk. Returns 0, or the system's error number when the system could not
// (the content may then be lost at a power loss).
int syncFile(int descriptor);

// Makes the latest changes of the open folder's entries (a file renamed into
// it) reach the disk. Returns 0, or the system's error number. A file system
// that cannot sync a folder (it keeps its entries lasting by itself) is no
// error.
int syncFolder(int folder);

// What a writer the program can only give a name to (the printer's own
// engine, which writes its document to a named file and says nothing of a
// write that failed) writes there, caught in memory: the name leads to a
// pipe of this process whose other end a thread of its own empties. Nothing
// is made on a disk nor under a name in any folder, and no write there fails
// for want of room; the bytes are then written by the checked write.
class MemoryOutput {
  public:
    MemoryOutput();
    ~MemoryOutput();
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    // 0 when the name may be written to, else the system's error number.
    int error() const { return error_; }
    // The name to give the writer, while this lives.
    const std::string& name() const { return name_; }
    // Everything written to the name, once the writer closed it.
    std::string take();

  private:
    void finish();

    int reading = -1;
    int writing = -1;
    int error_ = 0;
    std::string name_;
    std::string caught;
    std::thread drain;
};

// An exclusive lock that the running copies of the program share through a
// lock file's name in a folder, held from lockIn until unlockIn. The lock
// file is made when missing and removed again at the unlock, so that nothing
// is left beside the locked file; a copy that dies holding the lock loses it
// at once (the system releases it), and the file it leaves is taken over by
// the next lock. A lock file removed by its holder while another copy waited
// for it is noticed and the wait goes on with the name's new file. A link
// under the name is never followed (ELOOP): the lock file is the program's
// own.
struct NameLock {
    int descriptor = -1; // the locked lock file; -1 when the lock was not taken
    int error = 0;       // the system's error number when it was not, else 0
};

// Waits up to `timeoutMs` milliseconds for the lock on `name` in the open
// `folder`; EWOULDBLOCK when another holder kept it all that time.
NameLock lockIn(int folder, const char* name, int timeoutMs);

// Removes the lock file and releases the lock taken by lockIn.
void unlockIn(int folder, const char* name, NameLock& lock);

} // namespace zoza::platform
