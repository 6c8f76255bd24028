// The piano roll canvas's geometry and note items: tick and pitch to pixels
// and back, snapping, grid cells, the items built from the compiled score
// (ties, voices, capos, effects), incremental rebuilds and the cursor.

#include "piano_roll_fixture.h"

#include <QTest>

using namespace prfx;

namespace {

// Bar 0: a half rest and a half note E4 on string 1; bar 1: its tie for a
// half, then a half rest. Bars 2 and 3 empty.
json tiedAcrossBarLine(int tieValue = 2)
{
    // The third argument of 2 makes this note a tie, so it continues bar 0's E4 instead of
    // starting one.
    std::vector<json> bar1 = {beat(tieValue, {note(1, 0, 2)})};
    // Either branch fills bar 1 to its 3840 ticks: 1920 + 1920 for a tied half, or 960 + 960 +
    // 1920 for a tied quarter. Only the tie's length differs between the two scores.
    if (tieValue == 2)
        bar1.push_back(beat(2));
    else
        bar1.insert(bar1.end(), {beat(4), beat(2)});
    return document({{{beat(2), beat(2, {note(1, 0)})}, {}}, {bar1, {}}, {{}, {}}, {{}, {}}});
}

} // namespace

TEST(PianoRollGeometry, TicksPitchesAndRectangles)
{
    // Three empty 4/4 bars start at tick 960 and last 3840 ticks each. At 0.07 pixels per tick a
    // bar is 268.8 pixels wide.
    CanvasHarness h(document({{{}, {}}, {{}, {}}, {{}, {}}}));
    const PianoRollCanvas& c = *h.canvas;
    ASSERT_EQ(c.barX.size(), 3u);
    EXPECT_DOUBLE_EQ(c.barX[1], 268.8);

    // x is (tick - 960) * 0.07, so 1920 gives 960 * 0.07 = 67.2, and tick 0, which lies before the
    // first bar, gives -67.2 instead of being clamped.
    struct { qint64 tick; double x; } ticks[] = {
        {960, 0}, {1920, 67.2}, {4800, 268.8}, {0, -67.2}, {12480, 806.4} /* past the end extrapolates */};
    for (const auto& row : ticks)
        EXPECT_NEAR(c.tickToX(row.tick), row.x, 1e-9) << row.tick;

    // Row 0 is pitch 127 and each row is 17 pixels high. A y on a boundary belongs to the row
    // below it, so 16.9 is still 127 while 17 is 126. Row 67 starts at 1139, hence 1140 gives 127
    // - 67 = 60. A y outside the rows clamps to the nearest pitch.
    struct { double y; int pitch; } rows[] = {{0, 127}, {16.9, 127}, {17, 126}, {-5, 127}, {1e6, 0}, {67 * 17 + 1, 60}};
    for (const auto& row : rows)
        EXPECT_EQ(c.pitchAtY(row.y), row.pitch) << row.y;

    // The rectangle is inset in its cell: 960 ticks span 67.2 pixels, less one on each side, and
    // the 17 pixel row loses two above and two below.
    EXPECT_EQ(c.noteRect(60, 960, 960), QRectF(1, 67 * 17 + 2, 65.2, 13));
    // Ten ticks are 0.7 pixels, which the inset would turn negative, so the minimum width applies.
    EXPECT_EQ(c.noteRect(60, 960, 10), QRectF(1, 67 * 17 + 2, 4, 13)) << "at least 4 pixels wide";
    // Three bars: 806.4 + 268.8 rounds to 1075; the height covers 128 rows and one pixel.
    EXPECT_EQ(c.contentWidth, 1075);
    EXPECT_EQ(c.width(), 1075);
    EXPECT_EQ(c.height(), 2177);
}

TEST(PianoRollGeometry, WithoutScoreEverythingIsNeutral)
{
    // This test makes its canvas without the harness, and a QWidget can't be built before the
    // application exists.
    ensureApplication();
    PianoRollCanvas c;
    EXPECT_EQ(c.size(), QSize(900, 1250));
    EXPECT_EQ(c.tickToX(5000), 0);
    EXPECT_EQ(c.gridPositionAtX(100).bar, -1);
    // With no bars there is no grid to snap to, so the tick comes back unchanged.
    EXPECT_EQ(c.snapTick(1234), 1234);
    EXPECT_FALSE(c.isPitchPlayable(60));
    EXPECT_EQ(c.itemAt(QPointF(10, 10)), -1);
    EXPECT_EQ(c.trackColor(0), QColor(117, 171, 222));
}

TEST(PianoRollGeometry, SnapsToTheGridOfEachBar)
{
    // Bar 0 in 3/4 (960..3840), bar 1 in 4/4 (3840..7680).
    json doc = document({{{}, {}}, {{}, {}}});
    // A 3/4 bar lasts 2880 ticks, which puts bar 1 at 960 + 2880 = 3840.
    setTimeSignature(doc, 0, 3, 4);
    CanvasHarness h(doc);
    PianoRollCanvas& c = *h.canvas;
    ASSERT_EQ(h.score->tracks[0].bars[1].start, 3840);

    // Snapping counts from the start of the bar holding the tick, not from the start of the score.
    // With a grid of 1000, tick 4340 is 500 past bar 1's start and rounds up to 4840. Past the
    // end, 7810 is 3970 after the last bar's start, nearest to 17 * 240 = 4080, which gives 7920.
    struct { int grid; qint64 in; qint64 out; } cases[] = {
        {240, 1079, 960},  {240, 1080, 1200}, // halfway goes to the later line
        {240, 500, 960},                      // before the first bar
        {240, 3839, 3840},                    // nearest line is the next bar's start
        {240, 3900, 3840}, {240, 7679, 7680}, // the result may equal the end
        {240, 7700, 7680}, {240, 7810, 7920}, // past the end: grid from the last bar's start
        {1000, 3840 + 499, 3840}, {1000, 3840 + 500, 4840}, // the grid restarts at the bar line
        {1, 2345, 2345},
    };
    for (const auto& row : cases) {
        c.gridTicks = row.grid;
        EXPECT_EQ(c.snapTick(row.in), row.out) << row.grid << " " << row.in;
    }
    // The table's last row left the grid at 1, so a real grid is set again before the cap is
    // tested.
    c.gridTicks = 240;
    EXPECT_EQ(c.snapTick(qint64(1) << 40), (qint64(1) << 31) - 2) << "capped";
}

TEST(PianoRollGeometry, GridCellsAndNoteEnds)
{
    CanvasHarness h(document({{{}, {}}, {{}, {}}}));
    PianoRollCanvas& c = *h.canvas;
    // A cell is found by rounding down, unlike snapTick. x 17 is about 243 ticks into the bar and
    // gives the line at 240, tick 1200; 268.79 falls just short of the bar line and stays on bar
    // 0's last line, 960 + 15 * 240 = 4560.
    struct { double x; int bar; qint64 tick; } cells[] = {
        {0, 0, 960}, {-40, 0, 960}, {17, 0, 1200}, {268.79, 0, 4560} /* the bar's last grid line */,
        {268.8, 1, 4800}, {5000, 1, 8400} /* beyond the end: the last bar's last line */,
    };
    for (const auto& row : cells) {
        const PianoRollGridPosition cell = c.gridPositionAtX(row.x);
        EXPECT_EQ(cell.bar, row.bar) << row.x;
        EXPECT_EQ(cell.tick, row.tick) << row.x;
    }
    // The end snaps to the nearest line but stays at least one grid step after the start. A drag
    // of 500 ends near 1460 and snaps to 1440; one of 110 would snap back to 960 and is moved to
    // 1200.
    struct { qint64 dragTicks; qint64 end; } ends[] = {
        {500, 1440}, {0, 1200} /* never at or before the start */, {-300, 1200}, {110, 1200}, {130, 1200}, {3840, 4800}};
    for (const auto& row : ends)
        EXPECT_EQ(c.endTickAtX(c.tickToX(960 + row.dragTicks), 960), row.end) << row.dragTicks;
}

TEST(PianoRollGeometry, TieChainsAcrossBarLinesAreOneItem)
{
    CanvasHarness h(tiedAcrossBarLine());
    const PianoRollCanvas& c = *h.canvas;
    ASSERT_EQ(c.items.size(), 1u);
    const PianoRollNoteItem& item = c.items[0];
    EXPECT_EQ(item.bar, 0);
    // The half rest is beat 0, so rests count in the index.
    EXPECT_EQ(item.beat, 1);
    EXPECT_EQ(item.note, 0);
    EXPECT_EQ(item.pitch, 64);
    EXPECT_EQ(item.start, 2880);
    // 1920 ticks in bar 0 plus 1920 in bar 1, drawn as one rectangle that crosses the bar line.
    EXPECT_EQ(item.length, 3840);
    EXPECT_EQ(item.string, 1);
    EXPECT_EQ(item.rect, c.noteRect(64, 2880, 3840));
    ASSERT_EQ(c.onsets.size(), 1u) << "a tie starts no note";
    EXPECT_EQ(c.onsets[0].tick, 2880);
}

TEST(PianoRollGeometry, TiesOnDifferentStringsStaySeparate)
{
    // E4 on string 1 and on string 2 (fret 5), both tied into bar 1.
    CanvasHarness h(document({{{beat(1, {note(1, 0), note(2, 5)})}, {}},
                              {{beat(1, {note(1, 0, 2), note(2, 5, 2)})}, {}}}));
    // String 2 at fret 5 sounds 59 + 5 = 64, the same pitch as open string 1. Matching ties by
    // pitch alone would mix up the two chains.
    const auto& items = h.canvas->items;
    ASSERT_EQ(items.size(), 2u);
    for (const PianoRollNoteItem& item : items) {
        EXPECT_EQ(item.pitch, 64);
        EXPECT_EQ(item.length, 7680);
    }
    // Compares the strings with each other, so the test doesn't depend on which item comes first.
    EXPECT_NE(items[0].string, items[1].string);
}

TEST(PianoRollGeometry, OnlyTheShownVoiceMakesItemsAndEmptyBeatsCount)
{
    json empty = beat(4);
    // A status value of 0 marks the beat as empty. It makes no item but still takes up index 0.
    empty["status"]["value"] = 0;
    CanvasHarness h(document({{{empty, beat(4, {note(1, 3)})}, {beat(1, {note(3, 2)})}}}));
    PianoRollCanvas& c = *h.canvas;
    ASSERT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.items[0].beat, 1) << "the empty beat keeps its index";
    EXPECT_EQ(c.items[0].pitch, 67);

    c.voice = 1;
    // Assigning the voice is followed by a rebuild, which makes the items again from the other
    // voice: string 3 at fret 2 is 55 + 2 = 57.
    c.rebuildNotes();
    ASSERT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.items[0].beat, 0);
    EXPECT_EQ(c.items[0].pitch, 57);
}

TEST(PianoRollGeometry, CapoBanjoAndDisplayTransposition)
{
    const std::vector<int> banjo = {62, 59, 55, 50, 67};
    // An open string sounds at the capo, but a fret above the capo counts from the nut: string 1
    // at fret 7 with capo 3 is 62 + 7 = 69, not 72. The short string 5 keeps its 67 under capo 3
    // and rises to 67 + 5 = 72 under capo 5.
    struct { bool isBanjo; int capo; int string; int fret; int pitch; } cases[] = {
        {true, 3, 5, 0, 67},  // the short string ignores a low capo
        {true, 5, 5, 0, 72},  // but not one above fret 4
        {true, 3, 4, 0, 53},  // other strings sound at the capo
        {false, 3, 5, 0, 70}, // without the banjo flag every string does
        {true, 3, 1, 7, 69},
    };
    for (const auto& row : cases) {
        json doc = document({{{beat(1, {note(row.string, row.fret)})}, {}}}, banjo);
        doc["song"]["tracks"][0]["isBanjoTrack"] = row.isBanjo;
        doc["song"]["tracks"][0]["offset"] = row.capo;
        CanvasHarness h(doc);
        ASSERT_EQ(h.canvas->items.size(), 1u);
        EXPECT_EQ(h.canvas->items[0].pitch, row.pitch) << row.capo << " " << row.string;
    }

    CanvasHarness h(document({{{beat(1, {note(6, 0)})}, {}}}));
    h.canvas->displayTransposition = 2;
    h.canvas->rebuildNotes();
    // Open string 6 sounds 40, and the item holds the displayed pitch, 40 + 2.
    EXPECT_EQ(h.canvas->items[0].pitch, 42);
}

TEST(PianoRollGeometry, PlayablePitches)
{
    json doc = document({{{}, {}}});
    doc["song"]["tracks"][0]["offset"] = 3;
    CanvasHarness h(doc);
    PianoRollCanvas& c = *h.canvas;
    // Capo 3 lifts the lowest pitch to 40 + 3 = 43. The highest is 88, string 1 at fret 24.
    struct { int pitch; bool playable; } capo3[] = {
        {40, false}, {42, false}, {43, true}, {45, true} /* string 6 at fret 5 */, {46, true},
        {88, true}, {89, false}, {-1, false}};
    for (const auto& row : capo3)
        EXPECT_EQ(c.isPitchPlayable(row.pitch), row.playable) << row.pitch;

    // The argument is a displayed pitch, so the transposition is taken off before the strings are
    // searched: 45 sounds 43, which is string 6 at the capo.
    c.displayTransposition = 2;
    EXPECT_FALSE(c.isPitchPlayable(42)) << "sounds 40, below the capo";
    EXPECT_TRUE(c.isPitchPlayable(45));

    json capped = document({{{}, {}}});
    capped["song"]["tracks"][0]["fretCount"] = 150; // read as 99 at most
    CanvasHarness wide(capped);
    EXPECT_TRUE(wide.canvas->isPitchPlayable(64 + 99));
    EXPECT_FALSE(wide.canvas->isPitchPlayable(64 + 100));

    json drums = document({{{}, {}}});
    // A percussion track isn't bound by its tuning or frets; pitches from 0 to 127 are accepted.
    drums["song"]["tracks"][0]["isPercussionTrack"] = true;
    CanvasHarness kit(drums);
    for (int pitch : {0, 35, 127})
        EXPECT_TRUE(kit.canvas->isPitchPlayable(pitch)) << pitch;
    EXPECT_FALSE(kit.canvas->isPitchPlayable(128));
}

TEST(PianoRollGeometry, EffectIdsInTheirOrder)
{
    json n = note(1, 0);
    n["effect"]["letRing"] = true;
    n["effect"]["palmMute"] = true;
    n["effect"]["ghostNote"] = true;
    json b = beat(1, {n});
    b["effect"]["fadeIn"] = true;
    CanvasHarness h(document({{{b}, {}}}));
    ASSERT_EQ(h.canvas->items.size(), 1u);
    // The flags were set in another order, so the list follows the canvas's own order, with note
    // effects before beat effects.
    EXPECT_EQ(h.canvas->items[0].effects,
              QStringList({"NoteEffect_GhostNote", "NoteEffect_PalmMute", "NoteEffect_LetRing", "BeatEffect_FadeIn"}));
}

TEST(PianoRollGeometry, UpdatingALaterBarRebuildsTheTieChainFromItsStart)
{
    CanvasHarness h(tiedAcrossBarLine(2));
    ASSERT_EQ(h.canvas->items.at(0).length, 3840);
    // The tie in bar 1 becomes a quarter: the chain shrinks to 1920 + 960.
    h.score = compile(tiedAcrossBarLine(4));
    // The canvas holds a plain pointer, so it has to be given the new score before updateBars
    // reads from it.
    h.canvas->score = h.score.get();
    // Only bar 1 is named, yet the chain's single item belongs to bar 0. Rebuilding bar 1 alone
    // would leave the old length of 3840.
    h.canvas->updateBars(1, 1);
    ASSERT_EQ(h.canvas->items.size(), 1u);
    EXPECT_EQ(h.canvas->items[0].length, 2880);
    EXPECT_EQ(h.canvas->onsets.size(), 1u);
}

TEST(PianoRollGeometry, UpdateBarsKeepsOtherBarsAndHitTestsFindTheTopItem)
{
    CanvasHarness h(document({{{beat(1, {note(1, 0)})}, {}}, {{beat(1, {note(2, 0)})}, {}}, {{beat(1, {note(3, 0)})}, {}}}));
    ASSERT_EQ(h.canvas->items.size(), 3u);
    json changed = document({{{beat(1, {note(1, 0)})}, {}}, {{beat(2, {note(2, 1)}), beat(2, {note(2, 3)})}, {}},
                             {{beat(1, {note(3, 0)})}, {}}});
    h.score = compile(changed);
    h.canvas->score = h.score.get();
    h.canvas->updateBars(1, 1);
    ASSERT_EQ(h.canvas->items.size(), 4u);
    std::vector<int> pitches;
    for (const auto& item : h.canvas->items)
        pitches.push_back(item.pitch);
    // Bar 1's two new items take the place of its old one, between those of bars 0 and 2, so the
    // list stays in bar order.
    EXPECT_EQ(pitches, (std::vector<int>{64, 60, 62, 55}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.canvas->itemAt(h.centreOf(i)), i);
    EXPECT_EQ(h.canvas->itemAt(QPointF(5, 5)), -1);
}

TEST(PianoRollGeometry, CursorPastTheEndAsksForBarsOneAtATime)
{
    CanvasHarness h(document({{{}, {}}}));
    int bars = 1;
    bool grow = true;
    // Stands in for the editor: each granted request installs a score one bar longer, and a
    // refused one returns false.
    h.canvas->appendBar = [&] {
        ++h.appendCalls;
        if (!grow)
            return false;
        std::vector<Voices> all(std::size_t(++bars), Voices{});
        h.install(document(all));
        return true;
    };
    // Two bars past the end: two deferred requests, then the cursor lands.
    h.canvas->setCursorTick(960 + 3840 * 2 + 100, 60);
    EXPECT_EQ(h.appendCalls, 0) << "requests are deferred to the event loop";
    // Several passes are run because a granted request that still leaves the cursor past the end
    // defers another one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The first bar ends at 4800 and the target is 8740. Two bars end at 8640, still short; three
    // reach 12480, so the second request is enough.
    EXPECT_EQ(h.appendCalls, 2);
    EXPECT_EQ(h.canvas->cursorTick, 960 + 3840 * 2 + 100);
    EXPECT_EQ(h.canvas->cursorBar, 2);
    ASSERT_FALSE(h.cursorMoves.empty());
    EXPECT_EQ(h.cursorMoves.back(), (std::vector<int>{0, 0, 2, 960 + 3840 * 2 + 100}));

    grow = false;
    h.canvas->setCursorTick(100000, 61);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The refusal adds one call to the earlier two and isn't repeated.
    EXPECT_EQ(h.appendCalls, 3);
    EXPECT_EQ(h.canvas->cursorTick, 960 + 3840 * 3 - 1) << "stops on the last tick";
    EXPECT_EQ(h.canvas->cursorPitch, 61);
}

TEST(PianoRollGeometry, CursorNotificationsAreCoalesced)
{
    CanvasHarness h(document({{{}, {}}, {{}, {}}}));
    // Delivers what building the canvas may have queued, so that the list cleared next records
    // only the moves below.
    QCoreApplication::processEvents();
    h.cursorMoves.clear();
    h.canvas->setCursorTick(1200, 60);
    h.canvas->setCursorTick(5000, 62);
    EXPECT_TRUE(h.cursorMoves.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(h.cursorMoves.size(), 1u);
    // Only the last position is reported, as track, voice, bar and tick: 5000 lies in bar 1, which
    // starts at 4800.
    EXPECT_EQ(h.cursorMoves[0], (std::vector<int>{0, 0, 1, 5000}));
}

TEST(PianoRollGeometry, FocusRectFollowsTheSelectionOrTheCursor)
{
    CanvasHarness h(document({{{beat(4, {note(1, 0)}), beat(4, {note(1, 2)}), beat(2)}, {}}}));
    PianoRollCanvas& c = *h.canvas;
    c.cursorTick = 1200;
    c.cursorPitch = 70;
    // With nothing selected the rectangle is one grid step wide, 240 ticks or 16.8 pixels, and a
    // full row high, without the inset of noteRect.
    EXPECT_EQ(c.focusRect(), QRectF(c.tickToX(1200), (127 - 70) * 17.0, 240 * 0.07, 17));
    c.selection.insert(PianoRollCanvas::itemKey(c.items[1]));
    // A selected note takes precedence over the cursor, which is still at 1200: fret 2 on string 1
    // is pitch 66, a quarter from 1920.
    EXPECT_EQ(c.focusRect(), QRectF(c.tickToX(1920), (127 - 66) * 17.0, 960 * 0.07, 17));
}
