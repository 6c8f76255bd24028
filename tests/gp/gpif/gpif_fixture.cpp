/*
 * Builds the input of the GPIF tests in memory and runs it through the import. A Gpif gathers XML
 * elements as text, each under an id equal to its place in its list, and xml() joins them into one
 * document that import() zips and opens as an archive. Tests that need the parsed document use
 * loadDocument instead. The other builders write zip archives and BCFS and BCFZ images byte by
 * byte, and let a caller declare sizes or endings that differ from the real data.
 */
#include "gpif_fixture.h"

#include "internal/import_gpif.h"
#include "open_gp_archive.h"

#include <QXmlStreamReader>

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace fixture {

namespace {

// Low byte first, as the zip and BCFS fields need. Bits above the lower 16 are dropped.
void put16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Overwrites four bytes that must already exist, low byte first; it does not extend the array.
void set32(QByteArray& out, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xff);
}

QString joinIds(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(' '));
}

} // namespace

QByteArray deflateRaw(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits give a bare deflate stream without the zlib header and checksum, which
    // is what zip method 8 holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Its worst-case size leaves room for the whole
    // output, so a single call with Z_FINISH is enough.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Writes a local header and payload for each item while collecting the central directory on the
// side, since that must follow all the items and needs their offsets.
QByteArray zipArchive(const QList<ZipItem>& items)
{
    QByteArray out;
    QByteArray central;
    for (const ZipItem& item : items) {
        // Non-empty rawData is stored as it stands, but the checksum, the default size and the
        // method still come from the other fields. A test can thus make an entry whose payload
        // does not match its headers.
        const QByteArray payload = !item.rawData.isEmpty() ? item.rawData
                                   : item.deflate          ? deflateRaw(item.data)
                                                           : item.data;
        const std::uint32_t crc = std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(item.data.constData()), uInt(item.data.size())));
        // A declared size of 0 counts as given; only a negative one means the real size.
        const std::uint32_t size = item.declaredSize >= 0 ? std::uint32_t(item.declaredSize)
                                                          : std::uint32_t(item.data.size());
        const std::uint32_t method = item.deflate ? 8 : 0;
        // Taken before the header is appended, because the central directory must point at the
        // start of the local header.
        const std::uint32_t offset = std::uint32_t(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        // Time and date are constants, so the output does not depend on the clock.
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, std::uint32_t(payload.size()));
        put32(out, size);
        put16(out, std::uint32_t(item.name.size()));
        put16(out, 0);
        out.append(item.name);
        out.append(payload);

        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20); // made on a Unix host
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, std::uint32_t(payload.size()));
        put32(central, size);
        put16(central, std::uint32_t(item.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // For a Unix host the upper 16 bits hold the file mode, in octal: a directory with 755 or
        // a regular file with 644.
        put32(central, (item.directory ? 0040755u : 0100644u) << 16);
        put32(central, offset);
        central.append(item.name);
    }
    // Noted before the directory is appended, as the end record gives the offset of its start.
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(items.size()));
    put16(out, std::uint32_t(items.size()));
    put32(out, std::uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// Layout: name from byte 4, size at 140, sector numbers of four bytes from 148 to the end. That
// leaves room for (4096 - 148) / 4 = 987 numbers, and the caller must not pass more. A zero number
// ends the list.
QByteArray entrySector(const QByteArray& name, std::uint32_t size, const QList<std::uint32_t>& sectors,
                       bool terminate)
{
    QByteArray sector(4096, '\0');
    set32(sector, 0, 2);
    // Stops at 127 bytes, so a zero from the initial fill always follows the name.
    for (int i = 0; i < name.size() && i < 127; ++i)
        sector[4 + i] = name[i];
    set32(sector, 140, size);
    int at = 148;
    for (std::uint32_t s : sectors) {
        set32(sector, at, s);
        at += 4;
    }
    if (!terminate) // fill every remaining slot so no zero ends the list
        for (; at + 4 <= 4096; at += 4)
            set32(sector, at, sectors.isEmpty() ? 1 : sectors.last());
    return sector;
}

// Cuts or pads to one full sector. The padding is not part of the file; the size in the entry
// sector tells where the data ends.
QByteArray dataSector(const QByteArray& bytes)
{
    QByteArray sector = bytes.left(4096);
    sector.append(QByteArray(4096 - sector.size(), '\0'));
    return sector;
}

// A blank sector 0 follows the magic, so the first sector passed in has number 1, and sector n
// starts at byte 4 + 4096 * n.
QByteArray bcfsImage(const QList<QByteArray>& sectors)
{
    QByteArray image("BCFS");
    image.append(QByteArray(4096, '\0'));
    for (const QByteArray& s : sectors)
        image.append(s);
    return image;
}

QByteArray bcfsWithFiles(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QList<QByteArray> sectors;
    for (const auto& [name, data] : files) {
        // Numbers count from 1 because of the blank sector 0. If the first file has 5000 bytes,
        // its entry is sector 1, its data takes (5000 + 4095) / 4096 = 2 sectors, 2 and 3, and the
        // next entry is sector 4. An empty file gets an entry and no data.
        const int entryIndex = int(sectors.size()) + 1;
        const int dataCount = int((data.size() + 4095) / 4096);
        QList<std::uint32_t> numbers;
        for (int i = 0; i < dataCount; ++i)
            numbers << std::uint32_t(entryIndex + 1 + i);
        sectors << entrySector(name, std::uint32_t(data.size()), numbers);
        for (int i = 0; i < dataCount; ++i)
            sectors << dataSector(data.mid(i * 4096, 4096));
    }
    return bcfsImage(sectors);
}

// Fills each byte from its highest bit down. used_ counts the bits taken in the last byte; at 8 a
// new zero byte is added, so bits never written stay 0.
void BitWriter::bit(int value)
{
    if (used_ == 8) {
        bytes_.append('\0');
        used_ = 0;
    }
    if (value)
        bytes_[bytes_.size() - 1] = char(bytes_[bytes_.size() - 1] | (0x80 >> used_));
    ++used_;
}

// The two orders differ for most values: 2 in four bits is 0010 here and 0100 with lowFirst.
void BitWriter::highFirst(std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bit((value >> i) & 1);
}

void BitWriter::lowFirst(std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bit((value >> i) & 1);
}

// The count has two bits, so a run holds at most three bytes.
void BitWriter::literal(const QByteArray& bytes)
{
    bit(0);
    lowFirst(std::uint32_t(bytes.size()), 2);
    for (char c : bytes)
        highFirst(std::uint8_t(c), 8);
}

// The word size has four bits, so it is at most 15, and both offset and length must be below 2 to
// the power of wordSize.
void BitWriter::reference(int wordSize, std::uint32_t offset, std::uint32_t length)
{
    bit(1);
    highFirst(std::uint32_t(wordSize), 4);
    lowFirst(offset, wordSize);
    lowFirst(length, wordSize);
}

QByteArray BitWriter::bytes() const { return bytes_; }

QByteArray bcfzHeader(std::uint32_t declaredSize)
{
    QByteArray out("BCFZ");
    put32(out, declaredSize);
    return out;
}

// The header declares the size of the image, whatever streamEnd is. A positive streamEnd makes the
// stream run that many bytes past it, and a negative one makes it stop short.
QByteArray bcfzPack(const QByteArray& image, int streamEnd)
{
    BitWriter bits;
    const QByteArray source = streamEnd > 0 ? image + '\0' : image;
    const int end = int(image.size()) + streamEnd;
    // Past the image, the last two bytes go in a literal run.
    const int referenceEnd = streamEnd > 0 ? end - 2 : end;
    int i = 0;
    while (i < end) {
        // Longest earlier match within a small window; a reference never
        // reaches past its own start, so length <= offset.
        int bestLength = 0;
        int bestOffset = 0;
        for (int offset = 1; offset <= 2048 && offset <= i; ++offset) {
            int length = 0;
            while (length < offset && i + length < referenceEnd && length < 4000
                   && source[i - offset + length] == source[i + length])
                ++length;
            // Only a longer match replaces the best, so among equal lengths the nearest wins.
            if (length > bestLength) {
                bestLength = length;
                bestOffset = offset;
            }
        }
        // Three bytes cost 27 bits as a literal run, while a reference at offset 2048 needs 12-bit
        // words and so 1 + 4 + 24 = 29 bits. From four bytes on, a reference is shorter.
        if (bestLength >= 4) {
            // Finds the smallest word that holds both numbers: for offset 9 and length 5 it is 4
            // bits, as 8 is not above 9 but 16 is.
            int wordSize = 1;
            while ((1 << wordSize) <= std::max(bestLength, bestOffset))
                ++wordSize;
            bits.reference(wordSize, std::uint32_t(bestOffset), std::uint32_t(bestLength));
            i += bestLength;
        } else {
            const int count = std::min(3, end - i);
            bits.literal(source.mid(i, count));
            i += count;
        }
    }
    return bcfzHeader(std::uint32_t(image.size())) + bits.bytes();
}

int Gpif::rhythm(const QString& noteValue, const QString& extra)
{
    // The id is the length of the list before the append, the same number that is returned.
    // Passing both texts to one arg() call keeps a percent sign in the first from being taken for
    // a place marker.
    rhythms << QStringLiteral("<Rhythm id=\"%1\"><NoteValue>%2</NoteValue>%3</Rhythm>")
                   .arg(rhythms.size())
                   .arg(noteValue, extra);
    return int(rhythms.size()) - 1;
}

int Gpif::note(const QString& inner)
{
    notes << QStringLiteral("<Note id=\"%1\">%2</Note>").arg(notes.size()).arg(inner);
    return int(notes.size()) - 1;
}

int Gpif::beat(int rhythmId, const QList<int>& noteIds, const QString& extra)
{
    beats << QStringLiteral("<Beat id=\"%1\"><Rhythm ref=\"%2\"/><Notes>%3</Notes>%4</Beat>")
                 .arg(beats.size())
                 .arg(rhythmId)
                 .arg(joinIds(noteIds), extra);
    return int(beats.size()) - 1;
}

int Gpif::voice(const QList<int>& beatIds)
{
    voices << QStringLiteral("<Voice id=\"%1\"><Beats>%2</Beats></Voice>").arg(voices.size()).arg(joinIds(beatIds));
    return int(voices.size()) - 1;
}

// The place of an id is the place of the voice, so an absent voice is passed as -1.
int Gpif::bar(const QList<int>& voiceIds, const QString& extra)
{
    bars << QStringLiteral("<Bar id=\"%1\"><Voices>%2</Voices>%3</Bar>").arg(bars.size()).arg(joinIds(voiceIds), extra);
    return int(bars.size()) - 1;
}

void Gpif::masterBar(const QList<int>& barIds, const QString& extra)
{
    // The default 4/4 gives way to a Time element in extra, so that a master bar never gets both.
    const QString time = !defaultTime || extra.contains(QLatin1String("<Time>")) ? QString()
                                                                                 : QStringLiteral("<Time>4/4</Time>");
    masterBars << QStringLiteral("<MasterBar>%1<Bars>%2</Bars>%3</MasterBar>").arg(time, joinIds(barIds), extra);
}

int Gpif::track(const QString& inner)
{
    tracks << QStringLiteral("<Track id=\"%1\">%2</Track>").arg(tracks.size()).arg(inner);
    return int(tracks.size()) - 1;
}

QByteArray Gpif::xml() const
{
    QString ids = trackIdList;
    // Unless the test sets its own list, the tracks are named in the order they were added.
    if (ids.isEmpty()) {
        QStringList all;
        for (int i = 0; i < tracks.size(); ++i)
            all << QString::number(i);
        ids = all.join(QLatin1Char(' '));
    }
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GPIF>\n");
    // A null version leaves the element out, while an empty one still writes it.
    if (!version.isNull())
        out += QStringLiteral("<GPVersion>%1</GPVersion>\n").arg(version);
    out += QStringLiteral("<Score>%1</Score>\n").arg(score);
    out += QStringLiteral("<MasterTrack><Tracks>%1</Tracks>%2</MasterTrack>\n").arg(ids, masterTrackExtra);
    auto container = [&](const char* name, const QStringList& items) {
        out += QStringLiteral("<%1>\n%2\n</%1>\n").arg(QLatin1String(name), items.join(QLatin1Char('\n')));
    };
    container("Tracks", tracks);
    container("MasterBars", masterBars);
    container("Bars", bars);
    container("Voices", voices);
    container("Beats", beats);
    container("Notes", notes);
    container("Rhythms", rhythms);
    out += QStringLiteral("</GPIF>\n");
    return out.toUtf8();
}

// String 0 is the lowest. The fret may be negative, which asks for a pitch below the open string.
QString fretNote(int string, int fret, const QString& moreProperties, const QString& extra)
{
    return QStringLiteral("<Properties><Property name=\"String\"><String>%1</String></Property>"
                          "<Property name=\"Fret\"><Fret>%2</Fret></Property>%3</Properties>%4")
        .arg(string)
        .arg(fret)
        .arg(moreProperties, extra);
}

// The pitches run from the lowest string up. extra lands beside the Properties element, where
// staves or mixer settings belong.
QString guitarTrack(const QString& name, const QString& extra, const QString& pitches, const QString& properties)
{
    return QStringLiteral("<Name>%1</Name><MidiConnection><Port>0</Port><PrimaryChannel>0</PrimaryChannel>"
                          "<SecondaryChannel>1</SecondaryChannel></MidiConnection>"
                          "<Properties><Property name=\"Tuning\"><Pitches>%2</Pitches></Property>%3</Properties>%4")
        .arg(name, pitches, properties, extra);
}

QString drumTrack(const QString& name, const QString& extra)
{
    return QStringLiteral("<Name>%1</Name><MidiConnection table=\"Percussion\"><PrimaryChannel>9</PrimaryChannel>"
                          "</MidiConnection>%2")
        .arg(name, extra);
}

QByteArray zipOf(const QByteArray& xml)
{
    return zipArchive({ZipItem{"Content/score.gpif", xml, true}});
}

json import(const QByteArray& xml) { return zoza::gp::openGpArchive(zipOf(xml)); }
json import(const Gpif& gpif) { return import(gpif.xml()); }

// Returns an empty string when the import succeeds. Exceptions not derived from std::runtime_error
// pass through and fail the test.
std::string importError(const QByteArray& xml)
{
    try {
        import(xml);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

std::string importError(const Gpif& gpif) { return importError(gpif.xml()); }

// Works on the caller's document, whose state can be read afterwards even if the import threw.
std::string importError(zoza::gp::GpifDocument& document)
{
    try {
        zoza::gp::importGpif(document);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

// The reference points into score, so score must outlive it; do not pass the result of import()
// directly. A missing key or index throws.
const json& beatsOf(const json& score, int track, int measure, int voice)
{
    return score.at("song").at("tracks").at(track).at("measures").at(measure).at("voices").at(voice).at("beats");
}

json importBeats(Gpif& g, const QList<int>& beats, const QString& trackExtra)
{
    g.track(guitarTrack(QStringLiteral("Guitar"), trackExtra));
    g.masterBar({g.bar({g.voice(beats)})});
    return import(g);
}

void loadDocument(zoza::gp::GpifDocument& document, const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    // Moves past the XML declaration to the root's start tag, where readGpifElement takes over.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    document.root = zoza::gp::readGpifElement(reader, 0, unbounded);
    // The index is built from root, so root has to be set first.
    document.buildIndex();
}

QByteArray minimalXml(const QString& masterBarExtra, const QString& rootExtra)
{
    Gpif g;
    g.track(guitarTrack(QStringLiteral("Guitar")));
    const int rest = g.beat(g.rhythm(QStringLiteral("Whole")), {});
    // One whole rest in the first of four voice places.
    g.masterBar({g.bar({g.voice({rest}), -1, -1, -1})}, masterBarExtra);
    QByteArray xml = g.xml();
    // Puts the extra text just before the closing root tag, as the last children of the root.
    if (!rootExtra.isEmpty())
        xml.replace("</GPIF>", rootExtra.toUtf8() + "</GPIF>");
    return xml;
}

} // namespace fixture
