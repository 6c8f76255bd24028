// The vertical stack of the systems: the room each system needs (its
// shape, relative to its top) and where it goes, page by page. Shapes and
// positions are kept between layouts; a layout after an edit measures again
// the systems the edit can change and places systems from the first one
// that moved until one lands where it stood before.

#include "score_page_layout.h"

#include "field_readers.h"
#include "internal/beat_marks.h"
#include "internal/document_reading.h"
#include "internal/mix_change.h"
#include "internal/spans.h"
#include "layout_rules.h"
#include "open_account.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>

namespace zoza {

using namespace layout;

namespace {

bool autoLetRing(const Score& score, int track)
{
    const Json* settings = trackSettings(score, track);
    return settings && valueAutoLetRing(*settings, false);
}

// The marker line stands this far above the top of the rows above the
// staff, and the tempo line this far below the top of the tempo row.
constexpr double markerLineRise = 2;
constexpr double tempoLineDrop = 3;

} // namespace

double ScorePageLayout::markerTitleSize()
{
    const ScoreFontSetting& slot = theme::scoreFontSettings()[size_t(paint::markersSlot)];
    return slot.size > 0 ? slot.size * 96.0 / 72.0 : 11.716535;
}

bool ScorePageLayout::markerTitleBold()
{
    return theme::scoreFontSettings()[size_t(paint::markersSlot)].bold != 0;
}

double ScorePageLayout::markerTitleLineHeight()
{
    return markerTitleSize() * 1.1 * (markerTitleBold() ? boldMarkerTitleStretch : 1);
}

QSizeF ScorePageLayout::markerTitleExtent(const QString& text)
{
    if (text.isEmpty())
        return {};
    const bool bold = markerTitleBold();
    const ScoreFontSetting& slot = theme::scoreFontSettings()[size_t(paint::markersSlot)];
    // A score shows its titles in every layout again: their boxes are kept
    // per thread, for the font they were measured in.
    struct Measured {
        QString family;
        double size = 0;
        bool bold = false;
        bool italic = false;
        QHash<QString, QSizeF> extents;
    };
    thread_local Measured measured;
    const double size = markerTitleSize();
    const bool italic = slot.italic > 0;
    if (measured.family != slot.family || measured.size != size || measured.bold != bold ||
        measured.italic != italic || measured.extents.size() >= 4096)
        measured = Measured{slot.family, size, bold, italic, {}};
    if (const auto found = measured.extents.constFind(text); found != measured.extents.cend())
        return *found;
    const QSizeF box = paint::slotTextSize(text, paint::markersSlot, size, bold, italic);
    const QSizeF extent(box.width(), box.height() * (bold ? boldMarkerTitleStretch : 1));
    measured.extents.insert(text, extent);
    return extent;
}

QString ScorePageLayout::cutMarkerTitle(const QString& text, int lines, double width)
{
    const QChar cutMark(0x2026);
    // Most titles are one line that fits.
    if (lines >= 1 && !text.contains(QLatin1Char('\n')) && markerTitleExtent(text).width() <= width)
        return text;
    QStringList kept = text.split(QLatin1Char('\n'));
    if (lines < kept.size()) {
        kept = kept.mid(0, std::max(lines, 1));
        kept.back() += cutMark;
    }
    for (QString& line : kept) {
        if (markerTitleExtent(line).width() <= width)
            continue;
        // The longest beginning that fits with the mark after it (a line
        // cut short already keeps one mark).
        if (line.endsWith(cutMark))
            line.chop(1);
        qsizetype low = 0;
        qsizetype high = line.size();
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (markerTitleExtent(shownPrefix(line, middle) + cutMark).width() <= width)
                low = middle;
            else
                high = middle - 1;
        }
        line = shownPrefix(line, low) + cutMark;
    }
    return kept.join(QLatin1Char('\n'));
}

void ScorePageLayout::SystemTitle::cut(int count)
{
    count = std::clamp(count, 1, lines);
    if (count == lines)
        return;
    text = cutMarkerTitle(whole, count, width);
    lines = count;
    extent = markerTitleExtent(text);
}

void ScorePageLayout::SystemShape::growAbove(double room)
{
    if (room <= 0)
        return;
    titleRoom += room;
    markerRow += room;
    rowsAbove += room;
    staffTop += room;
    tabTop += room;
    height += room;
    lyricsLine += room;
}

void ScorePageLayout::SystemShape::growBetween(double room)
{
    if (room <= 0)
        return;
    roomBetween += room;
    tabTop += room;
    height += room;
    // The lyrics between the staves stand on the tablature.
    if (showNotation && showTablature)
        lyricsLine += room;
}

void ScorePageLayout::SystemShape::growBelow(double room)
{
    if (room <= 0)
        return;
    roomBelow += room;
    height += room;
}

double ScorePageLayout::pageRoom(size_t system) const
{
    if (!pageLimited())
        return std::numeric_limits<double>::infinity();
    const double page = std::max(1.0, pageHeight - topMargin - bottomMargin);
    if (system > 0 || pages.empty())
        return page;
    return std::max(1.0, std::min(page, pages.front().bottom() - bottomMargin - stackTop));
}

double ScorePageLayout::titleTopOverTempoMark(double markTop, double height)
{
    return markTop - height - markerTitleSize() * 1.1 - 12;
}

std::vector<ScorePageLayout::SystemTitle> ScorePageLayout::systemTitles(const std::vector<BarLayout>& bars,
                                                                        const Track& track) const
{
    std::vector<SystemTitle> titles;
    for (const BarLayout& layout : bars) {
        const Bar& bar = track.bars[size_t(layout.bar)];
        if (bar.markerTitle.empty())
            continue;
        SystemTitle title;
        title.bar = layout.bar;
        title.x = layout.x;
        title.whole = shownText(bar.markerTitle);
        title.lines = int(title.whole.count(QLatin1Char('\n'))) + 1;
        // A title wider than the page holds right of its bar moves left,
        // as far as the left margin; only one wider than the page holds
        // between its margins is cut.
        // (The ink of a bold or italic title may stand a pixel past its box.)
        const double wide = markerTitleExtent(title.whole).width() + 2;
        const double past = systemLeft + layout.x + wide - shapeInputs.titlesRight;
        if (past > 0)
            title.x -= std::max(0.0, std::min(past, systemLeft + layout.x - shapeInputs.titlesLeft));
        title.width = std::max(0.0, shapeInputs.titlesRight - (systemLeft + title.x));
        title.text = cutMarkerTitle(title.whole, title.lines, title.width);
        title.extent = markerTitleExtent(title.text);
        titles.push_back(std::move(title));
    }
    dropTitles(titles);
    return titles;
}

void ScorePageLayout::dropTitles(std::vector<SystemTitle>& titles)
{
    // While the titles stand from left to right, those before a title that
    // end left of it end left of every later one too: only the titles still
    // reaching right of the rightmost start so far are looked at. A title
    // moved left of that looks at them all.
    std::vector<size_t> reaching;
    double rightmost = -std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < titles.size(); ++k) {
        SystemTitle& title = titles[k];
        title.drop = 0;
        const auto dropUnder = [&](size_t before) {
            if (titles[before].x + titles[before].extent.width() > title.x)
                title.drop = std::max(title.drop,
                                      titles[before].drop + titles[before].extent.height() + markerTitleGap);
        };
        if (title.x < rightmost) {
            for (size_t before = 0; before < k; ++before)
                dropUnder(before);
        } else {
            rightmost = title.x;
            std::erase_if(reaching, [&](size_t before) {
                return titles[before].x + titles[before].extent.width() <= rightmost;
            });
            for (const size_t before : reaching)
                dropUnder(before);
        }
        reaching.push_back(k);
    }
}

const std::vector<ScorePageLayout::SystemTitle>& ScorePageLayout::shownTitles(size_t system) const
{
    static const std::vector<SystemTitle> none;
    return system < shapes.size() && shapes[system].valid ? shapes[system].titles : none;
}

const std::vector<double>& ScorePageLayout::shownTitleTops(size_t system) const
{
    static const std::vector<double> none;
    return system < shapes.size() && shapes[system].valid && shapes[system].titlesPlaced
               ? shapes[system].titleTops
               : none;
}

ScorePageLayout::MarkMove ScorePageLayout::markMove(size_t system, std::uint64_t mark) const
{
    if (system >= shapes.size() || !shapes[system].valid)
        return {};
    const MarkMoves& moves = shapes[system].markMoves;
    const auto found = moves.find(mark);
    return found != moves.end() ? found->second : MarkMove{};
}

const ScorePageLayout::MarkMoves& ScorePageLayout::markMoves(size_t system) const
{
    static const MarkMoves none;
    return system < shapes.size() && shapes[system].valid ? shapes[system].markMoves : none;
}

int ScorePageLayout::sectionStart(size_t system, int bar) const
{
    if (system >= systemBars.size() || systemBars[system].empty())
        return bar;
    const std::vector<BarLayout>& bars = systemBars[system];
    const int first = bars.front().bar;
    if (pageLimited() || bars.size() <= size_t(2 * sectionBars))
        return first;
    return std::max(first, bar - bar % sectionBars);
}

int ScorePageLayout::barAt(size_t system, double x) const
{
    if (system >= systemBars.size() || systemBars[system].empty())
        return 0;
    const std::vector<BarLayout>& bars = systemBars[system];
    const auto after = std::partition_point(
        bars.begin(), bars.end(), [&](const BarLayout& layout) { return systemLeft + layout.x <= x; });
    return after == bars.begin() ? bars.front().bar : std::prev(after)->bar;
}

const std::map<int, double>& ScorePageLayout::markReach(size_t system) const
{
    static const std::map<int, double> none;
    return system < shapes.size() && shapes[system].valid ? shapes[system].markReach : none;
}

double ScorePageLayout::roomAddedBelow(size_t system) const
{
    return system < shapes.size() && shapes[system].valid ? shapes[system].roomBelow : 0;
}

ScorePageLayout::MarkPlacement ScorePageLayout::placeMarksOf(size_t, const SystemLayout&,
                                                             const SystemTempoTexts&,
                                                             std::vector<SystemTitle>&, double, double)
{
    return {};
}

void ScorePageLayout::placeShapeMarks(size_t index, SystemShape& shape, const TempoPlan& plan)
{
    if (shape.empty || shape.titlesPlaced)
        return;
    // A safe point of an open that lays out its first page.
    checkOpenAccount();
    // The system in a frame of its own: what it draws stands as it will
    // wherever it lands, relative to its staves.
    const SystemLayout frame = placeSystem(shape, 0, false, -1);
    // The room a system has on a page, the gap above it left out as at the
    // top of a page.
    const double free = std::max(pageRoom(index) - (shape.height - shape.sysGap), 0.0);
    // The first system stands under what the first page shows above it,
    // where it will stand on the page.
    const double pageTop = index == 0 ? placeSystem(shape, stackTop, false, 0).top : std::nan("");
    shape.tempoTexts = systemTempoTexts(index, plan, shape.marks.get());
    shape.marks.reset();
    MarkPlacement placed =
        placeMarksOf(index, frame, standingTempoTexts(shape.tempoTexts, frame), shape.titles, free, pageTop);
    // What the page still cannot hold is taken from the room below the
    // staves first: a mark there may then touch another, but the system
    // stays on its page.
    const double above = std::max(placed.above, 0.0);
    const double left = std::max(free - above, 0.0);
    const double between = std::clamp(placed.between, 0.0, left);
    const double below = std::clamp(placed.below, 0.0, std::max(left - between, 0.0));
    shape.titleTops.clear();
    for (double top : placed.titleTops)
        shape.titleTops.push_back(top - frame.staffTop);
    shape.markMoves = std::move(placed.moves);
    shape.markReach = std::move(placed.reach);
    shape.titlesPlaced = true;
    shape.growAbove(above);
    shape.growBetween(between);
    shape.growBelow(below);
}

double ScorePageLayout::stackSystems(double y)
{
    systems.clear();
    if (!score) {
        shapesValid = false;
        return y;
    }
    // Only the first system's room on its page depends on where the systems
    // start (below the header, or half a view down in the vertical view of
    // all tracks): a move of the start makes that one shape again.
    const bool firstRoomMoved = pageLimited() && y != stackTop;
    stackTop = y;
    const bool pageView = pageLimited() && !multitrack;
    const bool groupPages = pageLimited() && multitrack;
    if ((pageView || groupPages) && pages.empty())
        pages.emplace_back(0, 0, pageWidth, pageHeight);
    const size_t groupSize = multitrack ? std::max<size_t>(1, shownTracks().size()) : 1;
    const size_t count = systemBars.size();
    updateDecorations(true);

    StackInputs inputs;
    inputs.staffLineGap = staffLineGap;
    inputs.tabLineGap = tabLineGap;
    inputs.multitrack = multitrack;
    inputs.groupSize = groupSize;
    inputs.extraHeight = scoreTextExtraHeight();
    inputs.markerSize = slotPixelSize(6, 0);
    inputs.lyricsSize = slotPixelSize(4, 0);
    inputs.musicFontFamily = musicFontFamily;
    inputs.fonts = theme::scoreFontSettings();
    tempoPlan();
    inputs.plan = planMakings;
    inputs.marksRight = systemLeft + widestSystem;
    inputs.titlesLeft = leftMargin;
    inputs.titlesRight = pageWidth - rightMargin;
    for (size_t i = 0; i < count && i < groupSize; ++i) {
        const int t = i < systemTrack.size() ? systemTrack[i] : currentTrack;
        if (inputs.tracks.count(t) || t < 0 || size_t(t) >= score->tracks.size())
            continue;
        readTrackSettings(t);
        inputs.tracks[t] = {static_cast<const TrackViewSettings&>(*this), autoLetRing(*score, t),
                            score->tracks[size_t(t)].stringCount};
    }

    // Shapes of the systems the packing kept, unless what they were made
    // from changed; those holding a changed bar are made again.
    const bool keep = shapesValid && inputs == shapeInputs;
    shapeInputs = std::move(inputs);
    const bool inPlace = keep && count == shapes.size() && reuse.tailFrom == reuse.handedTailFrom;
    size_t firstInvalid = count;
    size_t lastInvalid = 0;
    const auto invalid = [&](size_t i) {
        firstInvalid = std::min(firstInvalid, i);
        lastInvalid = std::max(lastInvalid, i);
    };
    if (!keep) {
        shapes.assign(count, SystemShape{});
        if (count > 0) {
            invalid(0);
            invalid(count - 1);
        }
    } else if (inPlace) {
        for (size_t i = reuse.keptFront; i < reuse.tailFrom && i < count; ++i)
            shapes[i].valid = false;
        if (reuse.keptFront < std::min(reuse.tailFrom, count)) {
            invalid(reuse.keptFront);
            invalid(std::min(reuse.tailFrom, count) - 1);
        }
    } else {
        // Moved where no later system reads the same shape (a long strip's
        // shape holds every mark of the track).
        std::vector<SystemShape> kept(count);
        for (size_t i = 0; i < reuse.keptFront && i < count && i < shapes.size(); ++i)
            kept[i] = i < reuse.handedTailFrom ? std::move(shapes[i]) : shapes[i];
        for (size_t i = reuse.tailFrom; i < count; ++i)
            if (const size_t j = i - reuse.tailFrom + reuse.handedTailFrom; j < shapes.size())
                kept[i] = std::move(shapes[j]);
        shapes = std::move(kept);
        for (size_t i = 0; i < count; ++i)
            if (!shapes[i].valid)
                invalid(i);
    }
    if (keep && firstRoomMoved && !shapes.empty() && shapes[0].valid) {
        shapes[0].valid = false;
        invalid(0);
    }
    if (keep)
        markChangedSystems(shapes, groupSize, invalid);
    editedBars.clear();
    for (const auto& [track, bars] : changedBars)
        editedBars[track].insert(bars.begin(), bars.end());
    changedBars.clear();
    const bool anyInvalid = firstInvalid < count;

    // Systems before the first that can move stay where they stood.
    const Placement where{y,         pageView,   groupPages, pages.empty() ? QRectF() : pages.front(),
                          pageWidth, pageHeight, topMargin,  bottomMargin,
                          scale};
    const bool samePlace = keep && where == placement;
    size_t from = 0;
    if (samePlace) {
        from = std::min({reuse.keptFront, firstInvalid, previousSystems.size(), count});
        from -= from % groupSize;
        if (from > 0 && shapes[from - 1].empty)
            from = 0;
    }
    const bool sameIndexes = reuse.tailFrom == reuse.handedTailFrom && count == previousSystems.size();
    std::vector<SystemLayout> previous;
    if (samePlace && sameIndexes) {
        systems = std::move(previousSystems);
    } else {
        previous = std::move(previousSystems);
        systems.reserve(count);
        systems.assign(previous.begin(), previous.begin() + std::ptrdiff_t(from));
        systems.resize(count);
    }
    const std::vector<SystemLayout>& old = samePlace && sameIndexes ? systems : previous;

    double running = y;
    bool used = false;
    size_t onPage = 0;
    if (from > 0) {
        const SystemLayout& before = systems[from - 1];
        running = y = before.bottom;
        used = true;
        onPage = 1;
        if (pageView || groupPages)
            pages.assign(previousPages.begin(),
                         previousPages.begin() +
                             std::ptrdiff_t(std::min<size_t>(size_t(before.page) + 1, previousPages.size())));
    } else if (groupPages) {
        pages.resize(1);
    }
    const double usable = std::max(1.0, pageHeight - topMargin - bottomMargin);
    auto newPage = [&] {
        const double pageTop = pages.back().bottom() + 10 / scale;
        pages.emplace_back(0, pageTop, pageWidth, pageHeight);
        return pageTop;
    };
    const TempoPlan& plan = tempoPlan();

    for (size_t i = from; i < count; ++i) {
        const int t = i < systemTrack.size() ? systemTrack[i] : currentTrack;
        const bool follower = multitrack && i % groupSize != 0;
        const double sysGap = (i == 0 || (pageView && onPage == 0)) ? 0 : follower ? 2 : 12;
        SystemShape& shape = shapes[i];
        if (!shape.valid) {
            shape = systemShape(i, systemBars[i], t, sysGap, plan);
            placeShapeMarks(i, shape, plan);
        } else if (!shape.empty && shape.sysGap != sysGap) {
            // Only the gap above changed: the titles stand where they stood
            // over the staff, in the room they had.
            SystemShape before = std::move(shape);
            shape = systemShape(i, systemBars[i], t, sysGap, plan);
            if (before.titlesPlaced) {
                shape.titles = std::move(before.titles);
                shape.tempoTexts = std::move(before.tempoTexts);
                shape.titleTops = std::move(before.titleTops);
                shape.markMoves = std::move(before.markMoves);
                shape.markReach = std::move(before.markReach);
                shape.titlesPlaced = true;
                shape.growAbove(before.titleRoom);
                shape.growBetween(before.roomBetween);
                shape.growBelow(before.roomBelow);
            } else {
                placeShapeMarks(i, shape, plan);
            }
        }
        SystemLayout placed;
        if (shape.empty) {
            systems[i] = SystemLayout{y, y, y, y, y, y, y, y, y, y, 0, y, y, y, y, 0};
            continue;
        }
        if (groupPages) {
            if (!follower) {
                // The system's tracks stay together on a page they fit on.
                const size_t last = std::min(i + groupSize, count) - 1;
                double height = shape.height;
                for (size_t k = i + 1; k <= last; ++k) {
                    if (!shapes[k].valid) {
                        shapes[k] = systemShape(k, systemBars[k], systemTrack[k], 2, plan);
                        placeShapeMarks(k, shapes[k], plan);
                    }
                    height = height + 1 + shapes[k].height;
                }
                if (height <= usable && used && running + height > pages.back().bottom() - bottomMargin) {
                    running = newPage() + topMargin;
                    used = false;
                }
            }
            double top = running + (follower ? 1 : 0);
            const bool firstPageInUse = pages.size() == 1 && running > topMargin + 1;
            if (top + shape.height > pages.back().bottom() - bottomMargin && (used || firstPageInUse))
                top = newPage() + topMargin;
            placed = placeSystem(shape, top, false, std::int64_t(pages.size()) - 1);
            running = y = placed.bottom;
            used = true;
        } else if (pageView) {
            double top = y;
            bool atPageTop = false;
            const bool pageUsed = onPage > 0 || (pages.size() == 1 && top > topMargin + 1);
            if (pageUsed && top + shape.height > pages.back().bottom() - bottomMargin) {
                top = newPage() + topMargin;
                atPageTop = true;
                onPage = 0;
            }
            placed = placeSystem(shape, top, atPageTop, std::int64_t(pages.size()) - 1);
            y = placed.bottom;
            ++onPage;
        } else {
            placed = placeSystem(shape, follower ? y + 1 : y, false, 0);
            y = placed.bottom;
        }

        // Past every changed system, a system placed where it stood before
        // leaves everything after it as it was.
        const bool boundary = !groupPages || (i + 1) % groupSize == 0 || i + 1 == count;
        if (samePlace && (!anyInvalid || i > lastInvalid) && i >= reuse.tailFrom && boundary) {
            const size_t j = i - reuse.tailFrom + reuse.handedTailFrom;
            if (j < old.size() && old[j] == placed) {
                if (!sameIndexes)
                    for (size_t k = i + 1; k < count; ++k)
                        systems[k] = old[k - i + j];
                systems[i] = placed;
                if (pageView || groupPages)
                    pages = previousPages;
                y = previousBottom;
                break;
            }
        }
        systems[i] = placed;
    }

    previousSystems.clear();
    previousBottom = y;
    placement = where;
    shapesValid = true;
    if (const auto found = shapeInputs.tracks.find(currentTrack); found != shapeInputs.tracks.end())
        static_cast<TrackViewSettings&>(*this) = found->second.view;
    else
        readTrackSettings(currentTrack);
    return y;
}

size_t ScorePageLayout::lineOfBar(int bar, size_t groupSize) const
{
    // The last line whose first bar is at or before the bar.
    const size_t group = std::max<size_t>(groupSize, 1);
    const size_t lines = systemBars.size() / group;
    size_t low = 0, high = lines;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const auto& line = systemBars[mid * group];
        if (!line.empty() && line.front().bar <= bar)
            low = mid + 1;
        else
            high = mid;
    }
    return low == 0 ? lines : low - 1;
}

void ScorePageLayout::markChangedSystems(std::vector<SystemShape>& list, size_t groupSize,
                                         const std::function<void(size_t)>& marked) const
{
    const size_t lines = systemBars.size() / std::max<size_t>(groupSize, 1);
    for (const auto& [track, bars] : changedBars)
        for (int bar : bars) {
            const size_t line = lineOfBar(bar, groupSize);
            if (line >= lines)
                continue;
            for (size_t k = 0; k < groupSize; ++k) {
                const size_t i = line * groupSize + k;
                if (i < list.size() && i < systemTrack.size() && systemTrack[i] == track) {
                    list[i].valid = false;
                    marked(i);
                }
            }
        }
}

void ScorePageLayout::BarFold::add(const BarFold& other)
{
    const BarExtents& x = other.extents;
    BarExtents& e = extents;
    e.top = std::min(e.top, x.top);
    e.bottom = std::max(e.bottom, x.bottom);
    e.beatText = std::max(e.beatText, x.beatText);
    e.chordRow = std::max(e.chordRow, x.chordRow);
    e.fingeringRows = std::max(e.fingeringRows, x.fingeringRows);
    e.harmonicRows = std::max(e.harmonicRows, x.harmonicRows);
    e.effectsBand = std::max(e.effectsBand, x.effectsBand);
    e.vibratoRow = std::max(e.vibratoRow, x.vibratoRow);
    e.tremoloDip = std::max(e.tremoloDip, x.tremoloDip);
    e.bendOverVibrato = std::max(e.bendOverVibrato, x.bendOverVibrato);
    e.hasAccent = e.hasAccent || x.hasAccent;
    e.hasEffects = e.hasEffects || x.hasEffects;
    e.hasLetRing = e.hasLetRing || x.hasLetRing;
    e.hasOttavaAbove = e.hasOttavaAbove || x.hasOttavaAbove;
    e.hasOttavaBelow = e.hasOttavaBelow || x.hasOttavaBelow;
    hasDirection = hasDirection || other.hasDirection;
    hasFineFrom = hasFineFrom || other.hasFineFrom;
    hasRepeatCount = hasRepeatCount || other.hasRepeatCount;
    hasVolta = hasVolta || other.hasVolta;
    tripletFeelChange = tripletFeelChange || other.tripletFeelChange;
}

ScorePageLayout::BarFold ScorePageLayout::foldSystemBars(const std::vector<BarLayout>& bars, int t,
                                                         const TrackDecorations& decoration, double bottom)
{
    const Track& track = score->tracks[size_t(t)];
    BarFold empty;
    empty.extents.bottom = bottom;
    // The bars from index `from` to `to` combined; min, max and or make the
    // same whatever the runs they are taken in.
    const auto fold = [&](size_t from, size_t to) {
        BarFold folded = empty;
        for (size_t k = from; k < to; ++k) {
            const int b = bars[k].bar;
            const Bar& bar = track.bars[size_t(b)];
            BarFold one;
            one.extents = barExtents(t, b, bars[k], k + 1 == bars.size(), decoration);
            one.hasDirection = !bar.direction.empty() || !bar.fromDirection.empty();
            one.hasFineFrom = bar.direction == "Fine" && !bar.fromDirection.empty();
            one.hasRepeatCount = bar.repeatClose > 1;
            one.hasVolta = decoration.voltaPerBar.at(size_t(b)) != 0;
            const TripletFeel before = b > 0 ? track.bars[size_t(b) - 1].tripletFeel : TripletFeel::None;
            one.tripletFeelChange = bar.tripletFeel != before;
            folded.add(one);
        }
        return folded;
    };
    const size_t count = bars.size();
    // Only a long system of consecutive bars keeps its fold.
    if (count < 2 * foldBars || bars.back().bar - bars.front().bar + 1 != int(count))
        return fold(0, count);

    // The blocks holding a bar laid out again, or whose content or
    // decorations changed, are combined again; everything else the fold
    // reads stays as it was while the bars keep their layouts.
    KeptFold& kept = keptFold;
    const int first = bars.front().bar;
    const size_t blocks = (count + foldBars - 1) / foldBars;
    int low = -1, high = -1;
    const KeptFold::Made made{t,      track.bars.data(), first,        count,
                              *this,  decoration.stamp,  staffLineGap, tabLineGap,
                              bottom, musicFontFamily};
    if (!(kept.made == made && kept.blocks.size() == blocks && laidOutSince(kept.packing, low, high))) {
        kept = KeptFold{};
        kept.made = made;
        kept.blocks.assign(blocks, empty);
        kept.valid.assign(blocks, 0);
    }
    kept.packing = systemBarsPacking;
    const auto stale = [&](int bar) {
        if (bar >= first && bar < first + int(count))
            kept.valid[size_t(bar - first) / foldBars] = 0;
    };
    if (low >= 0)
        for (int b = std::max(low, first); b <= high && b < first + int(count); b += int(foldBars))
            stale(b);
    stale(high);
    if (const auto edited = editedBars.find(t); edited != editedBars.end())
        for (const int bar : edited->second)
            stale(bar);
    BarFold folded = empty;
    for (size_t block = 0; block < blocks; ++block) {
        if (!kept.valid[block]) {
            kept.blocks[block] = fold(block * foldBars, std::min(count, (block + 1) * foldBars));
            kept.valid[block] = 1;
        }
        folded.add(kept.blocks[block]);
    }
    return folded;
}

ScorePageLayout::SystemShape ScorePageLayout::systemShape(size_t index, const std::vector<BarLayout>& bars,
                                                          int t, double sysGap, const TempoPlan& plan)
{
    SystemShape shape;
    shape.valid = true;
    const auto stacking = shapeInputs.tracks.find(t);
    if (stacking != shapeInputs.tracks.end())
        static_cast<TrackViewSettings&>(*this) = stacking->second.view;
    else
        readTrackSettings(t);
    const std::shared_ptr<const TrackDecorations> decoration = trackDecorations(t);
    if (bars.empty() || !decoration) {
        shape.empty = true;
        return shape;
    }
    const double gap = staffLineGap;
    const double tabGap = tabLineGap;
    const size_t groupSize = multitrack ? std::max<size_t>(1, shownTracks().size()) : 1;
    const Track& track = score->tracks[size_t(t)];
    const bool follower = multitrack && index % groupSize != 0;

    // Combined extents and the rows the bars ask for.
    if (!follower)
        shape.titles = systemTitles(bars, track);
    const bool hasMarker = !shape.titles.empty();
    const BarFold fold = foldSystemBars(bars, t, *decoration, 4 * gap);
    BarExtents e = fold.extents;
    const bool hasDirection = fold.hasDirection, hasFineFrom = fold.hasFineFrom,
               hasRepeatCount = fold.hasRepeatCount, hasVolta = fold.hasVolta,
               tripletFeelChange = fold.tripletFeelChange;
    e.hasLetRing = e.hasLetRing || (stacking != shapeInputs.tracks.end() ? stacking->second.autoLetRing
                                                                         : autoLetRing(*score, t));
    const bool hasVoltaOrCount = hasRepeatCount || hasVolta;
    const double tripletFeelRow = tripletFeelChange ? 24 : 0;

    // Mix-table and tempo rows from the changes inside the system.
    const Bar& firstBar = track.bars[size_t(bars.front().bar)];
    const Bar& lastBar = track.bars[size_t(bars.back().bar)];
    const long long start = firstBar.start;
    const long long end = (long long)lastBar.start + lastBar.length;
    const auto from =
        std::lower_bound(mixEvents.begin(), mixEvents.end(), start,
                         [](const MixTableEvent& ev, long long tick) { return ev.tick < tick; });
    bool hasMix = false;
    double tempoHeight = 0;
    const size_t firstIndex = size_t(from - mixEvents.begin());
    const bool rampRunning = firstIndex > 0 && plan.rampEnds[firstIndex - 1] > start;
    ShownChanges& changes = changesShown();
    for (auto it = from; it != mixEvents.end() && it->tick < end; ++it) {
        const ChangeShown& shown = changeShown(changes, *it);
        if (it->track != t && !shown.tempo && !shown.allTracks)
            continue;
        hasMix = true;
        if (shown.tempo)
            tempoHeight = std::max(tempoHeight, shown.gradual ? 29.0 : 16.0);
    }
    if (rampRunning)
        tempoHeight = 29;
    // Marks that would overlap take further rows, each needing its room.
    int markerRows = hasMix ? 1 : 0;
    int tempoRows = 0;
    bool tempoOverBarNumber = false;
    bool closingMarkOverBarNumber = false;
    std::shared_ptr<const SystemMarks> marks;
    if (std::any_of(bars.begin(), bars.end(),
                    [&](const BarLayout& layout) { return plan.byBar.count(layout.bar); }) ||
        std::any_of(plan.ramps.begin(), plan.ramps.end(),
                    [&](const TempoRamp& ramp) { return ramp.start < end && ramp.end > start; })) {
        marks = std::make_shared<const SystemMarks>(systemMarks(bars, t, plan));
        markerRows = std::max(markerRows, marks->markerRows);
        tempoRows = marks->tempoRows;
        tempoOverBarNumber = marks->tempoOverBarNumber;
        closingMarkOverBarNumber = marks->closingMarkOverBarNumber;
    }
    double tempoRow =
        tempoHeight > 0 ? tempoHeight + shapeInputs.extraHeight + std::max(0, tempoRows - 1) * tempoRowPitch()
                        : 0;

    // Rows above the staff.
    const bool below = diagramsBelow();
    const double chordAbove = below ? 0 : e.chordRow;
    // The marker row holds every title of the system whole, standing as
    // far below the marker line as the titles reaching across its bar ask,
    // clear of the rows below; and over a tempo mark, a title raised clear
    // above the mark.
    // The boxes of the tempo marks, each title reading those over it.
    std::vector<std::pair<QRectF, double>> markBoxes; // with the mark's y from the tempo line
    if (hasMarker && marks) {
        const double markHeight = tempoMarkHeight();
        for (const std::vector<TempoMark>* kind : {&marks->tempo, &marks->closing})
            for (const TempoMark& mark : *kind)
                markBoxes.emplace_back(tempoMarkRect(mark, markHeight), mark.pos.y());
    }
    const Spans markSpans(markBoxes, [](const std::pair<QRectF, double>& mark) {
        return std::pair<double, double>(mark.first.left(), mark.first.right());
    });
    const auto titlesRow = [&] {
        if (!hasMarker)
            return 0.0;
        const double markerSize = shapeInputs.markerSize;
        const double oneLine = markerSize > 0 ? markerSize * 1.1 + 2 : 14.888189125061036;
        double row = oneLine;
        for (const SystemTitle& title : shape.titles) {
            const double height = title.extent.height();
            row = std::max({row, title.drop + oneLine + height - markerTitleLineHeight(),
                            title.drop + height + markerTitleGap - markerLineRise});
            const double left = systemLeft + title.x;
            markSpans.within(left, left + title.extent.width(), [&](size_t k) {
                const auto& [box, y] = markBoxes[k];
                if (box.right() <= left || box.left() >= left + title.extent.width())
                    return;
                // From the marker line: the mark's top, and the top of the
                // title raised over it, which may not be above its drop.
                const double markTop = markerLineRise + row + e.beatText + chordAbove + tempoLineDrop + y;
                row += std::max(0.0, title.drop - titleTopOverTempoMark(markTop, height));
            });
        }
        return row;
    };
    double markerRow = titlesRow();
    const double voltaRow = hasRepeatCount ? 32 : (hasVoltaOrCount ? 18 : 0);
    const double directionRow = hasDirection ? (hasFineFrom ? 40 : 24) : 0;

    const double p = e.hasOttavaAbove ? 23 : 3;
    const double q = e.hasOttavaAbove ? 25 : 5;
    const double pad = (hasMarker || e.beatText > 0) ? p : below ? q : (e.chordRow > 0 ? p : q);
    const double spaceAbove = pad - e.top + (e.hasAccent ? 12 : 0) +
                              (e.hasEffects ? std::max(e.vibratoRow, 4.0) : 0) + e.bendOverVibrato;
    const double spaceBelow = (e.hasOttavaBelow ? 30 : 10) + (e.bottom - 4 * gap) + (e.hasAccent ? 16 : 0);

    // A tempo mark that reaches over a bar number is lifted, with its rows,
    // until it clears the number: the room between the last row and the
    // staff grows by what is missing. The mark closing a gradual change
    // stands lower, on the change's run, and lifts the rows (and the run)
    // the same way.
    if (tempoRow > 0 && (tempoOverBarNumber || closingMarkOverBarNumber)) {
        const double belowRows = tripletFeelRow + voltaRow + directionRow + (showNotation ? spaceAbove : 12);
        // From the tempo line down to the top staff line (see placeSystem).
        const double room = tempoRow - 3 + belowRows;
        double lowest = 0; // the bottom of the lowest mark over a number, below the tempo line
        if (tempoOverBarNumber)
            lowest = std::max(0, tempoRows - 1) * tempoRowPitch() + tempoMarkHeight();
        if (closingMarkOverBarNumber)
            lowest = std::max(lowest, rampLineOffset(tempoRows) - closingMarkRise() + tempoMarkHeight());
        const double needed = -barNumberRect(0, 0, 0).top() + 1;
        if (room - lowest < needed)
            tempoRow += needed - (room - lowest);
    }
    const double rowsAboveWithTitles =
        markerRow + e.beatText + chordAbove + tempoRow + tripletFeelRow + voltaRow + directionRow;

    int lyricLines = 0;
    const auto placement = lyricPlacement.find(t);
    if (placement != lyricPlacement.end())
        for (auto it = placement->second.lower_bound(int(start));
             it != placement->second.end() && it->first < end; ++it)
            lyricLines = std::max(lyricLines, int(it->second.size()));
    const double lyricsSize = shapeInputs.lyricsSize;
    const double lyricH = lyricLines * (lyricsSize > 0 ? std::max(lyricsSize * 1.17, 14.0) : 14.04);
    const double band = e.hasEffects ? e.effectsBand : 12;
    const double letRing = e.hasLetRing ? 18 : 0;
    const double mixRow = hasMix ? 18.0 * markerRows : 0;
    const double strings = (track.stringCount - 1) * tabGap;
    const double under = (showRhythm ? 46 : 12) + e.tremoloDip + e.harmonicRows + e.fingeringRows;

    double staffTop, tabTop, height, lyricsLine;
    if (showNotation) {
        staffTop = sysGap + rowsAboveWithTitles + spaceAbove;
        tabTop = staffTop + 4 * gap + spaceBelow + band + (below ? e.chordRow : 0) + letRing + mixRow;
    } else {
        staffTop = tabTop = sysGap + rowsAboveWithTitles +
                            (e.hasEffects ? e.effectsBand : (e.hasAccent ? 22 : 12)) + letRing + mixRow;
    }
    if (showTablature && showNotation) {
        tabTop += lyricH;
        height = tabTop + strings + under + 12;
        lyricsLine = tabTop - lyricH - 6;
    } else if (showTablature) {
        const double c = tabTop + strings + under + (below ? e.chordRow : 0) + 12;
        height = c + lyricH;
        lyricsLine = c - 8;
    } else {
        const double c = staffTop + 4 * gap + spaceBelow + (below ? e.chordRow : 0) + letRing + 12 + mixRow;
        height = c + lyricH;
        lyricsLine = c - 8;
    }

    // A system never outgrows its page: titles the page cannot hold are cut,
    // the one needing the most room first, to the lines the page holds.
    const double room = pageRoom(index);
    for (double over = height - sysGap - room; over > 0.01;) {
        SystemTitle* highest = nullptr;
        for (SystemTitle& title : shape.titles)
            if (title.lines > 1 &&
                (!highest || title.drop + title.extent.height() > highest->drop + highest->extent.height()))
                highest = &title;
        if (!highest)
            break;
        const double line = markerTitleLineHeight();
        highest->cut(highest->lines - std::max(1, int(std::ceil(over / line - 1e-6))));
        dropTitles(shape.titles);
        const double grown = titlesRow() - markerRow;
        markerRow += grown;
        for (double* value : {&staffTop, &tabTop, &height, &lyricsLine})
            *value += grown;
        over = height - sysGap - room;
    }
    const double rowsAbove =
        markerRow + e.beatText + chordAbove + tempoRow + tripletFeelRow + voltaRow + directionRow;

    shape.sysGap = sysGap;
    shape.staffTop = staffTop;
    shape.tabTop = tabTop;
    shape.height = height;
    shape.lyricsLine = lyricsLine;
    shape.spaceAbove = spaceAbove;
    shape.rowsAbove = rowsAbove;
    shape.markerRow = markerRow;
    shape.beatText = e.beatText;
    shape.chordAbove = chordAbove;
    shape.tempoRow = tempoRow;
    shape.tripletFeelRow = tripletFeelRow;
    shape.voltaRow = voltaRow;
    shape.staffHeight = 4 * gap;
    shape.spaceBelow = spaceBelow;
    shape.chordRow = e.chordRow;
    shape.strings = strings;
    shape.fingeringRows = e.fingeringRows;
    shape.markerRows = hasMix ? markerRows : 0;
    shape.below = below;
    shape.showNotation = showNotation;
    shape.showTablature = showTablature;
    shape.marks = std::move(marks);
    return shape;
}

SystemLayout ScorePageLayout::placeSystem(const SystemShape& shape, double top, bool atPageTop,
                                          std::int64_t page) const
{
    // At the top of a page the system drops the gap above it.
    const double cut = atPageTop ? shape.sysGap : 0;
    SystemLayout s;
    s.top = top;
    s.staffTop = top + (shape.staffTop - cut);
    s.tabTop = top + (shape.tabTop - cut);
    s.lyricsLine = top + (shape.lyricsLine - cut);
    s.bottom = top + (shape.height - cut);
    const double S = s.staffTop;
    const double rowsTop = S - (shape.showNotation ? shape.spaceAbove : 12) - shape.rowsAbove;
    s.markerLine = rowsTop - markerLineRise;
    s.beatTextLine = rowsTop + shape.markerRow;
    if (!shape.below)
        s.chordLine = s.beatTextLine + shape.beatText;
    else if (shape.showNotation)
        s.chordLine = S + shape.staffHeight + shape.spaceBelow;
    else
        s.chordLine = s.tabTop + shape.strings + 12;
    s.tempoLine = rowsTop + shape.markerRow + shape.beatText + shape.chordAbove + tempoLineDrop;
    s.tripletFeelLine = rowsTop + shape.markerRow + shape.beatText + shape.chordAbove + shape.tempoRow;
    s.alternateEndingLine = s.tripletFeelLine + shape.tripletFeelRow;
    s.directionLine = s.alternateEndingLine + shape.voltaRow;
    s.letRingLine = shape.showNotation
                        ? S + shape.staffHeight + shape.spaceBelow + (shape.below ? shape.chordRow : 0) + 10
                        : s.tabTop - 10;
    // The first row of markers; further rows stand above it.
    s.mixTableLine = shape.showTablature ? s.tabTop - 18
                                         : S + shape.staffHeight + shape.spaceBelow + 2 +
                                               18.0 * std::max(0, shape.markerRows - 1);
    s.fingeringHeight = shape.fingeringRows;
    s.page = page;
    return s;
}

} // namespace zoza
