#pragma once

// A paint device that records what a painter draws instead of rasterising
// it: every path, line, rectangle, polygon, text and pixmap with the pen,
// brush, opacity and transform in force, mapped to device coordinates. The
// painting tests check exact placements on it.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTextItem>
#include <QTransform>

#include <functional>
#include <vector>

namespace paintrec {

struct Item
{
    enum Kind { Path, Line, Rect, Polygon, Ellipse, Text, Pixmap };
    Kind kind = Path;
    QPainterPath path; // Path, Polygon, Ellipse and Rect as a path, in device coordinates
    QLineF line;       // Line
    QRectF rect;       // Rect, Ellipse, Pixmap target; the path's box otherwise
    QString text;      // Text
    QPointF point;     // Text baseline start
    QFont font;
    QPen pen;
    QBrush brush;
    double opacity = 1;
    QTransform transform;
    QRectF clip; // the clip's box in device coordinates; null: none
};

class Engine : public QPaintEngine
{
public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override
    {
        const auto flags = s.state();
        if (flags & DirtyPen)
            pen = s.pen();
        if (flags & DirtyBrush)
            brush = s.brush();
        if (flags & DirtyOpacity)
            opacity = s.opacity();
        if (flags & DirtyTransform)
            transform = s.transform();
        if (flags & DirtyFont)
            font = s.font();
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            const QPainter* owner = painter();
            clip = owner && owner->hasClipping() ? owner->deviceTransform().mapRect(owner->clipBoundingRect())
                                                 : QRectF();
        }
    }

    void drawPath(const QPainterPath& path) override { addShape(Item::Path, path); }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Item item = base(Item::Line);
            item.line = transform.map(lines[i]);
            item.rect = QRectF(item.line.p1(), item.line.p2()).normalized();
            items.push_back(item);
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath p;
            p.addRect(rects[i]);
            addShape(Item::Rect, p);
        }
    }
    void drawEllipse(const QRectF& r) override
    {
        QPainterPath p;
        p.addEllipse(r);
        addShape(Item::Ellipse, p);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << points[i];
        QPainterPath p;
        p.addPolygon(polygon);
        if (mode != PolylineMode)
            p.closeSubpath();
        addShape(Item::Polygon, p);
    }
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override
    {
        Item item = base(Item::Text);
        item.text = textItem.text();
        item.point = transform.map(p);
        item.font = textItem.font();
        items.push_back(item);
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override
    {
        Item item = base(Item::Pixmap);
        item.rect = transform.mapRect(r);
        items.push_back(item);
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        Item item = base(Item::Pixmap);
        item.rect = transform.mapRect(r);
        items.push_back(item);
    }

    std::vector<Item> items;

private:
    Item base(Item::Kind kind) const
    {
        Item item;
        item.kind = kind;
        item.pen = pen;
        item.brush = brush;
        item.opacity = opacity;
        item.transform = transform;
        item.font = font;
        item.clip = clip;
        return item;
    }
    void addShape(Item::Kind kind, const QPainterPath& path)
    {
        Item item = base(kind);
        item.path = transform.map(path);
        item.rect = item.path.boundingRect();
        items.push_back(item);
    }

    QPen pen;
    QBrush brush;
    double opacity = 1;
    QTransform transform;
    QFont font;
    QRectF clip;
};

class Device : public QPaintDevice
{
public:
    explicit Device(QSize size = QSize(2000, 3000)) : size(size) {}
    ~Device() override = default;

    QPaintEngine* paintEngine() const override { return &engine; }
    const std::vector<Item>& items() const { return engine.items; }

    std::vector<Item> select(const std::function<bool(const Item&)>& keep) const
    {
        std::vector<Item> out;
        for (const Item& item : engine.items)
            if (keep(item))
                out.push_back(item);
        return out;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmWidthMM:
            return int(size.width() * 25.4 / 96);
        case PdmHeightMM:
            return int(size.height() * 25.4 / 96);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize size;
    mutable Engine engine;
};

} // namespace paintrec
