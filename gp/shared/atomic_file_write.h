#pragma once

// The one way the program writes a file that a user cares about (scores and
// their backups, exports, patch files, crash reports). The new content goes
// to a temporary file beside the target; every write is checked and the
// content flushed, and only a complete temporary file replaces the target.
// On any failure the temporary file is discarded and the target stays as it
// was, byte for byte.
//
// QSaveFile alone is not enough: bytes that are still in its buffer when it
// commits are flushed there, and a failure of that flush (a full disk) does
// not stop the rename, which then puts a cut-short file in the target's place.

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace zoza {

struct FileWriteResult {
    // Where a failed write stopped: the temporary file could not be made, the
    // content could not be written, or it could not take the target's place.
    enum class Failure { None, Open, Write, Commit };

    Failure failure = Failure::None;
    // Why, for the user: "The disk is full" when there was no room for the
    // content (a full disk or quota, a file-size limit), else the system's
    // text. Empty on success.
    QString reason;

    explicit operator bool() const { return failure == Failure::None; }
};

// The text of FileWriteResult::reason when there was no room for the content.
inline const char* const diskFullReason = "The disk is full";

// Replaces the file at path (or creates it) with bytes. beforeCommit, when
// given, runs once the whole content is written and flushed and before it
// replaces the target; an exception from it discards the new content, leaves
// the target as it was and passes on.
[[nodiscard]] FileWriteResult writeFileAtomically(const QString& path, QByteArrayView bytes,
                                                  const std::function<void()>& beforeCommit = nullptr);

} // namespace zoza
