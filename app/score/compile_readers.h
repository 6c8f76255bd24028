#pragma once

// Member readers shared by score and bar compilation. They follow the JSON
// library's rules for absent members and wrong types, but convert numbers
// without undefined behaviour (see gp/shared/bounded_readers.h).

#include <string>

#include <nlohmann/json.hpp>

namespace zoza::compile {

using json = nlohmann::json;

// Optional members: the default when absent; `object` must be a JSON object
// (else type_error 306 "cannot use value() with ...").
bool optionalBool(const json& object, const char* key, bool fallback);
int optionalInt(const json& object, const char* key, int fallback);
std::string optionalText(const json& object, const char* key, const std::string& fallback);

// A present member converted.
bool toBool(const json& value);       // type_error 302 unless a JSON boolean
std::string toText(const json& value); // type_error 302 unless a JSON string

// An enumeration object's "value", read strictly, as an int without bounds.
int enumInt(const json& e);

} // namespace zoza::compile
