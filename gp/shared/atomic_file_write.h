#pragma once

// The one way the program writes a file that a user cares about (scores and
// their backups, exports, patch files, crash reports, the settings). The new
// content goes to a temporary file beside the target; every write is checked
// and the content synced to the disk, and only a complete temporary file
// replaces the target; then the folder is synced, so that the replacement
// survives a power loss. On any failure before the replacement the temporary
// file is discarded and the target stays as it was, byte for byte.
//
// QSaveFile alone is not enough: bytes that are still in its buffer when it
// commits are flushed there, and a failure of that flush (a full disk) does
// not stop the rename, which then puts a cut-short file in the target's place.

#include <QByteArrayView>
#include <QString>

#include <functional>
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

// The file a write of `path` replaces: the file itself, or the one a link
// under its name leads to (the link stays).
QString replacedFile(const QString& path);

// The reason for the user why nothing may be made in `folder` because it is
// read-only ("Folder <folder> is not writable"), or, when it does not exist
// yet, in the nearest folder above it that does: its owner has no write
// permission on it, or the running user may not write in it. Empty when it
// may be written.
QString readOnlyFolderReason(const QString& folder);

// The reason for the user why the file at `path` may not be written because
// it is read-only ("Existing file <path> is not writable"): its owner has no
// write permission on it, or the running user may not write it; or because
// the folder the new file takes its place in is (readOnlyFolderReason).
// Empty when it may be written. The owner's permission is what a user sets
// to keep a file or a folder as it is, and it holds for a user the system
// lets write anything as well.
QString readOnlyReason(const QString& path);

// Replaces the file at path (or creates it) with bytes. Only a regular file
// is replaced, through a link too (the link stays and leads to the new
// content); a name that is a folder, a pipe, a device or a socket is refused
// as an Open failure with the reason, and left as it is, and so is a
// read-only file or a file in a read-only folder (readOnlyReason). The new
// file has the owner, the group and every permission bit of the file it
// replaces (of `permissionsOf` instead, when that is given and exists), as
// far as the running user may give them. beforeCommit, when given, runs once the whole content is written
// and flushed and before it replaces the target; an exception from it
// discards the new content, leaves the target as it was and passes on.
[[nodiscard]] FileWriteResult writeFileAtomically(const QString& path, QByteArrayView bytes,
                                                  const std::function<void()>& beforeCommit = nullptr,
                                                  const QString& permissionsOf = QString());

} // namespace zoza
