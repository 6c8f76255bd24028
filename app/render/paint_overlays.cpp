// What the score view draws over the notation on screen only: the range
// selection, the two cursor boxes, the loop-range brackets, the playhead and
// the line-break marks of bars; and the message shown without a score. None
// of it reaches a printed or exported page.

#include "score_page.h"

#include "notation_text.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

using namespace zoza;

namespace {

// A default QRectF has zero width and height, so an unset rectangle counts as absent here.
// Negative or one-sided sizes are rejected as well.
bool present(const QRectF& rect)
{
    return rect.width() > 0 && rect.height() > 0;
}

// The square cap runs half the pen width past each end, so separately drawn strokes that meet at a
// corner, as in the loop brackets, leave no notch.
QPen outlinePen(const QColor& color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void drawBox(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& outline)
{
    painter->setBrush(fill);
    painter->setPen(outlinePen(outline, 1));
    painter->drawRect(rect);
    // Only the brush is reset; the outline pen stays set on the painter, so later drawing has to
    // choose its own pen.
    painter->setBrush(Qt::NoBrush);
}

// The two line-break icons, loaded on first use and kept for the process.
const QPixmap& lineBreakIcon(LineBreak kind)
{
    // Both files are read on the first call, whichever kind is asked for. A failed load stays a
    // null pixmap for the whole process, which paintLineBreakMark tests before drawing.
    static const QPixmap force(renderAssetsFolder() + QStringLiteral("icons/Bar_ForceBreakLine.png"));
    static const QPixmap prevent(renderAssetsFolder() + QStringLiteral("icons/Bar_PreventBreakLine.png"));
    return kind == LineBreak::Break ? force : prevent;
}

} // namespace

void ScorePage::paintEmptyScore(QPainter* painter, const QRectF&)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    painter->setFont(font);
    painter->setPen(textColor);
    // The point is the left end of the text baseline, not the top of the text.
    painter->drawText(QPointF(350, 100), QStringLiteral("Open a Zororo Pro score"));
}

void ScorePage::paintOverlays(QPainter* painter, const QRectF&)
{
    if (offscreen)
        return;
    // A negative playhead tick means playback is stopped. From tick 0 on, the selection and both
    // cursor boxes are left out, while loop brackets and playhead are still considered.
    const bool stopped = playheadTick < 0;

    if (stopped && selectionActive && score) {
        for (const QRectF& rect : selectionRects(selectionAnchor, selectionEnd, selectWholeBars))
            drawBox(painter, rect, QColor(130, 200, 255, 45), QColor(115, 185, 240));
    }

    if (stopped) {
        QRectF secondary;
        // The two boxes swap roles: with the cursor on the staff the note box is the main one and
        // cursorRect() the grey one, otherwise the reverse.
        if (!cursorOnStaff) {
            secondary = cursorNoteRect();
        } else if (!selectionActive && cursorPitchValid && showTablature && score && !score->tracks.empty()) {
            // On the staff, the grey box appears only if the beat under the cursor has a note on
            // the cursor's string. A missing bar or beat leaves this false.
            bool noteOnString = false;
            if (const Bar* bar = cursorBarOfTrack())
                if (const Beat* beat = cursorBeatOf(*bar))
                    for (const Note& note : beat->notes)
                        noteOnString = noteOnString || note.string == cursorString;
            if (noteOnString)
                secondary = cursorRect();
        }
        if (present(secondary))
            drawBox(painter, secondary, QColor(105, 105, 105, 105), QColor(85, 85, 85));
        // A range selection hides the main box, but the grey note box of a cursor off the staff is
        // still drawn.
        if (!selectionActive) {
            const QRectF main = cursorOnStaff ? cursorNoteRect() : cursorRect();
            if (present(main))
                drawBox(painter, main, QColor(255, 235, 0, 45), QColor(230, 195, 0));
        }
    }

    if (loopRange.start >= 0 && loopRange.start < loopRange.end)
        paintLoopBrackets(painter);

    const QRectF playhead = playheadRect();
    if (present(playhead)) {
        QPen pen = outlinePen(playheadColor, playheadThickness);
        // A cosmetic pen keeps its width in device pixels, so zooming does not thicken the
        // playhead.
        pen.setCosmetic(true);
        painter->setPen(pen);
        const double x = playhead.center().x();
        painter->drawLine(QPointF(x, playhead.top()), QPointF(x, playhead.bottom()));
    }
}

void ScorePage::paintLoopBrackets(QPainter* painter)
{
    if (!score || currentTrack < 0 || size_t(currentTrack) >= score->tracks.size())
        return;
    // Red is used only on bright, nearly grey paper: white has saturation 0 and value 255 and gets
    // red, while dark or tinted paper gets the text colour.
    const QColor color =
        paperColor.hsvSaturation() < 31 && paperColor.value() >= 200 ? QColor(Qt::red) : textColor;
    // The end tick is exclusive. With start 960, end 1920 and a last tick below 960, this gives
    // 1919, which still lies in the loop's final bar; 1920 would already belong to the next.
    const qint64 last = loopRange.last < loopRange.start ? loopRange.end - 1 : loopRange.last;

    const std::vector<Bar>& bars = score->tracks[size_t(currentTrack)].bars;
    auto barOf = [&](qint64 tick) {
        for (size_t b = 0; b < bars.size(); ++b)
            if (tick >= bars[b].start && tick < qint64(bars[b].start) + bars[b].length)
                return int(b);
        return -1;
    };
    const int firstBar = barOf(loopRange.start);
    const int lastBar = barOf(last);
    // One test covers both failed lookups: if only the last bar is missing, its -1 is below any
    // valid first bar.
    if (firstBar < 0 || lastBar < firstBar)
        return;
    const QList<QRectF> rects =
        selectionRects(BarTick{firstBar, loopRange.start}, BarTick{lastBar, last}, loopRange.wholeBars);
    if (rects.isEmpty())
        return;

    constexpr double tick = 9;
    painter->save();
    painter->setPen(outlinePen(color, 1.5));
    painter->setBrush(Qt::NoBrush);
    // The opening bracket takes the first rectangle and the closing one the last, so a loop that
    // yields a single rectangle gets both. The ticks point inward.
    const QRectF& open = rects.front();
    painter->drawLine(open.topLeft(), open.bottomLeft());
    painter->drawLine(open.topLeft(), open.topLeft() + QPointF(tick, 0));
    painter->drawLine(open.bottomLeft(), open.bottomLeft() + QPointF(tick, 0));
    const QRectF& close = rects.back();
    painter->drawLine(close.topRight(), close.bottomRight());
    painter->drawLine(close.topRight(), close.topRight() - QPointF(tick, 0));
    painter->drawLine(close.bottomRight(), close.bottomRight() - QPointF(tick, 0));
    painter->restore();
}

void ScorePage::paintLineBreakMark(QPainter* painter, int system, const BarLayout& layout)
{
    // Casting a negative system to size_t makes it huge, so the single comparison rejects it too.
    if (offscreen || !score || size_t(system) >= systems.size())
        return;
    const int t = trackOfSystem(size_t(system));
    if (t < 0 || size_t(t) >= score->tracks.size())
        return;
    const std::vector<Bar>& bars = score->tracks[size_t(t)].bars;
    if (layout.bar < 0 || size_t(layout.bar) >= bars.size())
        return;
    const LineBreak kind = bars[size_t(layout.bar)].lineBreak;
    // lineBreakIcon answers every kind but Break with the prevent icon, so bars without a mark
    // must be turned away first.
    if (kind != LineBreak::Break && kind != LineBreak::NoBreak)
        return;
    const QPixmap& icon = lineBreakIcon(kind);
    if (icon.isNull())
        return;
    const double right = systemLeft + layout.x + layout.width;
    const double staffTop = systems[size_t(system)].staffTop;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The 12 by 12 icon ends 4 units left of the bar's right edge and 4 above the staff: right 300
    // and staffTop 200 give x 284 to 296 and y 184 to 196.
    painter->drawPixmap(QRectF(right - 16, staffTop - 16, 12, 12), icon, QRectF(icon.rect()));
    painter->restore();
}
