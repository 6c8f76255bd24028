// Painting of the score page: exact placements on a recording device where
// the rules give numbers, and small rendered scores against golden images.

#include "painting_fixture.h"

#include "bend_curves.h"
#include "document_access.h"
#include "glyph_paths.h"
#include "notation_text.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cmath>

namespace score_painting_test {

using namespace paintfix;
using paintrec::Item;
using zoza::Beat;
using zoza::Note;
using zoza::NoteType;

namespace {

// Shared base of the painting tests. The usual course is to build a score, lay it out with
// laidOut, paint it with record into a device that keeps every drawing call as an Item, and then
// pick items by kind, pen, brush or shape. Expected glyph outlines are built with family(), the
// font family of the layout fixture, so that they can match what the page draws.
class Painting : public ::testing::Test
{
protected:
    void SetUp() override { ensureGuiApp(); }
    const QString& family() { return layoutfix::family(); }
};

// -- Curves and arcs drawn from points -------------------------------------

TEST_F(Painting, TieArcHeightAndThicknessFollowItsLength)
{
    // Pairs each tie length with the arc it should give. In these rows the thickness is 0.045
    // times the length, as 20 gives 0.9, until it stops at 1.5; a length of 60 would otherwise
    // give 2.7.
    struct Case
    {
        double length;
        double height; // 0 when nothing is drawn
        double thickness;
    };
    const Case cases[] = {{2, 0, 0}, {10, 4, 0.45}, {20, 4, 0.9}, {60, 9, 1.5}, {100, 9, 1.5}};
    ScorePage view;
    for (const Case& c : cases) {
        paintrec::Device device;
        double result = 0;
        {
            QPainter painter(&device);
            // Passing true bows the arc downward, since y grows down the page: the checks below
            // expect its top at 50 and its bottom beyond.
            result = view.drawTieArc(&painter, QPointF(10, 50), QPointF(10 + c.length, 50), true);
        }
        // The length comes back even for the 2 px tie, for which nothing is drawn.
        EXPECT_DOUBLE_EQ(result, c.length);
        const auto paths = device.select([](const Item& i) { return i.kind == Item::Path; });
        if (c.height == 0) {
            EXPECT_TRUE(paths.empty()) << c.length;
            continue;
        }
        ASSERT_EQ(paths.size(), 1u) << c.length;
        // A cubic with both control points at h bows 0.75 h out; the
        // outer edge lies a thickness further.
        EXPECT_NEAR(paths[0].rect.top(), 50, 1e-6);
        // For the 60 px tie this is 50 + 0.75 * (9 + 1.5) = 57.875.
        EXPECT_NEAR(paths[0].rect.bottom(), 50 + 0.75 * (c.height + c.thickness), 1e-3) << c.length;
        // The arc is a filled shape between two edges, so a pen would add to its thickness.
        EXPECT_EQ(paths[0].pen.style(), Qt::NoPen);
    }
}

TEST_F(Painting, BendAmountTexts)
{
    // Negative amounts carry the Unicode minus sign, not the ASCII hyphen, so a plain "-1" would
    // not match.
    const QString minus(QChar(0x2212));
    struct Case
    {
        int quarterTones;
        bool allowFull;
        QString text;
    };
    // Amounts are in quarter tones, four to a whole tone: 11 is 2 with 3 left over, hence "2 3/4".
    // With allowFull, exactly 4 or -4 becomes "full" and loses its sign, while 8 stays "2".
    const Case cases[] = {{0, true, "0"},           {2, true, "1/2"},           {4, true, "full"},
                          {-4, true, "full"},       {4, false, "1"},            {-4, false, minus + "1"},
                          {6, true, "1 1/2"},       {8, true, "2"},             {-3, true, minus + "3/4"},
                          {1, false, "1/4"},        {11, false, "2 3/4"}};
    for (const Case& c : cases)
        EXPECT_EQ(zoza::bendAmountText(c.quarterTones, c.allowFull), c.text) << c.quarterTones;
}

TEST_F(Painting, TremoloBarLineLeavesOutAFinalLevelSegment)
{
    paintrec::Device device;
    {
        QPainter painter(&device);
        painter.setPen(QPen(Qt::black, 0.8));
        // Three segments go in: level, sloping, level. Two lines come out, because a level segment
        // is dotted at the start but dropped at the end.
        zoza::drawTremoloBarLine(&painter, {QPointF(0, 10), QPointF(10, 10), QPointF(20, 34), QPointF(30, 34)});
    }
    const auto lines = device.select([](const Item& i) { return i.kind == Item::Line; });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen.style(), Qt::DotLine); // the level start
    EXPECT_EQ(lines[1].pen.style(), Qt::SolidLine);
    EXPECT_EQ(lines[1].line, QLineF(10, 10, 20, 34));
}

TEST_F(Painting, BendCurveEndsInAnArrowAndDotsItsLevelPart)
{
    paintrec::Device device;
    {
        QPainter painter(&device);
        painter.setPen(QPen(Qt::black, 0.8));
        // The curve rises 24 px from y 50 to 26 and then holds its level for 20 px. The last
        // argument is the arrow's height, checked below as 4.
        zoza::drawBendCurve(&painter, {QPointF(0, 50), QPointF(20, 26), QPointF(40, 26)}, family(), 4);
    }
    // Curve and arrowhead are both recorded as paths; the brush tells them apart, as the curve is
    // only stroked and the arrowhead is filled.
    const auto curves = device.select([](const Item& i) { return i.kind == Item::Path && i.brush.style() == Qt::NoBrush; });
    const auto arrows = device.select([](const Item& i) { return i.kind == Item::Path && i.brush.style() != Qt::NoBrush; });
    const auto dotted = device.select([](const Item& i) { return i.kind == Item::Line && i.pen.style() == Qt::DotLine; });
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].pen.capStyle(), Qt::RoundCap);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_NEAR(arrows[0].rect.height(), 4, 1e-6);
    EXPECT_NEAR(arrows[0].rect.top(), 26, 1e-6); // a rising curve's arrow hangs from the tip
    EXPECT_NEAR(arrows[0].rect.center().x(), 20, 1e-6);
    ASSERT_EQ(dotted.size(), 1u);
    EXPECT_EQ(dotted[0].line, QLineF(20, 26, 40, 26));
}

// -- Bars -------------------------------------------------------------------

TEST_F(Painting, BarEndsRepeatsAndCounters)
{
    auto score = layoutfix::score(3);
    layoutfix::fillWithRests(*score);
    score->tracks[0].bars[0].repeatClose = 2;
    score->tracks[0].bars[1].keySignature = 0;
    score->tracks[0].bars[2].keySignature = 2; // bar 1 ends before a key change
    auto view = laidOut(score);
    view->printing = true; // the thin line's step is 3.2 px, not snapped to device pixels
    const auto device = record(*view);

    // Only the first system is looked at, so the three bars have to fit in it for the indices
    // below to be valid.
    const auto& layouts = view->systemBars[0];
    // Finds vertical lines, whose two ends share the same x, by position and pen width. Each staff
    // draws its own, so a bar end on two staves gives two matches.
    auto linesAt = [&](double x, double width) {
        return device->select([&](const Item& i) {
            return i.kind == Item::Line && near(i.line.x1(), x) && near(i.line.x2(), x) && near(i.pen.widthF(), width);
        });
    };
    // A bar's x counts from the left edge of its system, so systemLeft is added to get a position
    // on the page.
    auto end = [&](int b) { return view->systemLeft + layouts[size_t(b)].x + layouts[size_t(b)].width; };
    // Two staves each: a heavy closing line and a thin one 3.2 px before it.
    EXPECT_EQ(linesAt(end(0), 2.4).size(), 2u);
    EXPECT_EQ(linesAt(end(0) - 3.2, 1.0).size(), 2u);
    EXPECT_EQ(linesAt(end(1), 1.0).size(), 2u); // before the key change: thin closing line
    EXPECT_EQ(linesAt(end(1) - 3.2, 1.0).size(), 2u);
    EXPECT_EQ(linesAt(end(2), 2.4).size(), 2u); // the last bar
    EXPECT_EQ(linesAt(end(2) - 3.2, 1.0).size(), 2u);

    // Repeat dots: two per staff, 3.3 px wide, 8 px before the closing line.
    const auto dots = device->select([&](const Item& i) {
        return i.kind == Item::Ellipse && near(i.rect.width(), 3.3) && near(i.rect.center().x(), end(0) - 8);
    });
    EXPECT_EQ(dots.size(), 4u);

    // Repeat count 2: played three times.
    ASSERT_EQ(texts(*device, "3x").size(), 1u);
    // Every bar has its number, red on a white page.
    for (const char* number : {"1", "2", "3"}) {
        // The same digit may be drawn more than once, so the test asks for at least one match and
        // checks the colour of the first one recorded.
        const auto found = texts(*device, number);
        ASSERT_FALSE(found.empty()) << number;
        EXPECT_EQ(found.front().pen.color(), QColor(Qt::red));
    }
}

TEST_F(Painting, BarNumbersInTextColourOnADarkPage)
{
    auto score = layoutfix::score(1);
    layoutfix::fillWithRests(*score);
    auto view = laidOut(score);
    // The colours change after the layout is made, so painting has to choose the number's colour
    // from them when it runs.
    view->paperColor = QColor(30, 30, 30);
    view->textColor = QColor(220, 220, 220);
    const auto found = texts(*record(*view), "1");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().pen.color(), QColor(220, 220, 220));
}

TEST_F(Painting, AlternateEndingNumbersAndRepeatCounterDuringPlayback)
{
    auto score = layoutfix::score(3);
    layoutfix::fillWithRests(*score);
    score->tracks[0].bars[0].isRepeatOpen = true;
    // A bit mask with bit 0 for the first ending and bit 1 for the second, so 0b11 is shown as
    // "1., 2.".
    score->tracks[0].bars[1].repeatAlternative = 0b11;
    score->tracks[0].bars[1].repeatClose = 2;
    auto view = laidOut(score);
    EXPECT_EQ(texts(*record(*view), "1., 2.").size(), 1u);
    EXPECT_EQ(texts(*record(*view), "3x").size(), 1u);

    // While the playhead is inside the repeat the counter tells the passes left.
    view->playheadTick = 960;
    view->cursorBar = 1;
    view->timing.segments.clear();
    // Bars 0 and 1 take 3840 ticks each, so one pass lasts 7680. Bar 1, at score tick 4800,
    // therefore begins at 3840, 11520 and 19200 on the playback timeline.
    for (int pass = 0; pass < 3; ++pass)
        view->timing.segments.push_back({pass * 7680LL + 3840, 4800, 3840, 1});
    view->playbackTimelineTick = 0;
    EXPECT_EQ(texts(*record(*view), "3x (3x remaining)").size(), 1u);
    // Ten ticks into the second time through bar 1. The pass being played still counts, so two
    // remain; in the third pass the text turns into "final time".
    view->playbackTimelineTick = 3840 + 7680 + 10;
    EXPECT_EQ(texts(*record(*view), "3x (2x remaining)").size(), 1u);
    view->playbackTimelineTick = 3840 + 2 * 7680 + 10;
    EXPECT_EQ(texts(*record(*view), "3x (final time)").size(), 1u);
}

TEST_F(Painting, PageFrameOnlyInThePageViewOnScreen)
{
    auto score = layoutfix::score(1);
    layoutfix::fillWithRests(*score);
    for (bool offscreen : {false, true}) {
        auto view = laidOut(score, offscreen);
        const QRectF page = firstPage(*view);
        const auto frames = record(*view)->select([&](const Item& i) {
            // The frame is known by its missing fill and its cosmetic pen, whose width does not
            // scale with the zoom. A filled page background of the same size does not match.
            return i.kind == Item::Rect && i.brush.style() == Qt::NoBrush && i.rect == page && i.pen.isCosmetic();
        });
        EXPECT_EQ(frames.size(), offscreen ? 0u : 1u) << offscreen;
    }
}

TEST_F(Painting, SongTempoMarkStretchedAndHidden)
{
    auto score = layoutfix::score(1);
    layoutfix::fillWithRests(*score);
    score->tempo = 96;
    auto view = laidOut(score);
    auto marks = texts(*record(*view), "= 96");
    ASSERT_EQ(marks.size(), 1u);
    // The mark is stretched upward by 6 %. Taking the ratio of the two scale factors keeps the
    // check independent of any overall scale.
    EXPECT_NEAR(marks[0].transform.m22() / marks[0].transform.m11(), 1.06, 1e-9);

    auto& song = score->document[zoza::doc::document::song];
    // The same view is painted again without a new layout, so these settings must be read from the
    // document while painting. The name is still shown when the number is hidden.
    song[zoza::doc::song::hideTempo] = true;
    song[zoza::doc::song::tempoName] = "Slowly";
    const auto device = record(*view);
    EXPECT_TRUE(texts(*device, "= 96").empty());
    EXPECT_EQ(texts(*device, "Slowly").size(), 1u);
}

TEST_F(Painting, MixTableMarkerHighlightAndTempoChangeMark)
{
    auto score = layoutfix::score(2);
    layoutfix::fillWithRests(*score);
    // A tempo change to 90 on the first beat of the second bar; fillWithRests has to run first, so
    // that this beat exists.
    score->tracks[0].bars[1].beats[0].mixTableChange = {
        {zoza::doc::mixTableChange::tempo,
         {{zoza::doc::mixTableItem::value, 90}, {zoza::doc::mixTableItem::duration, 0},
          {zoza::doc::mixTableChange::tempoName, ""}, {zoza::doc::mixTableChange::hideTempo, false}}}};
    for (bool offscreen : {false, true}) {
        auto view = laidOut(score, offscreen);
        ASSERT_EQ(view->mixMarkers.size(), 1u);
        // An index into mixMarkers, which is why the size is asserted before it is set.
        view->hoveredMarker = 0;
        const auto device = record(*view);
        // The highlight reaches 2 px past the marker on every side, so it is 4 px wider than the
        // marker. It belongs to the screen only, while the tempo mark is painted in both cases.
        const QRectF grown = view->mixMarkers[0].rect.adjusted(-2, -2, 2, 2);
        const auto highlights = device->select([&](const Item& i) {
            return i.kind == Item::Path && i.brush.color() == QColor(225, 225, 225) && near(i.rect.left(), grown.left(), 0.5) &&
                   near(i.rect.width(), grown.width(), 0.5);
        });
        EXPECT_EQ(highlights.size(), offscreen ? 0u : 1u) << offscreen;
        EXPECT_EQ(texts(*device, "= 90").size(), 1u) << offscreen;
    }
}

TEST_F(Painting, ARegionBesideThePagesPaintsNothing)
{
    auto score = layoutfix::score(2);
    layoutfix::fillWithRests(*score);
    auto view = laidOut(score);
    const QRectF page = firstPage(*view);
    // The strip begins 5000 px below the page. The list must be quite empty, so not even a
    // background may be filled there.
    const auto device = record(*view, QRectF(page.left(), page.bottom() + 5000, page.width(), 100));
    EXPECT_TRUE(device->items().empty());
}

TEST_F(Painting, PrintsIntoAPdf)
{
    auto score = layoutfix::score(2);
    score->tracks[0].bars[0].beats = {beat(960, 4, {pitch(64)}), beat(1920, 8, {pitch(66)}),
                                      beat(2400, 8, {pitch(68)})};
    auto view = laidOut(score);
    view->printing = true;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // The layout is in pixels, while QPdfWriter starts at 1200 dots per inch; without this the
        // score would come out tiny on the PDF page.
        writer.setResolution(96);
        QPainter painter(&writer);
        view->paintScore(&painter, firstPage(*view));
    }
    // Read only after the inner block has ended, because the PDF is completed when the painter and
    // the writer are done.
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 2000);
    EXPECT_FALSE(zoza::outlineTextEnabled()); // the outline-text flag is put back
}

TEST_F(Painting, LyricsAndLetRingThroughout)
{
    auto score = layoutfix::score(1);
    score->tracks[0].bars[0].beats = {beat(960, 2, {pitch(64)}), beat(2880, 2, {pitch(64)})};
    score->document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings]
                   [zoza::doc::trackSettings::autoLetRing] = true;
    auto view = laidOut(score);
    // The words are put into the view after the layout, keyed by the tick of the second beat. The
    // empty middle entry keeps its line, so "lu" stands two line steps of 14.04 px, or 28.08 px,
    // below "la".
    view->lyricPlacement[0][2880] = QStringList{"la", "", "lu"};
    const auto device = record(*view);
    const zoza::SystemLayout& system = view->systems[0];
    // Lyrics start 3 px left of the beat's onset, which counts from the left edge of its bar.
    const double x = view->systemLeft + view->systemBars[0][0].x + view->systemBars[0][0].onsetX.at(2880) - 3;
    const auto first = texts(*device, "la");
    const auto third = texts(*device, "lu");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    // Text positions reach the device in 1/64 px.
    EXPECT_NEAR(first[0].point.x(), x, 0.02);
    EXPECT_NEAR(first[0].point.y(), system.lyricsLine + 11, 0.02);
    EXPECT_NEAR(third[0].point.y(), system.lyricsLine + 11 + 2 * 14.04, 0.02);
    const auto letRing = texts(*device, "let ring throughout");
    // The text appears once for the system, not once for each of the two beats.
    ASSERT_EQ(letRing.size(), 1u);
    EXPECT_NEAR(letRing[0].point.x(), view->leftMargin + 8, 0.02);
    EXPECT_NEAR(letRing[0].point.y(), system.letRingLine, 0.02);
}

// Beside each system of all tracks at once, a track's name is cut as the
// font's own eliding cuts it to the height of the staves: names of every
// length around that height, kept whole up to it and cut from there on.
TEST_F(Painting, ATracksNameBesideItsSystemsIsCutAsTheFontCutsIt)
{
    auto score = layoutfix::score(2, 2);
    layoutfix::fillWithRests(*score);
    const QFont font = zoza::scoreTextFont(11, true, false);
    int whole = 0, cut = 0;
    // A wide letter, a narrow pair and a name with spaces reach the limit at different counts, so
    // the cut falls at many different places.
    for (const std::string letters : {"W", "il", "Bass "})
        for (int n = 1; n <= 48; ++n) {
            std::string name;
            for (int k = 0; k < n; ++k)
                name += letters;
            score->tracks[0].name = name;
            auto view = laidOut(score, true, true);
            ASSERT_FALSE(view->systems.empty());
            const zoza::SystemLayout& system = view->systems[0];
            // Six tablature lines have five gaps between them, so this is the lowest line.
            const double bottom = system.tabTop + 5 * view->tabLineGap;
            // The name runs along the height of the staves, from the top of the notation to the
            // last tablature line, with 20 px more. This is the room given to the font's eliding.
            const double length = bottom - system.staffTop + 20;
            const QString expected =
                QFontMetricsF(font).elidedText(zoza::shownText(name), Qt::ElideRight, std::round(length));
            SCOPED_TRACE(name);
            EXPECT_EQ(texts(*record(*view), expected).size(), 1u);
            // Counts whether the eliding left the name as it was. The two checks after the loops
            // make sure that both outcomes really occurred, or the test could pass with names of
            // one sort only.
            ++(expected == zoza::shownText(name) ? whole : cut);
        }
    EXPECT_GT(whole, 10);
    EXPECT_GT(cut, 10);
}

// -- Notes ------------------------------------------------------------------

TEST_F(Painting, ClusteredHeadsSitOnBothSidesOfTheStem)
{
    // C and D a second apart under an up stem: the anchor (string 5) left of
    // the stem, the displaced D right of it.
    auto score = layoutfix::score(1);
    score->tracks[0].bars[0].beats = {beat(960, 4, {note(5, 3), note(4, 0)})};
    auto view = laidOut(score);
    const auto device = record(*view);
    const auto stems = device->select([](const Item& i) { return i.kind == Item::Line && near(i.pen.widthF(), 0.85); });
    ASSERT_EQ(stems.size(), 1u);
    const double stemX = stems[0].line.x1();
    // The line is recorded from the heads to the tip, and y grows downward, so a larger first y
    // means the stem points up.
    EXPECT_GT(stems[0].line.y1(), stems[0].line.y2()); // up
    const auto heads = shapesLike(*device, zoza::centredGlyphPath(family(), 'B').path);
    ASSERT_EQ(heads.size(), 2u);
    // The order of recording is not relied on: the head with the larger top lies lower on the
    // page. The next line compares addresses to take the other one, so both must stay references
    // into heads.
    const auto& lower = heads[0].rect.top() > heads[1].rect.top() ? heads[0] : heads[1];
    const auto& upper = &lower == &heads[0] ? heads[1] : heads[0];
    // Each head reaches 0.45 px past the stem's centre. Half the stem's width is 0.425 px, so both
    // heads cover it and no gap shows.
    EXPECT_NEAR(lower.rect.right(), stemX + 0.45, 1e-6);
    EXPECT_NEAR(upper.rect.left(), stemX - 0.45, 1e-6);
}

TEST_F(Painting, AccidentalsFollowTheAlterationInForceThroughTheBar)
{
    auto score = layoutfix::score(2);
    zoza::Track& track = score->tracks[0];
    // A tied C sharp right after a C natural would need a new sign if it were struck again. The
    // tie spares it, which keeps the count of sharps at two instead of three.
    Note tiedSharp = pitch(61);
    tiedSharp.type = NoteType::Tied;
    track.bars[0].beats = {beat(960, 4, {pitch(61)}), beat(1920, 4, {pitch(61)}), beat(2880, 4, {pitch(60)}),
                           beat(3840, 4, {tiedSharp})};
    track.bars[1].beats = {beat(4800, 1, {pitch(61)})};
    auto view = laidOut(score);
    const auto device = record(*view);
    const QPainterPath sharp = zoza::glyphPath(family(), "D", 22.5);
    const QPainterPath natural = zoza::glyphPath(family(), "F", 22.5);
    // C sharp, C sharp again (none), C natural, a tie back to C (none), and
    // the next bar's C sharp again.
    EXPECT_EQ(shapesLike(*device, sharp).size(), 2u);
    EXPECT_EQ(shapesLike(*device, natural).size(), 1u);
}

TEST_F(Painting, FretTextsOfTiedGhostAndDeadNotes)
{
    auto score = layoutfix::score(1);
    Note tied = note(1, 5);
    tied.type = NoteType::Tied;
    Note tiedVibrato = tied;
    tiedVibrato.vibrato = true;
    Note ghost = note(2, 5);
    ghost.ghostNote = true;
    Note dead = note(3, 0);
    dead.type = NoteType::Dead;
    score->tracks[0].bars[0].beats = {beat(960, 4, {note(1, 5)}), beat(1920, 4, {tied}),
                                      beat(2880, 4, {tiedVibrato, ghost}), beat(3840, 4, {dead})};
    auto view = laidOut(score);
    const auto device = record(*view);
    // Fret numbers are painted as outlines rather than as text, so they are found by comparing
    // shapes.
    auto count = [&](const QString& text) { return shapesLike(*device, zoza::tupletDigitsPath(family(), text)).size(); };
    EXPECT_EQ(count("5"), 1u);   // the plain note; the tie without effects shows nothing
    EXPECT_EQ(count("(5)"), 2u); // the tie with vibrato, and the ghost note
    EXPECT_EQ(count("x"), 1u);
    // Each number stands on a knock-out of the paper colour.
    const auto knockouts = device->select([](const Item& i) {
        // The width limit leaves out the white page background, which is a filled rectangle too.
        // Four remain: the plain note, the tie with vibrato, the ghost note and the dead note.
        return i.kind == Item::Rect && i.brush.color() == QColor(Qt::white) && i.rect.width() < 30;
    });
    EXPECT_EQ(knockouts.size(), 4u);
}

TEST_F(Painting, DynamicsAndInactiveVoicesSetTheHeadOpacity)
{
    auto score = layoutfix::score(1);
    Note soft = pitch(64);
    soft.velocity = 15;
    Note loud = pitch(67);
    loud.velocity = 127;
    score->tracks[0].bars[0].beats = {beat(960, 2, {soft}), beat(2880, 2, {loud})};
    auto view = laidOut(score);
    view->showDynamics = true;
    const QPainterPath half = zoza::centredGlyphPath(family(), 'A').path;
    // Lists the opacities in the order of painting, so the soft note on the first beat comes
    // first.
    auto opacities = [&](ScorePage& v) {
        std::vector<double> out;
        for (const Item& item : shapesLike(*record(v), half))
            out.push_back(item.opacity);
        return out;
    };
    EXPECT_EQ(opacities(*view), (std::vector<double>{0.5, 1.0}));

    // On screen, with playback stopped, a voice other than the cursor's is greyed.
    auto screen = laidOut(score, false);
    // The notes are in voice 0, so with the cursor in voice 1 both are greyed to 0.35, whatever
    // their velocity. Running playback lifts the greying.
    screen->cursorVoice = 1;
    EXPECT_EQ(opacities(*screen), (std::vector<double>{0.35, 0.35}));
    screen->playbackRunning = true;
    EXPECT_EQ(opacities(*screen), (std::vector<double>{1.0, 1.0}));
}

TEST_F(Painting, SecondVoiceRestSitsTwoGapsLowerUnderAFirstVoice)
{
    const QPainterPath quarterRest = zoza::restPath(family(), 4, layoutfix::gap);
    // Gives the top of the rest measured from its own staff, so that a different system position
    // in the two scores does not matter. The lambda returns a value and so cannot use ASSERT;
    // without a rest it reports the failure and returns 0.
    auto restTop = [&](bool firstVoice) {
        auto score = layoutfix::score(1);
        auto& beats = score->tracks[0].bars[0].beats;
        if (firstVoice)
            beats.push_back(beat(960, 1, {pitch(64)}));
        // The last argument is the voice, counted from 0, so this rest belongs to the second one.
        beats.push_back(beat(960, 4, {}, 1));
        auto view = laidOut(score);
        const auto rests = shapesLike(*record(*view), quarterRest);
        EXPECT_EQ(rests.size(), 1u);
        return rests.empty() ? 0.0 : rests[0].rect.top() - view->systems[0].staffTop;
    };
    EXPECT_NEAR(restTop(true) - restTop(false), 2 * layoutfix::gap, 1e-6);
}

TEST_F(Painting, FlagsByDurationAndStemDirection)
{
    // A lone high eighth points its stem down, a low one up; a 128th takes
    // the 64th flag.
    auto score = layoutfix::score(1);
    Beat high = beat(960, 8, {pitch(84)});
    Beat low = beat(1440, 8, {pitch(48)});
    Beat shortest = beat(1920, 64, {pitch(48)});
    Beat shorter = beat(2880, 64, {pitch(48)});
    // Only the written value changes to 128; the beat keeps the ticks it was made with as a 64th.
    shorter.durationValue = 128;
    // Every beat has to stand alone, because beamed notes carry beams in place of flags.
    high.breakBeam = low.breakBeam = shortest.breakBeam = shorter.breakBeam = true;
    score->tracks[0].bars[0].beats = {high, low, shortest, shorter};
    auto view = laidOut(score);
    const auto device = record(*view);
    auto flags = [&](int code) {
        // The code is a character of the music font, and the outline is built at the size the page
        // must use for the shapes to match.
        return shapesLike(*device, zoza::glyphPath(family(), QString(QChar(code)), 24.566929)).size();
    };
    EXPECT_EQ(flags(76), 1u); // eighth, stem down
    EXPECT_EQ(flags(72), 1u); // eighth, stem up
    EXPECT_EQ(flags(75), 2u); // 64th and 128th, stems up
}

TEST_F(Painting, TupletNumbersAndBrackets)
{
    struct Case
    {
        const char* name;
        int notes;
        int durationValue;
        int enters;
        int times;
        bool forceBracket;
        int numbers;
        bool bracket;
    };
    // All three groups get one number. The plain eighth triplet has a bracket as well, while the
    // beamed quintuplet has one only when it is forced.
    const Case cases[] = {
        {"beamed triplet", 3, 8, 3, 2, false, 1, true},
        {"beamed quintuplet", 5, 16, 5, 4, false, 1, false},
        {"quintuplet with a forced bracket", 5, 16, 5, 4, true, 1, true},
    };
    for (const Case& c : cases) {
        auto score = layoutfix::score(1);
        auto& beats = score->tracks[0].bars[0].beats;
        int start = 960;
        for (int i = 0; i < c.notes; ++i) {
            Beat b = beat(start, c.durationValue, {pitch(64)});
            b.tupletEnters = c.enters;
            b.tupletTimes = c.times;
            // Worked from left to right in whole numbers: 3840 / 8 * 2 / 3 = 320 for the triplet
            // and 3840 / 16 * 4 / 5 = 192 for the quintuplet. Dividing 2 by 3 first would give 0.
            b.durationTicks = zoza::ticksPerWhole / c.durationValue * c.times / c.enters;
            b.forceBracket = c.forceBracket;
            start += b.durationTicks;
            beats.push_back(b);
        }
        auto view = laidOut(score);
        const auto device = record(*view);
        // The pen widths identify the parts: 0.16 for the outlined number and 0.9 for the
        // bracket's lines.
        const auto numbers = device->select([](const Item& i) { return i.kind == Item::Path && near(i.pen.widthF(), 0.16); });
        const auto bracket = device->select([](const Item& i) { return i.kind == Item::Line && near(i.pen.widthF(), 0.9); });
        EXPECT_EQ(int(numbers.size()), c.numbers) << c.name;
        EXPECT_EQ(!bracket.empty(), c.bracket) << c.name;
    }
}

TEST_F(Painting, TiesIntoASystemStartAndTowardTheNextSystem)
{
    auto score = layoutfix::score(2);
    Note tied = pitch(64);
    tied.type = NoteType::Tied;
    score->tracks[0].bars[0].beats = {beat(960, 1, {pitch(64)})};
    score->tracks[0].bars[1].beats = {beat(4800, 1, {tied})};
    // The break has to be set before the layout, which then places the two tied whole notes on
    // different systems.
    score->tracks[0].bars[0].lineBreak = zoza::LineBreak::Break; // a new system after bar 0
    auto view = laidOut(score);
    ASSERT_EQ(view->systems.size(), 2u);
    const auto device = record(*view);
    // Arcs are filled without a pen; the size limits keep wide, flat shapes and drop taller ones.
    // One tie gives two arcs here, one on each system, so the loop looks for both.
    const auto ties = device->select([](const Item& i) {
        return i.kind == Item::Path && i.pen.style() == Qt::NoPen && i.rect.width() > 5 && i.rect.height() < 7;
    });
    // The tie leaving the first system ends at most 29 px after its beat (4 px
    // after the head's centre it starts); the one arriving starts 2 px into
    // the first bar of the next system.
    const double beatX = view->systemLeft + view->systemBars[0][0].x + view->systemBars[0][0].onsetX.at(960);
    const double secondBarX = view->systemLeft + view->systemBars[1][0].x;
    bool leaving = false;
    bool arriving = false;
    for (const Item& tie : ties) {
        // An arc that begins right of the beat, ends within 29 px of it and is more than 7 px wide
        // counts as the one leaving.
        if (tie.rect.left() > beatX && tie.rect.right() <= beatX + 29 + 0.01 && tie.rect.width() > 15 - 8)
            leaving = true;
        if (near(tie.rect.left(), secondBarX + 2, 0.01))
            arriving = true;
    }
    EXPECT_TRUE(leaving);
    EXPECT_TRUE(arriving);
}

TEST_F(Painting, KeySignatureOfTheFirstBarAndNaturalsOfAChange)
{
    auto score = layoutfix::score(2);
    layoutfix::fillWithRests(*score);
    score->tracks[0].bars[0].keySignature = -3;
    score->tracks[0].bars[1].keySignature = 0;
    auto view = laidOut(score);
    const auto device = record(*view);
    // The path goes from key 0 to key -3, which gives the signature itself. It is compared by its
    // place on the page as well as its size, so a signature drawn elsewhere does not count.
    const QRectF expected = zoza::keySignaturePath(family(), 0, -3, false)
                                .translated(view->systemLeft + 3 + 21.921260, view->systems[0].staffTop)
                                .boundingRect();
    const auto first = device->select([&](const Item& i) {
        return i.kind == Item::Path && near(i.rect.left(), expected.left()) && near(i.rect.top(), expected.top()) &&
               near(i.rect.width(), expected.width()) && near(i.rect.height(), expected.height());
    });
    EXPECT_EQ(first.size(), 1u);
    // Going from -3 to 0 gives the naturals that cancel the old key, expected once at the change.
    EXPECT_EQ(shapesLike(*device, zoza::keySignaturePath(family(), -3, 0, false)).size(), 1u);
}

TEST_F(Painting, PaintingLeavesTheLayoutUnchanged)
{
    auto score = layoutfix::score(4, 2);
    layoutfix::fillWithRests(*score);
    auto view = laidOut(score, true, true);
    // Plain auto makes copies here. References would compare the view's lists with themselves
    // after painting and could not show a change.
    const auto systems = view->systems;
    const auto bars = view->systemBars;
    record(*view);
    EXPECT_EQ(view->systems, systems);
    EXPECT_EQ(view->systemBars, bars);
}

} // namespace

} // namespace score_painting_test
