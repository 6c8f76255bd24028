// Painting of the piano roll's note grid, layer by layer, from the canvas's
// caches only: rows, grid, background notes, notes with string numbers and
// effect icons, gesture previews, cursor, rubber band, markers for notes
// scrolled out of view, the area after the score and the playhead.

#include "piano_roll_canvas.h"
#include "internal/piano_roll_colors.h"

#include "compiled_score.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using zoza::pianoRollView::mixColors;

namespace {

// schemeFor fills these by position, so a field added or moved here needs the same change in both
// of its lists.
struct Scheme {
    QColor background, row, scaleRow, eLine, rowLine, barLine, quarterLine, gridLine;
    QColor newOutline, dragOutline, cursorFill, cursorOutline, bandFill, bandOutline;
    QColor afterScore, endLine, playhead;
};

Scheme schemeFor(const QPalette& palette)
{
    // Lightness runs from 0 to 255, and 127 still counts as dark. Only the light scheme takes its
    // background from the palette.
    const bool dark = palette.color(QPalette::Window).lightness() <= 127;
    if (dark)
        return {QColor(0x1b1e24), QColor(0x1b212a), QColor(0x232830), QColor(0x747c89), QColor(0x353c46),
                QColor(0x7d8697), QColor(0x56606e), QColor(0x343b45), QColor(0xdbe6f8), QColor(0xffda80),
                QColor(251, 208, 71, 78), QColor(0xfcd244), QColor(52, 119, 234, 56), QColor(0x5ba1ff),
                QColor(0x16191d), QColor(0x97a1b2), QColor(0x4de771)};
    return {palette.color(QPalette::Base), QColor(0xfafbfd), QColor(0xf6f8fc), QColor(0x9fabb9), QColor(0xd4dbe4),
            QColor(0x7c8b9e), QColor(0xb3bfce), QColor(0xdce2ea), QColor(0x202d43), QColor(0xb6721d),
            QColor(244, 193, 55, 105), QColor(0xc9910e), QColor(52, 119, 234, 42), QColor(0x306bc6),
            QColor(0xe6e9ee), QColor(0x717d8f), QColor(0x1e8b4b)};
}

// Despite the name the style can vary: the drag previews and the rubber band pass a dashed one.
QPen solidPen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The string numbers of the notes with their widths, made once per paint.
struct StringLabel {
    QString text;
    double width = 0;
};
// Keeps a reference to the metrics, which must outlive it; paintEvent declares both in one block,
// metrics first.
struct StringLabels {
    const QFontMetricsF& metrics;
    std::vector<StringLabel> known;

    explicit StringLabels(const QFontMetricsF& m) : metrics(m) {}
    // The returned reference holds until a call with a higher string number, which may move the
    // vector's contents. The painter is done with one label before asking for the next.
    const StringLabel& of(int string)
    {
        const std::size_t index = std::size_t(std::max(string, 0));
        if (known.size() <= index)
            known.resize(index + 1);
        StringLabel& label = known[index];
        // Empty text marks a slot not yet filled, as a number's text has at least one character.
        if (label.text.isEmpty()) {
            label.text = QString::number(string);
            label.width = metrics.horizontalAdvance(label.text);
        }
        return label;
    }
};

// Expects a pitch class from 0 for C to 11 for B, not a full pitch: 61 has to come in as 1.
bool isBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

} // namespace

namespace zoza::pianoRollView {

// Moves each channel towards target by percent, held to 0 to 100: from 100 towards 200 at 25 gives
// 125. Alpha isn't carried over, so the result is opaque.
QColor mixColors(const QColor& base, const QColor& target, int percent)
{
    const double p = std::clamp(percent, 0, 100) / 100.0;
    auto mix = [p](int a, int b) { return int(std::lround(a + (b - a) * p)); };
    return QColor(mix(base.red(), target.red()), mix(base.green(), target.green()), mix(base.blue(), target.blue()));
}

} // namespace zoza::pianoRollView

// Draws back to front, so a later layer covers the earlier ones, and uses the exposed rectangle to
// skip rows, lines and notes out of reach. The previews read the fields that the mouse handlers
// set.
void PianoRollCanvas::paintEvent(QPaintEvent* event)
{
    const QRect exposed = event->rect();
    const Scheme c = schemeFor(palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(exposed, c.background);
    const zoza::Track* t = currentTrack();
    // Only the background is drawn then. The code below calls back() on both lists and relies on
    // this test.
    if (!t || barX.empty() || t->bars.empty())
        return;

    const double pixelsPerTick = scale();
    const int w = width();
    const int h = height();
    const double left = exposed.left();
    // QRect's right() is the last pixel inside: for x 0 and width 100 it is 99, and the added 1
    // gives the edge at 100.
    const double right = exposed.right() + 1;

    // Pitch rows.
    {
        // Turns the exposed y range into pitches, which fall as y grows, with a spare row on each
        // side. With highestPitch 100, rows 10 high and y 50 to 99 exposed, this gives 89 to 96,
        // around the visible 91 to 95.
        const int low = std::clamp(highestPitch - int((exposed.bottom() + 1) / rowHeight) - 1, lowestPitch,
                                   highestPitch);
        const int high = std::clamp(highestPitch - int(exposed.top() / rowHeight) + 1, lowestPitch, highestPitch);
        for (int pitch = low; pitch <= high; ++pitch) {
            const int pc = pitch % 12;
            QColor fill;
            // Bit n of scaleMask stands for pitch class n, so bit 4 tints pitch 64. With a zero
            // mask the black keys are tinted instead.
            if (scaleMask != 0)
                fill = (scaleMask >> pc) & 1 ? mixColors(c.scaleRow, scaleStripeColor, scaleStripeOpacity) : c.scaleRow;
            else
                fill = isBlackKey(pc) ? mixColors(c.row, keyStripeColor, keyStripeOpacity) : c.row;
            const double y = (highestPitch - pitch) * rowHeight;
            p.fillRect(QRectF(left, y, right - left, rowHeight), fill);
            // Pitch class 4 is E. The line runs along the top of the row, so the stronger one
            // marks the border between E and F.
            p.setPen(pc == 4 ? solidPen(c.eLine, 1.5) : solidPen(c.rowLine, 1));
            p.drawLine(QPointF(left, y), QPointF(right, y));
        }
    }

    // Bar, quarter-note and grid lines; the grid restarts at every bar line.
    {
        const QPen barPen = solidPen(c.barLine, 2);
        const QPen quarterPen = solidPen(c.quarterLine, 1);
        const QPen gridPen = solidPen(c.gridLine, 1);
        // At least 1, because it is a divisor and the step of the loop below.
        const qint64 g = std::max(gridTicks, 1);
        // Finds the last bar starting at or before the left edge: with bars at 0, 200 and 400 and
        // left - 2 at 248, the search stops at 400 and b becomes 1.
        auto it = std::upper_bound(barX.begin(), barX.end(), left - 2);
        int b = it == barX.begin() ? 0 : int(it - barX.begin()) - 1;
        for (; b < int(barX.size()) && b < int(t->bars.size()) && barX[std::size_t(b)] <= right + 2; ++b) {
            const double bx = barX[std::size_t(b)];
            const qint64 length = t->bars[std::size_t(b)].length;
            // Counted from the bar's start and moved to the first grid line in view: for a bar at
            // 200, left - 2 at 248, 0.1 pixels per tick and a grid of 240, the gap is 480 ticks,
            // so o starts at 480.
            qint64 o = 0;
            if (bx < left - 2)
                o = qint64(std::ceil((left - 2 - bx) / pixelsPerTick / double(g))) * g;
            for (; o < length; o += g) {
                const double x = bx + o * pixelsPerTick;
                if (x < left - 2)
                    continue;
                if (x > right + 2)
                    break;
                // A quarter is 960 ticks: on a grid of 240, offset 0 gets the bar pen, 960 the
                // quarter pen, and 240, 480 and 720 the grid pen.
                p.setPen(o == 0 ? barPen : (o % 960 == 0 ? quarterPen : gridPen));
                p.drawLine(QPointF(x, 0), QPointF(x, h));
            }
        }
    }

    // Other tracks' notes, faintly.
    if (showOtherTracks && !backgroundNotes.empty()) {
        // Saving and restoring keeps the reduced opacity away from the layers that follow.
        p.save();
        p.setOpacity(otherTrackOpacity);
        p.setPen(solidPen(Qt::black, 1));
        int brushTrack = -1;
        // Skips whole blocks by bounding box, so backgroundBlockBounds has to match the order of
        // backgroundNotes.
        for (std::size_t block = 0; block < backgroundBlockBounds.size(); ++block) {
            if (!backgroundBlockBounds[block].intersects(exposed))
                continue;
            const std::size_t end = std::min(backgroundNotes.size(), (block + 1) * blockSize);
            for (std::size_t i = block * blockSize; i < end; ++i) {
                const PianoRollBackgroundNote& note = backgroundNotes[i];
                if (!note.rect.intersects(exposed))
                    continue;
                if (note.track != brushTrack) {
                    brushTrack = note.track;
                    p.setBrush(trackColor(note.track));
                }
                p.drawRoundedRect(note.rect, 2, 2, Qt::AbsoluteSize);
            }
        }
        p.restore();
    }

    // The shown track's notes.
    const QColor col = trackColor(track);
    {
        const QFont previousFont = p.font();
        QFont noteFont = previousFont;
        // pointSizeF is -1 for a font sized in pixels; 10 points are used then.
        const double basePoints = noteFont.pointSizeF() > 0 ? noteFont.pointSizeF() : 10.0;
        // 9 points at a zoom of 0.5 would be 4.5 and are raised to 5.
        noteFont.setPointSizeF(std::max(basePoints * verticalZoom, 5.0));
        p.setFont(noteFont);
        const QFontMetricsF metrics(noteFont);
        StringLabels labels(metrics);
        const double inset = std::max(verticalZoom * 3, 2.0);
        const int iconSize = std::max(int(std::lround(verticalZoom * 12)), 5);
        const int iconGap = std::max(int(std::lround(verticalZoom)), 1);
        const QColor inverted(255 - col.red(), 255 - col.green(), 255 - col.blue());
        auto textColorOn = [](const QColor& fill) {
            // Green weighs most and blue least: pure yellow comes to about 237 and gets dark text,
            // pure blue to about 18 and gets white.
            const double luminance = 0.2126 * fill.red() + 0.7152 * fill.green() + 0.0722 * fill.blue();
            return luminance >= 145 ? QColor(0x14161c) : QColor(Qt::white);
        };
        const QColor plainText = textColorOn(col);
        const QColor selectedText = textColorOn(inverted);
        const QPen plainPen = solidPen(Qt::black, 1);
        const QPen selectedPen = solidPen(Qt::white, 1);
        for (std::size_t block = 0; block < itemBlockBounds.size(); ++block) {
            if (!itemBlockBounds[block].intersects(exposed))
                continue;
            const std::size_t end = std::min(items.size(), (block + 1) * blockSize);
            for (std::size_t i = block * blockSize; i < end; ++i) {
                const PianoRollNoteItem& item = items[i];
                if (!item.rect.intersects(exposed))
                    continue;
                const bool selected = selection.contains(itemKey(item));
                p.setPen(selected ? selectedPen : plainPen);
                p.setBrush(selected ? inverted : col);
                p.drawRoundedRect(item.rect, 2, 2, Qt::AbsoluteSize);
                const QRectF r = item.rect;
                const StringLabel& label = labels.of(item.string);
                // The text is clipped to its box: a note too narrow for any of it shows none.
                const QRectF textBox(r.x() + inset, r.y(), r.width() - 1 - inset, r.height());
                if (textBox.width() > 0) {
                    p.setPen(selected ? selectedText : plainText);
                    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, label.text);
                }
                // Icons start after the number's full width, even where the text box has cut the
                // number short.
                double x = r.x() + inset + label.width + inset;
                for (const QString& id : item.effects) {
                    // The first icon that doesn't fit ends the row. In a note at 100 that is 40
                    // wide, with icons of 12 and a gap of 1, one at 120 ends at 132 and fits; the
                    // next would end at 145, past 139.
                    if (x + iconSize > r.x() + r.width() - 1)
                        break;
                    if (actionIcon) {
                        const QIcon icon = actionIcon(id);
                        if (!icon.isNull())
                            icon.paint(&p,
                                       QRect(int(std::lround(x)),
                                             int(std::lround(r.y() + r.height() / 2 - iconSize / 2.0)), iconSize,
                                             iconSize),
                                       Qt::AlignCenter, QIcon::Normal, QIcon::Off);
                    }
                    // Moves on even if no icon was drawn, so an effect without one leaves its
                    // place empty.
                    x += iconSize + iconGap;
                }
            }
        }
        p.setFont(previousFont);
    }

    // A band drawn with the right button also sets dragging and may have a pressed note. Asking
    // for the left button keeps the move preview from showing during it.
    const bool leftDown = QGuiApplication::mouseButtons() & Qt::LeftButton;

    // New-note preview.
    if (creating && previewPlaceable && leftDown) {
        p.setPen(solidPen(c.newOutline, 1.2));
        p.setBrush(col);
        // One grid step, the length a click without a drag gives; the dashed box below shows the
        // length the drag would give.
        p.drawRoundedRect(noteRect(pressPitch, pressTick, gridTicks), 2, 2, Qt::AbsoluteSize);
        if (dragging) {
            p.setPen(solidPen(c.dragOutline, 2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            const qint64 length = std::max<qint64>(endTickAtX(mousePos.x(), pressTick) - pressTick, 1);
            p.drawRoundedRect(noteRect(pressPitch, pressTick, int(length)), 2, 2, Qt::AbsoluteSize);
        }
    }

    // Drag preview.
    if (dragging && pressedItem >= 0 && pressedItem < int(items.size()) && !(resizing && !previewPlaceable)
        && leftDown) {
        // A resize that can't be placed draws nothing. A move is drawn untested, and leftRelease
        // decides whether to refuse it.
        const PianoRollNoteItem& pressed = items[std::size_t(pressedItem)];
        p.setPen(solidPen(c.dragOutline, 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        const qint64 delta = std::llround((mousePos.x() - pressPos.x()) / pixelsPerTick);
        if (resizing) {
            const qint64 end = endTickAtX(tickToX(pressed.start + delta + pressed.length), pressed.start);
            // At least one tick, so the box keeps some length when the end is dragged back to the
            // start.
            p.drawRoundedRect(noteRect(pressed.pitch, pressed.start, int(std::max<qint64>(end - pressed.start, 1))),
                              2, 2, Qt::AbsoluteSize);
        } else if (selection.size() > 1) {
            // The shift comes from the pressed note alone, as in leftRelease, so the group keeps
            // its shape.
            const qint64 tickDelta = snapTick(pressed.start + delta) - pressed.start;
            const int pitchDelta = pitchAtY(mousePos.y()) - pitchAtY(pressPos.y());
            for (const PianoRollNoteItem& item : items)
                if (selection.contains(itemKey(item)))
                    p.drawRoundedRect(noteRect(item.pitch + pitchDelta, item.start + tickDelta, item.length), 2, 2,
                                      Qt::AbsoluteSize);
        } else {
            p.drawRoundedRect(noteRect(pitchAtY(mousePos.y()), snapTick(pressed.start + delta),
                                       std::max(pressed.length, 1)),
                              2, 2, Qt::AbsoluteSize);
        }
    }

    // Cursor.
    if (cursorTick >= 0) {
        const QRectF r = focusRect();
        p.fillRect(r, c.cursorFill);
        p.setPen(solidPen(c.cursorOutline, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half a pixel in on each side, so the outline is centred on the box's border pixels.
        p.drawRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1));
    }

    // Rubber band.
    if (rubberBanding) {
        p.fillRect(bandRect, c.bandFill);
        p.setPen(solidPen(c.bandOutline, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bandRect);
    }

    const double endX = barX.back() + t->bars.back().length * pixelsPerTick;

    // Markers for note starts above or below the viewport.
    if (visibleHeight > 0) {
        const double top = visibleTop;
        const double bottom = double(visibleTop) + visibleHeight;
        // (track, tick, below)
        std::set<std::tuple<int, int, bool>> markers;
        // Needs onsetIndex ordered by x; each entry pairs an x with an index into onsets. The loop
        // can then stop at the first entry beyond the right side.
        auto from = std::lower_bound(onsetIndex.begin(), onsetIndex.end(), left - 5,
                                     [](const auto& entry, double x) { return entry.first < x; });
        for (auto it = from; it != onsetIndex.end() && it->first <= right + 5; ++it) {
            const PianoRollOnset& onset = onsets[std::size_t(it->second)];
            // excludedTracks applies to the other tracks only; the shown track gets its markers
            // regardless.
            if (onset.track != track && (!showOtherTracks || excludedTracks.count(onset.track)))
                continue;
            // The middle of the pitch's row: with highestPitch 100 and rows 10 high, pitch 98 has
            // it at 25. A note counts as hidden once this point is out of view, even if part of
            // its row still shows.
            const double centre = (highestPitch - onset.pitch + 0.5) * rowHeight;
            bool below;
            if (top > centre)
                below = false;
            else if (bottom <= centre)
                below = true;
            else
                continue;
            if (it->first - 7 >= endX)
                continue;
            // The set drops duplicates, so a chord wholly above the view gives one triangle. Its
            // order by track keeps brush changes few.
            markers.emplace(onset.track, onset.tick, below);
        }
        if (!markers.empty()) {
            p.setPen(Qt::NoPen);
            p.setRenderHint(QPainter::Antialiasing, true);
            auto drawMarkers = [&](bool current) {
                int brushTrack = -1;
                for (const auto& [markerTrack, tick, below] : markers) {
                    if ((markerTrack == track) != current)
                        continue;
                    if (markerTrack != brushTrack) {
                        brushTrack = markerTrack;
                        p.setBrush(trackColor(markerTrack));
                    }
                    const double x = tickToX(tick) + 7;
                    QPolygonF triangle;
                    if (below)
                        triangle << QPointF(x, bottom - 3) << QPointF(x - 4, bottom - 10) << QPointF(x + 4, bottom - 10);
                    else
                        triangle << QPointF(x, top + 3) << QPointF(x - 4, top + 10) << QPointF(x + 4, top + 10);
                    p.drawPolygon(triangle, Qt::OddEvenFill);
                }
            };
            // Other tracks go first and fainter, so the shown track's triangles lie on top of
            // them.
            p.setOpacity(otherTrackOpacity);
            drawMarkers(false);
            p.setOpacity(1);
            drawMarkers(true);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    }

    // After the end of the score.
    if (endX < w)
        p.fillRect(QRectF(endX, 0, w - endX, h), c.afterScore);
    // Drawn after the notes, like the fill beyond it, so the part of a note that reaches past the
    // last bar is covered.
    p.setPen(solidPen(c.endLine, 2));
    p.drawLine(QPointF(endX, 0), QPointF(endX, h));

    // Playhead.
    if (playheadTick >= 0) {
        const double x = tickToX(playheadTick);
        p.setPen(solidPen(c.playhead, 2));
        p.drawLine(QPointF(x, 0), QPointF(x, h));
        p.setPen(Qt::NoPen);
        p.setBrush(c.playhead);
        QPolygonF head;
        // Points down from the canvas's top edge, 10 pixels wide and 9 high. Being painted last,
        // the playhead lies over the other layers.
        head << QPointF(x - 5, 0) << QPointF(x + 5, 0) << QPointF(x, 9);
        p.drawPolygon(head);
    }
}
