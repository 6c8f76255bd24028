#pragma once

// What a page, a list, a tool tip or a message can show of a score text (a
// beat's free text, a chord name, a section's title, a field of the score's
// information, a track's name, a lyric syllable): a page of some 800 by
// 1,100 pixels holds no line of more than some 300 letters, and forty lines
// of beat text take over a third of its height, beside the system's staves
// and other rows. A file may carry a text of a megabyte; it is converted,
// measured and drawn no further than this, so that laying out and listing
// its bars stays quick, its system still fits a page and a message quoting
// it opens at once.
//
// A cut ends where a reader sees a character end: a letter keeps its
// accents, a flag both its halves and an emoji sequence all its parts.
// Characters are told apart only in a line's room and the code point after
// it, never in the rest of a long text.

#include <QString>

#include <cstddef>
#include <string>

namespace zoza {

inline constexpr int shownTextLines = 40;
inline constexpr std::size_t shownLineBytes = 300;

// The text up to those limits.
QString shownText(const std::string& text);
// The same of a text already converted (a template filled in, a syllable).
QString shownText(const QString& text);
// At most `length` UTF-16 units of `text` (the length a line edit counts).
QString shownPrefix(const QString& text, qsizetype length);
// The beginning of `text` of at most `bytes` bytes of UTF-8 that ends where
// a character ends (one line, for a message that quotes a value).
std::string shownBytes(const std::string& text, std::size_t bytes);
// The lines of the shown text.
int shownLineCount(const std::string& text);

} // namespace zoza
