#pragma once

// The project's one JSON type. Every score document, dialog result, clipboard
// payload and stored library is a value of this type, and it is the type the
// two shared libraries exchange, so both must be built against this header.

#include <nlohmann/json.hpp>

namespace zoza {

using Json = nlohmann::json;

} // namespace zoza
