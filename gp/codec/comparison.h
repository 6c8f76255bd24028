#pragma once

// The comparison that proves a saved file reads back as the score: the
// canonical form of a document, and the words of the mismatch message.

#include <cstddef>
#include <string>
#include <vector>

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

// Whether one beat's notes are in the order of the canonical form; throws the
// JSON library's error where a note lacks what the order is read from.
bool notesInCanonicalOrder(const zoza::Json& notes);

// Equality of two songs with "versionTuple" left out of both.
bool sameSongExceptVersion(const zoza::Json& a, const zoza::Json& b);

// Compares a song read back from a file with its canonical form while it is
// read, one measure at a time, so that the read-back copy never holds more
// than one measure: the reader hands each measure to measure() in file order
// (bar by bar, track by track) instead of keeping it, and same() then
// compares the rest of the read-back song, whose tracks hold no measures.
// same() is true only when sameSongExceptVersion of the whole read-back song,
// normalised, and the canonical song would be.
class MeasureComparison {
public:
    // `canonicalSong` (normaliseForComparison's result, or a song already in
    // canonical order) must outlive the comparison.
    explicit MeasureComparison(const zoza::Json& canonicalSong);

    // One measure as read; it is normalised here and dropped after.
    void measure(std::size_t track, std::size_t bar, zoza::Json&& read);
    bool same(const zoza::Json& readSong) const;

private:
    const zoza::Json& canonical_;
    std::vector<std::size_t> counts_; // measures compared per track
    bool same_ = true;
};

// Puts one measure's beats in canonical order (notes by string, slides by type).
void normaliseMeasure(zoza::Json& measure);

// Sorts the notes of one beat stably by their "string" (intValue).
void sortNotesByString(zoza::Json& notes);

// The words of the mismatch message for one member name or array index.
std::string describePropertyKey(const std::string& key);

// The compact JSON text of the value at a JSON Pointer, cut to 180 bytes, or
// "(not present)" when the pointer does not resolve. Never throws.
std::string describeValueAt(const std::string& pointer, const zoza::Json& value);

} // namespace zoza::gp
