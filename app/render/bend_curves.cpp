/*
 * Draws bends and tremolo bar movements segment by segment between consecutive points, and puts
 * bend amounts into words. Both drawing functions use levelY to pick the dotted segments, and both
 * save and restore the painter around their pen changes.
 */
#include "bend_curves.h"

#include "drawing_recorder.h"

#include "glyph_paths.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zoza {

bool levelY(double a, double b)
{
    // The offset keeps the relative tolerance usable near zero: 0 and 1e-10 give 100 <= 1000 and
    // count as level, while 0 and 1e-8 give 10000 and do not.
    a += 1000;
    b += 1000;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

void drawBendCurve(QPainter* painter, const QList<QPointF>& points, const QString& family, double arrowSize)
{
    if (points.size() < 2)
        return;
    painter->save();
    QPen pen = painter->pen();
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    QPen dotted = pen;
    dotted.setStyle(Qt::DotLine);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF p0 = points[i - 1];
        const QPointF p1 = points[i];
        if (levelY(p0.y(), p1.y())) {
            painter->setPen(dotted);
            paint::drawLine(painter, p0, p1);
            // The next curve is drawn with the painter's current pen, so the solid one has to be
            // back.
            painter->setPen(pen);
            continue;
        }
        QPainterPath curve(p0);
        // Both control points lie at the start's height, the second straight above or below the
        // end, so the curve leaves level and arrives vertically. From (0, 0) to (10, -20) they are
        // (5, 0) and (10, 0).
        curve.cubicTo(QPointF((p0.x() + p1.x()) / 2, p0.y()), QPointF(p1.x(), p0.y()), p1);
        painter->setBrush(Qt::NoBrush);
        paint::drawPath(painter, curve);

        const bool rising = p1.y() < p0.y();
        QPainterPath arrow = glyphPath(family, QString(QChar(rising ? 63 : 64)), 24);
        QRectF box = arrow.boundingRect();
        // A glyph without an outline would make the scale divide by zero; the curve then stays
        // without an arrow.
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        const double factor = arrowSize / box.height();
        arrow = QTransform::fromScale(factor, factor).map(arrow);
        box = arrow.boundingRect();
        // The arrow lies within the segment's height: its top edge meets the end of a rise, its
        // bottom edge the end of a fall.
        arrow.translate(p1.x() - box.center().x(), rising ? p1.y() - box.top() : p1.y() - box.bottom());
        paint::fillPath(painter, arrow, QBrush(pen.color(), Qt::SolidPattern));
    }
    painter->restore();
}

void drawTremoloBarLine(QPainter* painter, const QList<QPointF>& points)
{
    if (points.size() < 2)
        return;
    painter->save();
    QPen pen = painter->pen();
    pen.setCapStyle(Qt::FlatCap);
    QPen dotted = pen;
    dotted.setStyle(Qt::DotLine);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const bool level = levelY(points[i - 1].y(), points[i].y());
        if (level && i == points.size() - 1)
            break;
        painter->setPen(level ? dotted : pen);
        paint::drawLine(painter, points[i - 1], points[i]);
    }
    painter->restore();
}

QString bendAmountText(int quarterTones, bool allowFull)
{
    if (quarterTones == 0)
        return QStringLiteral("0");
    const int m = std::abs(quarterTones);
    if (m == 4 && allowFull)
        return QStringLiteral("full");
    static const char* const fractions[] = {"", "1/4", "1/2", "3/4"};
    const int whole = m / 4;
    // Example: -5 gives whole 1 and rest 1, hence "1 1/4" with the minus sign in front.
    const int rest = m % 4;
    QString text;
    if (whole != 0)
        text = QString::number(whole);
    if (rest != 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QLatin1String(fractions[rest]);
    }
    if (quarterTones < 0)
        text.prepend(QChar(0x2212));
    return text;
}

} // namespace zoza
