#pragma once

// The main window's central splitter: the toolbars and score views above, the
// track pane below. Its handle is dragged only by the grip band in its
// middle and fits the lower pane on a double click there.

#include <QSplitter>
#include <QSplitterHandle>

#include <functional>

class ScorePaneSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;
    ~ScorePaneSplitter() override;

    // A double click on the handle asks to fit the lower pane.
    std::function<void()> fitRequested;

protected:
    QSplitterHandle* createHandle() override;
};

class ScorePaneHandle : public QSplitterHandle
{
public:
    ScorePaneHandle(Qt::Orientation orientation, QSplitter* parent);
    ~ScorePaneHandle() override;

    bool hovered = false;
    bool dragging = false;
    std::function<void()> fitRequested;

    // The band that reacts to the mouse: 348 px centred (the whole width when
    // narrower), 2 px in from the top and bottom.
    QRect gripRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateHover(QPointF position);
};
