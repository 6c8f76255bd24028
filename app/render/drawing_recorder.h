#pragma once

// A paint device that records what a painter draws instead of rasterising
// it. Every drawn item leaves the box its ink covers in device coordinates:
// a path or shape by its outline's box, a line by its length and pen, a text
// by the ink of its letters, a picture by its target, each within the clip
// in force. The layout draws a system into one to learn what stands where
// before it places the marks that may move; the painting tests read the same
// boxes, and keep each item's details besides (its path, text, font, pen,
// transform).
//
// A recorder that keeps boxes only lets the drawing helpers hand it a box
// directly (addBox, addText) where a painter would first build the outline
// or lay out the text.

#include <QBrush>
#include <QFont>
#include <QLineF>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace zoza::paint {

// One drawn item with what it was drawn with, in device coordinates.
struct DrawnItem {
    enum Kind { Path, Line, Rect, Polygon, Ellipse, Text, Pixmap };
    Kind kind = Path;
    QPainterPath path; // Path, Polygon, Ellipse and Rect as a path
    QLineF line;       // Line
    QRectF rect;       // the target of a Rect, Ellipse or Pixmap; the path's or line's box otherwise
    QString text;      // Text
    QPointF point;     // the start of a text's baseline
    QFont font;
    QPen pen;
    QBrush brush;
    double opacity = 1;
    QTransform transform;
    QRectF clip;            // the clip's box; null: none
    QRectF ink;             // the box its ink covers within the clip; null: none
    std::uint64_t mark = 0; // the movable mark it belongs to, 0 for none
    std::uint64_t sign = 0; // the sign it and its label belong to (a bend's arrows), 0 for none
};

class DrawingRecorder : public QPaintDevice {
  public:
    // Keeps every item with its details, on a device of `size` pixels.
    explicit DrawingRecorder(QSize size = QSize(2000, 3000));
    // Keeps the boxes only, on a device of any size.
    struct BoxesOnly {};
    explicit DrawingRecorder(BoxesOnly);
    ~DrawingRecorder() override;
    DrawingRecorder(const DrawingRecorder&) = delete;
    DrawingRecorder& operator=(const DrawingRecorder&) = delete;

    QPaintEngine* paintEngine() const override;

    // A drawn box with the mark it belongs to (0 for none): `anchor` when it
    // is drawn with the mark but stays where it stands (the sign a label
    // belongs to), and the bar being drawn (-1 for none).
    struct Box {
        QRectF rect;
        std::uint64_t mark = 0;
        int bar = -1;
        bool anchor = false;
    };
    // The boxes in drawing order (an item clipped away leaves none).
    const std::vector<Box>& boxes() const;
    // The items in drawing order; empty when only boxes are kept.
    const std::vector<DrawnItem>& items() const;
    std::vector<DrawnItem> select(const std::function<bool(const DrawnItem&)>& keep) const;

    // The mark of what is drawn from now on (0 for none), whether it stays
    // where it is drawn (the sign a label belongs to), and the sign it and
    // its label belong to (0 for none).
    void setMark(std::uint64_t mark, bool anchor = false, std::uint64_t sign = 0);
    std::uint64_t mark() const;
    // The bar drawn from now on; -1 for none.
    void setBar(int bar);

    // The recorder a painter draws into; null when it draws into anything
    // else.
    static DrawingRecorder* of(const QPainter* painter);
    // The recorder a painter draws into when it keeps boxes only; null
    // otherwise.
    static DrawingRecorder* boxesOf(const QPainter* painter);
    // Adds the box of something the painter would draw, given in its
    // coordinates, as the painter would record it.
    void addBox(const QPainter* painter, const QRectF& box);
    // Adds the ink of a text the painter would draw at `baseline` in its font.
    void addText(const QPainter* painter, QPointF baseline, const QString& text);
    // Adds the ink of a line the painter would draw with its pen.
    void addLine(const QPainter* painter, const QLineF& line);

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    class Engine;
    std::unique_ptr<Engine> engine;
    QSize size;
};

// Draws a text at the start of its baseline in the painter's font and pen;
// into a recorder of boxes, only its ink is recorded.
void drawText(QPainter* painter, QPointF baseline, const QString& text);

// The painter's own drawing calls, which into a recorder of boxes record the
// box the painter would record, without the painter's work of changing pens
// and brushes or handing the item over.
void drawLine(QPainter* painter, QPointF from, QPointF to);
void fillPath(QPainter* painter, const QPainterPath& path, const QBrush& brush);
void fillRect(QPainter* painter, const QRectF& rect, const QBrush& brush);
// Draws a path, or an ellipse in a box, with the painter's pen and brush.
void drawPath(QPainter* painter, const QPainterPath& path);
void drawEllipse(QPainter* painter, const QRectF& box);
void drawEllipse(QPainter* painter, QPointF centre, double rx, double ry);

} // namespace zoza::paint
