// Whole files through decode, encode and readFile: the song layout of every
// version, the dispatch, the limits and the checks before encoding.

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "comparison.h"
#include "gp/codec/test_support.h"
#include "library.h"
#include "old_files.h"
#include "read_failure.h"
#include "support/named_pipe.h"

using namespace zoza;
using namespace zoza::test;

namespace {

std::string sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

json& beatAt(json& doc, int track, int bar, int voice, int beat)
{
    return doc["song"]["tracks"][track]["measures"][bar]["voices"][voice]["beats"][beat];
}

} // namespace

TEST(Decode, DispatchAndSizeLimit)
{
    EXPECT_EQ(errorOf([] { gp::decode(QByteArray()); }), "Truncated Zororo Pro file at byte 0");
    EXPECT_EQ(errorOf([] { gp::decode(QByteArray("P")); }), "Invalid packed string length");
    // "PK" goes to the archive import even when it is no archive at all.
    const std::string archive = errorOf([] { gp::decode(QByteArray("PK\x03\x04 not really a zip")); });
    EXPECT_NE(archive, "<no error>");
    EXPECT_NE(archive, "Invalid packed string length");
    for (const char* magic : {"BCFS", "BCFZ"})
        EXPECT_NE(errorOf([&] { gp::decode(QByteArray(magic) + QByteArray(40, '\0')); }), "Unsupported Zororo Pro version");

    QByteArray limit(134217728, '\0');
    EXPECT_EQ(errorOf([&] { gp::decode(limit); }), "Unsupported Zororo Pro version"); // passes the size check
    limit.append('\0');
    EXPECT_EQ(errorOf([&] { gp::decode(limit); }), "Score exceeds 128 MB limit");
}

// A decoded document is carved from chunks of its own, which all go back once
// it is freed, whether the decode succeeds or fails halfway.
TEST(Decode, DocumentChunksAreGivenBackWithTheDocument)
{
    const QByteArray bytes = gp::encode(makeDocument(40, 3));
    const std::int64_t before = jsonarena::chunksInUse.load();
    json doc = gp::decode(bytes);
    EXPECT_GT(jsonarena::chunksInUse.load(), before);
    doc = json();
    EXPECT_EQ(jsonarena::chunksInUse.load(), before);

    EXPECT_NE(errorOf([&] { gp::decode(bytes.left(bytes.size() * 3 / 4)); }), "<no error>");
    EXPECT_EQ(jsonarena::chunksInUse.load(), before);
}

// The chunks of a freed document are kept for the next one, which takes them
// before it asks the heap for any; the cache keeps no more than its bound.
TEST(Decode, TheNextDocumentReusesTheChunksOfTheLast)
{
    const QByteArray bytes = gp::encode(makeDocument(200, 4));
    json doc = gp::decode(bytes);
    doc = json();
    const std::size_t kept = jsonarena::chunksCached();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, jsonarena::kCachedChunksMax);

    const std::int64_t before = jsonarena::chunksInUse.load();
    doc = gp::decode(bytes);
    const auto used = static_cast<std::size_t>(jsonarena::chunksInUse.load() - before);
    ASSERT_GT(used, 0u);
    ASSERT_LE(used, kept);
    EXPECT_EQ(jsonarena::chunksCached(), kept - used) << "every chunk came from the cache";
    doc = json();
    EXPECT_EQ(jsonarena::chunksCached(), kept);
}

TEST(SongLayout, Gp3FileReadsEveryOlderRule)
{
    const QByteArray bytes = gp3File();
    json doc = gp::decode(bytes);
    EXPECT_EQ(doc["sourceVersion"], "FICHIER ZORORO PRO v3.00");
    EXPECT_EQ(doc["sourceSha256"], sha(bytes));
    EXPECT_EQ(doc.size(), 5u);
    const json& song = doc["song"];
    EXPECT_EQ(song["versionTuple"], (json{3, 0, 0}));
    EXPECT_EQ(song["music"], "Words");
    EXPECT_EQ(song["pageSetup"]["headerAndFooter"], 511);
    EXPECT_EQ(song["lyrics"], templateFor("Lyrics"));
    EXPECT_EQ(song["key"]["value"], (json{-2, 0}));
    EXPECT_EQ(song["tempo"], 96);

    const json& headers = song["measureHeaders"];
    ASSERT_EQ(headers.size(), 3u);
    for (const json& h : headers)
        EXPECT_EQ(h["tripletFeel"]["value"], 1);
    EXPECT_TRUE(headers[0]["isRepeatOpen"]);
    EXPECT_EQ(headers[1]["repeatAlternative"], 1);
    EXPECT_EQ(headers[1]["repeatClose"], 1);
    EXPECT_EQ(headers[2]["repeatAlternative"], 2); // ending 1 is already claimed in this repeat
    EXPECT_EQ(headers[2]["start"], 960 + 2 * 3840);

    const json& drums = song["tracks"][1];
    EXPECT_TRUE(drums["isPercussionTrack"]);
    EXPECT_EQ(drums["channel"]["channel"], 9);
    EXPECT_EQ(drums["channel"]["instrument"], 0);
    EXPECT_EQ(song["tracks"][0]["channel"]["volume"], 104);

    // Only the first voice of an older file is filled.
    EXPECT_TRUE(song["tracks"][0]["measures"][0]["voices"][1]["beats"].empty());
    const json& first = beatAt(doc, 0, 0, 0, 0);
    EXPECT_EQ(first["effect"]["chord"]["name"], "Cm");
    EXPECT_EQ(first["effect"]["mixTableChange"]["tempo"]["value"], 100);
    // What older files lack is read as a GP5 file would store it, so that an
    // edited score reads back equal after saving.
    EXPECT_EQ(song["tracks"][0]["clefTranspose"], 0);
    EXPECT_EQ(song["tracks"][0]["clefTransposeSecondary"], 0);
    EXPECT_EQ(first["effect"]["mixTableChange"]["wah"], templateFor("WahEffect"));
    EXPECT_EQ(first["effect"]["chord"]["fingerings"].size(), 7u);
    EXPECT_EQ(first["effect"]["chord"]["show"], false);
    const json& firstNote = first["notes"][0]["effect"];
    EXPECT_TRUE(firstNote["grace"]["isDead"]);
    EXPECT_EQ(firstNote["grace"]["fret"], 0);
    EXPECT_EQ(firstNote["harmonic"]["pitch"]["value"], 9); // an octave above the fretted A
    EXPECT_EQ(firstNote["harmonic"]["octave"]["value"], 1);
    EXPECT_EQ(beatAt(doc, 0, 0, 0, 1)["notes"][0]["value"], 5); // the tie takes the previous fret
    EXPECT_EQ(beatAt(doc, 0, 0, 0, 1)["start"], 1920);

    // The empty beat and the one after it become one beat, notes by string.
    const json& merged = song["tracks"][0]["measures"][1]["voices"][0]["beats"];
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]["notes"].size(), 2u);
    EXPECT_EQ(merged[0]["notes"][0]["string"], 1);
    EXPECT_EQ(merged[0]["notes"][1]["string"], 3);
    EXPECT_EQ(merged[0]["status"]["value"], 1);
}

TEST(SongLayout, Gp406FileReadsLyricsStrokesAndVersion)
{
    json doc = gp::decode(gp406File());
    EXPECT_EQ(doc["song"]["versionTuple"], (json{4, 0, 6}));
    EXPECT_EQ(doc["song"]["lyrics"]["trackChoice"], 1);
    EXPECT_EQ(doc["song"]["lyrics"]["lines"][0]["lyrics"], "la la");
    EXPECT_EQ(doc["song"]["lyrics"]["lines"][4]["startingMeasure"], 5);
    const json& track = doc["song"]["tracks"][0];
    EXPECT_TRUE(track["isVisible"]);
    EXPECT_FALSE(track["isSolo"]);
    const json& beat = beatAt(doc, 0, 0, 0, 0);
    EXPECT_EQ(beat["effect"]["stroke"]["direction"]["value"], 1);
    EXPECT_EQ(beat["effect"]["pickStroke"]["value"], 1);
    EXPECT_EQ(beat["notes"][0]["effect"]["slides"][0]["value"], 2);
    EXPECT_EQ(beat["notes"][0]["effect"]["harmonic"]["pitch"]["value"], 1);
    EXPECT_TRUE(beatAt(doc, 0, 0, 0, 1)["effect"]["mixTableChange"]["volume"]["allTracks"]);
    EXPECT_EQ(beatAt(doc, 0, 0, 0, 2)["duration"]["tuplet"]["times"], 2);

    // Saving it writes version 5.10.
    EXPECT_TRUE(gp::encode(doc).startsWith(QByteArray("\x18" "FICHIER ZORORO PRO v5.10")));
}

TEST(SongLayout, VersionWrittenAndRoundTrip)
{
    for (auto [tuple, header, v510] : {std::tuple{json{5, 0, 0}, "FICHIER ZORORO PRO v5.00", false},
                                       std::tuple{json{5, 1, 0}, "FICHIER ZORORO PRO v5.10", true},
                                       std::tuple{json{4, 0, 6}, "FICHIER ZORORO PRO v5.10", true},
                                       std::tuple{json(), "FICHIER ZORORO PRO v5.10", true}}) {
        json doc = makeDocument(2, 3);
        if (tuple.is_null())
            doc["song"].erase("versionTuple");
        else
            doc["song"]["versionTuple"] = tuple;
        const QByteArray bytes = gp::encode(doc);
        EXPECT_EQ(bytes.mid(1, 24).toStdString(), header);
        const json back = gp::decode(bytes);
        EXPECT_EQ(back["song"]["versionTuple"], v510 ? (json{5, 1, 0}) : (json{5, 0, 0}));
        EXPECT_EQ(gp::normaliseForComparison(back), gp::normaliseForComparison(doc)) << header;
    }

    // Version 5.00 has no master effect (volume, a reserved int32, 10 knobs and
    // the gain: 19 bytes), no hide-tempo byte, a 16-bit effect number with a
    // reserved byte in the track (one byte less) and no track equalizer or RSE
    // texts (4 + 5 + 5 bytes), and one reserved byte more after the tracks.
    json doc = makeDocument(1, 1, {5, 0, 0});
    const QByteArray v500 = gp::encode(doc);
    doc["song"]["versionTuple"] = {5, 1, 0};
    const QByteArray v510 = gp::encode(doc);
    EXPECT_EQ(v510.size() - v500.size(), 19 + 1 + (1 + 4 + 10) - 1);
}

TEST(SongLayout, WritingRefusalsAndNormalisedValues)
{
    json clip = makeDocument(1, 1);
    clip["song"]["clipboard"] = templateFor("Clipboard");
    EXPECT_EQ(errorOf([&] { gp::encode(clip); }), "Clipboard scores cannot be saved as GP5");

    json copyright = makeDocument(1, 1);
    copyright["song"]["pageSetup"]["copyright"] = "one line";
    EXPECT_EQ(errorOf([&] { gp::encode(copyright); }), "GP5 copyright needs two lines");
    copyright["song"]["pageSetup"]["copyright"] = "A\nB\nC";
    EXPECT_TRUE(gp::encode(copyright).contains(Bytes().text0("A").text0("B\nC").data));

    json volume = makeDocument(1, 2);
    volume["song"]["tracks"][0]["channel"]["volume"] = 127;
    volume["song"]["tracks"][1]["channel"]["volume"] = -5;
    json back = gp::decode(gp::encode(volume));
    EXPECT_EQ(back["song"]["tracks"][0]["channel"]["volume"], 120);
    EXPECT_EQ(back["song"]["tracks"][1]["channel"]["volume"], 0);
    volume["song"]["tracks"][0]["channel"]["volume"] = 1024;
    EXPECT_EQ(errorOf([&] { gp::encode(volume); }), "GP5 integer is outside the format range");

    json zero = makeDocument(2, 1);
    zero["song"]["measureHeaders"][1]["timeSignature"]["numerator"] = 0;
    EXPECT_EQ(errorOf([&] { gp::encode(zero); }), "Invalid time signature");

    json seven = makeDocument(2, 1);
    seven["song"]["measureHeaders"][0]["timeSignature"]["numerator"] = 7;
    seven["song"]["measureHeaders"][0]["timeSignature"]["denominator"]["value"] = 8;
    back = gp::decode(gp::encode(seven));
    EXPECT_EQ(back["song"]["measureHeaders"][1]["start"], 960 + 3360);

    // A proportion of 0.29 is 29 hundredths, not the 28 that truncating its
    // binary product would give.
    json proportion = makeDocument(1, 1);
    proportion["song"]["pageSetup"]["scoreSizeProportion"] = 0.29;
    EXPECT_EQ(gp::decode(gp::encode(proportion))["song"]["pageSetup"]["scoreSizeProportion"], 0.29);
    proportion["song"]["pageSetup"]["scoreSizeProportion"] = 0.857;
    EXPECT_EQ(gp::decode(gp::encode(proportion))["song"]["pageSetup"]["scoreSizeProportion"], 0.85);
}

TEST(SongLayout, DirectionsAndLineBreaks)
{
    json doc = makeDocument(2, 1);
    doc["song"]["measureHeaders"][1]["direction"] = json{{"$type", "DirectionSign"}, {"name", "Segno"}};
    doc["song"]["measureHeaders"][0]["fromDirection"] = json{{"$type", "DirectionSign"}, {"name", "Da Capo"}};
    // A sign kept under the other member is still found; it reads back under its own.
    doc["song"]["measureHeaders"][0]["direction"] = json{{"$type", "DirectionSign"}, {"name", "Da Coda"}};
    const QByteArray bytes = gp::encode(doc);
    json back = gp::decode(bytes);
    EXPECT_EQ(back["song"]["measureHeaders"][1]["direction"]["name"], "Segno");
    EXPECT_EQ(back["song"]["measureHeaders"][0]["fromDirection"]["name"], "Da Coda"); // the later index wins
    EXPECT_TRUE(back["song"]["measureHeaders"][0]["direction"].is_null());

    // The Segno position stored as 3 in a file of two bars points outside it.
    json plain = doc;
    plain["song"]["measureHeaders"][1]["direction"] = nullptr;
    const QByteArray without = gp::encode(plain);
    qsizetype at = 0;
    while (at < bytes.size() && bytes[at] == without[at])
        ++at;
    ASSERT_LT(at, bytes.size());
    QByteArray patched = bytes;
    patched[at] = 3;
    EXPECT_EQ(errorOf([&] { gp::decode(patched); }), "Direction points outside score");

    // The last line-break byte of the file may be missing; any other may not.
    doc["song"]["tracks"][0]["measures"][1]["lineBreak"]["value"] = 1;
    QByteArray lastMissing = gp::encode(doc);
    lastMissing.chop(1);
    EXPECT_EQ(gp::decode(lastMissing)["song"]["tracks"][0]["measures"][1]["lineBreak"]["value"], 0);
    const qsizetype lastBar = 10 + 10 + 1; // two empty voices and a line break
    json twoBars = makeDocument(2, 1);
    twoBars["song"]["tracks"][0]["measures"][1]["voices"][0]["beats"] = json::array();
    QByteArray earlierMissing = gp::encode(twoBars);
    earlierMissing.chop(lastBar + 1);
    EXPECT_EQ(errorOf([&] { gp::decode(earlierMissing); }),
              "Truncated Zororo Pro file at byte " + std::to_string(earlierMissing.size()));
}

TEST(SongLayout, EmptyVoicesAreOneEmptyBeat)
{
    json doc = makeDocument(2, 1);
    json& bar = doc["song"]["tracks"][0]["measures"][1];
    bar["voices"][0]["beats"] = json::array();
    const QByteArray bytes = gp::encode(doc);
    // Each voice: the count 1, then a beat of flags 0x40, status 0 (empty), a
    // quarter, no strings and no display flags; the bar ends with its line break.
    Bytes emptyVoice;
    emptyVoice.i32(1).bytes({0x40, 0, 0, 0, 0, 0});
    const QByteArray tail = emptyVoice.data + emptyVoice.data + QByteArray(1, '\0');
    EXPECT_EQ(bytes.right(tail.size()).toHex().toStdString(), tail.toHex().toStdString());
    EXPECT_EQ(gp::normaliseForComparison(gp::decode(bytes)), gp::normaliseForComparison(doc));

    // Files written before with a count of 0 read the same.
    const QByteArray older = bytes.left(bytes.size() - tail.size()) + Bytes().i32(0).i32(0).u8(0).data;
    EXPECT_EQ(gp::normaliseForComparison(gp::decode(older)), gp::normaliseForComparison(doc));

    // An empty beat that carries anything is a beat, not an empty voice.
    json text = templateFor("Beat");
    text["text"] = "fill";
    text["start"] = 960 + 3840;
    bar["voices"][1]["beats"].push_back(text);
    EXPECT_EQ(gp::normaliseForComparison(gp::decode(gp::encode(doc))), gp::normaliseForComparison(doc));
}

TEST(SongLayout, CountsAndDimensions)
{
    auto withCounts = [](int measures, int tracks) {
        return oldPrelude(3, "FICHIER ZORORO PRO v3.00").i32(measures).i32(tracks).data;
    };
    EXPECT_EQ(errorOf([&] { gp::decode(withCounts(1001, 1000)); }), "Zororo Pro count exceeds limit");
    EXPECT_EQ(errorOf([&] { gp::decode(withCounts(10000, 101)); }), "Invalid score dimensions");
    EXPECT_EQ(errorOf([&] { gp::decode(withCounts(0, 1)); }), "Invalid score dimensions");
    EXPECT_EQ(errorOf([&] { gp::decode(withCounts(-1, 1)); }), "Zororo Pro count exceeds limit");

    Bytes timeline = oldPrelude(3, "FICHIER ZORORO PRO v3.00");
    timeline.i32(5000).i32(1).bytes({0x03, 127, 1});
    for (int i = 1; i < 5000; ++i)
        timeline.u8(0);
    EXPECT_EQ(errorOf([&] { gp::decode(timeline.data); }), "Score timeline exceeds limit");

    Bytes beats = oldPrelude(3, "FICHIER ZORORO PRO v3.00");
    beats.i32(1).i32(1).bytes({0x03, 4, 4}).append(oldTrack("T", 1).data).i32(4097);
    EXPECT_EQ(errorOf([&] { gp::decode(beats.data); }), "Zororo Pro count exceeds limit");

    Bytes version = oldPrelude(3, "FICHIER ZORORO PRO v3.01");
    EXPECT_EQ(errorOf([&] { gp::decode(version.data); }), "Unsupported Zororo Pro version");
}

TEST(Encode, ChecksRunInOrderOverTheWholeDocument)
{
    json doc = makeDocument(1, 2);
    json& extended = doc["song"]["tracks"][1];
    for (int i = 0; i < 2; ++i)
        extended["strings"].push_back(json{{"value", 30}});
    beatAt(doc, 0, 0, 0, 0)["effect"]["mixTableChange"] = templateFor("MixTableChange");
    beatAt(doc, 0, 0, 0, 0)["effect"]["mixTableChange"]["_gpifOffset"] = 240;
    EXPECT_EQ(errorOf([&] { gp::encode(doc); }),
              "GP5 supports at most seven strings per track. This score has an extended-range track. Modify the "
              "track to use at most seven strings before saving. The existing file has not been changed.");
    extended["strings"].erase(7);
    extended["strings"].erase(6);
    EXPECT_EQ(errorOf([&] { gp::encode(doc); }),
              "An imported Mix Table event occurs between beats and cannot be saved in GP5. Open that event and "
              "confirm it to align it to its beat, or delete it, before saving. The existing file has not been "
              "changed.");
    beatAt(doc, 0, 0, 0, 0)["effect"]["mixTableChange"]["_gpifOffset"] = 0.0;
    doc["schemaVersion"] = 1;
    beatAt(doc, 0, 0, 0, 0)["notes"][0]["value"] = 200;
    EXPECT_NE(errorOf([&] { gp::encode(doc); }).find("outside the supported range of 0"), std::string::npos);
    beatAt(doc, 0, 0, 0, 0)["notes"][0]["value"] = 2;
    EXPECT_EQ(errorOf([&] { gp::encode(doc); }), "Unsupported score model");
    doc["schemaVersion"] = 2;
    EXPECT_EQ(errorOf([&] { gp::encode(doc); }), "<no error>");

    // A mix table change between beats is found wherever the note checks
    // stop: after every check refused a beat before it, or after a part of
    // the song they cannot walk.
    const std::string mixMessage = "An imported Mix Table event occurs between beats";
    json refused = makeDocument(2, 2);
    json& first = beatAt(refused, 0, 0, 0, 0);
    first["notes"].push_back(first["notes"][0]);
    first["notes"][0]["value"] = 200;
    first["duration"]["tuplet"]["enters"] = 5;
    first["duration"]["tuplet"]["times"] = 3;
    beatAt(refused, 1, 1, 0, 0)["effect"]["mixTableChange"] = templateFor("MixTableChange");
    beatAt(refused, 1, 1, 0, 0)["effect"]["mixTableChange"]["_gpifOffset"] = 240;
    EXPECT_EQ(errorOf([&] { gp::encode(refused); }).substr(0, mixMessage.size()), mixMessage);
    json unwalkable = refused;
    json& unwalkableFirst = beatAt(unwalkable, 0, 0, 0, 0);
    unwalkableFirst = templateFor("Beat");
    unwalkable["song"]["tracks"][0]["measures"][1]["voices"][0] = json::object();
    EXPECT_EQ(errorOf([&] { gp::encode(unwalkable); }).substr(0, mixMessage.size()), mixMessage);
}

TEST(ReadFile, FileErrors)
{
    QTemporaryDir dir;
    QFile huge(dir.filePath("huge.gp5"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(134217729)); // sparse: nothing is written
    huge.close();
    // A pipe would hold the reader until something writes to it, a device
    // may never end: neither is opened. Nothing writes to this pipe.
    const QString pipe = dir.filePath("pipe.gp5");
    const NamedPipe named(pipe);
    ASSERT_TRUE(named.exists());
    const std::string notAFile = "Could not open score: Not a regular file (a pipe, a device or a folder)";
    struct Case {
        QString path;
        std::string message;
        ReadFailureKind kind;
    };
    const Case cases[] = {
        {dir.filePath("missing.gp5"), "Could not open score: No such file or directory",
         ReadFailureKind::Unreadable},
        {dir.path(), notAFile, ReadFailureKind::NotAFile},
        {pipe, notAFile, ReadFailureKind::NotAFile},
        {QStringLiteral("/dev/zero"), notAFile, ReadFailureKind::NotAFile},
        {huge.fileName(), "Score exceeds 128 MB limit", ReadFailureKind::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            gp::readFile(c.path);
            ADD_FAILURE() << "read";
        } catch (const ReadFailure& failure) {
            EXPECT_EQ(failure.what(), c.message);
            EXPECT_EQ(failure.kind(), c.kind);
        }
    }

    QFile file(dir.filePath("song.gp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gp406File());
    file.close();
    EXPECT_EQ(gp::readFile(file.fileName()), gp::decode(gp406File()));
}
