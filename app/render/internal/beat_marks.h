#pragma once

// Shared by the beat-mark painters: the text of a score font slot drawn as
// a block from its top-left corner (beat texts, chord names, marker titles).

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace zoza::paint {

inline constexpr int beatTextSlot = 5;
inline constexpr int markersSlot = 6;
inline constexpr int noSlot = 8;

// Draws `text` (lines split at '\n') with the slot's family (or "Times New
// Roman" for noSlot or a slot without one) at `size` pixels from `topLeft`.
void drawSlotText(QPainter* painter, const QString& text, int slot, double size, bool bold, bool italic,
                  QPointF topLeft, const QColor& keyColor, const QColor& textColor);

// The box drawSlotText draws the text in, from its top-left corner: as wide
// as its widest line, and at least 1.1 x `size` high for every line.
QSizeF slotTextSize(const QString& text, int slot, double size, bool bold, bool italic);

} // namespace zoza::paint
