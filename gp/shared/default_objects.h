#pragma once

#include "zoza_json.h"

namespace zoza {

// The built-in default-object text: one JSON object mapping each of the 46
// "$type" names to that kind's default object.
const char* defaultObjectsText();

// The parsed table of default objects, built once on first use (thread-safe)
// and never changed. Callers copy an entry and change only the copy.
const zoza::Json& typeTemplates();

// A deep copy of the default object of one "$type". An unknown type (also
// "Color", which has no default object) throws the JSON library's
// out_of_range error 403 "key '<type>' not found".
zoza::Json templateFor(const char* type);

} // namespace zoza
