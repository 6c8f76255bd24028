/*
 * Shortens text for display to at most `shownTextLines` lines of at most `shownLineBytes` bytes
 * each, without splitting a UTF-8 character.
 */
#include "shown_text.h"

#include <algorithm>

namespace zoza {

QString shownText(const std::string& text)
{
    QString shown;
    std::size_t start = 0;
    for (int line = 0; line < shownTextLines; ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // With a limit of 4, the five bytes of "abcé" are cut to "abc", because byte 4 continues
        // the é.
        std::size_t cut = std::min(end, start + shownLineBytes);
        // Not within the bytes of a character.
        while (cut < end && cut > start && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        if (line > 0)
            shown += QLatin1Char('\n');
        shown += QString::fromUtf8(text.data() + start, qsizetype(cut - start));
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return shown;
}

QString shownText(const QString& text)
{
    return shownText(text.toStdString());
}

int shownLineCount(const std::string& text)
{
    // Empty text counts as one line and a trailing newline adds one, matching what shownText lays
    // out.
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    return int(std::min<std::ptrdiff_t>(lines, shownTextLines));
}

} // namespace zoza
