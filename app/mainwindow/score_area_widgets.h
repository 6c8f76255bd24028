#pragma once

// The small widgets around the score view: the scroll area that holds it, the
// flat scroll bars of the score, the timeline and the piano roll, the strip
// of track names beside the multitrack horizontal layout, and the text button
// of the instrument toolbars. None has signals of its own; they call back
// through std::function members that the main window sets.

#include "score_page.h"

#include <QProxyStyle>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <functional>

// The scroll area of the score view: Ctrl+wheel zooms in whole wheel steps,
// Shift+wheel scrolls horizontally, and viewport resizes are reported.
class ScoreScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    ~ScoreScrollArea() override;
    using QScrollArea::setViewportMargins;

    int zoomWheelRemainder = 0;
    std::function<void()> resized;
    std::function<void(int steps)> zoomSteps;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

// Flat scroll bars for the scroll bars named "TimelineScrollBar",
// "ScoreVerticalScrollBar", "ScoreHorizontalScrollBar",
// "PianoRollVerticalScrollBar" and "PianoRollHorizontalScrollBar"; the
// timeline's thumb has the length its "ThumbPixels" property asks for.
class ScoreScrollStyle : public QProxyStyle
{
public:
    ScoreScrollStyle();
    ~ScoreScrollStyle() override;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
};

// The track names left of the score in the multitrack horizontal layout,
// with a brace over the staves of a track that shows both.
class TrackLabelGutter : public QWidget
{
public:
    using ScoreView = ScorePage;

    TrackLabelGutter(ScoreView* page, ScoreScrollArea* scrollArea, QWidget* parent);
    ~TrackLabelGutter() override;

    // max(34, line height of the zoomed "ScoreText" font + 26), set only when it changes.
    void updateWidth();

    ScoreView* page;
    ScoreScrollArea* scrollArea;
    std::function<void(int track)> trackClicked;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double map(double pageY) const;
    // The track of the system under a gutter y, -1 for none.
    int trackAt(double y) const;
    QFont labelFont() const;
};

// A tool button drawing its text itself, left-aligned with a chevron for its menu.
class KeyboardControlButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    ~KeyboardControlButton() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The width of the track label gutter for a zoom times scale.
int trackLabelGutterWidth(double zoomScale);
