// The widgets around the score view and the score's context menu.

#include "window_fixture.h"

#include "compile_score.h"
#include "document_access.h"
#include "score_area_widgets.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Sends wheel events to the score's scroll area, asks its timeline style for rectangles and reads
// its context menu, then checks positions, action names and screen pixels. The wheel and style
// tests build their widgets alone, while the menu and repaint tests compile an edited document,
// install it in a window and work on the window's score page. The menu blocks while it is open, so
// a queued callback reads and closes it. The repaint test compares a screen grab taken after a
// scroll with one taken after a full repaint, so the order of those steps matters.
class ScoreArea : public ::testing::Test, protected WindowTest
{
};

void sendWheel(QWidget* target, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers the event before it returns, so the event can live on the stack and
    // callers can check the result on their next line.
    QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST_F(ScoreArea, CtrlWheelZoomsInWholeStepsAndShiftWheelScrollsAcross)
{
    ScoreScrollArea area;
    // Declared after the area so that it is destroyed first and detaches from its parent. In the
    // other order the area would delete a child that lives on the stack.
    QWidget content;
    content.setFixedSize(3000, 3000);
    area.setWidget(&content);
    area.resize(300, 300);
    QList<int> steps;
    area.zoomSteps = [&steps](int n) { steps << n; };
    // A high-resolution wheel: a step every third notch of 40; turning back
    // first uses up the remainder.
    for (int notch = 0; notch < 6; ++notch)
        sendWheel(area.viewport(), {}, {0, 40}, Qt::ControlModifier);
    EXPECT_EQ(steps, QList<int>({1, 1}));
    sendWheel(area.viewport(), {}, {0, -40}, Qt::ControlModifier);
    // The -40 above is short of a step but is kept. With this -120 the sum is -160, which gives
    // one step down, not two.
    sendWheel(area.viewport(), {}, {0, -120}, Qt::ControlModifier);
    EXPECT_EQ(steps, QList<int>({1, 1, -1}));

    QScrollBar* across = area.horizontalScrollBar();
    across->setValue(1000);
    sendWheel(area.viewport(), {}, {0, 120}, Qt::ShiftModifier);
    EXPECT_EQ(across->value(), 1000 - 3 * across->singleStep());
    sendWheel(area.viewport(), {0, 7}, {0, 0}, Qt::ShiftModifier);
    EXPECT_EQ(across->value(), 1000 - 3 * across->singleStep() - 7);
}

TEST_F(ScoreArea, TheTimelineThumbHasTheLengthItAsksFor)
{
    QScrollBar timeline(Qt::Horizontal);
    timeline.setObjectName("TimelineScrollBar");
    ScoreScrollStyle style;
    timeline.setStyle(&style);
    timeline.resize(400, 16);
    timeline.setRange(0, 1000);
    timeline.setValue(0);
    QStyleOptionSlider option;
    // initFrom fills in only what all widgets share, so range, orientation and position are set by
    // hand. Later cases move the thumb through this option, not through the scroll bar's value.
    option.initFrom(&timeline);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 1000;
    option.sliderPosition = 0;
    option.rect = timeline.rect();
    const auto thumb = [&] { return style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &timeline); };
    // The qualified call goes straight to the base style, giving a groove that the thumb can be
    // measured against independently.
    const QRect groove = style.QProxyStyle::subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &timeline);
    timeline.setProperty("ThumbPixels", 5);
    EXPECT_EQ(thumb().width(), 12);
    EXPECT_EQ(thumb().left(), groove.left());
    timeline.setProperty("ThumbPixels", 100000);
    EXPECT_EQ(thumb().width(), groove.width());
    timeline.setProperty("ThumbPixels", 40);
    // At the maximum the thumb's far edge meets the groove's. QRect::right() is left + width - 1,
    // so a groove from 0 with width 400 ends at 399.
    option.sliderPosition = 1000;
    EXPECT_EQ(thumb().right(), groove.left() + groove.width() - 1);
    // Clicks on the groove page towards them.
    option.sliderPosition = 500;
    const QRect middle = thumb();
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(middle.left() - 5, 8), &timeline),
              QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(middle.right() + 5, 8), &timeline),
              QStyle::SC_ScrollBarAddPage);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, middle.center(), &timeline),
              QStyle::SC_ScrollBarSlider);
}

// The entries of the score's context menu, read while it is open.
QStringList contextMenuEntries(MainWindow& window, QMap<QString, bool>* enabled = nullptr)
{
    QStringList entries;
    // Queued before the menu opens, because showScoreContextMenu must not return until the menu
    // has closed. The callback runs in the menu's event loop, while the locals it captures by
    // reference are still alive. With no popup open the list stays empty.
    QTimer::singleShot(0, &window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            // A submenu is listed by the name of its QMenu, not of the action that opens it; its
            // own entries go only into `enabled`.
            const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
            entries << (action->isSeparator() ? QStringLiteral("-") : name);
            if (enabled && action->menu()) {
                for (QAction* fret : action->menu()->actions())
                    enabled->insert(fret->objectName(), fret->isEnabled());
            }
        }
        menu->close();
    });
    window.showScoreContextMenu(QPoint(100, 100));
    return entries;
}

TEST_F(ScoreArea, TheContextMenuOffersFretsAndMirrorsTheWindowsCommands)
{
    auto window = makeWindow();
    zoza::Json document = pieceDocument(2, 1);
    // More frets than the menu offers: the 31 entries expected below are frets 0 to 30. Edits must
    // come before compileScore, which takes the document over.
    document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::fretCount] = 40;
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    window->scorePage->cursorString = 1; // E4: frets up to 63 stay below 128
    QMap<QString, bool> frets;
    const QStringList entries = contextMenuEntries(*window, &frets);
    EXPECT_EQ(entries, QStringList({"Context_Fret", "-", "Context_Edit_Cut", "Context_Edit_Copy", "Context_Edit_Paste",
                                    "-", "Context_Bar_Insert", "Context_Bar_Clear", "Context_Bar_Delete", "-",
                                    "Context_Edit_SelectAll", "-", "Context_Marker_Insert", "Context_Beat_MixTable",
                                    "Context_Beat_ChordDiagram", "Context_Beat_Text"}));
    EXPECT_EQ(frets.size(), 31);
    EXPECT_TRUE(frets.value("Context_Fret_30"));

    // A range selection: no frets, and the entries that need a cursor beat are off.
    window->scorePage->selectionActive = true;
    // With the command taken out of the window's map, its menu entry drops out too. Copy then
    // comes first, which also shows that no separator is left at the top once the frets are gone.
    delete window->actions.take("Edit_Cut");
    QMap<QString, bool> none;
    const QStringList selected = contextMenuEntries(*window);
    EXPECT_FALSE(selected.contains("Context_Fret"));
    EXPECT_FALSE(selected.contains("Context_Edit_Cut"));
    EXPECT_EQ(selected.first(), "Context_Edit_Copy");
}

TEST_F(ScoreArea, FretsThatWouldPassTheHighestPitchAreOff)
{
    auto window = makeWindow();
    zoza::Json document = pieceDocument(1, 1);
    // String 1 tuned to pitch 110.
    document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::strings][0]
            [zoza::doc::zororoString::value] = 110;
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    window->scorePage->cursorString = 1;
    QMap<QString, bool> frets;
    contextMenuEntries(*window, &frets);
    // Frets that are too high stay in the menu, disabled. 110 + 17 = 127 is the highest pitch
    // allowed, and 110 + 18 = 128 passes it. The map would also give false for an unknown name, so
    // the count matters.
    EXPECT_EQ(frets.size(), 25);
    EXPECT_TRUE(frets.value("Context_Fret_17"));
    EXPECT_FALSE(frets.value("Context_Fret_18"));
}

// What the window shows of the score view, as it is on the screen: the
// pixels the partial repaints left, not a fresh painting of the widget.
QImage shownScore(MainWindow& window)
{
    // The window must already be shown, since windowHandle() is null before the native window
    // exists. RGB32 drops the alpha channel, so that only colours are compared.
    QWidget* viewport = window.scrollArea->viewport();
    const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
    return window.windowHandle()
        ->screen()
        ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Lets the window carry out the repaints it has asked for.
void paintPending()
{
    // Handling one round of events can post more, such as a layout request that leads to a paint.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A marker title over a tempo change is raised clear above the mark, and a
// tall one reaches far up; the user goes to the marker and turns the wheel
// one notch up, wherever the view's top edge stands above it: the scroll
// repaints only the strip it uncovers, and what shows there is what a full
// repaint shows, the title whole.
TEST_F(ScoreArea, AScrollRepaintsTitlesThatReachIntoWhatItUncovers)
{
    namespace doc = zoza::doc;
    QString tall;
    for (int line = 1; line <= 60; ++line)
        tall += QStringLiteral("Line %1 of the outro%2").arg(line).arg(line < 60 ? "\n" : "");
    for (const QString& title : {QStringLiteral("Outro"), tall}) {
        SCOPED_TRACE(title.left(20).toStdString());
        zoza::Json document = pieceDocument(60, 1);
        zoza::Json& headers = document[doc::document::song][doc::song::measureHeaders];
        headers[2][doc::measureHeader::marker] = nullptr;
        headers[41][doc::measureHeader::marker] = zoza::templateFor("Marker");
        headers[41][doc::measureHeader::marker][doc::marker::title] = title.toStdString();
        // The tempo change sits on the first beat of the marker's own bar and is not hidden, so
        // mark and title compete for the same place.
        zoza::Json& beat = document[doc::document::song][doc::song::tracks][0][doc::track::measures][41]
                                   [doc::measure::voices][0][doc::voice::beats][0];
        beat[doc::beat::effect][doc::beatEffect::mixTableChange] = {
            {doc::mixTableChange::tempo,
             {{doc::mixTableItem::value, 80},
              {doc::mixTableItem::duration, 0},
              {doc::mixTableChange::tempoName, ""},
              {doc::mixTableChange::hideTempo, false}}}};
        auto window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        const ScorePage& page = *window->scorePage;
        ASSERT_EQ(page.cursorBar, 41);

        // The view's top edge just above the system's top, as a jump may
        // leave it, and from there up by steps over the systems above, as
        // far as a title of many lines could reach.
        const auto system =
            std::find_if(page.systemBars.begin(), page.systemBars.end(), [](const auto& bars) {
                return std::any_of(bars.begin(), bars.end(),
                                   [](const zoza::BarLayout& layout) { return layout.bar == 41; });
            });
        ASSERT_NE(system, page.systemBars.end());
        // The two lists run in parallel, so the position found in systemBars also indexes systems.
        const double top = page.systems[size_t(system - page.systemBars.begin())].top;
        QScrollBar* down = window->scrollArea->verticalScrollBar();
        // Converts page units to view pixels and goes one further up: a top at 2000.4 gives 2000,
        // then 1999.
        const int below = int(std::floor(top * page.pageToWidget() + page.pageOffset())) - 1;
        // At most 15 positions, from 0 to 658 pixels up in steps of 47. The second condition keeps
        // more than three single steps of room, the distance of one notch, so that the scroll is
        // not cut short at the top.
        for (int edge = below; edge > below - 700 && edge > 3 * down->singleStep(); edge -= 47) {
            SCOPED_TRACE(below - edge);
            down->setValue(edge);
            // Starts from a full repaint, so that a difference found later comes from the scroll.
            window->scorePage->repaint();
            paintPending();

            const int before = down->value();
            sendWheel(window->scrollArea->viewport(), {}, {0, 120}, Qt::NoModifier);
            // A view that did not move would pass the comparison without testing anything.
            ASSERT_LT(down->value(), before);
            paintPending();
            // Must be grabbed before the repaint below, which paints over whatever the scroll left
            // stale.
            const QImage scrolled = shownScore(*window);

            window->scorePage->repaint();
            paintPending();
            const QImage whole = shownScore(*window);
            ASSERT_EQ(scrolled.size(), whole.size());
            int differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    differing += scrolled.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(differing, 0);
            if (differing != 0) {
                scrolled.save(QDir::temp().filePath("zoza-scrolled.png"));
                whole.save(QDir::temp().filePath("zoza-repainted.png"));
                ADD_FAILURE() << "the pictures are zoza-scrolled.png and zoza-repainted.png in "
                              << QDir::tempPath().toStdString();
                // Stops at the first difference, so that later positions do not overwrite the
                // saved pictures.
                return;
            }
        }
    }
}

} // namespace
