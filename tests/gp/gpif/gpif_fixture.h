#pragma once

// Test-only writers of our own fixture files: GPIF XML from a minimal template,
// ZIP archives with every field under the test's control, and the sector
// container, plain or packed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "zoza_json.h"

#include "internal/gpif_tree.h"

#include <cstdint>
#include <utility>

namespace fixture {

using json = zoza::Json;

// ---- ZIP archives ---------------------------------------------------------

struct ZipItem
{
    ZipItem(QByteArray entryName, QByteArray entryData, bool deflated = false)
        : name(std::move(entryName)), data(std::move(entryData)), deflate(deflated)
    {
    }

    QByteArray name;
    QByteArray data;
    bool deflate = false;
    bool directory = false;
    // When not negative, written as the uncompressed size instead of the true one.
    std::int64_t declaredSize = -1;
    // When not empty, written as the compressed data instead of the real stream.
    QByteArray rawData;
};

QByteArray zipArchive(const QList<ZipItem>& items);
QByteArray deflateRaw(const QByteArray& data);

// ---- Sector container -----------------------------------------------------

// One 4,096-byte sector holding a file entry.
QByteArray entrySector(const QByteArray& name, std::uint32_t size, const QList<std::uint32_t>& sectors,
                       bool terminate = true);
// One data sector holding the bytes (padded with zeros).
QByteArray dataSector(const QByteArray& bytes);
// "BCFS" followed by sector 0 (zeros) and the given sectors (numbered from 1).
QByteArray bcfsImage(const QList<QByteArray>& sectors);
// A whole plain container holding these files, each entry followed by its data.
QByteArray bcfsWithFiles(const QList<QPair<QByteArray, QByteArray>>& files);

// Packs an image ("BCFS" ...) into "BCFZ" with literal runs and back-references;
// the header declares the image's size. As real packers do, the stream may end
// one byte short of it (streamEnd -1) or run one byte past it (streamEnd +1: a
// zero byte after the image, in a final literal run).
QByteArray bcfzPack(const QByteArray& image, int streamEnd = 0);

// Writes bit fields for hand-made streams.
class BitWriter
{
public:
    void bit(int value);
    void highFirst(std::uint32_t value, int count);
    void lowFirst(std::uint32_t value, int count);
    void literal(const QByteArray& bytes); // one run of at most three bytes
    void reference(int wordSize, std::uint32_t offset, std::uint32_t length);
    QByteArray bytes() const;

private:
    QByteArray bytes_;
    int used_ = 8;
};

QByteArray bcfzHeader(std::uint32_t declaredSize);

// ---- GPIF XML -------------------------------------------------------------

// Builds a GPIF document from its containers. Ids are handed out in order.
class Gpif
{
public:
    QString version = QStringLiteral("7.0");
    QString score = QStringLiteral("<Title>Song</Title>");
    QString masterTrackExtra; // inner XML of MasterTrack beside Tracks
    QString trackIdList;      // text of MasterTrack/Tracks; empty: listed tracks in order
    bool defaultTime = true;  // master bars without a Time element get 4/4

    int rhythm(const QString& noteValue, const QString& extra = QString());
    int note(const QString& inner);
    int beat(int rhythmId, const QList<int>& notes, const QString& extra = QString());
    int voice(const QList<int>& beats);
    int bar(const QList<int>& voices, const QString& extra = QString());
    void masterBar(const QList<int>& bars, const QString& extra = QString());
    int track(const QString& inner);

    QByteArray xml() const;

    QStringList rhythms, notes, beats, voices, bars, masterBars, tracks;
};

// A property element of that name around the inner XML, and a properties element.
inline QString prop(const char* name, const QString& inner)
{
    return QStringLiteral("<Property name=\"%1\">%2</Property>").arg(QLatin1String(name), inner);
}
inline QString props(const QString& inner)
{
    return "<Properties>" + inner + "</Properties>";
}

// Inner XML of a note on a GPIF string (counted from the lowest) and fret.
QString fretNote(int string, int fret, const QString& moreProperties = QString(), const QString& extra = QString());
// Inner XML of a six-string guitar track (tuning 40 45 50 55 59 64 unless
// given); properties go beside the tuning property.
QString guitarTrack(const QString& name, const QString& extra = QString(),
                    const QString& pitches = QStringLiteral("40 45 50 55 59 64"),
                    const QString& properties = QString());
QString drumTrack(const QString& name, const QString& extra = QString());

// A ZIP archive holding the XML as Content/score.gpif.
QByteArray zipOf(const QByteArray& xml);
// Imports the XML as a seventh-generation file.
json import(const QByteArray& xml);
json import(const Gpif& gpif);
// The message of the runtime_error that importing the XML throws, or "" when none.
std::string importError(const QByteArray& xml);
std::string importError(const Gpif& gpif);
// The same for a document already read, which the import leaves for the test
// to look at.
std::string importError(zoza::gp::GpifDocument& document);

// The beats of one voice of one measure of one track of an imported score.
const json& beatsOf(const json& score, int track, int measure, int voice);
// Imports one guitar track (tuning 40 .. 64, extra track XML given) with one
// 4/4 bar whose first voice holds the beats.
json importBeats(Gpif& g, const QList<int>& beats, const QString& trackExtra = QString());

// Reads the XML into the document's tree and builds its identifier index.
void loadDocument(zoza::gp::GpifDocument& document, const QByteArray& xml);

// A minimal valid document with the given master-bar and score content.
QByteArray minimalXml(const QString& masterBarExtra = QString(), const QString& rootExtra = QString());

} // namespace fixture
