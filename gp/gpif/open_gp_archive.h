#pragma once

#include <QByteArray>
#include "zoza_json.h"

namespace zoza::gp {

// Reads a whole input that begins with "PK" (a ZIP archive) or "BCFS"/"BCFZ"
// (a container of the older format) into a score document whose
// "sourceSha256" is the hash of the whole input. Fails with a ReadFailure:
// its message is for the user, its kind Damaged unless the check knew better.
zoza::Json openGpArchive(const QByteArray& input);

} // namespace zoza::gp
