/*
 * Turns lyric text from the score document into syllables keyed by track and beat tick.
 * placeLyrics finds the lyric lines, has lyricSyllables split each one, then walks the bars from
 * the line's starting bar and gives the next syllable to each beat that isSounding accepts. The
 * lines are separate passes over the same bars and meet only in the result map, where line i fills
 * entry i. Syllables left over after the last bar are dropped.
 */
#include "lyrics.h"

#include <algorithm>
#include <string>

#include "compiled_score.h"
#include "shown_text.h"

namespace zoza {

using json = zoza::Json;

namespace {

bool isSounding(const Beat& beat)
{
    if (beat.voice != 0 || beat.status != BeatStatus::Normal)
        return false;
    return std::any_of(beat.notes.begin(), beat.notes.end(),
                       [](const Note& note) { return note.type != NoteType::Tied; });
}

} // namespace

QStringList lyricSyllables(const QString& text)
{
    QStringList syllables;
    QString syllable;
    // Depth counts nested brackets, so "a[b[c]d]e" gives "a" and "e". A "]" at depth 0 is kept as
    // ordinary text, and a "[" that is not closed silences the rest of the line.
    int depth = 0;
    const auto close = [&] {
        if (!syllable.isEmpty()) {
            syllables.append(syllable);
            syllable.clear();
        }
    };
    for (const QChar c : text) {
        if (c == u'[') {
            close();
            ++depth;
        } else if (c == u']') {
            if (depth == 0)
                syllable.append(c);
            else
                --depth;
        } else if (depth > 0) {
            // Bracketed text is never sung.
        } else if (c == u'+') {
            syllable.append(u' ');
        } else if (c == u'-') {
            // The hyphen is appended before closing, so "Hal-le lu+ya" gives "Hal-", "le" and "lu
            // ya".
            syllable.append(c);
            close();
        } else if (c.isSpace()) {
            close();
        } else {
            syllable.append(c);
        }
    }
    close();
    return syllables;
}

LyricsPlacement placeLyrics(const Score& score)
{
    LyricsPlacement result;
    const json& document = score.document;
    if (!document.is_object())
        return result;
    const auto songIt = document.find("song");
    if (songIt == document.end() || !songIt->is_object())
        return result;
    const auto lyricsIt = songIt->find("lyrics");
    if (lyricsIt == songIt->end() || lyricsIt->is_null())
        return result;
    const json& lyrics = *lyricsIt;

    // "trackChoice" is 1-based; 0 means the lyrics belong to no track.
    const long long track = static_cast<long long>(lyrics.value("trackChoice", 0)) - 1;
    if (track < 0 || track >= static_cast<long long>(score.tracks.size()))
        return result;
    const std::vector<Bar>& bars = score.tracks[static_cast<size_t>(track)].bars;

    const json& lines = lyrics.at("lines");
    for (size_t i = 0; i < lines.size(); ++i) {
        const json& line = lines[i];
        const std::string text = line.value("lyrics", std::string());
        const QStringList syllables = lyricSyllables(QString::fromStdString(text));
        // Starting bars are 1-based in the document; 0 and negative numbers fall back to the first
        // bar.
        const long long startBar = std::max(0LL, static_cast<long long>(line.value("startingMeasure", 1)) - 1);
        if (startBar >= static_cast<long long>(bars.size()) || syllables.isEmpty())
            continue;

        qsizetype next = 0;
        for (size_t b = static_cast<size_t>(startBar); b < bars.size() && next < syllables.size(); ++b) {
            for (const Beat& beat : bars[b].beats) {
                if (next >= syllables.size())
                    break;
                if (!isSounding(beat))
                    continue;
                QStringList& entry = result[static_cast<int>(track)][beat.start];
                while (entry.size() < static_cast<qsizetype>(i) + 1)
                    entry.append(QString());
                // Measured and drawn under its beat: a word of a megabyte
                // would widen the bar past any page.
                entry[static_cast<qsizetype>(i)] = shownText(syllables[next++]);
            }
        }
    }
    return result;
}

} // namespace zoza
