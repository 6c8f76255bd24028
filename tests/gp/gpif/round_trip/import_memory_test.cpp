// Small files shaped to cost much: a GPIF that names the same bar or beat
// again and again, with long texts and chord names that every naming copies,
// a GP5 of many small beats, XML of many attributes. Each is refused as too
// large, or read, quickly and within a memory limit, through the library's
// decoder; scores of a size that users open still open, and running out of
// memory while reading is too large, not damaged.

#include "gp/api/fixtures.h"
#include "gp/gpif/gpif_fixture.h"
#include "support/address_space_limit.h"

#include "library.h"
#include "read_failure.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace fixture;
using Kind = zoza::ReadFailureKind;

namespace {

constexpr std::size_t gigabyte = std::size_t(1) << 30;

// One guitar track whose bars each name `beatsPerVoice` times the same
// one-note beat: every master bar names the same bar, or (`ownBars`) a bar
// and a voice of its own.
QByteArray repeatedBeats(int masterBars, int beatsPerVoice, bool ownBars)
{
    Gpif g;
    g.track(guitarTrack("G"));
    const int beat = g.beat(g.rhythm("16th"), {g.note(fretNote(0, 3))});
    const QList<int> beats(beatsPerVoice, beat);
    const int shared = ownBars ? -1 : g.bar({g.voice(beats)});
    for (int i = 0; i < masterBars; ++i)
        g.masterBar({ownBars ? g.bar({g.voice(beats)}) : shared});
    return zipOf(g.xml());
}

// A text of `bytes` letters.
QString longText(int bytes)
{
    return QString(bytes, QLatin1Char('a'));
}

// One guitar track whose master bars all name one bar, whose voice names
// one beat `namings` / `masterBars` times: the beat carries a free text of
// `textBytes`, and (`chordName`) a chord named with a text of that length.
QByteArray namedText(int masterBars, int namings, int textBytes, bool chordName)
{
    Gpif g;
    const QString chords = chordName
                               ? QStringLiteral("<Property name=\"ChordCollection\"><Items><Item id=\"0\" "
                                                "name=\"%1\"/></Items></Property>")
                                     .arg(longText(textBytes))
                               : QString();
    g.track(guitarTrack("G", QString(), QStringLiteral("40 45 50 55 59 64"), chords));
    const QString extra = chordName ? QStringLiteral("<Chord>0</Chord>")
                                    : QStringLiteral("<FreeText>%1</FreeText>").arg(longText(textBytes));
    const int beat = g.beat(g.rhythm("16th"), {g.note(fretNote(0, 3))}, extra);
    const int bar = g.bar({g.voice(QList<int>(namings / masterBars, beat))});
    for (int i = 0; i < masterBars; ++i)
        g.masterBar({bar});
    return zipOf(g.xml());
}

// Nine tracks of 2,000 bars of eight beats of two notes, as a GP5 file or a
// GPIF archive. The GPIF's beats are each written out, as a real archive's
// are; their notes come from a few per track.
constexpr int longTracks = 9;
constexpr int longBars = 2000;
constexpr std::size_t longBeats = std::size_t(longTracks) * longBars * 8;

QByteArray gp5OfTwoNoteBeats()
{
    zoza::Json document = zoza::test::makeDocument(longBars, longTracks);
    for (auto& track : document["song"]["tracks"])
        for (auto& measure : track["measures"]) {
            zoza::Json& beats = measure["voices"][0]["beats"];
            const zoza::Json quarter = beats.at(0);
            const std::int64_t start = quarter["start"].get<std::int64_t>();
            beats = zoza::Json::array();
            for (int b = 0; b < 8; ++b) {
                zoza::Json beat = quarter;
                beat["start"] = start + 480 * b;
                beat["duration"]["value"] = 8;
                zoza::Json second = beat["notes"].at(0);
                const int string = second["string"].get<int>();
                second["string"] = string % 6 + 1;
                beat["notes"].push_back(second);
                beats.push_back(beat);
            }
        }
    return zoza::gp::encode(document);
}

QByteArray gpifOfTwoNoteBeats()
{
    Gpif g;
    const int eighth = g.rhythm("Eighth");
    QList<QList<int>> columns;
    for (int t = 0; t < longTracks; ++t) {
        g.track(guitarTrack("Track " + QString::number(t + 1)));
        QList<int> pool;
        for (int string = 0; string < 6; ++string)
            for (int fret = 0; fret < 4; ++fret)
                pool << g.note(fretNote(string, fret));
        QList<int> bars;
        for (int i = 0; i < longBars; ++i) {
            QList<int> beats;
            for (int b = 0; b < 8; ++b) {
                const int k = (i + b + t) % 20;
                beats << g.beat(eighth, {pool[k], pool[k + 4]});
            }
            bars << g.bar({g.voice(beats)});
        }
        columns << bars;
    }
    for (int i = 0; i < longBars; ++i) {
        QList<int> bars;
        for (int t = 0; t < longTracks; ++t)
            bars << columns[t][i];
        g.masterBar(bars);
    }
    return zipOf(g.xml());
}

QByteArray manyAttributes(int elements, int attributesEach)
{
    QByteArray element = "<e";
    for (int a = 0; a < attributesEach; ++a)
        element += " a" + QByteArray::number(a) + "=\"1\"";
    element += "/>";
    return zipOf("<GPIF>" + element.repeated(elements) + "</GPIF>");
}

// Eight tracks of 2,000 bars, a note on every beat.
QByteArray gp5Of64000Beats()
{
    return zoza::gp::encode(zoza::test::makeDocument(2000, 8));
}

// Whether `check` holds of the decoder's outcome in a process that may take
// at most `limit` more bytes of memory (where the sanitizer leaves a limit to
// set; else in this process, unbounded).
bool withinMemory(std::size_t limit, const std::function<bool()>& check)
{
    return addressSpaceLimitWorks() ? runsWithinAddressSpace(limit, check) : check();
}

bool refusedAs(const QByteArray& bytes, Kind kind)
{
    try {
        zoza::gp::decode(bytes);
    } catch (const zoza::ReadFailure& failure) {
        return failure.kind() == kind;
    }
    return false;
}

// Refused as too large from what the file says, before the memory ran out:
// a machine without the test's limit would have given the reading all it
// asked for.
bool refusedBeforeBuilding(const QByteArray& bytes)
{
    try {
        zoza::gp::decode(bytes);
    } catch (const zoza::ReadFailure& failure) {
        return failure.kind() == Kind::TooLarge &&
               !std::string(failure.what()).starts_with("Not enough memory");
    }
    return false;
}

} // namespace

TEST(ImportMemory, SmallFilesThatAskForHugeScoresAreRefusedQuickly)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        bool quickly; // the fault was time as well as memory
    };
    const Case cases[] = {
        // 200,000 beats named from one bar of sixteen.
        {"every master bar names one bar", [] { return repeatedBeats(12500, 16, false); }, true},
        // 200,000 beats named from one beat by bars of their own.
        {"every voice names one beat", [] { return repeatedBeats(2000, 100, true); }, true},
        // The XML reader compares every attribute with those before it.
        {"one element of many attributes", [] { return manyAttributes(1, 200000); }, true},
        // Kept in the tree, these took most of a gigabyte.
        {"many elements of many attributes", [] { return manyAttributes(200000, 30); }, true},
        // Every voice that names a beat copies its text and its chord, name
        // and all: half a gigabyte to two gigabytes of text from files of
        // one or two kilobytes.
        {"a 1 MiB text named 512 times", [] { return namedText(32, 512, 1 << 20, false); }, true},
        {"a 256 KiB text named 4,096 times", [] { return namedText(256, 4096, 1 << 18, false); }, true},
        {"a 1 MiB chord name named 1,024 times", [] { return namedText(64, 1024, 1 << 20, true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.quickly && !addressSpaceLimitWorks())
            continue;
        // Made and dropped one at a time, so that the child process reading
        // it does not find the memory that making the others freed.
        const QByteArray bytes = c.make();
        EXPECT_LT(bytes.size(), 3 << 20);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(withinMemory(gigabyte, [&bytes] { return refusedBeforeBuilding(bytes); }));
        // They took from tens of seconds to minutes; a refusal takes a moment
        // (in an optimised build: a sanitizer build is many times slower).
        if (c.quickly && addressSpaceLimitWorks())
            EXPECT_LT(clock.elapsed(), 10000);
    }
}

TEST(ImportMemory, ScoresOfTheSizeUsersOpenStillOpen)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        std::size_t beats;
        bool inSanitizerBuild; // the GP5 file takes a minute to make and read there
        std::size_t memory = gigabyte;
    };
    const Case cases[] = {
        // Sharing is no fault in itself: 32,000 beats named from one bar.
        {"GPIF naming one bar 2,000 times", [] { return repeatedBeats(2000, 16, false); }, 32000, true},
        // Eight tracks of 2,000 bars, a note on every beat.
        {"GP5 of 64,000 beats", [] { return gp5Of64000Beats(); }, 64000, false},
        // Nine tracks of 2,000 bars of eight two-note beats, in both formats:
        // a long real score, which takes well over a gigabyte to read.
        {"GP5 of 144,000 two-note beats", gp5OfTwoNoteBeats, longBeats, false, 2 * gigabyte},
        {"GPIF of 144,000 two-note beats", gpifOfTwoNoteBeats, longBeats, false, 2 * gigabyte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.inSanitizerBuild && !addressSpaceLimitWorks())
            continue;
        const QByteArray bytes = c.make();
        EXPECT_TRUE(withinMemory(c.memory, [&c, &bytes] {
            const zoza::Json score = zoza::gp::decode(bytes);
            std::size_t beats = 0;
            for (const auto& track : score.at("song").at("tracks"))
                for (const auto& measure : track.at("measures"))
                    for (const auto& voice : measure.at("voices"))
                        beats += voice.at("beats").size();
            return beats == c.beats;
        }));
    }
}

TEST(ImportMemory, RunningOutOfMemoryWhileReadingIsTooLarge)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to test";
    // Within the budget, but its document of 32,000 beats takes over 100 MB.
    const QByteArray gpif = repeatedBeats(2000, 16, false);
    EXPECT_TRUE(runsWithinAddressSpace(256 << 20, [&gpif] {
        // What earlier work freed in this process would serve the reading:
        // everything free is taken first, and 24 MB given back.
        std::vector<void*> taken;
        taken.reserve(1 << 20);
        for (std::size_t size : {std::size_t(1) << 20, std::size_t(1) << 14, std::size_t(256)})
            while (taken.size() < taken.capacity())
                if (void* block = std::malloc(size))
                    taken.push_back(block);
                else
                    break;
        for (int i = 0; i < 24 && !taken.empty(); ++i) {
            std::free(taken.front());
            taken.erase(taken.begin());
        }
        return refusedAs(gpif, Kind::TooLarge);
    }));
}
