#include "open_gp_archive.h"

#include "internal/gpif_tree.h"
#include "internal/gpx_container.h"
#include "internal/import_gpif.h"
#include "internal/zip_entry.h"

#include "load_stops.h"
#include "open_account.h"
#include "read_failure.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QtGui/private/qzipreader_p.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zoza::gp {

namespace {

std::uint32_t littleEndian(const QByteArray& bytes, qsizetype at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

// What an archive without a score is, judged by the record of its directory
// that ends every ZIP archive (followed at most by a comment of up to 65,535
// bytes). Without that record, or with one that runs past the end, the file
// was cut short. A record that reaches the end exactly but points at no
// directory just before it tells of bytes lost, added or repeated inside: the
// entries could not be listed, so nothing says the score is not there. Only
// an archive whose directory stands where its record says was listed whole
// and holds no score.
ReadFailureKind missingScoreKind(const QByteArray& input)
{
    constexpr qsizetype recordSize = 22;
    constexpr qsizetype directoryEndReach = recordSize + 65535;
    const QByteArray signature = QByteArrayLiteral("PK\x05\x06");
    const qsizetype earliest = std::max<qsizetype>(0, input.size() - directoryEndReach);
    bool recordSeen = false;
    for (qsizetype at = input.lastIndexOf(signature); at >= earliest;
         at = at > 0 ? input.lastIndexOf(signature, at - 1) : -1) {
        recordSeen = true;
        if (at + recordSize > input.size())
            continue;
        const qsizetype commentSize = littleEndian(input, at + 20, 2);
        if (at + recordSize + commentSize != input.size())
            continue;
        const std::uint32_t directorySize = littleEndian(input, at + 12, 4);
        const std::uint32_t directoryStart = littleEndian(input, at + 16, 4);
        const bool directoryFits = std::uint64_t(directoryStart) + directorySize == std::uint64_t(at);
        const bool directoryBegins =
            directorySize == 0 || input.mid(qsizetype(directoryStart), 4) == QByteArrayLiteral("PK\x01\x02");
        return directoryFits && directoryBegins ? ReadFailureKind::NotAScore : ReadFailureKind::Damaged;
    }
    if (!recordSeen)
        return ReadFailureKind::CutShort;
    // A record is there, but none that ends the file: cut inside the record
    // or its comment, or with bytes after it.
    const qsizetype last = input.lastIndexOf(signature);
    if (last + recordSize > input.size() ||
        last + recordSize + qsizetype(littleEndian(input, last + 20, 2)) > input.size())
        return ReadFailureKind::CutShort;
    return ReadFailureKind::Damaged;
}

bool isGpxContainer(const QByteArray& input)
{
    return input.startsWith("BCFS") || input.startsWith("BCFZ");
}

QByteArray gpifFromZip(const QByteArray& input)
{
    QBuffer buffer;
    buffer.setData(input);
    require(buffer.open(QIODevice::ReadOnly), "Could not read GP archive");
    QZipReader zip(&buffer);

    int selected = -1;
    const QList<QZipReader::FileInfo> entries = zip.fileInfoList();
    for (int i = 0; i < entries.size(); ++i) {
        const QZipReader::FileInfo& entry = entries.at(i);
        const bool matches =
            entry.filePath.compare(QLatin1String("Content/score.gpif"), Qt::CaseInsensitive) == 0 ||
            entry.filePath.compare(QLatin1String("score.gpif"), Qt::CaseInsensitive) == 0;
        if (!matches)
            continue;
        require(entry.isFile && entry.size >= 1 && entry.size <= maxScoreFileBytes,
                entry.size > maxScoreFileBytes ? ReadFailureKind::TooLarge : ReadFailureKind::Damaged,
                "GPIF score exceeds the import size limit");
        selected = i;
    }
    if (selected < 0) {
        // Only an archive listed whole can be said to hold no score; one cut
        // short or damaged could not even be listed.
        const ReadFailureKind kind = missingScoreKind(input);
        fail(kind, kind == ReadFailureKind::NotAScore ? "This GP archive does not contain score.gpif"
                                                      : "The directory of this GP archive could not be read");
    }

    // The unpacked XML is held until its tree is read; its size is known
    // before it is unpacked.
    if (const OpenAccount* account = currentOpenAccount())
        account->refuseAtLeast(entries.at(selected).size);

    // Qt's own fileData() grows its buffer for as long as the stream inflates;
    // the entry is read here so that it ends at its declared size.
    const std::optional<QByteArray> data = readZipEntry(input, selected);
    require(data && zip.status() == QZipReader::NoError && !data->isEmpty() &&
                data->size() == entries.at(selected).size,
            "The compressed GPIF score is damaged");
    return *data;
}

void failOnDocumentType(QXmlStreamReader::TokenType token)
{
    require(token != QXmlStreamReader::DTD && token != QXmlStreamReader::EntityReference,
            "GPIF document types are not supported");
}

bool isMarkupSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The most bytes of one run of white space that the XML reader gets (see
// SpaceRunLimit): twice gpifMaxTextLength + 1, as a line break of two bytes
// reads as one character.
constexpr qint64 keptSpaceRun = 2 * (gpifMaxTextLength + 1);

// The markup of GPIF bytes as far as the memory of reading them goes, read
// byte by byte before the XML reader sees them: the elements, their
// attributes, and the bytes of names, attribute values and texts that the
// tree keeps; and the longest token that the reader holds whole.
//
// The attributes of each start tag are counted too: the reader compares
// every attribute's name with those before it in its element, so an element
// of a hundred thousand attributes would keep it busy for minutes. The scan
// ends at the attribute past gpifMaxAttributes, and refused() says so.
class MarkupScan {
  public:
    void add(char byte)
    {
        const State was = state_;
        const char before = last_;
        const char beforeThat = secondLast_;
        secondLast_ = last_;
        last_ = byte;
        const bool space = isMarkupSpace(byte);
        switch (state_) {
        case State::Text:
            if (byte == '<') {
                state_ = State::Open;
                textGoesOn_ = false;
                spaces_ = 0;
            } else if (space) {
                spaces_ += textGoesOn_ ? 1 : 0;
            } else {
                // The white space around a text is not kept; inside it, it is.
                shape.textBytes += spaces_ + 1;
                spaces_ = 0;
                textGoesOn_ = true;
            }
            break;
        case State::Open:
            attributes_ = 0;
            state_ = byte == '!'   ? State::Bang
                     : byte == '?' ? State::Instruction
                     : byte == '/' ? State::Close
                     : byte == '>' ? State::Text
                                   : State::Tag;
            bang_.clear();
            if (state_ == State::Tag) {
                ++shape.elements;
                ++shape.textBytes;
            }
            break;
        case State::Tag:
            if (byte == '"' || byte == '\'') {
                quote_ = byte;
                state_ = State::Quoted;
            } else if (byte == '=') {
                ++shape.attributes;
                if (++attributes_ > gpifMaxAttributes)
                    state_ = State::Refused;
            } else if (byte == '>') {
                state_ = State::Text;
            } else {
                ++shape.textBytes; // names, of the element and its attributes
            }
            break;
        case State::Quoted:
            if (byte == quote_)
                state_ = State::Tag;
            else
                ++shape.textBytes;
            break;
        case State::Close:
            if (byte == '>')
                state_ = State::Text;
            break;
        case State::Bang: {
            static const std::string_view comment = "--";
            static const std::string_view cdata = "[CDATA[";
            bang_.push_back(byte);
            if (bang_ == comment || bang_ == cdata) {
                state_ = bang_ == comment ? State::Comment : State::CData;
                // The dashes that open a comment do not close it.
                last_ = secondLast_ = 0;
            } else if (!comment.starts_with(bang_) && !cdata.starts_with(bang_))
                state_ = State::Declaration;
            break;
        }
        case State::Comment:
            if (byte == '>' && before == '-' && beforeThat == '-')
                state_ = State::Text;
            break;
        case State::CData:
            if (byte == '>' && before == ']' && beforeThat == ']')
                state_ = State::Text;
            else
                ++shape.textBytes;
            break;
        case State::Instruction:
            if (byte == '>' && before == '?')
                state_ = State::Text;
            break;
        case State::Declaration:
        case State::Refused:
            break;
        }

        // A token is what stands between the start and the end of markup:
        // a text, or a tag, comment, CDATA section or processing
        // instruction. The reader holds it as UTF-16: a byte that begins a
        // character is a code unit, one that begins a character of four
        // bytes a second.
        spaceRun_ = space ? spaceRun_ + 1 : 0;
        if (spaceRun_ <= keptSpaceRun) {
            const auto unit = static_cast<std::uint8_t>(byte);
            tokenUnits_ += ((unit & 0xc0) != 0x80 ? 1 : 0) + ((unit & 0xf8) == 0xf0 ? 1 : 0);
            shape.longestToken = std::max(shape.longestToken, tokenUnits_);
        }
        if (state_ != was && (state_ == State::Open || state_ == State::Text))
            tokenUnits_ = 0;
    }

    bool refused() const { return state_ == State::Refused; }

    GpifMarkupShape shape;

  private:
    // Where the bytes stand in the markup, as far as counting needs: an '='
    // outside quotes in a start tag begins an attribute's value. After a
    // document type declaration nothing is counted (it is refused).
    enum class State {
        Text,
        Open,
        Tag,
        Quoted,
        Close,
        Bang,
        Comment,
        CData,
        Instruction,
        Declaration,
        Refused
    };

    State state_ = State::Text;
    int attributes_ = 0;
    char quote_ = 0;
    char last_ = 0;
    char secondLast_ = 0;
    bool textGoesOn_ = false;
    std::uint64_t spaces_ = 0;
    std::string bang_;
    std::uint64_t tokenUnits_ = 0;
    qint64 spaceRun_ = 0;
};

// The encoding of GPIF markup written in UTF-16 or UTF-32, as its byte order
// mark or the zero bytes beside its first '<' show; nothing for UTF-8.
std::optional<QStringConverter::Encoding> wideEncoding(const QByteArray& gpif)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(gpif, u'<');
    if (!encoding || *encoding == QStringConverter::Utf8)
        return std::nullopt;
    return encoding;
}

// Leaves blank, in markup written in UTF-16 or UTF-32, the encoding that its
// declaration names: the XML reader gets the markup as UTF-8 and must not
// decode it by that name. The declaration ends at the first "?>"; its
// encoding is a name between quotes after "encoding". Every character of
// these is one code unit, so they are found and overwritten in the markup's
// own encoding, without decoding it.
void blankDeclaredEncoding(QByteArray& gpif, QStringConverter::Encoding encoding)
{
    const qsizetype width =
        encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE ? 4 : 2;
    const bool bigEndian = encoding == QStringConverter::Utf16BE || encoding == QStringConverter::Utf32BE;
    const qsizetype units = gpif.size() / width;
    const auto byteOf = [&](qsizetype unit, qsizetype significance) {
        return unit * width + (bigEndian ? width - 1 - significance : significance);
    };
    const auto unitAt = [&](qsizetype unit) {
        char32_t value = 0;
        for (qsizetype b = width - 1; b >= 0; --b)
            value = (value << 8) | std::uint8_t(gpif[byteOf(unit, b)]);
        return value;
    };
    // Where the text first stands whole between `from` and `to`, or -1.
    const auto find = [&](std::u32string_view text, qsizetype from, qsizetype to) -> qsizetype {
        const qsizetype length = qsizetype(text.size());
        for (qsizetype at = from; at + length <= to; ++at) {
            if ((at & 0xfffff) == 0)
                loads::safePoint();
            qsizetype matched = 0;
            while (matched < length && unitAt(at + matched) == text[std::size_t(matched)])
                ++matched;
            if (matched == length)
                return at;
        }
        return -1;
    };

    const qsizetype first = units > 0 && unitAt(0) == 0xfeff ? 1 : 0; // a byte order mark
    if (find(U"<?xml", first, std::min(units, first + 5)) != first)
        return;
    const qsizetype end = find(U"?>", first, units);
    const qsizetype name = end > 0 ? find(U"encoding", first, end) : -1;
    if (name < 0)
        return;
    qsizetype quote = name;
    while (quote < end && unitAt(quote) != U'"' && unitAt(quote) != U'\'')
        ++quote;
    if (quote == end)
        return;
    const char32_t mark = unitAt(quote);
    const qsizetype close = find(std::u32string_view(&mark, 1), quote + 1, end);
    if (close < 0)
        return;
    for (qsizetype unit = name; unit <= close; ++unit)
        for (qsizetype b = 0; b < width; ++b)
            gpif[byteOf(unit, b)] = b == 0 ? ' ' : '\0';
}

// GPIF markup as UTF-8, read a piece at a time: markup in UTF-8 as it is,
// markup in UTF-16 or UTF-32 made UTF-8 as it is read. The markup is counted
// byte by byte and knows the characters of markup only as single bytes, as
// UTF-8 writes them. It is never made UTF-8 whole: the markup is held until
// its tree is read, and a whole copy beside it would take half as much again
// as the markup, or more, that nothing counted.
class Utf8Markup final : public QIODevice {
  public:
    Utf8Markup(const QByteArray& gpif, std::optional<QStringConverter::Encoding> encoding) : gpif_(gpif)
    {
        if (encoding) {
            decode_.emplace(*encoding);
            encode_.emplace(QStringConverter::Utf8);
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // Whether a character read so far was not written as its encoding has it.
    bool badlyEncoded() const { return decode_ && (decode_->hasError() || encode_->hasError()); }

  protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        constexpr qsizetype pieceBytes = 1 << 20;
        if (!decode_) {
            const qint64 size = std::min<qint64>(maxSize, gpif_.size() - from_);
            if (size <= 0)
                return -1;
            std::memcpy(data, gpif_.constData() + from_, std::size_t(size));
            from_ += size;
            return size;
        }
        while (at_ == piece_.size()) {
            if (from_ == gpif_.size())
                return -1;
            // The reader calls in here: an open past its limits ends the
            // bytes, and the reader's caller stops it.
            loads::freeingPoint();
            if (openAccountPassed())
                return -1;
            const qsizetype size = std::min(pieceBytes, gpif_.size() - from_);
            const QString text = (*decode_)(QByteArrayView(gpif_).sliced(from_, size));
            piece_ = (*encode_)(text);
            from_ += size;
            at_ = 0;
        }
        const qint64 size = std::min<qint64>(maxSize, piece_.size() - at_);
        std::memcpy(data, piece_.constData() + at_, std::size_t(size));
        at_ += size;
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    const QByteArray& gpif_;
    std::optional<QStringDecoder> decode_;
    std::optional<QStringEncoder> encode_;
    qsizetype from_ = 0; // in the markup as written
    QByteArray piece_;   // made UTF-8, and how much of it was read
    qsizetype at_ = 0;
};

// The shape of the whole markup, and where the XML reader must stop: at the
// attribute past gpifMaxAttributes, or at the end (-1).
struct ScannedMarkup {
    GpifMarkupShape shape;
    qint64 end = -1;
};

ScannedMarkup scanMarkup(QIODevice& utf8)
{
    MarkupScan scan;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 from = 0;;) {
        loads::safePoint();
        const qint64 size = utf8.read(piece.data(), piece.size());
        if (size <= 0)
            return {scan.shape, -1};
        for (qint64 i = 0; i < size; ++i) {
            scan.add(piece[qsizetype(i)]);
            if (scan.refused())
                return {scan.shape, from + i};
        }
        from += size;
    }
}

// The GPIF bytes as the XML reader gets them, up to `end` (-1: all), with
// every run of white-space bytes cut after keptSpaceRun of them. The reader
// holds a whole text, comment or attribute value while it reads it, at twice
// its length and more while it grows: a few kilobytes of compressed spaces
// would take gigabytes. The tree does not change: white space around a text
// is not kept, a run that long inside a text or an attribute value makes it
// too long to keep either way, and elsewhere (between attributes, in
// comments) white space means nothing. When `end` comes before the last
// byte, the bytes end there and cutShort() says so.
//
// The reader asks for the bytes a few kilobytes at a time, also while it
// reads one token: each time is a safe point of the load, so that the end of
// the program does not wait for a comment or text of a hundred megabytes.
class SpaceRunLimit final : public QIODevice {
  public:
    SpaceRunLimit(QIODevice& source, qint64 end) : source_(source), end_(end) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool cutShort() const { return end_ >= 0 && read_ >= end_; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        while (true) {
            // As in Utf8Markup: the reader calls in here.
            loads::freeingPoint();
            if (openAccountPassed())
                return -1;
            const qint64 got = source_.read(data, end_ < 0 ? maxSize : std::min(maxSize, end_ - read_));
            if (got <= 0)
                return -1;
            read_ += got;
            qint64 kept = 0;
            for (qint64 i = 0; i < got; ++i) {
                const char byte = data[i];
                run_ = isMarkupSpace(byte) ? run_ + 1 : 0;
                if (run_ <= keptSpaceRun)
                    data[kept++] = byte;
            }
            if (kept > 0)
                return kept;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QIODevice& source_;
    const qint64 end_;
    qint64 read_ = 0;
    qint64 run_ = 0;
};

// The root element of the XML, read into a tree.
GpifNode readGpifRoot(QByteArray gpif)
{
    const std::optional<QStringConverter::Encoding> encoding = wideEncoding(gpif);
    if (encoding)
        blankDeclaredEncoding(gpif, *encoding);
    ScannedMarkup markup;
    {
        Utf8Markup utf8(gpif, encoding);
        markup = scanMarkup(utf8);
        loads::safePoint();
        require(!utf8.badlyEncoded(), "Invalid GPIF XML: incorrectly encoded text");
    }
    // The tree is built beside the XML, held already.
    if (const OpenAccount* account = currentOpenAccount())
        account->refuseAtLeast(gpifReadingLeastBytes(markup.shape));
    std::uint64_t elementsLeft = markup.shape.elements + markup.shape.attributes;

    // Read from a device, the reader decodes the text piece by piece; given
    // the bytes, it would keep all of them decoded beside them.
    Utf8Markup utf8(gpif, encoding);
    SpaceRunLimit limited(utf8, markup.end);
    QXmlStreamReader reader(&limited);
    GpifNode root;
    bool haveRoot = false;
    const char* const tooManyAttributes = "GPIF XML exceeds its structural limits";
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            require(!haveRoot, "Multiple GPIF roots");
            root = readGpifElement(reader, 0, elementsLeft);
            haveRoot = true;
            continue;
        }
        require(!limited.cutShort(), ReadFailureKind::TooLarge, tooManyAttributes);
        // The reader refuses a second top-level element itself, but has read
        // its name by then: that tells it apart from other trailing content.
        require(!(token == QXmlStreamReader::Invalid && haveRoot && !reader.name().isEmpty()),
                "Multiple GPIF roots");
        failOnDocumentType(token);
    }
    // Bytes ended early by an open past its limits stop it here.
    loads::safePoint();
    require(!limited.cutShort(), ReadFailureKind::TooLarge, tooManyAttributes);
    require(!reader.hasError(), "Invalid GPIF XML: " + reader.errorString().toStdString());
    require(root.name == QLatin1String("GPIF"), ReadFailureKind::NotAScore,
            "The GP archive does not contain a GPIF score");
    return root;
}

// The SHA-256 digest of the input in hexadecimal, taken a few megabytes at a
// time with a safe point of the load between: a file of a hundred megabytes
// takes the better part of a second.
std::string sha256Hex(const QByteArray& input)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qsizetype stretch = 4 << 20;
    for (qsizetype from = 0; from < input.size(); from += stretch) {
        loads::safePoint();
        hash.addData(QByteArrayView(input).sliced(from, std::min(stretch, input.size() - from)));
    }
    return hash.result().toHex().toStdString();
}

// A container of the sixth generation without a version reads as version 6.
void defaultGpxVersion(GpifNode& root)
{
    for (GpifNode& child : root.children) {
        if (child.name == QLatin1String("GPVersion")) {
            if (child.text.trimmed().isEmpty())
                child.text = QStringLiteral("6");
            return;
        }
    }
    GpifNode version;
    version.name = QStringLiteral("GPVersion");
    version.text = QStringLiteral("6");
    root.children.push_back(std::move(version));
}

zoza::Json readArchive(const QByteArray& input)
{
    GpifDocument document;
    const bool gpx = isGpxContainer(input);
    // The container's image goes once the score is taken from it.
    QByteArray gpif = gpx ? gpx::extractScoreGpif(input) : gpifFromZip(input);
    // Handed over: the unpacked XML, as large as all the texts of the tree,
    // is not kept beside the score built from it.
    document.root = readGpifRoot(std::move(gpif));
    const QString version = document.root.child(QStringLiteral("GPVersion")).trimmed();
    if (version.isEmpty() && gpx)
        defaultGpxVersion(document.root);
    const QString effectiveVersion = document.root.child(QStringLiteral("GPVersion")).trimmed();
    document.isGp8 = toIntOr(effectiveVersion.section(QLatin1Char('.'), 0, 0), 0) > 7;
    document.buildIndex();

    zoza::Json score = importGpif(document);
    score["sourceSha256"] = sha256Hex(input);
    return score;
}

} // namespace

zoza::Json openGpArchive(const QByteArray& input)
{
    return readUnderAccount(input.size(), [&input] {
        return readWithKind([] { return ReadFailureKind::Damaged; }, [&input] { return readArchive(input); });
    });
}

} // namespace zoza::gp
