#pragma once

// Bounding boxes of the notation-font symbols that the layout measures,
// kept per thread for one font family (a change of family starts afresh),
// so that measuring a long score outlines every symbol once.

#include <QRectF>
#include <QString>

namespace zoza::layout {

// The centred note head (plain or, with a harmonic, the diamond head).
QRectF headBounds(const QString& family, char head, bool harmonic, int durationValue);

// The centred fret number in tablature digits.
QRectF fretBounds(const QString& family, int fret);

// The box of a one-character notation-font glyph at a pixel size, origin at
// the start of its baseline.
QRectF glyphBounds(const QString& family, char code, double size);

// The rest of a duration value placed on the staff (restPath).
QRectF restBounds(const QString& family, int durationValue, double gap);

} // namespace zoza::layout
