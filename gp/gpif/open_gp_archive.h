#pragma once

#include <QByteArray>
#include "zoza_json.h"

namespace zoza::gp {

// Reads a whole input that begins with "PK" (a ZIP archive) or "BCFS"/"BCFZ"
// (a container of the older format) into a score document whose
// "sourceSha256" is the hash of the whole input. Fails with a ReadFailure:
// its message is for the user, its kind Damaged unless the check knew better.
zoza::Json openGpArchive(const QByteArray& input);

// Tests: called on the reading thread as the merge of a track's staves
// begins (true) and as it ends (false); nullptr: none.
void setStaffMergeHook(void (*hook)(bool beginning));

} // namespace zoza::gp
