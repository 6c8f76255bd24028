#pragma once

// The cell widgets of the track mixer: the volume and pan slider, whose
// value jumps to the pointer and is painted as a tinted bar with its number
// in the handle, and the solo and mute switches.

#include <QRect>
#include <QSlider>
#include <QToolButton>

class MixerSlider : public QSlider
{
public:
    explicit MixerSlider(QWidget* parent = nullptr);
    ~MixerSlider() override;

    // Geometry in widget pixels (the dynamic properties "HandleWidth" and
    // "FillBothSides" are read by them).
    int handleWidth() const;
    QRect handleRect() const;
    QRect trackRect() const;
    int valueAt(int x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction() const; // 0 at the minimum, mirrored when inverted
};

class MixerToggle : public QToolButton
{
public:
    using QToolButton::QToolButton;
    ~MixerToggle() override;

    bool solo = false; // the S switch; the M switch otherwise

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The multitrack visibility button of a mixer row's first column: the track
// number on green while the track is shown in the multitrack view, on red
// while it is left out.
class TrackVisibilityButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    ~TrackVisibilityButton() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
