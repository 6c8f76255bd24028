#pragma once

// The project's JSON type, declared for headers that only pass it by
// reference; see zoza_json.h.

#include <nlohmann/json_fwd.hpp>

namespace zoza {

using Json = nlohmann::json;

} // namespace zoza
