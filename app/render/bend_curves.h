#pragma once

// Curves of bends and of the tremolo bar, drawn from point lists in painter
// coordinates (y grows downwards), and the text of a bend amount. They read
// no score state, so the score painter and the effect dialog's preset
// buttons share them.

#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

namespace zoza {

// Whether two y values count as level: each plus 1000, equal under a
// relative tolerance of 1e-12.
bool levelY(double a, double b);

// Level stretches dotted, every rise or fall a curve that runs flat and then
// turns into its end point, capped by an arrow glyph of `family` scaled to
// `arrowSize` high. Uses a copy of the painter's pen with round caps.
void drawBendCurve(QPainter* painter, const QList<QPointF>& points, const QString& family, double arrowSize);

// Straight segments with the painter's pen (flat cap); level segments
// dotted, a level last segment left out.
void drawTremoloBarLine(QPainter* painter, const QList<QPointF>& points);

// A bend amount in quarter tones as text: "0", "full" for a whole tone
// when allowed, else whole tones and a fraction ("1 1/2", "3/4"), negative
// amounts with the minus sign U+2212.
QString bendAmountText(int quarterTones, bool allowFull);

} // namespace zoza
