#pragma once

#include "gp/gpif/gpif_tree.h"

#include <nlohmann/json.hpp>

namespace zoza::gp {

// Converts a read GPIF document into a score document ("schema",
// "schemaVersion", "sourceVersion", "song" and, when the conversion repaired
// something, "importNotices"). Fails with std::runtime_error; nothing partial
// is returned.
nlohmann::json importGpif(GpifDocument& document);

} // namespace zoza::gp
