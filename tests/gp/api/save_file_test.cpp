// Saving: both methods, the hash guards, refused destinations, the mismatch
// report, and scores read from every version edited and saved.

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "library.h"
#include "comparison.h"
#include "old_files.h"
#include "gp/codec/test_support.h"

namespace save_file_test {

using namespace zoza;
using namespace zoza::test;

namespace {

// Gives the digest as lower-case hex text, the form in which the tests compare the result's
// "sha256" and fill in a score's "sourceSha256".
std::string sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Replaces the whole content of the path, so a test can also use it to stand in for another
// program changing a file. The QFile closes when it goes out of scope, which flushes the bytes
// before the next read. A failed ASSERT_TRUE leaves this helper but not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns a marker text when the file cannot be opened, so that an absent file does not compare
// equal to an empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns a reference into the document, so assigning through it edits the score in place. Indices
// count from zero and the voice is fixed to the first; the error texts count from one, so bar
// index 3 appears there as "bar 4".
json& noteAt(json& doc, int track, int bar, int beat, int note = 0)
{
    return doc["song"]["tracks"][track]["measures"][bar]["voices"][0]["beats"][beat]["notes"][note];
}

// Each test runs on its own fixture object and so in its own temporary folder, which is removed
// with the fixture. File names can therefore repeat between tests, but within one test a later
// save meets what an earlier one left.
class SaveFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
};

} // namespace

// Pairs the version a score asks for with the one it is saved as: 5.0.0 and 5.1.0 are kept, and a
// score without a version tuple becomes 5.1.0. The same destination serves each round, so the
// second and third saves also replace an existing file.
TEST_F(SaveFile, NewScoreIsEncodedVerifiedAndWritten)
{
    for (auto [tuple, version] : {std::pair{json{5, 0, 0}, json{5, 0, 0}}, std::pair{json{5, 1, 0}, json{5, 1, 0}},
                                  std::pair{json(), json{5, 1, 0}}}) {
        json doc = makeDocument(2, 2);
        if (tuple.is_null())
            doc["song"].erase("versionTuple");
        else
            doc["song"]["versionTuple"] = tuple;
        // Starts with a leftover value, so the check for an empty object below proves that a
        // successful save resets the report.
        json report = "stale";
        const json result = gp::saveFile(doc, path("new.gp5"), QString(), &report);
        const QByteArray written = contentOf(path("new.gp5"));
        EXPECT_EQ(result, (json{{"sha256", sha(written)}, {"version", version}, {"verified", true},
                                {"method", "native-gp5-writer"}, {"bytes", written.size()}}));
        EXPECT_EQ(report, json::object());
    }
    // The report is optional: a null pointer must be accepted.
    EXPECT_EQ(errorOf([&] { gp::saveFile(makeDocument(1, 1), path("plain.gp5"), QString(), nullptr); }), "<no error>");
}

// When the score read from the opened file is unedited, saving copies that file's bytes instead of
// encoding. The result then carries the source's own version, here 4.0.6, even though the
// destination ends in .gp5.
TEST_F(SaveFile, UnchangedScoreKeepsTheOpenedFilesBytes)
{
    const QByteArray original = gp406File();
    writeFile(path("song.gp4"), original);
    const json doc = gp::readFile(path("song.gp4"));
    // The upper-case suffix is deliberate: the destination check must accept .GP5 as well as .gp5.
    const json result = gp::saveFile(doc, path("Song.GP5"), path("song.gp4"), nullptr);
    EXPECT_EQ(result["method"], "original-bytes");
    EXPECT_EQ(result["version"], (json{4, 0, 6}));
    EXPECT_EQ(result["sha256"], sha(original));
    EXPECT_EQ(contentOf(path("Song.GP5")), original);

    // Over its own file: the same bytes again.
    const QByteArray gp5 = gp510File();
    writeFile(path("own.gp5"), gp5);
    const json own = gp::readFile(path("own.gp5"));
    EXPECT_EQ(gp::saveFile(own, path("own.gp5"), path("own.gp5"), nullptr)["method"], "original-bytes");
    EXPECT_EQ(contentOf(path("own.gp5")), gp5);

    // An archive is read but never written: it is always encoded anew.
    const QByteArray archive("PK\x03\x04 an archive");
    // The space after \x04 matters: a hex escape takes each hex digit that follows, so an "a"
    // directly behind it would become part of the number.
    writeFile(path("song.gp"), archive);
    json imported = makeDocument(1, 1);
    // The hash is made to match the opened file, so a changed hash cannot be the reason why the
    // bytes are not copied; what remains is that the file is an archive.
    imported["sourceSha256"] = sha(archive);
    EXPECT_EQ(gp::saveFile(imported, path("imported.gp5"), path("song.gp"), nullptr)["method"], "native-gp5-writer");
}

// Covers refusals that must come before anything is written, and the order among them: a score
// with a bad pitch and a bad suffix gets the pitch error.
TEST_F(SaveFile, DestinationSuffixAndPitchComeFirst)
{
    const json doc = makeDocument(1, 1);
    // The last suffix decides, so "song.gp5.bak" is refused although it contains .gp5.
    for (const char* name : {"song.gp4", "song.gp5.bak", "song"}) {
        json report = "stale";
        EXPECT_EQ(errorOf([&] { gp::saveFile(doc, path(name), QString(), &report); }),
                  "Scores can only be saved as .gp5 files");
        EXPECT_EQ(report, json::object());
        EXPECT_FALSE(QFile::exists(path(name)));
    }
    json high = doc;
    // String 3 sounds at 55 when open, so fret 90 gives 55 + 90 = 145, above the highest MIDI
    // pitch, 127.
    noteAt(high, 0, 0, 2)["value"] = 90;
    json report;
    // The destination has a wrong suffix as well; getting the pitch message shows which check runs
    // first.
    EXPECT_NE(errorOf([&] { gp::saveFile(high, path("song.txt"), QString(), &report); })
                  .find("string 3: fret 90 produces MIDI pitch 145"),
              std::string::npos);
    EXPECT_EQ(report, (json{{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 2}, {"string", 3}}));

    json twice = doc;
    // A copy, not a reference: the note is appended to the very array it comes from, which may
    // move its elements while growing.
    json extra = noteAt(twice, 0, 0, 1);
    twice["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][1]["notes"].push_back(extra);
    EXPECT_NE(errorOf([&] { gp::saveFile(twice, path("twice.gp5"), QString(), &report); })
                  .find("multiple notes on string 2"),
              std::string::npos);
    EXPECT_EQ(report["beat"], 1);
    EXPECT_FALSE(QFile::exists(path("twice.gp5")));

    // A search with rfind from position 0 is a "starts with" test. The rest of the message is left
    // open because it depends on the system.
    EXPECT_EQ(errorOf([&] { gp::saveFile(doc, dir.filePath("no/such/folder/x.gp5"), QString(), nullptr); })
                  .rfind("Could not prepare GP5 save: ", 0),
              0u);
}

TEST_F(SaveFile, RhythmAndChordNameGp5CannotHoldAreRefusedBeforeWriting)
{
    json tuplet = makeDocument(2, 1);
    json& beat = tuplet["song"]["tracks"][0]["measures"][1]["voices"][0]["beats"][2];
    beat["duration"]["value"] = 8;
    // Five in the time of three has no GP5 form. The fault sits in bar index 1, beat index 2,
    // which the message names as bar 2, beat 3.
    beat["duration"]["tuplet"]["enters"] = 5;
    beat["duration"]["tuplet"]["times"] = 3;
    json chord = makeDocument(1, 1);
    // The name is one byte longer than the 22 that the chord block's fixed name field holds; the
    // accepted chord further down uses exactly 22.
    chord["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][1]["effect"]["chord"] =
        json{{"$type", "Chord"}, {"newFormat", false}, {"name", std::string(23, 'x')}, {"firstFret", 0},
             {"strings", {-1, -1, -1, -1, -1, -1}}};
    const std::pair<json, std::string> cases[] = {
        {tuplet, "Track 1 (Track 1), bar 2, voice 1, beat 3: Unsupported tuplet 5:3."},
        {chord, "Track 1 (Track 1), bar 1, voice 1, beat 2: the chord name \"" + std::string(23, 'x') + "\" has 23"},
    };
    for (const auto& [doc, start] : cases) {
        json report;
        const std::string error = errorOf([&] { gp::saveFile(doc, path("refused.gp5"), QString(), &report); });
        EXPECT_EQ(error.rfind(start, 0), 0u) << error;
        // Both faults belong to a beat rather than to a note, so the report gives -1 for the
        // string.
        EXPECT_EQ(report["string"], -1);
        EXPECT_FALSE(QFile::exists(path("refused.gp5")));
        // Encoding alone must refuse with the same text, so callers that do not go through
        // saveFile get the same located message.
        EXPECT_EQ(errorOf([&] { gp::encode(doc); }), error);
    }

    // A name-only chord that fits is saved, in the full block, and reads back as it was.
    json& named = chord["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][1]["effect"]["chord"];
    // The reference points into the score, so this replaces the oversized chord there and the rest
    // of the test saves the same document.
    named = templateFor("Chord");
    named["newFormat"] = false;
    named["name"] = std::string(22, 'x');
    named["firstFret"] = 0;
    EXPECT_EQ(errorOf([&] { gp::saveFile(chord, path("named.gp5"), QString(), nullptr); }), "<no error>");
    EXPECT_EQ(gp::normaliseForComparison(gp::readFile(path("named.gp5"))), gp::normaliseForComparison(chord));
}

// Follows one edited score while the file it came from is replaced, removed and damaged. Saving
// over the opened path is refused in each of these states as long as the score carries its source
// hash, while saving under another name still succeeds, so the edits can be kept.
TEST_F(SaveFile, OpenedFileChangedVanishedOrCorrupt)
{
    writeFile(path("song.gp5"), gp510File());
    json doc = gp::readFile(path("song.gp5"));
    noteAt(doc, 0, 1, 0)["value"] = 3;
    const QByteArray foreign = gp::encode(makeDocument(1, 1));
    writeFile(path("song.gp5"), foreign);

    // Over the opened file: refused, the other program's bytes stay.
    EXPECT_EQ(errorOf([&] { gp::saveFile(doc, path("song.gp5"), path("song.gp5"), nullptr); }),
              "The opened score changed on disk. Reopen it before saving.");
    EXPECT_EQ(contentOf(path("song.gp5")), foreign);
    // Elsewhere ("Save As"), also to a name that differs only in case: the
    // score is encoded anew and the user keeps their work.
    for (const char* name : {"copy.gp5", "SONG.gp5"}) {
        EXPECT_EQ(gp::saveFile(doc, path(name), path("song.gp5"), nullptr)["method"], "native-gp5-writer");
        EXPECT_EQ(gp::normaliseForComparison(gp::readFile(path(name))), gp::normaliseForComparison(doc));
    }

    QFile::remove(path("song.gp5"));
    // Saving over a file that has vanished fails instead of creating it again, as the existence
    // check below confirms.
    EXPECT_EQ(errorOf([&] { gp::saveFile(doc, path("song.gp5"), path("song.gp5"), nullptr); }),
              "Could not open score: No such file or directory");
    EXPECT_FALSE(QFile::exists(path("song.gp5")));
    EXPECT_EQ(gp::saveFile(doc, path("rescued.gp5"), path("song.gp5"), nullptr)["method"], "native-gp5-writer");

    const QByteArray garbage = Bytes().text1("ABCDE", 30).data;
    writeFile(path("song.gp5"), garbage);
    // With the hash matching the damaged file, the "changed on disk" guard lets it pass, and the
    // error comes from reading the file's version text instead.
    doc["sourceSha256"] = sha(garbage);
    EXPECT_EQ(errorOf([&] { gp::saveFile(doc, path("song.gp5"), path("song.gp5"), nullptr); }),
              "Unsupported Zororo Pro version");
    EXPECT_EQ(contentOf(path("song.gp5")), garbage);
    EXPECT_EQ(gp::saveFile(doc, path("other.gp5"), path("song.gp5"), nullptr)["method"], "native-gp5-writer");

    // Without "sourceSha256" there is no hash test at all.
    writeFile(path("song.gp5"), foreign);
    // The file holds the other program's score at this point; without a hash to compare, it is
    // overwritten.
    doc.erase("sourceSha256");
    EXPECT_EQ(gp::saveFile(doc, path("song.gp5"), path("song.gp5"), nullptr)["method"], "native-gp5-writer");
    EXPECT_EQ(gp::normaliseForComparison(gp::readFile(path("song.gp5"))), gp::normaliseForComparison(doc));
}

// Each case puts a value into the score that GP5 cannot hold. The save encodes, reads back and
// compares, and must name the first difference while the destination keeps its old content.
TEST_F(SaveFile, MismatchNamesThePlaceAndLeavesTheDestination)
{
    writeFile(path("keep.gp5"), "old content");
    const std::string end = "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.";
    const std::string start = "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: ";

    json tie = makeDocument(4, 2);
    tie["song"]["tracks"][0]["name"] = "Lead";
    json& note = noteAt(tie, 0, 3, 2);
    note["type"]["value"] = 2; // a tie stores no fret: it reads the previous one on its string
    note["value"] = 4; // the previous note on its string, bar 3 beat 4, has fret 11
    json report;
    const std::string message = errorOf([&] { gp::saveFile(tie, path("keep.gp5"), QString(), &report); });
    const int string = note["string"];
    // The pointer is relative to the song and counts from zero, unlike the message, which says bar
    // 4, beat 3 for the same note.
    const std::string pointer = "/tracks/0/measures/3/voices/0/beats/2/notes/0/value";
    EXPECT_EQ(report["path"], pointer);
    EXPECT_EQ(report["track"], 0);
    EXPECT_EQ(report["bar"], 3);
    EXPECT_EQ(report["voice"], 0);
    EXPECT_EQ(report["beat"], 2);
    EXPECT_EQ(report["string"], string);
    EXPECT_EQ(report["message"], message);
    // Compared up to the two values only; the cases below check complete messages.
    EXPECT_EQ(message.substr(0, message.find("\nIn the editor")),
              start + "Track 1 (Lead), bar 4, voice 1, beat 3, string " + std::to_string(string) +
                  "\nProperty: fret / drum pitch");
    EXPECT_EQ(contentOf(path("keep.gp5")), "old content");

    // One change to a valid score, the full message it must cause and its place in the report,
    // where -1 marks a level that does not apply.
    struct Case {
        std::function<void(json&)> change;
        std::string expected;
        json place; // track, bar, voice, beat, string
    };
    // The altered values come back as the nearest thing the format stores: the size 0.857 as 0.85,
    // the velocity 100 as 95, the duration 3 as 2, and the bar number 7 as the bar's position, 2.
    const Case cases[] = {
        {[](json& d) { d["song"]["measureHeaders"][1]["number"] = 7; },
         start + "bar 2\nProperty: number\nIn the editor: 7\nAfter GP5 encoding: 2" + end, {-1, 1, -1, -1, -1}},
        {[](json& d) { d["song"]["pageSetup"]["scoreSizeProportion"] = 0.857; },
         start + "Song settings\nProperty: score size proportion\nIn the editor: 0.857\nAfter GP5 encoding: 0.85" + end,
         {-1, -1, -1, -1, -1}},
        {[](json& d) { noteAt(d, 1, 0, 1)["velocity"] = 100; },
         start + "Track 2 (Track 2), bar 1, voice 1, beat 2, string 3\nProperty: note velocity\nIn the editor: 100\n"
                 "After GP5 encoding: 95" + end,
         {1, 0, 0, 1, 3}},
        {[](json& d) {
             // Emptying the name also tests the label: the message says "Track 1" without a name
             // in brackets.
             d["song"]["tracks"][0]["name"] = "";
             d["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["duration"]["value"] = 3;
         },
         start + "Track 1, bar 1, voice 1, beat 1\nProperty: written note duration\nIn the editor: 3\n"
                 "After GP5 encoding: 2" + end,
         {0, 0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        json doc = makeDocument(2, 2);
        c.change(doc);
        EXPECT_EQ(errorOf([&] { gp::saveFile(doc, path("keep.gp5"), QString(), &report); }), c.expected);
        EXPECT_EQ((json{report["track"], report["bar"], report["voice"], report["beat"], report["string"]}), c.place);
        EXPECT_EQ(contentOf(path("keep.gp5")), "old content");
    }
}

TEST_F(SaveFile, ScoresFromEveryVersionCanBeEditedAndSaved)
{
    // The edited note is followed by no tie, which would have to follow it.
    const std::tuple<const char*, QByteArray, int> fixtures[] = {
        {"old.gp3", gp3File(), 1}, {"old.gp4", gp406File(), 0}, {"old.gp5", gp510File(), 0}};
    for (const auto& [name, bytes, bar] : fixtures) {
        const QString opened = path(name);
        writeFile(opened, bytes);
        json doc = gp::readFile(opened);
        json& note = noteAt(doc, 0, bar, 0);
        // Changing a fret makes the opened file's bytes unusable, so the save has to take the
        // encoding path that is checked below.
        note["value"] = note["value"].get<int>() + 1;
        json report;
        const QString saved = path(name) + ".gp5";
        // The save runs inside errorOf so that an exception becomes text, which can then be
        // printed together with the report and the fixture's name.
        const std::string error = errorOf([&] {
            EXPECT_EQ(gp::saveFile(doc, saved, opened, &report)["method"], "native-gp5-writer");
        });
        EXPECT_EQ(error, "<no error>") << name << "\n" << report.dump();
        EXPECT_EQ(gp::normaliseForComparison(gp::readFile(saved)), gp::normaliseForComparison(doc)) << name;
    }
}

} // namespace save_file_test
