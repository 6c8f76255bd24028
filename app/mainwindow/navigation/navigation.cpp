// Cursor navigation and scrolling: track and bar selection, following the
// cursor, centring and the editor focus.

#include "navigation.h"

#include "command_chain.h"
#include "compiled_score.h"
#include "document_access.h"
#include "piano_roll_canvas.h"
#include "piano_roll_view.h"
#include "score_page.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace zoza::window {

namespace {

// The first system of the cursor track that holds the cursor bar.
std::optional<size_t> cursorSystem(const ScorePage& page)
{
    // systemTrack and systemBars run parallel to systems but may be shorter. A system without a
    // systemTrack entry counts as the cursor track's own; one without bars is skipped, so front()
    // and back() below have an element to read. Both ends belong to the system: one holding bars 4
    // to 7 matches cursor bars 4 and 7.
    for (size_t i = 0; i < page.systems.size(); ++i) {
        const bool ofTrack = i >= page.systemTrack.size() || page.systemTrack[i] == page.currentTrack;
        if (!ofTrack || i >= page.systemBars.size() || page.systemBars[i].empty())
            continue;
        const auto& bars = page.systemBars[i];
        if (page.cursorBar >= bars.front().bar && page.cursorBar <= bars.back().bar)
            return i;
    }
    return std::nullopt;
}

// Room kept beside and below the cursor when the view scrolls to show it.
constexpr int cursorMarginX = 40;
constexpr int cursorMargin = 30;

// An event filter also sees objects that are not widgets, for which the cast gives null. A dialog
// is its own window(), so its widgets do not count as part of this one.
bool widgetInWindow(QObject* object, const QWidget* window)
{
    const auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == window;
}

// A combo box counts only while it is editable, since a plain one takes no typed text. No focus at
// all counts as no text entry, so digits still reach the actions then.
bool isTextEntry(const QWidget* focus)
{
    if (!focus)
        return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)
        || qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return combo && combo->isEditable();
}

} // namespace

// Inside the body the name context means the parameter, which has been moved from, so nothing
// there may read it. The timer is also the connection's context object, which ends the captured
// this together with the timer member. The timer is only set up here, not started.
Navigation::Navigation(Context context)
    : context(std::move(context))
{
    autoScrollTimer.setInterval(30);
    QObject::connect(&autoScrollTimer, &QTimer::timeout, &autoScrollTimer, [this] { onDragAutoScroll(); });
}

// Returning true swallows the event, false lets it go on to its receiver. Digit keys are settled
// first, then wheel events in the order piano roll, Shift for the overview, mixer column, and last
// everything outside the score's viewport.
bool Navigation::filterEvent(QObject* watched, QEvent* event)
{
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    QTableWidget* const overview = context.overview;
    QTableWidget* const mixer = context.mixer;
    QWidget* const mixerColumn = context.mixerColumn;
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && context.window.isActiveWindow()
        && !QApplication::activeModalWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
            QWidget* focus = QApplication::focusWidget();
            // Digits stay with a text field that has the focus, and with widgets of other windows.
            if (isTextEntry(focus) || !widgetInWindow(watched, &context.window))
                return false;
            // Qt sends ShortcutOverride ahead of the key press. Accepting it makes Qt deliver the
            // digit as an ordinary KeyPress instead of firing a shortcut, so the loop below is the
            // one place that triggers the action and it runs once per press.
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // Digits reach the action of that key wherever the focus is, so a
            // fret can be typed after clicking the mixer; the keypad's digits
            // match only shortcuts that name the keypad.
            const int modifiers = int(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
                                                          | Qt::MetaModifier | Qt::KeypadModifier));
            const QKeySequence combined(modifiers | key->key());
            // The first enabled action whose shortcut is exactly this one key wins. Shortcuts of
            // several keys in a row are passed over, because a single press cannot complete them,
            // and a disabled action does not block a later one with the same key.
            for (QAction* action : std::as_const(context.actions)) {
                if (!action->isEnabled() || action->shortcut().count() != 1 || action->shortcut() != combined)
                    continue;
                // Read before the action runs, because the action may move the focus. Only a focus
                // that was on the score is given back; after a click in the mixer it stays there.
                const bool fromEditor = focus == scorePage;
                action->activate(QAction::Trigger);
                event->accept();
                if (fromEditor)
                    restoreEditorFocus();
                return true;
            }
            return false;
        }
    }
    // The copy sent to the viewport further down can pass through this filter again. The guard
    // lets it through to the viewport instead of having it redirected a second time.
    if (type == QEvent::Wheel && !wheelResendGuard && widgetInWindow(watched, &context.window)) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Inside the piano roll the wheel zooms and scrolls by its own
        // preferences.
        PianoRollView* pianoRollView = context.pianoRollView();
        if (pianoRollView && context.preferences.layout == QLatin1String("PianoRoll")) {
            auto* target = qobject_cast<QWidget*>(watched);
            if (target && (target == pianoRollView || pianoRollView->isAncestorOf(target))) {
                pianoRollView->handleWheel(wheel);
                event->accept();
                return true;
            }
        }
        // With Shift held, the movement may arrive on either axis and as angle or pixels, so the
        // first value that is not zero is used, in the order angle y, angle x, pixel y, pixel x.
        if (wheel->modifiers() & Qt::ShiftModifier) {
            int delta = wheel->angleDelta().y();
            for (int candidate : {wheel->angleDelta().x(), wheel->pixelDelta().y(), wheel->pixelDelta().x()})
                if (delta == 0)
                    delta = candidate;
            if (delta != 0 && overview) {
                QScrollBar* bar = overview->horizontalScrollBar();
                // From 120 on, the delta is read as wheel notches of three single steps each: 240
                // with a single step of 20 gives 240 / 120 * 20 * 3 = 120. A smaller delta, as
                // touchpads send, is used as the scroll distance itself.
                if (std::abs(delta) >= 120)
                    delta = int(std::lround(delta / 120.0 * bar->singleStep() * 3));
                bar->setValue(bar->value() - delta);
                event->accept();
                return true;
            }
        }
        const QPoint global = wheel->globalPosition().toPoint();
        // Tests the pointer's place on the screen rather than the watched object, so it also holds
        // when the event was addressed to a child or to another widget. A null or hidden widget is
        // never under the pointer.
        const auto under = [global](const QWidget* w) {
            return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(global));
        };
        // The mixer's rows are scrolled through the overview's vertical bar, so the wheel over the
        // mixer column moves that bar. The event is consumed even when the amount comes out as 0.
        if (overview && under(mixerColumn)) {
            int amount = wheel->pixelDelta().y();
            // Without a pixel delta one notch moves three mixer rows: with rows 24 high, an angle
            // of 120 gives 120 / 120 * 3 * 24 = 72.
            if (amount == 0 && mixer)
                amount = int(std::lround(wheel->angleDelta().y() / 120.0 * 3 * mixer->verticalHeader()->defaultSectionSize()));
            if (amount != 0) {
                QScrollBar* bar = overview->verticalScrollBar();
                bar->setValue(bar->value() - amount);
            }
            event->accept();
            return true;
        }
        QWidget* viewport = scrollArea->viewport();
        // Events of the viewport or its children fall through to the final return and are handled
        // as usual. The cast cannot give null here, because widgetInWindow has already accepted
        // the object as a widget.
        if (watched != viewport && !viewport->isAncestorOf(qobject_cast<QWidget*>(watched))) {
            // Wheel events over toolbars, the status bar or the overview scroll the score.
            QWheelEvent copy(QPointF(viewport->mapFromGlobal(global)), wheel->globalPosition(), wheel->pixelDelta(),
                             wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                             wheel->inverted(), wheel->source(), wheel->pointingDevice());
            // sendEvent returns only after the copy has been handled, so the guard covers exactly
            // this delivery.
            wheelResendGuard = true;
            QCoreApplication::sendEvent(viewport, &copy);
            wheelResendGuard = false;
            event->accept();
            return true;
        }
    }
    return false;
}

// The page owns the cursor; this is a snapshot of it, which rememberCursor compares with the one
// taken before.
Selection Navigation::cursor() const
{
    ScorePage* const scorePage = &context.scoreView;
    return {scorePage->currentTrack, scorePage->cursorBar, scorePage->cursorVoice, scorePage->cursorBeat,
            scorePage->cursorString};
}

// Moves the cursor to the first beat of its bar on another track and brings the layout, mixer,
// track list and status bar after it. An index outside the score does nothing, so callers may pass
// the -1 that "last track" gives when there is no score.
void Navigation::selectTrack(int track)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    QTableWidget* const mixer = context.mixer;
    QComboBox* const trackSelector = context.trackSelector;
    if (!score || track < 0 || track >= int(score->tracks.size()))
        return;
    // Must be read before currentTrack is overwritten; the relayout below needs it too.
    const bool sameTrack = track == scorePage->currentTrack;
    if (!sameTrack) {
        scorePage->selectionActive = false;
        scorePage->update();
    }
    // Selecting a track hidden from the multitrack view shows it again. erase returns how many
    // entries it removed, so this is true only if the track really was hidden, and then the layout
    // may not reuse its caches.
    const bool shownAgain = context.multitrack && scorePage->excludedTracks.erase(track) > 0;
    if (shownAgain)
        context.updateTrackNumberColumn();
    scorePage->currentTrack = track;
    scorePage->cursorBeat = 0;
    // The new track may have fewer strings: from string 6, a track of 4 strings puts the cursor on
    // string 4.
    scorePage->cursorString = std::min(scorePage->cursorString, score->tracks[size_t(track)].stringCount);
    // Needs the new track in place already: the difference from the remembered position is what
    // tells it that a bar was left.
    rememberCursor();
    context.syncActionStates(1);
    // The track shown already, as it was, keeps what its layout measured: a
    // layout that keeps its caches gives what one from scratch does.
    scorePage->relayout(sameTrack && !shownAgain);
    // Only after the relayout, since the centring works from the cursor rectangle and systems that
    // the layout places.
    centerOnCursor();
    if (mixer && track < mixer->rowCount() && mixer->selectionModel())
        mixer->selectionModel()->setCurrentIndex(mixer->model()->index(track, 1),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Setting the index would otherwise report a track change and start another selection from
    // within this one.
    if (trackSelector && trackSelector->currentIndex() != track) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->setCurrentIndex(track);
    }
    context.updateStatusBar();
    context.repaintTrackLabels();
    if (context.playbackRunning())
        context.refollowPlayhead();
}

// Shows the bar by putting its system at the top of the view. The bar number is clamped, so
// stepping back from bar 0 stays there. The horizontal position is corrected afterwards, and
// followCursor then updates the other views without scrolling the score again.
void Navigation::selectBar(int bar)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    if (!score || score->tracks.empty())
        return;
    scorePage->selectionActive = false;
    scorePage->update();
    scorePage->cursorBar = std::clamp(bar, 0, score->barCount - 1);
    scorePage->cursorBeat = 0;
    context.pendingFretDigit = -1;
    // Page coordinates become widget coordinates by scaling and adding the page offset: with
    // offset 20, scale 1.5 and top 200 the bar is set to 320. The scroll bar limits the value to
    // its own range.
    if (const auto i = cursorSystem(*scorePage))
        scrollArea->verticalScrollBar()->setValue(
            int(std::lround(scorePage->pageOffset() + scorePage->pageToWidget() * scorePage->systems[*i].top)));
    // With several tracks on a continuous page, centring the cursor track's row replaces the
    // position just set.
    if (context.multitrack && !scorePage->offscreen && (scorePage->verticalMode || scorePage->horizontalMode))
        scrollToTrackRow();
    keepBarVisible();
    followCursor(false);
    scorePage->update();
}

// Places the piano roll on the score's cursor bar, at most once for each new position.
// pianoRollFollowed remembers the last one handled and is cleared outside the roll's layout, so
// entering that layout always places the roll anew.
void Navigation::pianoRollToCursor()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    const ScorePage& scorePage = context.scoreView;
    PianoRollView* pianoRollView = context.pianoRollView();
    if (!score || score->tracks.empty() || !pianoRollView || !pianoRollView->canvas ||
        context.preferences.layout != QLatin1String("PianoRoll")) {
        // Whatever the cursor does outside the roll, the roll is placed
        // when its layout is entered.
        pianoRollFollowed.reset();
        return;
    }
    // While playing, the roll shows the playhead; it is placed on the cursor
    // where playback stops. While the cursor is being set up in steps (a
    // step installing a score puts it on the first bar before the bar it
    // shows), only the final cursor counts.
    if (context.playbackRunning() || scorePage.relayoutHeld())
        return;
    const int track = std::clamp(scorePage.currentTrack, 0, int(score->tracks.size()) - 1);
    const int voice = std::clamp(scorePage.cursorVoice, 0, 1);
    const zoza::Track& shown = score->tracks[size_t(track)];
    if (scorePage.cursorBar < 0 || size_t(scorePage.cursorBar) >= shown.bars.size())
        return;
    // The score's address is part of the position, so a newly installed score is followed even on
    // the same track and bar. The beat is not part of it: moves within one bar leave the roll
    // alone.
    const FollowedCursor now{score.get(), track, voice, scorePage.cursorBar};
    if (pianoRollFollowed == now)
        return;
    // Recorded before the check below, so a move the roll made itself also counts as followed.
    pianoRollFollowed = now;
    // A move the roll made itself (its own cursor keys, a click, an edit in
    // it) leaves the roll's cursor where the user put it inside the bar.
    const PianoRollCanvas& canvas = *pianoRollView->canvas;
    if (canvas.score == score.get() && canvas.track == track && canvas.voice == voice &&
        canvas.cursorBar == now.bar)
        return;
    // A track of another tuning shows its notes at another written pitch;
    // the roll takes the track's own before it draws or takes a note.
    pianoRollView->displayTransposition = context.displayTransposition(track);
    // The roll must show this track before movePianoRollTo runs, as that looks the bar up in the
    // track the canvas currently shows. Passing false for the selection clears the roll's own one.
    pianoRollView->setPosition(track, voice, now.bar);
    movePianoRollTo(now.bar, shown.bars[size_t(now.bar)].start, false);
}

// Brings the overview, mixer, track list, action states and status bar in line with the page's
// cursor. Call it after the cursor fields are set. With ensureVisible false the score's own scroll
// position is left to the caller.
void Navigation::followCursor(bool ensureVisible)
{
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    QTableWidget* const overview = context.overview;
    QTableWidget* const mixer = context.mixer;
    QComboBox* const trackSelector = context.trackSelector;
    context.repaintTrackLabels();
    const int track = scorePage->currentTrack;
    const int bar = scorePage->cursorBar;
    if (overview && track < overview->rowCount() && bar < overview->columnCount() && track >= 0 && bar >= 0) {
        // The cell's rectangle is relative to the viewport, so it has to be read after this
        // scroll.
        overview->scrollTo(overview->model()->index(track, bar), QAbstractItemView::EnsureVisible);
        const QRect cell = overview->visualRect(overview->model()->index(track, bar));
        if (cell.isValid()) {
            const int width = overview->viewport()->width();
            // Keeps some bars visible to the right of the cursor. With a width of 1000 and cells
            // of 20 the margin is max(200, 100) / 2 = 100, so a cell ending at 950 scrolls the
            // overview on by 50.
            const int margin = std::max(width / 5, 5 * context.overviewCellSize()) / 2;
            if (cell.right() > width - margin)
                overview->horizontalScrollBar()->setValue(overview->horizontalScrollBar()->value() + cell.right()
                                                          - (width - margin));
        }
    }
    // The row and the list entry only mirror the cursor. The blockers keep both widgets from
    // announcing them as a choice made by the user.
    if (mixer && mixer->currentRow() != track && track < mixer->rowCount()) {
        const QSignalBlocker blocker(mixer);
        mixer->selectRow(track);
    }
    if (trackSelector && trackSelector->currentIndex() != track) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->setCurrentIndex(track);
    }
    rememberCursor();
    context.syncActionStates(1);
    context.pendingFretDigit = -1;
    // During a mouse drag onDragAutoScroll moves the view, and the piano roll does its own
    // scrolling.
    if (ensureVisible && context.preferences.layout != QLatin1String("PianoRoll") && !scorePage->dragging) {
        const QRectF box = scorePage->cursorRect();
        if (!box.isEmpty()) {
            // ensureVisible wants widget coordinates: a centre of (100, 60) with scale 2 and
            // offset 10 becomes (210, 130). The margins are measured from that centre, not from
            // the edges of the cursor box.
            const double z = scorePage->pageToWidget();
            const QPointF centre = box.center() * z + QPointF(scorePage->pageOffset(), scorePage->pageOffset());
            scrollArea->ensureVisible(int(std::lround(centre.x())), int(std::lround(centre.y())), cursorMarginX,
                                      cursorMargin);
        }
        // Goes all the way to the left, so that whatever stands before the first bar on the line
        // is shown too.
        if (scorePage->horizontalMode && !scorePage->offscreen && scorePage->cursorBar == 0)
            scrollArea->horizontalScrollBar()->setValue(0);
        if (context.multitrack)
            scrollToTrackRow();
    }
    // Any message on display is removed here, so a caller that wants to report something must show
    // it after this call.
    context.window.statusBar()->clearMessage();
    context.updateStatusBar();
}

// Compares the cursor with the last one remembered, ends the grace of a bar that was left, and
// takes over the duration of the beat now under the cursor for the next input.
void Navigation::rememberCursor()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    QTableWidget* const overview = context.overview;
    if (!score)
        return;
    const Selection now = cursor();
    // This is a reference to the stored cursor, not a copy. Every comparison has to be made before
    // the assignment below, after which both hold the same position.
    const Selection& before = context.rememberedCursor;
    // The string is left out on purpose of this test: going up or down within a beat does not take
    // over its duration again.
    const bool moved = now.track != before.track || now.bar != before.bar || now.voice != before.voice
                       || now.beat != before.beat;
    // The remembered position may no longer exist, for instance after bars or tracks were removed,
    // so it is checked against the present score before it is used.
    if ((now.track != before.track || now.bar != before.bar) && before.track >= 0
        && size_t(before.track) < score->tracks.size() && before.bar >= 0
        && size_t(before.bar) < score->tracks[size_t(before.track)].bars.size()) {
        zoza::Bar& left = score->tracks[size_t(before.track)].bars[size_t(before.bar)];
        if (left.mismatchDeferred) {
            // The bar the user was filling is left: from now on it is flagged.
            left.mismatchDeferred = false;
            scorePage->update();
            if (overview)
                overview->viewport()->update();
        }
    }
    context.rememberedCursor = now;
    if (!moved || context.preferences.layout == QLatin1String("PianoRoll"))
        return;
    namespace doc = zoza::doc;
    const zoza::Json& song = score->document.at(doc::document::song);
    const zoza::Json& tracks = song.at(doc::song::tracks);
    // Each level of the document is checked before it is indexed. Where the cursor stands past the
    // last beat, the function ends here or further down and the duration taken from the previous
    // beat stays in force.
    if (now.track < 0 || size_t(now.track) >= tracks.size())
        return;
    const zoza::Json& measures = tracks[size_t(now.track)].at(doc::track::measures);
    if (now.bar < 0 || size_t(now.bar) >= measures.size())
        return;
    const zoza::Json& voices = measures[size_t(now.bar)].at(doc::measure::voices);
    if (now.voice < 0 || size_t(now.voice) >= voices.size())
        return;
    const zoza::Json& beats = voices[size_t(now.voice)].at(doc::voice::beats);
    if (now.beat < 0 || size_t(now.beat) >= beats.size())
        return;
    const zoza::Json& beat = beats[size_t(now.beat)];
    // A beat whose status reads as 0, which is also the fallback value, leaves the input duration
    // unchanged.
    if (zoza::enumValueOr(beat.at(doc::beat::status), 0) != 0)
        context.inputDuration = beat.at(doc::beat::duration);
}

// Centres the view on the playhead while playing, or on the cursor when playback is off or the
// playhead has no rectangle.
void Navigation::centerOnCursor()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    if (!score || score->tracks.empty())
        return;
    QRectF box = context.playbackRunning() ? scorePage->playheadRect() : QRectF();
    if (box.isEmpty())
        box = scorePage->cursorRect();
    const double z = scorePage->pageToWidget();
    const double offset = scorePage->pageOffset();
    const QWidget* viewport = scrollArea->viewport();
    QScrollBar* horizontal = scrollArea->horizontalScrollBar();
    // The box's middle in widget coordinates minus half the viewport: x 500, width 20, scale 2,
    // offset 10 and a viewport 800 wide give 20 + 1010 - 400 = 630. Near the page's left edge the
    // result is negative and the clamp holds it at the minimum.
    horizontal->setValue(std::clamp(
        int(std::lround(box.width() * z / 2 + (box.x() * z + offset) - viewport->width() / 2.0)),
        horizontal->minimum(), horizontal->maximum()));
    if (context.multitrack && !scorePage->offscreen && (scorePage->verticalMode || scorePage->horizontalMode)) {
        scrollToTrackRow();
        return;
    }
    QScrollBar* vertical = scrollArea->verticalScrollBar();
    // In the first system of its track the view keeps the top of the page,
    // with the title, scrolling down only as far as the cursor needs.
    const std::vector<int>& barSystem = scorePage->barSystem;
    const int bar = scorePage->cursorBar;
    if (bar >= 0 && size_t(bar) < barSystem.size() && barSystem[size_t(bar)] == barSystem.front()) {
        // The scroll position at which the cursor's bottom just clears the lower margin. A bottom
        // at 320 needs 320 + 30 - 600 = -250 in a viewport 600 high, so the page stays at its top;
        // in one 200 high the view goes down to 150.
        const int below = int(std::lround(box.bottom() * z + offset)) + cursorMargin - viewport->height();
        vertical->setValue(std::clamp(below, vertical->minimum(), vertical->maximum()));
        return;
    }
    vertical->setValue(std::clamp(
        int(std::lround(box.height() * z / 2 + (box.y() * z + offset) - viewport->height() / 2.0)),
        vertical->minimum(), vertical->maximum()));
}

// Centres the cursor track's system vertically and leaves the horizontal position alone. A system
// from 400 to 600 with offset 20 and scale 1 has its middle at 520, so a viewport 500 high is
// scrolled to 270.
void Navigation::scrollToTrackRow()
{
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    if (!context.multitrack)
        return;
    const auto i = cursorSystem(*scorePage);
    if (!i)
        return;
    const auto& system = scorePage->systems[*i];
    const double middle = (system.top + scorePage->systemBottom(system)) / 2;
    scrollArea->verticalScrollBar()->setValue(int(std::lround(
        scorePage->pageOffset() + middle * scorePage->pageToWidget() - scrollArea->viewport()->height() / 2.0)));
}

// Gives the keyboard back to the roll or the score, whichever the layout shows. An open modal
// dialog keeps it.
void Navigation::restoreEditorFocus()
{
    ScorePage* const scorePage = &context.scoreView;
    if (QApplication::activeModalWidget())
        return;
    if (context.preferences.layout == QLatin1String("PianoRoll")) {
        if (PianoRollView* pianoRollView = context.pianoRollView())
            pianoRollView->focusCanvas();
        return;
    }
    if (!scorePage->hasFocus())
        scorePage->setFocus(Qt::OtherFocusReason);
}

// Scrolls sideways by as little as brings the whole cursor bar into view. A bar wider than the
// viewport cannot fit, so there the cursor itself is kept inside the margins. Nothing happens when
// the score has no room to scroll.
void Navigation::keepBarVisible()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    if (!score || context.preferences.layout == QLatin1String("PianoRoll"))
        return;
    QScrollBar* horizontal = scrollArea->horizontalScrollBar();
    const int width = scrollArea->viewport()->width();
    if (horizontal->minimum() == horizontal->maximum() || width <= 0)
        return;
    const ScorePage::BarSpan span = scorePage->barSpan(scorePage->cursorBar);
    if (!span.valid)
        return;
    const int value = horizontal->value();
    if (width < span.right - span.left) {
        const QRectF box = scorePage->cursorRect();
        if (box.isEmpty())
            return;
        const int centre = int(std::lround(box.center().x() * scorePage->pageToWidget() + scorePage->pageOffset()));
        // Narrow views use a third of their width, so the two margins never meet: at width 90 they
        // are 30 each with 30 left between them. In a view 600 wide at position 0, a cursor at 700
        // scrolls to 700 + 40 - 600 = 140.
        const int margin = width > 119 ? 40 : width / 3;
        if (centre < value + margin)
            horizontal->setValue(centre - margin);
        else if (centre > value + width - margin)
            horizontal->setValue(centre + margin - width);
        return;
    }
    if (span.left >= value && span.right <= value + width)
        return;
    // A bar that does not begin left of the view must stick out on the right, so its right end is
    // aligned: 500 to 900 in a view 600 wide at 200 scrolls to 300. Otherwise its left end is
    // aligned.
    horizontal->setValue(span.left >= value ? span.right - width : span.left);
}

namespace {

// The first (or last) tick of a bar of the current track.
qint64 barEdge(const zoza::Bar& bar, bool start)
{
    // The last tick still belongs to the bar: start 3840 and length 3840 give 7679, as 7680 is the
    // first tick of the next bar.
    return start ? bar.start : bar.start + bar.length - 1;
}

// The index among the voice's beats of the last one starting at or before the tick (0 none).
int beatAtOrBefore(const zoza::Bar& bar, int voice, qint64 tick)
{
    // bar.beats mixes the voices, while cursorBeat counts only those of one voice, so index
    // advances on matching beats alone. With beats of the voice at 0, 480 and 960, tick 700 gives
    // 1.
    int index = 0;
    int found = 0;
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        if (beat.start <= tick)
            found = index;
        ++index;
    }
    return found;
}

} // namespace

// Moves the cursor to the start or end of the bar or the score, with or without extending the
// selection. Refused while the session is busy, during playback and while a playhead is set.
void Navigation::moveToBoundary(const QString& id)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    if (!score || score->tracks.empty() || context.session.busy() || context.playbackRunning()
        || scorePage->playheadTick >= 0)
        return;
    // The command's name carries all three choices: Navigate_SelectFileEnd selects, spans the
    // whole score and goes to the end, while Navigate_BarStart does none of these.
    const bool select = id.contains(QLatin1String("Select"));
    const bool wholeScore = id.contains(QLatin1String("File"));
    const bool start = id.endsWith(QLatin1String("Start"));
    const zoza::Track& track = score->tracks[size_t(std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1))];
    if (track.bars.empty())
        return;
    int bar = std::clamp(scorePage->cursorBar, 0, int(track.bars.size()) - 1);
    if (wholeScore)
        bar = start ? 0 : int(track.bars.size()) - 1;
    const qint64 tick = barEdge(track.bars[size_t(bar)], start);
    const int beat = beatAtOrBefore(track.bars[size_t(bar)], scorePage->cursorVoice, tick);
    if (!select) {
        scorePage->selectionActive = false;
    } else {
        // The origin is taken from the cursor before it moves below. Later selecting steps change
        // only the end, so going to the start and then to the end turns around the same point.
        if (!scorePage->selectionActive || !scorePage->keyboardOriginValid) {
            scorePage->keyboardOrigin = {scorePage->cursorBar, scorePage->cursorTick()};
            scorePage->selectionAnchor = scorePage->keyboardOrigin;
        }
        scorePage->selectionEnd = {bar, tick};
        scorePage->selectionActive = true;
        scorePage->keyboardOriginValid = true;
        scorePage->dragging = false;
        scorePage->selectWholeBars = false;
    }
    scorePage->cursorBar = bar;
    scorePage->cursorBeat = beat;
    scorePage->insertionTick = -1;
    context.pendingFretDigit = -1;
    scorePage->update();
    // The roll goes to the tick itself, not only to the bar.
    if (context.preferences.layout == QLatin1String("PianoRoll"))
        movePianoRollTo(bar, tick, select);
    followCursor(true);
}

// Puts the roll's cursor on the cell holding the tick and replaces its selection: with the notes
// between the score's selection anchor and the tick if select is set, otherwise with nothing. The
// caller must have set that anchor first.
void Navigation::movePianoRollTo(int bar, qint64 tick, bool select)
{
    PianoRollView* pianoRollView = context.pianoRollView();
    PianoRollCanvas* canvas = pianoRollView ? pianoRollView->canvas : nullptr;
    const zoza::Track* track = canvas ? canvas->currentTrack() : nullptr;
    if (!track || bar < 0 || size_t(bar) >= track->bars.size())
        return;
    // The roll's own cursor is where notes are typed and its selection what
    // Delete removes: both follow the move, or they would act on notes the
    // user has just moved away from. The cursor stands on the grid cell that
    // holds the tick, cells counted from the bar's start as a click finds
    // them: the bar's last tick is in its last cell, and a note typed there
    // fills the bar to its end instead of starting on its last tick.
    const zoza::Bar& target = track->bars[size_t(bar)];
    // The lower limit of 1 avoids a division by zero. For a bar at 3840 with a grid of 240, tick
    // 7679 gives 3839 / 240 = 15 whole cells, so the cursor stands on 3840 + 15 * 240 = 7440. A
    // tick before the bar counts as its start.
    const qint64 grid = std::max(canvas->gridTicks, 1);
    const qint64 cell = target.start + std::max<qint64>(tick - target.start, 0) / grid * grid;
    // With the canvas already on this bar, a later pianoRollToCursor finds nothing to move and
    // keeps the exact cell chosen here.
    canvas->cursorBar = bar;
    canvas->cursorTick = cell;
    // A copy, so that selectionChanged is called only if the set of selected notes really differs.
    const QSet<qint64> before = canvas->selection;
    canvas->selection.clear();
    if (select) {
        const qint64 anchor = context.scoreView.selectionAnchor.tick;
        // The anchor may lie on either side of the tick. A note is taken by its start alone, both
        // limits included; one that began earlier and still sounds in the range is not.
        const qint64 low = std::min(anchor, tick);
        const qint64 high = std::max(anchor, tick);
        for (const PianoRollNoteItem& item : canvas->items)
            if (item.start >= low && item.start <= high)
                canvas->selection.insert(PianoRollCanvas::itemKey(item));
    }
    canvas->update();
    if (canvas->changed)
        canvas->changed();
    if (canvas->selection != before && canvas->selectionChanged)
        canvas->selectionChanged();
    if (pianoRollView->isVisible()) {
        // The whole cell in view, with a margin where the viewport has room.
        const double left = canvas->tickToX(cell);
        const double width = std::max(double(grid) * canvas->scale(), 2.0);
        const QRectF focus = canvas->focusRect();
        // Aims at the middle of the cell with half its width plus 24 as margin: a cell 40 wide
        // asks for 44 on each side, which is the whole cell and some room around it.
        pianoRollView->scrollArea->ensureVisible(int(std::lround(left + width / 2)),
                                                 int(std::lround(focus.center().y())),
                                                 int(std::lround(width / 2)) + 24, 24);
    }
}

// Extends the selection by a beat or a whole bar; every key other than Left means to the right.
// The origin stays fixed while the cursor moves, so going back past it turns the selection round.
void Navigation::extendSelection(int key, bool byBar)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* const scorePage = &context.scoreView;
    if (!score || score->tracks.empty() || context.session.busy() || context.playbackRunning()
        || scorePage->playheadTick >= 0)
        return;
    const int trackIndex = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const std::vector<zoza::Bar>& bars = score->tracks[size_t(trackIndex)].bars;
    if (bars.empty())
        return;
    const bool left = key == Qt::Key_Left;
    const int voice = scorePage->cursorVoice;
    // Changing between beat steps and bar steps also begins a new selection at the cursor, because
    // the two place their ends differently.
    if (!scorePage->selectionActive || !scorePage->keyboardOriginValid || byBar != scorePage->selectWholeBars) {
        // The first step only selects what the cursor stands on.
        const qint64 tick = scorePage->cursorTick();
        const int bar = std::clamp(scorePage->cursorBar, 0, int(bars.size()) - 1);
        if (byBar) {
            const zoza::Bar& b = bars[size_t(bar)];
            scorePage->selectionAnchor = {bar, b.start};
            // A bar of length 0 still gets an end that is not before its start.
            scorePage->selectionEnd = {bar, b.start + std::max(b.length, 1) - 1};
        } else {
            scorePage->selectionAnchor = {bar, tick};
            scorePage->selectionEnd = {bar, tick};
        }
        scorePage->keyboardOrigin = {bar, tick};
        scorePage->selectWholeBars = byBar;
        scorePage->selectionActive = true;
        scorePage->keyboardOriginValid = true;
    } else if (byBar) {
        const int next = std::clamp(scorePage->cursorBar + (left ? -1 : 1), 0, int(bars.size()) - 1);
        if (next == scorePage->cursorBar)
            return;
        scorePage->cursorBar = next;
        scorePage->cursorBeat = 0;
        scorePage->insertionTick = -1;
        const int origin = scorePage->keyboardOrigin.bar;
        const zoza::Bar& originBar = bars[size_t(std::clamp(origin, 0, int(bars.size()) - 1))];
        const zoza::Bar& nextBar = bars[size_t(next)];
        // The origin bar stays wholly selected in both directions, so the anchor changes sides.
        // With bars of 3840 ticks and origin bar 1, going left to bar 0 selects from 7679 back to
        // 0, and going right to bar 2 selects from 3840 to 11519. Back on the origin bar, that bar
        // alone is selected.
        if (next < origin) {
            scorePage->selectionAnchor = {origin, barEdge(originBar, false)};
            scorePage->selectionEnd = {next, nextBar.start};
        } else {
            scorePage->selectionAnchor = {origin, originBar.start};
            scorePage->selectionEnd = {next, barEdge(nextBar, false)};
        }
    } else {
        // The next (or previous) sounding beat of the cursor voice, across bars.
        int bar = std::clamp(scorePage->cursorBar, 0, int(bars.size()) - 1);
        const int from = scorePage->cursorBeat;
        int targetBar = -1;
        int targetBeat = -1;
        // Starts in the cursor's own bar and goes on until a bar offers a beat or the score ends.
        // Index counts empty beats too, since cursorBeat does, but only sounding ones become
        // candidates.
        for (; bar >= 0 && bar < int(bars.size()); bar += left ? -1 : 1) {
            std::vector<int> sounding; // indexes among the voice's beats
            int index = 0;
            for (const zoza::Beat& beat : bars[size_t(bar)].beats) {
                if (beat.voice != voice)
                    continue;
                if (beat.status != zoza::BeatStatus::Empty)
                    sounding.push_back(index);
                ++index;
            }
            if (bar == scorePage->cursorBar) {
                for (int candidate : sounding)
                    if (left ? candidate < from : candidate > from && targetBeat < 0)
                        targetBeat = candidate;
            } else if (!sounding.empty()) {
                targetBeat = left ? sounding.back() : sounding.front();
            }
            if (targetBeat >= 0) {
                targetBar = bar;
                break;
            }
        }
        if (targetBar < 0)
            return;
        scorePage->cursorBar = targetBar;
        scorePage->cursorBeat = targetBeat;
        scorePage->insertionTick = -1;
        scorePage->selectionActive = true;
        scorePage->selectionAnchor = scorePage->keyboardOrigin;
        // cursorTick() has to be asked after the cursor was moved, as it supplies the tick of the
        // beat just reached.
        scorePage->selectionEnd = {targetBar, scorePage->cursorTick()};
    }
    scorePage->update();
    followCursor(true);
}

// Runs on each timeout and stops its own timer once the drag is over or the left button is up.
// While a drag has no selection yet, the timer keeps running without scrolling.
void Navigation::onDragAutoScroll()
{
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    if (!scorePage->dragging || !(QApplication::mouseButtons() & Qt::LeftButton)) {
        autoScrollTimer.stop();
        return;
    }
    if (!scorePage->selectionActive)
        return;
    QWidget* viewport = scrollArea->viewport();
    const QPoint p = viewport->mapFromGlobal(QCursor::pos());
    // Speed grows with the distance into or beyond a 13 pixel zone at each edge, up to 36 per
    // timeout. Position 13 gives -2, position 0 gives -9 and 60 pixels outside gives -36. The far
    // edge mirrors this: with last at 499, 486 gives 2 and 499 gives 9.
    const auto step = [](int position, int last) {
        if (position <= 13)
            return -std::min((14 - position) / 2 + 2, 36);
        if (position >= last - 13)
            return std::min(std::max((position - last + 14) / 2 + 2, 2), 36);
        return 0;
    };
    const int dx = step(p.x(), viewport->width() - 1);
    const int dy = step(p.y(), viewport->height() - 1);
    if (dx != 0)
        scrollArea->horizontalScrollBar()->setValue(scrollArea->horizontalScrollBar()->value() + dx);
    if (dy != 0)
        scrollArea->verticalScrollBar()->setValue(scrollArea->verticalScrollBar()->value() + dy);
}

// Ties the navigation command ids to the methods above. The handlers keep this and the page
// pointer, so both have to outlive their use by the registry.
void Navigation::registerCommands(CommandRegistry& registry)
{
    registry.addCommand(StepNavigate,
                        {QStringLiteral("Navigate_BarStart"), QStringLiteral("Navigate_BarEnd"),
                         QStringLiteral("Navigate_FileStart"), QStringLiteral("Navigate_FileEnd"),
                         QStringLiteral("Navigate_SelectBarStart"), QStringLiteral("Navigate_SelectBarEnd"),
                         QStringLiteral("Navigate_SelectFileStart"), QStringLiteral("Navigate_SelectFileEnd")},
                        [this](const QString& id, const QString&) { moveToBoundary(id); });
    ScorePage* scorePage = &context.scoreView;
    registry.addCommand(StepSelectAll, idList({"Edit_SelectAll"}),
                        [this](const QString&, const QString&) { selectAllBars(); });
    registry.addCommand(StepFirstLastBar, idList({"Bar_First", "Bar_Last"}),
                        [this](const QString& id, const QString&) {
                            const std::shared_ptr<zoza::Score>& score = context.session.score;
                            if (id == QLatin1String("Bar_First"))
                                context.seekToBar(0, true);
                            else if (score)
                                context.seekToBar(score->barCount - 1, false);
                        });
    registry.addCommand(StepPreviousNextBar, idList({"Bar_Previous", "Bar_Next"}),
                        [this, scorePage](const QString& id, const QString&) {
                            // No test for the ends is needed, because selectBar clamps the bar.
                            selectBar(scorePage->cursorBar + (id == QLatin1String("Bar_Previous") ? -1 : 1));
                        });
    registry.addCommand(StepMarkerJump, idList({"Marker_Previous", "Marker_Next"}),
                        [this](const QString& id, const QString&) { jumpToMarker(id == QLatin1String("Marker_Next")); });
    // Counts on every call, since the score may be replaced after registration. Without a score
    // the last track becomes -1, which selectTrack ignores.
    const auto trackCount = [this] {
        const std::shared_ptr<zoza::Score>& score = context.session.score;
        return score ? int(score->tracks.size()) : 0;
    };
    registry.addCommand(StepPreviousTrack, idList({"Track_GoToP", "Track_Previous"}),
                        [this, scorePage](const QString&, const QString&) {
                            selectTrack(std::max(scorePage->currentTrack - 1, 0));
                        });
    registry.addCommand(StepNextTrack, idList({"Track_GoToN", "Track_Next"}),
                        [this, scorePage, trackCount](const QString&, const QString&) {
                            selectTrack(std::min(scorePage->currentTrack + 1, trackCount() - 1));
                        });
    registry.addCommand(StepFirstLastTrack, idList({"Track_First", "Track_Last"}),
                        [this, trackCount](const QString& id, const QString&) {
                            selectTrack(id == QLatin1String("Track_First") ? 0 : trackCount() - 1);
                        });
    registry.addPrefixCommand(StepGoToTrack, QStringLiteral("Track_GoTo"),
                              [this](const QString& id, const QString& label) {
                                  bool isNumber = false;
                                  // Track_GoTo has 10 characters, so the rest is the track number
                                  // counted from 1: Track_GoTo3 selects index 2. Track_GoTo0 gives
                                  // -1 and does nothing. Track_GoToP and Track_GoToN share the
                                  // prefix but have commands of their own above.
                                  const int number = id.mid(10).toInt(&isNumber, 10);
                                  if (isNumber)
                                      selectTrack(number - 1);
                                  else
                                      context.reportNotImplemented(label);
                              });
}

// Selects the current track from its first to its last tick without moving the cursor.
void Navigation::selectAllBars()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* scorePage = &context.scoreView;
    if (!score || score->tracks.empty())
        return;
    const int track = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const std::vector<zoza::Bar>& bars = score->tracks[size_t(track)].bars;
    if (bars.empty())
        return;
    const zoza::Bar& last = bars.back();
    // Beats of an overfull last bar can run past its end and must be included. For a bar at 0 of
    // 3840 ticks, a beat at 3840 lasting 480 moves the end from 3839 to 4319. A beat without
    // duration counts for its starting tick.
    qint64 endTick = qint64(last.start) + last.length - 1;
    for (const zoza::Beat& beat : last.beats)
        endTick = std::max(endTick, qint64(beat.start) + std::max(beat.durationTicks, 1) - 1);
    scorePage->selectionAnchor = {0, bars.front().start};
    scorePage->selectionEnd = {int(bars.size()) - 1, endTick};
    scorePage->selectionActive = true;
    scorePage->selectWholeBars = true;
    followCursor(true);
    scorePage->update();
    restoreEditorFocus();
}

// Searches from the bar being played during playback, otherwise from the cursor bar. A marker on
// that very bar is passed over in both directions.
void Navigation::jumpToMarker(bool next)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || score->tracks.empty())
        return;
    int reference = context.scoreView.cursorBar;
    if (context.playbackRunning())
        reference = context.playbackBar();
    const QList<int> markers = context.markerBars();
    int target = -1;
    // Relies on the markers being in ascending order: forwards the first one beyond the reference
    // ends the search, backwards the last one before it remains. With markers at 4, 8 and 16 and
    // reference 8, next gives 16 and previous gives 4. If there is none, target stays -1 and
    // nothing moves.
    for (const int marker : markers) {
        if (next && marker > reference) {
            target = marker;
            break;
        }
        if (!next && marker < reference)
            target = marker;
    }
    if (target >= 0)
        context.seekToBar(target, false);
}

} // namespace zoza::window
