/*
 * Draws a chord diagram from a JSON object: the name on top, then string marks, barres, the grid
 * with its nut or fret number, and the fingers below. The geometry derives from the anchor, the
 * top centre: the height kept for the name gives the top of the grid, the number of strings its
 * width. The drawing steps share one painter and depend on the pen and brush set before them,
 * while a save and restore pair shields the caller. The width function measures the name in the
 * font used for painting it.
 */
#include "score_chord_diagram.h"

#include "document_access.h"
#include "internal/mix_change.h"
#include "internal/text_metrics.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace zoza {

namespace {

constexpr double pitch = 5.669291338582677;        // 1.5 mm between strings and between frets
// Must stay shownFrets * pitch, 5 * 5.669: fret lines are spaced by pitch, but strings are drawn
// to this length.
constexpr double gridHeight = 28.346456692913385;  // five frets
constexpr double gridLine = 0.9070866141732283;    // 0.24 mm
constexpr double nutLine = 3.174803149606299;      // 0.84 mm
constexpr double dotSize = 3.85511811023622;       // 1.02 mm: dots, circles, barre lines
constexpr double muteHalf = 1.92755905511811;      // 0.51 mm
constexpr double nameGap = 4.535433070866142;      // 1.2 mm
constexpr double nameFloor = 11.338582677165354;   // 3 mm
constexpr double nameDefault = 13.039370078740156; // 3.45 mm
constexpr int shownFrets = 5;

QPen markPen(Qt::PenCapStyle cap)
{
    return QPen(QBrush(Qt::black), gridLine, Qt::SolidLine, cap, Qt::BevelJoin);
}

} // namespace

double scoreChordNameWidth(const Json& chord)
{
    return layout::textAdvance(scoreTextFont(nameFloor, false, false),
                               zoza::shownText(layout::stringMember(&chord, doc::chord::name)));
}

void paintScoreChordDiagram(QPainter* painter, QPointF anchor, const Json& chord)
{
    // These checks come before painter->save(), so unusable input leaves the painter untouched.
    if (!chord.is_object())
        return;
    const auto stringsMember = chord.find(doc::chord::strings);
    if (stringsMember == chord.end() || !stringsMember->is_array() || stringsMember->empty())
        return;
    std::vector<int> frets;
    // An entry that is not a number becomes -1 and is drawn as a cross. The first entry is string
    // 1.
    for (const Json& fret : *stringsMember)
        frets.push_back(fret.is_number() ? fret.get<int>() : -1);
    const int n = int(frets.size());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    const ScoreFontSetting& slot = theme::scoreFontSettings()[7];
    // A size of 8 gives 12.27; 7 would give 10.73 and is raised to the floor. The setting changes
    // the room and colour of the name, not its font size.
    const double nameHeight = slot.size >= 1 ? std::max(slot.size * 96.0 / 72.0 * 1.15, nameFloor) : nameDefault;
    const double v = anchor.y() + nameHeight + nameGap;
    // A single string still gets a grid one pitch wide.
    const double w = std::max(n - 1, 1) * pitch;
    const double b = anchor.x() - w / 2;
    // String 1 is at the right edge and string n at the left.
    auto stringX = [&](int string) { return b + (n - string) * pitch; };
    // The half pitch puts a mark midway between two fret lines.
    auto fretY = [&](int fret, int base) { return v + (fret - base + 0.5) * pitch; };

    painter->setFont(scoreTextFont(nameFloor, false, false));
    painter->setPen(slot.color.isValid() ? slot.color : QColor(Qt::black));
    painter->drawText(QRectF(anchor.x() - 50, anchor.y() - 2, 100, nameHeight + 3),
                      Qt::AlignHCenter | Qt::AlignTop,
                      zoza::shownText(layout::stringMember(&chord, doc::chord::name)));

    const int firstFret = layout::intMember(&chord, doc::chord::firstFret, 1);
    // Frets are counted from at least 1, while firstFret keeps its raw value for the choice
    // between nut and number.
    const int base = std::max(firstFret, 1);
    painter->setPen(markPen(Qt::FlatCap));
    painter->setBrush(Qt::NoBrush);
    const double markRow = v - nameGap;
    for (int i = 0; i < n; ++i) {
        const double x = stringX(i + 1);
        const int fret = frets[size_t(i)];
        if (fret < 0) {
            painter->drawLine(QPointF(x - muteHalf, markRow - muteHalf), QPointF(x + muteHalf, markRow + muteHalf));
            painter->drawLine(QPointF(x - muteHalf, markRow + muteHalf), QPointF(x + muteHalf, markRow - muteHalf));
        } else if (fret == 0) {
            // Frets outside the five shown leave no mark: with base 5, those from 5 to 9 are
            // drawn.
            painter->drawEllipse(QPointF(x, markRow), dotSize / 2, dotSize / 2);
        } else if (fret >= base && fret < base + shownFrets) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::black);
            painter->drawEllipse(QPointF(x, fretY(fret, base)), dotSize / 2, dotSize / 2);
            // Brush and pen are put back because crosses and open circles of later strings need an
            // outline and no fill.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(markPen(Qt::SquareCap));
        }
    }

    const auto barres = chord.find(doc::chord::barres);
    if (barres != chord.end() && barres->is_array()) {
        // The pen is as wide as a dot and has round ends, so a barre covers the dots at its ends.
        painter->setPen(QPen(QBrush(Qt::black), dotSize, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        for (const Json& barre : *barres) {
            const int fret = layout::intMember(&barre, doc::barre::fret, 0);
            const int start = layout::intMember(&barre, doc::barre::start, 1);
            const int end = layout::intMember(&barre, doc::barre::end, 1);
            // A missing fret reads as 0, which is below base, so that barre is skipped.
            if (fret < base || fret >= base + shownFrets || start < 1 || start > n || end < 1 || end > n)
                continue;
            const double y = fretY(fret, base);
            painter->drawLine(QPointF(stringX(end), y), QPointF(stringX(start), y));
        }
    }

    painter->setBrush(Qt::NoBrush);
    painter->setPen(markPen(Qt::FlatCap));
    // Five frets need six lines, hence the inclusive bound.
    for (int i = 0; i <= shownFrets; ++i)
        painter->drawLine(QPointF(b, v + i * pitch), QPointF(b + w, v + i * pitch));
    for (int i = 0; i < n; ++i)
        painter->drawLine(QPointF(b + i * pitch, v), QPointF(b + i * pitch, v + gridHeight));

    // Complements the test for the number below: every diagram gets either the nut or a fret
    // number.
    if (firstFret < 2) {
        painter->setPen(QPen(QBrush(Qt::black), nutLine, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter->drawLine(QPointF(b, v), QPointF(b + w, v));
    }

    painter->setFont(plainScoreFont(8));
    painter->setPen(Qt::black);
    if (firstFret > 1)
        painter->drawText(QRectF(b - 20, v - 1, 16, 10), Qt::AlignRight | Qt::AlignTop, QString::number(firstFret));

    const auto fingerings = chord.find(doc::chord::fingerings);
    if (layout::boolMember(&chord, doc::chord::show, true) && fingerings != chord.end()) {
        std::vector<const Json*> entries;
        if (fingerings->is_array()) {
            for (const Json& entry : *fingerings)
                entries.push_back(&entry);
        } else if (!fingerings->is_null()) {
            // A single value is treated as a list of one, for string 1.
            entries.push_back(&*fingerings);
        }
        static const QString fingers = QStringLiteral("T1234");
        for (size_t i = 0; i < entries.size() && i < frets.size(); ++i) {
            const Json& entry = *entries[i];
            const int finger = entry.is_number() ? entry.get<int>() : enumValueOr(entry, -1);
            // Fingers 0 to 4 pick one character each, 0 being "T". Open and muted strings get
            // none.
            if (finger < 0 || finger > 4 || frets[i] <= 0)
                continue;
            const double x = stringX(int(i) + 1);
            painter->drawText(QRectF(x - 4, v + gridHeight + 2, 8, 10), Qt::AlignHCenter | Qt::AlignTop,
                              fingers.mid(finger, 1));
        }
    }
    painter->restore();
}

} // namespace zoza
