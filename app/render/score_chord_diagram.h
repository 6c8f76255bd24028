#pragma once

// A chord's fretboard diagram as the score page draws it, at a fixed size:
// the name over a grid of five frets, the first string on the right, with
// open and muted marks, dots, barres, the base fret and fingerings.

#include "zoza_json.h"

#include <QPointF>

class QPainter;

namespace zoza {

// Draws the diagram of a Chord object with its name box's top at
// anchor.y - 2, centred on anchor.x. Nothing for a chord without strings.
// The grid, marks and labels are black; only the name takes the ScoreText
// slot's colour.
void paintScoreChordDiagram(QPainter* painter, QPointF anchor, const zoza::Json& chord);

// The width of a chord's name as its diagram shows it.
double scoreChordNameWidth(const zoza::Json& chord);

} // namespace zoza
