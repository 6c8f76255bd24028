// The page's systems stacked vertically, page breaks, and a relayout after
// an edit of one bar that keeps every cache the edit does not touch.

#include "page_layout_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace score_page_layout_test {

using namespace layoutfix;
using zoza::Bar;
using zoza::Beat;
using zoza::Json;
using zoza::ScorePageLayout;
using zoza::SystemLayout;

namespace {

constexpr double extra = 0.18188934326171768; // score text above its default height

// The rests must be in place before a test edits the score, because the edits below reach straight
// for beats[0] of a bar.
std::shared_ptr<zoza::Score> restScore(int bars, int tracks = 1)
{
    auto s = score(bars, tracks);
    fillWithRests(*s);
    return s;
}

// A duration of 0 is a tempo change on the spot; the tests use a larger one for a gradual change,
// which takes a taller row.
Json tempoChange(int bpm, int duration)
{
    return {{"tempo", {{"value", bpm}, {"duration", duration}, {"tempoName", ""}, {"hideTempo", false}}}};
}

// A score of varied bars: notes, rests, chords, beams, ties and vibrato.
std::shared_ptr<zoza::Score> busyScore(int bars)
{
    auto s = score(bars);
    for (int i = 0; i < bars; ++i) {
        Bar& b = s->tracks[0].bars[size_t(i)];
        const int kind = i % 5;
        if (kind == 0) {
            // A bar lasts 3840 ticks, so an eighth is 480 and eight of them fill it. Strings run
            // through 1 to 6 and back to 1, which makes the beam's notes uneven in height.
            for (int k = 0; k < 8; ++k)
                b.beats.push_back(beat(b.start + 480 * k, 8, {note(1 + k % 6, (i + k) % 12)}));
        } else if (kind == 1) {
            // A quarter, a quarter without notes and a half: 960 + 960 + 1920 = 3840.
            b.beats = {beat(b.start, 4, {note(2, 1), note(3, 2)}), beat(b.start + 960, 4),
                       beat(b.start + 1920, 2, {note(6, 3)})};
            b.beats[2].notes[0].vibrato = true;
        } else if (kind == 2) {
            for (int k = 0; k < 16; ++k)
                b.beats.push_back(beat(b.start + 240 * k, 16, {note(1, k % 10)}));
        } else if (kind == 3) {
            b.beats = {beat(b.start, 1, {note(4, 0), note(5, 2)})};
            // Only the first of the two notes is tied; the other is struck here, so the beat mixes
            // both kinds.
            b.beats[0].notes[0].type = zoza::NoteType::Tied;
        } else {
            // Three triplet eighths of 320 ticks take the time of one quarter, so the next beat
            // starts at 960.
            for (int k = 0; k < 3; ++k)
                b.beats.push_back(triplet(b.start + 320 * k, 8, {note(3, k)}));
            b.beats.push_back(beat(b.start + 960, 4, {note(2, 5)}));
            b.beats.push_back(beat(b.start + 1920, 2, {note(1, 12)}));
        }
    }
    return s;
}

} // namespace

// The room a bar takes is measured with the stems its notation is drawn
// with: over bars of every beaming (eighths, sixteenths, triplets, chords,
// rests inside beams, a second voice), with sloped and flat beams and the
// tablature alone, the extents equal those measured with the beams laid
// out from the bar itself.
TEST(SystemStacking, ABarsExtentsReadTheStemsItsNotationIsDrawnWith)
{
    auto s = busyScore(15);
    // Steps of 3 over 15 bars meet each of the five kinds once: 0, 3, 6, 9 and 12 leave the
    // remainders 0, 3, 1, 4 and 2.
    for (int i = 0; i < 15; i += 3) {
        Bar& b = s->tracks[0].bars[size_t(i)];
        b.beats.push_back(beat(b.start, 2, {note(6, 0)}, 1));
        b.beats.push_back(beat(b.start + 1920, 2, {note(5, 2)}, 1));
        // The count includes the two beats just added. The whole-note bar has 1 + 2 = 3 and keeps
        // its notes, while the bar of sixteenths has 18 and gets its rest.
        if (b.beats.size() > 4) { // a rest inside a beam
            b.beats[2].notes.clear();
            b.beats[2].status = zoza::BeatStatus::Rest;
        }
    }
    // Triplets with vibrato make room over their stems.
    for (Bar& b : s->tracks[0].bars)
        for (Beat& one : b.beats)
            if (one.tupletEnters == 3 && !one.notes.empty())
                one.notes[0].vibrato = true;
    struct View {
        const char* name;
        bool flat;
        bool notation;
    };
    for (const View view : {View{"sloped beams", false, true}, View{"flat beams", true, true},
                            View{"tablature alone", false, false}}) {
        SCOPED_TRACE(view.name);
        // This refers into the score's own document, so the settings have to be written before
        // showScore lays the page out. Each view gets a new page and therefore starts with nothing
        // cached.
        Json& settings =
            s->document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::forceHorizontal] = view.flat;
        settings[zoza::doc::trackSettings::notation] = view.notation;
        ScorePageLayout page;
        showScore(page, s);
        const auto decorations = page.trackDecorations(0);
        // The decorations are dereferenced for each bar below, so the test has to stop here if
        // there are none.
        ASSERT_TRUE(decorations);
        const zoza::Track& track = page.score->tracks[0];
        int compared = 0;
        for (const std::vector<zoza::BarLayout>& bars : page.systemBars)
            for (size_t k = 0; k < bars.size(); ++k) {
                const zoza::BarLayout& layout = bars[k];
                // Whether a bar closes its system is an input of the measurement and must be the
                // same in all the calls compared.
                const bool last = k + 1 == bars.size();
                // Without stems passed in, computeBarExtents works out the beams from the bar
                // itself. This is the reference for the two comparisons that follow.
                const zoza::BarExtents own =
                    zoza::computeBarExtents(track, layout.bar, layout, last, *decorations, page,
                                            page.musicFontFamily, page.staffLineGap, page.tabLineGap);
                // The gap and the flat-beam switch come from the page, so these stems follow the
                // view being tested.
                const zoza::BarNotation notation = zoza::buildBarNotation(
                    track, track.bars[size_t(layout.bar)], layout, page.staffLineGap, page.forceHorizontal);
                EXPECT_TRUE(own == zoza::computeBarExtents(track, layout.bar, layout, last, *decorations,
                                                           page, page.musicFontFamily, page.staffLineGap,
                                                           page.tabLineGap, &notation.stems))
                    << "bar " << layout.bar;
                // The page's own method has to agree as well, since it is handed no stems by the
                // caller.
                EXPECT_TRUE(own == page.barExtents(0, layout.bar, layout, last, *decorations))
                    << "bar " << layout.bar;
                ++compared;
            }
        // Guards the loops above: a layout that dropped bars or placed one twice would otherwise
        // pass with fewer or repeated comparisons.
        EXPECT_EQ(compared, 15);
    }
}

TEST(SystemStacking, TheRowsOfASystemOfWholeRests)
{
    ScorePageLayout page;
    showScore(page, restScore(2));
    ASSERT_EQ(page.systems.size(), 1u);
    const SystemLayout& s = page.systems[0];
    const double y = firstSystemY;
    const double staff = y + 5; // no rows above; 5 px over the staff
    // Four gaps span the five staff lines; 10 below them and another 12 separate the staff from
    // the tablature.
    const double tab = staff + 4 * gap + 10 + 12;
    SystemLayout expected;
    expected.top = y;
    expected.staffTop = staff;
    expected.tabTop = tab;
    // Six strings have five gaps between them, followed by two margins of 12.
    expected.bottom = tab + 5 * tabGap + 12 + 12;
    expected.markerLine = y - 2;
    expected.beatTextLine = y;
    expected.chordLine = y;
    expected.tempoLine = y + 3;
    expected.alternateEndingLine = y;
    expected.directionLine = y;
    expected.fingeringHeight = 0;
    expected.letRingLine = staff + 4 * gap + 10 + 10;
    expected.tripletFeelLine = y;
    expected.mixTableLine = tab - 18;
    expected.lyricsLine = tab - 6;
    expected.page = 0;
    // The loop reads the fifteen positions as consecutive doubles from top onwards. A position
    // added among them needs an expected value above and a higher bound below, and the number in a
    // failure message counts in declaration order.
    const double* got = &s.top;
    const double* want = &expected.top;
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << "value " << i + 1;
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(page.barSystem, (std::vector<int>{0, 0}));
}

TEST(SystemStacking, RoomAboveTheStaffForMarkersTextsAndSigns)
{
    // The height of one line of beat text, about 11.23. Two lines take 22.45, and the 3 under the
    // text is added only once.
    const double beatText = 10.204724311828613 * 1.1;
    // The edit is a plain function pointer, so its lambda may not capture anything. Titles and
    // beat texts stand 3 above the staff, while the rows of signs add their height to the usual 5.
    struct Case
    {
        const char* name;
        void (*edit)(zoza::Score&);
        double above; // staff top - system top
    } cases[] = {
        {"nothing", [](zoza::Score&) {}, 5},
        {"marker", [](zoza::Score& s) { s.tracks[0].bars[1].markerTitle = "Verse"; }, 14.888189125061036 + 3},
        // Each further line of a title (bold, so 6 % taller) adds its height.
        {"marker of three lines",
         [](zoza::Score& s) { s.tracks[0].bars[1].markerTitle = "Verse\none\nagain"; },
         14.888189125061036 + 2 * 11.716535 * 1.1 * 1.06 + 3},
        {"beat text", [](zoza::Score& s) { s.tracks[0].bars[0].beats[0].text = "x"; }, beatText + 3},
        {"two lines of text", [](zoza::Score& s) { s.tracks[0].bars[0].beats[0].text = "x\ny"; }, 2 * beatText + 3},
        {"8va", [](zoza::Score& s) { s.tracks[0].bars[0].beats[0].octave = zoza::Octave::OctaveUp; }, 25},
        {"repeat count", [](zoza::Score& s) { s.tracks[0].bars[1].repeatClose = 2; }, 32 + 5},
        {"volta and count", [](zoza::Score& s) {
             // The ending and the repeat count share one row: the result is 32 + 5, not 18 + 32 +
             // 5.
             s.tracks[0].bars[1].repeatAlternative = 1;
             s.tracks[0].bars[1].repeatClose = 3;
         }, 32 + 5},
        {"volta alone", [](zoza::Score& s) {
             // A repeat closed with 1 shows no count, so only the 18 of the ending's bracket is
             // reserved.
             s.tracks[0].bars[1].repeatAlternative = 1;
             s.tracks[0].bars[1].repeatClose = 1;
         }, 18 + 5},
        {"direction", [](zoza::Score& s) { s.tracks[0].bars[0].direction = "Segno"; }, 24 + 5},
        {"Fine with a jump", [](zoza::Score& s) {
             // The jump stands in addition to the direction and takes 16 more than the 24 a
             // direction needs alone.
             s.tracks[0].bars[1].direction = "Fine";
             s.tracks[0].bars[1].fromDirection = "Da Capo al Fine";
         }, 40 + 5},
        {"tempo change", [](zoza::Score& s) { s.tracks[0].bars[1].beats[0].mixTableChange = tempoChange(90, 0); },
         16 + extra + 5},
        {"gradual tempo change", [](zoza::Score& s) {
             s.tracks[0].bars[1].beats[0].mixTableChange = tempoChange(90, 2);
         }, 29 + extra + 5},
        {"triplet feel", [](zoza::Score& s) { s.tracks[0].bars[0].tripletFeel = zoza::TripletFeel::Eighths; }, 24 + 5},
    };
    // Every case gets a new score and page, so the room one edit asks for cannot leak into the
    // next.
    for (const Case& c : cases) {
        auto s = restScore(2);
        c.edit(*s);
        ScorePageLayout page;
        showScore(page, s);
        ASSERT_EQ(page.systems.size(), 1u) << c.name;
        // Measured from the system's own top, so the height of the page header does not enter.
        EXPECT_NEAR(page.systems[0].staffTop - page.systems[0].top, c.above, 1e-9) << c.name;
    }
}

TEST(SystemStacking, AGradualTempoChangeStillRunningReservesItsRowInTheNextSystem)
{
    // Forty bars give the test the three systems it needs, and a duration of 200 keeps the change
    // from bar 0 running through all of them.
    auto s = restScore(40);
    s->tracks[0].bars[0].beats[0].mixTableChange = tempoChange(60, 200);
    ScorePageLayout page;
    showScore(page, s);
    ASSERT_GE(page.systems.size(), 3u);
    // System 0 is left out because it has no 12 of space above it. The others expect 12 + 29 +
    // 0.18 + 5, about 46.18, although no tempo change starts in them.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NEAR(page.systems[i].staffTop - page.systems[i].top, 12 + 29 + extra + 5, 1e-9) << i;
}

TEST(SystemStacking, PagesBreakBeforeASystemThatWouldCrossTheBottomMargin)
{
    ScorePageLayout page;
    showScore(page, restScore(400));
    ASSERT_GE(page.pages.size(), 3u);
    for (size_t p = 1; p < page.pages.size(); ++p)
        EXPECT_DOUBLE_EQ(page.pages[p].top(), page.pages[p - 1].bottom() + 10);
    // Starting at -1 makes the very first system count as the first of its page.
    std::int64_t previousPage = -1;
    for (const SystemLayout& s : page.systems) {
        const QRectF& sheet = page.pages.at(size_t(s.page));
        EXPECT_LE(s.bottom, sheet.bottom() - page.bottomMargin);
        if (s.page != previousPage) {
            // The first system of a page has no gap above it.
            if (s.page > 0) {
                // Page 0 is exempt, as its first system starts below the header instead of at the
                // top margin.
                EXPECT_DOUBLE_EQ(s.top, sheet.top() + page.topMargin);
            }
            EXPECT_NEAR(s.staffTop - s.top, 5, 1e-9);
        } else {
            // A system that follows another on the same page has 12 of space inside its own top,
            // giving 17 where the first of a page has 5.
            EXPECT_NEAR(s.staffTop - s.top, 12 + 5, 1e-9);
        }
        EXPECT_GE(s.page, previousPage);
        previousPage = s.page;
    }
    // The last system must stand on the last page, so no empty page is left at the end.
    EXPECT_EQ(previousPage, std::int64_t(page.pages.size()) - 1);
}

TEST(SystemStacking, StavesShownAndLyricsBetweenThem)
{
    // A track whose settings hide both staves shows notation.
    auto s = restScore(2);
    s->document["song"]["tracks"][0]["settings"]["notation"] = false;
    s->document["song"]["tracks"][0]["settings"]["tablature"] = false;
    ScorePageLayout page;
    showScore(page, s);
    EXPECT_TRUE(page.showNotation);
    EXPECT_FALSE(page.showTablature);
    const SystemLayout& notation = page.systems[0];
    // With no tablature the system ends 10 + 12 below the staff's last line.
    EXPECT_NEAR(notation.bottom - notation.staffTop, 4 * gap + 10 + 12, 1e-9);

    // Tablature alone: the staff top is the tablature top, 12 below the system top.
    ScorePageLayout tabOnly;
    // The switch has to be set before showScore, which does the layout.
    tabOnly.hideStandardNotation = true;
    showScore(tabOnly, restScore(2));
    const SystemLayout& tab = tabOnly.systems[0];
    EXPECT_DOUBLE_EQ(tab.staffTop, tab.tabTop);
    EXPECT_NEAR(tab.tabTop - tab.top, 12, 1e-9);
    EXPECT_NEAR(tab.bottom - tab.tabTop, 5 * tabGap + 12 + 12, 1e-9);

    // Lyrics on a track with both staves push the tablature down by the
    // lyric rows and sit just above it.
    auto sung = score(2);
    Bar& b = sung->tracks[0].bars[0];
    // Two half notes give each syllable of "la la" a note of its own; fillWithRests then takes
    // care of the bar left over.
    b.beats = {beat(b.start, 2, {note(1, 0)}), beat(b.start + 1920, 2, {note(1, 2)})};
    fillWithRests(*sung);
    // Tracks and measures are counted from 1 here, so this names tracks[0] and its bars[0].
    sung->document["song"]["lyrics"] = {{"trackChoice", 1},
                                        {"lines", {{{"lyrics", "la la"}, {"startingMeasure", 1}}}}};
    ScorePageLayout withLyrics;
    showScore(withLyrics, sung);
    ScorePageLayout plain;
    // The lyrics are erased from a copy, because withLyrics still holds the score that has them.
    auto same = std::make_shared<zoza::Score>(*sung);
    same->document["song"].erase("lyrics");
    showScore(plain, same);
    const SystemLayout& l = withLyrics.systems[0];
    // One lyric row is 14.04 high. The line moves up by the same amount, so it keeps the 6 it has
    // without lyrics plus the row itself.
    EXPECT_NEAR(l.tabTop - plain.systems[0].tabTop, 14.04, 1e-9);
    EXPECT_NEAR(l.lyricsLine, l.tabTop - 14.04 - 6, 1e-9);
}

TEST(BarRelayout, AnEditOfOneBarMeasuresOnlyThatBarAndMatchesAFreshLayout)
{
    auto s = busyScore(60);
    ScorePageLayout page;
    showScore(page, s);
    ASSERT_GT(page.systems.size(), 6u);

    struct Edit
    {
        int bar;
        void (*change)(Bar&);
    } edits[] = {
        {37, [](Bar& b) { b.beats.resize(1); }},                            // fewer onsets
        {3, [](Bar& b) { b.beats[0].notes[0].vibrato = true; }},           // vibrato on the tie's note
        {51, [](Bar& b) { b.beats[0].mixTableChange = tempoChange(80, 4); }}, // a gradual tempo change
        {20, [](Bar& b) { b.markerTitle = "Bridge"; }},
    };
    // The edits add up on one page and one score, so each relayout starts from caches the previous
    // ones left behind.
    for (const Edit& e : edits) {
        // Marks on measures that must not be made again.
        const int far = e.bar < 30 ? 55 : 5;
        // A span of -1 to -1 works as a marker: it survives the relayout only if this bar is not
        // measured again. The bar is chosen well away from the edit: 55 for bars 3 and 20, 5 for
        // bars 37 and 51.
        page.barMeasures.measures[size_t(far)].dottedTuplets = {{-1, -1}};

        Bar& current = s->tracks[0].bars[size_t(e.bar)];
        Bar replacement = current;
        e.change(replacement);
        // invalidateMeasure compares the old bar with the new one, so it must run while the score
        // still holds the old. Only then is the replacement moved in and the page laid out with
        // its caches kept.
        page.invalidateMeasure(0, current, replacement);
        current = std::move(replacement);
        layoutPage(page, true);

        EXPECT_EQ(page.barMeasures.measures[size_t(far)].dottedTuplets, (std::vector<zoza::TupletSpan>{{-1, -1}}))
            << "bar " << e.bar;
        // The marker has to go from the measure and from its copies in the systems before the
        // comparison. Bars 5 and 55 are plain eighths without tuplets, so empty is their real
        // state.
        page.barMeasures.measures[size_t(far)].dottedTuplets.clear();
        for (auto& system : page.systemBars)
            for (auto& layout : system)
                if (layout.bar == far)
                    layout.dottedTuplets.clear();

        // A copied score on a new page shares no cache with the edited one, which makes it the
        // reference for the whole layout.
        ScorePageLayout fresh;
        showScore(fresh, std::make_shared<zoza::Score>(*s));
        EXPECT_EQ(page.systemBars, fresh.systemBars) << "bar " << e.bar;
        EXPECT_EQ(page.systems, fresh.systems) << "bar " << e.bar;
        EXPECT_EQ(page.pages, fresh.pages) << "bar " << e.bar;
        EXPECT_EQ(page.tempoTextRuns.size(), fresh.tempoTextRuns.size()) << "bar " << e.bar;
    }
}

TEST(BarRelayout, AnotherScoreObjectStartsAfresh)
{
    auto s = busyScore(10);
    ScorePageLayout page;
    showScore(page, s);
    page.barMeasures.measures[4].dottedTuplets = {{-1, -1}};
    // The copy is equal in content, yet the marker must vanish even though the caches are asked to
    // be kept: what counts is that the score is another object.
    page.score = std::make_shared<zoza::Score>(*s);
    layoutPage(page, true);
    EXPECT_TRUE(page.barMeasures.measures[4].dottedTuplets.empty());
}

TEST(BarNotationCache, SharedEntriesOutliveTheCacheAndItEmptiesAt2048)
{
    ScorePageLayout page;
    page.musicFontFamily = family();
    const zoza::Track track = guitar();
    // All the bars are equal, start tick included, so one layout fits each of them and only their
    // being separate objects can give them separate cache entries.
    std::vector<Bar> bars(2049, bar(0));
    for (Bar& b : bars)
        b.beats = {beat(b.start, 8, {note(1, 0)}), beat(b.start + 480, 8, {note(1, 2)})};
    zoza::BarLayout layout;
    // The onsets are those of bar 0, which starts at tick 960, with the second eighth 480 later.
    layout.onsetX = {{960, 10}, {1440, 30}};

    const auto held = page.barNotation(track, bars[0], layout);
    const std::weak_ptr<const zoza::BarNotation> first = held;
    EXPECT_EQ(page.barNotation(track, bars[0], layout), held);
    EXPECT_EQ(held->beamedBeats.size(), 2u);
    EXPECT_EQ(held->beamGroups.size(), 1u);
    EXPECT_EQ(held->beats.size(), 2u);
    // Only a weak pointer is kept, so from here on the cache alone keeps this entry alive.
    std::weak_ptr<const zoza::BarNotation> second = page.barNotation(track, bars[1], layout);
    // Bars 2 to 2047 bring the cache to exactly 2048 entries, the most it holds without being
    // emptied.
    for (size_t i = 2; i < 2048; ++i)
        page.barNotation(track, bars[i], layout);
    EXPECT_FALSE(second.expired());
    page.barNotation(track, bars[2048], layout); // the 2049th bar empties the cache first
    EXPECT_TRUE(second.expired());
    EXPECT_FALSE(first.expired()); // still held by the caller, still whole
    EXPECT_EQ(held->stems.size(), 2u);
    // Since held still owns the old object, its address cannot be reused, and a different pointer
    // proves the notation was built again.
    EXPECT_NE(page.barNotation(track, bars[0], layout), held);
}

TEST(NoteHeads, ClustersAlternateAroundTheirAnchor)
{
    // B3, C4 and D4 are half a gap apart; the anchor is the note on the
    // highest string number. (string, fret) per pitch:
    struct Case
    {
        const char* name;
        std::pair<int, int> b3, c4, d4;
        bool displacedB3, displacedC4, displacedD4;
    } cases[] = {
        {"anchor highest", {2, 0}, {3, 5}, {4, 12}, false, true, false},
        {"anchor lowest", {4, 9}, {3, 5}, {2, 3}, false, true, false},
        {"anchor in the middle", {3, 4}, {4, 10}, {2, 3}, true, false, true},
    };
    const zoza::Track track = guitar();
    ScorePageLayout page;
    // In the first row D4 lies on string 4 and is the anchor; C4, one step away, moves aside, and
    // B3, two steps away, is back in line. In the third C4 is the anchor, so both its neighbours
    // move.
    for (const Case& c : cases) {
        Bar b = bar(0);
        b.beats = {beat(b.start, 4,
                        {note(c.b3.first, c.b3.second), note(c.c4.first, c.c4.second), note(c.d4.first, c.d4.second)})};
        // The results below point at notes inside this beat, so the bar must stay alive and
        // unchanged while they are read.
        const Beat& x = b.beats[0];
        const auto lines = page.noteHeadLines(track, b, x, gap);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].second, &x.notes[2]) << c.name; // D4 highest
        EXPECT_NEAR(lines[1].first - lines[0].first, 0.5 * gap, 1e-9);
        const zoza::NoteHeadLayout heads = page.noteHeadLayout(track, b, x, gap, true);
        EXPECT_EQ(heads.displaced.at(&x.notes[0]), c.displacedB3) << c.name;
        EXPECT_EQ(heads.displaced.at(&x.notes[1]), c.displacedC4) << c.name;
        EXPECT_EQ(heads.displaced.at(&x.notes[2]), c.displacedD4) << c.name;
        // The stem (up) starts at the lowest head.
        EXPECT_EQ(heads.baseNote, &x.notes[0]) << c.name;
        // The stem hangs on the lowest head that has not moved aside: B3, or C4 when B3 is
        // displaced.
        EXPECT_EQ(heads.stemNote, c.displacedB3 ? &x.notes[1] : &x.notes[0]) << c.name;
    }

    // A third apart: two clusters, nothing displaced; down stem's base is the top head.
    Bar b = bar(0);
    b.beats = {beat(b.start, 4, {note(2, 0), note(2, 3)})};
    const zoza::NoteHeadLayout apart = page.noteHeadLayout(track, b, b.beats[0], gap, false);
    EXPECT_FALSE(apart.displaced.at(&b.beats[0].notes[0]));
    EXPECT_FALSE(apart.displaced.at(&b.beats[0].notes[1]));
    EXPECT_EQ(apart.stemNote, &b.beats[0].notes[1]);
}

TEST(NoteHeads, GlyphCacheFollowsTheFontFamily)
{
    ScorePageLayout page;
    page.musicFontFamily = family();
    const zoza::CentredGlyph filled = page.noteHeadGlyph('B', false, 4);
    const zoza::CentredGlyph diamond = page.noteHeadGlyph('B', true, 4);
    const zoza::CentredGlyph hollow = page.noteHeadGlyph('B', true, 2);
    EXPECT_EQ(page.glyphCache.size(), 3u);
    // The variants of one character share the map: the plain head under the character itself, the
    // diamond 0x100 above it and the hollow one 0x200 above it.
    EXPECT_TRUE(page.glyphCache.count('B') && page.glyphCache.count('B' + 0x100) && page.glyphCache.count('B' + 0x200));
    EXPECT_NE(filled.bounds, diamond.bounds);
    EXPECT_NEAR(diamond.bounds.height(), 6, 1e-9);
    // Asking for the bare glyph finds the filled head's entry and adds none.
    EXPECT_EQ(page.glyph('B').bounds, filled.bounds);
    EXPECT_EQ(page.glyphCache.size(), 3u);

    // Setting the family clears nothing by itself. The next request notices the change and drops
    // the three old entries before adding its own.
    page.musicFontFamily = QStringLiteral("Another Family");
    page.noteHeadGlyph('A', false, 2);
    EXPECT_EQ(page.glyphCache.size(), 1u);
    EXPECT_EQ(page.glyphCacheFamily, page.musicFontFamily);
}

TEST(NoteHeads, BeamSegmentsStackByLevelAwayFromTheHeads)
{
    auto paint = [](bool up, int level) {
        ScorePageLayout page;
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Ten pixels per unit make fractions of a unit visible in the painted rows and columns.
        painter.scale(10, 10);
        page.drawBeamSegment(&painter, 10, 20, 30, 20, up, level);
        // The brush used to fill the beam must not stay set on the caller's painter.
        EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
        painter.end();
        // The painted rows and columns.
        int top = 400, bottom = -1, left = 400, right = -1;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (image.pixelColor(x, y) == Qt::black) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::array<int, 4>{top, bottom, left, right};
    };
    // Level 2 up: 5 below level 1, 3 thick; overhanging 0.425 at each end.
    EXPECT_EQ(paint(true, 1), (std::array<int, 4>{200, 229, 96, 303}));
    // Level 1 covers 20 to 23, or rows 200 to 229, and level 2 starts at 25. Sideways, 10 - 0.425
    // = 9.575 makes column 96 the first, and 30.425 makes 303 the last.
    EXPECT_EQ(paint(true, 2), (std::array<int, 4>{250, 279, 96, 303}));
    // With the stem down the levels go upwards instead: this one fills 12 to 15.
    EXPECT_EQ(paint(false, 2), (std::array<int, 4>{120, 149, 96, 303}));
}

} // namespace score_page_layout_test
