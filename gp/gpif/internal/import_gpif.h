#pragma once

#include "internal/gpif_tree.h"

#include "zoza_json.h"

namespace zoza::gp {

// Converts a read GPIF document into a score document ("schema",
// "schemaVersion", "sourceVersion", "song" and, when the conversion repaired
// something, "importNotices"). Fails with std::runtime_error; nothing partial
// is returned.
zoza::Json importGpif(GpifDocument& document);

} // namespace zoza::gp
