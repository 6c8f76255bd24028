// Temporary bodies so that the interface links while the implementation lands.

#include "piano_roll_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QSlider>

// Supplies minimal bodies for the canvas, ruler, gutter and view classes, so that code calling
// them links and runs without drawing or editing anything. Commands do nothing and queries return
// neutral values such as zero, false, null or an empty list. A few bodies do real work: the item
// key, the horizontal scale, storing the score pointer, and a view constructor that creates the
// four child widgets. Event overrides with nothing of their own to do either swallow the event or
// pass it to QWidget.
PianoRollCanvas::PianoRollCanvas(QWidget* parent) : QWidget(parent) {}
PianoRollCanvas::~PianoRollCanvas() = default;
qint64 PianoRollCanvas::itemKey(const PianoRollNoteItem& item)
{
    // Packs three numbers into one key: bar from bit 32 up, beat from bit 16, note in the low 16
    // bits. Bar 2, beat 3, note 60 gives 8589934592 + 196608 + 60 = 8590131260. The widening to
    // qint64 has to come before the shift, as an int cannot be shifted by 32. Keys stay distinct
    // while beat and note lie in 0..65535.
    return (qint64(item.bar) << 32) | (qint64(item.beat) << 16) | qint64(item.note);
}
void PianoRollCanvas::rebuildNotes() {}
void PianoRollCanvas::updateBars(int, int) {}
void PianoRollCanvas::addOtherTrackNotes(int) {}
void PianoRollCanvas::rebuildOnsetIndex() {}
void PianoRollCanvas::setCursorTick(qint64, int) {}
void PianoRollCanvas::moveCursorToSelection() {}
void PianoRollCanvas::restorePendingSelection() {}
// Grows in proportion to the horizontal zoom: with quarterPixels at 96 and a zoom of 1.0 the
// result is 0.1, at a zoom of 2.0 it is 0.2.
double PianoRollCanvas::scale() const { return quarterPixels * horizontalZoom / 960.0; }
double PianoRollCanvas::tickToX(qint64) const { return 0; }
QRectF PianoRollCanvas::noteRect(int, qint64, int) const { return {}; }
int PianoRollCanvas::pitchAtY(double) const { return 0; }
QRectF PianoRollCanvas::focusRect() const { return {}; }
int PianoRollCanvas::itemAt(QPointF) const { return -1; }
PianoRollGridPosition PianoRollCanvas::gridPositionAtX(double) const { return {}; }
// Ends one tick after the start, so a span built from the two is never empty.
qint64 PianoRollCanvas::endTickAtX(double, qint64 start) const { return start + 1; }
qint64 PianoRollCanvas::snapTick(qint64 t) const { return t; }
bool PianoRollCanvas::isPitchPlayable(int) const { return false; }
QColor PianoRollCanvas::trackColor(int) const { return QColor(117, 171, 222); }
std::vector<const PianoRollNoteItem*> PianoRollCanvas::selectedItems() const { return {}; }
qint64 PianoRollCanvas::scoreEndTick() const { return 0; }
const zoza::Track* PianoRollCanvas::currentTrack() const { return nullptr; }
void PianoRollCanvas::selectAll() {}
void PianoRollCanvas::deleteSelection() {}
bool PianoRollCanvas::selectPitch(int, bool) { return false; }
QList<PianoRollEdit> PianoRollCanvas::selectedEdits() const { return {}; }
PianoRollEdit PianoRollCanvas::makeEdit(int, int) const { return {}; }
void PianoRollCanvas::addNoteAtCursor(int) {}
void PianoRollCanvas::copySelection() {}
void PianoRollCanvas::paste() {}
bool PianoRollCanvas::canPreviewNote(qint64, int, qint64, int) const { return false; }
// Qt delivers mouse events already accepted, so an empty override consumes the click and the
// parent widget does not receive it.
void PianoRollCanvas::mousePressEvent(QMouseEvent*) {}
void PianoRollCanvas::mouseReleaseEvent(QMouseEvent*) {}
void PianoRollCanvas::mouseDoubleClickEvent(QMouseEvent*) {}
void PianoRollCanvas::mouseMoveEvent(QMouseEvent*) {}
// The base class ignores keys it has no use for, which lets them travel on to the parent widget.
void PianoRollCanvas::keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }
void PianoRollCanvas::leaveEvent(QEvent* e) { QWidget::leaveEvent(e); }
void PianoRollCanvas::paintEvent(QPaintEvent*) {}
void PianoRollCanvas::contextMenuEvent(QContextMenuEvent*) {}

PianoRollRuler::PianoRollRuler(QWidget* parent) : QWidget(parent) {}
PianoRollRuler::~PianoRollRuler() = default;
void PianoRollRuler::mousePressEvent(QMouseEvent*) {}
void PianoRollRuler::paintEvent(QPaintEvent*) {}
PianoRollKeyboardGutter::PianoRollKeyboardGutter(QWidget* parent) : QWidget(parent) {}
PianoRollKeyboardGutter::~PianoRollKeyboardGutter() = default;
QString PianoRollKeyboardGutter::percussionName(int) { return {}; }
void PianoRollKeyboardGutter::mousePressEvent(QMouseEvent*) {}
void PianoRollKeyboardGutter::paintEvent(QPaintEvent*) {}

PianoRollView::PianoRollView(const zoza::Score* s, int t, int v, QWidget* parent) : QWidget(parent), score(s), track(t), voice(v)
{
    setObjectName(QStringLiteral("PianoRollView"));
    scrollArea = new QScrollArea(this);
    canvas = new PianoRollCanvas;
    canvas->setObjectName(QStringLiteral("PianoRollCanvas"));
    // The canvas is created without a parent because the scroll area takes ownership of it here
    // and deletes it with itself.
    scrollArea->setWidget(canvas);
    ruler = new PianoRollRuler(this);
    gutter = new PianoRollKeyboardGutter(this);
}
PianoRollView::~PianoRollView() = default;
QString PianoRollView::wheelText(int) { return {}; }
void PianoRollView::setScore(const zoza::Score* s) { score = s; }
void PianoRollView::applyViewState() {}
void PianoRollView::updateMeasures(const std::set<std::pair<int, int>>&) {}
void PianoRollView::setPlaybackPosition(long long, bool) {}
void PianoRollView::setPosition(int, int, int) {}
void PianoRollView::showBar(int) {}
void PianoRollView::setHorizontalZoom(double, bool) {}
void PianoRollView::setVerticalZoom(double, bool) {}
void PianoRollView::updateZoomControls() {}
void PianoRollView::focusCanvas() {}
void PianoRollView::handleWheel(QWheelEvent*) {}
bool PianoRollView::eventFilter(QObject* w, QEvent* e) { return QWidget::eventFilter(w, e); }
void PianoRollView::showEvent(QShowEvent* e) { QWidget::showEvent(e); }
void PianoRollView::updateCanvasWidth() {}
void PianoRollView::pushVisibleWindow() {}
void PianoRollView::autoScrollToCursor() {}
void PianoRollView::scrollBy(bool, int) {}
