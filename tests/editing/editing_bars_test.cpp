// Deleting and clearing bars, and the repair of ties that lost their notes.

#include "editing_bars.h"
#include "editing_fixture.h"
#include "tie_repair.h"

#include "bar_edit.h"
#include "timeline.h"

#include <gtest/gtest.h>

namespace {

using namespace editing_fixture;
using zoza::editing::Cursor;

TEST(TieRepair, KeepsOnlyTiesThatContinueASoundingNote)
{
    const struct
    {
        const char* name;
        const char* bar1;
        const char* bar2;
        const char* expected1;
        const char* expected2;
    } cases[] = {
        {"a tie on the first beat", "4:1=5~ 2.:r", "1:r", "4:1=5 2.:r", "1:r"},
        {"a tie of the same fret", "2:1=5 2:1=5~", "1:r", "2:1=5 2:1=5~", "1:r"},
        {"a tie of another fret", "2:1=5 2:1=7~", "1:r", "2:1=5 2:1=7", "1:r"},
        {"a tie of another string", "2:2=5 2:1=5~", "1:r", "2:2=5 2:1=5", "1:r"},
        {"across the bar line", "2:r 2:1=5", "4:1=5~ 2.:r", "2:r 2:1=5", "4:1=5~ 2.:r"},
        {"a rest between", "4:1=5 4:r 4:1=5~ 4:r", "1:r", "4:1=5 4:r 4:1=5 4:r", "1:r"},
        {"an empty beat between", "4:1=5 4:e 4:1=5~ 2:r", "1:r", "4:1=5 4:e 4:1=5~ 2:r", "1:r"},
        {"a gap: the bar before is short", "4:1=5", "4:1=5~ 2.:r", "4:1=5", "4:1=5 2.:r"},
        {"a chain of ties", "4:1=5 4:1=5~ 4:1=5~ 4:1=5~", "1:1=5~", "4:1=5 4:1=5~ 4:1=5~ 4:1=5~", "1:1=5~"},
        {"after a dead note", "2:1=5x 2:1=5~", "1:r", "2:1=5x 2:1=5", "1:r"},
        {"strings outside the track are ignored", "2:1=5,7=3 2:1=5~,0=1~", "1:r", "2:1=5,7=3 2:1=5~,0=1~", "1:r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = score(2);
        setVoice(document, 0, 0, c.bar1);
        setVoice(document, 1, 0, c.bar2);
        zoza::editing::repairOrphanTies(document, 0);
        EXPECT_EQ(voiceText(document, 0, 0), c.expected1);
        EXPECT_EQ(voiceText(document, 1, 0), c.expected2);
    }
}

TEST(TieRepair, JudgesEachVoiceAloneAndHonoursShortenedNotes)
{
    json document = score();
    setVoice(document, 0, 0, "2:1=5 2:r");
    setVoice(document, 0, 1, "2:r 2:1=5~");
    zoza::editing::repairOrphanTies(document, 0);
    EXPECT_EQ(voiceText(document, 0, 1), "2:r 2:1=5");

    // A note cut to half its beat stops before the next beat starts.
    setVoice(document, 0, 0, "2:1=5 2:1=5~");
    measure(document, 0)[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0]
                        [doc::note::durationPercent] = 0.5;
    zoza::editing::repairOrphanTies(document, 0);
    EXPECT_EQ(voiceText(document, 0, 0), "2:1=5 2:1=5");

    // Another track, and a track index outside the document, are left alone.
    json two = score(1, 2);
    setVoice(two, 0, 0, "4:1=5~ 2.:r", 1);
    zoza::editing::repairOrphanTies(two, 0);
    zoza::editing::repairOrphanTies(two, 5);
    EXPECT_EQ(voiceText(two, 0, 0, 1), "4:1=5~ 2.:r");
}

// A replaced bar repairs the ties that lose their notes through it, from
// the bar on for as long as something sounds otherwise than before; a tie
// that lost its note earlier and that the edit cannot reach stays as it is.
TEST(TieRepair, AReplacedBarRepairsTheTiesItReaches)
{
    const struct
    {
        const char* name;
        const char* replacement; // of bar 1
        std::vector<const char*> expected; // bars 1..5 afterwards
    } cases[] = {
        {"another fret", "2:1=7 2:1=7", {"2:1=7 2:1=7", "1:1=5", "2:1=5~ 2:r", "1:r", "1:3=2~"}},
        {"the note removed", "1:r", {"1:r", "1:1=5", "2:1=5~ 2:r", "1:r", "1:3=2~"}},
        {"a shorter note", "2:1=5 4:1=5 4:r", {"2:1=5 4:1=5 4:r", "1:1=5", "2:1=5~ 2:r", "1:r", "1:3=2~"}},
        {"ties kept", "2:1=3 2:1=5", {"2:1=3 2:1=5", "1:1=5~", "2:1=5~ 2:r", "1:r", "1:3=2~"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A chain of ties on string 1 through bars 0..3; bar 5 holds a tie
        // whose note a rest ended long ago.
        json document = score(6);
        setVoice(document, 0, 0, "1:1=5");
        setVoice(document, 1, 0, "2:1=5~ 2:1=5~");
        setVoice(document, 2, 0, "1:1=5~");
        setVoice(document, 3, 0, "2:1=5~ 2:r");
        setVoice(document, 4, 0, "1:r");
        setVoice(document, 5, 0, "1:3=2~");
        json replaced = measure(document, 1);
        setVoice(document, 1, 0, c.replacement);
        std::swap(replaced, measure(document, 1));
        const json local = zoza::editing::replaceMeasureRepairingTies(document, 0, 1, replaced);
        // The compiled score tells the same about what sounds before the bar.
        EXPECT_EQ(zoza::editing::replaceMeasureRepairingTies(compiled(document), 0, 1, std::move(replaced)), local);
        for (int bar = 1; bar <= 5; ++bar)
            if (!localMeasure(local, bar).is_null())
                measure(document, bar) = localMeasure(local, bar);
        for (int bar = 1; bar <= 5; ++bar)
            EXPECT_EQ(voiceText(document, bar, 0), c.expected[size_t(bar - 1)]) << "bar " << bar;
        EXPECT_TRUE(localMeasure(local, 0).is_null());
        EXPECT_TRUE(localMeasure(local, 5).is_null());
    }
}

TEST(BarEditing, DeleteRemovesTheBarEverywhereAndRepairsTies)
{
    json document = score(3, 2);
    setVoice(document, 0, 0, "1:1=1");
    setVoice(document, 1, 0, "1:1=5");
    setVoice(document, 2, 0, "4:1=5~ 2.:r");
    setVoice(document, 2, 0, "4:2=2~ 2.:r", 1);
    const auto edit = zoza::editing::deleteBar(document, {0, 1, 0, 0, 1});
    ASSERT_TRUE(edit);
    const json& song = edit->document[doc::document::song];
    EXPECT_EQ(song[doc::song::measureHeaders].size(), 2u);
    EXPECT_EQ(song[doc::song::tracks][1][doc::track::measures].size(), 2u);
    EXPECT_EQ(voiceText(edit->document, 1, 0), "4:1=5 2.:r"); // the tie followed the deleted bar
    EXPECT_EQ(voiceText(edit->document, 1, 0, 1), "4:2=2 2.:r");
    EXPECT_EQ(song[doc::song::measureHeaders][1][doc::measureHeader::start], 960 + 3840);
    EXPECT_EQ(edit->after, (Cursor{0, 1, 0, 0, 1}));

    // The last bar: the cursor goes to the new last bar.
    const auto last = zoza::editing::deleteBar(document, {1, 2, 1, 3, 4});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->after, (Cursor{1, 1, 1, 3, 4}));

    // The only bar is kept.
    EXPECT_FALSE(zoza::editing::deleteBar(score(1), {0, 0, 0, 0, 1}));
}

// Removing bars as a change of a range gives the document that removing
// them from a whole copy, laying out the timeline again and repairing every
// track's ties gives: ties after the cut that lost their notes released
// (the range growing over them), lyrics and the clipboard range renumbered,
// and the last bar of a score emptied rather than removed.
TEST(BarEditing, RemovingBarsGivesWhatAWholeCopyGives)
{
    json document = score(7, 2);
    setVoice(document, 0, 0, "2:r 2:1=7");
    setVoice(document, 1, 0, "1:1=5");
    setVoice(document, 2, 0, "1:1=5~"); // continues bar 1, and on through a chain
    setVoice(document, 3, 0, "1:1=5~");
    setVoice(document, 4, 0, "2:1=5~ 2:r");
    setVoice(document, 1, 1, "2:r 2:2=3", 1); // voice 1 of track 1
    setVoice(document, 2, 1, "4:2=3~ 2.:r", 1);
    setVoice(document, 2, 0, "2:r 2:1=2", 1);
    setVoice(document, 3, 0, "4:1=2~ 2.:r", 1);
    json& song = document[doc::document::song];
    song[doc::song::lyrics][doc::lyrics::lines] = json::array(
        {{{doc::lyricLine::startingMeasure, 6}, {doc::lyricLine::lyrics, "la"}}});
    song[doc::song::clipboard] = {{"startMeasure", 2}, {"stopMeasure", 7}};
    const std::pair<int, int> cuts[] = {{2, 2}, {1, 1}, {1, 2}, {0, 0}, {3, 6}, {5, 6}, {0, 6}, {2, 5}};
    for (const auto& [first, last] : cuts) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        json expected = document;
        for (int b = last; b >= first; --b) {
            if (expected[doc::document::song][doc::song::measureHeaders].size() > 1) {
                zoza::deleteBars(expected, b, false);
                continue;
            }
            for (int t = 0; t < 2; ++t)
                for (json& voice : measure(expected, 0, t)[doc::measure::voices])
                    voice[doc::voice::beats] = json::array();
        }
        zoza::recomputeTimeline(expected);
        for (int t = 0; t < 2; ++t)
            zoza::editing::repairOrphanTies(expected, t);

        zoza::editing::BarRangeChange change = zoza::editing::removeBars(document, first, last);
        json actual = document;
        json& changed = actual[doc::document::song];
        auto& headers = changed[doc::song::measureHeaders].get_ref<json::array_t&>();
        headers.erase(headers.begin() + change.first, headers.begin() + change.first + change.count);
        headers.insert(headers.begin() + change.first, change.headers.begin(), change.headers.end());
        for (int t = 0; t < 2; ++t) {
            auto& bars = changed[doc::song::tracks][t][doc::track::measures].get_ref<json::array_t&>();
            bars.erase(bars.begin() + change.first, bars.begin() + change.first + change.count);
            bars.insert(bars.begin() + change.first, change.measures[size_t(t)].begin(),
                        change.measures[size_t(t)].end());
        }
        for (auto& [key, value] : change.song)
            changed[key] = value;
        zoza::recomputeTimeline(actual);
        EXPECT_EQ(actual, expected);
    }
}

TEST(BarEditing, ClearLeavesNoBeatsAndReleasesTiesIntoTheNextBar)
{
    json document = score(2);
    setVoice(document, 0, 0, "2:r 2:1=5");
    setVoice(document, 0, 1, "1:r");
    setVoice(document, 1, 0, "4:1=5~ 2.:r");
    const zoza::editing::BarEdit edit = zoza::editing::clearBar(document, {0, 0, 0, 1, 1});
    EXPECT_EQ(voiceText(edit.document, 0, 0), "");
    EXPECT_EQ(voiceText(edit.document, 0, 1), "");
    EXPECT_EQ(voiceText(edit.document, 1, 0), "4:1=5 2.:r");
    EXPECT_EQ(edit.after, (Cursor{0, 0, 0, 1, 1}));
}

} // namespace
