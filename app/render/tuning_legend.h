#pragma once

// The tuning legend at the top of the first page: the tuning's name, one
// circled string number with the note name of its open string per string in
// two columns, and a capo line.

#include "compiled_score.h"

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace zoza {

// The notation-font character of the circled number of string i (0 = the
// highest): 110 + i, except for the strings whose code there carries
// another symbol (8 to 11: the octave signs, 15: the down stroke), which
// take their circled number from the private range at U+E000 + i.
char16_t tuningLegendGlyph(int i);

// Height the legend takes on the page for a track (0 when it draws nothing),
// including the 3.7 mm under it; `indicateTuning` is the track's flag in the
// document. The page layout reserves it above the first system.
double tuningLegendHeight(const Track& track, bool indicateTuning);

// Draws the legend downwards from `position` (its left edge and top):
// with showTuning the label (when the tuning has one) and the strings, and
// the capo line when the track has a capo. keyColor is the page colour.
void drawTuningLegend(QPainter* painter, const Track& track, bool showTuning, const QString& musicFamily,
                      QPointF position, const QColor& keyColor, const QColor& textColor);

} // namespace zoza
