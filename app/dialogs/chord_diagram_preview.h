#pragma once

// The editable chord diagram of the chord dialog and the delegate that draws
// each voicing of its solutions list as a small diagram. Both paint through
// paintChordDiagram; the preview's hit test follows the same layout rule, so
// a click lands on the string and fret drawn under the pointer.

#include "zoza_json.h"

#include <QPoint>
#include <QPointF>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class ChordDiagramPreview : public QWidget
{
public:
    explicit ChordDiagramPreview(QWidget* parent = nullptr);
    ~ChordDiagramPreview() override;

    // (string index, fret) under `pos`: string index 0 is string 1 (drawn on
    // the right), fret 0 is above the nut, other frets are absolute. String
    // -1 (and fret -1) when the point misses the diagram.
    std::pair<int, int> hitTest(QPointF pos) const;

    zoza::Json chord;          // the Chord object drawn
    bool showFingering = true; // draw the finger row
    std::vector<int> tuning;   // open-string pitches, index 0 = string 1
    int offset = 0;            // capo offset
    int pressedString = -1;    // string index under the last left press
    int pressedFret = -1;

    std::function<void(int string, int fret)> onFretClicked;
    std::function<void(int fromString, int toString, int fret)> onBarreDragged;
    std::function<void(int string, QPoint globalPos)> onContextRequested;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Draws an item whose user-role data is a chord's compact JSON text as a
// small diagram in a 59 x 60 cell.
class ChordShapeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~ChordShapeDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
