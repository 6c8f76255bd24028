/*
 * Lays out a score as simple notation and tablature staves, paints it, and converts between ticks,
 * bars and widget pixels. relayout() builds the whole layout: it packs bars into lines, places one
 * system per track and line, creates the pages and fixes the widget's size. Painting, hit testing
 * and the cursor geometry only read that result. Systems, their track indices and their bar slots
 * are filled in step, so one index serves all three. A change of score, zoom, view mode or shown
 * tracks therefore needs a relayout() before the next paint or click. Mouse and key input changes
 * the cursor state here and is reported through callbacks.
 */
#include "score_page_stand_in.h"

#include "compiled_score.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// This and the other layout lengths are in page units; the zoom is applied when painting and when
// sizing the widget.
constexpr double staffGap = 5.858267784118652; // 1.55 mm
constexpr double tabGap = 9.070866584777832;   // 2.4 mm
constexpr double systemPadding = 24;           // above the first staff: bar numbers, track name
constexpr double staffToTab = 30;
constexpr double systemTail = 20;
constexpr double headerHeight = 96; // title block of the first page
constexpr double pageGap = 10;
constexpr double pageTopMargin = 50;
constexpr double pageBottomMargin = 45;
constexpr double pageSideMargin = 60;
constexpr double minBarWidth = 70;
constexpr double clefSpace = 18; // before the first bar of a system: the "TAB" letters

// Diatonic step of a MIDI pitch (C of octave -1 is 0), and whether it needs a sharp.
int diatonicStep(int pitch)
{
    static constexpr int steps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    // Pitch 64 is five octaves plus semitone 4, so 35 + 2 = 37. A black key shares the step of the
    // white key below it: 61 gives 35, just as 60 does, and isSharp() tells them apart. The pitch
    // must not be negative, or the remainder would index before the table.
    return (pitch / 12) * 7 + steps[pitch % 12];
}

// Black keys are always written as sharps; no key signature is taken into account.
bool isSharp(int pitch)
{
    static constexpr bool sharp[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    return sharp[pitch % 12];
}

// The bounds-checked lookup used throughout, which also accepts a null score. The pointer leads
// into the score's own track list, so it must not be kept once the score is replaced.
const zoza::Track* trackAt(const zoza::Score* score, int track)
{
    if (!score || track < 0 || track >= int(score->tracks.size()))
        return nullptr;
    return &score->tracks[size_t(track)];
}

} // namespace

ScorePageStandIn::ScorePageStandIn()
{
    setMouseTracking(true);
    setAutoFillBackground(false);
    // Without a focus policy a click would not give the widget the keyboard, and keyPressEvent()
    // would not be reached.
    setFocusPolicy(Qt::StrongFocus);
}

ScorePageStandIn::~ScorePageStandIn() = default;

std::vector<int> ScorePageStandIn::shownTracks() const
{
    std::vector<int> shown;
    if (!score)
        return shown;
    const int count = int(score->tracks.size());
    for (int t = 0; t < count; ++t) {
        if (!excludedTracks.count(t))
            shown.push_back(t);
    }
    // With every track excluded the current one is shown after all. The result is empty only
    // without a score or when the current track is out of range too.
    if (shown.empty() && currentTrack >= 0 && currentTrack < count)
        shown.push_back(currentTrack);
    return shown;
}

// Works as a pair with showTablature(): a percussion track gets exactly one of the two staves, any
// other track at least one. A percussion track uses notation only when tablature is hidden and
// notation is not.
bool ScorePageStandIn::showNotation(int track) const
{
    const zoza::Track* t = trackAt(score.get(), track);
    if (hideStandardNotation || (t && t->isPercussionTrack && !hideTablature))
        return false;
    return true;
}

bool ScorePageStandIn::showTablature(int track) const
{
    const zoza::Track* t = trackAt(score.get(), track);
    if (t && t->isPercussionTrack)
        return !showNotation(track);
    // With both kinds hidden, tablature appears anyway, so a system is never without a staff.
    return !hideTablature || !showNotation(track);
}

// The border around the pages, in widget pixels, used only for the on-screen page view.
// paintEvent() shifts by it, hitTest() takes it off again, and relayout() adds it on both sides of
// the widget.
double ScorePageStandIn::pageOffset() const
{
    return (!offscreen && !verticalMode && !horizontalMode) ? 12 * zoom : 0;
}

// Gives one width for the bar in all the given tracks, taken from the busiest one, so that
// barlines line up across a multitrack group.
double ScorePageStandIn::barWidth(int bar, const std::vector<int>& tracks) const
{
    int onsets = 0;
    for (int t : tracks) {
        const zoza::Track* track = trackAt(score.get(), t);
        if (!track || bar >= int(track->bars.size()))
            continue;
        // A set of start ticks counts voices that begin together once. Tracks with fewer bars do
        // not contribute.
        std::set<int> starts;
        for (const zoza::Beat& beat : track->bars[size_t(bar)].beats)
            starts.insert(beat.start);
        onsets = std::max(onsets, int(starts.size()));
    }
    // At a note spacing of 100, four onsets give 28 + 96 = 124; a single onset gives 52 and is
    // raised to the minimum of 70.
    return std::max(minBarWidth, 28 + onsets * 24.0 * noteSpacing / 100.0);
}

// Rebuilds the layout from nothing; the argument is ignored. Pointers into the old bar slots
// become invalid here.
void ScorePageStandIn::relayout(bool)
{
    pages.clear();
    systems.clear();
    systemTrack.clear();
    placed.clear();
    // The floor keeps the divisions by z below finite when zoom or scale is zero.
    const double z = std::max(zoom * scale, 0.01);
    // Offscreen use takes the paged layout even if a vertical or horizontal mode is set.
    const bool screen = !offscreen && (verticalMode || horizontalMode);
    const bool horizontal = screen && horizontalMode;
    pageWidth = screen ? std::max(180.0, viewportWidth / z) : 793.7007874015749;
    pageHeight = 1122.5196850393702;
    // The multitrack margin of 60 holds the track names that paintSystem() writes; the horizontal
    // layout does not write them and needs no such room.
    systemLeft = multitrack && !horizontal ? 60 : (screen ? 24 : pageSideMargin);
    const double rightMargin = screen ? 12 : pageSideMargin;

    std::vector<int> tracks;
    if (multitrack)
        tracks = shownTracks();
    else if (trackAt(score.get(), currentTrack))
        tracks.push_back(currentTrack);

    // On the first page the music starts below the title block, at 50 + 96 = 146. The screen modes
    // have no title.
    double y = screen ? 18 : pageTopMargin + headerHeight;
    double widest = 0;
    int page = 0;
    if (score && !tracks.empty()) {
        // Bars into lines.
        std::vector<std::vector<BarSlot>> lines(1);
        // The horizontal limit is so large that the line does not break.
        const double available = horizontal ? 1e12 : pageWidth - systemLeft - rightMargin;
        double x = clefSpace;
        for (int bar = 0; bar < score->barCount; ++bar) {
            const double w = barWidth(bar, tracks);
            // A bar moves to a new line if it would overflow, unless it is the first there, so an
            // overlong bar gets a line of its own. In the paged layout with 60 margins, 673.7
            // units are available: five bars of 124 end at 638, and a sixth would reach 762.
            if (x > clefSpace && x + w > available) {
                lines.emplace_back();
                x = clefSpace;
            }
            lines.back().push_back({bar, x, w});
            x += w;
            widest = std::max(widest, x);
        }
        // Stretch full lines to the width (not the last one, nor the horizontal line).
        if (!horizontal) {
            for (size_t l = 0; l + 1 < lines.size(); ++l) {
                std::vector<BarSlot>& line = lines[l];
                const double used = line.back().x + line.back().width - clefSpace;
                // The clef space is left out of the stretching, so the first bar stays where it
                // is. Five bars of 124 use 620 units; the factor 655.7 / 620 = 1.058 widens each
                // to about 131 and brings the line's end to the right margin. A lone bar wider
                // than the line gets a factor below 1 and is squeezed in.
                const double factor = (available - clefSpace) / std::max(used, 1.0);
                for (BarSlot& slot : line) {
                    slot.x = clefSpace + (slot.x - clefSpace) * factor;
                    slot.width *= factor;
                }
            }
            widest = std::max(widest, std::min(available, widest));
        }
        for (const std::vector<BarSlot>& line : lines) {
            // One system per track of the line; a multitrack group stays on one page.
            std::vector<SystemLayout> group;
            // Systems are first measured from zero, because the page break below needs the height
            // of the whole group before its position is known.
            double groupY = 0;
            for (int t : tracks) {
                const zoza::Track* track = trackAt(score.get(), t);
                SystemLayout system;
                system.top = groupY;
                double cursorY = groupY + systemPadding;
                // A six-string track with both staves takes 24 + 23.4 + 30 + 45.4 + 20, about 143
                // units.
                if (showNotation(t)) {
                    system.staffTop = cursorY;
                    cursorY += 4 * staffGap + staffToTab;
                }
                if (showTablature(t)) {
                    system.tabTop = cursorY;
                    cursorY += std::max(0, track->stringCount - 1) * tabGap;
                } else {
                    // Without tablature the gap already added for it is taken back, and the
                    // tablature position falls on the staff's bottom line.
                    cursorY -= staffToTab;
                    system.tabTop = cursorY;
                }
                // Without notation both positions coincide, so code reading the staff top still
                // gets a place inside the system.
                if (!showNotation(t))
                    system.staffTop = system.tabTop;
                system.bottom = cursorY + systemTail;
                system.firstBar = line.front().bar;
                system.lastBar = line.back().bar;
                groupY = system.bottom;
                group.push_back(system);
            }
            const double groupHeight = groupY;
            if (!screen) {
                const double pageTop = page * (pageHeight + pageGap);
                // A group that would pass the bottom margin moves to the next page, unless it
                // already stands at the top of one: a group taller than a page stays there instead
                // of leaving an empty page behind. The first page's top lies below the title and
                // needs its own test.
                if (y + groupHeight > pageTop + pageHeight - pageBottomMargin && y > pageTop + pageTopMargin
                    && !(page == 0 && y <= pageTopMargin + headerHeight)) {
                    ++page;
                    // Pages are stacked in one coordinate space with a gap of 10. The second page
                    // starts at about 1132.5 and its music at 1182.5.
                    y = page * (pageHeight + pageGap) + pageTopMargin;
                }
            }
            for (size_t i = 0; i < group.size(); ++i) {
                SystemLayout s = group[i];
                s.top += y;
                s.staffTop += y;
                s.tabTop += y;
                s.bottom += y;
                s.page = screen ? 0 : page;
                // These three lists must grow together; other methods use a system's index to read
                // all of them. Each system of a group gets its own copy of the line's slots.
                systems.push_back(s);
                systemTrack.push_back(tracks[i]);
                placed.push_back({tracks[i], line});
            }
            y += groupHeight + (multitrack ? 16 : 6);
        }
    }

    double contentBottom = y + 12;
    if (screen) {
        // Leaves some room after the last bar: 12% of the viewport, at most 96 pixels, so 72 for a
        // viewport of 600. The division turns widget pixels into page units.
        if (horizontal)
            pageWidth = std::max(pageWidth, systemLeft + widest + rightMargin + std::min(0.12 * viewportWidth, 96.0) / z);
        // Keeps the height of the content itself, while the page on the next line may be taller to
        // fill the viewport.
        minimumPageHeight = contentBottom;
        pages.emplace_back(0, 0, pageWidth, std::max(contentBottom, viewportHeight / z));
        setFixedSize(int(std::lround(pageWidth * z)), int(std::lround(pages.back().height() * z)));
    } else {
        minimumPageHeight = pageHeight;
        // There is at least one page, even without a score.
        for (int p = 0; p <= page; ++p)
            pages.emplace_back(0, p * (pageHeight + pageGap), pageWidth, pageHeight);
        const QRectF& last = pages.back();
        // The extra 24 times zoom is the border of pageOffset() on both sides.
        setFixedSize(int(std::lround(pageWidth * z + 24 * zoom)), int(std::lround(last.bottom() * z + 24 * zoom)));
    }
    update();
    // Called last, so that the listener finds the finished layout and the new widget size.
    if (onLayoutChanged)
        onLayoutChanged();
}

// In the page view a system taller than its page ends at the page's lower edge, so that clicks in
// the gap between pages do not hit it. Elsewhere the laid-out bottom counts.
double ScorePageStandIn::systemBottom(const SystemLayout& system) const
{
    if (pageMode && !verticalMode && !horizontalMode && system.page >= 0 && system.page < int(pages.size()))
        return std::min(system.bottom, pages[size_t(system.page)].bottom());
    return system.bottom;
}

// Turns a tick into a page x within a slot. The timing comes from the current track, or from the
// first one if there is no current track, whichever track is being drawn; that keeps systems of a
// group aligned.
double ScorePageStandIn::beatX(const BarSlot& slot, qint64 tick) const
{
    const zoza::Track* track = trackAt(score.get(), currentTrack);
    if (!track && score && !score->tracks.empty())
        track = &score->tracks.front();
    // A bar the track does not have puts everything at the bar's first position.
    if (!track || slot.bar >= int(track->bars.size()))
        return systemLeft + slot.x + 14;
    const zoza::Bar& bar = track->bars[size_t(slot.bar)];
    const double fraction = double(tick - bar.start) / std::max(1, bar.length);
    // With a left margin of 60, a slot at 18 and a width of 124, beats start at 92 and spread over
    // 98 units, so the middle of the bar is at 141. Ticks before the bar stay at its start; later
    // ones run at most a fifth past the spread.
    return systemLeft + slot.x + 14 + std::clamp(fraction, 0.0, 1.2) * std::max(0.0, slot.width - 26);
}

// Accepts the -1 of systemOfCursor() and returns null for it. The pointer is valid until the next
// relayout().
const ScorePageStandIn::BarSlot* ScorePageStandIn::slotOf(int system, int bar) const
{
    if (system < 0 || system >= int(placed.size()))
        return nullptr;
    for (const BarSlot& slot : placed[size_t(system)].bars) {
        if (slot.bar == bar)
            return &slot;
    }
    return nullptr;
}

// Finds the bar in the current track's systems and gives its edges in widget pixels, border
// included.
ScorePageStandIn::BarSpan ScorePageStandIn::barSpan(int bar) const
{
    BarSpan span;
    for (size_t i = 0; i < systems.size(); ++i) {
        const int track = i < systemTrack.size() ? systemTrack[i] : currentTrack;
        if (track != currentTrack || bar < systems[i].firstBar || bar > systems[i].lastBar)
            continue;
        const std::vector<BarSlot>& barSlots = placed[i].bars;
        for (size_t k = 0; k < barSlots.size(); ++k) {
            if (barSlots[k].bar != bar)
                continue;
            const double s = pageToWidget();
            const double left = pageOffset() + (systemLeft + barSlots[k].x) * s;
            span.left = int(std::lround(left));
            // Computed from the unrounded left edge, so that the two roundings do not add up.
            span.right = int(std::lround(barSlots[k].width * s + left));
            // The first bar of a line has no neighbour to its left and reports its own width
            // instead.
            span.previousWidth = int(std::lround((k == 0 ? barSlots[k].width : barSlots[k - 1].width) * s));
            span.valid = true;
            return span;
        }
    }
    return span;
}

int ScorePageStandIn::systemOfCursor() const
{
    for (size_t i = 0; i < systems.size(); ++i) {
        const int track = i < systemTrack.size() ? systemTrack[i] : currentTrack;
        // The track must match as well, because all systems of a multitrack group cover the same
        // bars. The result is -1 when the cursor's bar is not laid out, for instance because the
        // current track is excluded.
        if (track == currentTrack && cursorBar >= systems[i].firstBar && cursorBar <= systems[i].lastBar)
            return int(i);
    }
    return -1;
}

qint64 ScorePageStandIn::cursorTick() const
{
    const zoza::Track* track = trackAt(score.get(), currentTrack);
    if (!track || cursorBar < 0 || cursorBar >= int(track->bars.size()))
        return 0;
    // An insertion position counts only in the bar and voice it was set for; once the cursor has
    // moved elsewhere it is ignored.
    if (insertionTick >= 0 && insertionBar == cursorBar && insertionVoice == cursorVoice)
        return insertionTick;
    const zoza::Bar& bar = track->bars[size_t(cursorBar)];
    // cursorBeat counts beats of the cursor voice only. hitTest() and setCursorVoiceAt() number
    // them the same way, and the three must stay in agreement.
    int index = 0;
    const zoza::Beat* last = nullptr;
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice != cursorVoice)
            continue;
        if (index == cursorBeat)
            return beat.start;
        last = &beat;
        ++index;
    }
    if (!last)
        return bar.start;
    // Past the last beat the cursor stands at that beat's end: a beat starting at 960 and lasting
    // 480 gives 1440. An empty beat adds no length, and a voice without beats gives the bar's
    // start.
    return last->start + (last->status != zoza::BeatStatus::Empty ? last->durationTicks : 0);
}

QRectF ScorePageStandIn::cursorRect() const
{
    const int system = systemOfCursor();
    const BarSlot* slot = slotOf(system, cursorBar);
    const zoza::Track* track = trackAt(score.get(), currentTrack);
    // This check must come before systems is indexed, since the system may be -1.
    if (!slot || !track)
        return {};
    const SystemLayout& s = systems[size_t(system)];
    const double x = beatX(*slot, cursorTick());
    // String 1 is the top line, so string 3 lies two gaps, about 18 units, below it. Without
    // tablature the box sits on the middle staff line.
    const double y = showTablature(currentTrack)
                         ? s.tabTop + (std::clamp(cursorString, 1, std::max(1, track->stringCount)) - 1) * tabGap
                         : s.staffTop + 2 * staffGap;
    return QRectF(x - 8, y - 7, 16, 14);
}

QRectF ScorePageStandIn::playheadRect() const
{
    // A negative tick means that no playhead is shown.
    if (playheadTick < 0)
        return {};
    const zoza::Track* track = trackAt(score.get(), currentTrack);
    if (!track)
        return {};
    for (size_t i = 0; i < systems.size(); ++i) {
        if ((i < systemTrack.size() ? systemTrack[i] : currentTrack) != currentTrack)
            continue;
        for (const BarSlot& slot : placed[i].bars) {
            const zoza::Bar& bar = track->bars[size_t(slot.bar)];
            // The range is half-open, so a tick on a barline belongs to the bar that starts there.
            if (playheadTick >= bar.start && playheadTick < bar.start + bar.length) {
                const double x = beatX(slot, playheadTick);
                return QRectF(x - 1, systems[i].top, 2 + playheadThickness, systems[i].bottom - systems[i].top);
            }
        }
    }
    return {};
}

bool ScorePageStandIn::isSelected(int bar, qint64 tick) const
{
    if (!selectionActive)
        return false;
    BarTick first = selectionAnchor;
    BarTick last = selectionEnd;
    // A selection can run backwards, so its ends are put in order on local copies; the anchor
    // itself stays.
    if (last.bar < first.bar || (last.bar == first.bar && last.tick < first.tick))
        std::swap(first, last);
    if (bar < first.bar || bar > last.bar)
        return false;
    if (selectWholeBars)
        return true;
    // Tick limits apply in the first and last bar and include both ends. For a selection from bar
    // 2 to bar 4, bar 3 is selected at every tick.
    return (bar > first.bar || tick >= first.tick) && (bar < last.bar || tick <= last.tick);
}

// Moves the cursor to the beat of a voice that sounds at a tick, or to a free position there. It
// neither repaints nor calls back; that is left to the caller.
void ScorePageStandIn::setCursorVoiceAt(int voice, qint64 tick)
{
    cursorVoice = voice;
    // Reset before the early return, so that an invalid bar does not keep an old insertion
    // position.
    insertionTick = -1;
    cursorBeat = 0;
    const zoza::Track* track = trackAt(score.get(), currentTrack);
    if (!track || cursorBar < 0 || cursorBar >= int(track->bars.size()))
        return;
    const zoza::Bar& bar = track->bars[size_t(cursorBar)];
    int index = 0;
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        // Empty beats cannot hold the cursor here but are still counted, to keep the index in line
        // with cursorTick().
        if (beat.status != zoza::BeatStatus::Empty && beat.start <= tick && tick < beat.start + beat.durationTicks) {
            cursorBeat = index;
            return;
        }
        ++index;
    }
    // No beat covers the tick, so the index goes one past the voice's last beat. Bar and voice are
    // stored with the tick, which lets cursorTick() recognise it as current. A tick before the bar
    // is raised to its start.
    cursorBeat = index;
    insertionBar = cursorBar;
    insertionVoice = voice;
    insertionTick = std::max<qint64>(bar.start, tick);
}

// A negative tick removes the playhead and brings the cursor box back.
void ScorePageStandIn::setPlaybackPosition(qint64 tick)
{
    playheadTick = tick;
    update();
}

// Finds the bar under a widget position and moves the cursor to it. On a miss it returns false and
// leaves the cursor as it was.
bool ScorePageStandIn::hitTest(QPointF widgetPos)
{
    const double z = pageToWidget();
    // Undoes the shift and scaling of paintEvent(), in reverse order.
    const QPointF p = (widgetPos - QPointF(pageOffset(), pageOffset())) / z;
    for (size_t i = 0; i < systems.size(); ++i) {
        const SystemLayout& s = systems[i];
        if (p.y() < s.top || p.y() >= systemBottom(s))
            continue;
        for (const BarSlot& slot : placed[i].bars) {
            if (p.x() < systemLeft + slot.x || p.x() >= systemLeft + slot.x + slot.width)
                continue;
            // Must be set before the beat search below, because beatX() takes its timing from the
            // current track.
            currentTrack = i < systemTrack.size() ? systemTrack[i] : currentTrack;
            const zoza::Track* track = trackAt(score.get(), currentTrack);
            cursorBar = slot.bar;
            // Clicks count as tablature from one gap above the top string downwards; anything
            // higher belongs to the staff.
            if (showTablature(currentTrack) && p.y() >= s.tabTop - tabGap) {
                cursorOnStaff = false;
                // A click 20 units below the top string is 2.2 gaps down, which rounds to 2 and
                // gives string 3. Clicks beyond the outer strings go to the nearest one.
                const int string = int(std::lround((p.y() - s.tabTop) / tabGap)) + 1;
                cursorString = std::clamp(string, 1, std::max(1, track->stringCount));
            } else {
                cursorOnStaff = true;
            }
            // The beat of the cursor voice nearest to the click.
            const zoza::Bar& bar = track->bars[size_t(slot.bar)];
            int index = 0;
            int best = -1;
            double bestDistance = 1e9;
            for (const zoza::Beat& beat : bar.beats) {
                if (beat.voice != cursorVoice)
                    continue;
                const double d = std::abs(beatX(slot, beat.start) - p.x());
                // On equal distance the earlier beat stays chosen.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = index;
                }
                ++index;
            }
            // A click ends any insertion position, which cursorTick() would otherwise keep
            // preferring. A voice without beats gets index 0, and cursorTick() then gives the
            // bar's start.
            insertionTick = -1;
            cursorBeat = best < 0 ? 0 : best;
            return true;
        }
    }
    return false;
}

void ScorePageStandIn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A left click drops the selection even when it hits no bar.
    selectionActive = dragging = selectWholeBars = keyboardOriginValid = false;
    const bool hit = hitTest(event->position());
    update();
    // While a playhead is shown, clicks beside the bars are not reported; otherwise each left
    // click is.
    if (playheadTick < 0 || hit) {
        if (onCursorChanged)
            onCursorChanged();
    }
    event->accept();
}

void ScorePageStandIn::keyPressEvent(QKeyEvent* event)
{
    // Escape is handled before onKey, which therefore does not receive it.
    if (event->key() == Qt::Key_Escape) {
        selectionActive = dragging = selectWholeBars = keyboardOriginValid = false;
        update();
        if (onCursorChanged)
            onCursorChanged();
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier));
    // Left and Right with Shift go to onKey even when Ctrl is held. Other combinations with Ctrl
    // or Alt go to the base class, from where they can travel on to the parent.
    const bool shiftArrow = (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
                            && (mods & Qt::ShiftModifier) && !(mods & Qt::AltModifier);
    if (onKey && (plain || shiftArrow)) {
        onKey(event->key(), mods);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScorePageStandIn::contextMenuEvent(QContextMenuEvent* event)
{
    if (!score || score->tracks.empty() || !onContextMenu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Without a selection, a right click first moves the cursor, so that the menu applies to the
    // bar under the pointer. An existing selection is kept, and a menu opened from the keyboard
    // leaves the cursor in place.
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

void ScorePageStandIn::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    const double z = pageToWidget();
    // Shifting before scaling keeps the border in widget pixels.
    painter.translate(pageOffset(), pageOffset());
    painter.scale(z, z);

    for (const QRectF& page : pages) {
        painter.fillRect(page, paperColor);
        if (pageMode && !verticalMode && !horizontalMode) {
            // A pen of width 0 is cosmetic: the outline stays one pixel wide at any zoom.
            painter.setPen(QPen(QColor(0, 0, 0, 60), 0));
            painter.drawRect(page);
        }
    }
    if (!score)
        return;

    // Title block on the first page.
    if (!pages.empty() && !verticalMode && !horizontalMode) {
        painter.setPen(textColor);
        QFont title(QStringLiteral("Times New Roman"));
        title.setPixelSize(26);
        title.setBold(true);
        painter.setFont(title);
        const QRectF head(pageSideMargin, pageTopMargin, pageWidth - 2 * pageSideMargin, 36);
        painter.drawText(head, Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromStdString(score->title.empty() ? std::string("Untitled") : score->title));
        if (!score->artist.empty()) {
            QFont artist(QStringLiteral("Times New Roman"));
            artist.setPixelSize(14);
            painter.setFont(artist);
            painter.drawText(head.translated(0, 38), Qt::AlignHCenter | Qt::AlignVCenter,
                             QString::fromStdString(score->artist));
        }
    }
    // The area to repaint is taken back to page units, so that systems outside it can be skipped.
    const QRectF visible = QRectF(event->rect()).translated(-pageOffset(), -pageOffset());
    const QRectF visiblePage(visible.x() / z, visible.y() / z, visible.width() / z, visible.height() / z);
    for (size_t i = 0; i < systems.size(); ++i) {
        if (systems[i].bottom < visiblePage.top() || systems[i].top > visiblePage.bottom())
            continue;
        paintSystem(painter, int(i));
    }

    // Selection, cursor and playhead.
    if (selectionActive) {
        for (size_t i = 0; i < systems.size(); ++i) {
            if ((i < systemTrack.size() ? systemTrack[i] : currentTrack) != currentTrack)
                continue;
            for (const BarSlot& slot : placed[i].bars) {
                if (isSelected(slot.bar, -1) || isSelected(slot.bar, trackAt(score.get(), currentTrack)
                                                                         ->bars[size_t(slot.bar)].start)) {
                    painter.fillRect(QRectF(systemLeft + slot.x, systems[i].top + 6, slot.width,
                                            systems[i].bottom - systems[i].top - 10),
                                     QColor(75, 140, 205, 50));
                }
            }
        }
    }
    const QRectF box = cursorRect();
    // The cursor box is hidden while a playhead is shown.
    if (!box.isEmpty() && playheadTick < 0) {
        painter.setPen(QPen(QColor(40, 110, 220), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 2, 2);
    }
    const QRectF head = playheadRect();
    if (!head.isEmpty())
        painter.fillRect(head, playheadColor);
}

void ScorePageStandIn::paintSystem(QPainter& painter, int index)
{
    const SystemLayout& s = systems[size_t(index)];
    const int trackIndex = size_t(index) < systemTrack.size() ? systemTrack[size_t(index)] : currentTrack;
    const zoza::Track* track = trackAt(score.get(), trackIndex);
    if (!track)
        return;
    const std::vector<BarSlot>& bars = placed[size_t(index)].bars;
    const double left = systemLeft;
    const double right = systemLeft + bars.back().x + bars.back().width;
    const bool notation = showNotation(trackIndex);
    const bool tablature = showTablature(trackIndex);
    const double tabBottom = s.tabTop + std::max(0, track->stringCount - 1) * tabGap;
    const double staffBottom = s.staffTop + 4 * staffGap;
    // Barlines run from the top of the first shown staff to the bottom of the last, joining
    // notation and tablature.
    const double lineTop = notation ? s.staffTop : s.tabTop;
    const double lineBottom = tablature ? tabBottom : staffBottom;

    QPen staffPen(staffColor, 0.8);
    painter.setPen(staffPen);
    if (notation) {
        for (int l = 0; l < 5; ++l)
            painter.drawLine(QPointF(left, s.staffTop + l * staffGap), QPointF(right, s.staffTop + l * staffGap));
    }
    if (tablature) {
        for (int l = 0; l < track->stringCount; ++l)
            painter.drawLine(QPointF(left, s.tabTop + l * tabGap), QPointF(right, s.tabTop + l * tabGap));
        QFont tab(QStringLiteral("Liberation Sans"));
        tab.setPixelSize(int(std::lround(tabGap * 1.05)));
        tab.setBold(true);
        painter.setFont(tab);
        painter.setPen(textColor);
        // The three letters fill 36 units around the middle of the tablature, within the clef
        // space before the first bar. A single line gets none.
        if (track->stringCount > 1) {
            const double mid = (s.tabTop + tabBottom) / 2;
            painter.drawText(QRectF(left + 2, mid - 18, 12, 12), Qt::AlignCenter, QStringLiteral("T"));
            painter.drawText(QRectF(left + 2, mid - 6, 12, 12), Qt::AlignCenter, QStringLiteral("A"));
            painter.drawText(QRectF(left + 2, mid + 6, 12, 12), Qt::AlignCenter, QStringLiteral("B"));
        }
    }
    // Track name in the multitrack view.
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(textColor);
    if (multitrack && !horizontalMode) {
        // With the margin of 60 the name wraps within x 4 to 56, left of the staves.
        painter.drawText(QRectF(4, lineTop, systemLeft - 8, lineBottom - lineTop), Qt::AlignVCenter | Qt::AlignLeft
                         | Qt::TextWordWrap, QString::fromStdString(track->name));
    }

    QFont fretFont(QStringLiteral("Liberation Sans"));
    fretFont.setPixelSize(10);
    for (const BarSlot& slot : bars) {
        const double x0 = left + slot.x;
        painter.setPen(QPen(textColor, 0.9));
        painter.drawLine(QPointF(x0 + slot.width, lineTop), QPointF(x0 + slot.width, lineBottom));
        if (slot.bar == bars.front().bar)
            painter.drawLine(QPointF(left, lineTop), QPointF(left, lineBottom));
        painter.setFont(small);
        painter.setPen(QColor(200, 40, 40));
        painter.drawText(QPointF(x0 + 2, lineTop - 6), QString::number(slot.bar + 1));
        // Checked only after the barline and number are drawn, so a track with fewer bars still
        // shows its empty ones.
        if (slot.bar >= int(track->bars.size()))
            continue;
        const zoza::Bar& bar = track->bars[size_t(slot.bar)];
        for (const zoza::Beat& beat : bar.beats) {
            const bool inactive = grayInactiveVoices && beat.voice != cursorVoice;
            const QColor ink = inactive ? QColor(150, 150, 150) : textColor;
            const double x = beatX(slot, beat.start);
            if (beat.status == zoza::BeatStatus::Rest) {
                painter.fillRect(QRectF(x - 3, (tablature ? (s.tabTop + tabBottom) / 2 : s.staffTop + 2 * staffGap) - 1.5,
                                        6, 3),
                                 ink);
                continue;
            }
            for (const zoza::Note& note : beat.notes) {
                // The tuning lookup below relies on this check: strings are numbered from 1 and
                // must exist on the track.
                if (note.type == zoza::NoteType::None || note.string < 1 || note.string > track->stringCount)
                    continue;
                if (tablature) {
                    const double y = s.tabTop + (note.string - 1) * tabGap;
                    const QString text = note.type == zoza::NoteType::Dead ? QStringLiteral("x")
                                         : note.type == zoza::NoteType::Tied ? QStringLiteral("(%1)").arg(note.fret)
                                                          : QString::number(note.fret);
                    painter.setFont(fretFont);
                    const double w = QFontMetricsF(fretFont).horizontalAdvance(text) + 2;
                    // A patch in the paper colour hides the string line behind the fret number, so
                    // it has to come before the text.
                    painter.fillRect(QRectF(x - w / 2, y - 5, w, 10), paperColor);
                    painter.setPen(ink);
                    painter.drawText(QRectF(x - w / 2, y - 6, w, 12), Qt::AlignCenter, text);
                }
                if (notation && !track->isPercussionTrack) {
                    // Notation is written an octave above the sounding pitch, hence the 12. An
                    // open string tuned to 64 with no offset gives 76.
                    const int pitch = track->tuning[size_t(note.string - 1)] + std::max(note.fret, 0)
                                      + track->offset + 12;
                    // Keeps negative pitches away from the tables. The fret number is already
                    // drawn, so only the notehead is left out.
                    if (pitch < 0 || pitch > 140)
                        continue;
                    // Treble clef: the bottom line is E4 (step 37).
                    const int step = diatonicStep(pitch) - diatonicStep(64);
                    // One step is half a staff gap. Pitch 76 is step 44 - 37 = 7, about 20.5 units
                    // above the bottom line, in the top space.
                    const double y = staffBottom - step * staffGap / 2;
                    painter.setPen(QPen(staffColor, 0.8));
                    // The staff lines are the even steps 0 to 8, so ledger lines begin at -2 below
                    // and at 10 above. A note at step -5 gets lines at -2 and -4; one at 11 gets
                    // the line at 10.
                    for (int ledger = -2; ledger >= step; ledger -= 2)
                        painter.drawLine(QPointF(x - 6, staffBottom - ledger * staffGap / 2),
                                         QPointF(x + 6, staffBottom - ledger * staffGap / 2));
                    for (int ledger = 10; ledger <= step; ledger += 2)
                        painter.drawLine(QPointF(x - 6, staffBottom - ledger * staffGap / 2),
                                         QPointF(x + 6, staffBottom - ledger * staffGap / 2));
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(ink);
                    // Duration values 1 and 2 get an open notehead, larger ones a filled one.
                    if (beat.durationValue <= 2) {
                        painter.setPen(QPen(ink, 1.1));
                        painter.setBrush(Qt::NoBrush);
                    }
                    painter.drawEllipse(QPointF(x, y), 3.6, 2.7);
                    if (isSharp(pitch)) {
                        painter.setPen(ink);
                        painter.setFont(small);
                        painter.drawText(QPointF(x - 12, y + 3), QStringLiteral("#"));
                    }
                    painter.setBrush(Qt::NoBrush);
                }
            }
        }
    }
}
