/*
 * Keeps settings in memory as a sorted map from full key to value, read from INI text and written
 * back in the toolkit's own notation. The constructor gathers the lines of each section, then
 * splits them into keys and values and undoes their escapes; text() does the reverse. The access
 * methods work under a prefix that beginGroup() extends and endGroup() shortens, so those calls
 * have to be paired. Input that breaks the format clears the flag `whole` but does not stop the
 * reading, and changes to the values set `modified`.
 */
#include "ini_settings.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace zoza {

namespace {

// The line end the toolkit writes on this system.
#ifdef Q_OS_WIN
constexpr char lineEnd[] = "\r\n";
#else
constexpr char lineEnd[] = "\n";
#endif

// ---- Reading

enum CharTrait { Space = 1, Special = 2 };

// The traits are bits: Space is skipped before a line, Special stops the scan in readLine(). Line
// breaks are both, so blank lines vanish and a break can still end a line.
int traitsOf(char c)
{
    switch (c) {
    case '\t':
    case ' ':
        return Space;
    case '\n':
    case '\r':
        return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

// The -1 for any other character is what ends a run of digits in unescapeValue().
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The next logical line from `position`: where it starts, how long it is
// and where its first "=" outside quotes is (-1: none). A line goes on past
// a line break that is escaped or within quotes; a line that starts with ";"
// is a comment, and a ";" outside quotes ends the line. False at the end.
bool readLine(QByteArrayView data, qsizetype& position, qsizetype& lineStart, qsizetype& lineLength,
              qsizetype& equalsAt)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equalsAt = -1;
    lineStart = position;
    // Line breaks count as space here, so this also passes blank lines and the break at which the
    // previous call stopped.
    while (lineStart < size && (traitsOf(data[lineStart]) & Space))
        ++lineStart;
    qsizetype i = lineStart;
    while (i < size) {
        char c = data[i];
        // Runs over ordinary characters quickly; those that can change the state of the line are
        // handled below.
        while (!(traitsOf(c) & Special)) {
            if (++i == size)
                goto lineRead;
            c = data[i];
        }
        // From here on `i` is one past `c`, so `c` itself is at i - 1, and i == lineStart + 1
        // means that it opens the line.
        ++i;
        if (c == '=') {
            // Only the first one separates key and value; any later "=" belongs to the value.
            if (!inQuotes && equalsAt == -1)
                equalsAt = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // Steps back so that the break stays out of this line and is skipped at the start
                // of the next call.
                --i;
                goto lineRead;
            }
        } else if (c == '\\') {
            if (i < size) {
                // The escaped character is taken unseen, so an escaped quote does not toggle the
                // quotes and an escaped break does not end the line. A break of two different
                // characters is taken as one.
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                // Skips the comment and the blank space after it, then starts the line afresh, so
                // callers are not handed comment lines.
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && (traitsOf(data[i]) & Space))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                // Leaves the ";" for the next call, where it opens the line and is skipped as a
                // comment: "a=1 ; note" gives "a=1 " here and nothing for the rest.
                --i;
                goto lineRead;
            }
        }
    }
lineRead:
    position = i;
    // equalsAt remains an index into the whole data, not into the line; callers have to subtract
    // lineStart.
    lineLength = i - lineStart;
    return lineLength > 0;
}

// A key as written ("%XX" and "%UXXXX" for characters, "\" for "/"),
// appended to `result`.
void appendUnescapedKey(QByteArrayView key, QString& result)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = decoded.at(i);
        if (c == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        // A "%" at the very end cannot start an escape and stands for itself.
        if (c != u'%' || i == size - 1) {
            result += c;
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        // "%20" becomes a space and "%U20AC" the euro sign; the longer form is known by its
        // capital U.
        if (decoded.at(i + 1) == u'U') {
            ++first;
            digits = 4;
        }
        // With too few characters left, or with ones that are not hexadecimal, the "%" is kept and
        // the rest is read as plain text: "%zz" stays "%zz".
        if (first + digits > size) {
            result += u'%';
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
}

// Cuts blanks from the end but not below `limit`, so that blanks which came from escapes or quotes
// survive.
void chopTrailingSpaces(QString& text, qsizetype limit)
{
    qsizetype n = text.size() - 1;
    while (n >= limit && (text.at(n) == u' ' || text.at(n) == u'\t'))
        text.truncate(n--);
}

// A value as written: its escapes and quotes undone. A value with a comma
// outside quotes is a list (the return is true, the items in `list`);
// otherwise the text is in `text`.
bool unescapeValue(QByteArrayView value, QString& text, QStringList& list)
{
    // The escapes of one letter. Hexadecimal, octal and escaped line breaks are handled where this
    // table has no match.
    static constexpr char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const qsizetype size = value.size();
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    // A number escape: its digits in `base`, as many as follow.
    const auto numberEscape = [&](char16_t start, int base) {
        // Any number of digits is taken, and the code wraps at 16 bits: "\x12345" gives 0x2345.
        // This is why appendEscapedText() also escapes a digit that follows a number escape.
        char16_t code = start;
        while (i < size) {
            const int digit = base == 16 ? hexValue(value[i]) : octValue(value[i]);
            if (digit < 0)
                break;
            code = char16_t(code * base + digit);
            ++i;
        }
        text += QChar(code);
    };
    skipSpaces();
    // The text before this point is exempt from trimming. It moves forward after each escape,
    // closing quote and list comma.
    qsizetype chopLimit = text.size();
    while (i < size) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
            // A value that ends within an escape keeps its spaces.
            if (i >= size) {
                chopLimit = text.size();
                break;
            }
            const char escaped = value[i++];
            bool known = false;
            for (const auto& escape : escapes) {
                if (escaped == escape[0]) {
                    text += QLatin1Char(escape[1]);
                    known = true;
                    break;
                }
            }
            if (!known) {
                if (escaped == 'x') {
                    if (i >= size) {
                        chopLimit = text.size();
                        break;
                    }
                    // An "\x" with no hexadecimal digit after it is dropped, and what follows is
                    // read as usual.
                    if (hexValue(value[i]) >= 0)
                        numberEscape(0, 16);
                } else if (octValue(escaped) >= 0) {
                    // The digit already taken is the start value: "\101" runs 1, 8, 65 and gives
                    // "A".
                    numberEscape(char16_t(octValue(escaped)), 8);
                } else if (escaped == '\n' || escaped == '\r') {
                    // An escaped line break joins the two lines and leaves nothing in the text; a
                    // break of two characters is passed whole.
                    if (i < size && (value[i] == '\n' || value[i] == '\r') && value[i] != escaped)
                        ++i;
                }
                // Any other escaped character is left out.
            }
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks between a closing quote and the next comma are not part of the value,
                // whereas those inside the quotes are kept.
                skipSpaces();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(text, chopLimit);
            // The first comma turns the value into a list. In a, "b,c" the second comma is within
            // quotes, so the items are "a" and "b,c". A comma at the end adds an empty item.
            if (!isList) {
                isList = true;
                list.clear();
            }
            list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = text.size();
        } else {
            // The scan starts after the current character because that may itself be a comma
            // within quotes. It also means that each pass moves on.
            qsizetype j = i + 1;
            while (j < size && value[j] != '\\' && value[j] != '"' && value[j] != ',')
                ++j;
            // Decoded straight into the text: a value may be megabytes of
            // short runs between escapes.
            const QByteArrayView run = value.sliced(i, j - i);
            const qsizetype was = text.size();
            // Grows the text to the most the run can need, then cuts it back to what was decoded.
            text.resize(was + fromUtf8.requiredSpace(run.size()));
            const QChar* end = fromUtf8.appendToBuffer(text.data() + was, run);
            text.resize(end - text.constData());
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
    // The last item has no comma after it, so it is added here.
    if (isList)
        list.append(text);
    return isList;
}

// The arguments of "@Rect(1 2 3 4)" and its kind, from the "(" at `open`.
QStringList splitArguments(const QString& text, qsizetype open)
{
    QStringList result;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u')') {
            // Gives "1" to "4" for a rectangle's text. Callers check the number of items, so a
            // form with too few or too many is not taken for a value.
            result.append(item);
        } else if (c == u' ') {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

QVariant fromDataStream(QStringView encoded, QDataStream::Version version)
{
    // Each character stands for one byte of the stream, as variantToText() writes them.
    QByteArray bytes = encoded.toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant result;
    stream >> result;
    return result;
}

// The value a text stands for: the "@" forms of byte arrays, strings with
// NUL characters, values of other kinds and no value, else the text.
QVariant textToVariant(const QString& text)
{
    if (text.startsWith(u'@')) {
        if (text.endsWith(u')')) {
            // The lengths cut off are those of the opening marks, 11 for "@ByteArray("; chopped(1)
            // drops the closing bracket.
            if (text.startsWith(QLatin1String("@ByteArray(")))
                return QVariant(QStringView(text).sliced(11).chopped(1).toLatin1());
            if (text.startsWith(QLatin1String("@String(")))
                return QVariant(QStringView(text).sliced(8).chopped(1).toString());
            // The closing bracket stays in the data here. The stream reads as many bytes as the
            // value needs and does not get to it.
            if (text.startsWith(QLatin1String("@Variant(")))
                return fromDataStream(QStringView(text).sliced(9), QDataStream::Qt_4_0);
            if (text.startsWith(QLatin1String("@DateTime(")))
                return fromDataStream(QStringView(text).sliced(10), QDataStream::Qt_5_6);
            if (text.startsWith(QLatin1String("@Rect("))) {
                const QStringList a = splitArguments(text, 5);
                // With another number of arguments the text falls through and is returned as an
                // ordinary string.
                if (a.size() == 4)
                    return QVariant(QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
            } else if (text.startsWith(QLatin1String("@Size("))) {
                const QStringList a = splitArguments(text, 5);
                if (a.size() == 2)
                    return QVariant(QSize(a[0].toInt(), a[1].toInt()));
            } else if (text.startsWith(QLatin1String("@Point("))) {
                const QStringList a = splitArguments(text, 6);
                if (a.size() == 2)
                    return QVariant(QPoint(a[0].toInt(), a[1].toInt()));
            } else if (text == QLatin1String("@Invalid()")) {
                return QVariant();
            }
        }
        // A doubled "@" is how variantToText() marks a plain text that starts with one: "@@home"
        // gives "@home".
        if (text.startsWith(QLatin1String("@@")))
            return QVariant(text.mid(1));
    }
    return QVariant(text);
}

QVariant listToVariant(const QStringList& list)
{
    QStringList texts = list;
    // A list of plain texts stays a string list. One item in an "@" form makes it a list of
    // variants.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& item = texts.at(i);
        if (!item.startsWith(u'@'))
            continue;
        if (item.size() < 2 || item.at(1) != u'@') {
            QVariantList values;
            values.reserve(list.size());
            // Starts over from `list`, not from `texts`: items before this one may already have
            // lost a doubled "@" there, and textToVariant() would then misread them.
            for (const QString& each : list)
                values.append(textToVariant(each));
            return values;
        }
        texts[i].remove(0, 1);
    }
    return texts;
}

// Reads the lines of one section (`section`: its name and "/", or empty for
// the keys outside any).
bool readSection(const QString& section, QByteArrayView data, std::map<QString, QVariant>& values)
{
    bool ok = true;
    qsizetype position = 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equalsAt = -1;
    while (readLine(data, position, lineStart, lineLength, equalsAt)) {
        const QByteArrayView line = data.sliced(lineStart, lineLength);
        // A line without "=" marks the text as malformed, but the lines after it are still read.
        if (equalsAt == -1) {
            if (!line.startsWith(';'))
                ok = false;
            continue;
        }
        equalsAt -= lineStart;
        QString key = section;
        // The key is appended to the section's name, so the map holds full keys such as
        // "section/key".
        appendUnescapedKey(line.first(equalsAt).trimmed(), key);
        QString text;
        QStringList list;
        // A key given twice keeps its last value.
        values[key] =
            unescapeValue(line.sliced(equalsAt + 1), text, list) ? listToVariant(list) : textToVariant(text);
    }
    return ok;
}

// ---- Writing

void appendEscapedKey(const QString& key, QByteArray& result)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        // The reverse of appendUnescapedKey(): "a/b" is written as "a\b", a space as "%20" and the
        // euro sign as "%U20AC".
        uint code = c.unicode();
        if (code == '/') {
            result += '\\';
        } else if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                   (code >= '0' && code <= '9') || code == '_' || code == '-' || code == '.') {
            result += char(code);
        } else if (code <= 0xFF) {
            result += '%';
            result += hex[code / 16];
            result += hex[code % 16];
        } else {
            result += "%U";
            char digits[4];
            // Filled from the last digit back, so the code always takes four digits, with zeros in
            // front, as the reader expects.
            for (int j = 3; j >= 0; --j) {
                digits[j] = hex[code % 16];
                code >>= 4;
            }
            result.append(digits, 4);
        }
    }
}

bool isHexDigit(uint code)
{
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'f') || (code >= 'A' && code <= 'F');
}

void appendEscapedText(const QString& text, QByteArray& result)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    // The "@" forms that hold bytes keep each character as one byte.
    const bool asUtf8 =
        !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")) ||
          text.startsWith(QLatin1String("@DateTime(")));
    // `result` may already hold a key or earlier list items, so the quotes at the end must go
    // around this text alone.
    const qsizetype start = result.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    // The characters written as they are, from `run` on, go in one piece.
    qsizetype run = -1;
    // Writes out the pending run up to `end`. It has to be called before anything else is
    // appended, or the characters would change order.
    const auto endRun = [&](qsizetype end) {
        if (run >= 0)
            result += toUtf8(QStringView(text).sliced(run, end - run));
        run = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint code = text.at(i).unicode();
        // Unquoted, a ";" would end the line and a "," would make a list when read back.
        if (code == ';' || code == ',' || code == '=')
            needsQuotes = true;
        const bool asItIs = code > 0x1F && code != '"' && code != '\\' && (asUtf8 || code < 0x7F) &&
                            !(escapeNextIfDigit && isHexDigit(code));
        if (asItIs && asUtf8) {
            if (run < 0)
                run = i;
            escapeNextIfDigit = false;
            continue;
        }
        endRun(i);
        // A digit right after a number escape would be read as part of it: character 1 followed by
        // "a" is written "\x1\x61", not "\x1a". The flag stays set, since this too is a number
        // escape.
        if (escapeNextIfDigit && isHexDigit(code)) {
            result += "\\x" + QByteArray::number(code, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (code) {
        case '\0':
            result += "\\0";
            // The reader takes this as an octal escape of any length, so a following digit must
            // not be left bare.
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(code);
            break;
        default:
            // Codes from 0x7F up arrive here for the byte forms alone; in other texts they are
            // written as UTF-8 above.
            if (code <= 0x1F || code >= 0x7F) {
                result += "\\x" + QByteArray::number(code, 16);
                escapeNextIfDigit = true;
            } else {
                result += char(code);
            }
        }
    }
    endRun(text.size());
    // The reader drops blanks at either end of an unquoted value, so a text with a space there is
    // quoted. An empty text is written as nothing.
    if (needsQuotes || (start < result.size() && (result.at(start) == ' ' || result.back() == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

QByteArray toDataStream(const QVariant& value, QDataStream::Version version)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return bytes;
}

QString variantToText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        // The bytes become characters of the same code, which appendEscapedText() recognises by
        // the "@ByteArray(" mark and writes one by one.
        return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        // These kinds are written as bare text, so they read back as strings: an int 5 returns as
        // "5".
        QString text = value.toString();
        // Tested before the "@", because a text with a NUL is wrapped whole and then needs no
        // doubling.
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + u')';
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        // The stream versions must match those in textToVariant(), or the value cannot be read
        // back.
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") +
               QLatin1String(toDataStream(value, dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0)) +
               u')';
    }
    }
}

void appendEscapedValue(const QVariant& value, QByteArray& result)
{
    // A list of one value is written as that value would be; the reader
    // would take it for a single value.
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        // An empty list reads back as no value, whose list is empty.
        if (items.isEmpty()) {
            result += "@Invalid()";
            return;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The reader skips the blank after the comma, so it does not become part of the item.
            if (i != 0)
                result += ", ";
            appendEscapedText(variantToText(items.at(i)), result);
        }
        return;
    }
    appendEscapedText(variantToText(value), result);
}

// A key or group as QSettings takes it: without empty groups, nor a "/" at
// either end.
QString normalizedKey(QAnyStringView key)
{
    // "/a//b/" becomes "a/b", and a key of slashes alone becomes empty.
    const QStringList parts = key.toString().split(u'/', Qt::SkipEmptyParts);
    return parts.join(u'/');
}

} // namespace

IniSettings::IniSettings(QByteArrayView ini)
{
    // The lines of each section, those of a section named twice together.
    std::map<QString, QByteArray> sections;
    QString section;
    qsizetype sectionStart = 0;
    // A byte-order mark is passed over by the lines, but stays in those
    // before the first section: a key there is read without it, and a file
    // with none there reads as a format error, as the toolkit reads them.
    qsizetype position = ini.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equalsAt = -1;
    const auto keepSection = [&] {
        // Takes the lines between the last heading and the line now at lineStart. The line break
        // put between two parts keeps the last line of one from running into the first of the
        // next.
        QByteArray& lines = sections[section];
        if (!lines.isEmpty())
            lines += '\n';
        lines += ini.first(lineStart).sliced(sectionStart);
    };
    while (readLine(ini, position, lineStart, lineLength, equalsAt)) {
        const QByteArrayView line = ini.sliced(lineStart, lineLength);
        // Headings alone matter in this pass; the key lines are read later by readSection(). As
        // readLine() follows quotes, a "[" on a continued line is not taken for a heading.
        if (!line.startsWith('['))
            continue;
        keepSection();
        qsizetype close = line.indexOf(']');
        if (close < 0) {
            // Without a closing bracket the rest of the line is used as the name.
            whole = false;
            close = lineLength;
        }
        const QByteArrayView name = line.first(close).sliced(1).trimmed();
        section.clear();
        // The general section has an empty name, so its keys carry no prefix. "%General" is the
        // way to write a real section of that name, and the case it is written in is kept.
        if (name.compare("general", Qt::CaseInsensitive) != 0) {
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1));
            else
                appendUnescapedKey(name, section);
            section += u'/';
        }
        sectionStart = position;
    }
    // No heading follows the last section, so the end of the text stands in for one.
    lineStart = ini.size();
    keepSection();
    for (const auto& [name, lines] : sections)
        if (!readSection(name, lines, values))
            whole = false;
}

QString IniSettings::fullKey(QAnyStringView key) const
{
    return prefix + normalizedKey(key);
}

QVariant IniSettings::value(QAnyStringView key, const QVariant& fallback) const
{
    // The fallback is for a missing key only; a key stored with no value returns that.
    const auto found = values.find(fullKey(key));
    return found == values.end() ? fallback : found->second;
}

void IniSettings::setValue(QAnyStringView key, const QVariant& value)
{
    // This local hides the member `whole`, here and in remove().
    const QString whole = fullKey(key);
    if (whole.isEmpty())
        return;
    auto [place, added] = values.try_emplace(whole, value);
    // The types are compared too, because variants of different number types can be equal, such as
    // 1 and 1.0. Storing the same value again does not set `modified`.
    if (added || place->second.metaType() != value.metaType() || place->second != value) {
        place->second = value;
        modified = true;
    }
}

void IniSettings::remove(QAnyStringView key)
{
    QString whole = normalizedKey(key);
    // An empty key means the group that is open, and with no group open it means everything.
    whole = whole.isEmpty() ? group() : prefix + whole;
    for (auto it = values.begin(); it != values.end();) {
        // Asking for a "/" after the name keeps neighbours: removing "a" takes "a" and "a/b" but
        // leaves "ab".
        if (whole.isEmpty() || it->first == whole ||
            (it->first.startsWith(whole) && it->first.at(whole.size()) == u'/')) {
            it = values.erase(it);
            modified = true;
        } else {
            ++it;
        }
    }
}

bool IniSettings::contains(QAnyStringView key) const
{
    return values.count(fullKey(key)) != 0;
}

QStringList IniSettings::allKeys() const
{
    QStringList keys;
    // The keys are returned relative to the open group, in the map's order.
    for (const auto& [key, value] : values)
        if (key.startsWith(prefix))
            keys.append(key.mid(prefix.size()));
    return keys;
}

QStringList IniSettings::childKeys() const
{
    QStringList keys;
    for (const QString& key : allKeys())
        if (!key.contains(u'/'))
            keys.append(key);
    return keys;
}

QStringList IniSettings::childGroups() const
{
    QStringList names;
    for (const QString& key : allKeys()) {
        const qsizetype slash = key.indexOf(u'/');
        // Keys without a "/" lie directly in the group and name no subgroup.
        if (slash > 0)
            names.append(key.first(slash));
    }
    // The keys' order is not their groups' ("a.b/z" comes before "a/x").
    names.sort();
    // Drops only neighbouring duplicates, so it depends on the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void IniSettings::beginGroup(QAnyStringView name)
{
    const QString group = normalizedKey(name);
    // An empty name is recorded too, so that its endGroup() takes back this entry and not an outer
    // group.
    groups.append(group);
    if (!group.isEmpty())
        prefix += group + u'/';
}

void IniSettings::endGroup()
{
    if (groups.isEmpty())
        return;
    const QString group = groups.takeLast();
    // Removes the name and its "/": ending "b" takes "a/b/" back to "a/". An extra endGroup() does
    // nothing.
    if (!group.isEmpty())
        prefix.chop(group.size() + 1);
}

QString IniSettings::group() const
{
    return prefix.isEmpty() ? QString() : prefix.chopped(1);
}

QByteArray IniSettings::text() const
{
    // The keys by section, each in order: those outside any section in
    // "[General]" (a section of that name is written "[%General]").
    std::map<QString, std::map<QString, const QVariant*>> sections;
    // Only the first "/" splits off the section: "a/b/c" goes to section "a" as "b/c", written
    // "b\c". The pointers refer into `values`, which does not change during this call.
    for (const auto& [key, value] : values) {
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0)
            sections[QString()][key] = &value;
        else
            sections[key.first(slash)][key.sliced(slash + 1)] = &value;
    }
    QByteArray text;
    bool first = true;
    for (const auto& [name, keys] : sections) {
        // Puts a blank line between sections, but none before the first.
        if (!first)
            text += lineEnd;
        first = false;
        QByteArray heading;
        appendEscapedKey(name, heading);
        // Tested on the escaped name, which is empty just for the keys without a section.
        if (heading.isEmpty())
            heading = "General";
        else if (heading.compare("general", Qt::CaseInsensitive) == 0)
            heading = "%General";
        text += '[' + heading + ']' + lineEnd;
        for (const auto& [key, value] : keys) {
            appendEscapedKey(key, text);
            text += '=';
            appendEscapedValue(*value, text);
            text += lineEnd;
        }
    }
    return text;
}

} // namespace zoza
