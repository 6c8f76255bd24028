// Small files shaped to cost much: a GPIF that names the same bar or beat
// again and again, a GP5 of many small beats, XML of many attributes. Each is
// refused as too large, quickly and within a memory limit, through the
// library's decoder; scores of a size that users open still open, and running
// out of memory while reading is too large, not damaged.

#include "gp/api/fixtures.h"
#include "gp/gpif/gpif_fixture.h"
#include "support/address_space_limit.h"

#include "library.h"
#include "read_failure.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

QByteArray manyAttributes(int elements, int attributesEach)
{
    QByteArray element = "<e";
    for (int a = 0; a < attributesEach; ++a)
        element += " a" + QByteArray::number(a) + "=\"1\"";
    element += "/>";
    return zipOf("<GPIF>" + element.repeated(elements) + "</GPIF>");
}

// Eight tracks of 2,000 bars, a note on every beat, or (`chords`) a note on
// each of the six strings.
QByteArray gp5Of64000Beats(bool chords)
{
    zoza::Json document = zoza::test::makeDocument(2000, 8);
    if (chords) {
        for (auto& track : document["song"]["tracks"])
            for (auto& measure : track["measures"])
                for (auto& voice : measure["voices"])
                    for (auto& beat : voice["beats"]) {
                        zoza::Json& notes = beat["notes"];
                        const zoza::Json note = notes.at(0);
                        notes = zoza::Json::array();
                        for (int string = 1; string <= 6; ++string) {
                            notes.push_back(note);
                            notes.back()["string"] = string;
                        }
                    }
    }
    return zoza::gp::encode(document);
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
        // 64,000 beats of six notes as the encoder writes them: read until
        // the budget is spent, which takes a while in a sanitizer build,
        // where no memory limit can be checked.
        {"GP5 of many chords", [] { return gp5Of64000Beats(true); }, false},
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
        EXPECT_TRUE(withinMemory(gigabyte, [&bytes] { return refusedAs(bytes, Kind::TooLarge); }));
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
    };
    const Case cases[] = {
        // Sharing is no fault in itself: 32,000 beats named from one bar.
        {"GPIF naming one bar 2,000 times", [] { return repeatedBeats(2000, 16, false); }, 32000, true},
        // Eight tracks of 2,000 bars, a note on every beat.
        {"GP5 of 64,000 beats", [] { return gp5Of64000Beats(false); }, 64000, false},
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
