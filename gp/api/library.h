#pragma once

// The exported interface of the score-format library: reading score files
// into score documents and writing score documents as verified GP5 files.
// Failures are exceptions derived from std::runtime_error with a message for
// the user; those of decode and readFile are zoza::ReadFailure
// (read_failure.h), which also names the kind of failure.

#include <QByteArray>
#include <QString>
#include "zoza_json.h"

#define ZELK_GP_EXPORT __attribute__((visibility("default")))

namespace zoza::gp {

// The bytes of a score file as a score document. Inputs beginning with "PK",
// "BCFS" or "BCFZ" go to the archive import; everything else is read as a
// Zororo Pro 3, 4 or 5 file. Inputs over 128 MiB are refused.
ZELK_GP_EXPORT zoza::Json decode(const QByteArray& bytes);

// A score document as the bytes of a complete GP5 file.
ZELK_GP_EXPORT QByteArray encode(const zoza::Json& document);

// decode(readScoreFileBytes(path)).
ZELK_GP_EXPORT zoza::Json readFile(const QString& path);

// Writes the document as a GP5 file at path, only after proving that the bytes
// read back as the same score; see save_file.cpp. Returns the save result
// {"sha256", "version", "verified", "method", "bytes"}; *report (may be null)
// receives the place of a refusal.
ZELK_GP_EXPORT zoza::Json saveFile(const zoza::Json& document, const QString& path,
                                       const QString& openedPath, zoza::Json* report);

// The whole file, at most 128 MiB. Only a regular file is read: a pipe, a
// device or a folder is refused before anything waits on it.
QByteArray readScoreFileBytes(const QString& path);

} // namespace zoza::gp
