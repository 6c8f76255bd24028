// Gesture scripts on the piano roll canvas, checked against the edit records
// it hands over: clicks, double clicks, drags, resizes, drawing, rubber bands
// and keys.

#include "piano_roll_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

using namespace prfx;

namespace {

// Bar 0: E4 (string 1 open) at 960, G4 (string 1 fret 3) at 1920, a half
// rest; bar 1: C4 (string 2 fret 1) at 4800; bar 2 empty.
json editingScore()
{
    return document({{{beat(4, {note(1, 0)}), beat(4, {note(1, 3)}), beat(2)}, {}},
                     {{beat(4, {note(2, 1)}), beat(4), beat(2)}, {}},
                     {{}, {}}});
}

struct Mouse {
    QWidget* target;

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, mods);
        QApplication::sendEvent(target, &event);
    }
    void press(QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, pos, button, button, mods);
    }
    void move(QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton held = Qt::LeftButton)
    {
        send(QEvent::MouseMove, pos, Qt::NoButton, held, mods);
    }
    void release(QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
    }
    void click(QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        press(pos, mods, button);
        release(pos, mods, button);
    }
    void doubleClick(QPointF pos)
    {
        click(pos);
        send(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        release(pos);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton)
    {
        press(from, mods, button);
        move((from + to) / 2, mods, button);
        move(to, mods, button);
        release(to, mods, button);
    }
};

struct Editing : ::testing::Test {
    CanvasHarness h{editingScore()};
    Mouse mouse{h.canvas.get()};
    PianoRollCanvas& c = *h.canvas;

    void SetUp() override
    {
        c.show();
        QCoreApplication::processEvents();
        h.cursorMoves.clear();
    }
    // Pixels of `ticks` at zoom 1.
    static double px(int ticks) { return ticks * 0.07; }
    void key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, mods, text);
        QApplication::sendEvent(&c, &event);
    }
};

} // namespace

TEST_F(Editing, ClickSelectsThenDeletesASelectedNote)
{
    ASSERT_EQ(c.items.size(), 3u);
    mouse.click(h.centreOf(0));
    EXPECT_TRUE(h.single.empty());
    EXPECT_EQ(c.selection, QSet<qint64>{PianoRollCanvas::itemKey(c.items[0])});
    EXPECT_EQ(c.cursorTick, 960);
    EXPECT_EQ(c.cursorPitch, 64);

    mouse.click(h.centreOf(0));
    ASSERT_EQ(h.single.size(), 1u);
    const PianoRollEdit& e = h.single[0];
    EXPECT_EQ(e.kind, PianoRollEdit::DeleteNote);
    EXPECT_EQ(std::tuple(e.track, e.voice, e.bar, e.beat, e.note), std::tuple(0, 0, 0, 0, 0));
    EXPECT_EQ(std::tuple(e.pitch, e.tick, e.targetPitch, e.targetTick, e.length), std::tuple(64, 960, 64, 960, 960));
    EXPECT_TRUE(c.selection.isEmpty());
}

TEST_F(Editing, DoubleClicksDeleteOnce)
{
    // Unselected note: the first click selects, the double click deletes.
    mouse.doubleClick(h.centreOf(1));
    ASSERT_EQ(h.single.size(), 1u);
    EXPECT_EQ(h.single[0].kind, PianoRollEdit::DeleteNote);
    EXPECT_EQ(h.single[0].beat, 1);

    // Selected note: the first click deletes, the double click is swallowed.
    h.single.clear();
    mouse.click(h.centreOf(2));
    ASSERT_TRUE(h.single.empty());
    mouse.doubleClick(h.centreOf(2));
    ASSERT_EQ(h.single.size(), 1u);
    EXPECT_EQ(h.single[0].bar, 1);
    EXPECT_TRUE(h.lists.empty());
}

TEST_F(Editing, DraggingMovesBySnappedTicksAndRows)
{
    const QPointF from = h.centreOf(0);
    // Two grid steps right (plus a little, still nearest to +480) and two rows up.
    mouse.drag(from, from + QPointF(px(480 + 50), -2 * 17));
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 1);
    const PianoRollEdit& e = h.lists[0][0];
    EXPECT_EQ(e.kind, PianoRollEdit::MoveNote);
    EXPECT_EQ(std::tuple(e.bar, e.beat, e.note, e.pitch, e.tick), std::tuple(0, 0, 0, 64, 960));
    EXPECT_EQ(std::tuple(e.targetBar, e.targetTick, e.targetPitch, e.length), std::tuple(0, 1440, 66, 960));
    EXPECT_EQ(c.pendingSelection, QList<qint64>{(qint64(66) << 32) | 1440});

    // A drag within the start-drag distance is a click: it selects, nothing moves.
    h.lists.clear();
    mouse.drag(h.centreOf(1), h.centreOf(1) + QPointF(3, 2));
    EXPECT_TRUE(h.lists.empty());
    EXPECT_TRUE(h.single.empty());

    // A real drag that snaps back onto its own start and row: nothing to send.
    mouse.drag(h.centreOf(2), h.centreOf(2) + QPointF(px(100), 5));
    EXPECT_TRUE(h.lists.empty());
}

TEST_F(Editing, MovingASelectionGivesEachNoteItsOwnTargetBar)
{
    mouse.click(h.centreOf(0));
    mouse.click(h.centreOf(1), Qt::ShiftModifier); // adds, without a drag
    ASSERT_EQ(c.selection.size(), 2);
    EXPECT_EQ(c.pressedItem, -1);
    // Three quarters right: G4 at 1920 lands in bar 1.
    mouse.drag(h.centreOf(0), h.centreOf(0) + QPointF(px(2880), 0));
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 2);
    EXPECT_EQ(std::tuple(h.lists[0][0].targetBar, h.lists[0][0].targetTick), std::tuple(0, 3840));
    EXPECT_EQ(std::tuple(h.lists[0][1].targetBar, h.lists[0][1].targetTick), std::tuple(1, 4800));
}

TEST_F(Editing, CtrlDeselectedNoteDragsTheOthers)
{
    mouse.click(h.centreOf(0));
    mouse.click(h.centreOf(1), Qt::ShiftModifier);
    mouse.drag(h.centreOf(0), h.centreOf(0) + QPointF(0, -17), Qt::ControlModifier);
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 1);
    EXPECT_EQ(h.lists[0][0].tick, 1920) << "only the note still selected moves";
    EXPECT_EQ(h.lists[0][0].targetPitch, 68);
}

TEST_F(Editing, AMoveThatCannotBePlayedIsRefusedWhole)
{
    mouse.click(h.centreOf(0));
    mouse.click(h.centreOf(1), Qt::ShiftModifier);
    // 22 rows up: E4 becomes 86 (playable), G4 89 (above fret 24 of string 1).
    mouse.drag(h.centreOf(0), h.centreOf(0) + QPointF(0, -22 * 17));
    EXPECT_TRUE(h.lists.empty());
    EXPECT_TRUE(h.single.empty());
}

TEST_F(Editing, ResizingSnapsTheNewEnd)
{
    const QRectF r = c.items[0].rect;
    const QPointF handle(r.right() - 3, r.center().y());
    // Drag the end 300 ticks right: 960 + 960 + 300 snaps to 2160.
    mouse.drag(handle, handle + QPointF(px(300), 0));
    ASSERT_EQ(h.single.size(), 1u);
    const PianoRollEdit& e = h.single[0];
    EXPECT_EQ(e.kind, PianoRollEdit::ResizeNote);
    EXPECT_EQ(std::tuple(e.tick, e.targetTick, e.targetPitch, e.length), std::tuple(960, 2160, 64, 960));

    // Far left of the start: the end stays after the start.
    h.single.clear();
    mouse.drag(handle, handle - QPointF(px(2000), 0));
    ASSERT_EQ(h.single.size(), 1u);
    EXPECT_GT(h.single[0].targetTick, 960);
    EXPECT_EQ(h.single[0].targetTick % 240, 0);
}

TEST_F(Editing, DrawingNotesOnEmptyCells)
{
    const QPoint cell = h.cellAt(2880, 60);
    mouse.click(cell);
    EXPECT_TRUE(h.single.empty()) << "the first click only moves the cursor";
    ASSERT_EQ(h.cursorMoves.size(), 1u) << "at once, not deferred";
    EXPECT_EQ(h.cursorMoves[0], (std::vector<int>{0, 0, 0, 2880}));

    mouse.click(cell);
    ASSERT_EQ(h.single.size(), 1u);
    PianoRollEdit e = h.single[0];
    EXPECT_EQ(std::tuple(e.kind, e.bar, e.beat, e.note), std::tuple(int(PianoRollEdit::AddNote), 0, -1, -1));
    EXPECT_EQ(std::tuple(e.tick, e.targetTick, e.pitch, e.targetPitch, e.length, e.gridTicks),
              std::tuple(2880, 2880, 60, 60, 240, 240));
    EXPECT_TRUE(e.noteJson.is_null());

    // Shift draws at once, and dragging sets the length on the grid.
    h.single.clear();
    const QPoint other = h.cellAt(5280, 62);
    mouse.drag(other, other + QPoint(int(px(700)), 0), Qt::ShiftModifier);
    ASSERT_EQ(h.single.size(), 1u);
    e = h.single[0];
    EXPECT_EQ(std::tuple(e.bar, e.targetTick, e.targetPitch, e.length), std::tuple(1, 5280, 62, 720));

    // With a display transposition the record carries the sounding pitch.
    h.single.clear();
    c.displayTransposition = 2;
    c.rebuildNotes();
    mouse.click(h.cellAt(6000, 62), Qt::ShiftModifier);
    ASSERT_EQ(h.single.size(), 1u);
    EXPECT_EQ(h.single[0].targetPitch, 60);

    // A double click on empty space draws too, finished by its release.
    h.single.clear();
    mouse.doubleClick(h.cellAt(9600, 50));
    ASSERT_EQ(h.single.size(), 1u);
    EXPECT_EQ(h.single[0].targetTick, 9600);
}

TEST_F(Editing, PressBeyondTheLastBarAsksForABar)
{
    int asked = 0;
    c.appendBar = [&] {
        ++asked;
        return false;
    };
    mouse.click(QPointF(c.barX.back() + 3840 * 0.07 + 5, 500));
    EXPECT_EQ(asked, 1);
}

TEST_F(Editing, RubberBandSelection)
{
    // A band around the first two notes.
    const QRectF both = c.items[0].rect.united(c.items[1].rect);
    const QPointF from = both.topLeft() - QPointF(3, 3);
    const QPointF to = both.bottomRight() + QPointF(3, 3);
    mouse.drag(from, to, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(c.selection.size(), 2);
    EXPECT_EQ(c.cursorTick, 960) << "the cursor goes to the earliest selected note";
    EXPECT_FALSE(c.rubberBanding);

    // Shift adds to what was selected at the press.
    const QRectF third = c.items[2].rect;
    mouse.drag(third.topLeft() - QPointF(3, 3), third.bottomRight() + QPointF(3, 3), Qt::ShiftModifier,
               Qt::RightButton);
    EXPECT_EQ(c.selection.size(), 3);

    // Without Shift a band that catches nothing clears the selection.
    mouse.drag(QPointF(10, 10), QPointF(60, 60), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(c.selection.isEmpty());
}

TEST_F(Editing, RightClicksAndTheEffectsMenu)
{
    std::vector<QPoint> menus;
    c.contextMenuRequested = [&](const QPoint& at) { menus.push_back(at); };
    mouse.click(h.centreOf(0));
    mouse.click(h.cellAt(3000, 40), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(menus.empty()) << "empty space opens nothing";
    EXPECT_EQ(c.selection.size(), 1) << "and keeps the selection";

    mouse.click(h.centreOf(1), Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], c.mapToGlobal(h.centreOf(1)));
    EXPECT_EQ(c.selection, QSet<qint64>{PianoRollCanvas::itemKey(c.items[1])});
    const QList<PianoRollEdit> selected = c.selectedEdits();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].kind, PianoRollEdit::MoveNote);
    EXPECT_EQ(selected[0].targetTick, selected[0].tick);
}

TEST_F(Editing, Keys)
{
    std::vector<bool> steps;
    c.inputDurationStep = [&](bool shorter) { steps.push_back(shorter); };
    key(Qt::Key_Minus, Qt::NoModifier, "-");
    key(Qt::Key_Equal, Qt::NoModifier, "=");
    key(Qt::Key_Plus, Qt::ShiftModifier, "+");
    EXPECT_EQ(steps, (std::vector<bool>{false, true, true}));

    // Arrows move the cursor by the grid and by rows.
    c.setCursorTick(1200, 60);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    EXPECT_EQ(std::pair(c.cursorTick, c.cursorPitch), std::pair(qint64(1680), 61));
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(std::pair(c.cursorTick, c.cursorPitch), std::pair(qint64(1440), 59));

    // A digit adds a note of the grid length at the cursor.
    key(Qt::Key_5, Qt::NoModifier, "5");
    ASSERT_EQ(h.single.size(), 1u);
    EXPECT_EQ(std::tuple(h.single[0].kind, h.single[0].targetTick, h.single[0].targetPitch, h.single[0].length),
              std::tuple(int(PianoRollEdit::AddNote), 1440, 59, 240));

    // Select all, then Delete: one list, last note first.
    key(Qt::Key_A, Qt::ControlModifier, "a");
    EXPECT_EQ(c.selection.size(), 3);
    key(Qt::Key_Delete);
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 3);
    EXPECT_EQ(h.lists[0][0].bar, 1);
    EXPECT_EQ(h.lists[0][1].beat, 1);
    EXPECT_EQ(h.lists[0][2].beat, 0);
    for (const PianoRollEdit& e : h.lists[0])
        EXPECT_EQ(e.kind, PianoRollEdit::DeleteNote);
    EXPECT_TRUE(c.selection.isEmpty());

    // Without a selection Delete removes the notes at the cursor.
    h.lists.clear();
    c.setCursorTick(1920, 67);
    key(Qt::Key_Backspace);
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 1);
    EXPECT_EQ(h.lists[0][0].tick, 1920);
}

TEST_F(Editing, WithoutListCallbackRecordsGoOneByOne)
{
    c.notesEdited = nullptr;
    key(Qt::Key_A, Qt::ControlModifier, "a");
    key(Qt::Key_Delete);
    EXPECT_EQ(h.single.size(), 3u);
}

TEST_F(Editing, GutterPitchSelection)
{
    EXPECT_TRUE(c.selectPitch(67, false));
    EXPECT_EQ(c.selection.size(), 1);
    EXPECT_EQ(c.cursorPitch, 67);
    EXPECT_EQ(c.cursorTick, 1920);
    EXPECT_FALSE(c.selectPitch(60, true)) << "additive answers false";
    EXPECT_EQ(c.selection.size(), 2);
    EXPECT_FALSE(c.selectPitch(30, false));
    EXPECT_TRUE(c.selection.isEmpty());
}
