#pragma once

// The one way the program writes a file that a user cares about (scores and
// their backups, exports, patch files, crash reports, the settings). The new
// content goes to a new file beside the file it replaces; every write is
// checked and the content synced to the disk, and only a complete new file
// replaces the target; then the folder is synced, so that the replacement
// survives a power loss. On any failure before the replacement the new file
// is discarded and the target stays as it was, byte for byte.
//
// The program may run as the administrator on another user's folders (a
// command run for the user with their home), where that user may put links
// and swap names at any moment. So every name is looked at once, in a folder
// held open: the new file is made new (never opened through what stands at
// its name), it takes its owner, group and mode from the very file it
// replaces, and it replaces that file only while the name still leads to it.
// A name the program makes for itself (a backup, a report, the pages of an
// export) is never followed when it is a link; the name a user chose is, as
// an editor does, to the file it leads to, and so are the folders on the
// way, but only through links of the running user or of the administrator
// (FilePlace).
//
// QSaveFile alone is not enough: bytes that are still in its buffer when it
// commits are flushed there, and a failure of that flush (a full disk) does
// not stop the rename, which then puts a cut-short file in the target's place.

#include "files.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zoza {

struct FileWriteResult {
    // Where a failed write stopped: the temporary file could not be made, the
    // content could not be written or synced, or it could not take the
    // target's place (or, having taken it, the folder could not be synced:
    // the target then holds the new content, which a power loss may undo).
    enum class Failure { None, Open, Write, Commit };

    Failure failure = Failure::None;
    // Why, for the user: "The disk is full" when there was no room for the
    // content (a full disk or quota, a file-size limit), else the system's
    // text. Empty on success.
    QString reason;

    explicit operator bool() const { return failure == Failure::None; }

    // The message for the user: what could not be done, then the reason
    // ("Could not write MIDI file: The disk is full").
    std::string message(const char* what) const { return std::string(what) + ": " + reason.toStdString(); }
};

// The text of FileWriteResult::reason when there was no room for the content.
inline const char* const diskFullReason = "The disk is full";

// The reason for the user of a failed file operation, from the system's text
// for it (QFileDevice::errorString): diskFullReason when there was no room.
QString writeFailureReason(const QString& systemText);

// The new content of a file named `name` is written beside it under a name
// of this form before it takes the file's place: the name, this marker and
// six random characters ("notes.txt.zoza-write-a8Xk2q"). A write cut short by
// a kill may leave one behind; no user's file is named so.
inline const char* const temporaryNameMarker = ".zoza-write-";

// The reason for the user why the file at `path` may not be written because
// it is read-only ("Existing file <path> is not writable"): its owner has no
// write permission on it, or the running user may not write it; or because
// the folder the new file takes its place in is ("Folder <folder> is not
// writable"), or, when a folder on the way is missing, the folder it would
// be made in. Empty when it may be written. The owner's permission is what a
// user sets to keep a file or a folder as it is, and it holds for a user the
// system lets write anything as well.
QString readOnlyReason(const QString& path);
// The words of those two refusals.
QString existingFileReadOnlyReason(const QString& path);
QString folderReadOnlyReason(const QString& folder);

// Where a write puts a file: the folder its path leads to, held open, and
// the file's name there. The path is looked up once, one name at a time
// (platform::resolvePath): a link on the way is followed only when it is
// the running user's own or the administrator's (platform::mayFollowLinkOf),
// so that the administrator running the program on another user's folders
// is never led by that user's link to a file or a folder of someone else's;
// the write is refused and the reason names the link. Everything one write
// does (the source it reads, the backup, the new file, the pages of one
// export, the lock) is done in the one folder held, whatever its path comes
// to lead to.
class FilePlace {
  public:
    enum class Name {
        // A name the user chose: a link there (that may be followed) leads to
        // the file that is replaced, and the link stays, as an editor does.
        Chosen,
        // A name the program makes for itself beside a file the user chose
        // (a backup, a crash report, a page of an export, a patch file of
        // its own, a download): a link there is never followed but replaced
        // by the new file, and what it leads to is left alone.
        ProgramMade,
    };
    // Whether missing folders on the way are made: the program's own
    // folders are, never in a folder made read-only.
    enum class Folders { MustExist, MadeWhenMissing };

    explicit FilePlace(const QString& path, Name name = Name::Chosen, Folders folders = Folders::MustExist);
    // The name `name` in a folder the caller holds open (`folder`, its path
    // `folderPath`), a name of the program's own; the folder is not closed here.
    FilePlace(int folder, const QString& folderPath, const QString& name);

    // The name `name` of the program's own beside this place's file, in the
    // same folder.
    FilePlace beside(const QString& name) const;

    bool isOpen() const { return held && held->descriptor >= 0; }
    // Why the path could not be resolved, for the user; empty when it was.
    const QString& reason() const { return reason_; }
    // Whether that is a folder made read-only (readOnlyReason).
    bool readOnlyFolder() const { return readOnly; }
    // Whether the path was refused for what stands on the way (a link of
    // another user, a folder made read-only, a folder at the last name),
    // rather than the system's failure, whose text reason() is then.
    bool refused() const { return refusal; }
    int folder() const { return held ? held->descriptor : -1; }
    // The file's name in the folder, in the file system's encoding.
    const QByteArray& name() const { return name_; }
    QString fileName() const;
    // The path as it was given, for messages.
    const QString& path() const { return path_; }
    // The folder's path, the links on the way replaced by where they lead.
    const QString& folderPath() const { return folderPath_; }
    // Where a path that could not be resolved stopped: the name on the way
    // that is missing, no folder, or refused.
    const QString& stoppedAt() const { return stoppedAt_; }
    Name kind() const { return kind_; }

  private:
    struct Held {
        int descriptor = -1;
        bool owned = true;
        ~Held();
    };
    FilePlace() = default;

    std::shared_ptr<const Held> held;
    QString path_;
    QString folderPath_;
    QByteArray name_;
    QString reason_;
    QString stoppedAt_;
    Name kind_ = Name::Chosen;
    bool readOnly = false;
    bool refusal = false;
};

// How a write takes its name and what it keeps of the file it replaces.
struct FileWriteOptions {
    // Runs once the whole content is written and synced and before it
    // replaces the target; an exception from it discards the new content,
    // leaves the target as it was and passes on.
    std::function<void()> beforeCommit;
    // For a write by path: the last name is one the program makes for
    // itself (FilePlace::Name::ProgramMade), else one the user chose.
    bool programMade = false;
    // The file whose owner, group and mode the new file takes instead of
    // those of the file it replaces: the one a copy's bytes were read from,
    // looked at through the descriptor they were read through.
    std::optional<platform::NodeStatus> attributesOf;
    // The file the write must replace (looked at through the descriptor its
    // content was read through), or Nothing when there was none: the write
    // is refused, and nothing changed, when the name leads elsewhere by then.
    std::optional<platform::NodeStatus> replaces;
};

// The reason of a write refused because the name came to lead to another
// file than the one the write was to replace (another program, or another
// user, changed it meanwhile).
QString changedDuringWriteReason(const QString& path);

// Replaces the file at `place` (or creates it) with bytes. Only a regular
// file is replaced; a name that is a folder, a pipe, a device or a socket is
// refused as an Open failure with the reason, and left as it is, and so is a
// read-only file or a file in a read-only folder (readOnlyReason), or a
// place that could not be resolved (FilePlace::reason). The new file has the
// owner, the group and every permission bit of the file it replaces (or of
// options.attributesOf), as far as the running user may give them; a new
// name is the running user's, with the mode the process's mask allows. When
// the name comes to lead to another file than the one it was found to lead
// to (or than options.replaces), before the new file takes its place, the
// write is refused (changedDuringWriteReason) and both are left as they were.
[[nodiscard]] FileWriteResult writeFileAtomically(const FilePlace& place, QByteArrayView bytes,
                                                  const FileWriteOptions& options = {});

// The same, for the file at `path` (FilePlace, by options.programMade).
[[nodiscard]] FileWriteResult writeFileAtomically(const QString& path, QByteArrayView bytes,
                                                  const FileWriteOptions& options = {});

// A folder of the program's own beside the user's files (the crash reports,
// the user's patch files, the downloads), held open for the writes into it:
// made when missing, with the folders above it, but never in a read-only
// folder. Its path is resolved as any (FilePlace): a link at its name, as one
// above it, is followed only when it is the running user's own or the
// administrator's. reason() says why it could not be had ("Folder ... is not
// writable"), empty when it is open.
class OwnFolder {
  public:
    explicit OwnFolder(const QString& path);
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const QString& reason() const { return reason_; }
    // Whether it was refused for what stands on the way (a link of another
    // user, a folder made read-only, a link put at its name meanwhile),
    // rather than the system's failure.
    bool refused() const { return refusal; }
    // The folder's path, the links on the way replaced by where they lead.
    const QString& path() const { return path_; }
    // The name `name` of the program's own in the folder, while it is held.
    FilePlace place(const QString& name) const { return FilePlace(descriptor_, path_, name); }
    // The descriptor, now the caller's to close (platform::closeFile).
    int release();

  private:
    QString reason_;
    QString path_;
    int descriptor_ = -1;
    bool refusal = false;
};

} // namespace zoza
