#pragma once

// The painted parts of the bend and tremolo bar dialog: the curve editor,
// which draws a point array on a labelled grid and reports presses as a
// (position, value) pair, and the preset button with a glyph of its shape.

#include "zoza_json.h"

#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <functional>

// A dialog value to the nearest whole number, halves away from zero.
inline int roundAway(double value)
{
    return int(std::lround(value));
}

class BendCurvePreview : public QWidget
{
public:
    BendCurvePreview();
    ~BendCurvePreview() override;

    zoza::Json points = zoza::Json::array(); // BendPoint objects
    bool tremoloBar = false;                 // the value scale: -24..24 instead of 0..12
    // position 0..12, value in quarter tones, whether the right button was pressed
    std::function<void(int, int, bool)> pointClicked;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum() const { return tremoloBar ? -24 : 0; }
    int maximum() const { return tremoloBar ? 24 : 12; }
    double xOf(double position) const;
    double yOf(double value) const;
};

class BendPresetButton : public QToolButton
{
public:
    explicit BendPresetButton(int preset);
    ~BendPresetButton() override;

    int preset = 0; // the BendType whose glyph is drawn

protected:
    void paintEvent(QPaintEvent* event) override;
};
