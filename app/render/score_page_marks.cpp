// The placement of the marks that may move: each system is drawn into a
// recorder of boxes, in a frame of its own, and every movable mark is placed
// once over what stands there, in the order it is drawn. A system of many
// bars is placed by sections, each drawn with the bars beside it, so that a
// later layout places again only the sections an edit reaches.

#include "score_page.h"

#include "drawing_recorder.h"
#include "internal/mark_field.h"
#include "internal/spans.h"
#include "open_account.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

using namespace zoza;

// While a system's marks are placed the page shows that system in its
// frame, its tablature `apart` lower, with the tempo texts of the frame,
// and records what the bars of one section and those beside it draw;
// everything it changed is given back when the placement ends, however it
// ends.
struct ScorePage::MarkPlacing {
    MarkPlacing(ScorePage& page, size_t system, const SystemLayout& frame, double apart,
                const SystemTempoTexts& texts, const TrackViewSettings& view)
        : page(page), system(system), view(view), titleTops(std::move(page.markerTitleTops)),
          marks(std::move(page.tempoMarks)), runs(std::move(page.tempoTextRuns)),
          markers(std::move(page.mixMarkers)), systemCount(page.systems.size())
    {
        if (page.systems.size() <= system)
            page.systems.resize(system + 1);
        saved = page.systems[system];
        drawn = frame;
        drawn.tabTop += apart;
        drawn.lyricsLine += apart;
        drawn.mixTableLine += apart;
        page.systems[system] = drawn;
        page.markerTitleTops.clear();
        page.tempoMarks = texts.marks;
        page.tempoTextRuns = texts.runs;
        page.mixMarkers = texts.markers;
        markSpans = Spans(page.tempoMarks, [](const TempoMark& mark) {
            return std::pair<double, double>(mark.pos.x(), mark.pos.x() + mark.width);
        });
        runSpans = Spans(page.tempoTextRuns, [](const TempoTextRun& run) {
            return std::pair<double, double>(std::min(run.from.x(), run.to.x()),
                                             std::max(run.from.x(), run.to.x()));
        });
        page.placing = this;
    }
    ~MarkPlacing()
    {
        page.placing = nullptr;
        page.systems[system] = saved;
        page.systems.resize(systemCount);
        page.markerTitleTops = std::move(titleTops);
        page.tempoMarks = std::move(marks);
        page.tempoTextRuns = std::move(runs);
        page.mixMarkers = std::move(markers);
        static_cast<TrackViewSettings&>(page) = view;
    }
    MarkPlacing(const MarkPlacing&) = delete;
    MarkPlacing& operator=(const MarkPlacing&) = delete;

    ScorePage& page;
    const size_t system;
    SystemLayout drawn;
    paint::DrawingRecorder* recorder = nullptr;
    // The bars drawn, by number.
    int from = std::numeric_limits<int>::min();
    int to = std::numeric_limits<int>::max();
    std::shared_ptr<const SystemLines> lines;
    // The system's tempo marks and runs, by where they stand along x.
    Spans markSpans;
    Spans runSpans;
    // The least x of the system's titles from each on (they stand in the
    // order of their bars, a title moved left out of that order).
    std::vector<double> titlesLeftFrom;

  private:
    const TrackViewSettings view;
    std::map<std::pair<int, int>, double> titleTops;
    std::vector<TempoMark> marks;
    std::vector<TempoTextRun> runs;
    std::vector<MixTableMarker> markers;
    const size_t systemCount;
    SystemLayout saved;
};

int ScorePage::placingSystem() const
{
    return placing ? int(placing->system) : -1;
}

void ScorePage::tempoTextsWithin(double left, double right, const std::function<void(const TempoMark&)>& mark,
                                 const std::function<void(const TempoTextRun&)>& run) const
{
    // Texts other than those the placement set up are all looked at.
    if (!placing || placing->markSpans.size() != tempoMarks.size() ||
        placing->runSpans.size() != tempoTextRuns.size()) {
        std::for_each(tempoMarks.begin(), tempoMarks.end(), mark);
        std::for_each(tempoTextRuns.begin(), tempoTextRuns.end(), run);
        return;
    }
    placing->markSpans.within(left, right, [&](size_t k) { mark(tempoMarks[k]); });
    placing->runSpans.within(left, right, [&](size_t k) { run(tempoTextRuns[k]); });
}

bool ScorePage::placingBars(int first, int last) const
{
    return !placing || (last >= placing->from && first <= placing->to);
}

std::pair<std::vector<BarLayout>::const_iterator, std::vector<BarLayout>::const_iterator>
ScorePage::drawnBars(int system) const
{
    const std::vector<BarLayout>& bars = systemBars[size_t(system)];
    if (!placing)
        return {bars.begin(), bars.end()};
    const auto from = std::partition_point(
        bars.begin(), bars.end(), [&](const BarLayout& layout) { return layout.bar < placing->from; });
    const auto to = std::partition_point(from, bars.end(),
                                         [&](const BarLayout& layout) { return layout.bar <= placing->to; });
    return {from, to};
}

std::shared_ptr<const ScorePage::SystemLines> ScorePage::placedSystemLines(int system)
{
    if (!placing)
        return systemLines(system);
    if (!placing->lines)
        placing->lines = systemLines(system, placing->from, placing->to);
    return placing->lines;
}

ScorePage::MovableMarkScope::MovableMarkScope(ScorePage& page, QPainter* painter, int system,
                                              std::uint64_t mark, Part part)
    : page(page), painter(painter), recorder(paint::DrawingRecorder::of(painter))
{
    // A recorder knows what it records as the mark; while the marks are
    // placed nothing moves.
    if (recorder)
        recorder->setMark(mark, part == Anchor, part == Anchor ? mark : signOf(mark));
    if (part == Anchor || (page.placing && recorder && recorder == page.placing->recorder))
        return;
    const MarkMove move = page.markMove(size_t(system), mark);
    if (move.up != 0 || move.left != 0) {
        painter->save();
        painter->translate(-move.left, -move.up);
        moved = true;
    }
}

ScorePage::MovableMarkScope::~MovableMarkScope()
{
    if (recorder)
        recorder->setMark(0);
    if (moved)
        painter->restore();
}

namespace {

enum Side { Staff, Tablature };

// A mark that may move, with the boxes of what it draws.
struct Movable {
    std::uint64_t mark = 0;
    Side side = Staff;
    std::vector<QRectF> pieces;
    QRectF box;
};

ScorePageLayout::MovableMark kindOf(std::uint64_t mark)
{
    return ScorePageLayout::MovableMark(mark >> 56);
}

int barOf(std::uint64_t mark)
{
    return int(std::uint32_t(mark >> 20));
}

int beatOf(std::uint64_t mark)
{
    return int(mark & 0xfffff);
}

// Marks drawn in pieces across a system or for it as a whole move up and
// down only; any other mark moves left to stay within the page's margins.
bool keepsItsColumn(ScorePageLayout::MovableMark kind)
{
    using Kind = ScorePageLayout::MovableMark;
    return kind == Kind::TempoMark || kind == Kind::Lyrics || kind == Kind::Ending;
}

// Marks drawn by one bar, where lines and texts running over many bars
// (and the tempo marks, words and endings of a system) are drawn across it.
bool drawnByItsBar(ScorePageLayout::MovableMark kind)
{
    using Kind = ScorePageLayout::MovableMark;
    return kind != Kind::TempoMark && kind != Kind::TempoRun && kind != Kind::Lyrics &&
           kind != Kind::LetRingThroughout && kind != Kind::PalmMute && kind != Kind::Ending;
}

// Moves as they were made, a mark moved twice given twice.
using MoveList = std::vector<std::pair<std::uint64_t, ScorePageLayout::MarkMove>>;

// Moves by their marks, each mark once with the last of its moves.
ScorePageLayout::MarkMoves inMarkOrder(MoveList moves)
{
    std::stable_sort(moves.begin(), moves.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ScorePageLayout::MarkMoves once;
    once.reserve(moves.size());
    for (const auto& [mark, move] : moves)
        once.insert_or_assign(mark, move);
    return once;
}

// What a placement read, as numbers, to tell whether it would read the same.
struct Inputs {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    void add(const QRectF& box, double x0)
    {
        values.insert(values.end(), {box.left() - x0, box.top(), box.width(), box.height()});
    }
    void add(const QString& text) { values.push_back(double(qHash(text))); }
};

} // namespace

int ScorePage::markSection(size_t system, std::uint64_t mark) const
{
    switch (kindOf(mark)) {
    case MovableMark::Lyrics:
    case MovableMark::TempoMark:
        return beatOf(mark);
    case MovableMark::TempoRun:
        return sectionStart(system, barAt(system, double(barOf(mark))));
    case MovableMark::LetRingThroughout:
        return sectionStart(system, systemBars[system].front().bar);
    default:
        return sectionStart(system, barOf(mark));
    }
}

ScorePage::MarkPlacement ScorePage::placeMarksOf(size_t index, const SystemLayout& frame,
                                                 const SystemTempoTexts& texts,
                                                 std::vector<SystemTitle>& titles, double free,
                                                 double pageTop)
{
    MarkPlacement placed;
    const int t = trackOfSystem(index);
    if (!score || t < 0 || size_t(t) >= score->tracks.size() || index >= systemBars.size() ||
        systemBars[index].empty())
        return placed;
    const TrackViewSettings view = *this;
    readTrackSettings(t);
    // With both staves the tablature is drawn far below where it stands, so
    // that what stands on it tells itself apart from what hangs from the
    // notation staff by where it lands.
    const double apart = showNotation && showTablature ? double(1 << 20) : 0;
    MarkPlacing scope(*this, index, frame, apart, texts, view);
    if (std::is_sorted(titles.begin(), titles.end(),
                       [](const SystemTitle& a, const SystemTitle& b) { return a.bar < b.bar; })) {
        scope.titlesLeftFrom.resize(titles.size());
        for (size_t k = titles.size(); k-- > 0;)
            scope.titlesLeftFrom[k] =
                std::min(titles[k].x, k + 1 < titles.size() ? scope.titlesLeftFrom[k + 1] : titles[k].x);
    }

    // The sections: the whole system, or runs of sectionBars bars.
    const std::vector<BarLayout>& bars = systemBars[index];
    std::vector<std::pair<int, int>> sections;
    for (const BarLayout& layout : bars) {
        const int start = sectionStart(index, layout.bar);
        if (sections.empty() || sections.back().first != start)
            sections.emplace_back(start, layout.bar);
        sections.back().second = layout.bar;
    }
    if (sections.size() == 1) {
        placeSection(index, frame, texts, titles, free, pageTop, sections[0].first, sections[0].second,
                     nullptr, placed, nullptr);
        placedSections.erase(index);
        return placed;
    }

    // What every section reads: the frame and how the track is shown.
    PlacedSections& kept = placedSections[index];
    // A placement cut short leaves nothing kept of the system: its
    // sections are taken out of what was kept as they are placed.
    struct Forget {
        std::map<size_t, PlacedSections>& kept;
        const size_t index;
        bool done = false;
        ~Forget()
        {
            if (!done)
                kept.erase(index);
        }
    } forget{placedSections, index};
    Inputs common;
    common.add(lyricsMade);
    common.add(leftMargin);
    common.add(systemLeft);
    for (const bool flag : {showNotation, showTablature, forceHorizontal, diagramsInScore, diagramsAreBelow,
                            showRhythm, extendRhythmic, offscreen, multitrack})
        common.add(flag);
    common.add(staffLineGap);
    common.add(tabLineGap);
    common.add(musicFontFamily);
    for (const ScoreFontSetting& setting : theme::scoreFontSettings()) {
        common.add(setting.family);
        common.values.insert(common.values.end(), {double(setting.size), double(setting.bold),
                                                   double(setting.italic), double(setting.color.rgba())});
    }
    // The octave signs of a system stand on lines its every note moves.
    if (std::any_of(kept.sections.begin(), kept.sections.end(),
                    [](const PlacedSection& section) { return section.octaves; })) {
        const auto [upper, lower] = octaveSignLines(int(index));
        common.values.insert(common.values.end(), {upper, lower});
    }
    if (kept.track != t || !(kept.frame == frame) || kept.inputs != common.values) {
        kept = PlacedSections{};
        kept.track = t;
        kept.frame = frame;
        kept.inputs = common.values;
    }
    // The bars edited, and those laid out otherwise than before (a bar
    // wider, an insertion point in it): only what reaches them changes.
    std::set<int> edited = editedBars[t];
    const auto printOf = [](const BarLayout& layout) {
        std::uint64_t print = 1469598103934665603ULL;
        const auto mix = [&](double value) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            print = (print ^ bits) * 1099511628211ULL;
        };
        mix(layout.width);
        mix(layout.contentStart);
        mix(layout.contentEnd);
        for (const auto& [tick, x] : layout.onsetX) {
            mix(tick);
            mix(x);
        }
        return print;
    };
    // While the bars keep their layouts, only those laid out again are
    // printed again.
    const int first = bars.front().bar;
    const bool comparable = kept.firstBar == first && kept.prints.size() == bars.size();
    int relaidLow = -1, relaidHigh = -1;
    const bool sinceKept = comparable && bars.back().bar - first + 1 == int(bars.size()) &&
                           laidOutSince(kept.packing, relaidLow, relaidHigh);
    if (!comparable)
        kept.prints.assign(bars.size(), 0);
    size_t printFrom = 0, printTo = bars.size();
    if (sinceKept) {
        printFrom = size_t(std::clamp(relaidLow - first, 0, int(bars.size())));
        printTo = relaidLow < 0
                      ? printFrom
                      : size_t(std::clamp(relaidHigh - first + 1, int(printFrom), int(bars.size())));
    }
    for (size_t k = printFrom; k < printTo; ++k) {
        const std::uint64_t print = printOf(bars[k]);
        if (!comparable || kept.prints[k] != print)
            edited.insert(bars[k].bar);
        kept.prints[k] = print;
    }
    kept.firstBar = bars.front().bar;
    kept.packing = currentPacking();
    // The lines over runs of beats change only along the runs that cross
    // an edited bar, as they ran before the edit and as they run now: the
    // sections elsewhere read again the runs they read before.
    const bool fresh = kept.sections.empty();
    std::vector<std::pair<int, int>> runsReached;
    for (const int bar : edited) {
        if (bar < bars.front().bar - 1 || bar > bars.back().bar + 1)
            continue;
        runsReached.emplace_back(bar - 1, bar + 1);
        const std::shared_ptr<const SystemLines> around = systemLines(int(index), bar - 1, bar + 1);
        for (const LineRun& run : around->runs)
            if (run.lastBar >= bar - 1 && run.firstBar <= bar + 1)
                runsReached.emplace_back(run.firstBar, run.lastBar);
        for (const PlacedSection& old : kept.sections)
            if (bar >= old.drawnFirst && bar <= old.drawnLast)
                runsReached.emplace_back(old.runsFirst, old.runsLast);
    }
    std::vector<PlacedSection> made;
    std::vector<double> madeX; // the x of each section's first bar
    std::vector<double> reach; // how far the marks of the sections up to each reach
    MoveList moves;
    made.reserve(sections.size());
    placed.above = 0;
    const Spans titleSpans(titles, [](const SystemTitle& title) {
        return std::pair<double, double>(title.bar, title.bar);
    });
    const Spans markSpans(texts.marks, [](const TempoMark& mark) {
        return std::pair<double, double>(mark.pos.x(), mark.pos.x());
    });
    const Spans runSpans(texts.runs, [](const TempoTextRun& run) {
        return std::pair<double, double>(run.from.x(), std::max(run.from.x(), run.to.x()));
    });
    const Spans markerSpans(texts.markers, [](const MixTableMarker& marker) {
        return std::pair<double, double>(marker.rect.left(), std::max(marker.rect.left(), marker.rect.right()));
    });
    auto oldSection = kept.sections.begin();
    for (const auto& [first, last] : sections) {
        const auto own = std::partition_point(bars.begin(), bars.end(),
                                              [&](const BarLayout& layout) { return layout.bar < first; });
        const double x0 = systemLeft + own->x;
        // The sections kept stand in the order of their bars.
        while (oldSection != kept.sections.end() && oldSection->first < first)
            ++oldSection;
        const auto found =
            oldSection != kept.sections.end() && oldSection->first == first && oldSection->last == last
                ? oldSection
                : kept.sections.end();
        // Drawn with the bars under its marks as they last stood; a mark
        // standing past those (a text moved left from the right margin)
        // has the section drawn again with the bars under it, once, as the
        // marks move only up or down then.
        double spanLeft =
            found != kept.sections.end() ? found->spanLeft + x0 : std::numeric_limits<double>::infinity();
        double spanRight =
            found != kept.sections.end() ? found->spanRight + x0 : -std::numeric_limits<double>::infinity();
        PlacedSection section;
        for (int drawing = 0;; ++drawing) {
            section = PlacedSection{};
            section.first = first;
            section.last = last;
            // The sections before it whose marks reach into the bars it draws.
            const auto drawn = sectionBarsDrawn(index, first, last, titles, spanLeft, spanRight);
            Inputs inputs;
            inputs.values.reserve(size_t(drawn.second - drawn.first) * 5 + 64);
            bool changed = false;
            const double drawnLeft = systemLeft + drawn.first->x - 1;
            double drawnRight = systemLeft + (drawn.second - 1)->x + (drawn.second - 1)->width + 1;
            const Track& track = score->tracks[size_t(t)];
            for (auto layout = drawn.first; layout != drawn.second; ++layout) {
                // A bar replaced holds its beats elsewhere; how a bar is laid
                // out is in its print.
                const Bar& bar = track.bars[size_t(layout->bar)];
                changed = changed || edited.count(layout->bar) > 0;
                inputs.values.insert(inputs.values.end(),
                                     {double(layout->bar),
                                      double(reinterpret_cast<std::uintptr_t>(bar.beats.data())),
                                      double(bar.beats.size()), layout->x + systemLeft - x0,
                                      double(kept.prints[size_t(layout - bars.begin())])});
            }
            const int drawnFirst = drawn.first->bar;
            const int drawnLast = (drawn.second - 1)->bar;
            titleSpans.within(drawnFirst, drawnLast, [&](size_t k) {
                const SystemTitle& title = titles[k];
                if (title.bar >= drawnFirst && title.bar <= drawnLast) {
                    inputs.add(title.bar);
                    inputs.add(title.text);
                    inputs.add(QRectF(QPointF(systemLeft + title.x, title.drop), title.extent), x0);
                }
            });
            markSpans.within(drawnLeft - 400, drawnRight, [&](size_t k) {
                const TempoMark& mark = texts.marks[k];
                if (mark.pos.x() >= drawnLeft - 400 && mark.pos.x() <= drawnRight) {
                    inputs.add(QRectF(mark.pos, QSizeF(mark.bpm, mark.tick)), x0);
                    inputs.add(mark.name);
                    inputs.add(mark.hideTempo);
                }
            });
            runSpans.within(drawnLeft, drawnRight, [&](size_t k) {
                const TempoTextRun& run = texts.runs[k];
                if (run.to.x() >= drawnLeft && run.from.x() <= drawnRight) {
                    inputs.add(QRectF(run.from, run.to), x0);
                    inputs.add(run.text);
                    inputs.add(run.startsHere);
                }
            });
            markerSpans.within(drawnLeft, drawnRight, [&](size_t k) {
                const MixTableMarker& marker = texts.markers[k];
                if (marker.rect.right() >= drawnLeft && marker.rect.left() <= drawnRight)
                    inputs.add(marker.rect, x0);
            });
            section.drawnFirst = drawnFirst;
            section.drawnLast = drawnLast;
            const bool runsRead =
                fresh || found == kept.sections.end() || found->drawnFirst != drawnFirst ||
                found->drawnLast != drawnLast ||
                std::any_of(runsReached.begin(), runsReached.end(), [&](const std::pair<int, int>& range) {
                    return range.second >= drawnFirst && range.first <= drawnLast;
                });
            if (runsRead) {
                section.runsFirst = drawnFirst;
                section.runsLast = drawnLast;
                const std::shared_ptr<const SystemLines> lines =
                    systemLines(int(index), drawnFirst, drawnLast);
                for (const LineRun& run : lines->runs)
                    if (run.lastBar >= drawnFirst && run.firstBar <= drawnLast) {
                        const auto& entries = run.kind == LineRun::Vibrato ? lines->vibrato[run.voice]
                                                                           : lines->positions[run.voice];
                        section.runs.insert(section.runs.end(),
                                            {double(run.kind), double(run.voice), double(run.wide),
                                             entries[run.first].x - x0, entries[run.last].x - x0,
                                             entries[run.last].limit - x0, lines->octaveLines.first,
                                             lines->octaveLines.second});
                        section.runsFirst = std::min(section.runsFirst, run.firstBar);
                        section.runsLast = std::max(section.runsLast, run.lastBar);
                        section.octaves = section.octaves || run.kind == LineRun::Octave;
                    }
            } else {
                section.runs = found->runs;
                section.runsFirst = found->runsFirst;
                section.runsLast = found->runsLast;
                section.octaves = found->octaves;
            }
            // The marks of the sections before it that reach into the bars it
            // draws, where their placement put them.
            std::vector<std::pair<QRectF, int>> before;
            for (size_t k = made.size(); k-- > 0 && reach[k] >= drawnLeft;)
                for (const Side side : {Staff, Tablature})
                    for (const QRectF& box : made[k].boxes[side]) {
                        const QRectF standing = box.translated(madeX[k], 0);
                        if (standing.right() >= drawnLeft && standing.left() <= drawnRight) {
                            before.emplace_back(standing, side);
                            inputs.add(standing, x0);
                            inputs.add(double(side));
                        }
                    }
            if (std::isfinite(pageTop) && first == bars.front().bar)
                inputs.add(pageTop);
            // A mark moves left from the page's right margin when it reaches
            // past it: how far away it is counts where it can be reached.
            inputs.add(std::min(pageWidth - rightMargin - x0, drawnRight - x0 + 4000));
            section.inputs = std::move(inputs.values);

            if (!changed && found != kept.sections.end() && found->inputs == section.inputs &&
                found->runs == section.runs) {
                section = std::move(*found);
                break;
            }
            {
                // A safe point of an open that lays out its first page: a
                // system of many bars is placed by many sections.
                checkOpenAccount();
                MarkPlacement part;
                std::vector<QRectF> boxes[2];
                placeSection(index, frame, texts, titles, std::numeric_limits<double>::infinity(),
                             first == bars.front().bar ? pageTop : std::nan(""), first, last, &before, part,
                             boxes, spanLeft, spanRight);
                const bool wider = (part.spanLeft < drawnLeft && drawn.first != bars.begin()) ||
                                   (part.spanRight > drawnRight && drawn.second != bars.end());
                section.spanLeft = part.spanLeft - x0;
                section.spanRight = part.spanRight - x0;
                if (wider && drawing == 0) {
                    spanLeft = std::min(spanLeft, part.spanLeft);
                    spanRight = std::max(spanRight, part.spanRight);
                    continue;
                }
                for (size_t k = 0; k < titles.size(); ++k)
                    if (titles[k].bar >= first && titles[k].bar <= last && k < part.titleTops.size())
                        section.titleTops[titles[k].bar] = part.titleTops[k] - frame.staffTop;
                for (auto& [bar, right] : part.reach)
                    right -= x0;
                section.placed = std::move(part);
                section.right = -std::numeric_limits<double>::infinity();
                for (const Side side : {Staff, Tablature})
                    for (QRectF& box : boxes[side]) {
                        box.translate(-x0, 0);
                        section.right = std::max(section.right, box.right());
                        section.boxes[side].push_back(box);
                    }
            }
            break;
        }
        // What the system's placement found. The sections come in the
        // order of their bars: what they reach is added at the end.
        moves.insert(moves.end(), section.placed.moves.begin(), section.placed.moves.end());
        for (const auto& [bar, right] : section.placed.reach) {
            if (placed.reach.empty() || std::prev(placed.reach.end())->first < bar)
                placed.reach.emplace_hint(placed.reach.end(), bar, right + x0);
            else
                placed.reach[bar] = right + x0;
        }
        placed.above = std::max(placed.above, section.placed.above);
        placed.between = std::max(placed.between, section.placed.between);
        placed.below = std::max(placed.below, section.placed.below);
        reach.push_back(std::max(reach.empty() ? -std::numeric_limits<double>::infinity() : reach.back(),
                                 section.right + x0));
        madeX.push_back(x0);
        made.push_back(std::move(section));
    }
    kept.sections = std::move(made);
    forget.done = true;
    // The moves in the order of their marks, the last section's where two
    // moved one mark.
    placed.moves = inMarkOrder(std::move(moves));
    placed.titleTops.assign(titles.size(), frame.markerLine);
    // A title is placed by the section holding its bar.
    for (size_t k = 0; k < titles.size(); ++k) {
        const auto holder = std::partition_point(kept.sections.begin(), kept.sections.end(),
                                                 [&](const PlacedSection& section) {
                                                     return section.last < titles[k].bar;
                                                 });
        if (holder == kept.sections.end())
            continue;
        if (const auto top = holder->titleTops.find(titles[k].bar); top != holder->titleTops.end())
            placed.titleTops[k] = frame.staffTop + top->second;
    }
    return placed;
}

std::pair<std::vector<BarLayout>::const_iterator, std::vector<BarLayout>::const_iterator>
ScorePage::sectionBarsDrawn(size_t index, int first, int last, const std::vector<SystemTitle>& titles,
                            double spanLeft, double spanRight) const
{
    // The bar before the section (where the ties into it start) and the
    // bar after it, and every bar its titles reach across (a title moved
    // left of its bar, at the strip's end, over the bars before it too),
    // and the titles of those, which the titles' rules read; and the bars
    // from `spanLeft` to `spanRight`, where its marks stood.
    const std::vector<BarLayout>& bars = systemBars[index];
    auto from = std::partition_point(bars.begin(), bars.end(),
                                     [&](const BarLayout& layout) { return layout.bar < first; });
    auto to =
        std::partition_point(from, bars.end(), [&](const BarLayout& layout) { return layout.bar <= last; });
    if (from != bars.begin())
        --from;
    if (to != bars.end())
        ++to;
    // The titles from the section's first bar on: past its last bar, only
    // while one may still start left of where those before reach.
    double right = spanRight;
    double left = spanLeft;
    static const std::vector<double> none;
    const std::vector<double>& leftFrom = placing ? placing->titlesLeftFrom : none;
    const bool ends = leftFrom.size() == titles.size();
    const auto titleFrom =
        ends ? std::partition_point(titles.begin(), titles.end(),
                                    [&](const SystemTitle& title) { return title.bar < first; })
             : titles.begin();
    for (auto title = titleFrom; title != titles.end(); ++title) {
        const size_t k = size_t(title - titles.begin());
        if (ends && title->bar > last && systemLeft + leftFrom[k] >= right)
            break;
        if (title->bar >= first && (title->bar <= last || systemLeft + title->x < right))
            right = std::max(right, systemLeft + title->x + title->extent.width());
        if (title->bar >= first && title->bar <= last)
            left = std::min(left, systemLeft + title->x);
    }
    while (to != bars.end() && systemLeft + to->x < right)
        ++to;
    while (from != bars.begin() && systemLeft + from->x > left)
        --from;
    return {from, to};
}

void ScorePage::placeSection(size_t index, const SystemLayout& frame, const SystemTempoTexts& texts,
                             std::vector<SystemTitle>& titles, double free, double pageTop, int first,
                             int last, const std::vector<std::pair<QRectF, int>>* before,
                             MarkPlacement& placed, std::vector<QRectF>* boxes, double spanLeft,
                             double spanRight)
{
    const bool twoStaves = showNotation && showTablature;
    const double apart = placing->drawn.tabTop - frame.tabTop;
    const double split = frame.staffTop + apart / 2;
    const double rightLimit = pageWidth - rightMargin;
    const double leftLimit = leftMargin;
    const auto [fromBar, toBar] = sectionBarsDrawn(index, first, last, titles, spanLeft, spanRight);
    const double drawnLeft = systemLeft + fromBar->x - 1;
    const double drawnRight = systemLeft + (toBar - 1)->x + (toBar - 1)->width + 1;

    paint::DrawingRecorder recorder{paint::DrawingRecorder::BoxesOnly{}};
    placing->recorder = &recorder;
    placing->from = fromBar->bar;
    placing->to = (toBar - 1)->bar;
    placing->lines.reset();
    systems[index] = placing->drawn;
    {
        QPainter painter(&recorder);
        // The tempo marks and runs over the system first, as the page draws
        // them before its systems.
        for (const TempoMark& mark : texts.marks)
            if (mark.pos.x() >= drawnLeft - 400 && mark.pos.x() <= drawnRight)
                paintTempoMark(&painter, mark);
        for (const TempoTextRun& run : texts.runs)
            if (run.to.x() >= drawnLeft && run.from.x() <= drawnRight)
                paintTempoRun(&painter, run);
        paintSystem(&painter, int(index), QRectF(-1e7, -1e7, 2e7, 2e7));
    }
    placing->recorder = nullptr;
    systems[index] = frame;

    // What stands where, for what hangs from the (upper) staff and, with
    // both staves, for what stands on the tablature. Something drawn across
    // both (the line starting the system) is neither. The marks of the
    // sections before this one stand where their placement put them, those
    // of the sections after it are placed after it.
    paint::MarkField fields[2];
    std::vector<QRectF> lower; // what stands on the tablature, with both staves
    std::vector<Movable> movable;
    MoveList moved; // the marks that moved, by how far
    std::unordered_map<std::uint64_t, size_t> movableAt;
    std::unordered_map<std::uint64_t, bool> owned;
    // On screen the notes, stems and bar lines are drawn on whole pixels, up
    // to half a pixel from where they are recorded here: the marks stand
    // clear of that half pixel too.
    const double snap = offscreen ? 0 : 0.5;
    for (paint::MarkField& field : fields)
        field.reserve(recorder.boxes().size());
    for (const paint::DrawingRecorder::Box& box : recorder.boxes()) {
        QRectF rect = box.rect;
        Side side = Staff;
        if (apart > 0 && rect.top() >= split) {
            rect.translate(0, -apart);
            side = Tablature;
        } else if (apart > 0 && rect.bottom() >= split) {
            continue;
        }
        if (box.mark != 0 && !box.anchor) {
            auto [own, fresh] = owned.try_emplace(box.mark, false);
            if (fresh)
                own->second = markSection(index, box.mark) == first;
            if (!own->second)
                continue;
        }
        if (box.mark == 0 || box.anchor) {
            rect.adjust(-snap, -snap, snap, snap);
            fields[side].add(rect, box.mark);
            if (side == Tablature)
                lower.push_back(rect);
            continue;
        }
        const auto [at, fresh] = movableAt.try_emplace(box.mark, movable.size());
        if (fresh) {
            movable.push_back({box.mark, side, {rect}, rect});
        } else if (movable[at->second].side == side) {
            movable[at->second].pieces.push_back(rect);
            movable[at->second].box |= rect;
        } else {
            // A piece drawn by the other staff stands where it is.
            rect.adjust(-snap, -snap, snap, snap);
            fields[side].add(rect);
            if (side == Tablature)
                lower.push_back(rect);
        }
    }
    if (before)
        for (const auto& [box, side] : *before) {
            fields[side].add(box);
            if (side == Tablature)
                lower.push_back(box);
        }
    for (const MixTableMarker& marker : texts.markers)
        if (marker.rect.right() >= drawnLeft && marker.rect.left() <= drawnRight) {
            fields[twoStaves ? Tablature : Staff].add(marker.reach());
            if (twoStaves)
                lower.push_back(marker.reach());
        }
    // Words give way to every other mark: they are placed last.
    std::stable_partition(movable.begin(), movable.end(),
                          [](const Movable& mark) { return kindOf(mark.mark) != MovableMark::Lyrics; });

    double top = std::numeric_limits<double>::infinity();     // of the marks moved up above the staff
    double lowest = -std::numeric_limits<double>::infinity(); // of the marks moved down below the staves
    const std::vector<BarLayout>& bars = systemBars[index];
    const auto reaches = [&](int bar, double right) {
        const auto layout = std::partition_point(bars.begin(), bars.end(),
                                                 [&](const BarLayout& laid) { return laid.bar < bar; });
        if (layout != bars.end() && layout->bar == bar && right > systemLeft + layout->x + layout->width) {
            double& reach = placed.reach[bar];
            reach = std::max(reach, right);
        }
    };
    for (Movable& mark : movable) {
        // Within the page's margins first: a mark past the right one moves
        // left, as far as the left one lets it.
        MarkMove move;
        if (!keepsItsColumn(kindOf(mark.mark)) && mark.box.right() > rightLimit)
            move.left = std::max(0.0, std::min(mark.box.right() - rightLimit, mark.box.left() - leftLimit));
        if (move.left > 0) {
            for (QRectF& piece : mark.pieces)
                piece.translate(-move.left, 0);
            mark.box.translate(-move.left, 0);
        }
        // Then outward from the staff it stands by: up above it, down below
        // it; a bend's label up from its arrow, which it stays beside: no
        // arrow of its note stands in its way.
        const MovableMark kind = kindOf(mark.mark);
        const double staffTop = mark.side == Tablature ? frame.tabTop : frame.staffTop;
        const bool up = kind == MovableMark::BendLabel || mark.box.top() < staffTop;
        const double offset =
            fields[mark.side].offset(mark.pieces, up, paint::Clearance{}, mark.mark, signOf(mark.mark));
        const double dy = up ? -offset : offset;
        for (QRectF& piece : mark.pieces) {
            piece.translate(0, dy);
            fields[mark.side].add(piece, mark.mark);
            if (mark.side == Tablature)
                lower.push_back(piece);
            if (boxes)
                boxes[mark.side].push_back(piece);
        }
        mark.box.translate(0, dy);
        // Where the marks of its bars stand; a line or a text drawn across
        // the system stands over bars of every section.
        const bool ofItsBar = drawnByItsBar(kind);
        if (ofItsBar) {
            placed.spanLeft = std::min(placed.spanLeft, mark.box.left());
            placed.spanRight = std::max(placed.spanRight, mark.box.right());
        }
        if (offset > 0.01)
            move.up = -dy;
        // The room holds every mark above the staff and below the staves,
        // moved or not.
        if (up && mark.side == Staff)
            top = std::min(top, mark.box.top());
        if (!up && (mark.side == Tablature || !twoStaves))
            lowest = std::max(lowest, mark.box.bottom());
        if (move.up != 0 || move.left != 0)
            moved.emplace_back(mark.mark, move);
        // What reaches past the right end of the bar that draws it: a bar
        // painted alone (the horizontal strip paints only the bars in view)
        // must be painted while its marks are in view.
        if (ofItsBar)
            reaches(barOf(mark.mark), mark.box.right());
    }
    placed.moves = inMarkOrder(std::move(moved));
    placed.below = std::max(0.0, lowest - frame.bottom);

    // Between the staves, what stands on the tablature keeps clear below
    // what hangs from the notation staff: the tablature moves down as far
    // as the deepest overlap asks.
    if (twoStaves) {
        double stands = frame.tabTop;
        for (const QRectF& box : lower)
            stands = std::min(stands, box.top());
        // Only what hangs from the staff below the top of all that stands
        // on the tablature can be in its way: few boxes, looked up by x.
        std::vector<QRectF> deep;
        const double everywhere = std::numeric_limits<double>::infinity();
        fields[Staff].near(-everywhere, everywhere, [&](const QRectF& upper, std::uint64_t) {
            if (upper.height() > 0 && upper.bottom() + markGap > stands)
                deep.push_back(upper);
        });
        const Spans deepSpans(
            deep, [](const QRectF& upper) { return std::pair<double, double>(upper.left(), upper.right()); });
        for (const QRectF& box : lower) {
            if (box.height() <= 0)
                continue;
            deepSpans.within(box.left(), box.right(), [&](size_t k) {
                const QRectF& upper = deep[k];
                if (std::min(upper.right(), box.right()) - std::max(upper.left(), box.left()) <= 0.25)
                    return;
                placed.between = std::max(placed.between, upper.bottom() + markGap - box.top());
            });
        }
    }

    // From the right: a title reaching across the bar of a later one stands
    // above it. Each starts where the rules of its bars put it and moves up
    // past whatever already stands there. Where the page cannot hold the
    // room they ask, the title reaching highest loses the lines missing and
    // the titles are placed again.
    paint::MarkField& above = fields[Staff];
    const size_t beforeTitles = above.size();
    const paint::Clearance titleClearance{0, -markerTitleGap, markerTitleGap};
    double highest = top;
    for (;;) {
        above.truncate(beforeTitles);
        placed.titleTops.assign(titles.size(), frame.markerLine);
        highest = top;
        for (size_t k = titles.size(); k-- > 0;) {
            const SystemTitle& title = titles[k];
            if (title.bar < first || title.bar > last)
                continue;
            const double left = systemLeft + title.x;
            const QRectF box(left, markerTitleRuleTop(int(index), title.bar, &title), title.extent.width(),
                             title.extent.height());
            const double y = box.top() - above.offset({box}, true, titleClearance);
            placed.titleTops[k] = y;
            highest = std::min(highest, y);
            above.add(QRectF(left, y, box.width(), box.height()));
        }
        const double room = std::max(0.0, frame.markerLine - highest);
        const double over = room + placed.between + placed.below - free;
        size_t tallest = titles.size();
        for (size_t k = 0; k < titles.size(); ++k)
            if (titles[k].bar >= first && titles[k].bar <= last &&
                (tallest == titles.size() || placed.titleTops[k] < placed.titleTops[tallest]))
                tallest = k;
        if (over <= 0 || room <= 0 || tallest == titles.size())
            break;
        SystemTitle& title = titles[tallest];
        if (title.lines <= 1 || placed.titleTops[tallest] > highest + 0.01)
            break;
        const double line = markerTitleLineHeight();
        title.cut(title.lines - std::max(1, int(std::ceil(std::min(over, room) / line - 1e-6))));
        markerTitleTops.clear();
    }
    for (size_t k = 0; k < titles.size(); ++k) {
        const SystemTitle& title = titles[k];
        if (title.bar < first || title.bar > last)
            continue;
        const QRectF box(systemLeft + title.x, placed.titleTops[k], title.extent.width(),
                         title.extent.height());
        reaches(title.bar, box.right());
        if (boxes)
            boxes[Staff].push_back(box);
    }
    placed.above = std::max(0.0, frame.markerLine - highest);
    if (std::isfinite(pageTop))
        placed.above = std::max(placed.above, roomUnderFirstPageBlock(frame, pageTop, above));
}

double ScorePage::roomUnderFirstPageBlock(const SystemLayout& frame, double pageTop,
                                          const paint::MarkField& field)
{
    // What the first page shows over the first system, in the system's
    // frame: on screen in the vertical strip the song's tempo mark stands
    // over the system's rows, elsewhere everything stands where the page
    // puts it.
    paint::DrawingRecorder block{paint::DrawingRecorder::BoxesOnly{}};
    {
        // The song's tempo mark is given back its place however the
        // drawing ends.
        struct Kept {
            double& y;
            const double was;
            ~Kept() { y = was; }
        } kept{tempoMarkY, tempoMarkY};
        QPainter painter(&block);
        if (screenMode() && verticalMode)
            tempoMarkY = screenTempoMarkY(frame);
        else
            painter.translate(0, frame.top - pageTop);
        paintFirstPageBlock(&painter, QRectF(-1e7, -1e7, 2e7, 2e7));
    }
    // The system moves down until nothing it draws stands under it.
    double room = 0;
    for (const paint::DrawingRecorder::Box& box : block.boxes())
        field.near(box.rect.left(), box.rect.right(), [&](const QRectF& under, std::uint64_t) {
            if (under.height() > 0 &&
                std::min(under.right(), box.rect.right()) - std::max(under.left(), box.rect.left()) > 0.25)
                room = std::max(room, box.rect.bottom() + markGap - under.top());
        });
    return room;
}
