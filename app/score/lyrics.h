#pragma once

// Lyrics placement: the lyric lines of the chosen track ("song" → "lyrics")
// split into syllables and handed out, one syllable per sounding beat, from each
// line's starting bar on.

#include <map>

#include <QString>
#include <QStringList>

namespace zoza {

struct Score;

// Track index → beat start tick → one syllable per lyric line (entry i belongs
// to line i; lines that place nothing there are empty strings, and the list is
// only as long as its highest filled line + 1).
using LyricsPlacement = std::map<int, std::map<int, QStringList>>;

// The syllables of one lyric line. "-" ends a syllable and stays on it, "+"
// joins words into one syllable, white space separates syllables, and text in
// square brackets is never sung.
QStringList lyricSyllables(const QString& text);

// Places the score's lyrics on the sounding beats (voice 0, normal status, at
// least one note that is not a tie) of the chosen track. Fails only through the
// JSON library, for members of the wrong type.
LyricsPlacement placeLyrics(const Score& score);

} // namespace zoza
