/*
 * Paints bend shapes and turns mouse presses into curve coordinates. The curve widget draws the
 * points its owner assigns, using one pair of mapping functions for grid, labels and points; a
 * press runs the reverse mapping and goes out through the callback without touching the points.
 * The owner therefore has to change the array and request a repaint. The preset button keeps the
 * style's button frame but draws its own glyph and label on top.
 */
#include "bend_curve_editor.h"

#include "bend_curves.h"
#include "document_access.h"
#include "notation_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace doc = zoza::doc;

namespace {

// The 58 subtracted from the width is this left margin plus 16 px on the right.
constexpr double plotLeft = 42;
// The 58 subtracted from the height is this top margin plus 46 px below the plot for the captions.
// Painting and hit testing both use these numbers, so a changed margin has to be changed in each
// place.
constexpr double plotTop = 12;

// A missing, fractional or non-numeric member counts as 0, so a malformed point is still drawn
// instead of throwing during painting.
int integerMember(const zoza::Json& point, const char* key)
{
    if (!point.is_object())
        return 0;
    const auto member = point.find(key);
    return member != point.end() && member->is_number_integer() ? member->get<int>() : 0;
}

} // namespace

BendCurvePreview::BendCurvePreview() = default;
BendCurvePreview::~BendCurvePreview() = default;

double BendCurvePreview::xOf(double position) const
{
    // At a width of 358 the plot is 300 px wide, 25 px per position, so position 6 lies at 42 +
    // 150 = 192.
    return plotLeft + position * (width() - 58) / 12.0;
}

double BendCurvePreview::yOf(double value) const
{
    const double h = height() - 58;
    // Pixel rows grow downwards, so the value is subtracted from the bottom edge. At a height of
    // 258 on the 0..12 scale, value 0 lies at 212, 6 at 112 and 12 at 12.
    return (height() - 46) - (value - minimum()) * h / (maximum() - minimum());
}

void BendCurvePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.brush(QPalette::Base));

    const double t = width() - 58;
    const double bottom = height() - 46;
    painter.setPen(colours.color(QPalette::Mid));
    for (int p = 0; p <= 12; p += 3)
        painter.drawLine(QPointF(xOf(p), yOf(minimum())), QPointF(xOf(p), yOf(maximum())));
    // The wider tremolo scale gets 13 lines, -24 to 24 by fours; the bend scale gets 7, 0 to 12 by
    // twos.
    const int step = tremoloBar ? 4 : 2;
    for (int v = minimum(); v <= maximum(); v += step) {
        painter.drawLine(QPointF(plotLeft, yOf(v)), QPointF(plotLeft + t, yOf(v)));
        painter.drawText(QRectF(0, yOf(v) - 9, 36, 18), Qt::AlignRight | Qt::AlignVCenter,
                         zoza::bendAmountText(v, !tremoloBar));
    }

    painter.setPen(colours.color(QPalette::Text));
    const QStringList marks = {QStringLiteral("Start"), QStringLiteral("25%"), QStringLiteral("50%"),
                               QStringLiteral("75%"), QStringLiteral("End")};
    // The five captions sit at positions 0, 3, 6, 9 and 12, under the vertical grid lines.
    for (int i = 0; i < 5; ++i)
        painter.drawText(QRectF(xOf(i * 3) - 20, bottom + 3, 40, 16), Qt::AlignCenter, marks[i]);
    painter.drawText(QRectF(plotLeft, bottom + 21, t, 18), Qt::AlignCenter, QStringLiteral("Note duration"));

    if (!points.is_array())
        return;
    QPainterPath path;
    std::vector<QPointF> centres;
    for (const zoza::Json& point : points) {
        const QPointF at(xOf(integerMember(point, doc::bendPoint::position)),
                         yOf(integerMember(point, doc::bendPoint::value)));
        if (centres.empty())
            path.moveTo(at);
        else
            path.lineTo(at);
        centres.push_back(at);
    }
    painter.setPen(QPen(colours.brush(QPalette::Highlight), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
    // One centre was stored per point, so the same index fits both lists. The dots come after the
    // line so that their fill covers it; a filled highlight dot marks vibrato.
    for (size_t i = 0; i < centres.size(); ++i) {
        const zoza::Json& point = points[i];
        const bool vibrato = point.is_object() && point.value(doc::bendPoint::vibrato, false);
        painter.setBrush(colours.brush(vibrato ? QPalette::Highlight : QPalette::Base));
        painter.drawEllipse(QRectF(centres[i].x() - 4, centres[i].y() - 4, 8, 8));
    }
}

void BendCurvePreview::mousePressEvent(QMouseEvent* event)
{
    const double t = width() - 58;
    const double h = height() - 58;
    const QPointF at = event->position();
    const QRectF plot(plotLeft, plotTop, t, h);
    const bool inside = at.x() >= plot.left() && at.x() <= plot.right() && at.y() >= plot.top()
                        && at.y() <= plot.bottom();
    // A press in the margins is dropped rather than clamped to the nearest edge.
    if (!inside || !pointClicked)
        return;
    const int span = maximum() - minimum();
    // Inverts xOf and snaps to a whole position: with a 300 px plot, x = 130 gives 88 * 12 / 300 =
    // 3.52, so position 4.
    const int position = std::clamp(roundAway((at.x() - plotLeft) * 12 / t), 0, 12);
    int value = std::clamp(roundAway((height() - 46 - at.y()) * span / h + minimum()), minimum(), maximum());
    // Tremolo values snap to even numbers, half a step: 5 becomes 6 and -5 becomes -6.
    if (tremoloBar)
        value = std::clamp(2 * roundAway(value / 2.0), -24, 24);
    pointClicked(position, value, event->button() == Qt::RightButton);
}

BendPresetButton::BendPresetButton(int preset)
    : preset(preset)
{
}

BendPresetButton::~BendPresetButton() = default;

void BendPresetButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style draws only the frame and state; the label is drawn at the end of this method, to
    // the right of the glyph.
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

    QList<QPointF> shape;
    // Shapes use a unit square with y = 1 at the top. Preset numbers without their own case get a
    // plain rising line.
    switch (preset) {
    case 1: shape = {{0, 0}, {0.5, 1}, {1, 1}}; break;
    case 2:
    case 9: shape = {{0, 0}, {0.5, 1}, {1, 0}}; break;
    case 3: shape = {{0, 0}, {0.33, 1}, {0.66, 0}, {1, 1}}; break;
    case 4: shape = {{0, 1}, {1, 1}}; break;
    case 5:
    case 7:
    case 10: shape = {{0, 1}, {1, 0}}; break;
    case 6: shape = {{0, 1}, {0.5, 0}, {1, 1}}; break;
    case 8: shape = {{0, 0}, {0.25, 0}, {1, 1}}; break;
    case 11: shape = {{0, 1}, {0.25, 1}, {1, 0}}; break;
    default: shape = {{0, 0}, {1, 1}}; break;
    }
    const double H = height();
    QList<QPointF> glyph;
    // Maps the unit square to x 9..36 and 6 px either side of the middle: at a height of 29, y = 0
    // lies at 20.5 and y = 1 at 8.5.
    for (const QPointF& point : shape)
        glyph << QPointF(9 + 27 * point.x(), H / 2 + 6 - 12 * point.y());
    // Both shapes start at the raised level; the extra point at the base adds a vertical stroke up
    // to it.
    if (preset == 4 || preset == 5)
        glyph.prepend(QPointF(9, H / 2 + 6));
    // Numbers below 6 are string bends, the rest tremolo bar moves, and each family has its own
    // line style.
    if (preset < 6)
        zoza::drawBendCurve(&painter, glyph, zoza::notationFontFamily(), 3.5);
    else
        zoza::drawTremoloBarLine(&painter, glyph);

    painter.setPen(ink);
    painter.drawText(QRect(44, 0, width() - 49, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
