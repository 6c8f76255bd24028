// What the score view draws over the notation: the empty-score message, the
// selection, the cursor boxes, the loop brackets, the playhead and the
// line-break marks; on screen only, never on an exported page.

#include "painting_fixture.h"

#include "notation_text.h"

#include <gtest/gtest.h>

using namespace paintfix;
using paintrec::Item;

namespace {

// The tests tell the boxes apart by fill colour alone, so these must equal the painted colours
// exactly, alpha included.
const QColor selectionFill(130, 200, 255, 45);
const QColor secondaryFill(105, 105, 105, 105);
const QColor mainFill(255, 235, 0, 45);

// Paints a score view onto a recording device and picks the overlay items out of the recording by
// kind, colour and pen. The score is rebuilt before each test, so a test may change it before
// laying out its view.
class Overlays : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureGuiApp();
        score = layoutfix::score(3);
        // A quarter lasts 960 ticks and the score starts at tick 960. The two quarters and the
        // half note therefore fill bar 0 from 960 to 4800, where bar 1 begins.
        score->tracks[0].bars[0].beats = {beat(960, 4, {note(1, 3)}), beat(1920, 4, {note(2, 5)}),
                                          beat(2880, 2, {note(1, 0)})};
        layoutfix::fillWithRests(*score);
    }

    // A view with a selection over bars 0..1, the cursor on the first beat
    // and a loop range from bar 0 into bar 1.
    std::unique_ptr<ScorePage> busyView(bool offscreen)
    {
        auto view = laidOut(score, offscreen);
        view->selectionActive = true;
        view->selectionAnchor = {0, 960};
        view->selectionEnd = {1, 4800 + 960};
        // The fields are start, end and last tick. With -1 for the last tick, the range runs up to
        // but not including its end, here 6720, the third quarter of bar 1.
        view->loopRange = {960, 4800 + 1920, -1, false};
        return view;
    }

    static std::vector<Item> filled(const paintrec::Device& device, const QColor& fill)
    {
        return device.select([&](const Item& i) {
            return i.kind == Item::Rect && i.brush.style() == Qt::SolidPattern && i.brush.color() == fill;
        });
    }
    static std::vector<Item> bracketLines(const paintrec::Device& device, const QColor& color)
    {
        // The pen width is part of the match because on some pages the brackets take the text
        // colour, which other lines may share.
        return device.select([&](const Item& i) {
            return i.kind == Item::Line && i.pen.color() == color && std::abs(i.pen.widthF() - 1.5) < 1e-9;
        });
    }
    static std::vector<Item> playheadLines(const paintrec::Device& device, const QColor& color)
    {
        // A cosmetic pen keeps its width at any zoom, and that sets the playhead apart from other
        // lines of the same colour.
        return device.select(
            [&](const Item& i) { return i.kind == Item::Line && i.pen.color() == color && i.pen.isCosmetic(); });
    }

    std::shared_ptr<zoza::Score> score;
};

} // namespace

TEST_F(Overlays, EmptyViewShowsOnlyTheMessage)
{
    ScorePage view;
    // The view has no score at this point, and laying it out must still work.
    view.relayout(false);
    paintrec::Device device;
    {
        // The inner block ends the painter before the recording is read.
        QPainter painter(&device);
        view.paintScore(&painter, QRectF(0, 0, 2000, 2000));
    }
    const auto message = texts(device, "Open a Zororo Pro score");
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0].point, QPointF(350, 100));
    EXPECT_EQ(message[0].font.pixelSize(), 18);
    EXPECT_EQ(message[0].font.family(), "Times New Roman");
    EXPECT_FALSE(message[0].font.italic());
    EXPECT_EQ(message[0].pen.color(), view.textColor);
    EXPECT_TRUE(device.select([](const Item& i) { return i.kind == Item::Text; }).size() == 1u);
}

TEST_F(Overlays, DrawnOnScreenAndNeverOnAnExportedPage)
{
    for (bool offscreen : {false, true}) {
        auto view = busyView(offscreen);
        view->cursorOnStaff = true; // the secondary box would be the staff cursor ...
        // The selection is off for the first recording because it would hide both cursor boxes,
        // leaving nothing to compare between screen and export.
        view->selectionActive = false;
        view->cursorPitchValid = true; // ... over the note on string 1
        const auto device = record(*view);
        EXPECT_EQ(filled(*device, mainFill).size(), offscreen ? 0u : 1u) << offscreen;
        EXPECT_EQ(filled(*device, secondaryFill).size(), offscreen ? 0u : 1u) << offscreen;
        // Each bracket is one upright and two short arms, so a pair makes 6 lines.
        EXPECT_EQ(bracketLines(*device, Qt::red).size(), offscreen ? 0u : 6u) << offscreen;

        view->selectionActive = true;
        // The view is recorded again with the selection on. The selection may take more than one
        // rectangle, so only its presence is compared: empty exactly when offscreen.
        EXPECT_EQ(filled(*record(*view), selectionFill).empty(), offscreen) << offscreen;
    }
}

TEST_F(Overlays, SelectionSuppressesBothCursorBoxesOfTheStaffCursor)
{
    auto view = busyView(false);
    view->cursorOnStaff = true;
    view->cursorPitchValid = true;
    const auto device = record(*view);
    const auto selection = filled(*device, selectionFill);
    // Stops the test here if nothing was found, since the next lines read the first element.
    ASSERT_FALSE(selection.empty());
    EXPECT_EQ(selection[0].pen.color(), QColor(115, 185, 240));
    EXPECT_EQ(selection[0].pen.capStyle(), Qt::SquareCap);
    EXPECT_TRUE(filled(*device, mainFill).empty());
    EXPECT_TRUE(filled(*device, secondaryFill).empty());

    // The tab cursor's main box is the cursor rectangle, drawn without a selection.
    view->selectionActive = false;
    view->cursorOnStaff = false;
    const auto boxes = filled(*record(*view), mainFill);
    ASSERT_EQ(boxes.size(), 1u);
    // The box is compared with the view's own cursor rectangle, so the test holds whatever the
    // layout's measurements are.
    EXPECT_EQ(boxes[0].rect, view->cursorRect());
    EXPECT_EQ(boxes[0].pen.color(), QColor(230, 195, 0));
}

TEST_F(Overlays, DuringPlaybackOnlyThePlayheadAndTheLoopBrackets)
{
    auto view = busyView(false);
    // A playhead position is what puts the view in its playback state here. The selection set up
    // by busyView stays active, so the empty results below show that playback hides it.
    view->playheadTick = 1920;
    view->playheadColor = QColor(0, 180, 0);
    view->playheadThickness = 3;
    const auto device = record(*view);
    EXPECT_TRUE(filled(*device, selectionFill).empty());
    EXPECT_TRUE(filled(*device, mainFill).empty());
    EXPECT_TRUE(filled(*device, secondaryFill).empty());
    EXPECT_EQ(bracketLines(*device, Qt::red).size(), 6u);

    const auto playhead = playheadLines(*device, QColor(0, 180, 0));
    ASSERT_EQ(playhead.size(), 1u);
    const QRectF rect = view->playheadRect();
    // The line runs down the centre of the playhead rectangle, from its top to its bottom, and the
    // thickness becomes the pen width.
    EXPECT_DOUBLE_EQ(playhead[0].line.x1(), rect.center().x());
    EXPECT_DOUBLE_EQ(playhead[0].line.y1(), rect.top());
    EXPECT_DOUBLE_EQ(playhead[0].line.y2(), rect.bottom());
    EXPECT_DOUBLE_EQ(playhead[0].pen.widthF(), 3);
}

TEST_F(Overlays, LoopBracketsOpenAndCloseTheRange)
{
    struct Case
    {
        const char* name;
        ScorePage::LoopRange range;
        QColor paper;
        size_t lines; // 0: no brackets
        bool red;
    };
    // Red is expected on white paper and the text colour on the dark and the strongly coloured
    // page. A range that starts after its end, or at 960 + 3 * 3840 = 12480, just past the third
    // bar, gets no brackets.
    const Case cases[] = {
        {"inside one bar", {1920, 2880, -1, false}, Qt::white, 6, true},
        {"last tick given", {960, 8640, 4800 + 100, false}, Qt::white, 6, true},
        {"dark page", {960, 2880, -1, false}, QColor(30, 30, 40), 6, false},
        {"saturated page", {960, 2880, -1, false}, QColor(255, 200, 120), 6, false},
        {"start after end", {2880, 1920, -1, false}, Qt::white, 0, true},
        {"start beyond the score", {960 + 3 * 3840, 960 + 4 * 3840, -1, false}, Qt::white, 0, true},
    };
    for (const Case& c : cases) {
        auto view = laidOut(score, false);
        view->paperColor = c.paper;
        // An unusual text colour keeps the brackets from being confused with lines drawn in plain
        // black.
        view->textColor = QColor(10, 20, 30);
        view->loopRange = c.range;
        const auto device = record(*view);
        const auto lines = bracketLines(*device, c.red ? QColor(Qt::red) : view->textColor);
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        if (!c.lines)
            continue;
        // A last tick at or after the start takes precedence over the end. The second case gives
        // 4900, so its end of 8640 plays no part; the first has -1 and falls back to 2880 - 1 =
        // 2879.
        const qint64 last = c.range.last >= c.range.start ? c.range.last : c.range.end - 1;
        // Each case that reaches this point starts in bar 0, so that index is fixed. The end bar
        // follows from the tick: (4900 - 960) / 3840 is 1, and (2879 - 960) / 3840 is 0.
        const QList<QRectF> rects =
            view->selectionRects({0, c.range.start}, {int((last - 960) / 3840), last}, false);
        // A single rectangle means the whole range lies on one system, so both brackets can be
        // checked against the same edges.
        ASSERT_EQ(rects.size(), 1) << c.name;
        // One rectangle: the opening bracket on its left edge, the closing one on its right.
        const QRectF r = rects.front();
        // End points are compared in drawing order, so a line drawn the other way round would not
        // match.
        auto has = [&](QPointF a, QPointF b) {
            return std::any_of(lines.begin(), lines.end(), [&](const Item& i) {
                return (near(i.line.p1().x(), a.x()) && near(i.line.p1().y(), a.y()) && near(i.line.p2().x(), b.x()) &&
                        near(i.line.p2().y(), b.y()));
            });
        };
        EXPECT_TRUE(has(r.topLeft(), r.bottomLeft())) << c.name;
        // The arms are 9 long and point into the range: rightwards from the opening edge,
        // leftwards from the closing one.
        EXPECT_TRUE(has(r.topLeft(), r.topLeft() + QPointF(9, 0))) << c.name;
        EXPECT_TRUE(has(r.bottomRight(), r.bottomRight() - QPointF(9, 0))) << c.name;
        EXPECT_TRUE(has(r.topRight(), r.bottomRight())) << c.name;
    }
}

TEST_F(Overlays, LineBreakMarksOnScreenOnly)
{
    zoza::setRenderAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets/"));
    // The settings go into the score before the views are laid out. Only these two bars are given
    // one, so two icons are expected on screen.
    score->tracks[0].bars[1].lineBreak = zoza::LineBreak::NoBreak;
    score->tracks[0].bars[2].lineBreak = zoza::LineBreak::Break;
    for (bool offscreen : {false, true}) {
        auto view = laidOut(score, offscreen);
        const auto icons = record(*view)->select([](const Item& i) { return i.kind == Item::Pixmap; });
        if (offscreen) {
            EXPECT_TRUE(icons.empty());
            continue;
        }
        ASSERT_EQ(icons.size(), 2u);
        for (int b : {1, 2}) {
            // The bar's system is looked up first, then the bar is found there by its number,
            // because its position within a system need not equal that number.
            const int system = view->barSystem[size_t(b)];
            const zoza::BarLayout* layout = nullptr;
            for (const zoza::BarLayout& l : view->systemBars[size_t(system)])
                if (l.bar == b)
                    layout = &l;
            ASSERT_TRUE(layout);
            // The 12 by 12 icon starts 16 left of the bar's right edge and 16 above the staff,
            // which leaves a gap of 4 on both sides.
            const QRectF expected(view->systemLeft + layout->x + layout->width - 16,
                                  view->systems[size_t(system)].staffTop - 16, 12, 12);
            // Any of the icons may match, so the test does not depend on the order in which they
            // are painted.
            EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [&](const Item& i) { return i.rect == expected; }))
                << b;
        }
    }
}
