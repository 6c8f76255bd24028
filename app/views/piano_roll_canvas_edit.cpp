// The piano roll canvas as an editor: selection, mouse gestures and keys that
// become PianoRollEdit records for the owner. The canvas never changes the
// score; after handing an edit over it returns to idle and the owner's
// rebuild brings the new notes.

#include "piano_roll_canvas.h"
#include "internal/piano_roll_pitch.h"

#include "compiled_score.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

using zoza::pianoRollView::maxTick;
using zoza::pianoRollView::pendingPair;

namespace {

// Adds the horizontal and vertical distance: with a drag distance of 10, a move of 6 across and 5
// down is a drag, one of 10 straight across isn't.
bool beyondDragDistance(QPointF from, QPointF to)
{
    return (to - from).manhattanLength() > QApplication::startDragDistance();
}

} // namespace

// Prefers the batch callback. Without it the edits go out one by one in list order, so callers
// must order them to stay valid after the earlier ones are applied.
void PianoRollCanvas::handOver(const QList<PianoRollEdit>& edits)
{
    if (notesEdited) {
        notesEdited(edits);
        return;
    }
    if (noteEdited)
        for (const PianoRollEdit& edit : edits)
            noteEdited(edit);
}

// Leaves the focus alone while a modal dialog is open, so a dialog raised by a callback keeps it.
void PianoRollCanvas::takeFocusBack()
{
    if (isVisible() && !hasFocus() && !QApplication::activeModalWidget())
        setFocus(Qt::OtherFocusReason);
}

// The handle runs from 8 pixels inside the note's right edge to 2 pixels beyond it: 132 to 142 for
// a note at x 100 that is 40 wide. A note of 6 pixels or less is handle all over.
bool PianoRollCanvas::inHandle(int item, QPointF point) const
{
    if (item < 0 || item >= int(items.size()))
        return false;
    const QRectF r = items[std::size_t(item)].rect;
    return r.adjusted(-2, -2, 2, 2).contains(point) && point.x() >= r.x() + r.width() - 8;
}

// Sets the target fields equal to the source, so a caller changes only what its gesture changes.
// An index outside items gives a record with just kind, track and voice set.
PianoRollEdit PianoRollCanvas::makeEdit(int index, int kind) const
{
    PianoRollEdit edit;
    edit.kind = kind;
    edit.track = track;
    edit.voice = voice;
    if (index < 0 || index >= int(items.size()))
        return edit;
    const PianoRollNoteItem& item = items[std::size_t(index)];
    edit.bar = item.bar;
    edit.beat = item.beat;
    edit.note = item.note;
    // Items carry the displayed pitch, edits the pitch without the display transposition: with a
    // transposition of 2, a note shown at 64 goes out as 62.
    edit.pitch = edit.targetPitch = item.pitch - displayTransposition;
    edit.tick = edit.targetTick = item.start;
    edit.targetBar = item.bar;
    edit.gridTicks = gridTicks;
    edit.length = item.length;
    return edit;
}

QList<PianoRollEdit> PianoRollCanvas::selectedEdits() const
{
    QList<PianoRollEdit> edits;
    // The subtraction gives the index only because selectedItems returns pointers into items
    // itself.
    for (const PianoRollNoteItem* item : selectedItems())
        edits.append(makeEdit(int(item - items.data()), PianoRollEdit::MoveNote));
    return edits;
}

void PianoRollCanvas::selectAll()
{
    for (const PianoRollNoteItem& item : items)
        selection.insert(itemKey(item));
    notifyChanged();
}

void PianoRollCanvas::deleteSelection()
{
    std::vector<const PianoRollNoteItem*> chosen = selectedItems();
    if (chosen.empty())
        return;
    // Sorted backwards by bar, beat and note, so that edits applied in turn don't shift the
    // positions of those still to come: note 2 of a beat goes before note 1.
    std::sort(chosen.begin(), chosen.end(), [](const PianoRollNoteItem* a, const PianoRollNoteItem* b) {
        return std::tie(a->bar, a->beat, a->note) > std::tie(b->bar, b->beat, b->note);
    });
    QList<PianoRollEdit> edits;
    for (const PianoRollNoteItem* item : chosen)
        edits.append(makeEdit(int(item - items.data()), PianoRollEdit::DeleteNote));
    // Reset before the hand-over, because the owner may rebuild items inside the callback and the
    // old keys and index would then be stale.
    selection.clear();
    pressedItem = -1;
    handOver(edits);
    notifyChanged();
}

// Returns true only if the selection was replaced and a note was found; an additive call on an
// existing selection returns false even when it added notes.
bool PianoRollCanvas::selectPitch(int pitch, bool additive)
{
    if (!currentTrack())
        return false;
    if (!(additive && !selection.isEmpty())) {
        selection.clear();
        additive = false;
    }
    for (const PianoRollNoteItem& item : items)
        if (item.pitch == pitch)
            selection.insert(itemKey(item));
    cursorFree = false;
    if (additive) {
        notifyChanged();
        return false;
    }
    cursorPitch = pitch;
    moveCursorToSelection();
    notifyChanged();
    return !selection.isEmpty();
}

// Takes a displayed pitch and asks for a note of one grid step at the cursor. An unplayable pitch
// or a track without bars does nothing.
void PianoRollCanvas::addNoteAtCursor(int pitch)
{
    const zoza::Track* t = currentTrack();
    if (!isPitchPlayable(pitch) || !t || t->bars.empty())
        return;
    // A negative cursorTick means there is no cursor yet; the note then goes to the start of the
    // first bar.
    if (cursorTick < 0) {
        cursorBar = 0;
        cursorTick = t->bars.front().start;
        notifyChanged();
    }
    cursorPitch = pitch;
    PianoRollEdit edit;
    edit.kind = PianoRollEdit::AddNote;
    edit.track = track;
    edit.voice = voice;
    edit.bar = edit.targetBar = cursorBar;
    edit.pitch = edit.targetPitch = pitch - displayTransposition;
    edit.tick = edit.targetTick = int(cursorTick);
    edit.gridTicks = gridTicks;
    edit.length = gridTicks;
    notifyChanged();
    if (noteEdited)
        noteEdited(edit);
}

void PianoRollCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        leftPress(event);
    else if (event->button() == Qt::RightButton)
        rightPress(event);
    else
        QWidget::mousePressEvent(event);
}

// Decides what the press may become and leaves the edit to leftRelease. pressedItem, resizing,
// creating and deleteOnClick carry the choice there; mouseMoveEvent adds dragging.
void PianoRollCanvas::leftPress(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    deletedByClick = false;
    previewCache.tick = -1;
    const QPointF pos = event->position();
    pressPos = mousePos = pos;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;

    // A press at or beyond the end asks for one more bar before the cell is read.
    const zoza::Track* t = currentTrack();
    // The x where the last bar ends: one starting at 800 with 3840 ticks at 0.05 pixels per tick
    // ends at 992. Without bars it is 0, so a press from x 0 on asks for a bar.
    const double endX = t && !t->bars.empty() && !barX.empty() ? barX.back() + t->bars.back().length * scale() : 0.0;
    if (pos.x() >= endX && appendBar)
        appendBar();

    // Cell, row and hit are read after appendBar, since the owner may have rebuilt bars and items
    // in that call.
    const PianoRollGridPosition cell = gridPositionAtX(pos.x());
    const int row = pitchAtY(pos.y());
    // Compared before the cursor moves below. The first plain click on an empty cell places the
    // cursor, the second on the same cell starts a note.
    const bool onCursorCell = cursorFree && cell.bar >= 0 && cell.tick == cursorTick && row == cursorPitch;
    const bool extend = shift && !selection.isEmpty();
    const int hit = itemAt(pos);
    selectionAtPress = selection;
    // Must be worked out before the selection changes below: a plain click deletes only a note
    // that was already selected, so the first click selects and the second deletes.
    deleteOnClick = hit >= 0 && selection.contains(itemKey(items[std::size_t(hit)])) && !shift && !ctrl;

    const bool onHandle = hit >= 0 && inHandle(hit, pos);
    if (extend) {
        pressedItem = -1;
        resizing = dragging = rubberBanding = creating = previewPlaceable = false;
    } else {
        pressedItem = hit;
        previewPlaceable = dragging = rubberBanding = creating = false;
        // This only prepares a resize. Without a drag, leftRelease treats the press on the handle
        // as an ordinary click.
        resizing = hit >= 0 && !ctrl && onHandle;
        if (resizing)
            previewPlaceable = true;
    }
    setCursor(onHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
    pressTick = cell.tick;
    pressPitch = row;

    if (hit >= 0) {
        const PianoRollNoteItem item = items[std::size_t(hit)];
        const qint64 key = itemKey(item);
        if (extend)
            selection.insert(key);
        else if (ctrl) {
            if (selection.contains(key))
                selection.remove(key);
            else
                selection.insert(key);
        } else if (!selection.contains(key)) {
            // Reached only for a note outside the selection; pressing a selected one keeps the
            // group, so that it can be dragged together.
            selection.clear();
            selection.insert(key);
        }
        setCursorTick(item.start, item.pitch);
        notifyChanged();
        return;
    }

    if (!extend) {
        if (!ctrl)
            selection.clear();
        // Shift with an empty selection starts a note at once, while a plain press needs the
        // cursor on the cell already. Ctrl alone starts nothing.
        if ((shift || (!ctrl && onCursorCell)) && cell.bar >= 0 && isPitchPlayable(row)) {
            beginCreating(row);
        }
    }
    // leftRelease takes the new note's bar from cursorBar, so the cursor has to reach the pressed
    // cell during this press.
    if (pos.y() >= 0)
        moveCursorToCell(cell, row);
    notifyChanged();
}

// Needs pressTick set beforehand. It tests one grid step, the length of a click without a drag,
// and passes -1 because the note isn't in items yet. If the test fails, the release adds nothing.
void PianoRollCanvas::beginCreating(int pitch)
{
    previewPlaceable = canPreviewNote(pressTick, pitch, gridTicks, -1);
    creating = previewPlaceable;
    if (creating)
        setCursor(Qt::SizeHorCursor);
}

// Does nothing for a cell without a bar. Setting cursorFree is what lets leftPress take a second
// click on the cell as a wish for a note.
void PianoRollCanvas::moveCursorToCell(const PianoRollGridPosition& cell, int pitch)
{
    if (cell.bar < 0)
        return;
    cursorTick = cell.tick;
    cursorPitch = pitch;
    cursorBar = cell.bar;
    cursorFree = true;
    if (cursorMoved)
        cursorMoved(track, voice, cursorBar, int(cursorTick));
}

// Selects at the press, so that the menu opened on release applies to the pressed note. A press on
// empty grid keeps the selection unless a band drag follows.
void PianoRollCanvas::rightPress(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    rightPressed = true;
    rightDragged = false;
    previewPlaceable = resizing = dragging = rubberBanding = creating = false;
    pressPos = mousePos = event->position();
    additiveBand = event->modifiers() & Qt::ShiftModifier;
    selectionAtPress = selection;
    const int hit = itemAt(pressPos);
    if (hit >= 0) {
        pressedItem = hit;
        const PianoRollNoteItem item = items[std::size_t(hit)];
        const qint64 key = itemKey(item);
        if (additiveBand)
            selection.insert(key);
        else if (!selection.contains(key)) {
            selection.clear();
            selection.insert(key);
        }
        setCursorTick(item.start, item.pitch);
    } else {
        pressedItem = -1;
    }
    notifyChanged();
    event->accept();
}

void PianoRollCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    if ((buttons & Qt::RightButton) && rightPressed) {
        mousePos = pos;
        if (beyondDragDistance(pressPos, mousePos)) {
            creating = false;
            // These stay set if the mouse returns to the press point, so the release still ends a
            // band instead of opening the menu.
            rightDragged = dragging = rubberBanding = true;
            bandRect = QRectF(pressPos, mousePos).normalized();
            // Rebuilt from the snapshot on each band move, so notes the band no longer touches
            // drop out again.
            selection = additiveBand ? selectionAtPress : QSet<qint64>();
            // Each run of blockSize items has one bounding box, so a run out of reach is skipped
            // whole. With a blockSize of 64 and 150 items, block 2 covers indices 128 to 149.
            for (std::size_t block = 0; block < itemBlockBounds.size(); ++block) {
                if (!itemBlockBounds[block].intersects(bandRect))
                    continue;
                const std::size_t end = std::min(items.size(), (block + 1) * blockSize);
                for (std::size_t i = block * blockSize; i < end; ++i)
                    if (items[i].rect.intersects(bandRect))
                        selection.insert(itemKey(items[i]));
            }
            notifyChanged();
        }
        event->accept();
        return;
    }
    if (buttons & Qt::LeftButton) {
        mousePos = pos;
        if (beyondDragDistance(pressPos, mousePos))
            dragging = true;
        if (resizing && pressedItem >= 0 && pressedItem < int(items.size())) {
            setCursor(Qt::SizeHorCursor);
            const PianoRollNoteItem& item = items[std::size_t(pressedItem)];
            // 24 pixels at 0.1 pixels per tick are 240 ticks. Adding the offset to the note's own
            // end makes it unimportant where the handle was grabbed. leftRelease and paintEvent
            // repeat this sum, so they must change together.
            const qint64 delta = std::llround((mousePos.x() - pressPos.x()) / scale());
            const qint64 end = endTickAtX(tickToX(item.start + item.length + delta), item.start);
            previewPlaceable = canPreviewNote(item.start, item.pitch, end - item.start, pressedItem);
        } else if (creating) {
            setCursor(Qt::SizeHorCursor);
            const qint64 length =
                dragging ? std::max<qint64>(endTickAtX(mousePos.x(), pressTick) - pressTick, 1) : gridTicks;
            previewPlaceable = canPreviewNote(pressTick, pressPitch, length, -1);
        }
        if (creating || dragging)
            notifyChanged();
        return;
    }
    // Hover: the handle cursor and the effects of the note under the mouse.
    const int hit = itemAt(pos);
    setCursor(hit >= 0 && inHandle(hit, pos) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    QString tip;
    if (hit >= 0) {
        // A copy, because the painter passes the full ids to actionIcon; only the tooltip drops
        // the prefixes.
        QStringList names = items[std::size_t(hit)].effects;
        for (QString& name : names) {
            name.remove(QLatin1String("NoteEffect_"));
            name.remove(QLatin1String("BeatEffect_"));
        }
        tip = names.join(QLatin1String(", "));
    }
    setToolTip(tip);
}

void PianoRollCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        leftRelease(event);
    else if (event->button() == Qt::RightButton)
        rightRelease(event);
    else
        QWidget::mouseReleaseEvent(event);
}

// Closes a band, hands over a new note, or resizes, moves or deletes the pressed one. The
// dragging, resizing and creating flags are cleared before the owner is called, so a rebuild
// inside the callback finds no gesture running.
void PianoRollCanvas::leftRelease(QMouseEvent* event)
{
    mousePos = event->position();
    setCursor(Qt::ArrowCursor);

    if (rubberBanding) {
        creating = dragging = rubberBanding = additiveBand = false;
        selectionAtPress.clear();
        moveCursorToSelection();
        notifyChanged();
        return;
    }

    if (pressedItem < 0 || pressedItem >= int(items.size())) {
        additiveBand = false;
        selectionAtPress.clear();
        const qint64 length = dragging ? endTickAtX(mousePos.x(), pressTick) - pressTick : gridTicks;
        if (creating) {
            const bool ok = canPreviewNote(pressTick, pressPitch, length, -1);
            creating = dragging = previewPlaceable = false;
            pressedItem = -1;
            notifyChanged();
            if (ok && noteEdited) {
                PianoRollEdit edit;
                edit.kind = PianoRollEdit::AddNote;
                edit.track = track;
                edit.voice = voice;
                edit.bar = edit.targetBar = cursorBar;
                edit.pitch = edit.targetPitch = pressPitch - displayTransposition;
                edit.tick = edit.targetTick = int(pressTick);
                edit.gridTicks = gridTicks;
                edit.length = int(length);
                noteEdited(edit);
            }
        } else {
            dragging = previewPlaceable = false;
            pressedItem = -1;
            notifyChanged();
        }
        return;
    }

    const int index = pressedItem;
    const PianoRollNoteItem item = items[std::size_t(index)];
    const bool wasDragging = dragging;
    const bool wasResizing = resizing;
    dragging = resizing = previewPlaceable = false;
    pressedItem = -1;
    notifyChanged();
    additiveBand = false;
    selectionAtPress.clear();

    const qint64 delta = std::llround((mousePos.x() - pressPos.x()) / scale());
    if (wasDragging && wasResizing) {
        PianoRollEdit edit = makeEdit(index, PianoRollEdit::ResizeNote);
        const qint64 end = endTickAtX(tickToX(item.start + delta + item.length), item.start);
        // For a resize targetTick holds the note's new end; edit.tick keeps the start and
        // edit.length the old length.
        edit.targetTick = int(end);
        edit.targetPitch = edit.pitch;
        if (canPreviewNote(item.start, item.pitch, end - item.start, index) && noteEdited)
            noteEdited(edit);
    } else if (wasDragging) {
        // Only the pressed note is snapped, and the others take its shift, which keeps their
        // spacing. If a note at 1000 dragged by 130 snaps to 1200, one at 1480 lands on 1680.
        const qint64 tickDelta = snapTick(item.start + delta) - item.start;
        const int pitchDelta = pitchAtY(mousePos.y()) - pitchAtY(pressPos.y());
        std::vector<int> moved;
        for (int i = 0; i < int(items.size()); ++i)
            if (selection.contains(itemKey(items[std::size_t(i)])))
                moved.push_back(i);
        // Happens when a Ctrl press has just deselected the only selected note; the pressed note
        // then moves by itself.
        if (moved.empty())
            moved.push_back(index);
        const zoza::Track* t = currentTrack();
        const qint64 firstStart = t && !t->bars.empty() ? t->bars.front().start : 0;
        QList<PianoRollEdit> edits;
        bool refused = false;
        for (int i : moved) {
            const PianoRollNoteItem& source = items[std::size_t(i)];
            const qint64 newStart = source.start + tickDelta;
            const int newPitch = source.pitch + pitchDelta;
            // One note out of range refuses the whole move, so a group isn't split. A start may
            // not lie before the first bar or closer than 960 ticks, a quarter note, to maxTick.
            if (newStart < firstStart || newStart > maxTick - 960 || !isPitchPlayable(newPitch)) {
                refused = true;
                break;
            }
            PianoRollEdit edit = makeEdit(i, PianoRollEdit::MoveNote);
            edit.targetBar = std::max(barHolding(newStart), 0);
            edit.targetTick = int(newStart);
            edit.targetPitch = newPitch - displayTransposition;
            edits.append(edit);
        }
        if (refused) {
            QApplication::beep();
        } else if (tickDelta != 0 || pitchDelta != 0) {
            // Filled before the hand-over, as the rebuild may come inside it. The pairs hold
            // displayed pitches, hence the transposition added back.
            pendingSelection.clear();
            for (const PianoRollEdit& edit : edits)
                pendingSelection.append(pendingPair(edit.targetTick, edit.targetPitch + displayTransposition));
            handOver(edits);
        }
        notifyChanged();
    } else if (deleteOnClick && noteEdited && event->modifiers() == Qt::NoModifier) {
        // Deleting waits for the release, since the press might have become a drag. deletedByClick
        // and deleteClickPos tell mouseDoubleClickEvent in case this was the first half of a
        // double click.
        const PianoRollEdit edit = makeEdit(index, PianoRollEdit::DeleteNote);
        pressedItem = -1;
        deleteOnClick = false;
        deletedByClick = true;
        deleteClickPos = pressPos;
        selection.remove(itemKey(item));
        noteEdited(edit);
    } else {
        deleteOnClick = false;
    }
    notifyChanged();
}

void PianoRollCanvas::rightRelease(QMouseEvent* event)
{
    if (!rightPressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    rightPressed = false;
    if (rightDragged) {
        dragging = rubberBanding = rightDragged = additiveBand = false;
        selectionAtPress.clear();
        moveCursorToSelection();
    } else {
        rightDragged = additiveBand = false;
        selectionAtPress.clear();
        // The gesture state is already reset, as the callback may keep control until the menu
        // closes. On empty grid pressedItem is -1 and no menu opens.
        if (pressedItem >= 0 && contextMenuRequested && !selectedEdits().isEmpty())
            contextMenuRequested(event->globalPosition().toPoint());
    }
    notifyChanged();
    event->accept();
}

// Qt sends this in place of the second press, after the first click has run in full. On a note it
// deletes; on an empty cell it starts a note that the next release hands over.
void PianoRollCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !score)
        return;
    const QPointF pos = event->position();
    // The first click already deleted a note here, so the second must not delete one beneath it or
    // start a new one in the freed cell.
    if (deletedByClick && (pos - deleteClickPos).manhattanLength() < QApplication::startDragDistance()) {
        deletedByClick = creating = resizing = dragging = false;
        pressedItem = -1;
        return;
    }
    deletedByClick = false;
    const int hit = itemAt(pos);
    if (hit >= 0) {
        const PianoRollEdit edit = makeEdit(hit, PianoRollEdit::DeleteNote);
        const qint64 key = itemKey(items[std::size_t(hit)]);
        pressedItem = -1;
        deleteOnClick = resizing = dragging = rubberBanding = creating = false;
        // Keeps the next plain click on this cell from counting as a second click and adding a
        // note.
        cursorFree = false;
        selection.remove(key);
        if (noteEdited)
            noteEdited(edit);
        notifyChanged();
        return;
    }
    pressPos = mousePos = pos;
    const PianoRollGridPosition cell = gridPositionAtX(pos.x());
    const int row = pitchAtY(pos.y());
    pressTick = cell.tick;
    pressPitch = row;
    pressedItem = -1;
    deleteOnClick = rubberBanding = resizing = dragging = false;
    previewCache.tick = -1;
    if (cell.bar >= 0 && isPitchPlayable(row)) {
        beginCreating(row);
    }
    if (pos.y() >= 0)
        moveCursorToCell(cell, row);
    notifyChanged();
}

void PianoRollCanvas::keyPressEvent(QKeyEvent* event)
{
    const zoza::Track* t = currentTrack();
    if (!t || t->bars.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift isn't excluded, so a plus sign typed with Shift still gets through.
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event->key();
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        // Deletes only after copySelection reports success, so a failed copy loses no notes.
        if (copySelection())
            deleteSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteSelection();
    } else if (key == Qt::Key_Minus && plain) {
        if (inputDurationStep)
            inputDurationStep(false);
    } else if ((key == Qt::Key_Plus || key == Qt::Key_Equal) && plain) {
        if (inputDurationStep)
            inputDurationStep(true);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9 && plain) {
        if (cursorTick >= 0 && isPitchPlayable(cursorPitch))
            addNoteAtCursor(cursorPitch);
        // The owner's callback may have moved the focus; taking it back lets the next key arrive
        // here.
        takeFocusBack();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        setCursorTick(cursorTick + (key == Qt::Key_Left ? -gridTicks : gridTicks), cursorPitch);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        setCursorTick(cursorTick, cursorPitch + (key == Qt::Key_Up ? 1 : -1));
    } else {
        // Other keys skip the accept below, so the base class decides what happens to them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PianoRollCanvas::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void PianoRollCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    // The effects menu is asked for on the right button's release instead.
    event->accept();
}
