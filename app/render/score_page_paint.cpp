// The painting passes of the score view. Each pass is its own member
// function so that the parts of the renderer fill them in independently;
// paintScore runs them in order.

#include "score_page.h"

#include "document_access.h"
#include "internal/document_reading.h"
#include "notation_text.h"
#include "pitch_spelling.h"
#include "score_fonts.h"
#include "score_chord_diagram.h"
#include "tuning_legend.h"

#include <QPainter>

#include <algorithm>

using namespace zoza;

namespace {

// 3.7 mm / 25.4 * 96 = 13.98, so page coordinates count 96 units to the inch. paintFirstPageBlock
// adds the gap below the header and the chord diagram list.
constexpr double legendGap = 13.984251976013184; // 3.7 mm

} // namespace

// The order of the passes is the stacking order: paper is filled first because paintPage would
// cover anything drawn before it, and the overlays come last so that they lie over the notes. The
// region is in page coordinates, like pages and systems.
void ScorePage::paintScore(QPainter* painter, const QRectF& region)
{
    // A named object, so it lives until paintScore returns and spans every pass.
    const OutlineTextScope outline(printing);
    painter->save();
    if (printing)
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                QPainter::LosslessImageRendering);

    // The binary search relies on pages being ordered from top to bottom. The loop after it stops
    // at the first page that starts below the region, and intersects drops pages that merely touch
    // it or lie beside it.
    const auto firstPage = std::partition_point(pages.begin(), pages.end(),
                                                [&](const QRectF& page) { return page.bottom() < region.top(); });
    for (auto page = firstPage; page != pages.end() && page->top() <= region.bottom(); ++page)
        if (page->intersects(region))
            paintPage(painter, int(page - pages.begin()), region);

    // The later passes dereference score, so this branch has to leave before them. It does its own
    // restore to balance the save above.
    if (!score) {
        paintEmptyScore(painter, region);
        painter->restore();
        return;
    }
    paintFirstPageBlock(painter, region);
    paintPageMarks(painter, region);
    paintSystems(painter, region);

    // paintSystem reads the settings of each system's own track, so in a multitrack view they may
    // now belong to another track. The overlays concern the current track and need its settings
    // back.
    readTrackSettings(currentTrack);
    painter->setOpacity(1.0);
    if (!offscreen)
        paintOverlays(painter, region);
    painter->restore();
}

void ScorePage::paintPage(QPainter* painter, int page, const QRectF&)
{
    const QRectF& rect = pages[size_t(page)];
    painter->fillRect(rect, paperColor);
    // The frame marks the page edge in the paged screen view. Printed or exported pages and the
    // two continuous modes go without it.
    if (!offscreen && !verticalMode && !horizontalMode) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen frame(Qt::black);
        frame.setWidth(1);
        // A cosmetic pen ignores the painter's scale, so the frame stays one pixel wide at every
        // zoom.
        frame.setCosmetic(true);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
        painter->restore();
    }
    // pageFooters may hold fewer entries than pages, so the index is checked before use.
    if (score && size_t(page) < pageFooters.size())
        for (const TextItem& item : pageFooters[size_t(page)])
            item.draw(painter, paperColor, textColor);
}

void ScorePage::paintFirstPageBlock(QPainter* painter, const QRectF& region)
{
    // In screen mode the block is not tied to the first page being in view; the items are then
    // tested against the region one by one.
    const bool screen = screenMode();
    const bool firstPageShown = !pages.empty() && pages.front().intersects(region);
    if (!screen && !firstPageShown)
        return;
    painter->save();
    clipToPage(painter, 0);
    // The margin of 5 units lets a diagram be repainted when its rect ends just outside the
    // region, since its drawing may reach a little beyond the cell.
    for (const ChordDiagramCell& cell : diagramCells)
        if (cell.rect.adjusted(-5, -5, 5, 5).intersects(region))
            paintScoreChordDiagram(painter, QPointF(cell.rect.x() + cell.rect.width() * 0.5, cell.rect.y()),
                                   cell.chord);
    for (const TextItem& item : headerItems)
        if (QRectF(item.x, item.y, item.width, item.height).adjusted(-4, -4, 4, 4).intersects(region))
            item.draw(painter, paperColor, textColor);
    if (!printing || firstPageShown)
        paintSongTempoMark(painter, region);

    const bool legendShown = offscreen || (!verticalMode && !horizontalMode);
    if (legendShown && (!printing || firstPageShown) && currentTrack >= 0 &&
        size_t(currentTrack) < score->tracks.size()) {
        const Track& track = score->tracks[size_t(currentTrack)];
        // The flag is read from the song's source data, using the same index as the compiled
        // track. Each level is checked first, and a missing track, a non-object or an absent key
        // leaves the flag false.
        bool indicate = false;
        if (const Json* tracks = layout::songMember(*score, doc::song::tracks);
            tracks && tracks->is_array() && size_t(currentTrack) < tracks->size() &&
            (*tracks)[size_t(currentTrack)].is_object())
            indicate = (*tracks)[size_t(currentTrack)].value(doc::track::indicateTuning, false);
        drawTuningLegend(painter, track, indicate && !track.isPercussionTrack, musicFontFamily,
                         QPointF(leftMargin, headerBottom + diagramListHeight + legendGap), paperColor, textColor);
    }
    painter->restore();
}

void ScorePage::paintSystems(QPainter* painter, const QRectF& region)
{
    // The search needs systems ordered by their page-limited bottoms, the same measure hitTest
    // uses.
    const auto first = std::partition_point(systems.begin(), systems.end(), [&](const SystemLayout& system) {
        return systemBottom(system) < region.top();
    });
    if (multitrack && first != systems.end())
        paintGroupStartLines(painter, int(first - systems.begin()), region);
    // Everything a system draws lies within its room, whose rows above the
    // staff hold its marker titles; only where a system has no gap above it
    // (at the top of a page or of the score) does the titles' row begin just
    // above its top. The first system that begins below the region ends the
    // run.
    for (auto system = first; system != systems.end(); ++system) {
        if (std::min(system->top, system->markerLine) > region.bottom())
            break;
        paintSystem(painter, int(system - systems.begin()), region);
    }
}

void ScorePage::paintSystem(QPainter* painter, int index, const QRectF& region)
{
    if (size_t(index) >= systemBars.size())
        return;
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    if (t < 0 || size_t(t) >= score->tracks.size())
        return;
    const Track& track = score->tracks[size_t(t)];
    // Set before the save, so the restore at the end brings back full opacity whatever the bars
    // leave behind.
    painter->setOpacity(1.0);
    painter->save();
    clipToPage(painter, int(system.page));
    readTrackSettings(t);

    // Staff lines across the widest system.
    painter->save();
    // On screen a pen of width 0 draws one-pixel lines at any zoom, and without antialiasing they
    // stay sharp. For printing the width is 1 / scale, which comes to 1 once multiplied by scale.
    painter->setRenderHint(QPainter::Antialiasing, printing);
    painter->setPen(QPen(QBrush(staffColor), printing ? 1 / scale : 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    const double right = systemLeft + widestSystem;
    if (showNotation)
        for (int i = 0; i < 5; ++i)
            painter->drawLine(QPointF(leftMargin, system.staffTop + i * staffLineGap),
                              QPointF(right, system.staffTop + i * staffLineGap));
    if (showTablature)
        for (int i = 0; i < track.stringCount; ++i)
            painter->drawLine(QPointF(leftMargin, system.tabTop + i * tabLineGap),
                              QPointF(right, system.tabTop + i * tabLineGap));
    painter->restore();

    // The system's start line over its staves.
    const double bottom = showTablature ? system.tabTop + (track.stringCount - 1) * tabLineGap
                                        : system.staffTop + 4 * staffLineGap;
    // With six strings the start line ends five tabLineGap below tabTop, on the last string;
    // without tablature it ends on the fifth staff line.
    painter->setPen(QPen(QBrush(textColor), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter->drawLine(QPointF(leftMargin, system.staffTop), QPointF(leftMargin, bottom));
    paintSystemStart(painter, index);
    paintSystemLines(painter, index);

    // In the horizontal strip only the bars near the region are painted.
    const std::vector<BarLayout>& bars = systemBars[size_t(index)];
    auto [from, to] = drawnBars(index);
    if (horizontalMode && !offscreen && !placing) {
        // Both searches allow 80 units beyond the region, and one more bar is then added on each
        // side. If all bars end left of the region, the search gives the end, and stepping back
        // makes from safe to dereference below.
        from = std::partition_point(bars.begin(), bars.end(), [&](const BarLayout& layout) {
            return systemLeft + layout.x + layout.width < region.left() - 80;
        });
        to = std::partition_point(from, bars.end(), [&](const BarLayout& layout) {
            return systemLeft + layout.x <= region.right() + 80;
        });
        if (from != bars.begin())
            --from;
        if (to != bars.end())
            ++to;
        // A bar out of view whose marks (a long title) reach into it.
        for (const auto& [bar, reach] : markReach(size_t(index))) {
            // Bars at or after from are painted anyway, so the list, which runs in ascending bar
            // order, needs no further look. With no bars at all, the first test stops before from
            // is dereferenced.
            if (from == bars.begin() || bar >= from->bar)
                break;
            if (reach >= region.left() - 80) {
                // The earliest bar that reaches the view is enough, because painting then runs
                // from it through all the bars up to the old start.
                from = std::partition_point(bars.begin(), from,
                                            [&](const BarLayout& layout) { return layout.bar < bar; });
                break;
            }
        }
    }
    for (auto layout = from; layout != to; ++layout) {
        painter->setOpacity(1.0);
        paintBar(painter, index, *layout);
        paintLineBreakMark(painter, index, *layout);
        paintBarNotes(painter, index, *layout);
    }
    painter->restore();
}

bool ScorePage::plainFretNumber(const Note& note)
{
    return note.type != NoteType::Dead && note.type != NoteType::Tied && !note.ghostNote;
}

// The tablature text of a note: "x" for a dead note, the fret in
// parentheses for a tied note that carries an effect (nothing for a plain
// tied note), else the fret; a ghost note's text in parentheses.
QString ScorePage::fretText(const Beat& beat, const Note& note)
{
    if (plainFretNumber(note))
        return QString::number(note.fret);
    QString text;
    if (note.type == NoteType::Dead) {
        text = QStringLiteral("x");
    } else if (note.type == NoteType::Tied) {
        const bool effect = !note.bend.empty() || note.vibrato || note.trillFret >= 0 || note.tremoloPicking > 0 ||
                            note.palmMute || !note.slides.empty() || beat.vibrato || beat.fadeIn ||
                            !beat.tremoloBar.empty();
        if (effect)
            text = QStringLiteral("(%1)").arg(note.fret);
    } else {
        text = QString::number(note.fret);
    }
    // Tied notes are left out because their text already has parentheses: a tied 7 with a bend
    // gives "(7)", not "((7))". A dead ghost note becomes "(x)".
    if (note.ghostNote && note.type != NoteType::Tied && !text.isEmpty())
        text = QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

double ScorePage::noteOpacity(const Beat& beat, const Note& note) const
{
    static constexpr double dynamics[] = {0.5, 0.6, 0.7, 0.8, 0.88, 0.94, 1.0, 1.0};
    // Notes outside the cursor's voice are dimmed only on screen and while playback is stopped, so
    // printing and playback show both voices alike.
    const double voice =
        !offscreen && !playbackRunning && grayInactiveVoices && beat.voice != cursorVoice ? 0.35 : 1.0;
    if (!showDynamics)
        return voice;
    // Each step of 16 in velocity selects the next entry: 63 gives 64 / 16 - 1 = 3, so 0.8, and in
    // a dimmed voice 0.28. Velocity 0 would give -1, which the clamp turns into 0.
    return dynamics[std::clamp((note.velocity + 1) / 16 - 1, 0, 7)] * voice;
}
