#pragma once

// What the layout measures of a text in a font, kept per thread: a score
// shows few fonts and the same texts again and again (tempo marks, labels,
// bar numbers), and shaping a text to measure it costs far more than
// looking it up.

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

namespace zoza::layout {

// The metrics of a font, valid until the next call of these functions.
const QFontMetricsF& fontMetrics(const QFont& font);

// The advance of a text (QFontMetricsF::horizontalAdvance).
double textAdvance(const QFont& font, const QString& text);

// The box of the ink of a text from the start of its baseline
// (QFontMetricsF::tightBoundingRect).
QRectF textInk(const QFont& font, const QString& text);

} // namespace zoza::layout
