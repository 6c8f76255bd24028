#pragma once

// Small rules the score painters share: slot colours and the snapping of
// shapes and lines to whole device pixels on screen.

#include "score_font_slots.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <cmath>

namespace zoza::paint {

inline constexpr int lyricsSlot = 4;
inline constexpr int scoreTextSlot = 7;

// The colour of a score font slot when set, else `fallback`.
inline QColor slotColor(int slot, const QColor& fallback)
{
    const QColor& color = theme::scoreFontSettings()[size_t(slot)].color;
    return color.isValid() ? color : fallback;
}

// The painter's device transform when it is a pure scale of at most 1.5
// (screen painting at ordinary zoom), with its two scales; false otherwise.
inline bool pureDeviceScale(const QPainter* painter, double& sx, double& sy)
{
    const QTransform& t = painter->deviceTransform();
    sx = t.m11();
    sy = t.m22();
    return std::abs(t.m12()) < 1e-6 && std::abs(t.m21()) < 1e-6 && sx > 0 && sy > 0 && sx <= 1.5 && sy <= 1.5;
}

// Moves the centre of a box of `size` so that, on screen, the box covers
// whole device pixels; unchanged off screen or under other transforms.
inline QPointF alignedCentre(const QPainter* painter, bool offscreen, QPointF centre, QSizeF size)
{
    double sx = 0;
    double sy = 0;
    if (offscreen || size.width() <= 0 || size.height() <= 0 || !pureDeviceScale(painter, sx, sy))
        return centre;
    const double w = std::max(std::round(size.width() * sx), 1.0);
    const double h = std::max(std::round(size.height() * sy), 1.0);
    const QPointF device = painter->deviceTransform().map(centre);
    return {centre.x() + (std::round(device.x() - w / 2) + w / 2 - device.x()) / sx,
            centre.y() + (std::round(device.y() - h / 2) + h / 2 - device.y()) / sy};
}

} // namespace zoza::paint
