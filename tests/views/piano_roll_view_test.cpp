// The piano roll view: wheel zooming and scrolling, zoom controls, playhead
// following, cursor placement, and the ruler and gutter clicks.

#include "piano_roll_fixture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

using namespace prfx;

namespace {

// 40 bars; bar 0 holds E4 and C4 at 960, bar 1 C4 at 4800.
json longScore()
{
    // Forty 4/4 bars, 10752 pixels at 100% zoom, leave room to scroll sideways in the fixture's
    // 1150 pixel window.
    std::vector<Voices> bars(40, Voices{});
    // String 1 open is 64 and string 2 at fret 1 is 59 + 1 = 60. Together with bar 1's note the
    // score has three items, two of them C4.
    bars[0].first = {beat(4, {note(1, 0), note(2, 1)}), beat(4), beat(2)};
    bars[1].first = {beat(4, {note(2, 1)}), beat(4), beat(2)};
    return document(bars);
}

// Shows a real view of the long score and records the zooms and edits it reports. The view is
// given a plain pointer to the score, which is declared first and so outlives the view when the
// members are destroyed.
struct ViewTest : ::testing::Test {
    std::shared_ptr<zoza::Score> score;
    std::unique_ptr<PianoRollView> view;
    std::vector<std::pair<int, int>> zooms;
    std::vector<PianoRollEdit> edits;

    void SetUp() override
    {
        // Has to come before the view is made, as widgets need the application.
        ensureApplication();
        score = compile(longScore());
        view = std::make_unique<PianoRollView>(score.get(), 0, 0);
        view->zoomChanged = [this](int h, int v) { zooms.emplace_back(h, v); };
        view->noteEdited = [this](const PianoRollEdit& e) { edits.push_back(e); };
        view->resize(1150, 700);
        view->show();
        // Lets the layout and the first show take effect, so the tests start with a sized viewport
        // and the initial scroll position.
        QCoreApplication::processEvents();
    }

    QScrollBar* hbar() const { return view->scrollArea->horizontalScrollBar(); }
    QScrollBar* vbar() const { return view->scrollArea->verticalScrollBar(); }

    // Hands the event straight to the view's handler. An angle of 120 is one notch of a mouse
    // wheel; a pixel delta is what a touchpad sends.
    void wheel(QPoint pixel, QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWheelEvent event(QPointF(300, 200), QPointF(300, 200), pixel, angle, Qt::NoButton, mods, Qt::NoScrollPhase,
                          false);
        view->handleWheel(&event);
    }
    // Sends a press and a release synchronously, so direct effects can be checked at once;
    // deferred ones still need processEvents. The release names the button but reports no buttons
    // held, as Qt does once it is up.
    static void click(QWidget* target, QPointF pos, Qt::MouseButton button,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, button, mods);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), button, Qt::NoButton, mods);
        QApplication::sendEvent(target, &release);
    }
};

} // namespace

TEST_F(ViewTest, BuildsItsWidgetTree)
{
    // The widgets are looked up by object name, so renaming one in the view makes this test fail.
    for (const char* name : {"PianoRollRulerCorner", "PianoRollRuler", "PianoRollKeyboardColumn",
                             "PianoRollKeyboardGutter", "PianoRollZoomControls", "PianoRollHorizontalZoom",
                             "PianoRollVerticalZoom", "PianoRollHorizontalZoomLabel", "PianoRollVerticalZoomLabel",
                             "PianoRollScroll", "PianoRollCanvas", "PianoRollHorizontalScrollBar",
                             "PianoRollVerticalScrollBar"})
        EXPECT_NE(view->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(view->objectName(), "PianoRollView");
    // Focus given to the view goes on to the canvas.
    EXPECT_EQ(view->focusProxy(), view->canvas);
    EXPECT_EQ(view->horizontalZoomLabel->text(), "H 100%");
    EXPECT_EQ(view->horizontalZoomSlider->toolTip(), "Horizontal zoom: Ctrl + Scroll");
    EXPECT_EQ(view->verticalZoomSlider->toolTip(), "Vertical zoom: Ctrl + Shift + Scroll");
    EXPECT_EQ(view->canvas->score, score.get());
    EXPECT_EQ(view->canvas->items.size(), 3u);
}

TEST_F(ViewTest, FirstShowScrollsToPitch83AndLaterShowsKeepThePosition)
{
    // Pitch 83 is row 127 - 83 = 44, so its top lies at 44 * 17 = 748. The canvas keeps the same
    // value as the top of its visible window.
    EXPECT_EQ(vbar()->value(), 44 * 17);
    EXPECT_EQ(view->canvas->visibleTop, 44 * 17);
    EXPECT_EQ(view->canvas->visibleHeight, view->scrollArea->viewport()->height());
    vbar()->setValue(300);
    view->hide();
    // Only the first show picks a position; a second one that did so would undo the user's
    // scrolling.
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(vbar()->value(), 300);
    EXPECT_EQ(view->canvas->visibleTop, 300);
}

TEST_F(ViewTest, WheelZoomsInNotches)
{
    wheel({}, {0, 120}, Qt::ControlModifier);
    // One notch changes the zoom by five percentage points, and the callback gets both zooms as
    // whole percentages.
    EXPECT_DOUBLE_EQ(view->horizontalZoom, 1.05);
    EXPECT_EQ(view->horizontalZoomLabel->text(), "H 105%");
    EXPECT_EQ(zooms, (std::vector<std::pair<int, int>>{{105, 100}}));

    // A high-resolution wheel: one step per 120 accumulated units.
    wheel({}, {0, 40}, Qt::ControlModifier);
    wheel({}, {0, 40}, Qt::ControlModifier);
    // Two events add up to 80 units, short of the 120 a step needs; the third completes it.
    EXPECT_DOUBLE_EQ(view->horizontalZoom, 1.05);
    wheel({}, {0, 40}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->horizontalZoom, 1.10);
    wheel({}, {0, 40}, Qt::ControlModifier);
    wheel({}, {0, -40}, Qt::ControlModifier);
    // The step used up the 120 units, and then 40 forward and 40 back cancel out, so no further
    // step is taken.
    EXPECT_DOUBLE_EQ(view->horizontalZoom, 1.10);

    // Ctrl and Shift zoom vertically; inverted, wheel up zooms out.
    wheel({}, {0, 120}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(view->verticalZoom, 1.05);
    EXPECT_DOUBLE_EQ(view->canvas->rowHeight, 17 * 1.05);
    view->invertVerticalZoom = true;
    wheel({}, {0, 240}, Qt::ControlModifier | Qt::ShiftModifier);
    // 240 units are two notches, and inverted they take 0.10 off the 1.05.
    EXPECT_DOUBLE_EQ(view->verticalZoom, 0.95);

    // Clamped at 400%: nothing further is reported.
    view->setHorizontalZoom(4.0, false);
    // Drops whatever the jump to 400% recorded, so the list shows only what the two attempts below
    // report.
    zooms.clear();
    wheel({}, {0, 120}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->horizontalZoom, 4.0);
    // Setting the zoom it already has counts as no change.
    view->setHorizontalZoom(4.0, true);
    EXPECT_TRUE(zooms.empty());
}

TEST_F(ViewTest, WheelScrolls)
{
    // Both bars start away from their ends, so a clamped value can't pass for a scroll.
    hbar()->setValue(500);
    vbar()->setValue(500);
    // Touchpad, no modifier: vertical by the pixels; mostly sideways: horizontal.
    wheel({0, 30}, {0, 0});
    EXPECT_EQ(vbar()->value(), 470);
    // The larger component picks the axis: 30 sideways beats 5 down, and the 5 is dropped instead
    // of moving the vertical bar.
    wheel({30, 5}, {0, 0});
    EXPECT_EQ(hbar()->value(), 470);
    EXPECT_EQ(vbar()->value(), 470);
    // Shift scrolls horizontally by notches.
    const int step = hbar()->singleStep() * 3;
    // A negative angle moves right, by three single steps per notch.
    wheel({}, {0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(hbar()->value(), 470 + step);
    view->invertHorizontalScroll = true;
    wheel({}, {0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(hbar()->value(), 470);
}

TEST_F(ViewTest, WheelCombinationsFollowThePreferenceOrder)
{
    view->verticalZoomWheel = 1; // the same as the horizontal zoom: that one wins
    view->horizontalScrollWheel = 2;
    view->verticalScrollWheel = 2;
    hbar()->setValue(200);
    vbar()->setValue(200);
    wheel({}, {0, 120}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->horizontalZoom, 1.05);
    EXPECT_DOUBLE_EQ(view->verticalZoom, 1.0);
    // Taken after the zoom, which may itself have moved the bars.
    const int h = hbar()->value(), v = vbar()->value();
    wheel({}, {0, 120}); // no preference names "no modifier" now
    // Ctrl with Shift was the vertical zoom's combination until the preference above changed, so
    // it now does nothing.
    wheel({}, {0, 120}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(std::pair(hbar()->value(), vbar()->value()), std::pair(h, v));
    EXPECT_DOUBLE_EQ(view->verticalZoom, 1.0);
}

TEST_F(ViewTest, SliderZoomKeepsTheFocusCentred)
{
    // Bar 10 is far enough from both ends for the scroll bar to reach the centred position without
    // being clamped.
    view->canvas->setCursorTick(960 + 3840 * 10, 60);
    // The slider works in percent, so 250 is a zoom of 2.5.
    view->horizontalZoomSlider->setValue(250);
    EXPECT_EQ(view->horizontalZoomLabel->text(), "H 250%");
    EXPECT_EQ(zooms, (std::vector<std::pair<int, int>>{{250, 100}}));
    const QRectF focus = view->canvas->focusRect();
    const double centre = focus.x() + focus.width() / 2 - hbar()->value();
    // The scroll bar holds whole pixels, so the centre may be off by a fraction.
    EXPECT_NEAR(centre, view->scrollArea->viewport()->width() / 2.0, 1.0);
}

TEST_F(ViewTest, PlayheadFollowing)
{
    PianoRollCanvas& c = *view->canvas;
    const double w = view->scrollArea->viewport()->width();
    // The inverse of tickToX at the current zoom, cut to a whole tick.
    auto tickAtX = [&](double x) { return qint64(960 + x / c.scale()); };
    hbar()->setValue(0);
    view->setPlaybackPosition(tickAtX(0.5 * w), true);
    // A playhead in the middle of the window doesn't scroll it.
    EXPECT_EQ(hbar()->value(), 0);
    const qint64 far = tickAtX(0.83 * w);
    view->setPlaybackPosition(far, true);
    // Too far to the right, the view jumps so that the playhead stands at a fifth of the width,
    // leaving most of the window for what comes next.
    EXPECT_EQ(hbar()->value(), int(std::lround(c.tickToX(far) - 0.2 * w)));
    // A playhead 30 pixels left of the visible part, as after a jump back, is placed at the same
    // fifth.
    const qint64 back = tickAtX(hbar()->value() - 30);
    view->setPlaybackPosition(back, true);
    EXPECT_EQ(hbar()->value(), int(std::lround(c.tickToX(back) - 0.2 * w)));
    EXPECT_EQ(c.playheadTick, back);
    view->setPlaybackPosition(-1, true);
    // A negative position is passed on to the canvas and means there is no playhead.
    EXPECT_EQ(c.playheadTick, -1);
}

TEST_F(ViewTest, CursorPlacement)
{
    PianoRollCanvas& c = *view->canvas;
    view->setPosition(0, 0, 3);
    EXPECT_EQ(std::pair(c.cursorBar, c.cursorTick), std::pair(3, qint64(960 + 3840 * 3)));
    // Same track and voice, no new score: nothing.
    view->setPosition(0, 0, 5);
    EXPECT_EQ(c.cursorBar, 3);
    // A new score re-places the cursor.
    auto next = compile(longScore());
    view->setScore(next.get());
    view->setPosition(0, 0, 5);
    EXPECT_EQ(c.cursorBar, 5);
    // The old score is let go only now, after the view has been given the new one, because the
    // view holds a plain pointer.
    score = next;

    view->showBar(1000);
    // A bar past the end is clamped to the last one, index 39.
    EXPECT_EQ(std::pair(c.cursorBar, c.cursorTick), std::pair(39, qint64(960 + 3840 * 39)));
    EXPECT_GT(hbar()->value(), 0) << "scrolled to the last bar";
}

TEST_F(ViewTest, GutterClicks)
{
    PianoRollCanvas& c = *view->canvas;
    PianoRollKeyboardGutter* gutter = view->gutter;
    // The centre of a pitch's row in the gutter, which shows the part of the canvas scrolled into
    // view. It reads the scroll bar at each call, so it stays right after a scroll.
    auto rowY = [&](int pitch) { return (127 - pitch + 0.5) * c.rowHeight - vbar()->value(); };
    QCoreApplication::processEvents();

    // Right click on C4's row selects both C4 notes and moves the cursor without scrolling.
    hbar()->setValue(600);
    vbar()->setValue(1000);
    // C4's row centre is 67.5 * 17 = 1147.5, which is 147.5 in the gutter after scrolling by 1000.
    click(gutter, QPointF(50, rowY(60)), Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.selection.size(), 2);
    EXPECT_EQ(std::pair(c.cursorTick, c.cursorPitch), std::pair(qint64(960), 60));
    // The cursor is now at x 0, left of the visible part, which would normally scroll there. The
    // flag below holds that back for one move and must be cleared afterwards, or it would swallow
    // the next scroll.
    EXPECT_EQ(hbar()->value(), 600);
    EXPECT_FALSE(view->suppressNextAutoScroll);

    // Left click adds a note at the cursor; with a transposing display, two semitones below the row.
    c.selection.clear();
    view->displayTransposition = 2;
    // Passes the new transposition on to the canvas; assigning the view's field alone isn't enough
    // here.
    view->applyViewState();
    click(gutter, QPointF(50, rowY(62)), Qt::LeftButton);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, PianoRollEdit::AddNote);
    // The edit carries the sounding pitch, 62 - 2 = 60, while the cursor keeps the displayed 62.
    EXPECT_EQ(edits[0].targetPitch, 60);
    EXPECT_EQ(c.cursorPitch, 62);
}

TEST_F(ViewTest, GutterRowsAndLabels)
{
    EXPECT_EQ(PianoRollKeyboardGutter::percussionName(35), "Acoustic Bass Drum");
    EXPECT_EQ(PianoRollKeyboardGutter::percussionName(81), "Open Triangle");
    // The names cover pitches 35 to 81; on either side the label is empty.
    EXPECT_EQ(PianoRollKeyboardGutter::percussionName(34), "");
    EXPECT_EQ(PianoRollKeyboardGutter::percussionName(82), "");
    // Rows the guitar cannot reach are shaded: E2 (40) playable, D#2 (39) not.
    if (view->gutter->palette().color(QPalette::Window).lightness() <= 127)
        GTEST_SKIP() << "expects the light scheme";
    // Scrolls pitch 45 to the top of the gutter, so that the rows sampled below it, 42 down to 38,
    // are in the grab.
    vbar()->setValue(int((127 - 45) * view->canvas->rowHeight));
    const QImage image = view->gutter->grab().toImage();
    auto at = [&](int pitch) {
        return image.pixelColor(QPoint(20, int((127 - pitch + 0.5) * view->canvas->rowHeight) - vbar()->value()));
    };
    EXPECT_EQ(at(40), QColor(0xffffff));
    EXPECT_EQ(at(39), QColor(0x979da6)) << "black key, not playable";
    EXPECT_EQ(at(38), QColor(0xdde1e6)) << "white key, not playable";
    EXPECT_EQ(at(42), QColor(0x464d57)) << "black key, playable";
}

TEST_F(ViewTest, RulerClicks)
{
    PianoRollCanvas& c = *view->canvas;
    PianoRollRuler* ruler = view->ruler;
    // Without scrolling, an x in the ruler equals the x in the canvas, so barX can be used for the
    // clicks.
    hbar()->setValue(0);
    // Left click on bar 2 moves the cursor to its start, attached.
    click(ruler, QPointF(c.barX[2] + 10, 12), Qt::LeftButton);
    EXPECT_EQ(std::pair(c.cursorBar, c.cursorTick), std::pair(2, qint64(960 + 3840 * 2)));
    // Clicking the ruler leaves the cursor tied to the score instead of floating free.
    EXPECT_FALSE(c.cursorFree);

    // Right click on bar 0 selects its notes; the cursor goes to the lower of the earliest.
    click(ruler, QPointF(c.barX[0] + 10, 12), Qt::RightButton);
    EXPECT_EQ(c.selection.size(), 2);
    // E4 and C4 start together at 960, and the lower one, 60, gives the cursor its pitch.
    EXPECT_EQ(std::tuple(c.cursorBar, c.cursorTick, c.cursorPitch), std::tuple(0, qint64(960), 60));
    // Shift adds bar 1's note to the selection and leaves the cursor.
    click(ruler, QPointF(c.barX[1] + 10, 12), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(c.selection.size(), 3);
    EXPECT_EQ(c.cursorBar, 0);
    // Shift with nothing selected acts as a plain right click.
    c.selection.clear();
    click(ruler, QPointF(c.barX[1] + 10, 12), Qt::RightButton, Qt::ShiftModifier);
    // With no selection to extend, the click selects bar 1's single note and moves the cursor
    // there.
    EXPECT_EQ(c.selection.size(), 1);
    EXPECT_EQ(c.cursorBar, 1);
}

TEST_F(ViewTest, CanvasCallbacksAreRelayed)
{
    std::vector<std::vector<int>> moves;
    view->cursorMoved = [&](int t, int v, int bar, int tick) { moves.push_back({t, v, bar, tick}); };
    int appended = 0;
    view->appendBar = [&] {
        ++appended;
        return false;
    };
    view->canvas->addNoteAtCursor(60);
    ASSERT_EQ(edits.size(), 1u);
    // The canvas's request goes through the view, and the false returned by the view's callback
    // comes back to the canvas.
    EXPECT_FALSE(view->canvas->appendBar());
    EXPECT_EQ(appended, 1);
    view->canvas->setCursorTick(5000, 60);
    // Cursor moves are reported from the event loop, so the list is checked only after it has run.
    QCoreApplication::processEvents();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (std::vector<int>{0, 0, 1, 5000}));
    // Nothing in this test supplies icons, so asking for one has to give a null icon instead of
    // failing.
    EXPECT_TRUE(view->canvas->actionIcon(QStringLiteral("NoteEffect_Bend")).isNull());
}
