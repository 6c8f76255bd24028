// The bar furniture of the score painter: bar numbers, time signatures,
// triplet-feel marks, bar lines and repeat signs, key signatures, alternate
// endings, directions and repeat counters; and what starts a system: the
// track name and brace, the clef or TAB sign, "let ring throughout" and the
// lyrics.

#include "score_page.h"

#include "direction_texts.h"
#include "document_access.h"
#include "drawing_recorder.h"
#include "internal/document_reading.h"
#include "internal/note_paint_state.h"
#include "internal/paint_helpers.h"
#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "notation_text.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace zoza;
using layout::mm;

namespace {

constexpr double timeSignatureSize = mm(6.25);
constexpr double clefSize = mm(6.45);
constexpr double clefRoom = mm(5.8);
constexpr double keyStep = mm(1.75);
// Distance from a bar's first content back to its repeat-open sign, used where the bar starts a
// system.
constexpr double repeatOpenBack = mm(9);
constexpr double repeatLineStep = 3.2;

QFont timesFont(double pixels, bool bold, bool italic)
{
    // The requested size passes through theme::scoreFontPixels, so text has to be measured with
    // the returned font, not from the `pixels` argument.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(theme::scoreFontPixels(pixels));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

QPen linePen(const QColor& color, double width)
{
    // Flat caps end a line exactly at its end points; a thick bar line would otherwise stick out
    // past the outer staff lines.
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

// The number of signs a key signature change draws (naturals included),
// as keySignaturePath draws them.
int keySignatureSigns(int previousKey, int key)
{
    previousKey = std::clamp(previousKey, -7, 7);
    key = std::clamp(key, -7, 7);
    const int previousCount = std::abs(previousKey);
    const int count = std::abs(key);
    // Naturals are drawn for the old signs from this index on. From key 4 to 2 it is 2, so two
    // naturals and two signs make 4; from 3 to 0 it is 0, giving three naturals; from 3 to -2 it
    // stays 3, so only the two new signs count.
    int firstNatural = previousCount;
    if (key == 0)
        firstNatural = 0;
    else if ((previousKey > 0) == (key > 0) && count < previousCount)
        firstNatural = count;
    return previousCount - firstNatural + count;
}

void fillDot(QPainter* painter, const QColor& color, QPointF centre, double diameter)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    paint::drawEllipse(painter, centre, diameter / 2, diameter / 2);
    // The brush is cleared but the pen stays off, so whoever draws lines after a dot must set a
    // pen first, as barLine does.
    painter->setBrush(Qt::NoBrush);
}

// The bar that opens the repeat closed at `bar`: walking back over nested
// repeats; bar 0 when none opens it.
int repeatOpening(const Track& track, int bar)
{
    // Counts closed repeats whose opening has not been met yet. With openings at 1 and 3 and
    // closings at 4 and 6, the walk from 6 meets the closing at 4 (depth 1), the opening at 3
    // (depth 0) and stops at 1. The closing is counted before the opening of the same bar, so a
    // one-bar repeat cancels itself out.
    int depth = 0;
    for (int i = bar; i >= 0; --i) {
        const Bar& b = track.bars[size_t(i)];
        if (i < bar && b.repeatClose >= 0)
            ++depth;
        if (b.isRepeatOpen) {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return 0;
}

} // namespace

// Draws the line at the left margin that joins the systems of a group, from the first one's staff
// to the last one's lowest line. The track settings are read for the last track of a group before
// its staff members are used, and for currentTrack again at the end, because later painting relies
// on the same members.
void ScorePage::paintGroupStartLines(QPainter* painter, int firstSystem, const QRectF& region)
{
    const int groupSize = std::max<int>(1, int(shownTracks().size()));
    painter->save();
    painter->setPen(linePen(textColor, 1.0));
    // Starts at the first system of the group, even if firstSystem lies in its middle, since the
    // line begins there. The loop ends at the first group that starts below the region.
    for (int s = systemGroup(firstSystem, groupSize).first;
         s < int(systems.size()) && systems[size_t(s)].top <= region.bottom();) {
        const int last = systemGroup(s, groupSize).second;
        const int track = trackOfSystem(size_t(last));
        // Leaves the loop, not the method, so the painter and the track settings are still
        // restored.
        if (track < 0 || size_t(track) >= score->tracks.size())
            break;
        readTrackSettings(track);
        const SystemLayout& lastSystem = systems[size_t(last)];
        // n strings span n - 1 gaps, so six strings reach 5 gaps down; a five-line staff reaches
        // 4.
        const double bottom =
            showTablature ? lastSystem.tabTop + (score->tracks[size_t(track)].stringCount - 1) * tabLineGap
                          : lastSystem.staffTop + 4 * staffLineGap;
        // The inner save confines the clip to this group; without it the clips of groups on
        // different pages would add up.
        painter->save();
        clipToPage(painter, int(systems[size_t(s)].page));
        paint::drawLine(painter, QPointF(leftMargin, systems[size_t(s)].staffTop),
                        QPointF(leftMargin, bottom));
        painter->restore();
        // Moves on by at least one system, so the loop ends whatever group is reported.
        s = std::max(s + 1, last + 1);
    }
    painter->restore();
    readTrackSettings(currentTrack);
}

void ScorePage::paintSystemStart(QPainter* painter, int index)
{
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const double staffBottom = system.staffTop + 4 * staffLineGap;
    const double tabMiddle = system.tabTop + (track.stringCount - 1) * tabLineGap / 2;
    const double tabBottom = system.tabTop + (track.stringCount - 1) * tabLineGap;
    // Made when the first system is painted and kept for the following ones, which are told the
    // new system's index.
    if (!notePaint)
        notePaint = std::make_shared<NotePaintState>();
    notePaint->startSystem(index);
    const auto [fromBar, toBar] = drawnBars(index);
    // True only when the drawn range begins with the system's first bar. The name, brace, clef and
    // TAB sign depend on it, so drawing a later stretch of the system does not draw them as well.
    // The empty test comes first because an empty range has no first bar.
    const bool startDrawn =
        !systemBars[size_t(index)].empty() && fromBar == systemBars[size_t(index)].begin();

    // The track's name and the brace stand in the margin left of the
    // staves, where no mark may go: while the marks are placed they are not
    // drawn. The placement draws the two staves far apart, and the name,
    // centred between them, would stand nowhere near where it is seen.
    if (multitrack && startDrawn && !placing) {
        // The name is centred on what is really shown, so its span runs from the upper visible
        // staff to the lower one, with 10 px more at each end.
        const double top = showNotation ? system.staffTop : system.tabTop;
        const double bottom = showTablature ? tabBottom : staffBottom;
        const double length = bottom - top + 20;
        painter->save();
        painter->translate(leftMargin - 24, (top + bottom) * 0.5);
        // After the turn the text runs upwards, and the rectangle's width, `length`, is measured
        // along the height of the staves.
        painter->rotate(-90);
        const QFont font = scoreTextFont(11, true, false);
        painter->setFont(font);
        painter->setPen(paint::slotColor(paint::scoreTextSlot, textColor));
        // A name that fits with room to spare is shown whole, without
        // shaping it again at every system.
        QString name = zoza::shownText(track.name);
        if (layout::textAdvance(font, name) > std::round(length) - 1)
            name = layout::fontMetrics(font).elidedText(name, Qt::ElideRight, std::round(length));
        painter->drawText(QRectF(-length / 2, -9, length, 18), Qt::AlignCenter, name);
        painter->restore();
        if (showNotation && showTablature) {
            const double x = leftMargin;
            const double mid = (system.staffTop + tabBottom) / 2;
            QPainterPath brace(QPointF(x - 6, system.staffTop));
            // Two mirrored curves: both ends stand at x - 6, and they meet in the tip at x - 14,
            // halfway down.
            brace.cubicTo(QPointF(x - 16, system.staffTop), QPointF(x - 5, mid - 6), QPointF(x - 14, mid));
            brace.cubicTo(QPointF(x - 5, mid + 6), QPointF(x - 16, tabBottom), QPointF(x - 6, tabBottom));
            painter->save();
            painter->setPen(QPen(QBrush(textColor), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
            painter->setBrush(Qt::NoBrush);
            paint::drawPath(painter, brace);
            painter->restore();
        }
    }

    // With several tracks shown the signs stand at each system; a single track has them at its
    // first system alone.
    const bool startOfTrack = multitrack || index == 0;
    if (startOfTrack && startDrawn) {
        painter->save();
        painter->setOpacity(1.0);
        if (showNotation && !track.isPercussionTrack) {
            // The vertical anchor goes with the glyph: three gaps below the top line is the second
            // line from the bottom, one gap below is the second from the top. Changing one without
            // the other would put the clef on the wrong line.
            if (track.clefTranspose == 0)
                drawGlyph(painter, 58, leftMargin + 7, system.staffTop + 3 * staffLineGap, clefSize);
            else
                drawGlyph(painter, 59, leftMargin + 7, system.staffTop + staffLineGap, clefSize);
        } else if (showNotation) {
            // A percussion staff has two upright bars in place of a clef, from the second line to
            // the fourth.
            for (double left : {leftMargin + 9, leftMargin + 15})
                paint::fillRect(painter, QRectF(left, system.staffTop + staffLineGap, 3, 2 * staffLineGap),
                                textColor);
        }
        if (showTablature) {
            // The sign shrinks with the tablature below six strings: four strings give 3/5 x
            // 15.118 = 9.07, rounded to 9. A single string gives 0 and no sign is drawn.
            const double size = std::round(std::min((track.stringCount - 1) / 5.0, 1.0) * 15.118111);
            if (size >= 1) {
                const QPainterPath sign = tabSignPath(musicFontFamily, int(size));
                const QRectF box = sign.boundingRect();
                // Puts the outline's left edge at leftMargin + 8 and its middle on the
                // tablature's. The text branch uses the same offset and size, so both ways put the
                // sign in one place.
                const QPointF offset(leftMargin + 8 - box.left(), tabMiddle - box.center().y());
                if (glyphsAsText(painter))
                    fillGlyphText(painter, musicFontFamily, QString(QChar(99)), double(int(size)), offset, textColor);
                else
                    paint::fillPath(painter, sign.translated(offset), textColor);
            }
        }
        painter->restore();

        const Json* settings = layout::trackSettings(*score, t);
        // value() throws on anything but an object, so the type is tested before the setting is
        // read.
        if (settings && settings->is_object() && settings->value(doc::trackSettings::autoLetRing, false)) {
            // Lives to the end of the block, so the text drawn after it is what belongs to this
            // mark.
            const MovableMarkScope moved(*this, painter, index,
                                         movableMark(MovableMark::LetRingThroughout, 0));
            painter->setFont(timesFont(10, false, true));
            painter->setPen(textColor);
            paint::drawText(painter, QPointF(leftMargin + 8, system.letRingLine),
                            QStringLiteral("let ring throughout"));
        }
    }

    // Lyrics under the system's onsets, each line of them moving as one.
    const auto lyrics = lyricPlacement.find(t);
    if (lyrics == lyricPlacement.end() || lyrics->second.empty())
        return;
    const ScoreFontSetting& slot = theme::scoreFontSettings()[size_t(paint::lyricsSlot)];
    const bool sized = slot.size >= 1;
    const double pt = slot.size * 96.0 / 72.0;
    // A slot of 12 pt gives 16 px for the first line and 18.72 px from line to line; 8 pt would
    // give 12.48 and is held at 14. An unset slot uses 11 and 14.04, which is 12 x 1.17, matching
    // the lyricsFont(12) below.
    const double first = sized ? pt : 11;
    const double step = sized ? std::max(pt * 1.17, 14.0) : 14.04;
    qsizetype lines = 0;
    // Finds how many lyric lines the drawn bars need. The range must not be empty, because toBar -
    // 1 is read. The end is exclusive, so an onset on the next system's first tick is not counted
    // here.
    if (fromBar != toBar) {
        const Bar& from = track.bars[size_t(fromBar->bar)];
        const Bar& to = track.bars[size_t((toBar - 1)->bar)];
        for (auto it = lyrics->second.lower_bound(from.start);
             it != lyrics->second.end() && it->first < to.start + to.length; ++it)
            lines = std::max(lines, it->second.size());
    }
    painter->save();
    painter->setFont(lyricsFont(12));
    painter->setPen(paint::slotColor(paint::lyricsSlot, textColor));
    // Lines are the outer loop so that one mark can cover a line across several bars; going bar by
    // bar would open a new mark for each bar and line.
    for (qsizetype i = 0; i < lines; ++i) {
        // A line of words moves as one over each section of the system.
        std::optional<MovableMarkScope> moved;
        int section = -1;
        for (auto layout = fromBar; layout != toBar; ++layout) {
            if (layout->bar < 0 || size_t(layout->bar) >= track.bars.size())
                continue;
            const Bar& bar = track.bars[size_t(layout->bar)];
            for (auto it = lyrics->second.lower_bound(bar.start);
                 it != lyrics->second.end() && it->first < bar.start + bar.length; ++it) {
                // Onsets without a position in this bar and lines without words are passed over
                // before a mark is opened, so a section with no words in this line has none.
                const auto onset = layout->onsetX.find(it->first);
                if (onset == layout->onsetX.end() || i >= it->second.size() || it->second[i].isEmpty())
                    continue;
                if (const int own = sectionStart(size_t(index), layout->bar); own != section) {
                    // The old mark is ended before the next begins, so that they do not nest on
                    // the painter. The section starts at -1 so that the first word opens one.
                    moved.reset();
                    section = own;
                    moved.emplace(*this, painter, index, movableMark(MovableMark::Lyrics, int(i), section));
                }
                const double x = systemLeft + layout->x + onset->second - 3;
                paint::drawText(painter, QPointF(x, system.lyricsLine + first + double(i) * step),
                                it->second[i]);
            }
        }
    }
    painter->restore();
}

void ScorePage::paintBar(QPainter* painter, int index, const BarLayout& layout)
{
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    // A layout whose bar the track does not have paints nothing; the indexing below relies on this
    // test.
    if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
        return;
    const int b = layout.bar;
    const Bar& bar = track.bars[size_t(b)];
    // Null for the first bar. The conditions below therefore test b == 0, or the pointer itself,
    // before reading it.
    const Bar* previous = b > 0 ? &track.bars[size_t(b) - 1] : nullptr;
    const Bar* next = size_t(b) + 1 < track.bars.size() ? &track.bars[size_t(b) + 1] : nullptr;
    const bool lastBar = next == nullptr;
    // Compares addresses, so `layout` must be the element of systemBars itself. A copy would not
    // be seen as first in its system, and the walk back over alternate endings would leave the
    // array.
    const bool firstInSystem = &layout == &systemBars[size_t(index)].front();
    const double x = systemLeft + layout.x;
    const double xEnd = x + layout.width;
    const double gap = staffLineGap;
    const double staffTop = system.staffTop;
    const double tabTop = system.tabTop;
    const double tabBottom = tabTop + (track.stringCount - 1) * tabLineGap;
    const double tabMiddle = tabTop + (track.stringCount - 1) * tabLineGap * 0.5;
    const bool pitched = !track.isPercussionTrack;
    painter->setOpacity(1.0);

    // Draws with whatever pen is set, unlike barLine, which sets its own.
    auto staffLines = [&](double from, double to) {
        if (showNotation)
            for (int i = 0; i < 5; ++i)
                paint::drawLine(painter, QPointF(from, staffTop + i * gap), QPointF(to, staffTop + i * gap));
        if (showTablature)
            for (int i = 0; i < track.stringCount; ++i)
                paint::drawLine(painter, QPointF(from, tabTop + i * tabLineGap),
                                QPointF(to, tabTop + i * tabLineGap));
    };
    auto barLine = [&](double lineX, double width) {
        painter->setPen(linePen(textColor, width));
        if (showNotation)
            paint::drawLine(painter, QPointF(lineX, staffTop), QPointF(lineX, staffTop + 4 * gap));
        if (showTablature)
            paint::drawLine(painter, QPointF(lineX, tabTop), QPointF(lineX, tabBottom));
    };
    auto repeatDots = [&](double dotX) {
        if (showNotation) {
            // Half a gap above and below the middle line puts the dots in the two inner spaces. On
            // tablature they lie around its middle in the same way, which for six strings means on
            // the third and fourth.
            fillDot(painter, textColor, QPointF(dotX, staffTop + 2 * gap - gap / 2), 3.3);
            fillDot(painter, textColor, QPointF(dotX, staffTop + 2 * gap + gap / 2), 3.3);
        }
        if (showTablature) {
            fillDot(painter, textColor, QPointF(dotX, tabMiddle - tabLineGap / 2), 3.3);
            fillDot(painter, textColor, QPointF(dotX, tabMiddle + tabLineGap / 2), 3.3);
        }
    };

    // A bar whose voices do not fill it shows red staff lines on screen.
    if (!offscreen && bar.durationMismatch) {
        painter->save();
        painter->setPen(QPen(QBrush(QColor(210, 40, 40)), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        staffLines(x, xEnd);
        painter->restore();
    }

    // Bar number: red on a white or light grey page.
    {
        // The braces around this end the mark before the key signature is drawn, which would
        // otherwise be moved along with the number.
        const MovableMarkScope moved(*this, painter, index, movableMark(MovableMark::BarNumber, b));
        painter->setFont(barNumberFont());
        QColor color = textColor;
        // The theme's colour wins if set. Red needs a paper with little saturation (below 31) and
        // much brightness (200 or more); on other papers the number keeps the text colour.
        if (const QColor slot = theme::scoreFontSettings()[size_t(paint::scoreTextSlot)].color; slot.isValid())
            color = slot;
        else if (paperColor.hsvSaturation() < 31 && paperColor.value() >= 200)
            color = Qt::red;
        painter->setPen(color);
        paint::drawText(painter, barNumberOrigin(x, staffTop), QString::number(b + 1));
    }

    // Key signature at the first bar and at every change.
    int keySigns = 0;
    // Testing b == 0 first protects `previous`, which is null there.
    if (showNotation && pitched && (b == 0 || bar.keySignature != previous->keySignature)) {
        // The first bar counts as coming from key 0, so it shows no naturals. The number of signs
        // is kept for the time signature's fallback position.
        const int from = b == 0 ? 0 : previous->keySignature;
        keySigns = keySignatureSigns(from, bar.keySignature);
        // Leaves room for what stands before the signs: the clef at the first bar, the repeat-open
        // sign at a later one.
        const double offset = b == 0 ? clefRoom : (bar.isRepeatOpen ? mm(4) : 0);
        painter->save();
        painter->translate(x + 3 + offset, staffTop);
        fillKeySignature(painter, musicFontFamily, from, bar.keySignature, track.clefTranspose != 0, QPointF(),
                         textColor);
        painter->restore();
    }

    // Time signature at the first bar and where numerator or denominator change.
    if (showNotation &&
        (b == 0 || bar.numerator != previous->numerator || bar.denominator != previous->denominator)) {
        const QString numerator = QString::number(bar.numerator);
        const QString denominator = QString::number(bar.denominator);
        // The room a repeat-open sign takes before the first onset.
        const double r = bar.isRepeatOpen ? (b == 0 ? mm(6) : mm(4)) : 0;
        // Measured back from the bar's first content. The left edge of the digits ends up 5 + 4.25
        // = 9.25 mm before it, 13.25 mm if the bar opens a repeat, and 15.25 mm if that is the
        // first bar.
        const double cx = x + layout.contentStart - mm(5) - r;
        const double dx = cx - mm(5.5) + mm(1.25);
        // Both numbers are left-aligned, so the one with two digits is moved left to centre it on
        // a single digit: in 12/8 the 12 moves 4.13 px, in 12/16 neither does.
        auto shift = [&](const QString& own, const QString& other) {
            return own.size() == 2 && other.size() == 1 ? -4.1339 : 0.0;
        };
        const int alignment = int(Qt::AlignLeft | Qt::AlignVCenter);
        // The rectangles are empty and serve as anchors, which the second-last flag allows. If the
        // numerator is not drawn the denominator is not tried, and the outlines below draw both.
        const bool drawn =
            drawTextGdiplus(painter, numerator, musicFontFamily, timeSignatureSize, false, false,
                            QRectF(dx + shift(numerator, denominator), staffTop + mm(1.75), 0, 0), alignment,
                            paperColor, false, true, textColor) &&
            drawTextGdiplus(painter, denominator, musicFontFamily, timeSignatureSize, false, false,
                            QRectF(dx + shift(denominator, numerator), staffTop + mm(1.75) + mm(3.1), 0, 0),
                            alignment, paperColor, false, true, textColor);
        if (!drawn) {
            // Outlines of the notation font's digits, each centred on its box.
            const QRectF top = glyphPath(musicFontFamily, numerator, timeSignatureSize).boundingRect();
            const QRectF bottom = glyphPath(musicFontFamily, denominator, timeSignatureSize).boundingRect();
            const double w = std::max(top.width(), bottom.width());
            const double keyWidth = showNotation && pitched ? keySigns * keyStep : 0;
            // This way counts from the left: the clef's room at the first bar, then 1.75 mm for
            // each key sign, so two signs take 3.5 mm. Half the wider number is added because tx
            // is the centre of both.
            const double tx = x + 7 + (b == 0 ? clefRoom : 0) + keyWidth + w / 2;
            // Subtracting the box's centre puts the middle of the digits on the target point: the
            // second staff line for the numerator, the fourth for the denominator.
            fillGlyphText(painter, musicFontFamily, numerator, timeSignatureSize,
                          QPointF(tx, staffTop + gap) - top.center(), textColor);
            fillGlyphText(painter, musicFontFamily, denominator, timeSignatureSize,
                          QPointF(tx, staffTop + 3 * gap) - bottom.center(), textColor);
        }
    }

    // Triplet feel where it starts or changes.
    const int feel = int(bar.tripletFeel);
    // Going back to no feel is a change too and gets a mark; a first bar without one does not.
    if ((b == 0 && feel != 0) || (previous && feel != int(previous->tripletFeel))) {
        const MovableMarkScope moved(*this, painter, index, movableMark(MovableMark::TripletFeel, b));
        // The mark for returning to 0 depends on the feel that ends: after 1 it is 'f', after 2 it
        // stays 'g'.
        char32_t code = U'g';
        if (feel == 1)
            code = U'd';
        else if (feel == 2)
            code = U'e';
        else if (previous && int(previous->tripletFeel) == 1)
            code = U'f';
        const QString mark = QString(QChar(char16_t(code)));
        const QRectF box = glyphPath(musicFontFamily, mark, 24).boundingRect();
        // The box's corner is subtracted so that the ink, not the glyph's origin, starts at x + 12
        // and just above the mark line.
        fillGlyphText(painter, musicFontFamily, mark, 24,
                      QPointF(x + 12 - box.left(), system.tripletFeelLine - 1.0 - box.top()), textColor);
    }

    // Bar end: the closing line, a thin second line before it, repeat dots.
    const QTransform device = painter->deviceTransform();
    // Device pixels per painter unit, from the length of a mapped horizontal unit. It is kept
    // above 0 because the step is divided by it.
    double d = std::hypot(device.m11(), device.m12());
    if (d <= 0.001)
        d = 0.001;
    // On screen the space between the two lines is a whole number of device pixels, at least one:
    // at scale 1.5 the 3.2 become 4.8, rounded to 5, or 3.33 units. Printing keeps 3.2.
    const double step = printing ? repeatLineStep : std::max(std::round(repeatLineStep * d), 1.0) / d;
    auto snap = [&](double lineX) {
        if (printing || !snapsToPixels() || !device.isInvertible())
            return lineX;
        QPointF mapped = device.map(QPointF(lineX, 0));
        // Moves a line to the middle of a device pixel, 100.3 to 100.5, so that it is not smeared
        // over two columns. The result is mapped back because the painter still applies its
        // transform.
        mapped.setX(std::round(mapped.x()) + 0.5);
        return device.inverted().map(mapped).x();
    };
    const bool closesRepeat = bar.repeatClose >= 0;
    barLine(snap(xEnd), closesRepeat || lastBar ? 2.4 : 1.0);
    const bool nextMarker = next && (next->hasMarker || !next->markerTitle.empty());
    // A change between major and minor alone gives a double line, although it draws no new key
    // signature.
    const bool nextKey = next && (next->keySignature != bar.keySignature || next->keyMinor != bar.keyMinor);
    // As the step is a whole number of device pixels, both lines snap the same way and keep their
    // distance.
    if (bar.hasDoubleBar || nextMarker || nextKey || closesRepeat || lastBar)
        barLine(snap(xEnd - step), 1.0);
    if (closesRepeat)
        repeatDots(xEnd - 8);

    // Repeat open.
    if (bar.isRepeatOpen) {
        // At the start of a system the sign stands after the clef and signatures, 9 mm before the
        // first content; elsewhere it stands on the bar's left edge. Lines and dots mirror the
        // closing sign.
        const double rx = firstInSystem ? x + layout.contentStart - repeatOpenBack : x;
        barLine(snap(rx), 2.4);
        barLine(snap(rx + repeatLineStep), 1.0);
        repeatDots(rx + 8);
    }

    // Directions: "Fine", or the coda and segno symbols.
    if (!bar.direction.empty()) {
        const MovableMarkScope moved(*this, painter, index, movableMark(MovableMark::Direction, b));
        const QString direction = QString::fromStdString(bar.direction);
        const double y = system.directionLine + 11;
        if (direction == QLatin1String("Fine")) {
            painter->setFont(timesFont(13, true, true));
            painter->setPen(textColor);
            paint::drawText(painter, QPointF(xEnd - 30, y + 5), direction);
        } else {
            const bool coda = direction.contains(QLatin1String("Coda"));
            // These two names draw their symbol twice, centred at x + 9 and x + 26.
            const int count =
                direction == QLatin1String("Double Coda") || direction == QLatin1String("Segno Segno") ? 2 : 1;
            for (int i = 0; i < count; ++i) {
                const double cx = x + 9 + 17 * i;
                painter->save();
                painter->setPen(QPen(QBrush(textColor), 1.2));
                // The coda is a circle of radius 5.5 with a cross reaching 8 each way. Any other
                // direction left at this point gets the segno: an S, a slanting stroke and two
                // dots.
                if (coda) {
                    painter->setBrush(Qt::NoBrush);
                    paint::drawEllipse(painter, QRectF(cx - 5.5, y - 5.5, 11, 11));
                    paint::drawLine(painter, QPointF(cx + 8, y), QPointF(cx - 8, y));
                    paint::drawLine(painter, QPointF(cx, y + 8), QPointF(cx, y - 8));
                } else {
                    painter->setFont(timesFont(22, true, true));
                    paint::drawText(painter, QPointF(cx - 6, y + 7), QStringLiteral("S"));
                    paint::drawLine(painter, QPointF(cx - 7, y + 8), QPointF(cx + 7, y - 8));
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(textColor);
                    paint::drawEllipse(painter, QRectF(cx - 7.2, y - 5.2, 2.4, 2.4));
                    paint::drawEllipse(painter, QRectF(cx + 4.8, y + 2.8, 2.4, 2.4));
                }
                painter->restore();
            }
        }
    }
    if (!bar.fromDirection.empty()) {
        const MovableMarkScope moved(*this, painter, index, movableMark(MovableMark::FromDirection, b));
        const QString text = QString::fromStdString(shortDirectionText(bar.fromDirection));
        const QFont font = timesFont(12, true, true);
        painter->setFont(font);
        painter->setPen(textColor);
        // "Fine" stands at the same end of the bar, so the text goes 18 px lower when both are
        // present.
        const double y = system.directionLine + (bar.direction == "Fine" ? 35 : 17);
        paint::drawText(painter, QPointF(xEnd - layout::textAdvance(font, text) - 3, y), text);
    }

    // Alternate endings.
    const auto decorations = trackDecorations(t);
    // Gives 0 for bars outside the list and for a track without decorations, so neighbours may be
    // asked for without checking the range.
    auto endingMask = [&](int i) {
        return decorations && i >= 0 && size_t(i) < decorations->voltaPerBar.size()
                   ? decorations->voltaPerBar[size_t(i)]
                   : 0;
    };
    const int mask = endingMask(b);
    if (mask != 0) {
        // The endings of consecutive bars of the system stand on one line:
        // they move as one, known by the first bar.
        const BarLayout* first = &layout;
        const int section = sectionStart(size_t(index), layout.bar);
        // Walks back through neighbouring layouts while they have an ending, whatever its number,
        // stopping at the system's first bar or the section's start. Each bar of the group finds
        // the same first bar and so names the same mark.
        while (first != &systemBars[size_t(index)].front() && endingMask((first - 1)->bar) != 0 &&
               (first - 1)->bar >= section)
            --first;
        const MovableMarkScope moved(*this, painter, index, movableMark(MovableMark::Ending, first->bar));
        painter->save();
        painter->setPen(QPen(QBrush(textColor), 0.7, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        const double y = system.alternateEndingLine + 2;
        paint::drawLine(painter, QPointF(xEnd, y), QPointF(x + 1, y));
        // The left hook and the numbers appear where the ending begins, and again when it
        // continues on a new system. Other bars just extend the line.
        if (b == 0 || endingMask(b - 1) != mask || firstInSystem) {
            paint::drawLine(painter, QPointF(x + 1, y), QPointF(x + 1, y + 8));
            QStringList numbers;
            // Bit k stands for pass k + 1: a mask of 5 gives "1., 3.".
            for (int k = 0; k < 8; ++k)
                if (mask & (1 << k))
                    numbers << QStringLiteral("%1.").arg(k + 1);
            // A label longer than its bracket stops short of the next
            // ending's bracket, the cut shown.
            QString label = numbers.join(QStringLiteral(", "));
            const int following = next ? endingMask(b + 1) : 0;
            // Only a different ending in the next bar of this system limits the label. Its bracket
            // starts at xEnd + 1 and 2 px are left free, so a bar 50 px wide allows 44. The lower
            // bound of 0 covers very narrow bars.
            if (following != 0 && following != mask && &layout != &systemBars[size_t(index)].back())
                label = QFontMetricsF(smallTextFont(false, false))
                            .elidedText(label, Qt::ElideRight, std::max(0.0, xEnd + 1 - 2 - (x + 5)));
            drawSmallText(painter, textColor, label, x + 5, y + 12, false, false);
        }
        // The right hook marks an ending that closes a repeat; without one the bracket stays open.
        if (closesRepeat)
            paint::drawLine(painter, QPointF(xEnd, y), QPointF(xEnd, y + 8));
        painter->restore();
    }

    // Repeat counter, with the passes left while the playhead is inside.
    if (bar.repeatClose > 1) {
        const MovableMarkScope moved(*this, painter, index, movableMark(MovableMark::RepeatCount, b));
        QString text = QStringLiteral("%1x").arg(bar.repeatClose + 1);
        if (playheadTick >= 0 && cursorBar >= repeatOpening(track, b) && cursorBar <= b) {
            // Counts this bar's segments that end after the playback position, the one now playing
            // included. If they end at 1000, 3000 and 5000 and playback is at 2000, two are left
            // and the text reads "(2x remaining)"; from 3000 on one is left, the final time.
            int n = 0;
            for (const midi::Segment& segment : timing.segments)
                if (segment.barIndex == b && segment.timelineStart + segment.length > playbackTimelineTick)
                    ++n;
            text += n < 2 ? QStringLiteral(" (final time)") : QStringLiteral(" (%1x remaining)").arg(n);
        }
        const QFont font = timesFont(10, false, false);
        painter->setFont(font);
        painter->setPen(textColor);
        // Right-aligned to end 1 px before the bar line, and 2 px lower when the bar has an
        // ending.
        paint::drawText(painter,
                        QPointF(xEnd - layout::textAdvance(font, text) - 1.0,
                                system.alternateEndingLine + (mask != 0 ? 27 : 25)),
                        text);
    }
}
