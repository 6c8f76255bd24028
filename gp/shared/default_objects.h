#pragma once

#include "zoza_json.h"

namespace zoza {

class JsonImage;

// The built-in default-object text: one JSON object mapping each of the 46
// "$type" names to that kind's default object, without white space outside its
// strings. Its source is default_objects.json beside this header, from which
// the build drops the layout and keeps every other character. Both libraries
// compile it in, so a document made by either is read by the other without
// conversion; every new typed object of a score document is a copy of one of
// these entries.
const char* defaultObjectsText();

// The parsed table of default objects, built once on first use (thread-safe)
// and never changed. Callers copy an entry and change only the copy.
const zoza::Json& typeTemplates();

// A deep copy of the default object of one "$type". An unknown type (also
// "Color", which has no default object) throws the JSON library's
// out_of_range error 403 "key '<type>' not found".
zoza::Json templateFor(const char* type);

// The default object of one "$type" prepared for copying in one piece
// (zoza_json_image.h): for code that copies one kind very often, which
// looks it up once. Unknown types throw as templateFor does.
const JsonImage& templateImage(const char* type);

} // namespace zoza
