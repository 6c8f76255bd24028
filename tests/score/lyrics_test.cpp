/*
 * Checks how lyric text is cut into syllables and laid onto the beats of one chosen track. Most
 * tests build a compiled score by hand, write lines into its JSON document with setLine(), call
 * placeLyrics() and read one line back through placed(). The result maps a zero-based track to
 * ticks, and each tick to a list of syllables indexed by lyric line. The last test takes the full
 * route from an editable document through the timeline and the compiler.
 */
#include "lyrics.h"

#include <vector>

#include <gtest/gtest.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "new_score.h"
#include "default_objects.h"
#include "timeline.h"

namespace lyrics_test {

namespace {

using json = zoza::Json;

using zoza::BeatStatus;
using zoza::NoteType;

zoza::Beat beat(int start, std::vector<NoteType> noteTypes, BeatStatus status = BeatStatus::Normal, int voice = 0)
{
    zoza::Beat b;
    b.start = start;
    b.status = status;
    b.voice = voice;
    for (NoteType type : noteTypes) {
        zoza::Note n;
        n.type = type;
        b.notes.push_back(n);
    }
    return b;
}

// Two bars of four quarter beats on each of two tracks, every beat sounding.
zoza::Score score()
{
    // Both halves must agree: the document supplies the lyrics member that setLine() writes to,
    // the tracks supply the beats. Bars start at 960 and 4800, and quarters lie 960 ticks apart.
    zoza::Score s;
    s.document = {{"song", zoza::templateFor("Song")}};
    s.barCount = 2;
    for (int t = 0; t < 2; ++t) {
        zoza::Track track;
        for (int b = 0; b < 2; ++b) {
            zoza::Bar bar;
            bar.start = 960 + b * 3840;
            bar.length = 3840;
            for (int i = 0; i < 4; ++i)
                bar.beats.push_back(beat(bar.start + i * 960, {NoteType::Normal}));
            track.bars.push_back(bar);
        }
        s.tracks.push_back(track);
    }
    return s;
}

// Lines are indexed from 0, but startingMeasure counts bars from 1.
void setLine(zoza::Score& s, int line, const char* text, json startingMeasure = 1)
{
    json& l = s.document["song"]["lyrics"]["lines"][line];
    l["lyrics"] = text;
    l["startingMeasure"] = startingMeasure;
}

// The syllable of one line at each tick of a track, in tick order.
std::vector<std::pair<int, QString>> placed(const zoza::LyricsPlacement& result, int track, int line)
{
    std::vector<std::pair<int, QString>> list;
    const auto t = result.find(track);
    if (t == result.end())
        return list;
    // A tick's list may be shorter than the requested line, and an empty string in it only holds a
    // place, so both count as no syllable.
    for (const auto& [tick, syllables] : t->second)
        if (line < syllables.size() && !syllables[line].isEmpty())
            list.emplace_back(tick, syllables[line]);
    return list;
}

TEST(Lyrics, Syllables)
{
    struct Case {
        const char* text;
        QStringList syllables;
    };
    // A hyphen stays with the syllable it ends, so "a--b" yields "a-", "-" and "b". Bracketed text
    // is dropped, nested brackets included, and also separates: "a[b]c" gives two syllables. A
    // closing bracket without an opening one is ordinary text, and a plus sign becomes a space
    // inside one syllable.
    const Case cases[] = {
        {"Hel-lo world", {"Hel-", "lo", "world"}},
        {"[Chorus] la la", {"la", "la"}},
        {"a[b]c", {"a", "c"}},
        {"[x[y]z]w", {"w"}},
        {"x]y", {"x]y"}},
        {"a+b c", {"a b", "c"}},
        {"a - b", {"a", "-", "b"}},
        {"a--b", {"a-", "-", "b"}},
        {"  one \t\n two\r\n", {"one", "two"}},
        {"no\u00a0break\u2003em", {"no", "break", "em"}},
        {"Grü-ße", {"Grü-", "ße"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zoza::lyricSyllables(QString::fromUtf8(c.text)), c.syllables);
    }
}

TEST(Lyrics, TrackChoice)
{
    for (int choice : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(choice);
        zoza::Score s = score();
        s.document["song"]["lyrics"]["trackChoice"] = choice;
        setLine(s, 0, "one two");
        const zoza::LyricsPlacement result = zoza::placeLyrics(s);
        // trackChoice counts from 1 while the result is keyed from 0. With two tracks, 0, 3 and -1
        // choose none and the placement stays empty.
        if (choice == 1 || choice == 2) {
            ASSERT_EQ(result.size(), 1u);
            EXPECT_EQ(placed(result, choice - 1, 0),
                      (std::vector<std::pair<int, QString>>{{960, "one"}, {1920, "two"}}));
        } else {
            EXPECT_TRUE(result.empty());
        }
    }

    // Null or absent lyrics, and a default-constructed score, mean no lyrics; a member of another
    // type is an error.
    zoza::Score none = score();
    none.document["song"]["lyrics"] = nullptr;
    EXPECT_TRUE(zoza::placeLyrics(none).empty());
    none.document["song"].erase("lyrics");
    EXPECT_TRUE(zoza::placeLyrics(none).empty());
    none.document["song"]["lyrics"] = "words";
    EXPECT_THROW(zoza::placeLyrics(none), zoza::Json::type_error);
    EXPECT_TRUE(zoza::placeLyrics(zoza::Score()).empty());
}

TEST(Lyrics, OnlySoundingBeatsTakeSyllables)
{
    zoza::Score s = score();
    s.document["song"]["lyrics"]["trackChoice"] = 1;
    std::vector<zoza::Beat>& beats = s.tracks[0].bars[0].beats;
    // Each of the first three beats is passed over for a different reason: a rest, an Empty status
    // despite its note, and ties alone. The beat in the second voice would put "a" at 960 if it
    // counted, but placement begins at 3840 and runs on into the second bar.
    beats[0] = beat(960, {}, BeatStatus::Rest);
    beats[1] = beat(1920, {NoteType::Normal}, BeatStatus::Empty);
    beats[2] = beat(2880, {NoteType::Tied, NoteType::Tied});   // only tie notes
    beats[3] = beat(3840, {NoteType::Tied, NoteType::Normal}); // a tie and a new note
    beats.push_back(beat(960, {NoteType::Normal}, BeatStatus::Normal, 1)); // second voice
    setLine(s, 0, "a b c");
    EXPECT_EQ(placed(zoza::placeLyrics(s), 0, 0),
              (std::vector<std::pair<int, QString>>{{3840, "a"}, {4800, "b"}, {5760, "c"}}));
}

TEST(Lyrics, LinesAndStartingBars)
{
    zoza::Score s = score();
    s.document["song"]["lyrics"]["trackChoice"] = 1;
    setLine(s, 1, "x", 1);
    setLine(s, 3, "y", 1);
    setLine(s, 2, "late", 3);                         // beyond the last bar: nothing
    setLine(s, 4, "1 2 3 4 5 6 7 8 9 10", -5);        // from the first bar, as many as fit
    const zoza::LyricsPlacement result = zoza::placeLyrics(s);
    // Unfilled lines below the highest filled one appear as empty strings, so that an index in the
    // list remains the line number.
    const QStringList first = result.at(0).at(960);
    EXPECT_EQ(first, (QStringList{"", "x", "", "y", "1"}));
    EXPECT_TRUE(placed(result, 0, 2).empty());
    // A starting bar of -5 acts as bar 1. Two bars offer eight beats for ten syllables: the eighth
    // falls on 960 + 7 * 960 = 7680, and "9" and "10" are dropped.
    const auto fill = placed(result, 0, 4);
    ASSERT_EQ(fill.size(), 8u);
    EXPECT_EQ(fill.back(), std::make_pair(7680, QString("8")));

    zoza::Score second = score();
    second.document["song"]["lyrics"]["trackChoice"] = 1;
    setLine(second, 0, "b", 2);
    EXPECT_EQ(placed(zoza::placeLyrics(second), 0, 0),
              (std::vector<std::pair<int, QString>>{{4800, "b"}}));
    // The list is only as long as its highest filled line.
    EXPECT_EQ(zoza::placeLyrics(second).at(0).at(4800).size(), 1);
}

TEST(Lyrics, FromACompiledDocument)
{
    json doc = zoza::newScoreDocument();
    json& beats = doc["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    // Type 0 is used here just to mark the rest, which gets status 2 and no note. The tied second
    // beat and the rest are skipped, so "lo" waits until 3840 and "world" finds no beat.
    const int noteTypes[] = {1, 2, 0, 1}; // the third beat is a rest
    for (int type : noteTypes) {
        json b = zoza::templateFor("Beat");
        b["status"]["value"] = type == 0 ? 2 : 1;
        if (type != 0) {
            json n = zoza::templateFor("Note");
            n["string"] = 1;
            n["type"]["value"] = type;
            b["notes"].push_back(n);
        }
        beats.push_back(b);
    }
    doc["song"]["lyrics"]["trackChoice"] = 1;
    doc["song"]["lyrics"]["lines"][0]["lyrics"] = "Hel-lo world";
    // The beats were added without start ticks of their own, so the timeline has to be recomputed
    // before compiling.
    zoza::recomputeTimeline(doc);
    const zoza::Score s = zoza::compileScore(json(doc));
    EXPECT_EQ(placed(zoza::placeLyrics(s), 0, 0),
              (std::vector<std::pair<int, QString>>{{960, "Hel-"}, {3840, "lo"}}));
}

} // namespace

} // namespace lyrics_test
