#pragma once

// The comparison that proves a saved file reads back as the score: the
// canonical form of a document, and the words of the mismatch message.

#include <string>

#include "zoza_json.h"

namespace zoza::gp {

// The song of a score document with the differences taken out that writing a
// GP5 file and reading it back produce without losing data: no
// "versionTuple", every beat's notes in string order and every note's slides in
// type order (both stable). The document is not changed; a document whose song
// tree lacks a member that the walk needs fails with the JSON library's error.
zoza::Json normaliseForComparison(const zoza::Json& document);
// The same for a document the caller gives up: its song is moved, not copied.
zoza::Json normaliseForComparison(zoza::Json&& document);

// Whether the document's song is already in the order of its canonical form
// (notes by string, slides by type), so that it can be compared in place. A
// song that the walk cannot take (a member missing or of the wrong kind)
// gives false: normaliseForComparison then reports it.
bool isInCanonicalOrder(const zoza::Json& document);

// Equality of two songs with "versionTuple" left out of both.
bool sameSongExceptVersion(const zoza::Json& a, const zoza::Json& b);

// Sorts the notes of one beat stably by their "string" (intValue).
void sortNotesByString(zoza::Json& notes);

// The words of the mismatch message for one member name or array index.
std::string describePropertyKey(const std::string& key);

// The compact JSON text of the value at a JSON Pointer, cut to 180 bytes, or
// "(not present)" when the pointer does not resolve. Never throws.
std::string describeValueAt(const std::string& pointer, const zoza::Json& value);

} // namespace zoza::gp
