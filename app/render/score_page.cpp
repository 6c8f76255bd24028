/*
 * Runs the score widget's cursor, range selection, playback following, mouse and key input, and
 * painting. The cursor is a set of indexes looked up in the score at each use, with the beat
 * counted within its voice; a selection is an anchor and an end, which count while selectionActive
 * is set. A press sets both ends, moves shift the end, and the release stops the drag. While
 * playheadTick is 0 or more, playback moves the cursor and no drag can start. The owner is told
 * through callbacks, each tested before its call.
 */
#include "score_page.h"

#include "layout_rules.h"
#include "pitch_spelling.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zoza;

namespace {

// Shift+Left/Right, with or without Ctrl: the keys that grow the range
// selection from the keyboard.
bool isSelectionKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right) && (modifiers & Qt::ShiftModifier) &&
           !(modifiers & Qt::AltModifier);
}

// A modifier pressed on its own: no key of the score (handing it on would
// end a range selection before the Shift+arrow that is to grow it).
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr;
}

} // namespace

ScorePage::ScorePage()
{
    // Without tracking, moves arrive just while a button is held, and the hover over mix table
    // markers would not be noticed.
    setMouseTracking(true);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

ScorePage::~ScorePage() = default;

double ScorePage::pageOffset() const
{
    // The margin is in widget pixels and grows with the zoom: 12 at zoom 1, 18 at 1.5. The
    // offscreen, vertical and horizontal modes have none.
    return (!offscreen && !verticalMode && !horizontalMode) ? 12 * zoom : 0;
}

QPointF ScorePage::widgetToPage(QPointF widgetPos) const
{
    // Undoes the transform of paintEvent, which scales first and then adds the offset; the two
    // must change together. A scale of 0 or less gives the point (0, 0) instead of a division by
    // zero.
    const double s = pageToWidget();
    const double o = pageOffset();
    if (s <= 0)
        return {};
    return {(widgetPos.x() - o) / s, (widgetPos.y() - o) / s};
}

// The anchor and the end keep their old values, so read them just while selectionActive is set.
void ScorePage::clearSelection()
{
    selectionActive = false;
    dragging = false;
    selectWholeBars = false;
    keyboardOriginValid = false;
}

int ScorePage::trackOfSystem(size_t system) const
{
    return system < systemTrack.size() ? systemTrack[system] : currentTrack;
}

const Bar* ScorePage::cursorBarOfTrack() const
{
    if (!score || currentTrack < 0 || size_t(currentTrack) >= score->tracks.size())
        return nullptr;
    const Track& track = score->tracks[size_t(currentTrack)];
    if (cursorBar < 0 || size_t(cursorBar) >= track.bars.size())
        return nullptr;
    return &track.bars[size_t(cursorBar)];
}

// cursorBeat counts the beats of cursorVoice alone. In a bar with voices 0, 1, 0, index 1 of voice
// 0 is the third beat. An index past the last gives null, which is how an insertion point after
// the beats shows.
const Beat* ScorePage::cursorBeatOf(const Bar& bar) const
{
    int index = 0;
    for (const Beat& beat : bar.beats) {
        if (beat.voice != cursorVoice)
            continue;
        if (index++ == cursorBeat)
            return &beat;
    }
    return nullptr;
}

// --- Cursor, selection and playhead -------------------------------------

void ScorePage::setCursorVoiceAt(int voice, qint64 tick)
{
    cursorVoice = voice;
    insertionTick = -1;
    cursorBeat = 0;
    const Bar* bar = cursorBarOfTrack();
    int index = 0;
    if (bar) {
        for (const Beat& beat : bar->beats) {
            if (beat.voice != voice)
                continue;
            // The end is exclusive, so a tick on the border of two beats belongs to the later one.
            // Empty beats never match but are still counted, as cursorBeatOf counts them too.
            if (!layout::isEmptyBeat(beat) && beat.start <= tick && tick < qint64(beat.start) + beat.durationTicks) {
                cursorBeat = index;
                return;
            }
            ++index;
        }
    }
    // No beat sounds at the tick: the index goes one past the voice's last beat, and the insertion
    // members hold the place instead. The tick is not allowed before the start of the bar.
    cursorBeat = index;
    insertionBar = cursorBar;
    insertionVoice = voice;
    insertionTick = std::max<qint64>(bar ? bar->start : 0, tick);
}

// Moves the playhead and takes the cursor along to the beat and string that sound there. A
// negative tick takes the playhead away and leaves the cursor where playback put it.
void ScorePage::setPlaybackPosition(qint64 tick)
{
    // Taken before playheadTick changes, as the old box is needed to erase the old playhead.
    const QRectF before = playheadRect();
    const bool hadPlayhead = playheadTick >= 0;
    playheadTick = tick;
    if (tick >= 0 && score && !score->tracks.empty() && currentTrack >= 0 &&
        size_t(currentTrack) < score->tracks.size()) {
        const Track& track = score->tracks[size_t(currentTrack)];
        if (!track.bars.empty()) {
            int barIndex = 0;
            // The last bar that starts at or before the tick wins, which relies on the bars being
            // in order of time. A tick before the first bar gives bar 0.
            for (size_t b = 0; b < track.bars.size(); ++b)
                if (track.bars[b].start <= tick)
                    barIndex = int(b);
            cursorBar = barIndex;
            const Bar& bar = track.bars[size_t(barIndex)];
            // Keeps the tick inside the bar: start 3840 and length 960 allow 3840 to 4799. The
            // length counts as at least 1, so that the upper bound never falls below the lower.
            const qint64 t = std::clamp<qint64>(tick, bar.start, qint64(bar.start) + std::max(bar.length, 1) - 1);
            cursorBeat = 0;
            const Beat* kept = nullptr;
            int keptIndex = 0;
            // Each voice has its own count, because cursorBeat is an index within a voice. Empty
            // beats are skipped below but have already been counted.
            int counts[2] = {0, 0};
            for (const Beat& beat : bar.beats) {
                const int voice = beat.voice == 1 ? 1 : 0;
                const int index = counts[voice]++;
                if (layout::isEmptyBeat(beat) || beat.start > t)
                    continue;
                // The latest start wins, whatever its voice; at equal starts the cursor's voice is
                // preferred. With the cursor in voice 1, beats of both voices at 960 keep voice 1,
                // but a beat of voice 0 at 960 beats one of voice 1 at 480 and the cursor changes
                // voice.
                if (!kept || beat.start > kept->start || (beat.start == kept->start && beat.voice == cursorVoice)) {
                    kept = &beat;
                    keptIndex = index;
                }
            }
            if (kept) {
                cursorBeat = keptIndex;
                cursorVoice = kept->voice;
            }
            if (kept && !kept->notes.empty()) {
                // The cursor stays on its string if the beat has a note there, else it goes to the
                // string of the beat's first note.
                const Note* chosen = &kept->notes.front();
                for (const Note& note : kept->notes)
                    if (note.string == cursorString)
                        chosen = &note;
                cursorString = chosen->string;
                if (cursorOnStaff) {
                    const SpelledNote spelled = spellPitch(track, *chosen, bar.keySignature);
                    cursorStaffPosition = spelled.position;
                    cursorAccidental = spelled.alteration;
                    cursorPitchValid = true;
                }
            } else {
                cursorPitchValid = false;
            }
        }
    }
    const QRectF after = playheadRect();
    // When the playhead appears or goes, the whole page is redrawn; while it merely moves, its old
    // and new boxes are enough.
    if (hadPlayhead != (tick >= 0)) {
        update();
        return;
    }
    if (before == after)
        return;
    repaintPlayhead(before, after);
}

void ScorePage::repaintPlayhead(const QRectF& before, const QRectF& after)
{
    const double s = pageToWidget();
    const double o = pageOffset();
    for (const QRectF& box : {before, after}) {
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        const QRectF widget(box.x() * s + o, box.y() * s + o, box.width() * s, box.height() * s);
        // The four extra pixels take in edges that antialiasing spreads beyond the box, and
        // toAlignedRect rounds outwards.
        update(widget.adjusted(-4, -4, 4, 4).toAlignedRect());
    }
}

void ScorePage::updateDragSelection(QPointF widgetPos)
{
    if (!dragging || playheadTick >= 0)
        return;
    // Until the pointer has gone the system's drag distance, a press stays a click. Once a
    // selection is active the test is dropped, so that the pointer can come back near its start.
    if (!selectionActive &&
        (widgetPos - pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!score || score->tracks.empty() || systems.empty())
        return;
    const QPointF p = widgetToPage(widgetPos);

    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < systems.size() && i < systemBars.size(); ++i) {
        if (systemBars[i].empty() || trackOfSystem(i) != currentTrack)
            continue;
        // The distance is 0 inside a system and otherwise the gap to its nearer edge. With a top
        // of 100 and a bottom of 180, y = 200 gives 20. Equal distances keep the earlier system.
        const double distance =
            std::max({systems[i].top - p.y(), p.y() - systemBottom(systems[i]), 0.0});
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    if (best < 0 || currentTrack < 0 || size_t(currentTrack) >= score->tracks.size())
        return;
    const std::vector<BarLayout>& bars = systemBars[size_t(best)];
    // A pointer beside the system counts as on its first or last bar, so a drag into the margin
    // still selects to the edge.
    const double x = std::clamp(p.x(), bars.front().x + systemLeft, bars.back().x + systemLeft + bars.back().width);
    const BarLayout* chosen = &bars.back();
    // The first bar whose right edge reaches x is taken, which needs the bars from left to right.
    for (const BarLayout& layout : bars)
        if (layout.x + systemLeft + layout.width >= x) {
            chosen = &layout;
            break;
        }
    const Track& track = score->tracks[size_t(currentTrack)];
    if (chosen->bar < 0 || size_t(chosen->bar) >= track.bars.size())
        return;
    const Bar& bar = track.bars[size_t(chosen->bar)];
    qint64 tick = bar.start;
    if (selectWholeBars) {
        // The end is inclusive, hence the -1: start 3840 and length 960 give 4799.
        tick = qint64(bar.start) + bar.length - 1;
    } else {
        double nearest = 0;
        bool any = false;
        // The nearest onset becomes the end, the first one on a tie. A bar without onsets keeps
        // its start as the tick.
        for (const auto& [onset, onsetX] : chosen->onsetX) {
            const double d = std::abs(systemLeft + chosen->x + onsetX - x);
            if (!any || d < nearest) {
                nearest = d;
                tick = onset;
                any = true;
            }
        }
    }
    const BarTick end{chosen->bar, tick};
    // Moves that stay at the same onset stop here, which spares a repaint and a callback for each
    // pixel.
    if (selectionActive && selectionEnd == end)
        return;
    selectionEnd = end;
    selectionActive = true;
    update();
    if (onSelectionChanged)
        onSelectionChanged();
}

// --- Input ----------------------------------------------------------------

void ScorePage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF position = event->position();
    // A press on a marker leaves cursor and selection alone, so that a double click can open the
    // mix table without losing them.
    if (markerAt(position) >= 0) {
        event->accept();
        return;
    }
    clearSelection();
    update();
    if (!hitTest(position)) {
        if (playheadTick < 0 && onCursorChanged)
            onCursorChanged();
        return;
    }
    pressPoint = position;
    // Both ends start at the cursor, read after hitTest has succeeded. selectionActive stays
    // false, so a click alone selects nothing.
    selectionEnd = {cursorBar, cursorTick()};
    selectionAnchor = selectionEnd;
    dragging = playheadTick < 0;
    if (onCursorChanged)
        onCursorChanged();
    if (dragging && onDragStarted)
        onDragStarted();
    event->accept();
}

void ScorePage::mouseMoveEvent(QMouseEvent* event)
{
    const int marker = markerAt(event->position());
    if (marker != hoveredMarker) {
        hoveredMarker = marker;
        setCursor(marker >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        updateDragSelection(event->position());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ScorePage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (dragging) {
        // The end is brought up to the release point for a selection already active; a plain click
        // must not become one here.
        if (selectionActive)
            updateDragSelection(event->position());
        dragging = false;
        if (onMouseReleased)
            onMouseReleased();
        event->accept();
        return;
    }
    if (onMouseReleased)
        onMouseReleased();
    QWidget::mouseReleaseEvent(event);
}

void ScorePage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF position = event->position();
    const int marker = markerAt(position);
    if (marker >= 0) {
        const MixTableMarker& m = mixMarkers[size_t(marker)];
        if (onOpenMixTable)
            onOpenMixTable(m.track, m.bar, m.voice, m.beatIndex);
        event->accept();
        return;
    }
    if (!hitTest(position)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (playheadTick < 0) {
        const Bar* bar = cursorBarOfTrack();
        if (bar) {
            // The last tick is the bar's inclusive end, or the start of a beat that lies later
            // still, so that such a beat is covered too.
            qint64 last = qint64(bar->start) + bar->length - 1;
            for (const Beat& beat : bar->beats)
                last = std::max<qint64>(last, beat.start);
            selectionAnchor = {cursorBar, bar->start};
            selectionEnd = {cursorBar, last};
        }
        // The bar is selected at once, and the drag goes on with selectWholeBars set, so that
        // moving on extends the end by whole bars. clearSelection ends that mode.
        selectionActive = true;
        dragging = true;
        selectWholeBars = true;
        pressPoint = position;
        update();
        if (onCursorChanged)
            onCursorChanged();
        if (onDragStarted)
            onDragStarted();
    } else {
        clearSelection();
        update();
        if (onCursorChanged)
            onCursorChanged();
    }
    event->accept();
}

void ScorePage::contextMenuEvent(QContextMenuEvent* event)
{
    if (!score || score->tracks.empty() || !onContextMenu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // An active selection is kept for the menu to act on, and a menu opened by key uses the cursor
    // as it is. Otherwise the click must hit the score first.
    if (!selectionActive && event->reason() == QContextMenuEvent::Mouse) {
        if (!hitTest(event->pos())) {
            event->ignore();
            return;
        }
        if (onCursorChanged)
            onCursorChanged();
    }
    onContextMenu(event->globalPos());
    event->accept();
}

void ScorePage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (key == Qt::Key_Escape) {
        clearSelection();
        update();
        if (onCursorChanged)
            onCursorChanged();
        event->accept();
        return;
    }
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    // Ctrl and Alt combinations go on to QWidget, so that others can handle them; Ctrl+Shift+Left
    // or Right is the exception and reaches onKey.
    if (onKey && !isModifierKey(key) && (plain || isSelectionKey(*event))) {
        onKey(key, modifiers);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScorePage::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer is outside, so the hover has to be undone here.
    hoveredMarker = -1;
    setCursor(Qt::ArrowCursor);
    QToolTip::hideText();
    update();
    QWidget::leaveEvent(event);
}

bool ScorePage::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int marker = markerAt(help->pos());
        if (marker >= 0) {
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("Mix Table: ") + mixMarkers[size_t(marker)].text, this);
            return true;
        }
        // Hides a tip left from a marker when the pointer now rests elsewhere.
        QToolTip::hideText();
    }
    return QWidget::event(event);
}

void ScorePage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().window());
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double s = pageToWidget();
    const double o = pageOffset();
    if (s <= 0)
        return;
    // The offset comes before the scale so that it stays in widget pixels and is not multiplied by
    // s.
    painter.translate(o, o);
    painter.scale(s, s);
    // The exposed rectangle in page units. QRect's right is its last pixel, hence the + 1: left 0
    // and right 99 are 100 pixels, or 50 units at scale 2.
    const QRectF region((exposed.left() - o) / s, (exposed.top() - o) / s, (exposed.right() - exposed.left() + 1) / s,
                        (exposed.bottom() - exposed.top() + 1) / s);
    paintScore(&painter, region);
}
