/*
 * Records what a painter draws, and where, instead of producing pixels. The recorder is the paint
 * device; its engine maps each drawing to device coordinates, cuts its box to the clip and files
 * it under the mark, bar and anchor in force, so these must be set before drawing. A detailed
 * recorder also stores items with the pen, brush, font and geometry. The free functions at the end
 * write boxes straight into a boxes-only recorder, and hand the drawing to the painter in the
 * other cases.
 */
#include "drawing_recorder.h"

#include "internal/text_metrics.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <algorithm>

namespace zoza::paint {

using layout::textInk;

namespace {

// The ink of a line in device coordinates: its box grown by half the pen's
// width on every side (a hairline covers one device pixel), nothing without
// a pen.
QRectF lineInk(const QLineF& line, const QPen& pen)
{
    const double half = pen.style() == Qt::NoPen ? 0 : std::max(pen.widthF(), 1.0) / 2;
    // Normalized before it grows, so direction does not matter: from (10, 5) to (0, 5) with a pen
    // 2 wide, the box spans -1 to 11 and 4 to 6.
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-half, -half, half, half);
}

// The type of the recorder's engine, told apart from every engine of the
// toolkit by its number alone: it is asked for at every drawn item.
constexpr QPaintEngine::Type recorderEngine = QPaintEngine::Type(QPaintEngine::User + 23);

// The painter's transform from its coordinates to the device's. The
// painter keeps it combined (world and view), so it is read, not composed
// again, at every box recorded.
const QTransform& toDevice(const QPainter* painter)
{
    return painter->deviceTransform();
}

} // namespace

// Receives the painter's calls. With details off, each handler takes a short way that adds a box
// and builds no item; with details on, the handlers end in keep(), which stores both.
class DrawingRecorder::Engine : public QPaintEngine {
  public:
    // Claiming all features makes the painter pass primitives on untransformed instead of
    // emulating what an engine lacks, which is why the handlers apply the transform themselves.
    Engine(DrawingRecorder& recorder, bool details)
        : QPaintEngine(QPaintEngine::AllFeatures), details(details), recorder(recorder)
    {
    }

    // The painter would refuse to start on this device if this returned false.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return recorderEngine; }

    void updateState(const QPaintEngineState& state) override
    {
        // Only the flagged parts are copied; the others keep their values from earlier calls.
        const auto flags = state.state();
        if (flags & DirtyPen)
            pen = state.pen();
        if (flags & DirtyBrush)
            brush = state.brush();
        if (flags & DirtyOpacity)
            opacity = state.opacity();
        if (flags & DirtyTransform)
            transform = state.transform();
        if (flags & DirtyFont)
            font = state.font();
        // What a clip leaves out is not drawn: the box of the clip in
        // device coordinates, whatever the transform does next.
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled))
            clip = clipOf(painter());
    }

    static QRectF clipOf(const QPainter* owner)
    {
        // A null rectangle means no clip, which is how clipped() reads it. A clip of another shape
        // counts as its bounding box.
        return owner && owner->hasClipping() ? toDevice(owner).mapRect(owner->clipBoundingRect()) : QRectF();
    }

    void drawPath(const QPainterPath& path) override { addShape(DrawnItem::Path, path); }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF line = transform.map(lines[i]);
            const QRectF ink = lineInk(line, pen);
            if (!details) {
                add(ink);
                continue;
            }
            DrawnItem item = base(DrawnItem::Line);
            item.line = line;
            // rect is the bare extent of the line, while ink includes the pen's width.
            item.rect = QRectF(line.p1(), line.p2()).normalized();
            item.ink = clipped(ink, clip);
            keep(std::move(item));
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (!details) {
                add(transform.mapRect(rects[i]));
                continue;
            }
            QPainterPath path;
            path.addRect(rects[i]);
            addShape(DrawnItem::Rect, path);
        }
    }
    void drawEllipse(const QRectF& rect) override
    {
        if (!details) {
            add(transform.mapRect(rect));
            return;
        }
        QPainterPath path;
        path.addEllipse(rect);
        addShape(DrawnItem::Ellipse, path);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (!details) {
            if (count <= 0)
                return;
            // The box of the corners (a united empty box would be left out).
            double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
            for (int i = 1; i < count; ++i) {
                left = std::min(left, points[i].x());
                right = std::max(right, points[i].x());
                top = std::min(top, points[i].y());
                bottom = std::max(bottom, points[i].y());
            }
            add(transform.mapRect(QRectF(QPointF(left, top), QPointF(right, bottom))));
            return;
        }
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << points[i];
        QPainterPath path;
        path.addPolygon(polygon);
        // A polyline stays open; in the other modes the last corner is joined to the first.
        if (mode != PolylineMode)
            path.closeSubpath();
        addShape(DrawnItem::Polygon, path);
    }
    void drawTextItem(const QPointF& point, const QTextItem& text) override
    {
        const QFont itemFont = text.font();
        const QString string = text.text();
        // The ink is moved to the baseline point before it is mapped, so a scaled or rotated
        // painter changes its offset along with its size.
        const QRectF ink = transform.mapRect(textInk(itemFont, string).translated(point));
        if (!details) {
            add(ink);
            return;
        }
        DrawnItem item = base(DrawnItem::Text);
        item.text = string;
        // The point is in device coordinates but the font is stored as the painter had it; any
        // scaling of the text is found in item.transform.
        item.point = transform.map(point);
        item.font = itemFont;
        item.ink = clipped(ink, clip);
        keep(std::move(item));
    }
    // Pixmaps and images are recorded alike, by their target rectangle; the picture itself is not
    // kept.
    void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override { addTarget(rect); }
    void drawImage(const QRectF& rect, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        addTarget(rect);
    }

    static QRectF clipped(QRectF box, const QRectF& clip)
    {
        if (clip.isNull())
            return box;
        // A box that merely touches the clip's edge is outside. With a clip from 0 to 10, a box
        // from 8 to 15 is cut to 8 to 10 and one starting at 10 is dropped. A box of zero width
        // strictly inside survives.
        if (box.right() <= clip.left() || box.left() >= clip.right() || box.bottom() <= clip.top() ||
            box.top() >= clip.bottom())
            return {};
        box.setCoords(std::max(box.left(), clip.left()), std::max(box.top(), clip.top()),
                      std::min(box.right(), clip.right()), std::min(box.bottom(), clip.bottom()));
        return box;
    }

    // Adds a box in device coordinates under the clip `within`.
    void add(const QRectF& box, const QRectF& within)
    {
        const QRectF inside = clipped(box, within);
        // Boxes that extend in one direction only, such as a level line without a pen, are kept;
        // what the clip removed entirely has no extent and is left out.
        if (inside.isValid() || inside.width() > 0 || inside.height() > 0)
            boxes.push_back({inside, mark, bar, anchor});
    }
    // For drawings that come through the painter, which has updated the engine's clip by then.
    void add(const QRectF& box) { add(box, clip); }

    const bool details;
    DrawingRecorder& recorder;
    std::vector<Box> boxes;
    std::vector<DrawnItem> items;
    std::uint64_t mark = 0;
    std::uint64_t sign = 0;
    int bar = -1;
    bool anchor = false;

  private:
    // Copies the whole current state into the item, so later changes of pen, clip or mark do not
    // affect what is already recorded.
    DrawnItem base(DrawnItem::Kind kind) const
    {
        DrawnItem item;
        item.kind = kind;
        item.pen = pen;
        item.brush = brush;
        item.opacity = opacity;
        item.transform = transform;
        item.font = font;
        item.clip = clip;
        item.mark = mark;
        item.sign = sign;
        return item;
    }
    void keep(DrawnItem item)
    {
        // An item with null ink is still stored but gets no box, so boxes and items cannot be
        // matched by index. The box is added first because the item is moved away afterwards.
        if (!item.ink.isNull())
            boxes.push_back({item.ink, mark, bar, anchor});
        items.push_back(std::move(item));
    }
    void addShape(DrawnItem::Kind kind, const QPainterPath& path)
    {
        // Shapes count by their outline alone; the margin for the pen is added for lines only.
        const QRectF ink = transform.mapRect(path.boundingRect());
        if (!details) {
            add(ink);
            return;
        }
        DrawnItem item = base(kind);
        // The path is already mapped, so whoever reads it must not apply item.transform to it
        // again.
        item.path = transform.map(path);
        item.rect = item.path.boundingRect();
        item.ink = clipped(ink, clip);
        keep(std::move(item));
    }
    void addTarget(const QRectF& rect)
    {
        const QRectF target = transform.mapRect(rect);
        if (!details) {
            add(target);
            return;
        }
        DrawnItem item = base(DrawnItem::Pixmap);
        item.rect = target;
        item.ink = clipped(target, clip);
        keep(std::move(item));
    }

    QPen pen;
    QBrush brush;
    double opacity = 1;
    QTransform transform;
    QFont font;
    QRectF clip; // null: none
};

DrawingRecorder::DrawingRecorder(QSize size) : engine(std::make_unique<Engine>(*this, true)), size(size) {}

// The size is only what metric() reports; recorded boxes are cut to the painter's clip, not to it.
DrawingRecorder::DrawingRecorder(BoxesOnly)
    : engine(std::make_unique<Engine>(*this, false)), size(1 << 24, 1 << 24)
{
}

// Defined here, where Engine is a complete type, as destroying the owning pointer requires.
DrawingRecorder::~DrawingRecorder() = default;

QPaintEngine* DrawingRecorder::paintEngine() const
{
    return engine.get();
}

const std::vector<DrawingRecorder::Box>& DrawingRecorder::boxes() const
{
    return engine->boxes;
}

const std::vector<DrawnItem>& DrawingRecorder::items() const
{
    return engine->items;
}

// Returns copies in drawing order, so the result does not change when more is recorded.
std::vector<DrawnItem> DrawingRecorder::select(const std::function<bool(const DrawnItem&)>& keep) const
{
    std::vector<DrawnItem> kept;
    for (const DrawnItem& item : engine->items)
        if (keep(item))
            kept.push_back(item);
    return kept;
}

// Replaces all three values for the drawings that follow. The sign goes into items only; boxes
// carry the mark, bar and anchor.
void DrawingRecorder::setMark(std::uint64_t mark, bool anchor, std::uint64_t sign)
{
    engine->mark = mark;
    engine->anchor = anchor;
    engine->sign = sign;
}

std::uint64_t DrawingRecorder::mark() const
{
    return engine->mark;
}

void DrawingRecorder::setBar(int bar)
{
    engine->bar = bar;
}

DrawingRecorder* DrawingRecorder::of(const QPainter* painter)
{
    const QPaintEngine* engine = painter ? painter->paintEngine() : nullptr;
    // The type number has to match before the cast below, since a painter on another device has an
    // engine of another class.
    if (!engine || engine->type() != recorderEngine)
        return nullptr;
    return &static_cast<const Engine*>(engine)->recorder;
}

DrawingRecorder* DrawingRecorder::boxesOf(const QPainter* painter)
{
    DrawingRecorder* recorder = of(painter);
    // Null for a detailed recorder too, so that the free functions then go through the painter and
    // the engine can store a full item.
    return recorder && !recorder->engine->details ? recorder : nullptr;
}

void DrawingRecorder::addBox(const QPainter* painter, const QRectF& box)
{
    // Transform and clip are read from the painter, not from the engine's copies: the painter
    // brings the engine up to date only when it draws through it, and this call goes round that.
    engine->add(toDevice(painter).mapRect(box), Engine::clipOf(painter));
}

void DrawingRecorder::addText(const QPainter* painter, QPointF baseline, const QString& text)
{
    if (text.isEmpty())
        return;
    addBox(painter, textInk(painter->font(), text).translated(baseline));
}

void DrawingRecorder::addLine(const QPainter* painter, const QLineF& line)
{
    // Mapped first and widened afterwards, as in drawLines, so both ways give the same box.
    engine->add(lineInk(toDevice(painter).map(line), painter->pen()), Engine::clipOf(painter));
}

int DrawingRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return size.width();
    case PdmHeight:
        return size.height();
    case PdmWidthMM:
        // Millimetres follow from the 96 dots per inch reported below: 960 pixels are 254 mm.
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
        // Qt expects the ratio multiplied by this scale, so this again says 1.
        return int(QPaintDevice::devicePixelRatioFScale());
    default:
        return 0;
    }
}

void drawText(QPainter* painter, QPointF baseline, const QString& text)
{
    if (DrawingRecorder* recorder = DrawingRecorder::boxesOf(painter))
        recorder->addText(painter, baseline, text);
    else
        painter->drawText(baseline, text);
}

void drawLine(QPainter* painter, QPointF from, QPointF to)
{
    if (DrawingRecorder* recorder = DrawingRecorder::boxesOf(painter))
        recorder->addLine(painter, QLineF(from, to));
    else
        painter->drawLine(from, to);
}

void fillPath(QPainter* painter, const QPainterPath& path, const QBrush& brush)
{
    // The pen plays no part in a fill, so the path's own bounds are the whole box.
    if (DrawingRecorder* recorder = DrawingRecorder::boxesOf(painter))
        recorder->addBox(painter, path.boundingRect());
    else
        painter->fillPath(path, brush);
}

void fillRect(QPainter* painter, const QRectF& rect, const QBrush& brush)
{
    if (DrawingRecorder* recorder = DrawingRecorder::boxesOf(painter))
        recorder->addBox(painter, rect);
    else
        painter->fillRect(rect, brush);
}

void drawPath(QPainter* painter, const QPainterPath& path)
{
    if (DrawingRecorder* recorder = DrawingRecorder::boxesOf(painter))
        recorder->addBox(painter, path.boundingRect());
    else
        painter->drawPath(path);
}

void drawEllipse(QPainter* painter, const QRectF& box)
{
    // Normalized because clipped() compares left with right and add() drops boxes without a
    // positive extent.
    if (DrawingRecorder* recorder = DrawingRecorder::boxesOf(painter))
        recorder->addBox(painter, box.normalized());
    else
        painter->drawEllipse(box);
}

void drawEllipse(QPainter* painter, QPointF centre, double rx, double ry)
{
    // Centre (10, 10) with radii 4 and 2 becomes the box at (6, 8), 8 wide and 4 high.
    drawEllipse(painter, QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry));
}

} // namespace zoza::paint
