#include "gpif_fixture.h"

#include "load_stops.h"
#include "open_account.h"
#include "open_gp_archive.h"

#include "support/address_space_limit.h"
#include "support/value_from_child.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QStringEncoder>
#include <QtGui/private/qzipwriter_p.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace fixture;
using zoza::gp::openGpArchive;

namespace {

std::string openError(const QByteArray& input)
{
    try {
        openGpArchive(input);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

QByteArray titled(const char* title, const char* version = "7.6")
{
    Gpif g;
    g.version = QString::fromLatin1(version);
    g.score = QStringLiteral("<Title>%1</Title>").arg(QLatin1String(title));
    g.track(guitarTrack("Guitar"));
    g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Whole"), {})})})});
    return g.xml();
}

std::string titleOf(const json& score)
{
    return score["song"]["title"];
}

constexpr qsizetype megabyte = 1 << 20;

// Stands in for a machine of that much memory while it lives.
struct MachineStandIn {
    explicit MachineStandIn(unsigned long long bytes) { zoza::setPhysicalMemoryForTests(bytes); }
    ~MachineStandIn() { zoza::setPhysicalMemoryForTests(0); }
    MachineStandIn(const MachineStandIn&) = delete;
    MachineStandIn& operator=(const MachineStandIn&) = delete;
};

// A score of one bar with `filler` before its root element.
QString withFiller(const QString& filler)
{
    QString xml = QString::fromUtf8(titled("Song"));
    return xml.insert(xml.indexOf(QLatin1String("<GPIF>")), filler);
}

// The markup written in that encoding, with a byte order mark and a
// declaration that names it when it is not UTF-8.
QByteArray encodedAs(QString xml, QStringConverter::Encoding encoding)
{
    if (encoding == QStringConverter::Utf8)
        return xml.toUtf8();
    const bool utf16 = encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE;
    xml.replace(QLatin1String("encoding=\"utf-8\""),
                utf16 ? QLatin1String("encoding=\"UTF-16\"") : QLatin1String("encoding=\"UTF-32\""));
    QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
    return encode(xml);
}

// A packed container whose image is "BCFS" and zeros up to `size` bytes:
// back-references of up to 32,767 bytes, a few kilobytes in all.
QByteArray packedContainerOf(std::uint32_t size)
{
    BitWriter bits;
    bits.literal("BCF");
    bits.literal(QByteArray("S\0\0", 3));
    for (std::uint32_t made = 6; made < size;) {
        const std::uint32_t length = std::min({made, 32767u, size - made});
        bits.reference(15, length, length);
        made += length;
    }
    return bcfzHeader(size) + bits.bytes();
}

} // namespace

TEST(OpenGpArchive, ZipWrittenByQtOpensAndIsHashed)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QZipWriter writer(&buffer);
        writer.setCompressionPolicy(QZipWriter::AlwaysCompress);
        writer.addFile("VERSION", "7.0");
        writer.addFile("Content/score.gpif", titled("From Qt"));
        writer.close();
    }
    const QByteArray archive = buffer.data();
    const json score = openGpArchive(archive);
    EXPECT_EQ(titleOf(score), "From Qt");
    EXPECT_EQ(score["schema"], "zoza.score");
    EXPECT_EQ(score["sourceVersion"], "Zororo Pro 7.6");
    EXPECT_EQ(score["sourceSha256"],
              QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex().toStdString());
}

TEST(OpenGpArchive, SameScoreInAnotherContainerHashesDifferently)
{
    const QByteArray xml = titled("Same");
    const json fromZip = openGpArchive(zipOf(xml));
    const json fromGpx = openGpArchive(bcfzPack(bcfsWithFiles({{"score.gpif", xml}})));
    EXPECT_EQ(fromZip["song"], fromGpx["song"]);
    EXPECT_NE(fromZip["sourceSha256"], fromGpx["sourceSha256"]);
    EXPECT_EQ(fromGpx["sourceSha256"].get<std::string>().size(), 64u);
}

TEST(OpenGpArchive, EntrySelection)
{
    const QByteArray a = titled("A");
    const QByteArray b = titled("B");
    EXPECT_EQ(titleOf(openGpArchive(zipArchive({{"Content/score.gpif", a}, {"score.gpif", b, true}}))), "B");
    EXPECT_EQ(titleOf(openGpArchive(zipArchive({{"score.gpif", b}, {"CONTENT/SCORE.GPIF", a, true}}))), "A");
    EXPECT_EQ(titleOf(openGpArchive(zipArchive({{"Content/score.gpif", a}, {"Content/x/score.gpif", b}}))),
              "A");
    EXPECT_EQ(openError(zipArchive({{"Other/score.gpif", a}, {"Content/Sub/score.gpif", a}})),
              "This GP archive does not contain score.gpif");
}

// An archive whose directory could not be read is not said to lack the
// score: nothing was listed. Only one listed whole holds no score.
TEST(OpenGpArchive, AnArchiveCutShortOrDamagedSaysItsDirectoryCouldNotBeRead)
{
    const QByteArray archive = zipOf(titled("A"));
    QByteArray byteInserted = archive;
    byteInserted.insert(archive.size() / 3, 'x');
    const std::pair<const char*, QByteArray> cases[] = {
        {"cut in half", archive.left(archive.size() / 2)},
        {"without its last 10 bytes", archive.chopped(10)},
        {"a byte inserted", byteInserted},
        {"only the signature", "PK not an archive"},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(openError(bytes), "The directory of this GP archive could not be read") << name;
    EXPECT_EQ(openError(zipArchive({{"photo.txt", "not a score"}})),
              "This GP archive does not contain score.gpif");
}

TEST(OpenGpArchive, EmptyOrFolderMatchFailsEvenWithALaterValidOne)
{
    const QByteArray a = titled("A");
    EXPECT_EQ(openError(zipArchive({{"score.gpif", ""}, {"Content/score.gpif", a}})),
              "GPIF score exceeds the import size limit");
    ZipItem folder{"Content/score.gpif/", ""};
    folder.directory = true;
    EXPECT_EQ(openError(zipArchive({folder, {"score.gpif", a}})), "GPIF score exceeds the import size limit");
    ZipItem huge{"score.gpif", a};
    huge.declaredSize = 134217729;
    EXPECT_EQ(openError(zipArchive({huge})), "GPIF score exceeds the import size limit");
}

TEST(OpenGpArchive, DamagedEntries)
{
    const QByteArray a = titled("A");
    struct Case {
        const char* name;
        ZipItem item;
    };
    ZipItem garbage{"Content/score.gpif", a, true};
    garbage.rawData = QByteArray("\xff\xff\xff\xff\xff\xff", 6);
    // The stream inflates to far more than the entry admits to: inflation
    // stops at the declared size instead of following the stream.
    ZipItem understated{"Content/score.gpif", a + QByteArray(20'000'000, ' '), true};
    understated.declaredSize = 100;
    ZipItem overstated{"Content/score.gpif", a, true};
    overstated.declaredSize = a.size() + 10;
    ZipItem storedShort{"Content/score.gpif", a};
    storedShort.declaredSize = a.size() + 1;
    ZipItem truncated{"Content/score.gpif", a, true};
    truncated.rawData = deflateRaw(a).left(20);
    const Case cases[] = {{"garbage", garbage},
                          {"understated size", understated},
                          {"overstated size", overstated},
                          {"stored short", storedShort},
                          {"truncated stream", truncated}};
    for (const Case& c : cases)
        EXPECT_EQ(openError(zipArchive({c.item})), "The compressed GPIF score is damaged") << c.name;
}

TEST(OpenGpArchive, WhiteSpacePaddingDoesNotSwellTheImport)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to test";
    // 64 MB of spaces compress to some 60 KB. The import of such a file
    // reads the same score as without them, and without holding the spaces
    // (or the whole unpacked text) in memory: within 192 MB of new memory,
    // which is three times the padding.
    const QByteArray plain = titled("Song");
    const json expected = openGpArchive(zipOf(plain));
    const QByteArray spaces(64 << 20, ' ');
    const std::pair<const char*, QByteArray> cases[] = {
        {"between elements", QByteArray(plain).replace("<MasterTrack>", spaces + "<MasterTrack>")},
        {"after a text", QByteArray(plain).replace("<Title>Song", "<Title>Song" + spaces)},
    };
    for (const auto& [name, xml] : cases) {
        const QByteArray file = zipOf(xml);
        ASSERT_LT(file.size(), 1 << 20) << name;
        const bool opened = runsWithinAddressSpace(192 << 20, [&file, &expected] {
            json score = openGpArchive(file);
            score.erase("sourceSha256");
            json wanted = expected;
            wanted.erase("sourceSha256");
            return score == wanted;
        });
        EXPECT_TRUE(opened) << name;
    }
}

TEST(OpenGpArchive, XmlChecks)
{
    struct Case {
        const char* name;
        QByteArray xml;
        const char* message;
    };
    const Case cases[] = {
        {"doctype", "<!DOCTYPE GPIF [<!ENTITY e \"x\">]><GPIF><Score><Title>&e;</Title></Score></GPIF>",
         "GPIF document types are not supported"},
        {"two roots", "<GPIF></GPIF><GPIF></GPIF>", "Multiple GPIF roots"},
        {"second root after a comment", "<GPIF/><!-- c --><Other a=\"1\"/>", "Multiple GPIF roots"},
        {"undeclared entity", "<GPIF>&undeclared;</GPIF>", nullptr},
        {"text after the root", "<GPIF/>text", nullptr},
        {"lower case root", "<gpif></gpif>", "The GP archive does not contain a GPIF score"},
        {"truncated", "<GPIF><Score>", nullptr},
        {"no root", "<!-- nothing -->", nullptr},
    };
    for (const Case& c : cases) {
        const std::string error = openError(zipOf(c.xml));
        if (c.message)
            EXPECT_EQ(error, c.message) << c.name;
        else
            EXPECT_EQ(error.rfind("Invalid GPIF XML: ", 0), 0u) << c.name << ": " << error;
    }
    // Comments and processing instructions anywhere are ignored.
    QByteArray xml = titled("Quiet");
    xml.replace("<GPIF>", "<!-- a --><?pi b?><GPIF><!-- c -->");
    xml.append("<!-- d --><?pi e?>");
    EXPECT_EQ(titleOf(openGpArchive(zipOf(xml))), "Quiet");
}

// A score written in UTF-16 opens as its twin in UTF-8, in either byte
// order, with a byte order mark or without. Its markup is counted as the
// tree is read: counted byte by byte, the apostrophe of a comment began a
// quoted value that ran to the title's, or to the end, and hid the elements
// between from the count, so that the file was refused as too large.
TEST(OpenGpArchive, AScoreInUtf16OpensAsItsTwinInUtf8)
{
    Gpif g;
    g.score = QStringLiteral("<Title>Don't Stop</Title><Artist>Zoë</Artist>");
    g.track(guitarTrack("Guitar"));
    const int quarter = g.rhythm("Quarter");
    for (int i = 0; i < 20; ++i)
        g.masterBar({g.bar({g.voice({g.beat(quarter, {g.note(fretNote(i % 6, i % 5))}), g.beat(quarter, {}),
                                     g.beat(quarter, {}), g.beat(quarter, {})})})});
    QString xml = QString::fromUtf8(g.xml());
    xml.replace("</Score>", "</Score>\n<!-- The tracks don't share their beats -->");
    json twin = openGpArchive(zipOf(xml.toUtf8()));
    ASSERT_EQ(titleOf(twin), "Don't Stop");
    twin.erase("sourceSha256");

    xml.replace("encoding=\"utf-8\"", "encoding=\"UTF-16\"");
    QStringEncoder littleEnd(QStringConverter::Utf16LE);
    QStringEncoder bigEnd(QStringConverter::Utf16BE);
    const std::pair<const char*, QByteArray> forms[] = {
        {"little-endian with a byte order mark", QByteArray("\xff\xfe") + littleEnd(xml)},
        {"little-endian", littleEnd(xml)},
        {"big-endian with a byte order mark", QByteArray("\xfe\xff") + bigEnd(xml)},
        {"big-endian", bigEnd(xml)},
    };
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        json score;
        ASSERT_NO_THROW(score = openGpArchive(zipOf(bytes)));
        score.erase("sourceSha256");
        EXPECT_EQ(score, twin);
    }
    // A character that UTF-16 cannot hold (half of a pair) is damage.
    QByteArray broken = littleEnd(xml);
    broken.insert(broken.indexOf(QByteArray("S\0t\0o\0p\0", 8)), "\x00\xd8", 2);
    EXPECT_EQ(openError(zipOf(broken)), "Invalid GPIF XML: incorrectly encoded text");
}

// A long score in UTF-16 is made UTF-8 a megabyte at a time: a character
// written as two halves keeps them together where the megabyte ends between
// them, in either byte order, after a byte order mark or none.
TEST(OpenGpArchive, ACharacterOfTwoHalvesAcrossAMegabyteOfUtf16IsKept)
{
    const QString title = QStringLiteral("Strum \U0001F3B8 on");
    const qsizetype megabyte = 1 << 20;
    QStringEncoder littleEnd(QStringConverter::Utf16LE);
    QStringEncoder bigEnd(QStringConverter::Utf16BE);
    struct Form {
        const char* name;
        QStringEncoder* encoder;
        QByteArray mark;
    };
    const Form forms[] = {
        {"little-endian", &littleEnd, {}},
        {"little-endian with a byte order mark", &littleEnd, "\xff\xfe"},
        {"big-endian", &bigEnd, {}},
        {"big-endian with a byte order mark", &bigEnd, "\xfe\xff"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Gpif g;
        g.score = "<Title>" + title + "</Title>";
        g.track(guitarTrack("Guitar"));
        g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Whole"), {})})})});
        QString xml = QString::fromUtf8(g.xml()).replace("encoding=\"utf-8\"", "encoding=\"UTF-16\"");
        // A comment before the score, as long as puts the first half of the
        // guitar in the last two bytes of the first megabyte.
        const qsizetype firstHalf = (megabyte - form.mark.size()) / 2 - 1;
        const qsizetype filler = firstHalf - xml.indexOf(title[6]) - qsizetype(sizeof "<!---->" - 1);
        xml.insert(xml.indexOf("<GPIF>"), "<!--" + QString(filler, u'x') + "-->");
        ASSERT_TRUE(xml[firstHalf].isHighSurrogate());
        const QByteArray bytes = form.mark + (*form.encoder)(xml);
        ASSERT_GT(bytes.size(), megabyte);
        json score;
        ASSERT_NO_THROW(score = openGpArchive(zipOf(bytes)));
        EXPECT_EQ(titleOf(score), title.toStdString());
    }
}

// What reading a score must hold is known, and refused, before it is held,
// where a score past the machine's share (32 MB here) says so at once: the
// markup as the file unpacks it, which in UTF-16 or UTF-32 takes two or four
// times the bytes of UTF-8, and, with it, the longest token (one comment
// here) as the XML reader holds it, two bytes a character; the image of a
// packed container as well. What does not pass the share is read, within
// it, as the open's account holds it. Markup in UTF-16 or UTF-32 was made
// UTF-8 whole before it was counted, the reader's token was never counted,
// and the container's image was made before anything was. A refusal comes
// before what it refuses is held: where an address-space limit can be set,
// the reading is refused within a few megabytes beyond what was held by
// then.
TEST(OpenGpArchive, WhatReadingAScoreMustHoldIsRefusedBeforeItIsHeld)
{
    const MachineStandIn machine(128 * megabyte);
    const QString shortComments =
        withFiller(QStringLiteral("<!-- a short one -->\n").repeated(6 * megabyte / 21));
    const QString manyShortComments =
        withFiller(QStringLiteral("<!-- a short one -->\n").repeated(12 * megabyte / 21));
    auto oneComment = [](qsizetype characters) {
        return withFiller("<!--" + QString(characters - 7, u'x') + "-->");
    };
    struct Case {
        const char* name;
        QByteArray file;
        // Refused: at least the megabytes it would need, and those held when
        // it is refused; 0 when it opens.
        long long needed;
        long long heldByThen;
    };
    const Case cases[] = {
        {"short comments in UTF-8", zipOf(encodedAs(shortComments, QStringConverter::Utf8)), 0, 0},
        {"short comments in UTF-16", zipOf(encodedAs(shortComments, QStringConverter::Utf16LE)), 0, 0},
        {"short comments in UTF-32", zipOf(encodedAs(manyShortComments, QStringConverter::Utf32BE)), 48, 0},
        {"a comment of 4 MB", zipOf(encodedAs(oneComment(4 * megabyte), QStringConverter::Utf8)), 0, 0},
        {"a comment of 12 MB", zipOf(encodedAs(oneComment(12 * megabyte), QStringConverter::Utf8)), 36, 12},
        {"a comment of 12 MB in UTF-16",
         zipOf(encodedAs(oneComment(12 * megabyte), QStringConverter::Utf16BE)), 48, 24},
        {"a container of 48 MB", packedContainerOf(48 * megabyte), 48, 0},
    };
    const std::string limit = " MB of memory, more than the 32 MB that this computer allows for one score";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), megabyte);
        const std::string error = openError(c.file);
        if (c.needed == 0) {
            EXPECT_EQ(error, "");
            continue;
        }
        const std::string prefix = "The score would need at least ";
        if (!error.starts_with(prefix) || !error.ends_with(limit)) {
            ADD_FAILURE() << error;
            continue;
        }
        const long long needed = std::stoll(error.substr(prefix.size()));
        EXPECT_GE(needed, c.needed);
        EXPECT_LE(needed, c.needed + 2);
        if (addressSpaceLimitWorks()) {
            EXPECT_TRUE(runsWithinAddressSpace(std::size_t(c.heldByThen + 8) * megabyte,
                                               [&] { return openError(c.file) == error; }));
        }
    }
}

// Markup in UTF-16 is made UTF-8 a piece at a time as it is read, never
// whole: a score of 32 MB of UTF-16 whose characters take three bytes each
// in UTF-8 opens within 16 MB beside its markup. Made UTF-8 whole, its copy
// alone took 48 MB.
TEST(OpenGpArchive, MarkupInUtf16IsNeverMadeUtf8Whole)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to test";
    const QString comment = QStringLiteral("<!--\u4e03\u5f26\u306e\u30ae\u30bf\u30fc\u3068\u4e94\u7dda\u8b5c"
                                           "\u306e\u697d\u8b5c-->\n");
    const QByteArray markup =
        encodedAs(withFiller(comment.repeated(16 * megabyte / comment.size())), QStringConverter::Utf16LE);
    ASSERT_GE(markup.size(), 32 * megabyte - 64);
    const QByteArray file = zipOf(markup);
    EXPECT_TRUE(runsWithinAddressSpace(std::size_t(markup.size() + 16 * megabyte),
                                       [&file] { return titleOf(openGpArchive(file)) == "Song"; }));
}

namespace {

long long residentBytes()
{
    long long size = 0;
    long long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// How long, in milliseconds, the end of the program waits for a load of the
// file that has taken `grown` bytes of memory so far: in a child process,
// the file is opened on a thread that loads, as the program's loads run, and
// the loads are stopped as the program's end stops them once the process
// has grown that much. -1 when the load ended first or the child could not
// tell.
long long endWaitOnceGrown(const QByteArray& file, long long grown)
{
    // Outside the work: the child ends within valueFromChild, with the load
    // still running on them, as the end of the program leaves it.
    std::atomic<bool> ended{false};
    std::thread load;
    return valueFromChild(
        [&] {
            // A machine whose share holds all the load may take.
            zoza::setPhysicalMemoryForTests(64ULL << 30);
            const long long before = residentBytes();
            load = std::thread([&file, &ended] {
                zoza::loads::enterThread();
                try {
                    openGpArchive(file);
                } catch (const std::exception&) {
                }
                ended = true;
                zoza::loads::leaveThread();
            });
            while (!ended && residentBytes() < before + grown)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (ended)
                return -1LL;
            const auto asked = std::chrono::steady_clock::now();
            zoza::loads::stopForExit();
            return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - asked)
                                              .count());
        },
        -1LL);
}

} // namespace

// The end of the program waits less than a second for a load, wherever it
// is: inside a comment of 120 MB, which the XML reader reads as one token
// (the end waited for the whole comment), or while the archive or a packed
// container unpacks its megabytes (the end waited for all of them).
TEST(OpenGpArchive, TheEndOfTheProgramDoesNotWaitForALongToken)
{
    const qsizetype length = 120 * megabyte;
    const QByteArray longComment = zipOf(withFiller("<!--" + QString(length - 7, u'x') + "-->").toUtf8());
    const struct {
        const char* name;
        const QByteArray& file;
        long long grown;
    } cases[] = {
        // Past the unpacked markup, into what the reader holds of the comment.
        {"inside the comment", longComment, length + 16 * megabyte},
        {"while the archive unpacks", longComment, 16 * megabyte},
        {"while the container unpacks", packedContainerOf(std::uint32_t(length)), 16 * megabyte},
    };
    for (const auto& c : cases) {
        const long long waited = endWaitOnceGrown(c.file, c.grown);
        EXPECT_GE(waited, 0) << c.name << ": the load ended before it grew so much";
        EXPECT_LT(waited, 1000) << c.name;
    }
}

TEST(OpenGpArchive, DuplicateIdentifiersOnlyWithinOneKind)
{
    QByteArray xml = titled("A");
    xml.replace("</Bars>", "<Bar id=\"7\"/></Bars>");
    xml.replace("</Beats>", "<Beat id=\"7\"><Rhythm ref=\"0\"/></Beat></Beats>");
    EXPECT_EQ(openError(zipOf(xml)), "");
    xml.replace("</Bars>", "<Bar id=\"7\"/></Bars>");
    EXPECT_EQ(openError(zipOf(xml)), "Duplicate GPIF identifier");
}

TEST(OpenGpArchive, VersionAndGp8Flag)
{
    Gpif g;
    g.version = QString(); // no GPVersion element
    g.track(guitarTrack("Guitar"));
    g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Whole"), {})})})});
    const QByteArray noVersion = g.xml();
    EXPECT_EQ(openGpArchive(bcfsWithFiles({{"score.gpif", noVersion}}))["sourceVersion"], "Zororo Pro 6");
    EXPECT_EQ(openGpArchive(zipOf(noVersion))["sourceVersion"], "Zororo Pro ");
    QByteArray blank = titled("A", "  ");
    EXPECT_EQ(openGpArchive(bcfsWithFiles({{"score.gpif", blank}}))["sourceVersion"], "Zororo Pro 6");

    // The flag shows in the starting velocity of notes: 79 for the eighth generation.
    auto firstVelocity = [](const char* version) {
        Gpif v;
        v.version = QString::fromLatin1(version);
        v.track(guitarTrack("Guitar"));
        v.masterBar({v.bar({v.voice({v.beat(v.rhythm("Whole"), {v.note(fretNote(0, 3))})})})});
        return openGpArchive(zipOf(
            v.xml()))["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0]["velocity"]
            .get<int>();
    };
    EXPECT_EQ(firstVelocity("8.0.1"), 79 + 16); // quiet file: raised by the level adjustment
    EXPECT_EQ(firstVelocity("8"), 79 + 16);
    EXPECT_EQ(firstVelocity(" 7.6 "), 95);
    EXPECT_EQ(firstVelocity("7"), 95);
    EXPECT_EQ(firstVelocity("x8"), 95);
}
