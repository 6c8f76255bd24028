#pragma once

// The main-window widget that carries the toolbars. It makes toolbars easy to
// drag (a low start-drag distance on the handle and a floating picture of the
// toolbar under the pointer), keeps horizontal toolbars at their natural
// width, lays the toolbar areas out at the widest width it has had so that
// narrowing the window clips rather than reshuffles the rows, tells its owner
// when the user changed the layout, and adds one entry of the owner's to the
// toolbar popup menu. Interface thread only.

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <functional>

class QLabel;

class ToolbarDockHost : public QMainWindow
{
public:
    ToolbarDockHost();
    ~ToolbarDockHost() override;

    // Registers a toolbar the caller has already added to an area: makes it
    // movable and floatable in every area and watches it.
    void addDockableToolbar(QToolBar* toolbar);
    // Lays the toolbar areas out for the widest width seen (once ready).
    void relayout();
    // The relayout timer's step: fixes horizontal toolbars at their natural
    // width, lays out and reports a user change. Deferred while a mouse
    // button is held.
    void relayoutTimerStep();

    QPointer<QToolBar> draggedToolbar;
    QPoint pressPos;
    int savedDragDistance = -1;
    QLabel* preview = nullptr; // "ToolbarDragPreview", made on first use
    QList<QToolBar*> toolbarList;
    QTimer relayoutTimer;
    bool relayouting = false;
    bool ready = false;
    bool userChanged = false;
    int widestWidth = 0;
    // Supplies the extra entry of the toolbar popup menu.
    std::function<QAction*()> extraPopupAction;
    // Called after a relayout that followed a user change.
    std::function<void()> layoutChanged;

    // The toolkit's toolbar toggles and the owner's extra entry.
    QMenu* createPopupMenu() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleDrag(QToolBar* toolbar, QEvent* event);
    void endDrag();
};

// The keyboard, fretboard and drum-pad toolbars: a toolbar with a dotted grip.
class InstrumentToolbar : public QToolBar
{
public:
    using QToolBar::QToolBar;
    ~InstrumentToolbar() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
