#include "shown_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace zoza {

namespace {

bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The last end of a character as a reader sees it (a grapheme cluster) at
// or before `at` in `window`, which begins where a character begins and
// holds the code point after `at`, on which that end depends. A character
// longer than the whole room (a letter under hundreds of marks) is cut
// between its code points instead of being left out.
qsizetype characterEnd(const QString& window, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(at);
    if (finder.isAtBoundary())
        return at;
    const qsizetype before = finder.toPreviousBoundary();
    if (before > 0)
        return before;
    return at > 0 && window.at(at - 1).isHighSurrogate() && window.at(at).isLowSurrogate() ? at - 1 : at;
}

// The beginning of text[start, end) of at most `room` bytes that ends where
// a character ends.
QString lineBeginning(const std::string& text, std::size_t start, std::size_t end, std::size_t room)
{
    if (end - start <= room)
        return QString::fromUtf8(text.data() + start, qsizetype(end - start));
    // The room's bytes, not within the bytes of a code point, and the code
    // point after them.
    std::size_t cut = start + room;
    while (cut > start && continuationByte(text[cut]))
        --cut;
    std::size_t next = cut + 1;
    while (next < end && next < cut + 4 && continuationByte(text[next]))
        ++next;
    const QString head = QString::fromUtf8(text.data() + start, qsizetype(cut - start));
    const QString window = head + QString::fromUtf8(text.data() + cut, qsizetype(next - cut));
    return window.first(characterEnd(window, head.size()));
}

} // namespace

QString shownText(const std::string& text)
{
    QString shown;
    std::size_t start = 0;
    for (int line = 0; line < shownTextLines; ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (line > 0)
            shown += QLatin1Char('\n');
        shown += lineBeginning(text, start, end, shownLineBytes);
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

QString shownPrefix(const QString& text, qsizetype length)
{
    if (length >= text.size())
        return text;
    if (length <= 0)
        return QString();
    const qsizetype next = length + (text.at(length).isHighSurrogate() ? 2 : 1);
    return text.first(characterEnd(text.first(std::min(next, text.size())), length));
}

std::string shownBytes(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    return lineBeginning(text, 0, text.size(), bytes).toStdString();
}

int shownLineCount(const std::string& text)
{
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    return int(std::min<std::ptrdiff_t>(lines, shownTextLines));
}

} // namespace zoza
