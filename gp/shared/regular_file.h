#pragma once

// Opening a file that a user named (a score, a MIDI file, a patch file) for
// reading. Only a regular file is opened, and opening never waits: a pipe or
// a device under a score's name would otherwise hold the reading thread, and
// with it the end of the program, for as long as nothing writes to it.

#include "read_failure.h"

#include <QFile>
#include <QString>

#include <optional>

namespace zoza {

struct FileOpenFailure {
    ReadFailureKind kind; // NotAFile or Unreadable
    QString reason;       // the system's text, or notRegularFileReason
};

inline const char* const notRegularFileReason = "Not a regular file (a pipe, a device or a folder)";

// Opens `file` read-only on the file at `path`; nothing when it is open.
std::optional<FileOpenFailure> openRegularFile(QFile& file, const QString& path);

// The same for the file `name` in the open `folder`, a link there refused as
// no regular file (a place the program resolved: FilePlace).
std::optional<FileOpenFailure> openRegularFileIn(QFile& file, int folder, const QByteArray& name);

} // namespace zoza
