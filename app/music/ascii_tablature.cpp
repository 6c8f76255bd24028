/*
 * Lays out one track as text, bar by bar. Each bar is first built as separate cells, one per
 * string, plus its rhythm text, and is then appended to a shared block. The block is written out
 * and restarted when the next bar would make it too wide or when a titled marker has to stand
 * above that bar. Within a beat all strings and the rhythm text are padded to one width, which
 * keeps the columns aligned.
 */
#include "ascii_tablature.h"

#include "document_access.h"

#include <QStringList>

#include <algorithm>

namespace {

namespace doc = zoza::doc;
using zoza::Json;

constexpr int kTieNote = 2;
constexpr int kDeadNote = 3;

// The lines of the block being built: the rhythm line and one line per string.
struct Block {
    QString rhythm;
    QStringList strings;

    explicit Block(int stringCount) { clear(stringCount); }

    // The two spaces of the rhythm line stand above a label such as "1|", so that durations line
    // up with the frets.
    void clear(int stringCount)
    {
        rhythm = QStringLiteral("  ");
        strings.clear();
        for (int k = 1; k <= stringCount; ++k)
            strings.append(QString::number(k) + QLatin1Char('|'));
    }
    // A first line longer than its label "1|" means that a bar was added. Without strings the
    // answer is false.
    bool holdsBar() const { return !strings.isEmpty() && strings.first().size() > 2; }
};

// A missing type counts as 1 and prints the fret number, as does any type other than the two
// above.
QString noteText(const Json& note)
{
    const int type = zoza::enumValueOr(note.value(doc::note::type, Json()), 1);
    if (type == kDeadNote)
        return QStringLiteral("x");
    if (type == kTieNote)
        return QStringLiteral("~");
    return QString::number(note.at(doc::note::value).get<int>());
}

QString markerTitle(const Json& headers, const Json& measure)
{
    // A bar without a header index uses the first header. A bad index, an absent marker or a title
    // that is not text gives an empty string, which the caller treats as no marker.
    const int h = measure.value(doc::measure::headerIndex, 0);
    if (h < 0 || size_t(h) >= headers.size())
        return {};
    const Json& marker = headers.at(size_t(h)).value(doc::measureHeader::marker, Json());
    if (!marker.is_object())
        return {};
    const Json& title = marker.value(doc::marker::title, Json());
    return title.is_string() ? QString::fromStdString(title.get<std::string>()) : QString();
}

} // namespace

QString asciiTablature(const zoza::Json& song, int track, int columns, bool rhythm)
{
    const Json& trackObject = song.at(doc::song::tracks).at(size_t(track));
    const Json& headers = song.at(doc::song::measureHeaders);
    const int stringCount = int(trackObject.at(doc::track::strings).size());

    QString out = QString::fromStdString(song.at(doc::song::title).get<std::string>()) + QLatin1Char('\n') +
                  QString::fromStdString(trackObject.at(doc::track::name).get<std::string>()) +
                  QStringLiteral("\n\n");
    Block block(stringCount);
    const auto flush = [&] {
        if (rhythm)
            out += block.rhythm + QLatin1Char('\n');
        for (const QString& line : std::as_const(block.strings))
            out += line + QLatin1Char('\n');
        out += QLatin1Char('\n');
        block.clear(stringCount);
    };

    for (const Json& measure : trackObject.at(doc::track::measures)) {
        const QString marker = markerTitle(headers, measure);
        if (!marker.isEmpty()) {
            // The bars so far must be written before the title; an empty block is skipped so that
            // no bare string labels appear.
            if (block.holdsBar())
                flush();
            out += QLatin1Char('[') + marker + QStringLiteral("]\n");
        }

        QStringList cells;
        for (int k = 0; k < stringCount; ++k)
            cells.append(QString());
        QString rhythmText;
        const Json& beats = measure.at(doc::measure::voices).at(0).at(doc::voice::beats);
        // A bar without beats still gets four columns, so it stays visible between its bar lines.
        if (beats.empty()) {
            for (QString& cell : cells)
                cell = QStringLiteral("----");
            rhythmText = QStringLiteral("    ");
        }
        for (const Json& beat : beats) {
            // The width is the longest text plus one, but at least 3, so a dash follows each fret:
            // 5 becomes "5--" and 12 becomes "12-".
            int width = 3;
            QStringList texts;
            for (int k = 0; k < stringCount; ++k)
                texts.append(QStringLiteral("-"));
            for (const Json& note : beat.at(doc::beat::notes)) {
                const QString text = noteText(note);
                const int string = note.at(doc::note::string).get<int>();
                // When two notes of a beat name the same string, the later one replaces the
                // earlier.
                if (string >= 1 && string <= stringCount)
                    texts[string - 1] = text;
                width = std::max(width, int(text.size()) + 1);
            }
            for (int k = 0; k < stringCount; ++k)
                cells[k] += texts[k].leftJustified(width, QLatin1Char('-'));
            const Json& duration = beat.at(doc::beat::duration);
            QString value = QString::number(duration.at(doc::duration::value).get<int>());
            if (duration.value(doc::duration::isDotted, false))
                value += QLatin1Char('.');
            rhythmText += value.leftJustified(width, QLatin1Char(' '));
        }

        // The comparison leaves room for the closing bar line: with 80 columns, 60 characters plus
        // a cell of 19 end at exactly 80 and fit, while a cell of 20 wraps. A block without bars
        // is not flushed, so an overlong bar goes into it as it is.
        if (stringCount > 0 && block.strings.first().size() + cells.first().size() >= columns &&
            block.holdsBar())
            flush();
        for (int k = 0; k < stringCount; ++k)
            block.strings[k] += cells[k] + QLatin1Char('|');
        // The space matches the bar line that ends each string cell.
        block.rhythm += rhythmText + QLatin1Char(' ');
    }
    // Writes the last block, which no later bar would push out.
    flush();
    return out;
}
