// Grace notes: a small note 12 px before the beat on the staff, a small fret
// number on the tablature, and the mark of how the grace leads into its note
// (slide, bend or hammer).

#include "score_page.h"

#include "drawing_recorder.h"

#include "glyph_paths.h"
#include "layout_rules.h"
#include "pitch_spelling.h"
#include "score_fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace zoza;
using namespace zoza::layout;

namespace {

// 3.575 / 25.4 * 96 = 13.51, so the size is in units of 1/96 inch.
constexpr double graceFlagSize = 13.511811; // 3.575 mm

// Maps a velocity to one of eight opacities by steps of 16. 95 gives 96 / 16 - 1 = 5 and so 0.94,
// and 127 gives index 7. The clamp keeps the index inside the table: 0 would otherwise give -1 and
// instead reads 0.5.
double velocityOpacity(int velocity)
{
    static constexpr double table[8] = {0.5, 0.6, 0.7, 0.8, 0.88, 0.94, 1.0, 1.0};
    return table[std::clamp((velocity + 1) / 16 - 1, 0, 7)];
}

QPen gracePen(const QColor& color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

// Works through the grace notes of one beat whose main note stands at x. The heads must be those
// placed for this same Beat object, because a grace finds its main note's head by the address of
// the Note.
void ScorePage::paintGraceNotes(QPainter* painter, int index, const BarLayout& layout, const Beat& beat, double x,
                                const std::vector<PlacedNoteHead>& heads)
{
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const double gap = staffLineGap;
    const double staffTop = system.staffTop;
    const QColor ink = textColor;
    // Dims the beat to 0.35 when it lies outside the cursor's voice, but not in offscreen
    // rendering or during playback.
    const double voiceFactor =
        !offscreen && !playbackRunning && grayInactiveVoices && beat.voice != cursorVoice ? 0.35 : 1.0;
    const double gx = x - 12;

    for (const Note& note : beat.notes) {
        if (!note.grace)
            continue;
        const Grace& grace = *note.grace;
        const double opacity = (showDynamics ? velocityOpacity(grace.velocity) : 1.0) * voiceFactor;
        // A copy carries the grace's fret and type into the spelling. The original must stay as it
        // is, since its address and pitch are used further down to find where the transition ends.
        Note graceNote = note;
        graceNote.fret = grace.fret;
        graceNote.type = grace.isDead ? NoteType::Dead : NoteType::Normal;
        const SpelledNote spelled = spellPitch(track, graceNote, bar.keySignature);
        // Strings count from 1, so string 1 lies on the top line of the tablature.
        const double tabY = (note.string - 1) * tabLineGap + system.tabTop;

        // How the grace leads into its note, between (gx, b) and (x, c).
        auto transition = [&](double b, double c) {
            // The transitions set their own pen and clear the brush, as a brush left over from
            // earlier drawing would fill the open curves.
            painter->save();
            painter->setBrush(Qt::NoBrush);
            switch (grace.transition) {
            case GraceTransition::Slide:
                painter->setPen(gracePen(ink, 0.65));
                paint::drawLine(painter, QPointF(gx + 5, b), QPointF(x - 5, c));
                break;
            case GraceTransition::Bend: {
                painter->setPen(gracePen(ink, 0.65));
                // The control point lies 12 px above the higher of the two heights, so the curve
                // arches over both ends. The two short lines from its end point form the
                // arrowhead.
                QPainterPath curve(QPointF(gx + 4, b - 3));
                const QPointF end(x - 4, c - 5);
                curve.quadTo(QPointF(x - 9, std::min(b, c) - 12), end);
                paint::drawPath(painter, curve);
                paint::drawLine(painter, end, QPointF(x - 8, c - 8));
                paint::drawLine(painter, end, QPointF(x - 3, c - 10));
                break;
            }
            case GraceTransition::Hammer: {
                painter->setPen(gracePen(ink, 0.8));
                const QPointF from(gx + 3, b + 4);
                const QPointF to(x - 4, c + 4);
                // The control points stand at one and three quarters of the way, both pushed down
                // 7 px, so the slur sags 0.75 * 7 = 5.25 px below the straight line at its middle.
                const QPointF quarter = (to - from) / 4;
                QPainterPath slur(from);
                slur.cubicTo(from + quarter + QPointF(0, 7), to - quarter + QPointF(0, 7), to);
                paint::drawPath(painter, slur);
                break;
            }
            case GraceTransition::None:
                break;
            }
            painter->restore();
        };

        if (showNotation) {
            // One position is half a line gap, and higher positions lie further up. Without
            // clefTranspose, position 38 gives 0, the top line, and 30 gives 4 gaps, the bottom
            // line.
            const double offset = (19 - (spelled.position + track.clefTranspose) * 0.5) * gap;
            const double gy = staffTop + offset;
            painter->save();
            QPen ledger(ink);
            if (printing) {
                ledger.setWidthF(1 / scale);
            } else {
                // Width 0 and the cosmetic flag keep the line one device pixel wide whatever the
                // painter's scale.
                ledger.setWidth(0);
                ledger.setCosmetic(true);
            }
            painter->setPen(ledger);
            // Staff lines lie at 0 to 4 gaps, so ledger lines start at -1 above and at 5 below.
            // The 0.1 px tolerance lets a head exactly on a ledger line keep that line despite
            // rounding: an offset of -2 gaps draws two lines, -1.5 gaps one.
            for (int k = 1; -k * gap >= offset - 0.1; ++k)
                paint::drawLine(painter, QPointF(gx - 5, staffTop - k * gap),
                                QPointF(gx + 5, staffTop - k * gap));
            for (int k = 5; k * gap <= offset + 0.1; ++k)
                paint::drawLine(painter, QPointF(gx - 5, staffTop + k * gap),
                                QPointF(gx + 5, staffTop + k * gap));
            painter->restore();

            const char code = spelled.percussionHead != 0 ? char(spelled.percussionHead)
                                                          : (grace.isDead ? glyph::DeadHead : glyph::FilledHead);
            const CentredGlyph head = noteHeadGlyph(code, false, beat.durationValue);
            painter->save();
            // Moving before scaling shrinks the head about its own centre; the other order would
            // scale gx and gy too. The opacity set here ends with the restore and so doesn't reach
            // the stem and flag.
            painter->translate(gx, gy);
            painter->scale(0.55, 0.55);
            painter->setOpacity(opacity);
            fillGlyph(painter, head, QPointF(), ink);
            painter->restore();

            // The head's right edge is measured unscaled, so it takes the same 0.55 as the head,
            // and the stem sits slightly inside that edge.
            const double stemX = gx + (head.bounds.right() - 0.45) * 0.55;
            painter->save();
            painter->setPen(gracePen(ink, 0.65));
            paint::drawLine(painter, QPointF(stemX, gy), QPointF(stemX, gy - 14));
            if (!grace.isOnBeat)
                paint::drawLine(painter, QPointF(stemX - 4, gy - 2), QPointF(stemX + 5, gy - 8));
            painter->translate(stemX, gy - 14);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            fillGlyphText(painter, musicFontFamily, QString(QChar(72)), graceFlagSize, QPointF(), ink);
            painter->restore();

            if (!track.isPercussionTrack) {
                // The double remainder keeps the index in 0 to 6 for negative positions too: -1
                // becomes 6. The grace is compared with the key signature alone, so accidentals
                // earlier in the bar don't count here.
                const int inKey = keySignatureAccidental(((spelled.position % 7) + 7) % 7, bar.keySignature);
                if (spelled.alteration != inKey) {
                    const int sign = spelled.alteration > 0 ? 68 : spelled.alteration == 0 ? 70 : 69;
                    fillGlyphText(painter, musicFontFamily, QString(QChar(sign)), 16, QPointF(gx - 8, gy), ink);
                }
            }

            // The computed height is a fallback; the centre of the placed head replaces it when
            // the main note is among the heads.
            double mainY = staffTop + noteStaffY(track, note, bar.keySignature, gap);
            for (const PlacedNoteHead& placed : heads)
                if (placed.note == &note)
                    mainY = placed.centre.y();
            transition(gy, mainY);
        }

        if (showTablature) {
            const QString text = grace.isDead ? QStringLiteral("x") : QString::number(grace.fret);
            const CentredGlyph digits = tupletDigitsGlyph(musicFontFamily, text);
            const QRectF box = digits.bounds;
            painter->save();
            painter->translate(gx, tabY);
            painter->scale(0.6, 0.6);
            // The paper rectangle hides the string line behind the number. It is painted at full
            // opacity, because a dimmed one would let the line show through.
            if (!box.isEmpty()) {
                painter->save();
                painter->setOpacity(1);
                painter->setPen(Qt::NoPen);
                painter->setBrush(paperColor);
                painter->drawRect(QRectF(box.left() - 1.1, box.top() - 0.65, box.width() + 2.2, box.height() + 1.3));
                painter->restore();
            }
            painter->setOpacity(opacity);
            fillGlyph(painter, digits, QPointF(), ink);
            painter->restore();
            // With no staff to carry them, the stem and flag go above the number on the tablature.
            if (!showNotation) {
                painter->save();
                painter->setPen(gracePen(ink, 0.65));
                paint::drawLine(painter, QPointF(gx, tabY - 4), QPointF(gx, tabY - 16));
                painter->translate(gx, tabY - 16);
                painter->setPen(Qt::NoPen);
                painter->setBrush(ink);
                fillGlyphText(painter, musicFontFamily, QString(QChar(72)), graceFlagSize, QPointF(), ink);
                painter->restore();
            }
            // Both notes share a string, so the transition starts and ends at the same height.
            transition(tabY, tabY);
        }
    }
}
