// The piano-roll page: builds the ruler, gutter, zoom controls and scroll
// area around the canvas, keeps them in step, and relays the canvas's
// callbacks to the main window.

#include "piano_roll_view.h"

#include "compiled_score.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Builds the page's widgets and keeps the canvas in step with the view's own fields. State goes
// one way: callers change fields of the view, and applyViewState compares them with the canvas's
// copies and rebuilds notes only where a difference calls for it. Slider and wheel zooming meet in
// setHorizontalZoom and setVerticalZoom, which apply the state, recentre the scroll bar and write
// the result back to the sliders with their signals blocked. Code here that alters the canvas
// directly calls its changed callback afterwards, which repaints the ruler. Zoom factors closer
// together than this constant count as equal.
constexpr double zoomEpsilon = 0.00001;

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// Builds one label-over-slider column and hands both widgets back through the reference
// parameters, since the caller needs them later for updates. The block owns them through Qt
// parenting. Range and value are in percent.
QWidget* zoomBlock(QWidget* parent, const QString& prefix, const QString& sliderName, int minimum, int maximum,
                   QLabel*& label, QSlider*& slider)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label = new QLabel(prefix + QStringLiteral(" 100%"), block);
    label->setObjectName(sliderName + QStringLiteral("Label"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(17);
    slider = new QSlider(Qt::Horizontal, block);
    slider->setObjectName(sliderName);
    slider->setRange(minimum, maximum);
    slider->setFocusPolicy(Qt::ClickFocus);
    slider->setSingleStep(5);
    slider->setPageStep(10);
    // The start value is set before the constructor connects valueChanged, so it triggers no zoom
    // change.
    slider->setValue(100);
    slider->setFixedHeight(21);
    layout->addWidget(label);
    layout->addWidget(slider);
    return block;
}

} // namespace

PianoRollView::PianoRollView(const zoza::Score* initialScore, int initialTrack, int initialVoice, QWidget* parent)
    : QWidget(parent), track(initialTrack), voice(initialVoice)
{
    setObjectName(QStringLiteral("PianoRollView"));
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    rulerCorner = new QWidget(this);
    rulerCorner->setObjectName(QStringLiteral("PianoRollRulerCorner"));
    rulerCorner->setFixedSize(150, 24);
    rulerCorner->setAutoFillBackground(true);
    ruler = new PianoRollRuler(this);
    ruler->setObjectName(QStringLiteral("PianoRollRuler"));
    ruler->setFixedHeight(24);
    ruler->setFocusPolicy(Qt::NoFocus);
    top->addWidget(rulerCorner);
    top->addWidget(ruler, 1);
    outer->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    keyboardColumn = new QWidget(this);
    keyboardColumn->setObjectName(QStringLiteral("PianoRollKeyboardColumn"));
    keyboardColumn->setFixedWidth(150);
    auto* column = new QVBoxLayout(keyboardColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    gutter = new PianoRollKeyboardGutter(keyboardColumn);
    gutter->setObjectName(QStringLiteral("PianoRollKeyboardGutter"));
    gutter->setFixedWidth(150);
    gutter->setMouseTracking(true);
    gutter->setFocusPolicy(Qt::NoFocus);
    column->addWidget(gutter, 1);

    auto* zoomControls = new QWidget(keyboardColumn);
    zoomControls->setObjectName(QStringLiteral("PianoRollZoomControls"));
    auto* zoomLayout = new QVBoxLayout(zoomControls);
    zoomLayout->setContentsMargins(5, 3, 5, 5);
    zoomLayout->setSpacing(2);
    // The slider limits are the percent form of the clamps used elsewhere: 25..400 matches
    // 0.25..4.0 here, and 50..250 matches 0.5..2.5 for the vertical slider.
    zoomLayout->addWidget(zoomBlock(zoomControls, QStringLiteral("H"), QStringLiteral("PianoRollHorizontalZoom"), 25,
                                    400, horizontalZoomLabel, horizontalZoomSlider));
    zoomLayout->addWidget(zoomBlock(zoomControls, QStringLiteral("V"), QStringLiteral("PianoRollVerticalZoom"), 50, 250,
                                    verticalZoomLabel, verticalZoomSlider));
    column->addWidget(zoomControls);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("PianoRollScroll"));
    // The scroll area must not size the canvas itself, because updateCanvasWidth sets the width.
    scrollArea->setWidgetResizable(false);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->horizontalScrollBar()->setObjectName(QStringLiteral("PianoRollHorizontalScrollBar"));
    scrollArea->verticalScrollBar()->setObjectName(QStringLiteral("PianoRollVerticalScrollBar"));
    scrollArea->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scrollArea->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // Viewport resizes reach eventFilter through this, which refits the canvas width and the
    // visible window.
    scrollArea->viewport()->installEventFilter(this);

    canvas = new PianoRollCanvas;
    canvas->setObjectName(QStringLiteral("PianoRollCanvas"));
    canvas->setFocusPolicy(Qt::StrongFocus);
    // Ownership of the parentless canvas passes to the scroll area here.
    scrollArea->setWidget(canvas);
    // Focus given to the page lands on the canvas, which is where key presses are handled.
    setFocusProxy(canvas);

    body->addWidget(keyboardColumn);
    body->addWidget(scrollArea, 1);
    outer->addLayout(body, 1);

    ruler->canvas = canvas;
    ruler->scrollArea = scrollArea;
    gutter->canvas = canvas;
    gutter->scrollArea = scrollArea;

    // The canvas's callbacks, relayed to the window's.
    canvas->noteEdited = [this](const PianoRollEdit& edit) {
        if (noteEdited)
            noteEdited(edit);
        focusCanvas();
    };
    canvas->cursorMoved = [this](int t, int v, int bar, int tick) {
        if (cursorMoved)
            cursorMoved(t, v, bar, tick);
        gutter->update();
        // The flag lasts for one cursor move: it is read and cleared before use, so the next move
        // scrolls again unless a new pitch selection sets it.
        const bool suppressed = suppressNextAutoScroll;
        suppressNextAutoScroll = false;
        if (!suppressed)
            autoScrollToCursor();
        focusCanvas();
    };
    canvas->notesEdited = [this](const QList<PianoRollEdit>& edits) {
        if (notesEdited)
            notesEdited(edits);
        focusCanvas();
    };
    canvas->selectionChanged = [this] {
        if (selectionChanged)
            selectionChanged();
    };
    canvas->appendBar = [this] {
        // An unbound callback counts as a refusal, so the canvas is told that no bar was added.
        const bool appended = appendBar ? appendBar() : false;
        focusCanvas();
        return appended;
    };
    canvas->inputDurationStep = [this](bool shorter) {
        if (inputDurationStep)
            inputDurationStep(shorter);
    };
    canvas->changed = [this] { ruler->update(); };
    canvas->contextMenuRequested = [this](const QPoint& global) {
        if (contextMenuRequested)
            contextMenuRequested(global);
    };
    canvas->actionIcon = [this](const QString& id) { return actionIcon ? actionIcon(id) : QIcon(); };
    gutter->pitchSelectRequested = [this](int pitch, bool additive) {
        const bool selected = canvas->selectPitch(pitch, additive);
        // After a plain pitch selection that leaves something selected, the next cursor move keeps
        // the present scroll position. An additive or failed selection resets the flag instead.
        suppressNextAutoScroll = !additive && selected && !canvas->selection.isEmpty();
    };

    connect(horizontalZoomSlider, &QSlider::valueChanged, this,
            [this](int value) { setHorizontalZoom(value / 100.0, true); });
    connect(verticalZoomSlider, &QSlider::valueChanged, this, [this](int value) { setVerticalZoom(value / 100.0, true); });
    connect(horizontalZoomSlider, &QSlider::sliderReleased, this, [this] { focusCanvas(); });
    connect(verticalZoomSlider, &QSlider::sliderReleased, this, [this] { focusCanvas(); });
    connect(scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { ruler->update(); });
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        gutter->update();
        // The canvas keeps a copy of the scroll offset and viewport height, so vertical scrolling
        // has to refresh it.
        pushVisibleWindow();
    });

    updateZoomControls();
    setScore(initialScore);
    pushVisibleWindow();
}

PianoRollView::~PianoRollView() = default;

QString PianoRollView::wheelText(int combination)
{
    // Uses the same encoding as handleWheel: 1 is Ctrl, 2 is Shift, 3 is both. Zero and any other
    // number fall to the default.
    switch (combination) {
    case 1:
        return QStringLiteral("Ctrl + Scroll");
    case 2:
        return QStringLiteral("Shift + Scroll");
    case 3:
        return QStringLiteral("Ctrl + Shift + Scroll");
    default:
        return QStringLiteral("Scroll");
    }
}

// Calling it again with the same pointer still rebuilds the notes, so it also serves as a full
// refresh. A null score is stored too, and applyViewState then returns early.
void PianoRollView::setScore(const zoza::Score* newScore)
{
    // Must be compared before the assignment below. The dirty flag lets the next setPosition place
    // the cursor even if track and voice are unchanged.
    if (newScore != score)
        positionDirty = true;
    score = newScore;
    // A selection waiting to be restored belongs to the old score, so it is dropped when the score
    // changes, unless the canvas has locked it.
    if (score != canvas->score && !canvas->pendingSelectionLocked)
        canvas->pendingSelection.clear();
    canvas->score = score;
    canvas->rebuildNotes();
    applyViewState();
    ruler->score = score;
    ruler->update();
}

// Clamps the view's fields, then copies those that differ into the canvas. A new track, voice,
// zoom or transposition needs a note rebuild, while a new grid step alone only needs a repaint.
void PianoRollView::applyViewState()
{
    if (!score || score->tracks.empty())
        return;
    horizontalZoom = std::clamp(horizontalZoom, 0.25, 4.0);
    verticalZoom = std::clamp(verticalZoom, 0.5, 2.5);
    // The check for an empty track list above keeps the upper limit at 0 or more, as std::clamp
    // needs a lower limit no greater than the upper one.
    track = std::clamp(track, 0, int(score->tracks.size()) - 1);
    voice = std::clamp(voice, 0, 1);
    gridTicks = std::max(gridTicks, 1);

    bool rebuild = false;
    if (track != canvas->track || voice != canvas->voice) {
        // The selection refers to notes of the previous track and voice, so it cannot outlive the
        // switch.
        canvas->selection.clear();
        rebuild = true;
    } else if (displayTransposition != canvas->displayTransposition
               || std::abs(horizontalZoom - canvas->horizontalZoom) >= zoomEpsilon
               || std::abs(verticalZoom - canvas->verticalZoom) >= zoomEpsilon) {
        rebuild = true;
    } else if (gridTicks != canvas->gridTicks) {
        canvas->gridTicks = gridTicks;
        // The cached preview was made for the old grid step; a tick of -1 marks it as stale.
        canvas->previewCache.tick = -1;
        canvas->update();
        if (canvas->changed)
            canvas->changed();
    }
    if (rebuild) {
        canvas->gridTicks = gridTicks;
        canvas->track = track;
        canvas->voice = voice;
        canvas->horizontalZoom = horizontalZoom;
        canvas->verticalZoom = verticalZoom;
        canvas->displayTransposition = displayTransposition;
        // Row height follows the vertical zoom: 17 pixels at 1.0, 34 at 2.0. It has to be set
        // before the rebuild below.
        canvas->rowHeight = 17.0 * verticalZoom;
        canvas->rebuildNotes();
    }
    if (showOtherTracks != canvas->showOtherTracks || excludedTracks != canvas->excludedTracks) {
        canvas->showOtherTracks = showOtherTracks;
        canvas->excludedTracks = excludedTracks;
        canvas->rebuildNotes();
    }
    gutter->update();
}

// Splits the changed pairs in two: bars of the canvas's own track become one span to update, and
// other tracks are collected once each, however many of their bars changed.
void PianoRollView::updateMeasures(const std::set<std::pair<int, int>>& changed)
{
    if (!score || !canvas->score)
        return;
    const zoza::Track* current = canvas->currentTrack();
    const int barCount = current ? int(current->bars.size()) : 0;
    int first = -1, last = -1;
    std::set<int> others;
    for (const auto& [t, bar] : changed) {
        if (t == canvas->track) {
            if (bar >= 0 && bar < barCount) {
                // Keeps only the lowest and highest changed bar, so changes in bars 3 and 7 pass 3
                // and 7 to updateBars. Bars outside the track are skipped, and first stays -1 if
                // none is left.
                first = first < 0 ? bar : std::min(first, bar);
                last = std::max(last, bar);
            }
        } else {
            others.insert(t);
        }
    }
    if (first >= 0)
        canvas->updateBars(first, last);
    if (canvas->showOtherTracks) {
        for (int other : others) {
            if (other < 0 || other >= int(canvas->score->tracks.size()) || other == canvas->track)
                continue;
            // The track's old background notes and onsets must go before its notes are added
            // again, or they would appear twice.
            std::erase_if(canvas->backgroundNotes, [other](const PianoRollBackgroundNote& n) { return n.track == other; });
            std::erase_if(canvas->onsets, [other](const PianoRollOnset& o) { return o.track == other; });
            canvas->addOtherTrackNotes(other);
            // Puts the notes back in ascending track order; the stable sort keeps the order of
            // notes within a track.
            std::stable_sort(canvas->backgroundNotes.begin(), canvas->backgroundNotes.end(),
                             [](const PianoRollBackgroundNote& a, const PianoRollBackgroundNote& b) {
                                 return a.track < b.track;
                             });
            // Each bounding rectangle covers blockSize consecutive notes, so reordering the notes
            // makes all of them outdated. With a block size of 64, 150 notes give blocks starting
            // at 0, 64 and 128, the last one shorter.
            canvas->backgroundBlockBounds.clear();
            const auto& notes = canvas->backgroundNotes;
            for (std::size_t i = 0; i < notes.size(); i += PianoRollCanvas::blockSize) {
                QRectF bounds = notes[i].rect;
                for (std::size_t j = i + 1; j < std::min(notes.size(), i + PianoRollCanvas::blockSize); ++j)
                    bounds = bounds.united(notes[j].rect);
                canvas->backgroundBlockBounds.push_back(bounds);
            }
            canvas->rebuildOnsetIndex();
            canvas->update();
            if (canvas->changed)
                canvas->changed();
        }
    }
    gutter->update();
}

void PianoRollView::updateCanvasWidth()
{
    const int viewportWidth = std::max(scrollArea->viewport()->width(), 0);
    canvas->minimumWidth = viewportWidth;
    // The canvas is never narrower than the viewport: content of 600 pixels in a 900 pixel
    // viewport gives 900, while content of 2000 stays 2000 and scrolls.
    canvas->setFixedWidth(std::max(canvas->contentWidth, viewportWidth));
    canvas->update();
    if (canvas->changed)
        canvas->changed();
}

// Tells the canvas which vertical slice is on screen. Unchanged values return early, so the
// several callers can invoke it freely without causing extra repaints.
void PianoRollView::pushVisibleWindow()
{
    const int topValue = std::max(scrollArea->verticalScrollBar()->value(), 0);
    const int heightValue = std::max(scrollArea->viewport()->height(), 0);
    if (topValue == canvas->visibleTop && heightValue == canvas->visibleHeight)
        return;
    canvas->visibleTop = topValue;
    canvas->visibleHeight = heightValue;
    canvas->update();
    if (canvas->changed)
        canvas->changed();
}

bool PianoRollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollArea->viewport() && event->type() == QEvent::Resize) {
        updateCanvasWidth();
        pushVisibleWindow();
    }
    // The resize is only observed; the base class returns false, so the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

void PianoRollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateCanvasWidth();
    pushVisibleWindow();
    if (!shownOnce) {
        shownOnce = true;
        // On the first show the view starts 44 rows down instead of at the top; with 17 pixel rows
        // that is 748. Later shows keep the user's scroll position.
        scrollArea->verticalScrollBar()->setValue(int(44 * canvas->rowHeight));
        gutter->update();
    }
    focusCanvas();
}

// Clamps and stores the factor, applies it, then scrolls so that the focus rectangle is centred. A
// change below the epsilon returns early without notifying. Pass notify as false to leave
// zoomChanged uncalled.
void PianoRollView::setHorizontalZoom(double factor, bool notify)
{
    factor = std::clamp(factor, 0.25, 4.0);
    if (std::abs(factor - horizontalZoom) < zoomEpsilon)
        return;
    horizontalZoom = factor;
    applyViewState();
    // Read after applyViewState, because the rectangle has to reflect the new scale. A centre at
    // 1010 in an 800 pixel viewport scrolls to 610; the scroll bar limits values outside its
    // range.
    const QRectF focus = canvas->focusRect();
    scrollArea->horizontalScrollBar()->setValue(
        roundHalfAway(focus.x() + focus.width() / 2 - scrollArea->viewport()->width() / 2.0));
    ruler->update();
    updateZoomControls();
    if (notify && zoomChanged)
        zoomChanged(roundHalfAway(100 * horizontalZoom), roundHalfAway(100 * verticalZoom));
}

void PianoRollView::setVerticalZoom(double factor, bool notify)
{
    factor = std::clamp(factor, 0.5, 2.5);
    if (std::abs(factor - verticalZoom) < zoomEpsilon)
        return;
    verticalZoom = factor;
    applyViewState();
    const QRectF focus = canvas->focusRect();
    scrollArea->verticalScrollBar()->setValue(
        roundHalfAway(focus.y() + focus.height() / 2 - scrollArea->viewport()->height() / 2.0));
    gutter->update();
    updateZoomControls();
    if (notify && zoomChanged)
        zoomChanged(roundHalfAway(100 * horizontalZoom), roundHalfAway(100 * verticalZoom));
}

void PianoRollView::updateZoomControls()
{
    if (!horizontalZoomSlider)
        return;
    const int h = roundHalfAway(100 * horizontalZoom);
    const int v = roundHalfAway(100 * verticalZoom);
    {
        // Without the blockers, setting a slider would call the zoom setter again with the rounded
        // percentage, turning a factor of 1.234 into 1.23.
        const QSignalBlocker blockH(horizontalZoomSlider);
        const QSignalBlocker blockV(verticalZoomSlider);
        horizontalZoomSlider->setValue(h);
        verticalZoomSlider->setValue(v);
    }
    horizontalZoomLabel->setText(QStringLiteral("H %1%").arg(h));
    verticalZoomLabel->setText(QStringLiteral("V %1%").arg(v));
    horizontalZoomSlider->setToolTip(QStringLiteral("Horizontal zoom: ") + wheelText(horizontalZoomWheel));
    verticalZoomSlider->setToolTip(QStringLiteral("Vertical zoom: ") + wheelText(verticalZoomWheel));
    horizontalZoomLabel->setToolTip(horizontalZoomSlider->toolTip());
    verticalZoomLabel->setToolTip(verticalZoomSlider->toolTip());
}

void PianoRollView::focusCanvas()
{
    // Focus is left alone while the page is hidden or a modal dialog is open, so a callback that
    // opens a dialog does not lose its keyboard input to the canvas.
    if (isVisible() && !canvas->hasFocus() && !QApplication::activeModalWidget())
        canvas->setFocus(Qt::OtherFocusReason);
}

void PianoRollView::scrollBy(bool horizontal, int amount)
{
    QScrollBar* bar = horizontal ? scrollArea->horizontalScrollBar() : scrollArea->verticalScrollBar();
    const bool invert = horizontal ? invertHorizontalScroll : invertVerticalScroll;
    // A positive wheel amount moves towards the start: from 300, an amount of 60 leads to 240, or
    // to 360 when inverted.
    bar->setValue(bar->value() - (invert ? -amount : amount));
}

void PianoRollView::handleWheel(QWheelEvent* event)
{
    if (!scrollArea)
        return;
    const QPoint pixel = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int px = pixel.x(), py = pixel.y(), ax = angle.x(), ay = angle.y();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int combination = ctrl && shift ? 3 : ctrl ? 1 : shift ? 2 : 0;

    auto angleSteps = [](QScrollBar* bar, int a) {
        // One standard wheel notch of 120 moves three single steps; with a single step of 20 that
        // is 60 pixels.
        return roundHalfAway(bar->singleStep() * (a / 120.0) * 3);
    };
    auto zoom = [&](bool horizontal) {
        // Takes the first non-zero delta, with the angle before the pixels and the vertical axis
        // before the horizontal. Pixel deltas count three times, so 40 pixels equal one notch.
        const int step = ay != 0 ? ay : ax != 0 ? ax : py != 0 ? 3 * py : 3 * px;
        int& remainder = horizontal ? horizontalZoomRemainder : verticalZoomRemainder;
        const int sum = remainder + step;
        int notches = sum / 120;
        // Keeps the part below a full notch for the next event, separately for each axis. Two
        // deltas of 50 leave 100 and do nothing; a third makes 150, which is one notch with 30
        // left over. Division truncates towards zero, so negative remainders work the same way.
        remainder = sum - notches * 120;
        if (notches == 0)
            return;
        if (horizontal ? invertHorizontalZoom : invertVerticalZoom)
            notches = -notches;
        if (horizontal)
            setHorizontalZoom(std::clamp(horizontalZoom + notches * 0.05, 0.25, 4.0), true);
        else
            setVerticalZoom(std::clamp(verticalZoom + notches * 0.05, 0.5, 2.5), true);
    };
    // Accepts movement on either wheel axis, so an ordinary vertical wheel scrolls sideways under
    // this combination.
    auto scrollHorizontally = [&] {
        if (px != 0)
            scrollBy(true, px);
        else if (py != 0)
            scrollBy(true, py);
        else if (const int n = angleSteps(scrollArea->horizontalScrollBar(), ax != 0 ? ax : ay); n != 0)
            scrollBy(true, n);
    };
    // Follows the stronger axis, so a mostly sideways gesture scrolls horizontally even under the
    // vertical setting. Equal pixel deltas count as vertical, and angle deltas are used only when
    // both pixel deltas are zero.
    auto scrollVertically = [&] {
        if (std::abs(px) > std::abs(py))
            scrollBy(true, px);
        else if (py != 0)
            scrollBy(false, py);
        else if (std::abs(ax) > std::abs(ay)) {
            if (const int n = angleSteps(scrollArea->horizontalScrollBar(), ax); n != 0)
                scrollBy(true, n);
        } else if (const int n = angleSteps(scrollArea->verticalScrollBar(), ay != 0 ? ay : ax); n != 0)
            scrollBy(false, n);
    };

    // The first match wins, so when two actions share a combination, zooming goes before
    // scrolling. A combination assigned to no action does nothing.
    if (combination == horizontalZoomWheel)
        zoom(true);
    else if (combination == verticalZoomWheel)
        zoom(false);
    else if (combination == horizontalScrollWheel)
        scrollHorizontally();
    else if (combination == verticalScrollWheel)
        scrollVertically();
}

void PianoRollView::setPlaybackPosition(long long tick, bool follow)
{
    if (tick != canvas->playheadTick) {
        const long long old = canvas->playheadTick;
        canvas->playheadTick = tick;
        // Repaints only a 14 pixel strip around the old playhead and another around the new one,
        // not the whole grid. Negative ticks have no strip, as the playhead is hidden there.
        if (old >= 0)
            canvas->update(QRectF(canvas->tickToX(old) - 7, 0, 14, canvas->height()).toAlignedRect());
        if (tick >= 0)
            canvas->update(QRectF(canvas->tickToX(tick) - 7, 0, 14, canvas->height()).toAlignedRect());
        if (canvas->changed)
            canvas->changed();
    }
    if (tick >= 0 && follow && isVisible()) {
        const double x = canvas->tickToX(tick);
        QScrollBar* bar = scrollArea->horizontalScrollBar();
        const double s = bar->value();
        const double w = scrollArea->viewport()->width();
        // Scrolls only once the playhead passes 82% of the viewport or lies left of it, then
        // places it at 20%. With an offset of 1000 and a width of 1000, a playhead at 1830 moves
        // the bar to 1630.
        if (x > s + 0.82 * w || x < s)
            bar->setValue(roundHalfAway(x - 0.2 * w));
    }
}

void PianoRollView::autoScrollToCursor()
{
    if (!isVisible())
        return;
    const QRectF focus = canvas->focusRect();
    const int W = scrollArea->viewport()->width();
    const int H = scrollArea->viewport()->height();
    if (W >= 1) {
        QScrollBar* bar = scrollArea->horizontalScrollBar();
        const double c = focus.x() + focus.width() / 2;
        const double s = bar->value();
        // Scrolls only when the cursor is within a tenth of either edge or beyond it, then puts it
        // a quarter of the width in from that edge. In a 1000 pixel viewport at offset 0, a centre
        // at 950 scrolls to 200. The gap between the limits avoids a scroll on each small move.
        if (c - s < 0.1 * W)
            bar->setValue(roundHalfAway(c - 0.25 * W));
        else if (c - s > 0.9 * W)
            bar->setValue(roundHalfAway(c - 0.75 * W));
    }
    if (H >= 1) {
        QScrollBar* bar = scrollArea->verticalScrollBar();
        const double m = focus.y() + focus.height() / 2;
        const double s = bar->value();
        // Vertically the view stays still until the centre of the focus rectangle leaves the
        // viewport, then centres it.
        if (m - s < 0 || m - s > H)
            bar->setValue(roundHalfAway(m - H / 2.0));
    }
}

void PianoRollView::setPosition(int newTrack, int newVoice, int bar)
{
    if (!score || score->tracks.empty())
        return;
    if (newTrack != track || newVoice != voice) {
        track = newTrack;
        voice = newVoice;
        applyViewState();
    } else if (!positionDirty) {
        // With the same track and voice and no new score, the requested bar is ignored and the
        // cursor stays where it is.
        return;
    }
    const zoza::Track* t = canvas->currentTrack();
    if (!t || t->bars.empty())
        return;
    bar = std::clamp(bar, 0, int(t->bars.size()) - 1);
    canvas->cursorBar = bar;
    canvas->cursorTick = t->bars[std::size_t(bar)].start;
    canvas->update();
    if (canvas->changed)
        canvas->changed();
    // Cleared only after the cursor was placed; the early returns above leave the flag set, so a
    // later call tries again.
    positionDirty = false;
}

void PianoRollView::showBar(int bar)
{
    if (!score || score->tracks.empty() || !canvas || !scrollArea)
        return;
    const zoza::Track* t = canvas->currentTrack();
    // The bar is limited by the score's bar count first; a track with fewer bars than that is
    // caught by the next check.
    bar = std::clamp(bar, 0, std::max(score->barCount - 1, 0));
    if (!t || bar >= int(t->bars.size()))
        return;
    canvas->cursorBar = bar;
    canvas->cursorTick = t->bars[std::size_t(bar)].start;
    canvas->update();
    if (canvas->changed)
        canvas->changed();
    const QRectF focus = canvas->focusRect();
    // Aims 8 pixels past the bar's left edge, or at 8 if the canvas has no position for that bar
    // yet. The 24 pixel margins below keep the point clear of the viewport's edges.
    const int x = bar < int(canvas->barX.size()) ? roundHalfAway(canvas->barX[std::size_t(bar)]) + 8 : 8;
    const int y = roundHalfAway(focus.y() + focus.height() / 2);
    scrollArea->ensureVisible(x, y, 24, 24);
    focusCanvas();
}
