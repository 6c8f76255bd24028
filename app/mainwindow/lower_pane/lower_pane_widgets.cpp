/*
 * Draws and handles input for a two-strip column header, a grid of tracks by bars, and a splitter
 * handle that can be dragged only by its central grip. The grid paints from a cache of one flag
 * per bar and one colour per track. setContent fills that cache and refreshCell updates single
 * flags, so a score edited in place shows its old state until one of them runs. The grid also
 * keeps the score pointer and reads through it for tool tips, so the score must stay alive until
 * setContent replaces it. User actions leave through optional callbacks, which are tested before
 * they are called.
 */
#include "score_pane_splitter.h"
#include "track_overview.h"

#include "compiled_score.h"
#include "shown_text.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

MarkerHeader::~MarkerHeader() = default;

namespace {

// Only a beat with Normal status and at least one note counts, so a bar without beats, or with
// nothing but rests, gives false.
bool hasNotes(const zoza::Bar& bar)
{
    return std::any_of(bar.beats.begin(), bar.beats.end(), [](const zoza::Beat& beat) {
        return beat.status == zoza::BeatStatus::Normal && !beat.notes.empty();
    });
}

// The header's font scaled for one of its strips.
QFont stripFont(QFont font, double factor, bool bold)
{
    // A font sized in pixels reports a point size of -1, so it has to be scaled in pixels instead.
    // The result is held at 1 or more because Qt rejects a pixel size of 0. For example, 12 px at
    // factor 0.92 is 11.04 and becomes 11.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    font.setBold(bold);
    return font;
}

} // namespace

// The width stays the base class's; the height is the sum of the marker strip on top and the
// number strip below it, the same split that painting and hit testing use.
QSize MarkerHeader::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), markerHeight + numberHeight);
}

// Consumes the double click only inside the marker strip, over a real section and with a callback
// set. Past the last section logicalIndexAt gives -1, and that case, like a click on the numbers,
// goes to the base class.
void MarkerHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int section = logicalIndexAt(at.x());
    if (at.y() < markerHeight && section >= 0 && markerDoubleClicked) {
        markerDoubleClicked(section);
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// The base class paints first and calls paintSection for the numbers; the marker strip is then
// filled over the top part. A marker height of 0 leaves a plain number header.
void MarkerHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    if (markerHeight == 0)
        return;
    QPainter painter(viewport());
    const int width = viewport()->width();
    painter.setClipRect(QRect(0, 0, width, markerHeight));
    painter.fillRect(QRect(0, 0, width, markerHeight), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = stripFont(this->font(), 0.92, true);
    const double h = markerHeight;
    for (qsizetype k = 0; k < markers.size(); ++k) {
        const int x = sectionViewportPosition(markers[k].bar);
        // A marker's stretch ends where the next one starts, and the last one runs to the viewport
        // edge. This relies on the markers being sorted by bar.
        const int next = k + 1 < markers.size() ? sectionViewportPosition(markers[k + 1].bar) : width;
        // Skips a marker whose whole stretch has scrolled off to the left, or that starts beyond
        // the right edge. One that is partly scrolled off is still drawn.
        if (next <= 0 || x > width)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(markers[k].color);
        const QPointF flag[] = {{double(x), h / 2 - 4.5}, {x + 11.0, h / 2 + 1.5}, {double(x), h / 2 + 7.5}};
        painter.drawPolygon(flag, 3);
        painter.setFont(font);
        painter.setPen(markers[k].color);
        // The title starts 15 px after the marker's left edge, past the 11 px flag, and the other
        // 3 px keep it clear of the next flag. With the next marker 100 px away, 82 px are left
        // for text.
        const int room = std::max(0, next - x - 18);
        const QString title = QFontMetrics(font).elidedText(markers[k].title, Qt::ElideRight, room);
        painter.drawText(QRect(QPoint(x + 15, 2), QPoint(x + 15 + room, markerHeight - 1)), Qt::AlignLeft | Qt::AlignVCenter,
                         title);
    }
}

void MarkerHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    // A QRect built from two points includes both corners, hence the -1: a marker strip of 20 and
    // a number strip of 18 give rows 20 to 37.
    const QRect strip(QPoint(rect.left(), markerHeight), QPoint(rect.right(), markerHeight + numberHeight - 1));
    painter->fillRect(strip, palette().color(QPalette::Window));
    const QVariant text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole) : QVariant();
    painter->save();
    painter->setPen(palette().color(QPalette::WindowText));
    painter->setFont(stripFont(font(), 0.9, font().bold()));
    painter->drawText(strip, Qt::AlignCenter, text.toString());
    painter->restore();
}

TrackOverview::TrackOverview(QWidget* parent) : QTableWidget(parent) {}

TrackOverview::~TrackOverview() = default;

// Takes a snapshot of which bars hold notes and what colour each track has. A null score empties
// both, which leaves a grid without blocks.
void TrackOverview::setContent(const zoza::Score* shown, const std::function<QColor(int)>& colourOf)
{
    score = shown;
    barHasNotes.clear();
    rowColours.clear();
    if (score) {
        barHasNotes.resize(score->tracks.size());
        for (size_t t = 0; t < score->tracks.size(); ++t) {
            rowColours.append(colourOf(int(t)));
            const std::vector<zoza::Bar>& bars = score->tracks[t].bars;
            // Each row is as long as its own track's bar list, so rows can differ in length; this
            // is why readers check the column against that row and not against the table.
            barHasNotes[t].resize(bars.size());
            for (size_t b = 0; b < bars.size(); ++b)
                barHasNotes[t][b] = hasNotes(bars[b]) ? 1 : 0;
        }
    }
    viewport()->update();
}

// Updates one flag that setContent already made room for; a bar added since then is ignored. If
// the score no longer has the bar, the flag drops to 0. The negative tests come before the casts,
// since a negative int would turn into a huge size_t.
void TrackOverview::refreshCell(int row, int bar)
{
    if (row < 0 || size_t(row) >= barHasNotes.size() || bar < 0 || size_t(bar) >= barHasNotes[size_t(row)].size())
        return;
    bool flag = false;
    if (score && size_t(row) < score->tracks.size() && size_t(bar) < score->tracks[size_t(row)].bars.size())
        flag = hasNotes(score->tracks[size_t(row)].bars[size_t(bar)]);
    barHasNotes[size_t(row)][size_t(bar)] = flag ? 1 : 0;
    viewport()->update(visualRect(model()->index(row, bar)));
}

void TrackOverview::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    QPainter painter(viewport());
    // The clip follows the exact dirty region, while the area below is its bounding rectangle and
    // only decides which cells to visit.
    painter.setClipRegion(event->region());
    const QRect area = event->rect() & viewport()->rect();
    if (area.isEmpty())
        return;
    QHeaderView* columns = horizontalHeader();
    QHeaderView* rows = verticalHeader();
    const int lastColumn = columnCount() - 1;
    const int lastRow = rowCount() - 1;
    // logicalIndexAt also gives -1 past the last section, which would end the loops early, so such
    // a position maps to the last index. With 10 columns of 20 px scrolled by 50, the content ends
    // at 150, and a position of 180 yields column 9.
    const auto edge = [](QHeaderView* header, int at, int last) {
        const int index = header->logicalIndexAt(at);
        return index < 0 && at >= header->length() - header->offset() ? last : index;
    };
    const int firstCol = columns->logicalIndexAt(area.left());
    const int lastCol = edge(columns, area.right(), lastColumn);
    const int firstRow = rows->logicalIndexAt(area.top());
    const int endRow = edge(rows, area.bottom(), lastRow);
    if (firstRow < 0)
        return;

    const bool light = palette().color(QPalette::Window).lightness() > 127;
    const QColor currentRow = light ? QColor(216, 220, 224) : QColor(82, 85, 90);
    const auto gradientFor = [light](const QRect& cell) {
        QLinearGradient gradient(cell.topLeft(), cell.bottomRight());
        gradient.setColorAt(0, QColor(255, 255, 255, light ? 20 : 22));
        gradient.setColorAt(1, QColor(0, 0, 0, light ? 30 : 36));
        return gradient;
    };
    for (int row = firstRow; row <= endRow && row >= 0; ++row) {
        const QColor background = row == cursorRow                          ? currentRow
                                  : alternatingRowColors() && row % 2 == 1 ? palette().color(QPalette::AlternateBase)
                                                                           : palette().color(QPalette::Base);
        const int top = rows->sectionViewportPosition(row);
        const int height = rows->sectionSize(row);
        int right = 0;
        // firstCol is negative when the dirty area starts to the right of the last column. No cell
        // needs painting then, and right is set to the end of the columns so that only the filler
        // is drawn.
        if (firstCol >= 0) {
            for (int col = firstCol; col <= lastCol && col >= 0; ++col) {
                const QRect cell(columns->sectionViewportPosition(col), top, columns->sectionSize(col), height);
                right = cell.right() + 1;
                if (!cell.intersects(area))
                    continue;
                painter.fillRect(cell, background);
                const bool notes = size_t(row) < barHasNotes.size() && size_t(col) < barHasNotes[size_t(row)].size() &&
                                   barHasNotes[size_t(row)][size_t(col)];
                // The block is inset by 2 px on each side, so a cell needs at least 5 px both ways
                // to leave 1 px of colour.
                if (notes && cell.width() > 4 && cell.height() > 4)
                    painter.fillRect(cell.adjusted(2, 2, -2, -2), rowColours.value(row));
                painter.fillRect(cell, gradientFor(cell));
            }
        } else {
            right = columns->length() - columns->offset();
        }
        // Continues the row's background from the last column to the edge of the dirty area.
        if (right < area.right() + 1)
            painter.fillRect(QRect(QPoint(std::max(right, area.left()), top), QPoint(area.right(), top + height - 1)),
                             background);
    }

    // Difference with white inverts each colour channel, so the blocks stay visible under the
    // selection. It has to come after the cells are painted, and restore brings back normal
    // drawing for the position mark.
    if (selectionRow >= 0 && selectionRow < rowCount() && firstCol >= 0) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        for (int col = std::max(firstCol, selectionFirstBar); col <= std::min(lastCol, selectionLastBar); ++col)
            painter.fillRect(visualRect(model()->index(selectionRow, col)).adjusted(1, 1, -1, -1), Qt::white);
        painter.restore();
    }

    // The playback bar takes precedence over the cursor bar when it is set, but the mark stays on
    // the cursor's row in both cases.
    const int bar = playbackBar >= 0 ? playbackBar : cursorBar;
    if (cursorRow >= 0 && cursorRow < rowCount() && bar >= 0 && bar < columnCount()) {
        const QRect cell = visualRect(model()->index(cursorRow, bar));
        // The square is half the cell's shorter side but at least 5 px: a 20 by 16 cell gets 8.
        const int side = std::max(5, std::min(cell.width(), cell.height()) / 2);
        painter.fillRect(QRect(cell.center().x() - side / 2 + 1, cell.center().y() - side / 2 + 1, side, side), Qt::black);
    }
}

bool TrackOverview::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && score) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const int row = index.row();
        const int bar = index.column();
        if (index.isValid() && size_t(row) < score->tracks.size() &&
            size_t(bar) < score->tracks[size_t(row)].bars.size()) {
            const zoza::Track& track = score->tracks[size_t(row)];
            const zoza::Bar& compiled = track.bars[size_t(bar)];
            const bool notes = size_t(row) < barHasNotes.size() && size_t(bar) < barHasNotes[size_t(row)].size() &&
                               barHasNotes[size_t(row)][size_t(bar)];
            QString text = zoza::shownText(track.name) + QStringLiteral(" - Bar %1 - ").arg(bar + 1) +
                           (notes ? QStringLiteral("Notes") : QStringLiteral("Empty / rests"));
            // A wrong duration is left out of the tip while its mismatch is marked as deferred.
            if (compiled.durationMismatch && !compiled.mismatchDeferred)
                text += QStringLiteral(" - Illegal bar duration");
            QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
    }
    return QTableWidget::viewportEvent(event);
}

void TrackOverview::mousePressEvent(QMouseEvent* event)
{
    // The base class handles the press first, so the table has updated its own state by the time
    // the callback runs.
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !cellClicked)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        cellClicked(index.row(), index.column());
}

// Lets the view scroll beyond the last bar. The base class sets the scroll range itself, so the
// maximum must be raised after it. With 300 px of excess, a 1000 px viewport and 20 px cells, the
// maximum is 300 + max(200, 100) / 2 = 400.
void TrackOverview::updateGeometries()
{
    QTableWidget::updateGeometries();
    const int excess = horizontalHeader()->length() - viewport()->width();
    if (excess > 0)
        horizontalScrollBar()->setMaximum(excess + std::max(viewport()->width() / 5, 5 * cellSize) / 2);
}

ScorePaneSplitter::~ScorePaneSplitter() = default;

QSplitterHandle* ScorePaneSplitter::createHandle()
{
    auto* handle = new ScorePaneHandle(orientation(), this);
    // The lambda reads the splitter's callback at the time of the double click, so it may be set
    // or changed after the handles exist.
    handle->fitRequested = [this] {
        if (fitRequested)
            fitRequested();
    };
    return handle;
}

ScorePaneHandle::ScorePaneHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent)
{
    setCursor(Qt::ArrowCursor);
    // Without tracking, moves arrive only while a button is held, and the hover state could not
    // follow the mouse.
    setAttribute(Qt::WA_MouseTracking);
    setObjectName(QStringLiteral("LowerPaneGrabBar"));
}

ScorePaneHandle::~ScorePaneHandle() = default;

// The grip is 348 px wide and centred, or the full width on a narrower handle: a width of 1000
// gives x from 326 to 673. Below a height of 4, bottom is 1 and lies above the top of 2, so the
// rectangle is empty and contains no point.
QRect ScorePaneHandle::gripRect() const
{
    const int w = width();
    const int h = height();
    const int bottom = h < 4 ? 1 : h - 3;
    if (w > 348)
        return QRect(QPoint(w / 2 - 174, 2), QPoint(w / 2 + 173, bottom));
    return QRect(QPoint(0, 2), QPoint(w - 1, bottom));
}

void ScorePaneHandle::updateHover(QPointF position)
{
    const bool inside = gripRect().contains(position.toPoint());
    if (inside != hovered) {
        hovered = inside;
        update();
    }
    // Set on each call, not just when the hover changes, because dragging can change by itself.
    // During a drag the resize cursor stays even outside the grip.
    setCursor(hovered || dragging ? Qt::SizeVerCursor : Qt::ArrowCursor);
    setToolTip(hovered ? QStringLiteral("Drag to resize tracks; double-click to fit") : QString());
}

void ScorePaneHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && gripRect().contains(event->position().toPoint())) {
        dragging = true;
        QSplitterHandle::mousePressEvent(event);
        return;
    }
    // A press outside the grip is swallowed: the base class never sees it, so no resize starts,
    // and it does not travel on to the parent.
    event->accept();
}

void ScorePaneHandle::mouseMoveEvent(QMouseEvent* event)
{
    updateHover(event->position());
    if (dragging)
        QSplitterHandle::mouseMoveEvent(event);
    else
        event->accept();
}

void ScorePaneHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging) {
        event->accept();
        return;
    }
    // The base class ends its drag before the flag is cleared, and updateHover then picks the
    // cursor for the idle state.
    QSplitterHandle::mouseReleaseEvent(event);
    dragging = false;
    updateHover(event->position());
}

void ScorePaneHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && gripRect().contains(event->position().toPoint()) && fitRequested) {
        // With the flag cleared, the release that follows the double click is swallowed by
        // mouseReleaseEvent.
        dragging = false;
        fitRequested();
    }
    event->accept();
}

void ScorePaneHandle::enterEvent(QEnterEvent* event)
{
    updateHover(event->position());
    QSplitterHandle::enterEvent(event);
}

void ScorePaneHandle::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QSplitterHandle::leaveEvent(event);
}

void ScorePaneHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (hovered) {
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(95);
        painter.fillRect(gripRect(), band);
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, h - 1, w, h - 1);
    QColor dots = palette().color(QPalette::WindowText);
    dots.setAlpha(hovered ? 190 : 110);
    painter.setPen(QPen(dots, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Two rows of dots, 5 px apart, span 340 px and so stay within the 348 px grip. On a narrow
    // handle the range is cut to the handle's width.
    for (int x = std::max(0, w / 2 - 170); x < std::min(w, w / 2 + 170); x += 5) {
        painter.drawPoint(x, h / 2 - 2);
        painter.drawPoint(x, h / 2 + 2);
    }
}
