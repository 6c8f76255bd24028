/*
 * Turns mouse gestures on a chord diagram into callbacks and paints chords from their JSON, at
 * widget size or as list thumbnails. A press stores the string and fret under the pointer; the
 * release compares its own position with them to tell a click from a barre drag. The handlers
 * neither edit the chord nor request a repaint, so both are left to the code behind the callbacks.
 */
#include "chord_diagram_preview.h"

#include "chord_diagram.h"
#include "chords.h"
#include "document_access.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace doc = zoza::doc;

ChordDiagramPreview::ChordDiagramPreview(QWidget* parent)
    : QWidget(parent)
    , chord(zoza::chords::newChordObject(6))
{
}

ChordDiagramPreview::~ChordDiagramPreview() = default;

std::pair<int, int> ChordDiagramPreview::hitTest(QPointF pos) const
{
    int n = 0;
    if (chord.is_object())
        if (const auto strings = chord.find(doc::chord::strings); strings != chord.end() && strings->is_array())
            n = int(strings->size());
    if (n == 0)
        return {-1, -1};
    const double x = pos.x();
    const double y = pos.y();
    const double w = width();
    const double h = height();
    // A single string has no gap, so 1 keeps the divisions below valid.
    const double gaps = std::max(1, n - 1);
    // The painter's layout: nut 36 below the top, five fret rows, a bottom
    // band for fingers or note names, centred between x = 20 and w - 12.
    const double bottom = showFingering || !tuning.empty() ? 26 : 10;
    const double cell = std::min((h - bottom - 36) / 5, (w - 32) / gaps);
    if (cell <= 0)
        return {-1, -1};
    const double left = 20 + (w - 32) / 2 - cell * gaps / 2;
    const double right = left + cell * gaps;
    // Rounding snaps to the nearest string, counted from the right edge. With cell 24 and right
    // 140, x = 116 gives index 1; more than half a cell outside the outer strings is a miss.
    const int string = int(std::lround((right - x) / cell));
    if (string < 0 || string >= n || y < 16 || y > 5 * cell + 36)
        return {-1, -1};
    if (y < 36)
        return {string, 0};
    int firstFret = 1;
    if (const auto it = chord.find(doc::chord::firstFret); it != chord.end() && it->is_number())
        firstFret = it->get<int>();
    // The clamp keeps the bottom edge, where the quotient reaches 5, in the last row. With cell 24
    // and first fret 5, y = 90 gives row 2, fret 7.
    const int row = std::min(4, std::max(0, int(std::floor((y - 36) / cell))));
    return {string, firstFret + row};
}

void ChordDiagramPreview::mousePressEvent(QMouseEvent* event)
{
    const auto [string, fret] = hitTest(event->position());
    pressedString = string;
    pressedFret = fret;
    if (string < 0 || event->button() != Qt::RightButton)
        return;
    if (onContextRequested)
        onContextRequested(string, mapToGlobal(event->position().toPoint()));
    // Forgets the press so that a later release cannot act on it.
    pressedString = -1;
}

void ChordDiagramPreview::mouseReleaseEvent(QMouseEvent* event)
{
    const auto [string, fret] = hitTest(event->position());
    if (event->button() != Qt::LeftButton || pressedString < 0)
        return;
    const int from = pressedString;
    pressedString = -1;
    // Only a drag to another string on the same fret makes a barre: string 0 to 4 on fret 3
    // reports (0, 4, 3). Other releases count as a click where the press began, even off the
    // diagram.
    if (string == from || string < 0 || fret != pressedFret || pressedFret == 0) {
        if (onFretClicked)
            onFretClicked(from, pressedFret);
    } else if (onBarreDragged) {
        onBarreDragged(from, string, pressedFret);
    }
}

void ChordDiagramPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    zoza::paintChordDiagram(&painter, QRectF(0, 0, width(), height()), chord, palette(), showFingering, tuning,
                            offset);
}

ChordShapeDelegate::~ChordShapeDelegate() = default;

void ChordShapeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    QPalette palette = option.palette;
    if (selected)
        palette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
    const QByteArray text = index.data(Qt::UserRole).toString().toUtf8();
    // Parsing without exceptions yields a non-object for bad text, which leaves just the
    // background.
    const zoza::Json chord = zoza::Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (chord.is_object()) {
        painter->translate(option.rect.topLeft() + QPointF(2, 1));
        // Scaled, 83 x 94 becomes about 50 x 56, which fits the cell from sizeHint with its
        // margin.
        painter->scale(0.6, 0.6);
        zoza::paintChordDiagram(painter, QRectF(0, 0, 83, 94), chord, palette, false, {}, 0);
    }
    painter->restore();
}

QSize ChordShapeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {59, 60};
}
