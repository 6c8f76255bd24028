#pragma once

// Painting of a chord diagram for the chord dialogs.

#include <QPalette>
#include <QRectF>

#include <vector>

#include "zoza_json.h"

class QPainter;

namespace zoza {

// Draws the diagram of a Chord object into `rect`: its name on top, five fret
// rows under the nut (or under the fret number of "firstFret"), the first
// string on the right, dots, barres, open and muted markers, finger letters
// ("T1234") when `allowFingering` and the chord's "show" allow them, and below
// each played string the note name of tuning + `shift` + fret when a tuning is
// given (else the finger letter). Rectangles 140 wide or more use the large
// sizes. Draws nothing for a chord without strings.
void paintChordDiagram(QPainter* painter, const QRectF& rect, const zoza::Json& chord,
                       const QPalette& palette, bool allowFingering, const std::vector<int>& tuning,
                       int shift);

} // namespace zoza
