// The score view as a widget: mouse, keys and context menus turned into
// cursor moves, selections and callbacks; the playhead; hit testing and the
// geometry queries.

#include "score_page_fixture.h"

#include "pitch_spelling.h"

#include <QContextMenuEvent>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

using namespace pagefix;
using zoza::BarLayout;

namespace {

// Builds a mix table change that carries a tempo item and nothing else, with duration 0.
// MixTableMarkers puts it straight on a compiled beat instead of going through the document.
Json tempoChange(int bpm)
{
    return {{doc::mixTableChange::tempo,
             {{doc::mixTableItem::value, bpm}, {doc::mixTableItem::duration, 0}, {doc::mixTableChange::tempoName, ""},
              {doc::mixTableChange::hideTempo, false}}}};
}

// Fixture that gives each test its own shown page and counts the callbacks by name. Reading
// calls["x"] for a callback that never fired inserts 0, so a test can compare with 0 without
// checking first. Beat and string positions come from the finished layout, not from fixed pixels.
class Widget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A QWidget can't be built before the application object exists, so this has to come
        // before show().
        ensureGuiApp();
        // Test mode sends QStandardPaths to separate test directories, which keeps the user's own
        // settings and data out of the run.
        QStandardPaths::setTestModeEnabled(true);
        show(compile(document(8)));
    }

    // Replaces the page, so a test can call it again with its own score. References taken from the
    // former view are dead afterwards. The callbacks sit on the page object and have to be wired
    // again each time.
    void show(std::shared_ptr<zoza::Score> score)
    {
        view = page(std::move(score));
        view->onCursorChanged = [this] { ++calls["cursor"]; };
        view->onDragStarted = [this] { ++calls["drag"]; };
        view->onMouseReleased = [this] { ++calls["release"]; };
        view->onSelectionChanged = [this] { ++calls["selection"]; };
        view->onContextMenu = [this](const QPoint&) { ++calls["menu"]; };
        view->onOpenMixTable = [this](int track, int bar, int voice, int beat) {
            ++calls["mix"];
            mixBeat = {track, bar, voice, beat};
        };
        view->onKey = [this](int key, Qt::KeyboardModifiers) { keys.push_back(key); };
        view->relayout(false);
        view->show();
        // Cleared last, so that callbacks fired while laying out or showing don't count in the
        // test. The keys and mixBeat members are left as they are.
        calls.clear();
    }

    // Widget point of a page point.
    QPoint widget(QPointF p) const
    {
        // Scale first, then the offset, which is already in widget pixels. Rounding to whole
        // pixels can shift a point by up to half a pixel per axis, so tests aim a little away from
        // boundaries.
        const double s = view->pageToWidget();
        return (p * s + QPointF(view->pageOffset(), view->pageOffset())).toPoint();
    }

    // The index counts bar layouts within the system and equals the bar number just where the
    // system starts at bar 0. The reference points into the view, so don't keep it across show().
    const BarLayout& barLayout(int system, int index) const { return view->systemBars[size_t(system)][size_t(index)]; }

    // The onset `onset` of bar layout `index` of a system, on tablature string `string`.
    QPoint onTab(int system, int index, int onset, int string) const
    {
        // The map is ordered by tick, so `onset` counts distinct onsets of the bar from 0, not
        // beats of one voice. It must be smaller than the map's size, as nothing checks it here.
        const BarLayout& layout = barLayout(system, index);
        const double x = view->systemLeft + layout.x + std::next(layout.onsetX.begin(), onset)->second;
        // Strings count from 1 at the top line: string 3 lies two gaps below tabTop.
        return widget(QPointF(x, view->systems[size_t(system)].tabTop + (string - 1) * view->tabLineGap));
    }

    std::unique_ptr<ScorePage> view;
    std::map<std::string, int> calls;
    std::vector<int> keys;
    std::vector<int> mixBeat;
};

} // namespace

TEST_F(Widget, TakesItsSizeAndStartsEmpty)
{
    // A page without a score: the queries have to answer with nothing or 0 instead of reaching for
    // a track or system.
    ScorePage fresh;
    EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(fresh.hasMouseTracking());
    EXPECT_FALSE(fresh.hitTest(QPointF(100, 100)));
    EXPECT_TRUE(fresh.cursorRect().isEmpty());
    EXPECT_EQ(fresh.cursorTick(), 0);

    // The widget spans the page width and the bottom of the last page, each plus 24, rounded after
    // the sum.
    EXPECT_EQ(view->size(), QSize(int(std::lround(view->pageWidth + 24)),
                                  int(std::lround(view->pages.back().bottom() + 24))));
    EXPECT_EQ(view->minimumSize(), view->maximumSize()); // fixed
}

TEST_F(Widget, PressDragAndRelease)
{
    // A quarter is 960 ticks, so onset 2 of bar 1 is its third quarter, 1920 ticks after the bar's
    // start.
    const zoza::Bar& bar1 = view->score->tracks[0].bars[1];
    QTest::mousePress(view.get(), Qt::LeftButton, {}, onTab(0, 1, 2, 3));
    EXPECT_EQ(calls["cursor"], 1);
    EXPECT_EQ(calls["drag"], 1);
    EXPECT_EQ(view->cursorBar, 1);
    EXPECT_EQ(view->cursorBeat, 2);
    EXPECT_EQ(view->cursorString, 3);
    EXPECT_FALSE(view->cursorOnStaff);
    EXPECT_EQ(view->cursorTick(), bar1.start + 2 * 960);
    EXPECT_TRUE(view->dragging);
    // The press sets the anchor and starts the drag, but a selection exists only once the mouse
    // has moved.
    EXPECT_FALSE(view->selectionActive);

    QTest::mouseMove(view.get(), onTab(0, 2, 1, 3));
    EXPECT_TRUE(view->selectionActive);
    EXPECT_EQ(calls["selection"], 1);
    EXPECT_EQ(view->selectionEnd, (ScorePage::BarTick{2, view->score->tracks[0].bars[2].start + 960}));
    // The range runs from bar 1, tick 1920, to bar 2, tick 960. The anchor limits the first bar,
    // bar 2 counts from its start, and bar 3 lies outside.
    EXPECT_TRUE(view->isSelected(1, bar1.start + 2 * 960));
    EXPECT_FALSE(view->isSelected(1, bar1.start + 960)); // before the anchor in its bar
    EXPECT_TRUE(view->isSelected(2, view->score->tracks[0].bars[2].start));
    EXPECT_FALSE(view->isSelected(3, view->score->tracks[0].bars[3].start));

    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, onTab(0, 2, 1, 3));
    EXPECT_EQ(calls["release"], 1);
    EXPECT_FALSE(view->dragging);
    EXPECT_TRUE(view->selectionActive); // stays until the next press or Escape
    const QList<QRectF> rects = view->selectionRects(view->selectionAnchor, view->selectionEnd, false);
    // Both bars stand in the same system, so one rectangle covers them. It begins 9 units left of
    // the anchor's onset.
    ASSERT_EQ(rects.size(), 1);
    EXPECT_NEAR(rects[0].left(), view->systemLeft + barLayout(0, 1).x + std::next(barLayout(0, 1).onsetX.begin(), 2)->second - 9, 1e-9);
}

TEST_F(Widget, ShortDragsAndPressesBesideTheScore)
{
    QTest::mousePress(view.get(), Qt::LeftButton, {}, onTab(0, 0, 0, 1));
    // One pixel is too short to count as a drag: the release is still reported, but no selection
    // appears.
    QTest::mouseMove(view.get(), onTab(0, 0, 0, 1) + QPoint(1, 0));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, onTab(0, 0, 0, 1) + QPoint(1, 0));
    EXPECT_FALSE(view->selectionActive);
    EXPECT_EQ(calls["release"], 1);
    EXPECT_EQ(calls["selection"], 0);

    // Left of the first bar (clef and tuning area): nothing is hit.
    view->selectionActive = true;
    const QPoint margin = widget(QPointF(view->systemLeft - 5, view->systems[0].tabTop));
    EXPECT_FALSE(view->hitTest(margin));
    calls.clear();
    // A press that hits nothing drops the selection and reports one cursor change, but starts no
    // drag.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, margin);
    EXPECT_FALSE(view->selectionActive);
    EXPECT_EQ(calls["cursor"], 1);
    EXPECT_EQ(calls["drag"], 0);

    // Setting a position puts the page into playback, which changes what the next two presses do.
    view->setPlaybackPosition(view->score->tracks[0].bars[0].start);
    calls.clear();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, margin);
    EXPECT_EQ(calls["cursor"], 0); // not while playing
    QTest::mousePress(view.get(), Qt::LeftButton, {}, onTab(0, 0, 0, 1));
    EXPECT_FALSE(view->dragging); // no drag selection during playback
}

TEST_F(Widget, DoubleClickSelectsTheWholeBar)
{
    // Bar 2 of a score whose bar 2 holds five quarters: its voice overruns.
    Json d = document(4);
    // The added beat is a fifth quarter, starting 4 * 960 = 3840 ticks into the bar. The timeline
    // has to be recomputed before compiling so that this beat gets its start tick.
    Json& beats = song(d)[doc::song::tracks][0][doc::track::measures][2][doc::measure::voices][0][doc::voice::beats];
    beats.push_back(beats[0]);
    zoza::recomputeTimeline(d);
    show(compile(d));
    const zoza::Bar& bar = view->score->tracks[0].bars[2];
    ASSERT_EQ(bar.beats.size(), 5u);

    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, onTab(0, 2, 1, 2));
    EXPECT_TRUE(view->selectionActive);
    EXPECT_TRUE(view->selectWholeBars);
    // The click is on the second quarter, yet the anchor goes back to the bar's start and the end
    // goes on to the last beat, even though that beat starts past the bar's nominal length.
    EXPECT_EQ(view->selectionAnchor, (ScorePage::BarTick{2, bar.start}));
    EXPECT_EQ(view->selectionEnd, (ScorePage::BarTick{2, bar.beats[4].start}));
    EXPECT_GT(view->selectionEnd.tick, bar.start + bar.length - 1);
    EXPECT_TRUE(view->isSelected(2, bar.start));
    // At least once, because mouseDClick can send ordinary presses along with the double click.
    EXPECT_GE(calls["drag"], 1);
    // Whole bars: every tick of the end bars counts.
    view->selectionEnd = {2, bar.start + 960};
    EXPECT_TRUE(view->isSelected(2, bar.start + 3000));
    // Without whole bars the end tick counts again, and 3000 lies past 960.
    view->selectWholeBars = false;
    EXPECT_FALSE(view->isSelected(2, bar.start + 3000));
}

TEST_F(Widget, KeysReachTheWindowUnlessTheyAreCommands)
{
    // The key matters as well as the modifiers: Ctrl+Shift passes with Right but not with Up,
    // while Alt holds Left back with or without Shift.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool forwarded;
    } cases[] = {
        {Qt::Key_Right, {}, true},
        {Qt::Key_Up, Qt::ShiftModifier, true},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_Left, Qt::ShiftModifier, true},
        {Qt::Key_S, Qt::ControlModifier, false},
        {Qt::Key_Left, Qt::AltModifier, false},
        {Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, false},
        {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        keys.clear();
        QTest::keyClick(view.get(), c.key, c.modifiers);
        // The modifier keys are pressed first and take their own way.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), int(c.key)), c.forwarded ? 1 : 0) << c.key << " " << c.modifiers;
    }

    // Escape clears the selection even without a key callback.
    view->onKey = nullptr;
    // All three flags are set by hand so that a single Escape has to reset each of them.
    view->selectionActive = view->selectWholeBars = view->keyboardOriginValid = true;
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->selectionActive || view->selectWholeBars || view->keyboardOriginValid);
    // The count covers the whole test, so the arrows above reported no cursor change of their own;
    // the widget leaves those moves to onKey.
    EXPECT_EQ(calls["cursor"], 1);
}

TEST_F(Widget, ContextMenus)
{
    // Sends the event synchronously. A QEvent starts out accepted, so false means that the view
    // ignored it.
    auto menu = [&](QContextMenuEvent::Reason reason, QPoint at) {
        QContextMenuEvent event(reason, at, view->mapToGlobal(at));
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(menu(QContextMenuEvent::Mouse, onTab(0, 1, 3, 2)));
    EXPECT_EQ(view->cursorBar, 1);
    EXPECT_EQ(view->cursorBeat, 3);
    EXPECT_EQ(calls["cursor"], 1);
    EXPECT_EQ(calls["menu"], 1);

    // Beside the score nothing opens.
    EXPECT_FALSE(menu(QContextMenuEvent::Mouse, widget(QPointF(view->systemLeft - 5, view->systems[0].tabTop))));
    EXPECT_EQ(calls["menu"], 1);

    // From the keyboard, or over a selection, the cursor stays.
    EXPECT_TRUE(menu(QContextMenuEvent::Keyboard, onTab(0, 3, 0, 2)));
    view->selectionActive = true;
    // A mouse event at this point would move the cursor to bar 3; the active selection is what
    // keeps it on bar 1.
    EXPECT_TRUE(menu(QContextMenuEvent::Mouse, onTab(0, 3, 0, 2)));
    EXPECT_EQ(view->cursorBar, 1);
    EXPECT_EQ(calls["menu"], 3);
    EXPECT_EQ(calls["cursor"], 1);
}

TEST_F(Widget, MixTableMarkers)
{
    auto score = compile(document(4));
    // Has to happen before show(), whose relayout collects the markers.
    score->tracks[0].bars[1].beats[2].mixTableChange = tempoChange(90);
    show(score);
    ASSERT_EQ(view->mixMarkers.size(), 1u);
    const QPoint marker = widget(view->mixMarkers[0].rect.center());
    EXPECT_EQ(view->markerAt(marker), 0);

    view->selectionActive = true;
    // The marker takes the press for itself: the selection survives, and the cursor stays on bar 0
    // although the marker belongs to bar 1.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, marker);
    EXPECT_TRUE(view->selectionActive);
    EXPECT_EQ(view->cursorBar, 0);
    EXPECT_EQ(calls["cursor"], 0);

    // Built by hand so that the double click arrives alone, without the presses QTest may add.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, marker, view->mapToGlobal(QPointF(marker)), Qt::LeftButton,
                            Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &doubleClick);
    EXPECT_EQ(calls["mix"], 1);
    // Track 0, bar 1, voice 0, beat 2: the beat that carries the change, not the cursor's
    // position.
    EXPECT_EQ(mixBeat, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(calls["cursor"], 0);
}

TEST_F(Widget, HitTestPicksStaffOrTablatureString)
{
    const zoza::SystemLayout& s = view->systems[0];
    const BarLayout& layout = barLayout(0, 0);
    const double x = view->systemLeft + layout.x + layout.onsetX.begin()->second;
    const double staffBottom = s.staffTop + 4 * view->staffLineGap;
    // Five staff lines make four gaps. Halfway between the last staff line and the first tablature
    // line the hit changes sides; the clicks 2 units off it leave room for pixel rounding.
    const double middle = (staffBottom + s.tabTop) / 2;
    auto click = [&](double y) { return view->hitTest(widget(QPointF(x, y))); };

    ASSERT_TRUE(click(middle - 2));
    EXPECT_TRUE(view->cursorOnStaff);
    ASSERT_TRUE(click(middle + 2));
    EXPECT_FALSE(view->cursorOnStaff);
    // Below the last line: the last string; above the first: string 1.
    ASSERT_TRUE(click(s.tabTop + 5 * view->tabLineGap + 5));
    EXPECT_EQ(view->cursorString, 6);
    ASSERT_TRUE(click(s.tabTop - 6));
    EXPECT_EQ(view->cursorString, 1);

    // On the staff: the note there is picked and spelled (string 1, open).
    const zoza::Track& track = view->score->tracks[0];
    // A position step is half a line gap, and higher positions lie higher up: 38 gives 19 - 19 =
    // 0, the top line, and 30 gives 19 - 15 = 4 gaps, the bottom line.
    const int position = zoza::spellPitch(track, track.bars[0].beats[0].notes[0], 0).position;
    ASSERT_TRUE(click(s.staffTop + (19 - position * 0.5) * view->staffLineGap));
    EXPECT_TRUE(view->cursorOnStaff);
    EXPECT_TRUE(view->cursorPitchValid);
    EXPECT_EQ(view->cursorStaffPosition, position);
    EXPECT_EQ(view->cursorString, 1);

    // With the tablature hidden every click is on the staff.
    view->hideTablature = true;
    // `s` and `layout` were taken before this relayout, so the next click reads the system from
    // the view again.
    view->relayout(false);
    ASSERT_TRUE(view->hitTest(widget(QPointF(x, view->systems[0].bottom - 1))));
    EXPECT_TRUE(view->cursorOnStaff);
}

TEST_F(Widget, OtherVoiceAndOtherTrack)
{
    // Bar 0 of track 0 holds a second voice at its third quarter only.
    Json d = document(2, 2);
    Json& voices = song(d)[doc::song::tracks][0][doc::track::measures][0][doc::measure::voices];
    Json rest = fixtures::beat(fixtures::duration(2), 2);
    Json second = fixtures::beat(fixtures::duration(4));
    second[doc::beat::notes].push_back(fixtures::note(2, 5));
    // Half, quarter, quarter fill the bar. The note therefore starts at 1920, the same tick as the
    // first voice's third quarter.
    voices[1][doc::voice::beats] = Json::array({rest, second, fixtures::beat(fixtures::duration(4), 2)});
    zoza::recomputeTimeline(d);
    auto score = compile(d);
    show(score);
    view->multitrack = true;
    // show() laid the page out for a single track, so the new flag needs another pass, which gives
    // each track its own system.
    view->relayout(false);
    ASSERT_EQ(view->systemTrack.size(), 2u);

    // The second voice's only note at the tick: the click switches voices.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, onTab(0, 0, 2, 2));
    EXPECT_EQ(view->cursorVoice, 1);
    // Beats count within their own voice: onset 2 of the bar is beat 1 here, after the half rest.
    EXPECT_EQ(view->cursorBeat, 1);
    EXPECT_EQ(view->cursorString, 2);

    // A click on the second track's system makes it current.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, onTab(1, 1, 0, 1));
    EXPECT_EQ(view->currentTrack, 1);
    EXPECT_EQ(view->cursorBar, 1);
    // The bar-to-system table follows the current track, so both bars now point to the second
    // system.
    EXPECT_EQ(view->barSystem, (std::vector<int>{1, 1}));
}

TEST_F(Widget, PlayheadMovesTheCursor)
{
    const zoza::Bar& bar3 = view->score->tracks[0].bars[3];
    // 1060 ticks into the bar is 100 past the second quarter. The playhead keeps the exact tick,
    // while the cursor goes to the beat that is sounding.
    view->setPlaybackPosition(bar3.start + 960 + 100);
    EXPECT_EQ(view->playheadTick, bar3.start + 1060);
    EXPECT_EQ(view->cursorBar, 3);
    EXPECT_EQ(view->cursorBeat, 1);
    const QRectF head = view->playheadRect();
    ASSERT_FALSE(head.isEmpty());
    const BarLayout* layout = nullptr;
    // Searched by bar number, since a position within the system need not equal it.
    for (const BarLayout& l : view->systemBars[size_t(view->barSystem[3])])
        if (l.bar == 3)
            layout = &l;
    ASSERT_TRUE(layout);
    // The rectangle is centred on the beat's onset, not on the tick between beats. Until the next
    // onset at 1920 it stays put.
    EXPECT_DOUBLE_EQ(head.center().x(), view->systemLeft + layout->x + layout->onsetX.at(bar3.start + 960));
    view->setPlaybackPosition(bar3.start + 1500); // same beat: same rectangle
    EXPECT_EQ(view->playheadRect(), head);

    view->setPlaybackPosition(100); // before the first bar
    EXPECT_EQ(view->cursorBar, 0);
    EXPECT_EQ(view->cursorBeat, 0);
    // A negative position ends playback, and with it the playhead.
    view->setPlaybackPosition(-1);
    EXPECT_TRUE(view->playheadRect().isEmpty());
}

TEST_F(Widget, PlayheadKeepsTheCurrentVoice)
{
    Json d = document(1);
    Json& voices = song(d)[doc::song::tracks][0][doc::track::measures][0][doc::measure::voices];
    // A whole note beside the first voice's beats: 10 ticks in, both voices are on their beat 0,
    // so only the current voice can decide between them.
    Json beat = fixtures::beat(fixtures::duration(1));
    beat[doc::beat::notes].push_back(fixtures::note(3, 2));
    voices[1][doc::voice::beats] = Json::array({beat});
    zoza::recomputeTimeline(d);
    show(compile(d));
    const int start = view->score->tracks[0].bars[0].start;
    for (int voice : {0, 1}) {
        view->cursorVoice = voice;
        view->setPlaybackPosition(start + 10);
        EXPECT_EQ(view->cursorVoice, voice);
        EXPECT_EQ(view->cursorBeat, 0);
    }
}

TEST_F(Widget, InsertionPointAfterTheLastBeat)
{
    Json d = document(2);
    Json& beats = song(d)[doc::song::tracks][0][doc::track::measures][1][doc::measure::voices][0][doc::voice::beats];
    // Two quarters remain and end at 1920, so tick 2400 lies behind the last beat.
    beats.erase(beats.begin() + 2, beats.end()); // half a bar
    zoza::recomputeTimeline(d);
    show(compile(d));
    const zoza::Bar& bar = view->score->tracks[0].bars[1];
    // setCursorVoiceAt gets no bar, so the cursor's bar has to be set first.
    view->cursorBar = 1;
    view->setCursorVoiceAt(0, bar.start + 2400);
    // One past the last index, as beats 0 and 1 are what is left; code that indexes beats with
    // cursorBeat must allow for this.
    EXPECT_EQ(view->cursorBeat, 2);
    EXPECT_EQ(view->insertionTick, bar.start + 2400);
    EXPECT_EQ(view->cursorTick(), bar.start + 2400);
    EXPECT_EQ(view->insertionPointBar(), 1);
    view->relayout(true); // the placeholder beat gets an onset of its own
    const int system = view->barSystem.at(1);
    // Checked before the cast below, where a negative system would become a huge index.
    ASSERT_GE(system, 0);
    bool placeholder = false;
    for (const BarLayout& layout : view->systemBars[size_t(system)])
        placeholder = placeholder || (layout.bar == 1 && layout.onsetX.count(bar.start + 2400));
    EXPECT_TRUE(placeholder);

    view->setCursorVoiceAt(0, bar.start + 960); // on a beat
    EXPECT_EQ(view->cursorBeat, 1);
    // Landing on a beat drops the insertion point; -1 stands for none.
    EXPECT_EQ(view->insertionTick, -1);
    EXPECT_EQ(view->insertionPointBar(), -1);
}

TEST_F(Widget, SelectionRectanglesKeepAnInset)
{
    // The system's height decides the inset: 40 keeps 5 at each side, 20 keeps 3.
    const ScorePage::BarTick from{0, view->score->tracks[0].bars[0].start};
    for (const auto& [height, inset] : {std::pair{40.0, 5.0}, std::pair{20.0, 3.0}}) {
        // Changes the finished layout in place, so no relayout may run before the rectangles are
        // read. Height 40 leaves 40 - 10 = 30, height 20 leaves 20 - 6 = 14.
        zoza::SystemLayout& s = view->systems[0];
        s.bottom = s.top + height;
        const QList<QRectF> rects = view->selectionRects(from, from, true);
        ASSERT_EQ(rects.size(), 1);
        EXPECT_NEAR(rects[0].top(), s.top + inset, 1e-9);
        EXPECT_NEAR(rects[0].height(), height - 2 * inset, 1e-9);
    }
    // Inside one bar, ending between onsets: to the content end plus 9.
    const BarLayout& layout = barLayout(0, 0);
    // Tick 100 falls between the onsets at 0 and 960, so there is no onset to end at.
    const QList<QRectF> part = view->selectionRects(from, {0, from.tick + 100}, false);
    ASSERT_EQ(part.size(), 1);
    EXPECT_DOUBLE_EQ(part[0].right(), view->systemLeft + layout.x + layout.contentEnd + 9);
}
