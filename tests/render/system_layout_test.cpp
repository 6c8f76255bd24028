// Packing measured bars into systems, justification, the horizontal row,
// the multitrack grid, and the systems an edit of one bar leaves in place.

#include "layout_fixtures.h"
#include "system_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace system_layout_test {

using namespace layoutfix;
using zoza::BarLayout;
using zoza::BarMeasure;
using zoza::BarMeasureCache;
using zoza::BarSystems;
using zoza::Track;

namespace {

struct Widths
{
    double fixed;
    double rhythmic;
};

// A cache holding the given measures as valid for the default settings,
// each bar with one onset at its start.
BarMeasureCache cacheOf(const Track& track, const std::vector<Widths>& widths, bool chordDiagrams = false)
{
    BarMeasureCache cache;
    cache.noteSpacing = 100;
    cache.progressiveScaling = 100;
    cache.notation = true;
    cache.chordDiagrams = chordDiagrams;
    for (size_t b = 0; b < widths.size(); ++b) {
        BarMeasure m;
        m.fixedWidth = widths[b].fixed;
        m.prefixWidth = widths[b].fixed;
        m.rhythmicWidth = widths[b].rhythmic;
        m.onsetX = {{track.bars[b].start, 0.0}};
        cache.measures.push_back(m);
    }
    cache.valid.assign(widths.size(), 1);
    return cache;
}

BarSystems pack(const Track& track, BarMeasureCache& cache, int width, bool horizontal = false)
{
    BarSystems result;
    zoza::layoutTrackBars(result, track, width, true, nullptr, -1, false, horizontal, !horizontal, nullptr, &cache,
                          QString(), 100, 100, false);
    return result;
}

std::vector<size_t> barsPerSystem(const BarSystems& r)
{
    std::vector<size_t> n;
    for (const auto& s : r.systems)
        n.push_back(s.size());
    return n;
}

double systemWidth(const std::vector<BarLayout>& system)
{
    return system.back().x + system.back().width;
}

// A bar holding `count` normal beats with notes.
void crowd(zoza::Bar& bar, int count)
{
    bar.beats.clear();
    for (int i = 0; i < count; ++i)
        bar.beats.push_back(beat(bar.start + i * 240, 16, {note(1, 0)}));
}

} // namespace

TEST(SystemPacking, BarsShrinkTo88PercentOr78ForCrowdedNeighbours)
{
    // Natural width 100 (fixed 10): five fit 500 at 88 % (446), six need
    // 535; crowded bars (more than 11 note beats) go to 78 %: six take 481.
    for (bool crowded : {false, true}) {
        Track track = guitar(12);
        if (crowded)
            for (auto& b : track.bars)
                crowd(b, 12);
        BarMeasureCache cache = cacheOf(track, std::vector<Widths>(12, {10, 90}));
        const BarSystems r = pack(track, cache, 500);
        EXPECT_EQ(barsPerSystem(r), crowded ? (std::vector<size_t>{6, 6}) : (std::vector<size_t>{5, 5, 2}));
        EXPECT_EQ(r.width, 500);
        // Full systems are justified to the exact width, the last one is not stretched.
        EXPECT_NEAR(systemWidth(r.systems.front()), 500, 1e-9);
        if (!crowded) {
            EXPECT_NEAR(systemWidth(r.systems.back()), 200, 1e-9);
        }
    }
}

TEST(SystemPacking, WideBarsBreaksAndTheHorizontalRow)
{
    struct Case
    {
        const char* name;
        std::vector<Widths> widths;
        std::vector<int> lineBreaks;
        std::vector<size_t> expected;
        std::vector<double> firstBarWidths; // per system
    } cases[] = {
        {"a bar wider than the system stands alone, compressed", {{10, 90}, {10, 2000}, {10, 90}}, {0, 0, 0},
         {1, 1, 1}, {500, 500, 100}},
        {"compression stops at 1 %", {{10, 90}, {600, 1000}}, {0, 0}, {1, 1}, {500, 610}},
        {"prevented break keeps the next bar however wide", {{10, 90}, {10, 2000}, {10, 90}}, {2, 0, 0},
         {2, 1}, {0, 100}},
        {"forced break ends the system at its first bar", {{10, 90}, {10, 90}, {10, 90}}, {1, 0, 0}, {1, 2},
         {500, 100}},
    };
    for (const Case& c : cases) {
        Track track = guitar(int(c.widths.size()));
        for (size_t b = 0; b < c.lineBreaks.size(); ++b)
            track.bars[b].lineBreak = zoza::LineBreak(c.lineBreaks[b]);
        BarMeasureCache cache = cacheOf(track, c.widths);
        const BarSystems r = pack(track, cache, 500);
        EXPECT_EQ(barsPerSystem(r), c.expected) << c.name;
        for (size_t s = 0; s < r.systems.size() && s < c.firstBarWidths.size(); ++s)
            if (c.firstBarWidths[s] > 0) {
                EXPECT_NEAR(r.systems[s].front().width, c.firstBarWidths[s], 1e-9) << c.name << " system " << s;
            }
    }

    // The horizontal row: one system at natural widths, its full width reported.
    Track track = guitar(3);
    track.bars[0].lineBreak = zoza::LineBreak::Break;
    BarMeasureCache cache = cacheOf(track, {{10, 90}, {20, 2000}, {10, 50}});
    const BarSystems row = pack(track, cache, 100000000, true);
    ASSERT_EQ(barsPerSystem(row), (std::vector<size_t>{3}));
    EXPECT_NEAR(row.width, 2180, 1e-9);
    EXPECT_NEAR(row.systems[0][1].x, 100, 1e-9);
    EXPECT_NEAR(row.systems[0][2].x, 2120, 1e-9);
}

TEST(Justification, LinearOrProgressiveStretching)
{
    // One bar: content from 10 to 70, onsets at 10, 20 and 50.
    auto system = [] {
        BarLayout bar;
        bar.contentStart = 10;
        bar.onsetX = {{960, 10}, {1200, 20}, {1440, 50}};
        bar.contentEnd = 70;
        bar.width = 80;
        BarLayout next = bar;
        return std::vector<BarLayout>{bar, next};
    };

    std::vector<BarLayout> linear = system();
    zoza::justifySystem(linear, 1.5, 0);
    EXPECT_EQ(linear[0].onsetX, (zoza::OnsetMap{{960, 10}, {1200, 25}, {1440, 70}}));
    EXPECT_DOUBLE_EQ(linear[0].contentEnd, 100);
    EXPECT_DOUBLE_EQ(linear[0].width, 110);
    EXPECT_DOUBLE_EQ(linear[1].x, 110);

    // Compression is always linear.
    std::vector<BarLayout> squeezed = system();
    zoza::justifySystem(squeezed, 0.5, 1);
    EXPECT_DOUBLE_EQ(squeezed[0].onsetX.at(1440), 30);

    // Fully progressive: gaps grow as sqrt(20 g), the last gap's weight cut
    // by 55 %; the extra room is still (a - 1) x content width.
    std::vector<BarLayout> progressive = system();
    zoza::justifySystem(progressive, 1.5, 1);
    const auto& x = progressive[0].onsetX;
    const double grow10 = x.at(1200) - 20;
    const double grow30 = (x.at(1440) - x.at(1200)) - 30;
    EXPECT_NEAR(grow30 / grow10, std::sqrt(3.0), 1e-9);
    const double grow20 = (progressive[0].contentEnd - x.at(1440)) - 20;
    EXPECT_NEAR(grow20 / grow10, std::sqrt(2.0) * 0.45, 1e-9);
    EXPECT_NEAR(progressive[0].contentEnd - 70 + progressive[1].contentEnd - 70, 60, 1e-9);
    EXPECT_NEAR(progressive[1].x, progressive[0].width, 1e-12);

    // Halfway: the blend of both weights.
    std::vector<BarLayout> half = system();
    zoza::justifySystem(half, 1.5, 0.5);
    const auto w = [](double g) { return 0.5 * g + 0.5 * std::sqrt(20 * g); };
    EXPECT_NEAR(((half[0].onsetX.at(1440) - half[0].onsetX.at(1200)) - 30) / (half[0].onsetX.at(1200) - 20),
                w(30) / w(10), 1e-9);
}

TEST(SystemPacking, AnEditedBarRepacksLikeAFreshLayout)
{
    // Wrapped into systems as the page is, and as one line as the horizontal
    // strip is, which moves the bars after an edited one along.
    for (const bool oneLine : {false, true}) {
        SCOPED_TRACE(oneLine ? "one line" : "wrapped");
        // Bars of 1 to 16 sixteenths, measured with the notation font.
        Track track = guitar(40);
        for (int b = 0; b < 40; ++b)
            crowd(track.bars[size_t(b)], 1 + (b * 7) % 16);
        auto layout = [&](BarSystems& result, BarMeasureCache& cache) {
            zoza::layoutTrackBars(result, track, 700, true, nullptr, -1, false, oneLine, !oneLine, nullptr, &cache,
                                  family(), 100, 100, false);
        };
        BarMeasureCache cache;
        BarSystems kept;
        layout(kept, cache);
        ASSERT_GT(oneLine ? kept.systems.front().size() : kept.systems.size(), 5u);

        // The first and last bars and some between, then a walk of edits
        // of bars anywhere, one or two at a time.
        std::vector<std::vector<std::pair<int, int>>> edits;
        for (int edited : {0, 13, 22, 39})
            for (int count : {1, 16, 3})
                edits.push_back({{edited, count}});
        unsigned seed = 12345;
        const auto next = [&seed](unsigned below) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % below);
        };
        for (int k = 0; k < 40; ++k) {
            edits.push_back({{next(40), 1 + next(16)}});
            if (k % 3 == 0)
                edits.back().push_back({next(40), 1 + next(16)});
        }
        for (const auto& edit : edits) {
            int untouchedBar = 0;
            while (std::any_of(edit.begin(), edit.end(), [&](const auto& e) { return e.first == untouchedBar; }))
                ++untouchedBar;
            for (const auto& [edited, count] : edit) {
                crowd(track.bars[size_t(edited)], count);
                cache.valid[size_t(edited)] = 0;
            }
            const BarMeasure untouched = cache.measures[size_t(untouchedBar)];
            layout(kept, cache);
            EXPECT_EQ(cache.measures[size_t(untouchedBar)], untouched);

            BarMeasureCache freshCache;
            BarSystems fresh;
            layout(fresh, freshCache);
            EXPECT_EQ(kept.systems, fresh.systems) << "bar " << edit.front().first << " with " << edit.front().second;
            EXPECT_EQ(kept.width, fresh.width);
        }
    }

    Track track = guitar(40);
    for (int b = 0; b < 40; ++b)
        crowd(track.bars[size_t(b)], 1 + (b * 7) % 16);
    BarMeasureCache cache;
    BarSystems kept;
    zoza::layoutTrackBars(kept, track, 700, true, nullptr, -1, false, false, true, nullptr, &cache, family(), 100, 100,
                          false);

    // Another width repacks everything.
    BarSystems other = kept;
    zoza::layoutTrackBars(other, track, 900, true, nullptr, -1, false, false, true, nullptr, &cache, family(), 100, 100,
                          false);
    BarMeasureCache freshCache;
    BarSystems fresh;
    zoza::layoutTrackBars(fresh, track, 900, true, nullptr, -1, false, false, true, nullptr, &freshCache, family(), 100,
                          100, false);
    EXPECT_EQ(other.systems, fresh.systems);
}

TEST(SystemPacking, SettingsAndTheInsertionPointInvalidateMeasures)
{
    Track track = guitar(3);
    for (auto& b : track.bars)
        crowd(b, 4);
    BarMeasureCache cache;
    BarSystems r;
    auto layout = [&](int spacing, const zoza::Beat* insertion, int bar) {
        zoza::layoutTrackBars(r, track, 1000, true, insertion, bar, false, false, true, nullptr, &cache, family(),
                              spacing, 100, false);
    };
    layout(100, nullptr, -1);
    const BarMeasure before = cache.measures[1];
    cache.measures[2].fixedWidth = 1234; // marks what is not measured again

    const zoza::Beat placeholder = beat(track.bars[1].start + 960, 4);
    layout(100, &placeholder, 1);
    EXPECT_EQ(cache.measures[1].onsetX.size(), before.onsetX.size() + 1);
    EXPECT_EQ(cache.measures[2].fixedWidth, 1234);
    layout(100, nullptr, -1);
    EXPECT_EQ(cache.measures[1], before);

    layout(150, nullptr, -1);
    EXPECT_NE(cache.measures[2].fixedWidth, 1234);
    EXPECT_EQ(cache.noteSpacing, 150);
}

TEST(MultitrackLayout, TracksShareOneGridOfTheirOnsets)
{
    auto s = score(6, 2);
    // Track 0: quarters; track 1: eighths in its first two bars.
    for (auto& b : s->tracks[0].bars)
        for (int i = 0; i < 4; ++i)
            b.beats.push_back(beat(b.start + 960 * i, 4, {note(1, 0)}));
    for (auto& b : s->tracks[1].bars)
        for (int i = 0; i < 8; ++i)
            b.beats.push_back(beat(b.start + 480 * i, 8, {note(1, 0)}));
    std::map<int, BarMeasureCache> caches;
    zoza::MultitrackBarCache merged;
    BarSystems r;
    zoza::layoutMultitrackBars(r, *s, {0, 1}, 100000000, 0, nullptr, -1, true, nullptr, &caches, family(), 100, 100,
                               &merged);
    ASSERT_EQ(r.systems.size(), 1u);
    const BarLayout& first = r.systems[0][0];
    EXPECT_EQ(first.onsetX.size(), 8u); // the union of both tracks' onsets
    double previous = -1e9;
    for (const auto& [tick, x] : first.onsetX) {
        EXPECT_GE(x - previous, 12 - 1e-9);
        previous = x;
    }
    EXPECT_DOUBLE_EQ(first.contentStart, std::max(caches[0].measures[0].prefixWidth, caches[1].measures[0].prefixWidth));
    EXPECT_EQ(merged.bars.size(), 6u);
    EXPECT_EQ(r.width, systemWidth(r.systems[0]));

    // Wrapped: every system after the first is 22 px wider at its first bar.
    BarSystems wrapped;
    zoza::layoutMultitrackBars(wrapped, *s, {0, 1}, 600, 0, nullptr, -1, false, nullptr, &caches, family(), 100, 100,
                               &merged);
    ASSERT_GE(wrapped.systems.size(), 2u);
    const BarLayout& natural = merged.bars[size_t(wrapped.systems[1].front().bar)];
    const BarLayout& head = wrapped.systems[1].front();
    EXPECT_DOUBLE_EQ(head.contentStart, natural.contentStart + 22);
    // Scaled from the new content start, the head's first onset sits on it.
    EXPECT_NEAR(head.onsetX.begin()->second, natural.onsetX.begin()->second + 22, 1e-9);
    for (size_t i = 0; i + 1 < wrapped.systems.size(); ++i)
        EXPECT_NEAR(systemWidth(wrapped.systems[i]), 600, 1e-9);
}

TEST(MultitrackLayout, PacksTo92Percent)
{
    auto s = score(6, 2);
    std::map<int, BarMeasureCache> caches;
    for (int t : {0, 1}) {
        BarMeasureCache c = cacheOf(s->tracks[size_t(t)], std::vector<Widths>(6, {10, 90}), true);
        c.musicFontFamily = QString();
        caches[t] = c;
    }
    // Merged bars: content from 10, tail 90 (the fixed 10 is the prefix):
    // width 100, fixed part 10; n bars need 10 n + 0.92 x 90 n = 92.8 n.
    BarSystems r;
    zoza::layoutMultitrackBars(r, *s, {0, 1}, 400, 0, nullptr, -1, false, nullptr, &caches, QString(), 100, 100,
                               nullptr);
    ASSERT_GE(r.systems.size(), 2u);
    EXPECT_EQ(r.systems[0].size(), 4u); // 371.2 fits, 464 does not
}

} // namespace system_layout_test
