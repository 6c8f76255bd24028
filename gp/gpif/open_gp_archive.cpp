#include "open_gp_archive.h"

#include "internal/gpif_tree.h"
#include "internal/gpx_container.h"
#include "internal/import_gpif.h"
#include "internal/zip_entry.h"

#include "read_failure.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <QtGui/private/qzipreader_p.h>

#include <optional>

namespace zoza::gp {

namespace {

// A ZIP archive ends with the record of its directory, followed at most by a
// comment of up to 65,535 bytes.
bool hasArchiveDirectory(const QByteArray& input)
{
    constexpr qsizetype directoryEndReach = 22 + 65535;
    return input.right(directoryEndReach).contains(QByteArrayLiteral("PK\x05\x06"));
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
    // Without the directory that ends every ZIP archive, the entries were
    // never listed: the file was cut short, not made without a score.
    require(selected >= 0,
            hasArchiveDirectory(input) ? ReadFailureKind::NotAScore : ReadFailureKind::CutShort,
            "This GP archive does not contain score.gpif");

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

// The GPIF bytes as the XML reader gets them, with every run of white-space
// bytes cut after twice gpifMaxTextLength + 1 of them (a line break of two
// bytes reads as one character). The reader holds a whole text, comment or
// attribute value while it reads it, at twice its length and more while it
// grows: a few kilobytes of compressed spaces would take gigabytes. The tree
// does not change: white space around a text is not kept, a run that long
// inside a text or an attribute value makes it too long to keep either way,
// and elsewhere (between attributes, in comments) white space means nothing.
class SpaceRunLimit final : public QIODevice {
  public:
    explicit SpaceRunLimit(QIODevice& source) : source_(source) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        while (true) {
            const qint64 got = source_.read(data, maxSize);
            if (got <= 0)
                return -1;
            qint64 kept = 0;
            for (qint64 i = 0; i < got; ++i) {
                const char byte = data[i];
                const bool space = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
                run_ = space ? run_ + 1 : 0;
                if (run_ <= 2 * (gpifMaxTextLength + 1))
                    data[kept++] = byte;
            }
            if (kept > 0)
                return kept;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QIODevice& source_;
    qint64 run_ = 0;
};

GpifNode readGpifRoot(QByteArray gpif)
{
    // Read from a device, the reader decodes the text piece by piece; given
    // the bytes, it would keep all of them decoded beside them.
    QBuffer bytes(&gpif);
    bytes.open(QIODevice::ReadOnly);
    SpaceRunLimit limited(bytes);
    QXmlStreamReader reader(&limited);
    std::uint64_t elementCounter = 0;
    GpifNode root;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            require(!haveRoot, "Multiple GPIF roots");
            root = readGpifElement(reader, 0, elementCounter);
            haveRoot = true;
            continue;
        }
        // The reader refuses a second top-level element itself, but has read
        // its name by then: that tells it apart from other trailing content.
        require(!(token == QXmlStreamReader::Invalid && haveRoot && !reader.name().isEmpty()),
                "Multiple GPIF roots");
        failOnDocumentType(token);
    }
    require(!reader.hasError(), "Invalid GPIF XML: " + reader.errorString().toStdString());
    require(root.name == QLatin1String("GPIF"), ReadFailureKind::NotAScore,
            "The GP archive does not contain a GPIF score");
    return root;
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
    const bool gpx = isGpxContainer(input);
    const QByteArray gpif = gpx ? gpx::extractScoreGpif(input) : gpifFromZip(input);

    GpifDocument document;
    document.root = readGpifRoot(gpif);
    const QString version = document.root.child(QStringLiteral("GPVersion")).trimmed();
    if (version.isEmpty() && gpx)
        defaultGpxVersion(document.root);
    const QString effectiveVersion = document.root.child(QStringLiteral("GPVersion")).trimmed();
    document.isGp8 = toIntOr(effectiveVersion.section(QLatin1Char('.'), 0, 0), 0) > 7;
    document.buildIndex();

    zoza::Json score = importGpif(document);
    score["sourceSha256"] = QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex().toStdString();
    return score;
}

} // namespace

zoza::Json openGpArchive(const QByteArray& input)
{
    return readWithKind([] { return ReadFailureKind::Damaged; }, [&input] { return readArchive(input); });
}

} // namespace zoza::gp
