#pragma once

// The painting tests record what a painter draws with the recorder the
// layout places its marks with: every path, line, rectangle, polygon, text
// and pixmap with the pen, brush, opacity and transform in force, mapped to
// device coordinates, and the box its ink covers. The tests check exact
// placements on it.

#include "drawing_recorder.h"

#include <QPainter>

namespace paintrec {

using Item = zoza::paint::DrawnItem;
using Device = zoza::paint::DrawingRecorder;

} // namespace paintrec
