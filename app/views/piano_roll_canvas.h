#pragma once

// The note grid of the piano roll: one track and one voice of the compiled
// score drawn as bars on pitch rows (MIDI 0..127, 127 at the top) against
// time, optionally with the other tracks' notes faintly behind. The canvas
// never edits the score: mouse and key input become PianoRollEdit records that
// it hands to its owner through std::function members. The owner writes the
// view state into the public fields and asks for rebuilds; the ruler and the
// keyboard gutter read the same fields.
//
// Interface thread only.

#include "piano_roll_edit.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace zoza {
struct Score;
struct Track;
}

// One note of the shown track and voice, or one chain of tied notes.
struct PianoRollNoteItem {
    int bar = 0;     // bar index in the track
    int beat = 0;    // index among every beat of the shown voice in the bar
    int note = 0;    // index in the beat's note list
    int pitch = 0;   // display pitch: sounding pitch + display transposition
    int start = 0;   // tick
    int length = 1;  // ticks, at least 1 (a tie chain merged)
    int string = 1;  // 1-based
    QRectF rect;     // drawing rectangle
    QStringList effects; // action ids of the note's and beat's effects
};

// A note of another shown track.
struct PianoRollBackgroundNote {
    int track = 0;
    int string = 1;
    int pitch = 0; // sounding pitch + that track's transposition
    int start = 0;
    int length = 1;
    QRectF rect;
};

// A note start of any shown track (tie notes excluded), also outside the rows.
struct PianoRollOnset {
    int tick = 0;
    int pitch = 0;
    int track = 0;
};

// Last question and answer of the placement check; tick -1 when empty.
struct PianoRollPreviewCache {
    qint64 tick = -1;
    qint64 length = -1;
    int pitch = -1;
    int ignoredItem = -2;
    bool result = false;
};

// A grid cell: the bar and the grid tick under an x; bar -1 without bars.
struct PianoRollGridPosition {
    int bar = -1;
    qint64 tick = 0;
};

class PianoRollCanvas : public QWidget
{
public:
    // Notes per run with a precomputed bounding rectangle (hit tests and paint).
    static constexpr int blockSize = 128;
    // Pixels per quarter note at zoom 1.
    static constexpr double quarterPixels = 67.2;

    explicit PianoRollCanvas(QWidget* parent = nullptr);
    ~PianoRollCanvas() override;

    // The key of an item in `selection`: bar << 32 | beat << 16 | note.
    static qint64 itemKey(const PianoRollNoteItem& item);

    // Caches and geometry.
    void rebuildNotes();
    void updateBars(int first, int last);
    void addOtherTrackNotes(int track);
    void rebuildOnsetIndex();

    // Cursor.
    void setCursorTick(qint64 tick, int pitch);
    void moveCursorToSelection();
    void restorePendingSelection();

    // Queries.
    double scale() const; // pixels per tick
    double tickToX(qint64 tick) const;
    QRectF noteRect(int pitch, qint64 start, int length) const;
    int pitchAtY(double y) const;
    QRectF focusRect() const;
    int itemAt(QPointF point) const;
    PianoRollGridPosition gridPositionAtX(double x) const;
    qint64 endTickAtX(double x, qint64 start) const;
    qint64 snapTick(qint64 tick) const;
    bool isPitchPlayable(int pitch) const;
    QColor trackColor(int track) const;
    std::vector<const PianoRollNoteItem*> selectedItems() const;
    // End tick of the shown track's last bar; 0 without bars.
    qint64 scoreEndTick() const;
    // The shown track's compiled record, or null without a score or valid track.
    const zoza::Track* currentTrack() const;

    // Editing (the records go to noteEdited / notesEdited).
    void selectAll();
    void deleteSelection();
    bool selectPitch(int pitch, bool additive);
    QList<PianoRollEdit> selectedEdits() const;
    PianoRollEdit makeEdit(int item, int kind) const;
    void addNoteAtCursor(int pitch);

    // Clipboard and placement check.
    // False when nothing was copied: no selection, or more notes than a paste
    // takes (then the user hears a beep and the clipboard is left as it was).
    bool copySelection();
    void paste();
    bool canPreviewNote(qint64 tick, int pitch, qint64 length, int ignoredItem) const;

    // Fields, in declaration order; the owner writes the view state.
    const zoza::Score* score = nullptr;
    bool showOtherTracks = false;
    std::set<int> excludedTracks;
    std::function<int(int track)> trackTransposition;
    int track = 0;
    int voice = 0;
    int gridTicks = 240;
    int lowestPitch = 0;
    int highestPitch = 127;
    int displayTransposition = 0;
    int contentWidth = 900;
    int minimumWidth = 0;
    int visibleTop = 0;
    int visibleHeight = 0;
    qint64 cursorTick = -1;
    qint64 playheadTick = -1;
    bool cursorNotifyPending = false;
    bool appendBarPending = false;
    int cursorPitch = 60;
    int cursorBar = 0;
    double horizontalZoom = 1.0;
    double verticalZoom = 1.0;
    double rowHeight = 17.0;
    double otherTrackOpacity = 0.15;
    int scaleMask = 0;
    int keyStripeOpacity = 15;
    int scaleStripeOpacity = 25;
    QColor keyStripeColor = QColor(0, 0, 0);
    QColor scaleStripeColor = QColor(0, 0x55, 0xff);
    std::vector<PianoRollNoteItem> items;
    std::vector<QRectF> itemBlockBounds;
    std::vector<PianoRollBackgroundNote> backgroundNotes;
    std::vector<QRectF> backgroundBlockBounds;
    std::vector<PianoRollOnset> onsets;
    std::vector<std::pair<double, int>> onsetIndex;
    std::vector<double> barX;
    int pressedItem = -1;
    bool cursorFree = false;
    QList<qint64> pendingSelection; // tick in the low 32 bits, display pitch in the high 32
    QPointF pressPos;
    bool resizing = false;
    bool dragging = false;
    bool rubberBanding = false;
    bool creating = false;
    bool rightPressed = false;
    bool rightDragged = false;
    bool deleteOnClick = false;
    bool deletedByClick = false;
    QPointF deleteClickPos;
    bool previewPlaceable = false;
    mutable PianoRollPreviewCache previewCache;
    bool additiveBand = false;
    QSet<qint64> selectionAtPress;
    bool pendingSelectionLocked = false;
    qint64 pressTick = 0;
    int pressPitch = 60;
    QPointF mousePos;
    QRectF bandRect;
    QSet<qint64> selection;

    // Callbacks; each may be left unbound.
    std::function<void(const PianoRollEdit&)> noteEdited;
    std::function<void(int track, int voice, int bar, int tick)> cursorMoved;
    std::function<void(const QList<PianoRollEdit>&)> notesEdited;
    std::function<void()> selectionChanged;
    std::function<bool()> appendBar;
    std::function<void(bool shorter)> inputDurationStep;
    std::function<void()> changed;
    std::function<void(const QPoint& global)> contextMenuRequested;
    std::function<QIcon(const QString& actionId)> actionIcon;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void addBarNotes(int bar);
    void applySize();
    void notifyChanged();
    // A press that may draw a new note of `pitch` at pressTick: drawing starts
    // only where a note of the grid length can be placed.
    void beginCreating(int pitch);
    // A press in the grid moves the cursor to its cell.
    void moveCursorToCell(const PianoRollGridPosition& cell, int pitch);
    void queueCursorNotification();
    void deliverCursorNotification();
    void deliverAppendRequest(qint64 tick, int pitch);
    void handOver(const QList<PianoRollEdit>& edits);
    int barHolding(qint64 tick) const;
    void takeFocusBack();
    void leftPress(QMouseEvent* event);
    void rightPress(QMouseEvent* event);
    void leftRelease(QMouseEvent* event);
    void rightRelease(QMouseEvent* event);
    bool inHandle(int item, QPointF point) const;
};
