#pragma once

#include <QColor>

namespace zoza::pianoRollView {

// `base` moved `percent` (clamped to 0..100) of the way to `target`, channel by
// channel, rounded half away from zero; opaque.
QColor mixColors(const QColor& base, const QColor& target, int percent);

} // namespace zoza::pianoRollView
