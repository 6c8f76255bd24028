#include "internal/ink_boxes.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextItem>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace zoza::paint {

class InkBoxes::Engine : public QPaintEngine {
  public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            pen = state.pen();
        if (state.state() & DirtyTransform)
            transform = state.transform();
        // What a clip leaves out is not drawn: the box of the clip in
        // device coordinates, whatever the transform does next.
        if (state.state() & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            const QPainter* owner = painter();
            clip = owner && owner->hasClipping() ? owner->deviceTransform().mapRect(owner->clipBoundingRect())
                                                 : QRectF();
        }
    }

    void drawPath(const QPainterPath& path) override { add(transform.mapRect(path.boundingRect())); }
    void drawLines(const QLineF* lines, int count) override
    {
        // A line covers half its pen's width on either side (a hairline one
        // device pixel).
        const double half = pen.style() == Qt::NoPen ? 0 : std::max(pen.widthF(), 1.0) / 2;
        for (int i = 0; i < count; ++i) {
            const QLineF line = transform.map(lines[i]);
            add(QRectF(line.p1(), line.p2()).normalized().adjusted(-half, -half, half, half));
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(transform.mapRect(rects[i]));
    }
    void drawEllipse(const QRectF& rect) override { add(transform.mapRect(rect)); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QRectF box;
        for (int i = 0; i < count; ++i)
            box |= QRectF(points[i], QSizeF(0, 0));
        add(transform.mapRect(box));
    }
    void drawTextItem(const QPointF& point, const QTextItem& item) override
    {
        add(transform.mapRect(inkOf(item.font(), item.text()).translated(point)));
    }
    void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override
    {
        add(transform.mapRect(rect));
    }
    void drawImage(const QRectF& rect, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        add(transform.mapRect(rect));
    }

    std::vector<Box> boxes;
    std::uint64_t mark = 0;

  private:
    void add(QRectF box)
    {
        if (!clip.isNull()) {
            if (box.right() <= clip.left() || box.left() >= clip.right() || box.bottom() <= clip.top() ||
                box.top() >= clip.bottom())
                return;
            box.setCoords(std::max(box.left(), clip.left()), std::max(box.top(), clip.top()),
                          std::min(box.right(), clip.right()), std::min(box.bottom(), clip.bottom()));
        }
        if (box.isValid() || box.width() > 0 || box.height() > 0)
            boxes.push_back({box, mark});
    }

    // The ink of a text in a font. Few fonts draw the systems of a page, and
    // their texts (the syllables of lyrics, the numbers of frets and bars)
    // come again and again: each is measured once on this thread, which
    // takes as long as drawing it, and kept while the texts kept stay few.
    static QRectF inkOf(const QFont& font, const QString& text)
    {
        struct Measured {
            QFont font;
            QFontMetricsF metrics;
            QHash<QString, QRectF> ink;
        };
        constexpr qsizetype keptTexts = 1 << 16;
        thread_local std::vector<Measured> fonts;
        auto found =
            std::find_if(fonts.begin(), fonts.end(), [&font](const Measured& m) { return m.font == font; });
        if (found == fonts.end())
            found = fonts.insert(fonts.end(), Measured{font, QFontMetricsF(font), {}});
        auto ink = found->ink.constFind(text);
        if (ink != found->ink.cend())
            return *ink;
        if (found->ink.size() >= keptTexts)
            found->ink.clear();
        return *found->ink.insert(text, found->metrics.tightBoundingRect(text));
    }

    QPen pen;
    QTransform transform;
    QRectF clip; // null: none
};

InkBoxes::InkBoxes() : engine(std::make_unique<Engine>()) {}

InkBoxes::~InkBoxes() = default;

QPaintEngine* InkBoxes::paintEngine() const
{
    return engine.get();
}

const std::vector<InkBoxes::Box>& InkBoxes::boxes() const
{
    return engine->boxes;
}

void InkBoxes::setMark(std::uint64_t mark)
{
    engine->mark = mark;
}

int InkBoxes::metric(PaintDeviceMetric metric) const
{
    // A page of any size at the layout's 96 dots per inch.
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
        return 1 << 24;
    case PdmWidthMM:
    case PdmHeightMM:
        return int((1 << 24) * 25.4 / 96);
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

} // namespace zoza::paint
