/*
 * Hosts the toolbars and controls how they are dragged and laid out. An event filter on each
 * registered toolbar feeds handleDrag and starts a 100 ms timer when its layout needs attention;
 * the timer step then fixes widths, calls relayout and reports user changes. relayout does nothing
 * until ready is set. The relayouting flag keeps layout work from triggering itself, and endDrag
 * must follow each started drag because the drag distance it restores belongs to the whole
 * application.
 */
#include "toolbar_dock_host.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

ToolbarDockHost::ToolbarDockHost()
{
    setContentsMargins(0, 0, 0, 0);
    if (layout()) {
        layout()->setContentsMargins(0, 0, 0, 0);
        // Keeps the layout from imposing its own minimum size on the window; together with the
        // zero width in minimumSizeHint this allows a window narrower than its toolbar rows.
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
    }
    setAnimated(false);
    relayoutTimer.setSingleShot(true);
    QObject::connect(&relayoutTimer, &QTimer::timeout, this, [this] { relayoutTimerStep(); });
}

ToolbarDockHost::~ToolbarDockHost()
{
    // The host may go away in the middle of a drag, and the application's drag distance must still
    // be put back.
    endDrag();
}

void ToolbarDockHost::addDockableToolbar(QToolBar* toolbar)
{
    toolbarList.append(toolbar);
    toolbar->setMovable(true);
    toolbar->setFloatable(true);
    toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    toolbar->installEventFilter(this);
    // Each start restarts the single-shot timer, so a burst of changes ends in one relayout step.
    QObject::connect(toolbar, &QToolBar::topLevelChanged, this, [this](bool) {
        userChanged = true;
        relayoutTimer.start(100);
    });
    QObject::connect(toolbar, &QToolBar::orientationChanged, this, [this, toolbar](Qt::Orientation orientation) {
        if (orientation == Qt::Vertical) {
            // A vertical toolbar drops the fixed width of its horizontal form.
            toolbar->setMinimumWidth(0);
            toolbar->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        relayoutTimer.start(100);
    });
}

bool ToolbarDockHost::eventFilter(QObject* watched, QEvent* event)
{
    auto* toolbar = qobject_cast<QToolBar*>(watched);
    if (toolbar && toolbarList.contains(toolbar)) {
        const QEvent::Type type = event->type();
        // The drag handling only watches: the event still goes on to the toolbar, whose own
        // dragging does the actual move.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)
            handleDrag(toolbar, event);
        // A press only marks a possible user change; the next timer step reports it.
        if (type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress) {
            userChanged = true;
        } else if (!relayouting
                   && (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide)) {
            relayoutTimer.start(100);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ToolbarDockHost::handleDrag(QToolBar* toolbar, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton || !toolbar->isMovable())
            return;
        const QPointF pos = mouse->position();
        // Distance from the end that carries the handle, along the toolbar's length. With a handle
        // extent of 10, presses below 18 start a drag.
        const double along = toolbar->orientation() == Qt::Horizontal ? pos.x() : pos.y();
        const int handle = toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar);
        if (along >= handle + 8)
            return;
        // Ends a drag whose release never arrived. Otherwise the lowered distance of 2 would be
        // saved below as the original value.
        endDrag();
        draggedToolbar = toolbar;
        pressPos = pos.toPoint();
        savedDragDistance = QApplication::startDragDistance();
        QApplication::setStartDragDistance(2);
        return;
    }
    case QEvent::MouseMove: {
        if (draggedToolbar != toolbar || !(mouse->buttons() & Qt::LeftButton))
            return;
        const QPoint delta = mouse->position().toPoint() - pressPos;
        if (std::abs(delta.x()) + std::abs(delta.y()) < 2)
            return;
        // Once floating, the toolbar itself follows the pointer, so the picture is no longer
        // needed.
        if (toolbar->isFloating()) {
            if (preview)
                preview->hide();
            return;
        }
        if (!preview) {
            preview = new QLabel(this);
            preview->setObjectName(QStringLiteral("ToolbarDragPreview"));
            preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The picture is taken when it first appears in a drag, not on each mouse move.
        if (!preview->isVisible()) {
            preview->setPixmap(toolbar->grab());
            preview->resize(toolbar->size());
        }
        // Subtracting the press position keeps the grabbed point under the pointer: a pointer at
        // (300, 40) in the host and a press at (5, 12) put the picture at (295, 28).
        preview->move(mapFromGlobal(mouse->globalPosition().toPoint()) - pressPos);
        preview->show();
        preview->raise();
        return;
    }
    case QEvent::MouseButtonRelease:
        endDrag();
        return;
    default:
        return;
    }
}

void ToolbarDockHost::endDrag()
{
    // -1 means nothing is saved, so calling this without a drag, or twice, does not alter the
    // distance.
    if (savedDragDistance >= 0) {
        QApplication::setStartDragDistance(savedDragDistance);
        savedDragDistance = -1;
    }
    draggedToolbar = nullptr;
    if (preview)
        preview->hide();
}

void ToolbarDockHost::relayout()
{
    if (!ready || relayouting || !layout())
        return;
    relayouting = true;
    // This width only grows. After narrowing from 1200 to 900 the toolbars are still laid out for
    // 1200 and are cut off at the right edge.
    widestWidth = std::max(widestWidth, width());
    layout()->setGeometry(QRect(0, 0, widestWidth, height()));
    if (QWidget* central = centralWidget()) {
        const QRect g = central->geometry();
        // The central widget is cut back to the real width, since it should fit the window rather
        // than be clipped with the toolbars.
        central->setGeometry(g.x(), g.y(), std::max(0, width() - g.x()), g.height());
    }
    relayouting = false;
}

void ToolbarDockHost::relayoutTimerStep()
{
    if (!ready || relayouting)
        return;
    // The step tries again every 100 ms until the buttons are up, so a toolbar is not resized in
    // mid-drag.
    if (QApplication::mouseButtons() != Qt::NoButton) {
        relayoutTimer.start(100);
        return;
    }
    relayouting = true;
    for (QToolBar* toolbar : toolbarList) {
        if (toolbar->orientation() != Qt::Horizontal)
            continue;
        const int natural = toolbar->sizeHint().width();
        if (toolbar->minimumWidth() != natural || toolbar->maximumWidth() != natural)
            toolbar->setFixedWidth(natural);
    }
    // Must be cleared first, because relayout returns at once while the flag is set.
    relayouting = false;
    relayout();
    if (userChanged && layoutChanged)
        layoutChanged();
    userChanged = false;
}

bool ToolbarDockHost::event(QEvent* event)
{
    // The base class lays out for the actual width, so relayout has to come after it to have the
    // last word; resizeEvent keeps the same order.
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return result;
}

QSize ToolbarDockHost::sizeHint() const
{
    return QMainWindow::sizeHint();
}

QSize ToolbarDockHost::minimumSizeHint() const
{
    QSize size = QMainWindow::minimumSizeHint();
    size.setWidth(0);
    return size;
}

void ToolbarDockHost::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    relayout();
}

QMenu* ToolbarDockHost::createPopupMenu()
{
    QMenu* menu = QMainWindow::createPopupMenu();
    QAction* extra = extraPopupAction ? extraPopupAction() : nullptr;
    if (!extra)
        return menu;
    // The base class returns null when it has nothing to list, and the extra entry then needs a
    // menu of its own.
    if (!menu)
        menu = new QMenu(this);
    const QList<QAction*> entries = menu->actions();
    if (!entries.isEmpty() && !entries.last()->isSeparator())
        menu->addSeparator();
    menu->addAction(extra);
    return menu;
}

InstrumentToolbar::~InstrumentToolbar() = default;

void InstrumentToolbar::paintEvent(QPaintEvent* event)
{
    QToolBar::paintEvent(event);
    if (!isMovable() || orientation() != Qt::Horizontal || height() <= 5)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Two columns of dots, 4 pixels apart and clear of the lower edge: a height of 20 puts them at
    // y = 3, 7, 11 and 15.
    for (int y = 3; y < height() - 2; y += 4) {
        painter.drawPoint(3, y);
        painter.drawPoint(6, y);
    }
}
