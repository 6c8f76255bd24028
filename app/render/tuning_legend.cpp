#include "tuning_legend.h"

#include "glyph_paths.h"
#include "internal/paint_helpers.h"
#include "music_libraries.h"
#include "notation_text.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "tuning_library.h"

#include <QPainter>

#include <algorithm>

namespace zoza {

namespace {

constexpr double defaultLinePixels = 10.204724311828613; // 2.7 mm
constexpr double rowPitch = 12.925984067916868;          // 3.42 mm
constexpr double columnPitch = 41.57480239868164;        // 11 mm
constexpr double numberRightEdge = 20.862991828918457;   // 5.52 mm
constexpr double noteNameLeft = 15.76062969684601;       // 4.17 mm
constexpr double circlePixels = 45.35433006286621;       // 12 mm
constexpr double spaceBelow = 13.984251976013184;        // 3.7 mm
constexpr double capoOnlyHeight = 24.188976287841797;    // 6.4 mm
constexpr char16_t firstCircledString = 110;
constexpr char16_t privateCircledStrings = 0xE000;

// The legend's font and line colour, from the ScoreText slot: here an unset
// bold or italic (-1) means normal and upright.
struct LegendStyle
{
    QString family;
    double size = defaultLinePixels;
    bool bold = false;
    bool italic = false;
    QColor colour;
};

LegendStyle legendStyle(const QColor& textColor)
{
    const ScoreFontSetting& slot = theme::scoreFontSettings()[paint::scoreTextSlot];
    LegendStyle style;
    style.family = slot.family.isEmpty() ? QStringLiteral("Times New Roman") : slot.family;
    if (slot.size > 0)
        style.size = slot.size * 96.0 / 72.0;
    style.bold = slot.bold >= 1;
    style.italic = slot.italic >= 1;
    style.colour = slot.color.isValid() ? slot.color : textColor;
    return style;
}

// One line of the legend with its left edge at the anchor, vertically
// centred on it or standing on it.
void drawLegendLine(QPainter* painter, const LegendStyle& style, const QColor& keyColor, const QString& text,
                    QPointF anchor, bool centred)
{
    const QSizeF measured = measureTextGdiplus(text, style.family, style.size, style.bold, style.italic, 10000);
    double h = 0;
    double width = 0;
    if (measured.width() <= 0 || measured.height() <= 0) {
        h = 1.5 * style.size;
        width = 241;
    } else {
        h = measured.height();
        width = std::max(measured.width() + 1, 240.0);
    }
    const QRectF box(anchor.x(), centred ? anchor.y() - h / 2 : anchor.y() - h, width, h + 1);
    if (drawTextGdiplus(painter, text, style.family, style.size, style.bold, style.italic, box,
                        Qt::AlignLeft | Qt::AlignTop, keyColor, true, false, style.colour))
        return;
    // Drawn with Qt, the text sits in the box where the measured text would:
    // centred on the anchor, or standing on it.
    painter->setFont(scoreTextFont(defaultLinePixels, false, false));
    painter->setPen(style.colour);
    painter->drawText(box, Qt::AlignLeft | (centred ? Qt::AlignVCenter : Qt::AlignBottom), text);
}

const QStringList& pitchNames()
{
    static const QStringList names = noteNames();
    return names;
}

} // namespace

char16_t tuningLegendGlyph(int i)
{
    const int string = i + 1;
    const bool taken = (string >= 8 && string <= 11) || string == 15;
    return char16_t((taken ? privateCircledStrings : firstCircledString) + i);
}

double tuningLegendHeight(const Track& track, bool indicateTuning)
{
    const int slotSize = theme::scoreFontSettings()[paint::scoreTextSlot].size;
    const double line = slotSize > 0 ? slotSize * 96.0 / 72.0 : defaultLinePixels;
    if (indicateTuning && !track.isPercussionTrack) {
        double legend = line;
        if (!tuningScoreLabel(track).isEmpty())
            legend += line;
        legend += (track.stringCount + 1) / 2 * rowPitch;
        if (track.offset != 0)
            legend += line;
        return legend > 0 ? legend + spaceBelow : 0;
    }
    if (track.offset == 0)
        return 0;
    return slotSize > 0 ? line + spaceBelow : capoOnlyHeight;
}

void drawTuningLegend(QPainter* painter, const Track& track, bool showTuning, const QString& musicFamily,
                      QPointF position, const QColor& keyColor, const QColor& textColor)
{
    const LegendStyle style = legendStyle(textColor);
    double y = position.y();
    if (showTuning) {
        const QString label = tuningScoreLabel(track);
        if (!label.isEmpty()) {
            drawLegendLine(painter, style, keyColor, label, QPointF(position.x(), y), true);
            y += 2 * style.size;
        } else {
            y += style.size;
        }
        const int strings = std::min<int>(track.stringCount, int(track.tuning.size()));
        const int rows = (track.stringCount + 1) / 2;
        for (int i = 0; i < strings; ++i) {
            const double cy = y + (i % rows) * rowPitch;
            const double cx = position.x() + (i / rows) * columnPitch;
            const double right = cx + numberRightEdge;
            const QString number(QChar(tuningLegendGlyph(i)));
            if (!drawTextGdiplus(painter, number, musicFamily, circlePixels, false, false, QRectF(right, cy, 0, 0),
                                 Qt::AlignRight | Qt::AlignVCenter, keyColor, true, true, textColor)) {
                // The outline keeps the room the text path leaves at the far
                // side of its box, so that it stays clear of the note name.
                const QPainterPath outline = glyphPath(musicFamily, number, circlePixels);
                const QRectF box = outline.boundingRect();
                painter->save();
                painter->setPen(Qt::NoPen);
                painter->fillPath(outline.translated(right - circlePixels / 6 - box.right(), cy - box.center().y()),
                                  textColor);
                painter->restore();
            }
            const int pitchClass = ((track.tuning[size_t(i)] % 12) + 12) % 12;
            drawLegendLine(painter, style, keyColor, QStringLiteral("= ") + pitchNames()[pitchClass],
                           QPointF(cx + noteNameLeft, cy), true);
        }
        y += rows * rowPitch;
    }
    // Below the string rows the capo line stands half a line lower, so that
    // its capitals stay clear of the last row's circled number.
    if (track.offset != 0)
        drawLegendLine(painter, style, keyColor, QStringLiteral("Capo. %1").arg(track.offset),
                       QPointF(position.x(), showTuning ? y + style.size / 2 : y), false);
}

} // namespace zoza
