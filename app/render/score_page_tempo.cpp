/*
 * Works out where tempo marks, accel./rall. runs and mix change markers stand above the systems of
 * a score page. updateAutomation refreshes the data derived from the score, and tempoPlan indexes
 * the mix events by bar and tick and turns gradual tempo changes into ramps. For one system,
 * systemMarks packs markers and tempo marks into rows, and systemTempoTexts adds the ramp runs
 * below them, with heights relative to the system. layoutTempoTexts then copies those kept results
 * to where the systems now stand, so moving a system needs no new packing. The plan holds pointers
 * into mixEvents and is only good while that vector stays as it was.
 */
#include "score_page_layout.h"

#include "internal/glyph_metrics.h"
#include "internal/mix_change.h"
#include "internal/text_metrics.h"
#include "score_fonts.h"
#include "shown_text.h"
#include "timing_sequence.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace zoza {

using namespace layout;

namespace {

constexpr double tempoFontSize = 12.75;
constexpr double tempoNoteSize = 15.118110656738281; // 4 mm
constexpr double tempoMarkStretch = 1.06;
constexpr double markerSize = 14;
constexpr double markerPitch = 18; // markers side by side, and rows of markers
constexpr double tempoMarkGap = 8; // between two tempo marks of a row

// x of a tick within a bar as laid out, relative to the system's left edge
// plus the bar's x.
double tickXInBar(const BarLayout& layout, const Bar& bar, long long tick)
{
    // A tick with an onset takes that onset's x. Others are interpolated between the nearest
    // onsets, with the bar's start and end standing in where there is none on that side. With
    // onsets at tick 0, x 10 and tick 960, x 50, tick 480 comes out at x 30.
    const auto& onsets = layout.onsetX;
    const auto exact = onsets.find(int(tick));
    if (exact != onsets.end())
        return exact->second;
    const auto after = onsets.upper_bound(int(tick));
    long long t1 = (long long)bar.start + bar.length;
    double x1 = layout.contentEnd;
    if (after != onsets.end()) {
        t1 = after->first;
        x1 = after->second;
    }
    long long t0 = bar.start;
    double x0 = layout.contentStart;
    if (after != onsets.begin()) {
        t0 = std::prev(after)->first;
        x0 = std::prev(after)->second;
    }
    // The max keeps a bar of no length from dividing by zero, and the clamp holds a tick outside
    // the bar at the nearer of the two points.
    const double fraction = std::clamp(double(tick - t0) / double(std::max(1LL, t1 - t0)), 0.0, 1.0);
    return x0 + (x1 - x0) * fraction;
}

QFont tempoMarkFont()
{
    return scoreTextFont(tempoFontSize, true, false);
}

double noteSymbolWidth(const QString& family)
{
    return glyphBounds(family, char(104), tempoNoteSize).width();
}

// Width of a tempo mark as painted: the name, then the note symbol and
// "= tempo" unless the tempo is hidden.
double tempoMarkWidth(double noteWidth, const QString& name, bool hideTempo, int bpm)
{
    // An empty name together with a hidden tempo gives width 0, which placeInRows takes as a mark
    // that needs no room.
    const QFont font = tempoMarkFont();
    return (name.isEmpty() ? 0 : textAdvance(font, name) + 6.375) +
           (hideTempo ? 0 : 4 + noteWidth + textAdvance(font, QStringLiteral("= ") + QString::number(bpm)));
}

} // namespace

// Packs marks into as few rows as a first fit gives: from left to right, each goes into the first
// row that can take it, moved right if need be, or opens a new row. The results are written back
// into left and row of the same elements, so the caller's order and indices stay valid. Returns
// the number of rows, 0 when no mark has a width.
int placeInRows(std::vector<RowMark>& marks, double gap, double right)
{
    std::vector<size_t> order(marks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorted through indices to leave marks in place; stable, so marks at the same x are placed in
    // the order they were given.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return marks[a].x < marks[b].x; });
    std::vector<double> rowEnds; // right edge of the last mark of each row
    for (size_t i : order) {
        RowMark& mark = marks[i];
        mark.left = mark.x;
        mark.row = 0;
        // A mark without width keeps its x and row 0 but neither opens a row nor pushes others
        // aside.
        if (mark.width <= 0)
            continue;
        size_t row = 0;
        for (; row < rowEnds.size(); ++row) {
            const double left = std::max(mark.x, rowEnds[row] + gap);
            // A mark may move right by at most its own width, and a moved one must still end
            // before right; one that needs no move is accepted even past that edge. With gap 8, a
            // row ending at 140 takes a 40 wide mark from x 120 at 148, a move of 28. From x 100
            // the move would be 48, so it tries the next row.
            if (left - mark.x <= mark.width && (left == mark.x || left + mark.width <= right)) {
                mark.left = left;
                break;
            }
        }
        // The pushed value only makes the slot; the row's true end is set below.
        if (row == rowEnds.size())
            rowEnds.push_back(mark.x);
        mark.row = int(row);
        rowEnds[row] = mark.left + mark.width;
    }
    return int(rowEnds.size());
}

// Rebuilds in order of dependence: the tempo lane comes from the mix automation and the timing
// from the tempo lane, so a dirty automation also makes the timing dirty. Dropping the plan here
// makes the next tempoPlan call build a new one.
void ScorePageLayout::updateAutomation()
{
    if (automationDirty) {
        madePlan.reset();
        mixAutomation = buildMixAutomation(*score);
        tempoLane = mixAutomation.tempo;
        automationDirty = false;
        timingDirty = true;
    }
    if (timingDirty) {
        timing = midi::timingSequence(*score, tempoLane);
        timingDirty = false;
    }
}

// Builds the plan on first use after a change and keeps it until updateAutomation drops it, which
// also ends the life of the returned reference.
const ScorePageLayout::TempoPlan& ScorePageLayout::tempoPlan()
{
    updateAutomation();
    if (madePlan)
        return *madePlan;
    // changesShown compares this count to notice that a new plan was made.
    ++planMakings;
    TempoPlan& plan = madePlan.emplace();
    for (const MixTableEvent& event : mixEvents) {
        plan.byBar[event.bar].push_back(&event);
        // When several events set a tempo at the same tick, the last in mixEvents wins; the others
        // get neither a tempo mark nor a ramp.
        if (tempoItem(event.change))
            plan.tempoAt[event.tick] = &event;
    }
    for (auto it = plan.tempoAt.begin(); it != plan.tempoAt.end(); ++it) {
        const Json* tempo = tempoItem(it->second->change);
        const int duration = intMember(tempo, doc::mixTableItem::duration, 0);
        if (duration <= 0)
            continue;
        TempoRamp ramp;
        ramp.event = it->second;
        ramp.start = it->first;
        const long long end = ramp.start + (long long)duration * ticksPerQuarter;
        const auto next = std::next(it);
        // The next tempo event cuts a ramp short, since it sets the tempo from there on.
        // reachesEnd is then false and no closing tempo is shown. A next event exactly at the
        // ramp's end cuts nothing.
        ramp.end = next == plan.tempoAt.end() ? end : std::min(end, (long long)next->first);
        ramp.fromBpm = tempoLane.valueAt(ramp.start);
        ramp.toBpm = intMember(tempo, doc::mixTableItem::value, 0);
        ramp.reachesEnd = ramp.end == end;
        // A gradual change to the tempo already in force makes no ramp. As it is not in rampStarts
        // either, systemMarks shows it as an ordinary tempo mark.
        if (std::abs(ramp.toBpm - ramp.fromBpm) < 0.01)
            continue;
        plan.ramps.push_back(ramp);
        plan.rampStarts.insert(ramp.event);
    }
    // One entry per mix event: the latest end of the gradual tempo changes up to and including
    // that event. It uses full durations, not cut by later events, and never decreases: ends of
    // 1000, none and 800 give 1000, 1000, 1000.
    plan.rampEnds.reserve(mixEvents.size());
    long long end = 0;
    for (const MixTableEvent& event : mixEvents) {
        const Json* tempo = tempoItem(event.change);
        const int duration = intMember(tempo, doc::mixTableItem::duration, 0);
        if (tempo && duration > 0)
            end = std::max(end, (long long)event.tick + (long long)duration * ticksPerQuarter);
        plan.rampEnds.push_back(end);
    }
    return plan;
}

// Distance between rows of tempo marks: at least 16 plus the extra text height, and more when the
// stretched mark font is taller, so that rows don't touch.
double ScorePageLayout::tempoRowPitch()
{
    return std::max(16 + scoreTextExtraHeight(),
                    std::ceil(tempoMarkStretch * fontMetrics(tempoMarkFont()).height()) + 1);
}

double ScorePageLayout::tempoMarkHeight()
{
    return tempoMarkStretch * fontMetrics(tempoMarkFont()).height();
}

// Height of the accel./rall. line below the tempo line: 23 with no row or one, and one row pitch
// more for each further row, so three rows give 23 plus two pitches.
double ScorePageLayout::rampLineOffset(int tempoRows)
{
    return 23 + tempoRowPitch() * std::max(0, tempoRows - 1);
}

double ScorePageLayout::closingMarkRise()
{
    return tempoMarkStretch * fontMetrics(tempoMarkFont()).ascent();
}

// A mark's position is its top, so it is raised by the stretched ascent to set its baseline on the
// run's line.
double ScorePageLayout::closingMarkOffset(int tempoRows)
{
    return rampLineOffset(tempoRows) - closingMarkRise();
}

// Clips a ramp to one system and gives its x range there, or nothing when they don't overlap. The
// bars must be in score order. The closing mark's y stays 0, because it depends on the number of
// tempo rows, which the callers know.
std::optional<ScorePageLayout::RampInSystem> ScorePageLayout::rampInSystem(const std::vector<BarLayout>& bars,
                                                                           const Track& track,
                                                                           const TempoRamp& ramp) const
{
    if (bars.empty())
        return std::nullopt;
    const Bar& firstBar = track.bars[size_t(bars.front().bar)];
    const Bar& lastBar = track.bars[size_t(bars.back().bar)];
    const long long start = firstBar.start;
    const long long end = (long long)lastBar.start + lastBar.length;
    // Ends are exclusive: a ramp that stops exactly where the system starts does not show in it.
    if (ramp.end <= start || ramp.start >= end)
        return std::nullopt;
    // x of a tick anywhere in the system: in the last bar that starts at or before it.
    auto systemX = [&](long long tick) {
        // The search starts at the second bar, so there is a bar before the result even for a tick
        // ahead of the first. A tick on a bar line inside the system belongs to the bar after it,
        // so a ramp ending there reaches into that bar's content start.
        const auto after = std::partition_point(bars.begin() + 1, bars.end(), [&](const BarLayout& layout) {
            return track.bars[size_t(layout.bar)].start <= tick;
        });
        const BarLayout& owner = *(after - 1);
        return systemLeft + owner.x + tickXInBar(owner, track.bars[size_t(owner.bar)], tick);
    };
    RampInSystem placed;
    placed.x1 = systemX(std::max(start, ramp.start));
    placed.x2 = systemX(std::min(ramp.end, end));
    placed.startsHere = ramp.start >= start;
    const Json* tempo = tempoItem(ramp.event->change);
    const QString name = shownText(stringMember(tempo, doc::mixTableChange::tempoName));
    const bool hideTempo = boolMember(tempo, doc::mixTableChange::hideTempo, false);
    // The closing tempo is shown only in the system where the ramp ends, only if no later event
    // cut it short, and only if there is a name or a tempo to show.
    if (ramp.end <= end && ramp.reachesEnd && (!hideTempo || !name.isEmpty())) {
        const QFont runFont = scoreTextFont(11, false, true);
        const int bpm = int(ramp.toBpm);
        const double w = tempoMarkWidth(noteSymbolWidth(musicFontFamily), name, hideTempo, bpm);
        // b is the right end of the accel./rall. word, which is written only where the ramp
        // starts; on a continued run it stays at the run's start.
        double b = placed.x1 - 3;
        if (placed.startsHere)
            b += textAdvance(runFont,
                             ramp.fromBpm < ramp.toBpm ? QStringLiteral("accel.") : QStringLiteral("rall.")) +
                 5;
        TempoMark mark;
        // The mark goes 4 past the ramp's end but at least 12 past the word: with b 100 and x2 90
        // it lands at 112. The system's right edge has the last say and pulls the mark left
        // whatever else asks for.
        mark.pos = QPointF(std::min(systemLeft + widestSystem - w - 3, std::max(b + 12, placed.x2 + 4)), 0);
        mark.bpm = bpm;
        // The last tick inside the ramp, so a ramp that ends on a bar line gives its mark a tick
        // in the bar before the line.
        mark.tick = int(ramp.end - 1);
        mark.name = name;
        mark.hideTempo = hideTempo;
        mark.width = w;
        placed.closing = mark;
        placed.closingWidth = w;
    }
    return placed;
}

QRectF ScorePageLayout::tempoMarkRect(const TempoMark& mark, double height)
{
    return QRectF(mark.pos, QSizeF(mark.width, height));
}

ScorePageLayout::ShownChanges& ScorePageLayout::changesShown() const
{
    // The changes stay as they were read while their plan does; the widths
    // while the fonts do.
    ShownChanges& kept = shownChanges;
    const double noteWidth = noteSymbolWidth(musicFontFamily);
    const QFont font = tempoMarkFont();
    // Entries are keyed by event address, so they are dropped when the plan or the vector's
    // storage changes; an old entry could otherwise answer for another event at the same address.
    // Widths depend on the note symbol and the font, hence those two checks.
    if (kept.plan != planMakings || kept.events != mixEvents.data() || kept.noteWidth != noteWidth ||
        kept.font != font) {
        kept.shown.clear();
        kept.plan = planMakings;
        kept.events = mixEvents.data();
        kept.noteWidth = noteWidth;
        kept.font = font;
    }
    return kept;
}

// Reads an event's change once and serves later calls from the cache. The cache must come from
// changesShown, which clears stale entries and sets the note width used here.
const ScorePageLayout::ChangeShown& ScorePageLayout::changeShown(ShownChanges& changes,
                                                                 const MixTableEvent& event) const
{
    const auto [at, fresh] = changes.shown.try_emplace(&event);
    ChangeShown& shown = at->second;
    if (fresh) {
        const Json* tempo = tempoItem(event.change);
        shown.tempo = tempo != nullptr;
        shown.gradual = intMember(tempo, doc::mixTableItem::duration, 0) >= 1;
        shown.allTracks = appliesToAllTracks(event.change);
        shown.bpm = intMember(tempo, doc::mixTableItem::value, 0);
        shown.name = shownText(stringMember(tempo, doc::mixTableChange::tempoName));
        shown.hideTempo = boolMember(tempo, doc::mixTableChange::hideTempo, false);
        shown.width = tempoMarkWidth(changes.noteWidth, shown.name, shown.hideTempo, shown.bpm);
        // An event whose track index is out of range leaves the marker text as it was made.
        if (event.track >= 0 && size_t(event.track) < score->tracks.size())
            shown.markerText = shownText(score->tracks[size_t(event.track)].name);
    }
    return shown;
}

// Collects the system's markers and tempo marks with their wanted x, packs each kind into rows,
// then writes the final x back. Marker rows are only recorded, for systemTempoTexts to turn into
// heights, while tempo marks get their y here. It also reports whether tempo marks or closing
// marks run over a bar number.
ScorePageLayout::SystemMarks ScorePageLayout::systemMarks(const std::vector<BarLayout>& bars, int t,
                                                          const TempoPlan& plan) const
{
    SystemMarks marks;
    const Track& track = score->tracks[size_t(t)];
    ShownChanges& changes = changesShown();

    // The markers at one tick of a bar stand side by side: they take their
    // row's room as one block.
    std::vector<RowMark> blocks;
    // blockCount and blockTick run parallel to blocks; blockOf and slot run parallel to
    // marks.markers and say which block a marker is in and its place there.
    std::vector<int> blockCount;
    std::vector<int> blockTick;
    std::vector<size_t> blockOf;
    std::vector<int> slot;
    std::vector<RowMark> tempoRow;
    // The bars with changes, found from the changes: a system may hold
    // many bars and few changes.
    for (auto events = bars.empty() ? plan.byBar.end() : plan.byBar.lower_bound(bars.front().bar);
         events != plan.byBar.end() && events->first <= bars.back().bar; ++events) {
        // The binary search needs bars in ascending order of bar index. A bar with changes that is
        // not laid out here is passed over.
        const auto laid = std::partition_point(
            bars.begin(), bars.end(), [&](const BarLayout& layout) { return layout.bar < events->first; });
        if (laid == bars.end() || laid->bar != events->first)
            continue;
        const BarLayout& layout = *laid;
        const Bar& bar = track.bars[size_t(layout.bar)];
        auto tickX = [&](long long tick) { return systemLeft + layout.x + tickXInBar(layout, bar, tick); };
        // The bar's blocks are the last ones, a few at most.
        const size_t barBlocks = blocks.size();
        // Adds a marker to the block at its tick, opening one if this bar has none yet. Only the
        // row and place are settled here; x follows once the blocks are packed.
        auto addMarker = [&](const MixTableEvent& event) {
            size_t b = barBlocks;
            while (b < blocks.size() && blockTick[b] != event.tick)
                ++b;
            if (b == blocks.size()) {
                // The first marker is centred on its tick, and further ones at that tick extend
                // the block to the right.
                blocks.push_back({tickX(event.tick) - markerSize / 2, markerSize});
                blockCount.push_back(0);
                blockTick.push_back(event.tick);
            }
            slot.push_back(blockCount[b]++);
            // Three markers make a block of 14 + 18 * 2 = 50.
            blocks[b].width = markerSize + markerPitch * (blockCount[b] - 1);
            blockOf.push_back(b);
            MixTableMarker marker;
            marker.rect = QRectF(0, 0, markerSize, markerSize);
            marker.track = event.track;
            marker.bar = event.bar;
            marker.voice = event.voice;
            marker.beatIndex = event.beat;
            marker.tick = event.tick;
            marker.fromOtherTrack = event.track != t;
            marker.text = changeShown(changes, event).markerText;
            marks.markers.push_back(std::move(marker));
        };
        // The track's own markers are added first, so they stand leftmost in a block shared with
        // other tracks' markers.
        for (const MixTableEvent* event : events->second)
            if (event->track == t)
                addMarker(*event);
        for (const MixTableEvent* event : events->second)
            if (event->track != t && showsOnEveryTrack(event->change))
                addMarker(*event);

        for (const MixTableEvent* event : events->second) {
            const auto current = plan.tempoAt.find(event->tick);
            // Skips events without a tempo, those replaced by a later one at the same tick, and
            // those that start a ramp, which show as a run instead.
            if (current == plan.tempoAt.end() || current->second != event || plan.rampStarts.count(event))
                continue;
            const ChangeShown& shown = changeShown(changes, *event);
            TempoMark mark;
            mark.pos = QPointF(tickX(event->tick) - 3, 0);
            mark.bpm = shown.bpm;
            mark.tick = event->tick;
            mark.name = shown.name;
            mark.hideTempo = shown.hideTempo;
            mark.width = shown.width;
            // A mark at the system's end stands back within it.
            const double width = shown.width;
            // tempoRow gets one entry per mark in marks.tempo, in the same order, because the two
            // are matched by index after packing. A mark wider than the system starts at its left
            // edge.
            tempoRow.push_back(
                {std::max(systemLeft, std::min(mark.pos.x(), systemLeft + widestSystem - width - 3)), width});
            marks.tempo.push_back(mark);
        }
    }

    const double right = systemLeft + widestSystem;
    // The gap of 18 - 14 = 4 keeps neighbouring blocks in a row as far apart as the markers within
    // a block.
    marks.markerRows = placeInRows(blocks, markerPitch - markerSize, right);
    for (size_t i = 0; i < marks.markers.size(); ++i) {
        const RowMark& block = blocks[blockOf[i]];
        marks.markers[i].rect.moveLeft(block.left + markerPitch * slot[i]);
        marks.markerRow.push_back(block.row);
    }
    marks.tempoRows = placeInRows(tempoRow, tempoMarkGap, right);
    const double pitch = tempoRowPitch();
    for (size_t i = 0; i < marks.tempo.size(); ++i) {
        // placeInRows kept the order of tempoRow, so index i is still the same mark; row 0 lies on
        // the tempo line and later rows go down.
        marks.tempo[i].pos = QPointF(tempoRow[i].left, pitch * tempoRow[i].row);
        marks.tempoRow.push_back(tempoRow[i].row);
    }
    // Only the last row comes down to the bar numbers; the rows above it
    // stand a row's pitch higher. A number stands at its bar's start: only
    // the bars starting under a mark, or just before it, are looked at.
    const double widest = barNumberRect(score->barCount, 0, 0).width() + 10;
    // Tells whether a span crosses the rectangle of a bar number; touching edges don't count. The
    // search skips bars whose number must end left of the span, which needs the bars in ascending
    // x.
    const auto overBarNumber = [&](double left, double width) {
        for (auto layout = std::partition_point(
                 bars.begin(), bars.end(),
                 [&](const BarLayout& laid) { return systemLeft + laid.x + widest < left; });
             layout != bars.end() && systemLeft + layout->x < left + width; ++layout) {
            const QRectF number = barNumberRect(layout->bar, systemLeft + layout->x, 0);
            if (left < number.right() && left + width > number.left())
                return true;
        }
        return false;
    };
    for (const RowMark& mark : tempoRow)
        if (mark.row == marks.tempoRows - 1 && mark.width > 0 && overBarNumber(mark.left, mark.width))
            marks.tempoOverBarNumber = true;
    // A gradual change that ends in the system closes with the tempo it
    // reached, on its run below the rows: often just past the next bar's
    // line, where that bar's number stands.
    for (const TempoRamp& ramp : plan.ramps)
        if (const auto placed = rampInSystem(bars, track, ramp); placed && placed->closing) {
            // The rows must be packed before this, as the closing mark's height follows from their
            // number.
            marks.closing.push_back(*placed->closing);
            marks.closing.back().pos.setY(closingMarkOffset(marks.tempoRows));
            if (overBarNumber(placed->closing->pos.x(), placed->closingWidth))
                marks.closingMarkOverBarNumber = true;
        }
    return marks;
}

// Refills the page's lists from the texts kept with each system's shape. The lists are cleared
// before the score is checked, so without a score nothing old remains. Shapes that are invalid or
// empty add nothing.
void ScorePageLayout::layoutTempoTexts()
{
    mixMarkers.clear();
    tempoMarks.clear();
    tempoTextRuns.clear();
    hoveredMarker = -1;
    if (!score)
        return;
    updateAutomation();
    // Each system's, made with its shape, where the system now stands.
    for (size_t i = 0; i < systems.size() && i < shapes.size(); ++i) {
        const SystemShape& shape = shapes[i];
        if (!shape.valid || shape.empty)
            continue;
        SystemTempoTexts texts = standingTempoTexts(shape.tempoTexts, systems[i]);
        std::move(texts.markers.begin(), texts.markers.end(), std::back_inserter(mixMarkers));
        std::move(texts.marks.begin(), texts.marks.end(), std::back_inserter(tempoMarks));
        std::move(texts.runs.begin(), texts.runs.end(), std::back_inserter(tempoTextRuns));
    }
}

// Works on a copy, so the texts in the shape stay relative and can be placed again when the system
// moves. Only heights and the page change; x already counts from the system's left edge.
ScorePageLayout::SystemTempoTexts ScorePageLayout::standingTempoTexts(const SystemTempoTexts& texts,
                                                                      const SystemLayout& system)
{
    SystemTempoTexts standing = texts;
    for (MixTableMarker& marker : standing.markers) {
        marker.rect.moveTop(system.mixTableLine + marker.rect.top());
        marker.page = system.page;
    }
    for (TempoMark& mark : standing.marks) {
        mark.pos.ry() += system.tempoLine;
        mark.page = system.page;
    }
    for (TempoTextRun& run : standing.runs) {
        run.from.ry() += system.tempoLine;
        run.to.ry() += system.tempoLine;
        run.page = system.page;
    }
    return standing;
}

// Builds one system's markers, marks and runs with y relative to its mix-table and tempo lines. A
// caller that already has the system's marks can pass them in made, provided they come from the
// same bars, track and plan. An unknown system, one without bars or an invalid track gives empty
// texts.
ScorePageLayout::SystemTempoTexts ScorePageLayout::systemTempoTexts(size_t i, const TempoPlan& plan,
                                                                    const SystemMarks* made) const
{
    SystemTempoTexts texts;
    if (i >= systemBars.size())
        return texts;
    const std::vector<BarLayout>& bars = systemBars[i];
    const int t = i < systemTrack.size() ? systemTrack[i] : currentTrack;
    if (bars.empty() || t < 0 || size_t(t) >= score->tracks.size())
        return texts;
    const Track& track = score->tracks[size_t(t)];
    const long long start = track.bars[size_t(bars.front().bar)].start;
    const Bar& lastBar = track.bars[size_t(bars.back().bar)];
    const long long end = (long long)lastBar.start + lastBar.length;
    // Leaves early when no bar here has a change and no ramp passes through, which spares the
    // packing. The ramp test matters on its own: a ramp may cross a system that holds no events.
    if (std::none_of(bars.begin(), bars.end(),
                     [&](const BarLayout& layout) { return plan.byBar.count(layout.bar); }) &&
        std::none_of(plan.ramps.begin(), plan.ramps.end(),
                     [&](const TempoRamp& ramp) { return ramp.start < end && ramp.end > start; }))
        return texts;

    // Markers in rows from the mix-table line away from the tablature,
    // tempo marks in rows from the tempo line down.
    SystemMarks marks = made ? *made : systemMarks(bars, t, plan);
    for (size_t k = 0; k < marks.markers.size(); ++k) {
        MixTableMarker& marker = marks.markers[k];
        // Marker rows grow upwards, so row 2 has its top at -36.
        marker.rect.moveTop(-markerPitch * marks.markerRow[k]);
        texts.markers.push_back(std::move(marker));
    }
    for (TempoMark& mark : marks.tempo)
        texts.marks.push_back(std::move(mark));

    // The runs go below the rows of tempo marks.
    const double lineY = rampLineOffset(marks.tempoRows);
    // Ramps are placed again here because marks.closing keeps only the closing marks, and the runs
    // need their x range too.
    for (const TempoRamp& ramp : plan.ramps) {
        const std::optional<RampInSystem> placed = rampInSystem(bars, track, ramp);
        if (!placed)
            continue;
        const double x1 = placed->x1;
        double x2 = placed->x2;
        const QString text = ramp.fromBpm < ramp.toBpm ? QStringLiteral("accel.") : QStringLiteral("rall.");
        if (placed->closing) {
            TempoMark mark = *placed->closing;
            mark.pos.setY(closingMarkOffset(marks.tempoRows));
            texts.marks.push_back(mark);
            // The run stops 4 short of the closing mark, wherever that mark was moved to.
            x2 = mark.pos.x() - 4;
        }
        TempoTextRun run;
        run.from = QPointF(x1 - 3, lineY);
        run.to = QPointF(x2, lineY);
        run.text = text;
        // False when the run continues a ramp from an earlier system.
        run.startsHere = placed->startsHere;
        texts.runs.push_back(run);
    }
    return texts;
}

} // namespace zoza
