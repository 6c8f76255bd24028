#pragma once

// The project's one JSON type. Every score document, dialog result, clipboard
// payload and stored library is a value of this type, and it is the type the
// two shared libraries exchange, so both must be built against this header.
//
// It is the JSON library's value with one change: an object holds its members
// in a single array sorted by key (zoza_sorted_map.h) instead of a tree of
// nodes. Objects stay ordered by key, so every dump, diff, patch and file is
// byte for byte what the library's default type gives; a document costs about
// two allocations per object instead of one per member, and a member's key is
// a pointer to its name's one shared copy (zoza_json_key.h).
//
// Rule for all code: never hold a reference, pointer or iterator into an
// object across an insertion into (or an erasure from) that same object,
// because adding a member can move the object's other members. In particular
//     json& effect = note["effect"];
//     note["velocity"] = 95;           // may insert: `effect` may now dangle
// and  object["a"] = object["b"];      // the right side is read first
// are faults when the key may be new. Take the reference again after the
// insertion, or copy the value first.

#include <nlohmann/json.hpp>

#include "zoza_json_fwd.h"
#include "zoza_sorted_map.h"
