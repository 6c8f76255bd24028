// The placement of the marks that may move: each system is drawn once into
// a recorder of boxes, in a frame of its own, and every movable mark is
// placed once over what stands there, in the order it is drawn.

#include "score_page.h"

#include "drawing_recorder.h"
#include "internal/mark_field.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

using namespace zoza;

// While a system's marks are placed the page shows that system in its
// frame, its tablature `apart` lower, with the tempo texts of the frame,
// and records what is drawn; everything it changed is given back when the
// placement ends, however it ends.
struct ScorePage::MarkPlacing {
    MarkPlacing(ScorePage& page, size_t system, const SystemLayout& frame, double apart,
                const SystemTempoTexts& texts, paint::DrawingRecorder& recorder)
        : page(page), system(system), recorder(recorder), view(page),
          titleTops(std::move(page.markerTitleTops)), marks(std::move(page.tempoMarks)),
          runs(std::move(page.tempoTextRuns)), markers(std::move(page.mixMarkers)),
          systemCount(page.systems.size())
    {
        if (page.systems.size() <= system)
            page.systems.resize(system + 1);
        saved = page.systems[system];
        SystemLayout drawn = frame;
        drawn.tabTop += apart;
        drawn.lyricsLine += apart;
        drawn.mixTableLine += apart;
        page.systems[system] = drawn;
        page.markerTitleTops.clear();
        page.tempoMarks = texts.marks;
        page.tempoTextRuns = texts.runs;
        page.mixMarkers = texts.markers;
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
    paint::DrawingRecorder& recorder;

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

ScorePage::MovableMarkScope::MovableMarkScope(ScorePage& page, QPainter* painter, int system,
                                              std::uint64_t mark, Part part)
    : page(page), painter(painter)
{
    if (page.placing && paint::DrawingRecorder::boxesOf(painter) == &page.placing->recorder) {
        page.placing->recorder.setMark(mark, part == Anchor);
        recorded = true;
        return;
    }
    if (part == Anchor)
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
    if (recorded && page.placing)
        page.placing->recorder.setMark(0);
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

// Marks drawn in pieces across a system or for it as a whole move up and
// down only; any other mark moves left to stay within the page's margins.
bool keepsItsColumn(ScorePageLayout::MovableMark kind)
{
    using Kind = ScorePageLayout::MovableMark;
    return kind == Kind::TempoMark || kind == Kind::TempoRun || kind == Kind::Lyrics || kind == Kind::Ending;
}

} // namespace

ScorePage::MarkPlacement ScorePage::placeMarksOf(size_t index, const SystemLayout& frame,
                                                 const SystemTempoTexts& texts,
                                                 std::vector<SystemTitle>& titles, double free,
                                                 double pageTop)
{
    MarkPlacement placed;
    const int t = trackOfSystem(index);
    if (!score || t < 0 || size_t(t) >= score->tracks.size() || index >= systemBars.size())
        return placed;
    readTrackSettings(t);
    const bool twoStaves = showNotation && showTablature;
    // With both staves the tablature is drawn far below where it stands, so
    // that what stands on it tells itself apart from what hangs from the
    // notation staff by where it lands.
    const double apart = twoStaves ? double(1 << 20) : 0;
    const double split = frame.staffTop + apart / 2;
    const double rightLimit = pageWidth - rightMargin;
    const double leftLimit = leftMargin;

    paint::DrawingRecorder recorder{paint::DrawingRecorder::BoxesOnly{}};
    MarkPlacing scope(*this, index, frame, apart, texts, recorder);
    {
        QPainter painter(&recorder);
        // The tempo marks and runs over the system first, as the page draws
        // them before its systems.
        for (const TempoMark& mark : texts.marks)
            paintTempoMark(&painter, mark);
        for (const TempoTextRun& run : texts.runs)
            paintTempoRun(&painter, run);
        paintSystem(&painter, int(index), QRectF(-1e7, -1e7, 2e7, 2e7));
    }
    systems[index] = frame;

    // What stands where, for what hangs from the (upper) staff and, with
    // both staves, for what stands on the tablature. Something drawn across
    // both (the line starting the system) is neither.
    paint::MarkField fields[2];
    std::vector<QRectF> lower; // what stands on the tablature, with both staves
    std::vector<Movable> movable;
    std::unordered_map<std::uint64_t, size_t> movableAt;
    for (const paint::DrawingRecorder::Box& box : recorder.boxes()) {
        QRectF rect = box.rect;
        Side side = Staff;
        if (apart > 0 && rect.top() >= split) {
            rect.translate(0, -apart);
            side = Tablature;
        } else if (apart > 0 && rect.bottom() >= split) {
            continue;
        }
        if (box.mark == 0 || box.anchor) {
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
            fields[side].add(rect);
            if (side == Tablature)
                lower.push_back(rect);
        }
    }
    for (const MixTableMarker& marker : texts.markers) {
        fields[twoStaves ? Tablature : Staff].add(marker.rect);
        if (twoStaves)
            lower.push_back(marker.rect);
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
        // it.
        const double staffTop = mark.side == Tablature ? frame.tabTop : frame.staffTop;
        const bool up = mark.box.top() < staffTop;
        const double offset = fields[mark.side].offset(mark.pieces, up, paint::Clearance{}, mark.mark);
        const double dy = up ? -offset : offset;
        for (QRectF& piece : mark.pieces) {
            piece.translate(0, dy);
            fields[mark.side].add(piece, mark.mark);
            if (mark.side == Tablature)
                lower.push_back(piece);
        }
        mark.box.translate(0, dy);
        if (offset > 0.01) {
            move.up = -dy;
            if (up && mark.side == Staff)
                top = std::min(top, mark.box.top());
            if (!up && (mark.side == Tablature || !twoStaves))
                lowest = std::max(lowest, mark.box.bottom());
        }
        if (move.up != 0 || move.left != 0)
            placed.moves[mark.mark] = move;
        // What reaches past the right end of the bar that draws it: a bar
        // painted alone (the horizontal strip paints only the bars in view)
        // must be painted while its marks are in view.
        const MovableMark kind = kindOf(mark.mark);
        if (kind != MovableMark::TempoMark && kind != MovableMark::TempoRun && kind != MovableMark::Lyrics &&
            kind != MovableMark::LetRingThroughout && kind != MovableMark::PalmMute &&
            kind != MovableMark::Ending)
            reaches(barOf(mark.mark), mark.box.right());
    }
    placed.below = std::max(0.0, lowest - frame.bottom);

    // Between the staves, what stands on the tablature keeps clear below
    // what hangs from the notation staff: the tablature moves down as far
    // as the deepest overlap asks.
    if (twoStaves) {
        double stands = frame.tabTop;
        for (const QRectF& box : lower)
            stands = std::min(stands, box.top());
        for (const QRectF& box : lower) {
            if (box.height() <= 0)
                continue;
            fields[Staff].near(box.left(), box.right(), [&](const QRectF& upper, std::uint64_t) {
                if (upper.height() <= 0 || upper.bottom() + markGap <= stands ||
                    std::min(upper.right(), box.right()) - std::max(upper.left(), box.left()) <= 0.25)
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
        placed.titleTops.assign(titles.size(), 0);
        highest = top;
        for (size_t k = titles.size(); k-- > 0;) {
            const SystemTitle& title = titles[k];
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
        const auto tallest = std::min_element(placed.titleTops.begin(), placed.titleTops.end());
        if (over <= 0 || room <= 0 || tallest == placed.titleTops.end())
            break;
        SystemTitle& title = titles[size_t(tallest - placed.titleTops.begin())];
        if (title.lines <= 1 || *tallest > highest + 0.01)
            break;
        const double line = markerTitleLineHeight();
        title.cut(title.lines - std::max(1, int(std::ceil(std::min(over, room) / line - 1e-6))));
        markerTitleTops.clear();
    }
    for (const SystemTitle& title : titles)
        reaches(title.bar, systemLeft + title.x + title.extent.width());
    placed.above = std::max(0.0, frame.markerLine - highest);
    if (std::isfinite(pageTop))
        placed.above = std::max(placed.above, roomUnderFirstPageBlock(frame, pageTop, above));
    return placed;
}

double ScorePage::roomUnderFirstPageBlock(const SystemLayout& frame, double pageTop,
                                          const paint::MarkField& field)
{
    // What the first page shows over the first system, in the system's
    // frame: on screen in the vertical strip the song's tempo mark stands
    // over the system's rows, elsewhere everything stands where the page
    // puts it.
    paint::DrawingRecorder block{paint::DrawingRecorder::BoxesOnly{}};
    const double tempoY = tempoMarkY;
    {
        QPainter painter(&block);
        if (screenMode() && verticalMode)
            tempoMarkY = screenTempoMarkY(frame);
        else
            painter.translate(0, frame.top - pageTop);
        paintFirstPageBlock(&painter, QRectF(-1e7, -1e7, 2e7, 2e7));
    }
    tempoMarkY = tempoY;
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
