// Page-level marks of the score painter: the song's tempo mark, the
// tempo-change marks, the "accel." / "rall." runs and the mix-table markers.

#include "score_page.h"

#include "drawing_recorder.h"

#include "document_access.h"
#include "internal/document_reading.h"
#include "internal/paint_helpers.h"
#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "notation_text.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace zoza;

namespace {

constexpr double tempoFontSize = 12.75;
constexpr double tempoNoteSize = layout::mm(4);
constexpr double tempoMarkStretch = 1.06;

// The tempo mark at the painter's origin: the tempo name, then (unless
// hidden) the note symbol and "= tempo", on one baseline.
void drawTempoMark(QPainter* painter, int tempo, const QString& name, bool hide, const QColor& textColor,
                   const QString& family)
{
    // The baseline lies one ascent below the origin, so callers translate to the top left of the
    // mark, not to its baseline.
    const QFont font = scoreTextFont(tempoFontSize, true, false);
    const QFontMetricsF metrics(font);
    const double a = metrics.ascent();
    const QColor penColor = paint::slotColor(paint::scoreTextSlot, textColor);
    painter->setFont(font);
    painter->setPen(penColor);
    // Running left edge of the next piece. A name 60 wide moves it to 66.375; without a name the
    // note symbol starts at 0.
    double x = 0;
    if (!name.isEmpty()) {
        paint::drawText(painter, QPointF(0, a), name);
        x = metrics.horizontalAdvance(name) + 6.375;
    }
    // Hiding drops the note symbol and the number but keeps the name, so a hidden mark without a
    // name draws nothing.
    if (hide)
        return;
    const QRectF box = glyphPath(family, QStringLiteral("h"), tempoNoteSize).boundingRect();
    // Subtracting the box's left and bottom puts the ink itself at x and on the baseline, whatever
    // bearings the glyph has. With box left 1, bottom 2, x 20 and ascent 12, the glyph goes to
    // (19, 10).
    fillGlyphText(painter, family, QStringLiteral("h"), tempoNoteSize, QPointF(x - box.left(), a - box.bottom()),
                  textColor);
    painter->setPen(QPen(penColor));
    paint::drawText(painter, QPointF(x + box.width() + 4, a), QStringLiteral("= %1").arg(tempo));
}

// A mix-table icon and its grey copy.
struct IconPair
{
    QPixmap colour;
    QPixmap grey;
};

QPixmap greyCopy(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return {};
    // This format has 32-bit pixels with colour not premultiplied by alpha, so lines can be read
    // as QRgb and the channels weighted directly.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 32, so white stays 255 and pure red becomes 2805 / 32 = 87.
            // Alpha is carried over unchanged.
            const int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return QPixmap::fromImage(image);
}

IconPair mixTableIcons(bool forExport)
{
    const QString file = renderAssetsFolder() + QStringLiteral("icons/Note_MixTable.png");
    IconPair pair;
    // Export keeps the pixmap at the file's own size, while the screen asks QIcon for 14 by 14.
    // The grey copy is made from the result, so both always match in size.
    pair.colour = forExport ? QPixmap(file) : QIcon(file).pixmap(14, 14, QIcon::Normal);
    pair.grey = greyCopy(pair.colour);
    return pair;
}

const IconPair& iconPair(bool forExport)
{
    static std::once_flag once;
    static IconPair screen;
    static IconPair exported;
    // The first call builds both pairs, whichever is wanted, and concurrent callers wait for it.
    // The statics are not changed afterwards, so the returned reference stays valid.
    std::call_once(once, [] {
        screen = mixTableIcons(false);
        exported = mixTableIcons(true);
    });
    return forExport ? exported : screen;
}

} // namespace

// Needs a score, which is dereferenced at once. With no bars laid out, the horizontal offset c
// stays 0.
void ScorePage::paintSongTempoMark(QPainter* painter, const QRectF&)
{
    const Json* hide = layout::songMember(*score, doc::song::hideTempo);
    const Json* name = layout::songMember(*score, doc::song::tempoName);
    double c = 0;
    if (!systemBars.empty() && !systemBars.front().empty())
        c = systemBars.front().front().contentStart - layout::mm(5);
    painter->save();
    painter->translate(leftMargin + c - 12.75, tempoMarkY);
    painter->scale(1.0, tempoMarkStretch);
    // The JSON types are checked before reading: an absent or non-string name becomes empty, and
    // anything but a true boolean leaves the tempo shown.
    drawTempoMark(painter, score->tempo,
                  name && name->is_string() ? zoza::shownText(name->get_ref<const std::string&>())
                                            : QString(),
                  hide && hide->is_boolean() && hide->get<bool>(), textColor, musicFontFamily);
    painter->restore();
}

// Finds the last system whose top is at or above y by binary search, so systems must be sorted by
// top. With tops 100, 300 and 500, y 350 gives 1 and y 50 gives -1. There is no lower limit: any y
// below the last top gives the last system.
int ScorePage::systemAt(double y) const
{
    const auto after = std::partition_point(systems.begin(), systems.end(),
                                            [&](const SystemLayout& system) { return system.top <= y; });
    return after == systems.begin() ? -1 : int(after - systems.begin()) - 1;
}

void ScorePage::paintTempoMark(QPainter* painter, const TempoMark& mark)
{
    // The marks of one row stand on one line: they move as one, known by
    // the row's place over the staff (which moves with the system).
    const int system = placing ? placingSystem() : systemAt(mark.pos.y());
    // Height of the mark above the staff, rounded below to sixteenths of a unit, so marks of a row
    // whose positions differ by a tiny fraction normally share one number. A height of 29.5 gives
    // 472.
    const double over = system >= 0 ? systems[size_t(system)].staffTop - mark.pos.y() : 0;
    const int section = system >= 0 ? sectionStart(size_t(system), barAt(size_t(system), mark.pos.x())) : 0;
    // The scope object is named so that it lives until the function returns and covers all drawing
    // below; the inner save and restore nest inside it.
    const MovableMarkScope moved(*this, painter, system,
                                 movableMark(MovableMark::TempoMark, int(std::lround(over * 16)), section));
    painter->save();
    // Clipping comes before the translate and stretch, which would otherwise apply to the clip as
    // well.
    clipToPage(painter, int(mark.page));
    painter->translate(mark.pos);
    painter->scale(1.0, tempoMarkStretch);
    drawTempoMark(painter, mark.bpm, mark.name, mark.hideTempo, textColor, musicFontFamily);
    painter->restore();
}

void ScorePage::paintTempoRun(QPainter* painter, const TempoTextRun& run)
{
    const MovableMarkScope moved(
        *this, painter, placing ? placingSystem() : systemAt(run.from.y()),
        movableMark(MovableMark::TempoRun, int(std::lround(run.from.x())), int(std::lround(run.to.x()))));
    painter->save();
    clipToPage(painter, int(run.page));
    painter->setPen(textColor);
    painter->setFont(scoreTextFont(11, false, true));
    // Where the dashed line begins. A run that does not start here has no text and is dashed from
    // its left edge; with from.x 100 and text 30 wide the line starts at 135.
    double end = run.from.x();
    if (run.startsHere) {
        painter->setPen(paint::slotColor(paint::scoreTextSlot, textColor));
        paint::drawText(painter, run.from, run.text);
        end = run.from.x() + layout::textAdvance(painter->font(), run.text) + 5;
    }
    // When the text already reaches the end of the run, no line is drawn, rather than one going
    // backwards.
    if (end < run.to.x()) {
        painter->setPen(QPen(QBrush(textColor), 0.7, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        paint::drawLine(painter, QPointF(end, run.from.y() - 3), QPointF(run.to.x(), run.to.y() - 3));
    }
    painter->restore();
}

void ScorePage::paintPageMarks(QPainter* painter, const QRectF& region)
{
    for (const TempoMark& mark : tempoMarks)
        if (mark.pos.y() >= region.top() - 60 && mark.pos.y() <= region.bottom() + 60)
            paintTempoMark(painter, mark);
    for (const TempoTextRun& run : tempoTextRuns)
        if (run.from.y() >= region.top() - 40 && run.from.y() <= region.bottom() + 40)
            paintTempoRun(painter, run);

    if (mixMarkers.empty())
        return;
    // Fetched after the empty check, so a score without markers never loads the icons.
    const IconPair& icons = iconPair(printing);
    for (size_t i = 0; i < mixMarkers.size(); ++i) {
        const MixTableMarker& marker = mixMarkers[i];
        // The margin of 4 is wider than the hover frame's 2, so a frame that sticks out into the
        // region is still repainted.
        if (!marker.rect.adjusted(-4, -4, 4, 4).intersects(region))
            continue;
        painter->save();
        clipToPage(painter, int(marker.page));
        if (int(i) == hoveredMarker && !offscreen) {
            painter->setPen(QPen(QBrush(QColor(100, 100, 100)), 0.7, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(QColor(225, 225, 225));
            painter->drawRoundedRect(marker.rect.adjusted(-2, -2, 2, 2), 2, 2, Qt::AbsoluteSize);
        }
        // Set after the hover frame, so only the icon is faded; the restore at the end of the pass
        // keeps it from reaching the next marker.
        if (marker.fromOtherTrack)
            painter->setOpacity(0.55);
        const QPixmap& pixmap = marker.fromOtherTrack ? icons.grey : icons.colour;
        if (printing)
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (!pixmap.isNull())
            painter->drawPixmap(marker.target(), pixmap);
        painter->restore();
    }
}
