// Small files shaped to cost much: a GPIF that names the same bar or beat
// again and again, with long texts and chord names that every naming copies,
// a GP5 of many small beats, XML of many attributes. Each is stopped as too
// large at its allowance, or read, quickly and within a memory limit, through
// the library's decoder; scores of a size that users open still open, long
// scores open however their file holds them, up to what the machine holds,
// what opening takes is what its account held, and running out of memory
// while reading is too large, not damaged.

#include "gp/api/fixtures.h"
#include "gp/gpif/gpif_fixture.h"
#include "support/address_space_limit.h"
#include "support/cpu_time.h"

#include "compile_score.h"
#include "internal/import_gpif.h"
#include "library.h"
#include "open_account.h"
#include "read_failure.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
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

// A long score: every staff plays `beatsPerBar` beats of `notesPerBeat`
// notes in every bar, on strings and frets that change from beat to beat.
// A track has one staff, or two as a piano has; the staves are numbered
// across the tracks.
struct LongScore {
    int tracks;
    int bars;
    int beatsPerBar; // eighths or sixteenths
    int notesPerBeat;
    int staves = 1;         // of each track
    bool oneString = false; // the notes of a beat on one string, which the import moves to others

    // Counted from the lowest string, as a GPIF names them.
    int string(int staff, int bar, int beat, int note) const
    {
        return (bar + beat + staff + (oneString ? 0 : note)) % 6;
    }
    int fret(int staff, int bar, int beat, int note) const
    {
        const int first = (bar * 7 + beat * 3 + staff) % 5;
        return oneString ? first + 5 * note : (first + note) % 5;
    }
};

// How a GPIF archive holds the score's beats and notes: as real archives do,
// each track names one beat (and one note) wherever the same one is played;
// or every beat is written out, its notes named from a few per track; or
// every beat and every note is written out.
enum class Packing { Shared, BeatsWrittenOut, AllWrittenOut };

QByteArray gpifOf(const LongScore& score, Packing packing)
{
    Gpif g;
    const int rhythm = g.rhythm(score.beatsPerBar == 8 ? "Eighth" : "16th");
    const QString staves =
        score.staves == 2 ? QStringLiteral("<Staves><Staff/><Staff/></Staves>") : QString();
    for (int t = 0; t < score.tracks; ++t)
        g.track(guitarTrack("Track " + QString::number(t + 1), staves));
    QList<QList<int>> columns;
    for (int t = 0; t < score.tracks * score.staves; ++t) {
        std::map<std::pair<int, int>, int> notes; // by string and fret
        std::map<std::pair<int, int>, int> beats; // by the first note's
        QList<int> bars;
        for (int i = 0; i < score.bars; ++i) {
            QList<int> voice;
            for (int b = 0; b < score.beatsPerBar; ++b) {
                const std::pair<int, int> first{score.string(t, i, b, 0), score.fret(t, i, b, 0)};
                if (const auto known = beats.find(first);
                    packing == Packing::Shared && known != beats.end()) {
                    voice << known->second;
                    continue;
                }
                QList<int> noteIds;
                for (int k = 0; k < score.notesPerBeat; ++k) {
                    const std::pair<int, int> place{score.string(t, i, b, k), score.fret(t, i, b, k)};
                    auto note = notes.find(place);
                    if (packing == Packing::AllWrittenOut || note == notes.end())
                        note =
                            notes.insert_or_assign(place, g.note(fretNote(place.first, place.second))).first;
                    noteIds << note->second;
                }
                voice << (beats[first] = g.beat(rhythm, noteIds));
            }
            bars << g.bar({g.voice(voice)});
        }
        columns << bars;
    }
    for (int i = 0; i < score.bars; ++i) {
        QList<int> bars;
        for (const QList<int>& column : columns)
            bars << column[i];
        g.masterBar(bars);
    }
    return zipOf(g.xml());
}

QByteArray gp5Of(const LongScore& score)
{
    zoza::Json document = zoza::test::makeDocument(score.bars, score.tracks);
    const int ticks = 3840 / score.beatsPerBar;
    auto& tracks = document["song"]["tracks"];
    for (int t = 0; t < score.tracks; ++t) {
        auto& measures = tracks[std::size_t(t)]["measures"];
        for (int i = 0; i < score.bars; ++i) {
            zoza::Json& beats = measures[std::size_t(i)]["voices"][0]["beats"];
            const zoza::Json quarter = beats.at(0);
            const zoza::Json note = quarter["notes"].at(0);
            beats = zoza::Json::array();
            for (int b = 0; b < score.beatsPerBar; ++b) {
                zoza::Json beat = quarter;
                beat["start"] = quarter["start"].get<std::int64_t>() + ticks * b;
                beat["duration"]["value"] = score.beatsPerBar;
                beat["notes"] = zoza::Json::array();
                for (int k = 0; k < score.notesPerBeat; ++k) {
                    zoza::Json own = note;
                    own["string"] = 6 - score.string(t, i, b, k);
                    own["value"] = score.fret(t, i, b, k);
                    beat["notes"].push_back(own);
                }
                beats.push_back(beat);
            }
        }
    }
    return zoza::gp::encode(document);
}

// The music of a score document: for every track and bar, the beats of its
// voices, each as its duration, its notes' strings and frets, and -1.
std::vector<std::vector<int>> musicOf(const zoza::Json& document)
{
    std::vector<std::vector<int>> music;
    for (const auto& track : document.at("song").at("tracks"))
        for (const auto& measure : track.at("measures")) {
            std::vector<int>& beats = music.emplace_back();
            for (const auto& voice : measure.at("voices"))
                for (const auto& beat : voice.at("beats")) {
                    beats.push_back(beat.at("duration").at("value").get<int>());
                    std::vector<int> notes;
                    for (const auto& note : beat.at("notes"))
                        notes.push_back(note.at("string").get<int>() * 100 + note.at("value").get<int>());
                    std::sort(notes.begin(), notes.end());
                    beats.insert(beats.end(), notes.begin(), notes.end());
                    beats.push_back(-1);
                }
        }
    return music;
}

// A track whose chord collection lists `items` items of one identifier and
// whose one bar names `groups` voice groups, each beat naming the chord, on
// `staves` staves (0: on the track itself); with `soundChanges` automations
// that each change the sound at the bar's second beat. Every staff and every
// group is an output track of its own; only the first voice has notes, the
// others rests (a track of more than two voices with notes is refused).
QString namedAgainAndAgain(int items, int staves, int groups, int soundChanges)
{
    Gpif g;
    const QString chords = QStringLiteral("<Property name=\"ChordCollection\"><Items>%1</Items></Property>")
                               .arg(QStringLiteral("<Item id=\"0\" name=\"C\"/>").repeated(items));
    QString extra = QStringLiteral("<Sounds><Sound><Name>S</Name><Path>P</Path><Role>R</Role>"
                                   "<MIDI><Program>5</Program></MIDI></Sound></Sounds>");
    extra += "<Automations>" +
             QStringLiteral("<Automation><Type>Sound</Type><Value>P;S;R</Value><Bar>0</Bar>"
                            "<Position>0.25</Position></Automation>")
                 .repeated(soundChanges) +
             "</Automations>";
    if (staves > 0)
        extra += "<Staves>" + QStringLiteral("<Staff/>").repeated(staves) + "</Staves>";
    g.track(guitarTrack("G", extra, QStringLiteral("40 45 50 55 59 64"), chords));
    const int quarter = g.rhythm("Quarter");
    const QString chord = QStringLiteral("<Chord>0</Chord>");
    const int note = g.beat(quarter, {g.note(fretNote(0, 3))}, chord);
    const int rest = g.beat(quarter, {}, chord);
    QList<int> voices{g.voice({note, note, note, note}), -1};
    voices << QList<int>(2 * groups - 2, g.voice({rest, rest, rest, rest}));
    const int bar = g.bar(voices);
    g.masterBar(QList<int>(std::max(staves, 1), bar));
    return QString::fromUtf8(g.xml());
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

// Sets the machine's memory for a test, and gives it back.
struct Machine {
    explicit Machine(unsigned long long bytes) { zoza::setPhysicalMemoryForTests(bytes); }
    ~Machine() { zoza::setPhysicalMemoryForTests(0); }
};

// Whether `check` holds in a child process that may take at most `limit`
// more bytes. The limit measures what the reading really takes; the account
// must not read it as the machine's (a quarter of it would stop what the
// test means to open), so the child reckons with an ordinary machine of 8 GB.
bool withinAddressSpace(std::size_t limit, const std::function<bool()>& check)
{
    const Machine machine(8ULL << 30);
    return runsWithinAddressSpace(limit, check);
}

// Whether `check` holds of the decoder's outcome in a process that may take
// at most `limit` more bytes of memory (where the sanitizer leaves a limit to
// set; else in this process, unbounded).
bool withinMemory(std::size_t limit, const std::function<bool()>& check)
{
    return addressSpaceLimitWorks() ? withinAddressSpace(limit, check) : check();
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

// Stopped as too large at the file's allowance, before the memory ran out:
// a machine without the test's limit would have given the reading all it
// asked for.
bool stoppedAtItsAllowance(const QByteArray& bytes)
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
    // Any file may build a gigabyte; these ask for more.
    const Case cases[] = {
        // 400,000 beats named from one bar of sixteen.
        {"every master bar names one bar", [] { return repeatedBeats(25000, 16, false); }, true},
        // 400,000 beats named from one beat by bars of their own.
        {"every voice names one beat", [] { return repeatedBeats(4000, 100, true); }, true},
        // The XML reader compares every attribute with those before it.
        {"one element of many attributes", [] { return manyAttributes(1, 200000); }, true},
        // Kept in the tree, these took over a gigabyte.
        {"many elements of many attributes", [] { return manyAttributes(300000, 30); }, true},
        // Every voice that names a beat copies its text and its chord, name
        // and all: gigabytes of text from files of one or two kilobytes.
        {"a 1 MiB text named 1,536 times", [] { return namedText(32, 1536, 1 << 20, false); }, true},
        {"a 256 KiB text named 6,144 times", [] { return namedText(256, 6144, 1 << 18, false); }, true},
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
        const long long cpuBefore = cpuMillisecondsTaken();
        EXPECT_TRUE(withinMemory(gigabyte, [&bytes] { return stoppedAtItsAllowance(bytes); }));
        // They took from tens of seconds to minutes of work that grew with
        // the square of the file; a refusal builds at most the allowance,
        // a few seconds where the memory is slow to map (in an optimised
        // build: a sanitizer build is many times slower). Counted in CPU
        // time, which the other work of a busy machine does not lengthen,
        // and bounded far above the refusal's own cost: this catches the
        // runaway work, not a slower machine.
        if (c.quickly && addressSpaceLimitWorks()) {
            EXPECT_LT(cpuMillisecondsTaken() - cpuBefore, 60000);
        }
    }
}

// A file of two to nine kilobytes whose track lists one chord 20,000 times
// or more, named from a hundred voice groups or 256 staves, with as many
// sound changes: each item was made a chord for every staff and group, and
// every sound change placed on every one, for 20 to 100 CPU seconds. Each
// item and change is now read once, and a chord made once for each output
// track whose beats name it: the file opens, or is refused for its track
// count, in a moment.
TEST(ImportMemory, ACollectionNamedFromManyStavesAndVoiceGroupsIsReadOnce)
{
    struct Case {
        const char* name;
        int items;
        int staves;
        int groups;
        int soundChanges;
        const char* failure;
    };
    const Case cases[] = {
        {"20,000 items, 100 groups", 20000, 0, 100, 0, ""},
        {"40,000 items, 200 groups", 40000, 0, 200, 0, ""},
        {"20,000 items and sound changes, 200 groups", 20000, 0, 200, 20000, ""},
        {"20,000 items, 256 staves of two groups", 20000, 256, 2, 0, "Too many imported tracks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray xml = namedAgainAndAgain(c.items, c.staves, c.groups, c.soundChanges).toUtf8();
        const QByteArray bytes = zipOf(xml);
        EXPECT_LT(bytes.size(), 10 << 10);

        zoza::gp::GpifDocument document;
        loadDocument(document, xml);
        const std::string failure = importError(document);
        EXPECT_EQ(failure, c.failure);
        // A track of too many staves is refused before any track is read.
        EXPECT_EQ(document.chords.itemsRead(), std::uint64_t(*c.failure ? 0 : c.items));
        EXPECT_LE(document.chords.chordsBuilt(), std::uint64_t(std::max(c.staves, 1) * c.groups));

        const long long cpuBefore = cpuMillisecondsTaken();
        try {
            const zoza::Json score = zoza::gp::decode(bytes);
            EXPECT_EQ(c.failure, std::string());
            const zoza::Json& beats =
                score.at("song").at("tracks").at(0).at("measures").at(0).at("voices").at(0).at("beats");
            EXPECT_EQ(beats.at(0).at("effect").at("chord").at("name"), "C");
            if (c.soundChanges > 0) {
                EXPECT_EQ(beats.at(1).at("effect").at("mixTableChange").at("instrument").at("value"), 5);
            }
        } catch (const zoza::ReadFailure& refused) {
            EXPECT_EQ(refused.what(), std::string(c.failure));
        }
        // The work was 20 to 100 CPU seconds.
        if (addressSpaceLimitWorks()) {
            EXPECT_LT(cpuMillisecondsTaken() - cpuBefore, 10000);
        }
    }
}

TEST(ImportMemory, ScoresOfTheSizeUsersOpenStillOpen)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        std::size_t beats;
        bool inSanitizerBuild; // the GP5 file takes a minute to make and read there
    };
    const Case cases[] = {
        // Sharing is no fault in itself: 32,000 beats named from one bar.
        {"GPIF naming one bar 2,000 times", [] { return repeatedBeats(2000, 16, false); }, 32000, true},
        // Eight tracks of 2,000 bars, a note on every beat.
        {"GP5 of 64,000 beats", [] { return gp5Of64000Beats(); }, 64000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.inSanitizerBuild && !addressSpaceLimitWorks())
            continue;
        const QByteArray bytes = c.make();
        EXPECT_TRUE(withinMemory(gigabyte, [&c, &bytes] {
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

// A long score opens however its file holds it, as the same music: eight
// tracks of 600 bars of sixteenths in a GPIF archive of 58 KB that shares
// its beats and notes as real archives do (which a budget of a kilobyte for
// each byte of the archive refused), with every beat and note written out,
// and as GP5. So does the same score of two-note chords in 57 KB, which a
// file of its size was not allowed for compressing that well.
TEST(ImportMemory, ALongScoreOpensAsTheSameMusicHoweverItsFileHoldsIt)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP()
            << "seconds of decoding each in the sanitizer build, and no memory limit to hold them to";
    const LongScore notes{8, 600, 16, 1};
    const LongScore chords{8, 600, 16, 2};
    const std::tuple<const char*, LongScore, std::function<QByteArray(const LongScore&)>> forms[] = {
        {"GPIF sharing beats and notes", notes,
         [](const LongScore& s) { return gpifOf(s, Packing::Shared); }},
        {"GPIF written out", notes, [](const LongScore& s) { return gpifOf(s, Packing::AllWrittenOut); }},
        {"GP5", notes, [](const LongScore& s) { return gp5Of(s); }},
        {"two-note chords in GPIF sharing beats and notes", chords,
         [](const LongScore& s) { return gpifOf(s, Packing::Shared); }},
    };
    for (const auto& [name, score, make] : forms) {
        SCOPED_TRACE(name);
        // Each beat as its duration, the strings and frets of its notes
        // (strings counted from the top) in order, and -1.
        std::vector<std::vector<int>> music;
        for (int t = 0; t < score.tracks; ++t)
            for (int i = 0; i < score.bars; ++i) {
                std::vector<int>& beats = music.emplace_back();
                for (int b = 0; b < score.beatsPerBar; ++b) {
                    std::vector<int> places;
                    for (int k = 0; k < score.notesPerBeat; ++k)
                        places.push_back((6 - score.string(t, i, b, k)) * 100 + score.fret(t, i, b, k));
                    std::sort(places.begin(), places.end());
                    beats.push_back(16);
                    beats.insert(beats.end(), places.begin(), places.end());
                    beats.push_back(-1);
                }
            }
        const QByteArray bytes = make(score);
        if (score.notesPerBeat == 2) {
            EXPECT_LT(bytes.size(), 60 << 10);
        }
        EXPECT_TRUE(withinAddressSpace(
            gigabyte, [&bytes, &music] { return musicOf(zoza::gp::decode(bytes)) == music; }));
    }
}

namespace {

// Why reading the bytes failed; empty when it did not.
std::string failureOf(const QByteArray& bytes)
{
    try {
        zoza::gp::decode(bytes);
    } catch (const zoza::ReadFailure& failure) {
        return failure.what();
    }
    return {};
}

// The megabytes a failure says the score would need; 0 when it says none.
long long neededMegabytes(const std::string& failure)
{
    const std::string prefix = "The score would need at least ";
    if (!failure.starts_with(prefix))
        return 0;
    std::string digits;
    for (std::size_t i = prefix.size(); i < failure.size() && (std::isdigit(failure[i]) || failure[i] == ',');
         ++i)
        if (failure[i] != ',')
            digits += failure[i];
    return digits.empty() ? 0 : std::stoll(digits);
}

} // namespace

// Long scores bounded by the machine: a machine of 4 GB stops the reading of
// nine tracks of 2,000 bars of six-note eighths written out (some 2 GB) at
// the gigabyte it allows for one score, saying what the reading took and
// what the machine allows, before the memory runs out; so does a small file
// that shares the beats of those chords at the gigabyte its size allows,
// on a machine that would allow it more.
TEST(ImportMemory, LongScoresAreBoundedByTheMachine)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "making and reading the XML of each takes many seconds in the sanitizer build";
    // Large enough that its file's allowance is past the machine's share.
    const QByteArray written = gpifOf({9, 2000, 8, 6}, Packing::BeatsWrittenOut);
    ASSERT_GT(written.size(), 512 << 10);
    {
        const Machine machine(4ULL << 30);
        EXPECT_TRUE(runsWithinAddressSpace(gigabyte * 3 / 2, [&written] {
            const std::string failure = failureOf(written);
            return neededMegabytes(failure) > 1024 &&
                   failure.ends_with(
                       " MB of memory, more than the 1,024 MB that this computer allows for one score");
        }));
    }

    const QByteArray small = gpifOf({9, 2000, 8, 6}, Packing::Shared);
    ASSERT_LT(small.size(), 256 << 10);
    const Machine machine(23ULL << 30);
    const std::string failure = failureOf(small);
    EXPECT_GT(neededMegabytes(failure), 1024) << failure;
    EXPECT_TRUE(failure.ends_with(" MB of memory, more than the 1,024 MB allowed for a file of " +
                                  std::to_string((small.size() + 1023) / 1024) + " KB"))
        << failure;
}

TEST(ImportMemory, RunningOutOfMemoryWhileReadingIsTooLarge)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to test";
    // Within the budget, but its document of 32,000 beats takes over 100 MB.
    const QByteArray gpif = repeatedBeats(2000, 16, false);
    EXPECT_TRUE(withinAddressSpace(256 << 20, [&gpif] {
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

namespace {

// A value of this process's status, in bytes ("VmRSS:", "VmHWM:").
long long statusBytes(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, std::strlen(key)) == 0)
            kib = std::strtoll(line + std::strlen(key), nullptr, 10);
    std::fclose(status);
    return kib * 1024;
}

// What opening a score takes at its peak, read and compiled (without a
// window, so without its first layout), beside what the program held before,
// and the most that the open's account held.
struct Opening {
    long long peak = 0;
    long long counted = 0;
};

// Opened in a fresh copy of this program, whose heap holds nothing freed
// that the opening could take without growing (ImportMemory.DISABLED_Opening).
Opening openingOf(const QByteArray& bytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("score.gp"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    ::setenv("ZOZA_OPENED_SCORE", QFile::encodeName(path).constData(), 1);
    const std::string command =
        "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
        "' --gtest_filter=ImportMemory.DISABLED_Opening --gtest_also_run_disabled_tests";
    Opening opening;
    if (std::FILE* copy = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, copy))
            std::sscanf(line, "opening took %lld counted %lld", &opening.peak, &opening.counted);
        ::pclose(copy);
    }
    ::unsetenv("ZOZA_OPENED_SCORE");
    return opening;
}

} // namespace

// Run by openingOf in a copy of the program.
TEST(ImportMemory, DISABLED_Opening)
{
    const char* path = std::getenv("ZOZA_OPENED_SCORE");
    ASSERT_NE(path, nullptr);
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const long long before = statusBytes("VmRSS:");
    zoza::OpenAccount account;
    {
        const zoza::ChargedTo charged(&account);
        zoza::compileScore(zoza::gp::decode(bytes));
    }
    std::printf("opening took %lld counted %lld\n", statusBytes("VmHWM:") - before, account.mostHeldBytes());
}

// What opening a score takes is what its account holds, whatever the shape
// of the score, what the reader holds while it builds included: the account
// counts each allocation as it is made. A track of two staves and a track
// whose notes must move to other strings take about what the same music
// takes as two tracks and on strings of its own (they took three times as
// much, in copies of the whole track).
TEST(ImportMemory, OpeningTakesWhatItsAccountHoldsWhateverTheShape)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's own memory swamps what a score takes";
    const std::tuple<const char*, LongScore, Packing> shapes[] = {
        {"two tracks", {2, 400, 16, 1}, Packing::Shared},
        {"one track of two staves", {1, 400, 16, 1, 2}, Packing::Shared},
        {"two-note chords", {1, 800, 16, 2}, Packing::Shared},
        {"two-note chords on one string", {1, 800, 16, 2, 1, true}, Packing::Shared},
        {"two tracks written out", {2, 400, 16, 1}, Packing::AllWrittenOut},
    };
    std::map<std::string, long long> peaks;
    for (const auto& [name, score, packing] : shapes) {
        SCOPED_TRACE(name);
        const Opening opening = openingOf(gpifOf(score, packing));
        ASSERT_GT(opening.counted, 0);
        EXPECT_GT(opening.peak, opening.counted * 9 / 10);
        EXPECT_LT(opening.peak, opening.counted * 11 / 10);
        peaks[name] = opening.peak;
    }
    EXPECT_LT(peaks["one track of two staves"], peaks["two tracks"] * 11 / 10);
    EXPECT_LT(peaks["two-note chords on one string"], peaks["two-note chords"] * 11 / 10);
}
