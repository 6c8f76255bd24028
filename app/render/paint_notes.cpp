// The notes of one bar as the score painter draws them: note heads with
// ledger lines and accidentals, ties, augmentation and staccato dots, stems,
// flags, beams, tuplets and rests on the staff; fret numbers and the rhythm
// line on the tablature; bend curves and tremolo-bar lines; and the legato
// arcs and slides that reach into the bar from the previous system.

#include "score_page.h"

#include "drawing_recorder.h"

#include "bend_curves.h"
#include "internal/note_paint_state.h"
#include "internal/paint_helpers.h"
#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "pitch_spelling.h"
#include "score_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace zoza;
using namespace zoza::layout;

namespace {

constexpr double flagSize = 24.566929;
constexpr double accidentalSize = 22.5;
constexpr double stemWidth = 0.85;
// Height in px of one unit of bend value. paintBeatBends multiplies by it to plot a point and
// divides by it to get the amount back for the label, so both uses must share this constant.
// tremoloStep serves the tremolo bar in the same way.
constexpr double bendStep = 6;
constexpr double tremoloStep = 3;

int flagLevel(const Beat& beat)
{
    return flagCount(beat.durationValue);
}

// Built once per thread and then shared, so the reference stays valid as long as the thread runs.
// The size is set in pixels, which keeps it independent of the device's resolution.
const QFont& bendFont()
{
    thread_local const QFont font = [] {
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(9);
        return font;
    }();
    return font;
}

// The filled tie of standard notation between two points on side d (+1
// below, -1 above): at most 5 px high and 1.25 px thick.
void drawTie(QPainter* painter, const QColor& color, QPointF s, QPointF e, double d)
{
    const double length = e.x() - s.x();
    // Also drops ties whose end lies left of their start.
    if (length <= 0.5)
        return;
    double h = 5;
    double t = 1.25;
    // Ties shorter than about 16.7 px flatten in proportion: a length of 10 gives h = 3 with t
    // still 1.25, a length of 5 gives h = 1.5 and t = 0.7. Without this a short tie would bulge.
    if (0.3 * length < 5) {
        h = 0.3 * length;
        t = std::min(0.14 * length, 1.25);
    }
    const QPointF c1(s.x() + length / 4, s.y() + h * d);
    const QPointF c2(e.x() - length / 4, e.y() + h * d);
    QPainterPath path(s);
    path.cubicTo(c1, c2, e);
    // The way back runs through the same control points moved t further out, so both curves meet
    // at s and e and the tie tapers to a point there.
    path.cubicTo(QPointF(c2.x(), c2.y() + t * d), QPointF(c1.x(), c1.y() + t * d), s);
    paint::fillPath(painter, path, color);
}

void fillCircle(QPainter* painter, const QColor& color, QPointF centre, double diameter)
{
    QPainterPath dot;
    dot.addEllipse(centre, diameter / 2, diameter / 2);
    paint::fillPath(painter, dot, color);
}

// One note head as placed for painting.
struct PlacedHead
{
    // Points at the beat's own note. Its address serves as identity when matching stem notes,
    // displaced heads and slides, so the notes must not be copied or moved while a bar is painted.
    const Note* note = nullptr;
    double y = 0;      // centre, absolute
    double yStaff = 0; // below the staff's top line
    QPointF centre;
    const CentredGlyph* glyph = nullptr; // held by the layout
    // Part of the key for cached stem starts, so heads of different shape must have different
    // values.
    int key = 0; // head character, harmonics marked
    SpelledNote spelled;
};

// A beat with its geometry settled before anything is painted. Beams, tuplets and the arcs from
// the previous system read the stems and heads of beats other than the one being drawn, which is
// why all beats are placed first.
struct PlacedBeat
{
    const Beat* beat = nullptr;
    double x = 0;      // the onset's x
    double stemX = 0;
    bool up = true;
    bool hasStem = false;
    StemLine stem;
    std::vector<PlacedHead> heads;
    size_t stemHead = 0; // index into heads
};

} // namespace

// Draws a filled arc that tapers at both ends and returns the horizontal distance. The distance
// comes back even when it is 2 or less, or negative, and nothing is drawn.
double ScorePage::drawTieArc(QPainter* painter, QPointF from, QPointF to, bool downwards) const
{
    const double length = to.x() - from.x();
    if (length <= 2)
        return length;
    const double d = downwards ? 1 : -1;
    double height = 0.15 * length;
    double thickness = 0.045 * length;
    // Height follows length but stays between 4 and 9 px, and thickness is at most 1.5. A length
    // of 20 gives 3, raised to 4, with thickness 0.9; 40 gives 6 with 1.5; 100 gives 15, cut to 9.
    // The sign for the direction is applied after this, as the comparisons need a positive height.
    if (height < 4) {
        height = 4;
        thickness = std::min(thickness, 1.5);
    } else if (height > 9) {
        height = 9;
        thickness = 1.5;
    } else {
        thickness = std::min(thickness, 1.5);
    }
    height *= d;
    const QPointF c1(from.x() + length / 4, from.y() + height);
    const QPointF c2(to.x() - length / 4, to.y() + height);
    QPainterPath path(from);
    path.cubicTo(c1, c2, to);
    path.cubicTo(c2 + QPointF(0, d * thickness), c1 + QPointF(0, d * thickness), from);
    // A recorder of boxes gets the bare path without the changes of pen, brush and saved state.
    if (paint::DrawingRecorder::boxesOf(painter)) {
        paint::drawPath(painter, path);
        return length;
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(textColor);
    painter->drawPath(path);
    painter->restore();
    return length;
}

// Paints a bar in passes: every beat is placed, then each is drawn with its marks, then come
// beams, tuplets, the tablature rhythm and the arcs from the previous system. The last head on
// each string is kept in notePaint between calls, so the bars of a system should be painted from
// left to right for ties to find where they start. The layout must be the element of systemBars
// itself, not a copy, because the first and last bar are recognised by address.
void ScorePage::paintBarNotes(QPainter* painter, int index, const BarLayout& layout)
{
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    // A system may have a bar the track lacks; nothing is painted for it.
    if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
        return;
    const Bar& bar = track.bars[size_t(layout.bar)];
    if (!notePaint)
        notePaint = std::make_shared<NotePaintState>();
    // The state is made on first use and restarted when another system begins, while bars of the
    // same system share it.
    if (notePaint->system != index)
        notePaint->startSystem(index);
    NotePaintState& state = *notePaint;
    // Into a recorder of boxes only the boxes count: the opacities and the
    // states saved around them are left out.
    const bool boxesOnly = paint::DrawingRecorder::boxesOf(painter) != nullptr;

    const std::shared_ptr<const BarNotation> notation = barNotation(track, bar, layout);
    const std::vector<BarLayout>& systemLayouts = systemBars[size_t(index)];
    const bool firstInSystem = &layout == &systemLayouts.front();
    const bool lastInSystem = &layout == &systemLayouts.back();
    const Bar* next = size_t(layout.bar) + 1 < track.bars.size() ? &track.bars[size_t(layout.bar) + 1] : nullptr;
    const double barX = systemLeft + layout.x;
    const double barRight = barX + layout.width;
    const double gap = staffLineGap;
    const double staffTop = system.staffTop;
    const double tabTop = system.tabTop;
    const double tabBottom = tabTop + (track.stringCount - 1) * tabLineGap;
    const bool pitched = !track.isPercussionTrack;

    // A tick without a recorded onset falls back to the start of the bar's content.
    auto onsetX = [&](int tick) {
        const auto found = layout.onsetX.find(tick);
        return barX + (found != layout.onsetX.end() ? found->second : layout.contentStart);
    };
    auto voiceOpacity = [&](const Beat& beat) {
        return !offscreen && !playbackRunning && grayInactiveVoices && beat.voice != cursorVoice ? 0.35 : 1.0;
    };

    // Stem x on whole device pixels on screen, and the stem's width there.
    double sx = 0;
    double sy = 0;
    const bool snapStems = snapsToPixels() && paint::pureDeviceScale(painter, sx, sy);
    // On screen the stem gets a whole number of device pixels, at least one. At a scale of 2, 0.85
    // becomes 1.7, rounds to 2 pixels and gives a pen of 1.0; at 0.5 it would round to 0 and is
    // held at 1.
    const double stemDeviceWidth = snapStems ? std::max(std::round(stemWidth * sx), 1.0) : 0;
    const double stemPenWidth = snapStems ? stemDeviceWidth / sx : stemWidth;
    // Shifts x so that the stem's left edge falls on a pixel boundary. With a 1 pixel stem whose
    // centre is at device 10.3, the edge at 9.8 rounds to 10 and the centre goes to 10.5; the
    // shift of 0.2 is divided by sx to return to painter units.
    auto snapStem = [&](double x) {
        if (!snapStems)
            return x;
        const double v = stemDeviceWidth / 2;
        const double device = painter->deviceTransform().map(QPointF(x, 0)).x();
        return x + (std::round(device - v) + v - device) / sx;
    };

    // Place every beat: its x, stem and note heads.
    std::vector<PlacedBeat> placed;
    placed.reserve(notation->beats.size());
    for (const Beat* beat : notation->beats) {
        PlacedBeat p;
        p.beat = beat;
        p.x = onsetX(beat->start);
        const auto stem = notation->stems.find(beat);
        // A beat without an entry keeps hasStem false and up true, and the up value still decides
        // the side of its ties and dots.
        if (stem != notation->stems.end()) {
            p.hasStem = true;
            p.stem = stem->second;
            p.up = stem->second.up;
        }
        if (!beat->notes.empty()) {
            const std::vector<NoteHeadLine> lines = noteHeadLines(track, bar, *beat, gap);
            // Needs the stem direction found above, as it picks the note the stem belongs to and
            // the heads that move to the stem's other side.
            const NoteHeadLayout heads = zoza::noteHeadLayout(lines, gap, p.up);
            p.heads.reserve(lines.size());
            for (const auto& [y, note] : lines) {
                PlacedHead head;
                head.note = note;
                head.yStaff = y;
                head.y = staffTop + y;
                const SpelledNote spelled = spellPitch(track, *note, bar.keySignature);
                head.spelled = spelled;
                // The order of the tests matters: a percussion head wins over a dead note, and
                // both win over the open heads chosen by duration.
                int character = glyph::FilledHead;
                if (spelled.percussionHead != 0)
                    character = spelled.percussionHead;
                else if (isDeadNote(*note))
                    character = glyph::DeadHead;
                else if (beat->durationValue == 1)
                    character = glyph::WholeHead;
                else if (beat->durationValue == 2)
                    character = glyph::HalfHead;
                const bool harmonic = note->harmonicType != HarmonicType::None;
                head.glyph = &noteHeadGlyph(character, harmonic, beat->durationValue);
                // A harmonic adds 0x200 for durations 1 and 2 and 0x100 for the others, which
                // separates open and filled harmonic heads from each other and from the plain ones
                // in the cache of stem starts.
                head.key = character + (harmonic ? (beat->durationValue < 3 ? 0x200 : 0x100) : 0);
                p.heads.push_back(std::move(head));
            }
            for (size_t i = 0; i < p.heads.size(); ++i)
                if (p.heads[i].note == heads.stemNote)
                    p.stemHead = i;
            const QRectF box = p.heads[p.stemHead].glyph->bounds;
            // The stem runs at the right edge of its head when it points up and at the left edge
            // when down, 0.45 px inside so that the two overlap.
            p.stemX = snapStem(p.up ? p.x + box.right() - 0.45 : p.x + box.left() + 0.45);
            for (PlacedHead& head : p.heads) {
                const auto displaced = heads.displaced.find(head.note);
                const bool other = displaced != heads.displaced.end() && displaced->second;
                const QRectF hb = head.glyph->bounds;
                // Heads are placed from the stem, not from the onset, so they follow it when it is
                // snapped to pixels. An undisplaced head with an upward stem, or a displaced one
                // with a downward stem, ends at the stem's left; the other two cases start at its
                // right.
                const double cx = p.up != other ? p.stemX + 0.45 - hb.right() : p.stemX - 0.45 - hb.left();
                head.centre = paint::alignedCentre(painter, !snapsToPixels(), QPointF(cx, head.y), hb.size());
            }
        } else {
            // A rest has no stem, so the tuplet bracket and the beat marks use its onset instead.
            p.stemX = p.x;
        }
        placed.push_back(std::move(p));
    }

    // Local to this call, so accidentals lapse at the bar line. The key is the full staff
    // position, not the step within the octave, so a sign in one octave has no effect in another.
    // Both voices share the map.
    FlatMap<int, int> alterations; // staff position -> alteration in force
    const BarTextRows textRows = barTextRows(index, layout, *notation);
    const QColor ink = textColor;
    // Made once for the bar: every head, rest and fret fills with them.
    const QBrush inkBrush(ink);
    const QBrush paperBrush(paperColor);
    const QPen ledgerPen(inkBrush, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    const QPen stemPen(inkBrush, stemPenWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    std::vector<PlacedNoteHead> marksHeads;
    for (const PlacedBeat& p : placed) {
        const Beat& beat = *p.beat;
        const double fv = voiceOpacity(beat);
        // Direction away from the stem: +1 is down for an upward stem, -1 is up for a downward
        // one. Ties and staccato dots use it.
        const double d = p.up ? 1 : -1;

        if (showNotation && !p.heads.empty()) {
            // The accidentals of a chord stand left of its leftmost head, so a displaced head
            // isn't overprinted by the sign of another.
            double leftmost = p.x;
            for (const PlacedHead& head : p.heads)
                leftmost = std::min(leftmost, head.centre.x() + head.glyph->bounds.left());
            for (const PlacedHead& head : p.heads) {
                const Note& note = *head.note;
                const QRectF box = head.glyph->bounds.translated(head.centre);
                // Only the opacity changes around the head: setting it back
                // costs less than a saved state, which a PDF writes out again.
                if (boxesOnly) {
                    fillGlyph(painter, *head.glyph, head.centre, inkBrush);
                } else {
                    const double opacity = painter->opacity();
                    painter->setOpacity(noteOpacity(beat, note));
                    fillGlyph(painter, *head.glyph, head.centre, inkBrush);
                    painter->setOpacity(opacity);
                }

                // Ledger lines above and below the staff.
                if (head.yStaff <= -gap + 0.1 || head.yStaff >= 5 * gap - 0.1)
                    painter->setPen(ledgerPen);
                for (int k = 1; -k * gap >= head.yStaff - 0.1; ++k)
                    paint::drawLine(painter, QPointF(box.left() - 2, staffTop - k * gap),
                                    QPointF(box.right() + 2, staffTop - k * gap));
                for (int k = 5; k * gap <= head.yStaff + 0.1; ++k)
                    paint::drawLine(painter, QPointF(box.left() - 2, staffTop + k * gap),
                                    QPointF(box.right() + 2, staffTop + k * gap));

                // Accidental where the alteration in force differs.
                if (pitched && !isTieNote(note)) {
                    const SpelledNote& spelled = head.spelled;
                    const auto known = alterations.find(spelled.position);
                    // An alteration already seen at this position in the bar takes precedence over
                    // the key signature.
                    const int inForce = known != alterations.end()
                                            ? known->second
                                            : keySignatureAccidental(((spelled.position % 7) + 7) % 7,
                                                                     bar.keySignature);
                    if (spelled.alteration != inForce) {
                        // Remembering the alteration stops the sign from repeating. Where the key
                        // gives 0, notes altered 1, 1, 0 at the same position draw a sharp,
                        // nothing, then a natural.
                        alterations[spelled.position] = spelled.alteration;
                        const char code = spelled.alteration >= 1   ? glyph::Sharp
                                          : spelled.alteration == 0 ? glyph::Natural
                                                                    : glyph::Flat;
                        // The box of each sign is measured once and kept in the state, which saves
                        // building the glyph's path for every accidental.
                        auto made = state.accidentals.find(code);
                        if (made == state.accidentals.end()) {
                            const QString text{QChar(code)};
                            const QPainterPath path = glyphPath(musicFontFamily, text, accidentalSize);
                            made = state.accidentals.emplace(code, std::pair(path.boundingRect(), text)).first;
                        }
                        const auto& [signBox, signText] = made->second;
                        // Puts the right edge of the sign's box 1.5 px left of the leftmost head.
                        // Alignment works on the centre of the box, so that is added for the call
                        // and taken off again when drawing.
                        const QPointF origin(leftmost - 1.5 - signBox.right(), head.y);
                        const QPointF centre = paint::alignedCentre(
                            painter, !snapsToPixels(), origin + signBox.center(), signBox.size());
                        if (!boxesOnly) {
                            painter->save();
                            painter->setOpacity(fv);
                        }
                        fillGlyphText(painter, musicFontFamily, signText, accidentalSize, centre - signBox.center(),
                                      inkBrush);
                        if (!boxesOnly)
                            painter->restore();
                    }
                }

                // Tie into a tied note, from the last head on its string.
                const std::pair<int, int> key(beat.voice, note.string);
                if (isTieNote(note)) {
                    // This must come before lastHead is overwritten below, or the tie would start
                    // at its own head. If no head is known for this voice and string, the tie
                    // starts just inside the bar at the height of the tied note.
                    const auto from = state.lastHead.find(key);
                    const QPointF start = from != state.lastHead.end()
                                              ? QPointF(from->second.x() + 4, from->second.y() + 4 * d)
                                              : QPointF(barX + 2, head.y + 4 * d);
                    drawTie(painter, ink, start, QPointF(head.centre.x() - 4, head.y + 4 * d), d);
                }
                // Tie leaving the system toward a tied note in the next bar.
                if (lastInSystem && next && note.type != NoteType::None &&
                    next->start == beat.start + beat.durationTicks) {
                    // Applies where the beat reaches exactly to the next bar's start and that bar
                    // opens with a tied note in the same voice on the same string. The other half
                    // is drawn when that bar is painted in the next system.
                    bool tiedOn = false;
                    for (const Beat& other : next->beats)
                        if (other.voice == beat.voice && other.start == next->start && isNormalBeat(other))
                            for (const Note& n : other.notes)
                                tiedOn = tiedOn || (isTieNote(n) && n.string == note.string);
                    if (tiedOn) {
                        // The tie reaches 29 px past the onset but stops 5 px before the bar line,
                        // except that 15 px are kept in any case. For an onset at 100, a bar
                        // ending at 120 gives 115; one ending at 110 would give 105 and is raised
                        // to 115, past the bar line.
                        const double endX = std::max(std::min(p.x + 29, barRight - 5), p.x + 15);
                        drawTie(painter, ink, QPointF(head.centre.x() + 4, head.y + 4 * d),
                                QPointF(endX, head.y + 4 * d), d);
                    }
                }
                state.lastHead[key] = QPointF(head.centre.x(), head.y);

                if (beat.isDotted) {
                    // A dot beside a head on a line would vanish into it, so it moves up half a
                    // gap: a head at 2.0 gaps has its dot at 1.5, while one at 2.5 keeps its own
                    // height. The tolerance absorbs rounding.
                    const double onLine = head.yStaff / gap;
                    const double y = std::abs(onLine - std::round(onLine)) <= 0.01 ? head.y - gap / 2 : head.y;
                    fillCircle(painter, ink, QPointF(box.right() + 3, y), 2.8);
                }
            }

            // Stem from the head to its free end, then the flag of a lone beat.
            if (p.hasStem && beat.durationValue >= 2) {
                const PlacedHead& head = p.heads[p.stemHead];
                // The distance from head centre to stem varies with pixel alignment, so it is
                // rounded to hundredths for the key; otherwise tiny differences would make a new
                // cache entry each time.
                const double dx = p.stemX - head.centre.x();
                const auto cacheKey = std::make_tuple(head.key, p.up, int(std::lround(dx * 100)));
                auto found = state.stemStarts.find(cacheKey);
                if (found == state.stemStarts.end()) {
                    double start = std::nan("");
                    const QRectF hb = head.glyph->bounds;
                    // Samples 129 heights from the top of the head down along the stem's x. An
                    // upward stem keeps the last point inside the outline and a downward one stops
                    // at the first, so either way the stem crosses the whole head and leaves no
                    // gap at its slanted edge. If no point lies inside, NaN is cached too, and the
                    // stem then starts at the centre of the head.
                    for (int i = 0; i <= 128; ++i) {
                        const double y = hb.top() + i * hb.height() / 128;
                        if (head.glyph->path.contains(QPointF(dx, y))) {
                            if (p.up || std::isnan(start))
                                start = y;
                            if (!p.up)
                                break;
                        }
                    }
                    found = state.stemStarts.emplace(cacheKey, start).first;
                }
                const double startY =
                    staffTop + p.stem.headY + (std::isnan(found->second) ? 0.0 : found->second);
                painter->setPen(stemPen);
                paint::drawLine(painter, QPointF(p.stemX, startY),
                                QPointF(p.stemX, staffTop + p.stem.stemEndY));
                if (beat.durationValue >= 8 && !notation->beamedBeats.count(&beat)) {
                    // Upward flags use the codes 72 to 75 and downward ones 76 to 79. Capping the
                    // level at 4 keeps an upward flag out of the downward codes.
                    const int k = std::min(flagLevel(beat), 4);
                    drawGlyph(painter, (p.up ? 71 : 75) + k, p.stemX, staffTop + p.stem.stemEndY, flagSize);
                }
            }
        }

        // Staccato: one dot, on the head away from the stem.
        {
            // With one staccato note the dot goes to that note's head. With several there is still
            // one dot, at the outermost head away from the stem: heads run from top to bottom, so
            // that is the last for an upward stem and the first for a downward one.
            int count = 0;
            for (const Note& note : beat.notes)
                count += note.staccato ? 1 : 0;
            if (count > 0) {
                if (showNotation && !p.heads.empty()) {
                    const PlacedHead* chosen = nullptr;
                    if (count == 1) {
                        for (const PlacedHead& head : p.heads)
                            if (head.note->staccato)
                                chosen = &head;
                    } else {
                        chosen = p.up ? &p.heads.back() : &p.heads.front();
                    }
                    if (chosen)
                        fillCircle(painter, ink, QPointF(chosen->centre.x(), chosen->y + 6 * d), 2.6);
                } else if (!showNotation) {
                    // Without a staff the dot stands 7 px above the top string line.
                    fillCircle(painter, ink, QPointF(p.x, tabTop - 7), 2.6);
                }
            }
        }

        // Rests on the staff; the tablature shows none.
        if (showNotation && beat.notes.empty()) {
            // Rests of voice 1 move down two gaps to make room, but only if voice 0 has beats in
            // this bar; alone, they keep the normal height.
            bool firstVoiceUsed = false;
            for (const Beat* other : notation->beats)
                firstVoiceUsed = firstVoiceUsed || other->voice == 0;
            const double o = beat.voice == 1 && firstVoiceUsed ? 2 * gap : 0;
            const bool block = beat.durationValue == 1 || beat.durationValue == 2;
            const CentredGlyph* rest = nullptr;
            if (!block) {
                // Rest glyphs are cached by duration. Durations 1 and 2 are plain rectangles and
                // leave the pointer null, so every use of it below depends on block being false.
                auto cached = state.restPaths.find(beat.durationValue);
                if (cached == state.restPaths.end())
                    cached = state.restPaths
                                 .emplace(beat.durationValue, restGlyph(musicFontFamily, beat.durationValue, gap))
                                 .first;
                rest = &cached->second;
            }
            if (!boxesOnly) {
                painter->save();
                painter->setOpacity(fv);
            }
            if (beat.isDotted) {
                const double r = block ? p.x + 5 : p.x + rest->bounds.right();
                fillCircle(painter, ink, QPointF(r + 3, staffTop + 1.5 * gap + o), 2.8);
            }
            if (block) {
                // The whole rest hangs from the second line, covering gap to gap + 4, while the
                // half rest stands on the middle line, ending at 2 * gap. paintTuplets repeats
                // these numbers to clear the rests, so change both together.
                const double y0 = beat.durationValue == 1 ? gap : 2 * gap - 4;
                paint::fillRect(painter, QRectF(p.x - 5, staffTop + y0 + o, 10, 4), inkBrush);
            } else {
                fillGlyph(painter, *rest, QPointF(p.x, staffTop + o), inkBrush);
            }
            if (!boxesOnly)
                painter->restore();
        }

        // Fret numbers over a knock-out of the string line.
        if (showTablature) {
            for (const Note& note : beat.notes) {
                // A plain fret number is looked up by the fret, without
                // making its text.
                const bool plain = plainFretNumber(note) && note.fret >= 0 && note.fret < 256;
                // Two lookups: plainFrets by number, then fretPaths by text. The first holds
                // pointers to entries of the second, so those entries must keep their address
                // while more are added.
                const CentredGlyph* found = plain && size_t(note.fret) < state.plainFrets.size()
                                                ? state.plainFrets[size_t(note.fret)]
                                                : nullptr;
                if (!found) {
                    const QString text = fretText(beat, note);
                    // A note without text is passed over entirely, its trill number included.
                    if (text.isEmpty())
                        continue;
                    auto cached = state.fretPaths.find(text);
                    if (cached == state.fretPaths.end())
                        cached = state.fretPaths.emplace(text, tupletDigitsGlyph(musicFontFamily, text)).first;
                    found = &cached->second;
                    if (plain) {
                        // The table grows to the highest fret met, with gaps left null so that
                        // they take the slow way once. The bound of 256 above limits its size.
                        if (state.plainFrets.size() <= size_t(note.fret))
                            state.plainFrets.resize(size_t(note.fret) + 1, nullptr);
                        state.plainFrets[size_t(note.fret)] = found;
                    }
                }
                const CentredGlyph& digits = *found;
                const QRectF pathBox = digits.bounds;
                const double stringY = tabTop + (note.string - 1) * tabLineGap;
                // The path is centred on its box.
                const QPointF centre =
                    paint::alignedCentre(painter, !snapsToPixels(), QPointF(p.x, stringY), pathBox.size());
                const QRectF box = pathBox.translated(centre);
                // The knock-out is drawn at full opacity so that the string line can't show
                // through a dimmed number. The opacity then changes to the note's own for the
                // digits.
                if (!boxesOnly)
                    painter->setOpacity(1.0);
                paint::fillRect(painter, box.adjusted(-1.1, -0.65, 1.1, 0.65), paperBrush);
                if (!boxesOnly)
                    painter->setOpacity(noteOpacity(beat, note));
                fillGlyph(painter, digits, centre, inkBrush);
                if (!boxesOnly)
                    painter->setOpacity(fv);
                // A negative trillFret means no trill. Otherwise the number follows in brackets at
                // 0.7 size, 3 px right of the fret's box and centred on its height.
                if (note.trillFret >= 0) {
                    const QPainterPath trill =
                        QTransform::fromScale(0.7, 0.7)
                            .map(tupletDigitsPath(musicFontFamily, QStringLiteral("(%1)").arg(note.trillFret)));
                    const QRectF trillBox = trill.boundingRect();
                    paint::fillPath(painter,
                                    trill.translated(box.right() + 3 - trillBox.left(),
                                                     box.center().y() - trillBox.center().y()),
                                    ink);
                }
            }
        }

        // The vector is reused for each beat, so its contents hold only until the next one;
        // paintBeatMarks gets the final, aligned head centres.
        marksHeads.clear();
        for (const PlacedHead& head : p.heads)
            marksHeads.push_back({head.note, head.centre, head.glyph->bounds});
        paintBeatMarks(painter, index, layout, *notation, textRows, beat, p.x, p.stemX, marksHeads);
    }
    // The fret numbers leave the opacity of their voice on the painter, so it is reset before the
    // marks of the whole bar.
    painter->setOpacity(1.0);
    paintBarMarker(painter, index, layout);
    paintLetRing(painter, index, layout);

    // Beams of the staff, and of the rhythm under the tablature.
    auto placedOf = [&](const Beat* beat) -> const PlacedBeat* {
        // Returns null for a beat that wasn't placed in this bar. The pointers stay valid because
        // placed no longer changes.
        for (const PlacedBeat& p : placed)
            if (p.beat == beat)
                return &p;
        return nullptr;
    };
    // Draws a group's beams level by level, at the points that position gives for each beat, so
    // the same code serves the sloping beams of the staff and the flat ones of the rhythm. Groups
    // must have at least two beats, as a partial beam needs a neighbour to point at; the callers
    // check this.
    auto drawBeams = [&](const BeatGroup& group, auto position, bool up, double partialReach) {
        const size_t n = group.size();
        for (int level = 1; level <= 4; ++level) {
            std::vector<char> joined(n, 0);
            for (size_t i = 0; i + 1 < n; ++i) {
                // The break is stored on the right-hand beat and cuts the levels above its value:
                // 1 separates levels 2 to 4, 2 separates 3 and 4, and 0 cuts none. Level 1 is
                // exempt, so the group stays joined.
                const int b = group[i + 1]->breakSecondary;
                joined[i] = flagLevel(*group[i]) >= level && flagLevel(*group[i + 1]) >= level &&
                            !(level > 1 && b >= 1 && b < level);
            }
            for (size_t i = 0; i < n; ++i) {
                const QPointF a = position(group[i]);
                if (i + 1 < n && joined[i]) {
                    const QPointF b = position(group[i + 1]);
                    drawBeamSegment(painter, a.x(), a.y(), b.x(), b.y(), up, level);
                    continue;
                }
                // What remains are beats that need this level but share it with neither neighbour.
                // In a group with levels 1 and 2, the second beat gets a stub at level 2 while the
                // first has none.
                if (level == 1 || flagLevel(*group[i]) < level || (i > 0 && joined[i - 1]))
                    continue;
                // The last beat's stub points back and the others point forward.
                const QPointF other = position(group[i == n - 1 ? i - 1 : i + 1]);
                const double span = std::abs(other.x() - a.x());
                if (span <= 0)
                    continue;
                // The stub has the requested reach but covers at most 0.4 of the distance, so
                // stubs from both sides can't meet. With a reach of 7, a span of 28 gives 0.25 and
                // so 7 px, and a span of 10 gives 4 px. Scaling the whole vector keeps the stub on
                // the beam's slope.
                const double f = std::min(partialReach / span, 0.4);
                const QPointF end = a + (other - a) * f;
                // Segments are handed over from left to right, so a stub pointing back has its
                // ends swapped.
                if (end.x() < a.x())
                    drawBeamSegment(painter, end.x(), end.y(), a.x(), a.y(), up, level);
                else
                    drawBeamSegment(painter, a.x(), a.y(), end.x(), end.y(), up, level);
            }
        }
    };
    if (showNotation) {
        for (const BeatGroup& group : notation->beamGroups) {
            if (group.size() < 2)
                continue;
            // The first beat decides for the whole group: its stem direction gives the side of the
            // further beams, and its voice the opacity.
            const PlacedBeat* first = placedOf(group.front());
            if (!first || !first->hasStem)
                continue;
            if (!boxesOnly) {
                painter->save();
                painter->setOpacity(voiceOpacity(*group.front()));
            }
            drawBeams(
                group,
                [&](const Beat* beat) {
                    const PlacedBeat* p = placedOf(beat);
                    return p ? QPointF(p->stemX, staffTop + p->stem.stemEndY) : QPointF();
                },
                first->up, 7);
            if (!boxesOnly)
                painter->restore();
        }
        // Passes on the stem positions after snapping, so that tuplet brackets end exactly at the
        // drawn stems.
        FlatMap<const Beat*, double> stemXs;
        stemXs.reserve(placed.size());
        for (const PlacedBeat& p : placed)
            stemXs[p.beat] = p.stemX;
        paintTuplets(painter, index, layout, *notation, stemXs);
    }

    // The rhythm under the tablature.
    if (showTablature && showRhythm) {
        // All rhythm stems end at this height, which is why the beams below them are level.
        const double y1 = tabBottom + 26;
        painter->save();
        painter->setPen(QPen(QBrush(ink), 0.75, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        for (const PlacedBeat& p : placed) {
            const Beat& beat = *p.beat;
            if (beat.notes.empty() || beat.durationValue < 2)
                continue;
            // Smaller string numbers lie higher, so the minimum finds the beat's topmost fretted
            // string; the search starts from the lowest line.
            int topString = track.stringCount;
            for (const Note& note : beat.notes)
                topString = std::min(topString, note.string);
            // With extendRhythmic the stem begins 5 px below the topmost number and runs down
            // through the tablature; otherwise it begins 6 px below the last line.
            const double y0 = extendRhythmic ? (topString - 1) * tabLineGap + tabTop + 5 : tabBottom + 6;
            paint::drawLine(painter, QPointF(p.x, y0), QPointF(p.x, y1));
            // These stems hang downwards, so the flag comes from the downward codes that start
            // after 75.
            if (beat.durationValue >= 8 && !notation->beamedBeats.count(&beat))
                drawGlyph(painter, 75 + std::min(flagLevel(beat), 4), p.x, y1, flagSize);
            if (beat.isDotted)
                fillCircle(painter, ink, QPointF(p.x + 4, tabBottom + 16), 2.4);
        }
        for (const BeatGroup& group : notation->beamGroups)
            if (group.size() >= 2)
                drawBeams(
                    group, [&](const Beat* beat) { return QPointF(onsetX(beat->start), y1); }, false, 8);
        painter->setFont(smallTextFont(true, true));
        painter->setPen(ink);
        for (const BeatGroup& group : notation->tupletGroups)
            if (!group.empty())
                paint::drawText(
                    painter,
                    QPointF((onsetX(group.front()->start) + onsetX(group.back()->start)) / 2 - 3, y1 + 13),
                    QString::number(group.front()->tupletEnters));
        painter->restore();
    }

    // Legato arcs and slides from the last note of the previous system.
    if (firstInSystem && layout.bar > 0) {
        // The note the arc or slide comes from was painted in another system, so its side is
        // rebuilt here from the data of the previous bar.
        const Bar& previous = track.bars[size_t(layout.bar) - 1];
        for (int voice = 0; voice < 2; ++voice) {
            // Finds the earliest placed beat of the voice in this bar and, below, the latest beat
            // of the previous bar that isn't empty. If either is missing, the voice has nothing to
            // join.
            const PlacedBeat* first = nullptr;
            for (const PlacedBeat& p : placed)
                if (p.beat->voice == voice && (!first || p.beat->start < first->beat->start))
                    first = &p;
            const Beat* last = nullptr;
            for (const Beat& beat : previous.beats)
                if (beat.voice == voice && !isEmptyBeat(beat) && (!last || beat.start >= last->start))
                    last = &beat;
            if (!first || !last)
                continue;
            for (const Note& note : first->beat->notes) {
                const Note* from = nullptr;
                for (const Note& candidate : last->notes)
                    if (candidate.string == note.string)
                        from = &candidate;
                if (!from)
                    continue;
                // A legato slide sets both flags and so draws an arc as well as a line; a hammer
                // gives the arc alone and a shift slide the line alone.
                const bool arc = from->hammer || hasSlide(*from, SlideType::Legato);
                const bool slide = hasSlide(*from, SlideType::Shift) || hasSlide(*from, SlideType::Legato);
                if (!arc && !slide)
                    continue;
                // Both start 2 px inside the bar, since the real starting note is on another
                // system. The line begins below the note when the earlier fret is lower, so that
                // it rises into it, and above it otherwise.
                auto join = [&](double noteX, double y, bool downwards, double offset) {
                    if (arc) {
                        const double dy = downwards ? 5 : -5;
                        drawTieArc(painter, QPointF(barX + 2, y + dy), QPointF(noteX - 3, y + dy), downwards);
                    }
                    if (slide) {
                        painter->save();
                        painter->setPen(QPen(QBrush(ink), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                        const double startY = from->fret < note.fret ? y + offset : y - offset;
                        painter->drawLine(QPointF(barX + 2, startY), QPointF(noteX - 7, y));
                        painter->restore();
                    }
                };
                // On the staff the arc lies on the side away from the stem and the slide starts
                // one gap off; on the tablature the arc is above and the offset is 4 px.
                if (showNotation)
                    for (const PlacedHead& head : first->heads)
                        if (head.note == &note)
                            join(head.centre.x(), head.y, first->up, gap);
                if (showTablature)
                    join(first->x, tabTop + (note.string - 1) * tabLineGap, false, 4);
            }
        }
    }
}

// Decides for each tuplet whether a number and bracket are needed, then puts them beyond the
// outermost stem end, head or rest. stemXs should hold the stem positions the notes were drawn
// with; a beat not in it falls back to its onset.
void ScorePage::paintTuplets(QPainter* painter, int index, const BarLayout& layout, const BarNotation& notation,
                             const FlatMap<const Beat*, double>& stemXs)
{
    const SystemLayout& system = systems[size_t(index)];
    const double staffTop = system.staffTop;
    const double barX = systemLeft + layout.x;
    auto onsetX = [&](int tick) {
        const auto found = layout.onsetX.find(tick);
        return barX + (found != layout.onsetX.end() ? found->second : layout.contentStart);
    };
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    for (const BeatGroup& group : notation.tupletGroups) {
        if (group.empty())
            continue;
        const Beat& first = *group.front();
        const int enters = first.tupletEnters;

        // Whether the number and the bracket are drawn.
        long long g = 0;
        long long sum = 0;
        bool forced = false;
        // Units are twice the plain length, so a dot's factor of 1.5 stays whole: 960 for an
        // eighth, 1440 for a dotted one. The group is regular if its sum is a multiple of enters
        // times the greatest common unit. With enters 3, a quarter and an eighth give 1920 + 960 =
        // 2880 with g = 960, which fits; two eighths give 1920 and don't.
        for (const Beat* beat : group) {
            const long long unit = beat->durationValue > 0
                                       ? 3840LL / beat->durationValue * (beat->isDotted ? 3 : 2)
                                       : 0;
            g = std::gcd(g, unit);
            sum += unit;
            forced = forced || beat->forceBracket;
        }
        const bool regular = g > 0 && enters > 0 && sum % (g * enters) == 0;
        // Counts as beamed only if a single beam covers both the first and the last beat.
        bool beamed = false;
        for (const BeatGroup& beam : notation.beamGroups)
            if (beam.size() >= 2 && std::find(beam.begin(), beam.end(), group.front()) != beam.end() &&
                std::find(beam.begin(), beam.end(), group.back()) != beam.end())
                beamed = true;
        bool number = false;
        bool bracket = false;
        // Regular triplets get number and bracket. Other regular tuplets drop the bracket when one
        // beam already shows the group, unless it is forced. An irregular group is marked only if
        // it is a triplet of three beats or forced.
        if (regular && enters == 3) {
            number = bracket = true;
        } else if (regular) {
            number = true;
            bracket = forced || !beamed;
        } else if (enters == 3 && group.size() == 3) {
            number = bracket = true;
        } else if (forced) {
            number = bracket = true;
        }
        if (!number && !bracket)
            continue;

        // Beyond the stem ends (or the heads and rests without stems).
        bool up = true;
        // The first beat with a stem sets the side for the whole group; a group without any stays
        // above.
        for (const Beat* beat : group)
            if (const auto stem = notation.stems.find(beat); stem != notation.stems.end()) {
                up = stem->second.up;
                break;
            }
        double extreme = up ? 1e9 : -1e9;
        auto stemX = [&](const Beat* beat) {
            const auto found = stemXs.find(beat);
            return found != stemXs.end() ? found->second : onsetX(beat->start);
        };
        // Heights are measured from the top staff line, and smaller is higher. The loop keeps the
        // outermost edge on the chosen side, so that the bracket clears every beat.
        for (const Beat* beat : group) {
            double top = 0;
            double bottom = 4 * staffLineGap;
            if (const auto stem = notation.stems.find(beat); stem != notation.stems.end() && beat->durationValue >= 2) {
                top = bottom = stem->second.stemEndY;
            } else if (beat->notes.empty()) {
                const QRectF box = beat->durationValue <= 2
                                       ? QRectF(-5, beat->durationValue == 1 ? staffLineGap : 2 * staffLineGap - 4, 10, 4)
                                       : restPath(musicFontFamily, beat->durationValue, staffLineGap).boundingRect();
                top = box.top();
                bottom = box.bottom();
            } else {
                // Heads come sorted from top to bottom, so the first and last bound the chord; 4
                // px allow for half a head.
                const std::vector<NoteHeadLine> lines = noteHeadLines(track, bar, *beat, staffLineGap);
                top = lines.front().first - 4;
                bottom = lines.back().first + 4;
            }
            extreme = up ? std::min(extreme, top) : std::max(extreme, bottom);
        }
        const double y = staffTop + extreme + (up ? -8 : 8);
        const double x1 = stemX(group.front());
        const double x2 = stemX(group.back());
        const double middle = (x1 + x2) / 2;

        painter->save();
        painter->setOpacity(!offscreen && !playbackRunning && grayInactiveVoices && first.voice != cursorVoice ? 0.35
                                                                                                              : 1.0);
        const QPainterPath& outline = tupletNumberPath(enters, 0);
        const QRectF digitsBox = outline.boundingRect();
        const QPainterPath digits = outline.translated(QPointF(middle, y) - digitsBox.center());
        if (bracket) {
            // Half the opening left for the number in the bracket: a digit 6 px wide gives (6 + 5)
            // / 2 = 5.5 px to each side. Two or more digits get a wider margin.
            const double half = (digitsBox.width() + (QString::number(enters).size() >= 2 ? 8 : 5)) / 2;
            // The hooks point back towards the notes: down from a bracket above, up from one
            // below.
            const double hook = up ? 3 : -3;
            painter->setPen(QPen(QBrush(textColor), 0.9, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            paint::drawLine(painter, QPointF(x1, y + hook), QPointF(x1, y));
            paint::drawLine(painter, QPointF(x2, y + hook), QPointF(x2, y));
            // On a narrow tuplet the opening may be wider than the bracket; an arm without room is
            // left out instead of running backwards.
            if (middle - half > x1)
                paint::drawLine(painter, QPointF(x1, y), QPointF(middle - half, y));
            if (middle + half < x2)
                paint::drawLine(painter, QPointF(middle + half, y), QPointF(x2, y));
        }
        if (number) {
            painter->setPen(QPen(QBrush(textColor), 0.16));
            painter->setBrush(textColor);
            paint::drawPath(painter, digits);
        }
        painter->restore();
    }
}

// Plots bend points against time: position 0 to 12 spans the room from the note to right, and the
// value sets the height. Without tablature, bends start at lane and stack upwards; lane is a copy,
// so the caller's value doesn't change.
void ScorePage::paintBeatBends(QPainter* painter, int index, const BarLayout& layout, const Beat& beat,
                               double x, double right, double lane)
{
    bool any = !beat.tremoloBar.empty();
    for (const Note& note : beat.notes)
        any = any || !note.bend.empty();
    if (!any)
        return;
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const double noteX = x + (showTablature ? 7 : 0);
    // Keeps the curve at least 14 px wide when the next thing stands close, even if it then passes
    // right.
    const double room = std::max(right - noteX, 14.0);
    const Bar& bar = track.bars[size_t(layout.bar)];

    painter->save();
    painter->setPen(QPen(QBrush(textColor), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setFont(bendFont());
    const QFontMetricsF metrics(painter->font());
    // A label stands at its arrow, and moves on outward from there only as
    // far as another mark asks; its arrows stay where they are.
    auto mark = [&](MovableMark kind, int part) { return movableMark(kind, layout.bar, bar, beat, part); };
    auto label = [&](MovableMark kind, int part, const QString& text, double cx, double baseline) {
        const MovableMarkScope moved(*this, painter, index, mark(kind, part));
        painter->setPen(textColor);
        paint::drawText(painter, QPointF(cx - layout::textAdvance(painter->font(), text) / 2, baseline),
                        text);
        // The text was drawn with a default pen, so the line pen has to be set again for the
        // curves that follow.
        painter->setPen(QPen(QBrush(textColor), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    };

    // Bends on their string line, or stacked in the effect lane above the staff.
    for (size_t n = 0; n < beat.notes.size(); ++n) {
        const Note& note = beat.notes[n];
        if (note.bend.empty())
            continue;
        // Each note gets eight part numbers of its own, so that labels of different notes can be
        // moved separately: note 2 starts at 16. From the seventh label on, a note's labels share
        // its number 6, which keeps them out of the next note's range.
        const int part = int(n % 32) * 8;
        const double baseline = showTablature ? (note.string - 1) * tabLineGap + system.tabTop - 2 : lane;
        QList<QPointF> points;
        // A bend that starts raised gets an extra point on the baseline, so its first rise is
        // drawn and labelled: a value of 4 at position 0 becomes a vertical stroke of 24 px.
        if (note.bend.front().value != 0)
            points << QPointF(noteX, baseline);
        for (const BendPoint& point : note.bend)
            points << QPointF(noteX + point.position * room / 12, baseline - point.value * bendStep);
        {
            const MovableMarkScope arrows(*this, painter, index,
                                          mark(MovableMark::BendLabel, anchorPart(part)),
                                          MovableMarkScope::Anchor);
            drawBendCurve(painter, points, musicFontFamily, 4);
        }
        double top = baseline;
        int labels = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            top = std::min(top, points[i].y());
            // The label belongs to the end of a segment, so the last point starts none, and a
            // level stretch would only repeat the amount already shown.
            if (i + 1 == points.size() || levelY(points[i].y(), points[i + 1].y()))
                continue;
            // Gets the value back from the plotted height: 12 px above the baseline is 12 / 6 = 2.
            // Rounding removes the floating-point error. A release down to the baseline gives 0
            // and has no label.
            const int amount = int(std::lround((baseline - points[i + 1].y()) / bendStep));
            if (amount == 0)
                continue;
            const bool rising = points[i + 1].y() < points[i].y();
            label(MovableMark::BendLabel, part + std::min(labels++, 6), bendAmountText(amount, true),
                  points[i + 1].x(), points[i + 1].y() + (rising ? -5 : 12));
        }
        // The next bend starts 18 px above the highest point of this one, which leaves room for
        // the label.
        if (!showTablature)
            lane = top - 18;
    }

    // The tremolo bar below the lowest line.
    if (!beat.tremoloBar.empty()) {
        // Starts 7 px below the lowest string line, or 8 px below the staff when there is no
        // tablature.
        const double baseline = showTablature ? (track.stringCount - 1) * tabLineGap + system.tabTop + 7
                                              : system.staffTop + 4 * staffLineGap + 8;
        QList<QPointF> points;
        for (const BendPoint& point : beat.tremoloBar)
            points << QPointF(noteX + point.position * room / 12, baseline - point.value * tremoloStep);
        {
            const MovableMarkScope line(*this, painter, index,
                                        mark(MovableMark::TremoloBarLabel, anchorPart(0)),
                                        MovableMarkScope::Anchor);
            drawTremoloBarLine(painter, points);
        }
        int labels = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            // A point level with the one before it holds the same amount, so it isn't labelled
            // again. Dips have negative amounts: -4 lies 12 px below the baseline, and its label
            // goes below the point, while a positive one goes above.
            if (i > 0 && levelY(points[i].y(), points[i - 1].y()))
                continue;
            const int amount = int(std::lround((baseline - points[i].y()) / tremoloStep));
            if (amount != 0)
                label(MovableMark::TremoloBarLabel, std::min(labels++, 6), bendAmountText(amount, false),
                      points[i].x(), points[i].y() + (amount < 1 ? 12 : -5));
        }
    }
    painter->restore();
}
