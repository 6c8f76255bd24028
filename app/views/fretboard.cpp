/*
 * Paints a stringed instrument's neck from a copied set of track fields and turns mouse positions
 * back into string and fret pairs. setNotes fills the position and pitch sets from the score and
 * asks for a repaint; paintEvent then looks up each string and fret in those sets to decide which
 * pills to draw. Painting and hitTest share the geometry of fretX, fifthStringNutX and stringY, so
 * a change there moves drawing and clicks together. effectiveFret is the one place where a capo
 * becomes pitch, used by clicks, tooltips and pills alike. The instrument fields must be in place
 * before setNotes, since it reads the percussion flag of the copied track too.
 */
#include "fretboard.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "internal/instrument_painting.h"
#include "note_highlights.h"

namespace {

// Pixels from the left edge to the end of the nut. fretX and fifthStringNutX carry the same 20 as
// a literal, so the three have to change together.
constexpr double nutWidth = 20.0;

// Merges into the set, so several beats can be gathered into one layer and a position that occurs
// twice is kept once. A beat with any status but Normal adds nothing, even if it still holds
// notes.
void addPositions(std::set<std::pair<int, int>>& into, const zoza::Beat& beat)
{
    if (beat.status != zoza::BeatStatus::Normal)
        return;
    for (const zoza::Note& note : beat.notes)
        if (note.type != zoza::NoteType::None && note.fret >= 0)
            into.insert({note.string, note.fret});
}

} // namespace

Fretboard::~Fretboard() = default;

// Both conditions count: a banjo track with four or six strings is drawn and clicked like any
// other neck.
bool Fretboard::hasShortFifthString() const
{
    return track.isBanjoTrack && track.stringCount == 5;
}

// Frets are counted from the real nut, not from the capo. With a capo at 3, frets 0 to 3 all sound
// as 3, while fret 5 stays 5.
int Fretboard::effectiveFret(int string, int fret) const
{
    if (hasShortFifthString() && string == 5 && track.offset <= 4)
        return fret;
    return std::max(track.offset, fret);
}

// Equal temperament scaled so that fret 0 lies at 20 and the last fret at width - 1. For a width
// of 1021 and 24 frets, fret 12 is at 20 + 0.5 * 1000 / 0.75, about 686.7. The divisor depends on
// fretCount, so changing it moves the frets in between.
double Fretboard::fretX(int n) const
{
    const double w = width();
    return 20.0 + (1.0 - std::pow(2.0, -n / 12.0)) * (w - 21.0) / (1.0 - std::pow(2.0, -fretCount / 12.0));
}

// The constant is 1 - 2^(-5/12), which puts this nut exactly where fretX(5) is.
double Fretboard::fifthStringNutX() const
{
    const double w = width();
    return 20.0 + 0.25084646156165924 * (w - 21.0) / (1.0 - std::pow(2.0, -fretCount / 12.0));
}

// Strings are numbered from 1 at the top, with a margin of 9 pixels above and below. At a height
// of 118, six strings lie 20 apart, from 9 to 109. The max avoids dividing by zero for a single
// string, which then sits at 9.
double Fretboard::stringY(int string) const
{
    const double h = height();
    return (h - 18.0) * (string - 1) / std::max(track.stringCount - 1, 1) + 9.0;
}

void Fretboard::setNotes(const zoza::Track& scoreTrack, long long tick, int mode, int scaleRoot, int scaleIndex,
                         bool sounding, bool showBeatNotes, int newTransposition)
{
    // The old layers are moved aside for the comparison at the end. A moved-from set has no
    // guaranteed content, hence the explicit clear() calls below.
    const auto oldBeat = std::move(beatPositions);
    const auto oldContext = std::move(contextPositions);
    const auto oldScale = std::move(scalePitches);
    const int oldTransposition = transposition;
    beatPositions.clear();
    contextPositions.clear();
    scalePitches.clear();
    transposition = newTransposition;

    // For percussion the layers simply stay empty, which also wipes pills left over from a
    // previous track.
    if (!scoreTrack.isPercussionTrack && !track.isPercussionTrack) {
        const bool inBar = visitHighlightedBeats(scoreTrack, tick, mode, sounding, [&](const zoza::Beat& beat, bool context) {
            if (context)
                addPositions(contextPositions, beat);
            else if (showBeatNotes)
                addPositions(beatPositions, beat);
        });
        // The scale pitches get the new transposition because paintEvent looks them up with a
        // pitch that already includes it.
        if (inBar && mode == highlightBeatAndScale)
            scalePitches = highlightPitches(scoreTrack, tick, highlightBeatAndScale, scaleRoot, scaleIndex, sounding,
                                            newTransposition)
                               .contextPitches;
    }
    // Repainting only on a difference keeps repeated calls with an unchanged result cheap. The
    // transposition is compared as well, since it changes pill labels even when the positions stay
    // the same.
    if (transposition != oldTransposition || beatPositions != oldBeat || contextPositions != oldContext ||
        scalePitches != oldScale)
        update();
}

// Works in stages: bounds, nearest string, fret on a full-length string, then the corrections for
// capo and short fifth string. The order matters, because each correction overrides the fret found
// before it.
std::pair<int, int> Fretboard::hitTest(QPointF point) const
{
    const std::pair<int, int> none{0, -1};
    const double w = width();
    const double h = height();
    const int s = track.stringCount;
    const double x = point.x();
    const double y = point.y();
    if (track.isPercussionTrack || s < 1 || x < 0 || x >= w || y < 2 || y > h - 2)
        return none;

    // Inverts stringY and rounds to the nearest string. At height 118 with six strings, y = 52
    // gives 43 / 100 * 5 = 2.15, rounded to 2, so string 3. On a low widget the margins can round
    // to a number outside 1..s, which the next check rejects.
    int string = 1;
    if (s > 1)
        string = int(std::lround((y - 9.0) / (h - 18.0) * (s - 1))) + 1;
    if (string < 1 || string > s)
        return none;

    // A point on the nut means the open string. Otherwise the first fret wire at or right of the
    // point decides, and beyond the second last wire the result is fretCount.
    int fret = 0;
    if (x >= nutWidth) {
        fret = fretCount;
        for (int n = 1; n <= fretCount - 1; ++n)
            if (x <= fretX(n)) {
                fret = n;
                break;
            }
    }
    // Everything behind the capo, and up to 7 pixels past its wire, counts as the open string.
    if (track.offset > 0 && x <= fretX(track.offset) + 7)
        fret = 0;
    // The string does not exist left of its own nut, and 5 pixels either side of that nut mean
    // open. Further right, frets count from the nut: a point between wires 7 and 8 was fret 8 and
    // becomes 3. The max keeps the result at 1 or more where the capo rule has already set the
    // fret to 0.
    if (hasShortFifthString() && string == 5) {
        const double nut = fifthStringNutX();
        if (x < nut - 5)
            return none;
        fret = x <= nut + 5 ? 0 : std::max(fret - 5, 1);
    }
    // The tuning can be shorter than stringCount, so this must come before the lookup below.
    // mouseMoveEvent relies on it as well when it indexes the tuning.
    if (size_t(string) > track.tuning.size())
        return none;
    // 127 is the highest MIDI note; a position sounding above it is not playable.
    if (track.tuning[size_t(string - 1)] + effectiveFret(string, fret) > 127)
        return none;
    return {string, fret};
}

void Fretboard::mousePressEvent(QMouseEvent* event)
{
    // Accepted before any test, so a press on a percussion track or with another button does not
    // travel on to the parent widget.
    event->accept();
    if (track.isPercussionTrack || event->button() != Qt::LeftButton)
        return;
    const auto [string, fret] = hitTest(event->position());
    if (string > 0 && fretClicked)
        fretClicked(string, fret);
}

// Qt sends moves without a pressed button only while mouse tracking is on for the widget. The
// pitch shown includes the capo but not the transposition.
void Fretboard::mouseMoveEvent(QMouseEvent* event)
{
    if (track.isPercussionTrack) {
        setToolTip(QString());
        return;
    }
    const auto [string, fret] = hitTest(event->position());
    if (string <= 0) {
        setToolTip(QString());
        return;
    }
    const int pitch = track.tuning[size_t(string - 1)] + effectiveFret(string, std::max(fret, 0));
    setToolTip(QStringLiteral("String %1 \u00B7 Fret %2 \u00B7 MIDI %3").arg(string).arg(fret).arg(pitch));
}

void Fretboard::drawInlay(QPainter& painter, double x, double y, double r) const
{
    // The gradient centre is shifted up and left by a pixel, which makes the dot look lit from
    // that side.
    QRadialGradient fill(QPointF(x - 1, y - 1), r + 1);
    fill.setColorAt(0, QColor(247, 243, 219));
    fill.setColorAt(1, QColor(162, 161, 146));
    painter.setPen(pen(QColor(30, 23, 20), 1));
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(x, y), r, r);
}

// Draws one string in layers: shadow, metallic body, winding. `pitch` may differ from the string's
// open pitch for the second string of a pair; an octave above gives 2^(-12/18), about 0.63, which
// the clamp lifts to 0.65 of the thickness.
void Fretboard::drawString(QPainter& painter, int string, double y, double startX, double baseThickness,
                           int pitch) const
{
    const double w = width();
    const int open = track.tuning[size_t(string - 1)];
    const double t = baseThickness * std::clamp(std::pow(2.0, (open - pitch) / 18.0), 0.65, 1.5);
    painter.setBrush(Qt::NoBrush);
    // Only a string that starts at the left edge crosses the main nut; the short fifth string
    // passes a startX beyond it.
    if (startX == 0) {
        painter.setPen(pen(QColor(40, 35, 28, 160), t + 1));
        painter.drawLine(QPointF(0, y + 0.7), QPointF(nutWidth, y + 0.7));
    }
    painter.setPen(pen(QColor(0, 0, 0, 145), t + 1.5));
    painter.drawLine(QPointF(startX, y + 1), QPointF(w - 1, y + 1));
    QLinearGradient body(0, y - t / 2, 0, y + t / 2);
    body.setColorAt(0, QColor(113, 117, 119));
    body.setColorAt(0.35, QColor(246, 248, 247));
    body.setColorAt(0.55, QColor(192, 196, 195));
    body.setColorAt(1, QColor(77, 82, 83));
    painter.fillRect(QRectF(startX, y - t / 2, w - 1 - startX, t), body);
    // Slanted strokes suggest the winding of low strings. Each string of a pair is tested by its
    // own pitch, so with an open 40 the first is wound and its octave at 52 is plain.
    if (pitch < 51) {
        painter.setPen(pen(QColor(47, 49, 49, 155), 0.55));
        for (double x = startX + 1; x < w - 1; x += 2.7)
            painter.drawLine(QPointF(x, y + t / 2), QPointF(x + 0.9, y - t / 2));
    }
}

void Fretboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double h = height();
    // Limited to the strings that have a tuning, because the loops below index it without a
    // further check.
    const int s = std::min<int>(track.stringCount, int(track.tuning.size()));
    const int capo = track.offset;
    const bool shortFifth = hasShortFifthString() && s == 5;

    painter.fillRect(rect(), palette().brush(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before save(), so the dimming outlasts the restore() below and applies to the pills too.
    if (!isEnabled())
        painter.setOpacity(0.55);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.save();

    const double fifthYc = shortFifth ? (stringY(4) + stringY(5)) / 2 : 0;
    // Cuts the lower left corner out of the neck, from halfway between strings 4 and 5 downwards,
    // since there is no wood beside the short string before its nut.
    if (shortFifth) {
        QRegion clip(rect());
        clip -= QRect(0, int(fifthYc), int(fifthStringNutX() - 4), int(h));
        painter.setClipRegion(clip);
    }

    // Fingerboard and grain.
    const QRectF board(0, 1, w - 1, h - 2);
    QLinearGradient wood(0, 1, 0, h - 1);
    wood.setColorAt(0, QColor(35, 25, 22));
    wood.setColorAt(0.25, QColor(66, 43, 32));
    wood.setColorAt(0.65, QColor(48, 31, 26));
    wood.setColorAt(1, QColor(25, 20, 19));
    painter.fillRect(board, wood);
    painter.save();
    // Intersecting keeps the cut-out corner; replacing the clip would let the grain run into it.
    painter.setClipRect(board, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    const QPen darkGrain = pen(QColor(5, 3, 2, 45), 0.6);
    const QPen lightGrain = pen(QColor(148, 100, 66, 19), 0.6);
    for (int i = 0; i < int(h); ++i) {
        QPainterPath grain(QPointF(0, i));
        for (double x = 0; x <= w + 10; x += 30)
            grain.lineTo(x, i + 1.2 * std::sin(0.017 * x + 0.9 * i));
        painter.setPen(i % 3 == 0 ? darkGrain : lightGrain);
        painter.drawPath(grain);
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(QColor(15, 13, 12), 1));
    painter.drawRect(board);
    painter.setPen(pen(QColor(136, 107, 77), 1));
    painter.drawLine(QPointF(0, 1), QPointF(w - 1, 1));

    // Frets and inlays.
    const double firstY = stringY(1);
    const double lastY = stringY(std::max(s, 1));
    for (int n = 1; n <= fretCount; ++n) {
        const double x = fretX(n);
        QLinearGradient metal(x - 1.5, 0, x + 2, 0);
        metal.setColorAt(0, QColor(76, 78, 79));
        metal.setColorAt(0.35, QColor(233, 235, 233));
        metal.setColorAt(0.6, QColor(166, 171, 173));
        metal.setColorAt(1, QColor(67, 69, 70));
        painter.fillRect(QRectF(x - 1.5, 2, 3.5, h - 4), metal);
    }
    for (int n = 1; n <= fretCount; ++n) {
        const int m = n % 12;
        if (m != 0 && m != 3 && m != 5 && m != 7 && m != 9)
            continue;
        // Markers at or behind the capo are moved onto its wire, where the 16 pixel wide bar is
        // drawn over them later.
        const double centre = capo > 0 && n <= capo ? fretX(capo) : (fretX(n - 1) + fretX(n)) / 2;
        const double r = std::min((fretX(n) - fretX(n - 1)) * 0.24, 6.5);
        const double y = (firstY + lastY) / 2;
        // Frets 12 and 24 get a pair of dots, 29 % of the string span above and below the middle.
        if (m == 0) {
            const double d = s >= 2 ? 0.29 * (lastY - firstY) : 10.0;
            drawInlay(painter, centre, y - d, r);
            drawInlay(painter, centre, y + d, r);
        } else {
            drawInlay(painter, centre, y, r);
        }
    }

    // Nut.
    QLinearGradient bone(0, 0, nutWidth, 0);
    bone.setColorAt(0, QColor(158, 151, 129));
    bone.setColorAt(0.3, QColor(246, 240, 213));
    bone.setColorAt(0.65, QColor(235, 228, 200));
    bone.setColorAt(1, QColor(170, 163, 141));
    painter.fillRect(QRectF(0, 1, nutWidth, h - 2), bone);
    painter.setPen(pen(QColor(255, 250, 227), 1));
    painter.drawLine(QPointF(3, 2), QPointF(3, h - 2));

    // Strings.
    for (int k = 1; k <= s; ++k) {
        const double y = stringY(k);
        // Thickness grows from 0.8 for the first string to 2.5 for the last. Necks with fewer than
        // six strings are scaled by 6 / s: four strings run from 1.2 to 3.75.
        double t0 = (k - 1) * 1.7 / std::max(s - 1, 1) + 0.8;
        if (s >= 3 && 6.0 / s > 1)
            t0 *= 6.0 / s;
        else if (s == 2)
            t0 *= 3;
        else if (s == 1)
            t0 *= 6;
        double startX = 0;
        if (shortFifth && k == 5) {
            const double x = fifthStringNutX();
            if (x > 0) {
                QLinearGradient nut(x - 4, 0, x + 4, 0);
                nut.setColorAt(0, QColor(158, 151, 129));
                nut.setColorAt(0.5, QColor(246, 240, 213));
                nut.setColorAt(1, QColor(170, 163, 141));
                // The small nut covers only the fifth string's share of the neck, starting at the
                // edge of the cut-out corner.
                painter.fillRect(QRectF(x - 4, fifthYc, 8, h - 1 - fifthYc), nut);
                startX = x - 4;
            }
        }
        const int open = track.tuning[size_t(k - 1)];
        // Each course is drawn as two strings 4.2 pixels apart, the lower one an octave higher and
        // capped at the MIDI maximum.
        if (track.is12StringedZororoTrack) {
            drawString(painter, k, y - 2.1, startX, t0, open);
            drawString(painter, k, y + 2.1, startX, t0, std::min(open + 12, 127));
        } else {
            drawString(painter, k, y, startX, t0, open);
        }
    }

    // Capo.
    if (capo >= 1 && capo <= fretCount && s >= 1) {
        const double x = fretX(capo);
        const double top = firstY - 10;
        // A capo up to fret 4 ends below string 4, matching effectiveFret, which leaves the fifth
        // string alone there.
        const double bottom = shortFifth && capo <= 4 ? stringY(4) + 10 : lastY + 12;
        QLinearGradient clamp(x - 8, 0, x + 8, 0);
        clamp.setColorAt(0, QColor(19, 48, 93));
        clamp.setColorAt(0.18, QColor(36, 85, 151));
        clamp.setColorAt(0.48, QColor(57, 111, 171));
        clamp.setColorAt(0.78, QColor(35, 78, 139));
        clamp.setColorAt(1, QColor(16, 40, 83));
        painter.setPen(pen(QColor(12, 33, 68), 1.4));
        painter.setBrush(clamp);
        painter.drawRoundedRect(QRectF(x - 8, top, 16, bottom - top), 4, 4);
        painter.setPen(pen(QColor(154, 193, 223, 120), 1.2));
        painter.drawLine(QPointF(x - 4, top + 4), QPointF(x - 4, bottom - 4));
    }

    // Drops the corner clip, which would otherwise cut the left side of the pill on the fifth
    // string's nut.
    painter.restore();
    font.setWeight(QFont::Bold);

    // Pills.
    if (track.isPercussionTrack || s < 1)
        return;
    for (int k = 1; k <= s; ++k) {
        const bool fifth = shortFifth && k == 5;
        // Fret f of the short string lies at neck fret f + 5, so its last fret is five lower.
        const int last = fifth ? fretCount - 5 : fretCount;
        const double y = stringY(k);
        for (int f = 0; f <= last; ++f) {
            const int pitch = track.tuning[size_t(k - 1)] + effectiveFret(k, f) + transposition;
            // A position in both layers is drawn once, as a bright pill.
            const bool bright = beatPositions.count({k, f}) > 0;
            if (!bright && !contextPositions.count({k, f}) && !scalePitches.count(pitch))
                continue;
            double x = 0;
            double slot = 20;
            int fontSize = 10;
            if (fifth) {
                const int at = f + 5;
                // With a capo, fretted positions at or behind it share its wire, as they do on the
                // other strings; the open string stays on its own nut.
                x = f == 0 ? fifthStringNutX() : capo > 0 && at <= capo ? fretX(capo) : (fretX(at - 1) + fretX(at)) / 2;
            } else if (f == 0 && capo <= 0) {
                x = 10;
            } else if (capo > 0 && f <= capo) {
                x = fretX(capo);
            } else {
                x = (fretX(f - 1) + fretX(f)) / 2;
            }
            // The pill has to fit between its fret wires: 30 pixels of space keep font 10, 16 give
            // font 8, and 12 give font 8 with a slot held at 14. An open string on the main nut
            // keeps the default 20, the nut's width.
            if (f != 0 || fifth) {
                const int n = fifth ? f + 5 : f;
                const double space = fretX(n) - fretX(n - 1) - 2;
                slot = space;
                fontSize = space < 19 ? 8 : 10;
                if (space <= 14)
                    slot = 14;
            }
            font.setPixelSize(fontSize);
            painter.setFont(font);
            // The double modulo keeps the index in 0..11 when transposition makes the pitch
            // negative: -1 becomes 11.
            const QString label = QLatin1String(pitchNames[((pitch % 12) + 12) % 12]);
            const double width = std::min(std::max(double(painter.fontMetrics().horizontalAdvance(label)) + 6, 18.0), slot);
            const QRectF pill(x - width / 2, y - 6.5, width, 13);
            if (bright) {
                painter.setPen(pen(QColor(112, 0, 0), 0.8));
                painter.setBrush(QColor(231, 20, 20));
            } else {
                painter.setPen(pen(QColor(181, 61, 52), 0.8));
                painter.setBrush(QColor(135, 38, 32));
            }
            painter.drawRoundedRect(pill, 3, 3);
            painter.setPen(bright ? Qt::white : Qt::black);
            painter.drawText(pill, Qt::AlignCenter, label);
        }
    }
}
