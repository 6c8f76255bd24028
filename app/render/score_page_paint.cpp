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

constexpr double legendGap = 13.984251976013184; // 3.7 mm

} // namespace

void ScorePage::paintScore(QPainter* painter, const QRectF& region)
{
    const OutlineTextScope outline(printing);
    painter->save();
    if (printing)
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                QPainter::LosslessImageRendering);

    const auto firstPage = std::partition_point(pages.begin(), pages.end(),
                                                [&](const QRectF& page) { return page.bottom() < region.top(); });
    for (auto page = firstPage; page != pages.end() && page->top() <= region.bottom(); ++page)
        if (page->intersects(region))
            paintPage(painter, int(page - pages.begin()), region);

    if (!score) {
        paintEmptyScore(painter, region);
        painter->restore();
        return;
    }
    paintFirstPageBlock(painter, region);
    paintPageMarks(painter, region);
    paintSystems(painter, region);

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
    if (!offscreen && !verticalMode && !horizontalMode) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen frame(Qt::black);
        frame.setWidth(1);
        frame.setCosmetic(true);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
        painter->restore();
    }
    if (score && size_t(page) < pageFooters.size())
        for (const TextItem& item : pageFooters[size_t(page)])
            item.draw(painter, paperColor, textColor);
}

void ScorePage::paintEmptyScore(QPainter*, const QRectF&)
{
    // The empty-score message belongs to the overlay painter.
}

void ScorePage::paintFirstPageBlock(QPainter* painter, const QRectF& region)
{
    const bool screen = screenMode();
    const bool firstPageShown = !pages.empty() && pages.front().intersects(region);
    if (!screen && !firstPageShown)
        return;
    painter->save();
    clipToPage(painter, 0);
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

void ScorePage::paintSongTempoMark(QPainter*, const QRectF&)
{
    // The song's tempo mark at tempoMarkY belongs to the page-mark painter.
}

void ScorePage::paintPageMarks(QPainter*, const QRectF&)
{
    // Tempo-change marks, accel./rall. runs and mix-table markers belong to
    // the page-mark painter.
}

void ScorePage::paintSystems(QPainter* painter, const QRectF& region)
{
    const auto first = std::partition_point(systems.begin(), systems.end(), [&](const SystemLayout& system) {
        return systemBottom(system) < region.top();
    });
    for (auto system = first; system != systems.end() && system->top <= region.bottom(); ++system)
        paintSystem(painter, int(system - systems.begin()), region);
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
    painter->setOpacity(1.0);
    painter->save();
    clipToPage(painter, int(system.page));
    readTrackSettings(t);

    // Staff lines across the widest system.
    painter->save();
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
    painter->setPen(QPen(QBrush(textColor), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter->drawLine(QPointF(leftMargin, system.staffTop), QPointF(leftMargin, bottom));

    // In the horizontal strip only the bars near the region are painted.
    const std::vector<BarLayout>& bars = systemBars[size_t(index)];
    auto from = bars.begin();
    auto to = bars.end();
    if (horizontalMode && !offscreen) {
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
    }
    for (auto layout = from; layout != to; ++layout) {
        painter->setOpacity(1.0);
        paintBar(painter, index, *layout);
        paintBarNotes(painter, index, *layout);
    }
    painter->restore();
}

void ScorePage::paintBar(QPainter* painter, int index, const BarLayout& layout)
{
    // The closing bar line only; the bar furniture belongs to the system
    // painter.
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
        return;
    const Bar& bar = track.bars[size_t(layout.bar)];
    const bool heavy = bar.repeatClose >= 0 || size_t(layout.bar) + 1 == track.bars.size();
    const double x = systemLeft + layout.x + layout.width;
    painter->setPen(QPen(QBrush(textColor), heavy ? 2.4 : 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    if (showNotation)
        painter->drawLine(QPointF(x, system.staffTop), QPointF(x, system.staffTop + 4 * staffLineGap));
    if (showTablature)
        painter->drawLine(QPointF(x, system.tabTop), QPointF(x, system.tabTop + (track.stringCount - 1) * tabLineGap));
}

// The tablature text of a note: "x" for a dead note, the fret in
// parentheses for a tied note that carries an effect (nothing for a plain
// tied note), else the fret; a ghost note's text in parentheses.
QString ScorePage::fretText(const Beat& beat, const Note& note)
{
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
    if (note.ghostNote && note.type != NoteType::Tied && !text.isEmpty())
        text = QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

double ScorePage::noteOpacity(const Beat& beat, const Note& note) const
{
    static constexpr double dynamics[] = {0.5, 0.6, 0.7, 0.8, 0.88, 0.94, 1.0, 1.0};
    const double voice =
        !offscreen && !playbackRunning && grayInactiveVoices && beat.voice != cursorVoice ? 0.35 : 1.0;
    if (!showDynamics)
        return voice;
    return dynamics[std::clamp((note.velocity + 1) / 16 - 1, 0, 7)] * voice;
}

void ScorePage::paintNoteHeads(QPainter* painter, const SystemLayout& system, const Track& track, const Bar& bar,
                               const BarLayout& layout, const Beat& beat, double x)
{
    const std::shared_ptr<const BarNotation> notation = barNotation(track, bar, layout);
    const auto stem = notation->stems.find(&beat);
    const bool stemUp = stem != notation->stems.end() && stem->second.up;
    const NoteHeadLayout heads = noteHeadLayout(track, bar, beat, staffLineGap, stemUp);
    auto headOf = [&](const Note& note) {
        const SpelledNote spelled = spellPitch(track, note, bar.keySignature);
        int character = glyph::FilledHead;
        if (spelled.percussionHead != 0)
            character = spelled.percussionHead;
        else if (note.type == NoteType::Dead)
            character = glyph::DeadHead;
        else if (beat.durationValue == 1)
            character = glyph::WholeHead;
        else if (beat.durationValue == 2)
            character = glyph::HalfHead;
        return noteHeadGlyph(character, note.harmonicType != HarmonicType::None, beat.durationValue);
    };
    // The stem note's head, centred on the beat, gives the stem's x.
    double stemX = x;
    if (heads.stemNote) {
        const QRectF box = headOf(*heads.stemNote).bounds.translated(x, 0);
        stemX = stemUp ? box.right() - 0.45 : box.left() + 0.45;
    }
    for (const auto& [y, note] : noteHeadLines(track, bar, beat, staffLineGap)) {
        const CentredGlyph head = headOf(*note);
        const auto displaced = heads.displaced.find(note);
        const bool other = displaced != heads.displaced.end() && displaced->second;
        const double left =
            stemUp != other ? stemX + 0.45 - head.bounds.width() : stemX - 0.45;
        const QPointF centre(left - head.bounds.left(), system.staffTop + y);
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setOpacity(noteOpacity(beat, *note));
        painter->fillPath(head.path.translated(centre), textColor);
        painter->restore();
        // Ledger lines above and below the staff.
        painter->setPen(QPen(textColor, painter->pen().widthF()));
        for (int k = 1; -k * staffLineGap >= y - 0.1; ++k)
            painter->drawLine(QPointF(left - 2, system.staffTop - k * staffLineGap),
                              QPointF(left + head.bounds.width() + 2, system.staffTop - k * staffLineGap));
        for (int k = 5; k * staffLineGap <= y + 0.1; ++k)
            painter->drawLine(QPointF(left - 2, system.staffTop + k * staffLineGap),
                              QPointF(left + head.bounds.width() + 2, system.staffTop + k * staffLineGap));
    }
}

void ScorePage::paintBarNotes(QPainter* painter, int index, const BarLayout& layout)
{
    // Note heads and fret numbers; accidentals, rests, stems, beams and
    // effect marks belong to the note painters.
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
        return;
    const Bar& bar = track.bars[size_t(layout.bar)];
    for (const Beat& beat : bar.beats) {
        const auto onset = layout.onsetX.find(beat.start);
        if (onset == layout.onsetX.end() || beat.status != BeatStatus::Normal || beat.notes.empty())
            continue;
        const double x = systemLeft + layout.x + onset->second;
        if (showNotation)
            paintNoteHeads(painter, system, track, bar, layout, beat, x);
        if (!showTablature)
            continue;
        for (const Note& note : beat.notes) {
            const QString text = fretText(beat, note);
            if (text.isEmpty() || note.string < 1 || note.string > track.stringCount)
                continue;
            const QPainterPath path =
                tupletDigitsPath(musicFontFamily, text).translated(x, system.tabTop + (note.string - 1) * tabLineGap);
            painter->save();
            painter->setPen(Qt::NoPen);
            painter->setOpacity(1.0);
            painter->fillRect(path.boundingRect().adjusted(-1.1, -0.65, 1.1, 0.65), paperColor);
            painter->setOpacity(noteOpacity(beat, note));
            painter->fillPath(path, textColor);
            painter->restore();
        }
    }
}

void ScorePage::paintOverlays(QPainter*, const QRectF&)
{
    // Selection, cursor boxes, loop range and playhead belong to the overlay
    // painter.
}
