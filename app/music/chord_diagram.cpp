/*
 * Turns a loosely structured chord object into a picture: small readers fetch each field with a
 * fallback, so a missing or mistyped field changes the drawing instead of stopping it. The grid is
 * worked out once from the rectangle and the number of strings, and two lambdas then map string
 * indices and fret numbers onto it. Layers are painted in the order grid, barres, marks of each
 * string, so dots and finger letters end up on top of the barres.
 */
#include "chord_diagram.h"

#include <QPainter>

#include <algorithm>

#include "chord_names.h"

namespace zoza {

namespace {

using json = zoza::Json;

int intOr(const json& object, const char* key, int fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<int>() : fallback;
}

bool boolOr(const json& object, const char* key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The code indexes the literal directly, so it must be 0 to 4; the painter calls this only after
// its hasFinger test. Code 0 gives "T" and code 3 gives "3".
QString fingerLetter(int code)
{
    return QString(QLatin1Char("T1234"[code]));
}

} // namespace

void paintChordDiagram(QPainter* painter, const QRectF& rect, const json& chord, const QPalette& palette,
                       bool allowFingering, const std::vector<int>& tuning, int shift)
{
    const bool fingering = allowFingering && boolOr(chord, "show", true);
    std::vector<int> frets;
    if (chord.is_object())
        if (const auto strings = chord.find("strings"); strings != chord.end() && strings->is_array())
            for (const json& fret : *strings)
                frets.push_back(fret.is_number() ? fret.get<int>() : -1);
    const int n = int(frets.size());
    // Leaves before the painter's state is saved, so save and restore stay paired.
    if (n == 0)
        return;
    const int firstFret = intOr(chord, "firstFret", 1);
    // Rows are counted from at least fret 1, even if the object holds 0 or a negative first fret.
    const int shown = std::max(firstFret, 1);

    const double x = rect.left(), y = rect.top(), w = rect.width(), h = rect.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    painter->setPen(text);

    const bool large = w >= 140;
    QFont font = painter->font();
    font.setPixelSize(large ? 13 : 10);
    font.setWeight(large ? QFont::Bold : QFont::Normal);
    painter->setFont(font);
    const double dotRadius = large ? 7.5 : 4.3;
    // The larger margin leaves room for the row of note names or finger letters under the grid.
    const double bottom = fingering || !tuning.empty() ? 26 : 10;

    std::string name;
    if (chord.is_object())
        if (const auto it = chord.find("name"); it != chord.end() && it->is_string())
            name = it->get<std::string>();
    painter->drawText(QRectF(x, y, w, 18), Qt::AlignCenter, QString::fromStdString(name));

    // At least one gap, so a chord with a single string does not divide by zero below.
    const double gaps = std::max(n - 1, 1);
    // Cells are square and take the tighter of the two directions. With six strings, labels and a
    // rectangle of 152 by 162, the height allows (162 - 26 - 36) / 5 = 20 and the width (152 - 32)
    // / 5 = 24, so a cell is 20.
    const double cell = std::min((h - bottom - 36) / 5, (w - 32) / gaps);
    const double width = gaps * cell;
    const double left = x + 20 + (w - 32) / 2 - width / 2;
    const double right = left + width;
    const double top = y + 36;
    const double height = 5 * cell;
    auto stringX = [&](int i) { return right - i * cell; };
    // The middle of a fret's row: the first shown fret lies half a cell below the top line.
    auto rowY = [&](int fret) { return top + (fret - shown + 0.5) * cell; };

    QPen line(text, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(line);
    for (int i = 0; i < n; ++i)
        painter->drawLine(QPointF(stringX(i), top), QPointF(stringX(i), top + height));
    for (int k = 0; k <= 5; ++k) {
        // Only the top line is thick, and only when the diagram starts at the nut.
        line.setWidthF(k == 0 && firstFret <= 1 ? 2.0 : 0.8);
        painter->setPen(line);
        painter->drawLine(QPointF(left, top + k * cell), QPointF(right, top + k * cell));
    }
    painter->setPen(text);
    painter->drawText(QRectF(x, top, 16, cell), Qt::AlignRight | Qt::AlignVCenter, QString::number(shown));

    if (chord.is_object())
        if (const auto barres = chord.find("barres"); barres != chord.end() && barres->is_array())
            for (const json& barre : *barres) {
                const int fret = intOr(barre, "fret", 0);
                const int start = intOr(barre, "start", 1);
                const int end = intOr(barre, "end", 1);
                // Barre ends are string numbers counted from 1, unlike the indices used elsewhere
                // here. A barre outside the five visible rows or the existing strings is skipped;
                // start and end may come in either order.
                if (fret < shown || fret > shown + 4 || start < 1 || end < 1 || start > n || end > n)
                    continue;
                painter->setPen(QPen(text, large ? 15 : 6, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
                painter->drawLine(QPointF(stringX(start - 1), rowY(fret)),
                                  QPointF(stringX(end - 1), rowY(fret)));
            }

    const json* fingerings = nullptr;
    if (chord.is_object())
        if (const auto it = chord.find("fingerings"); it != chord.end() && it->is_array())
            fingerings = &*it;
    const bool sharp = boolOr(chord, "sharp", true);
    for (int i = 0; i < n; ++i) {
        const int fret = frets[std::size_t(i)];
        const double sx = stringX(i);
        // The fallback -2 lies outside 0 to 4, so a string without an entry gets no finger letter.
        const int finger = fingerings && fingerings->size() > std::size_t(i)
                               ? intOr((*fingerings)[std::size_t(i)], "value", -2)
                               : -2;
        const bool hasFinger = finger >= 0 && finger <= 4;
        painter->setPen(text);
        // A fretted note beyond the five rows gets no dot, yet its note name can still appear
        // below.
        if (fret > 0 && fret >= shown && fret <= shown + 4) {
            const QPointF centre(sx, rowY(fret));
            painter->setPen(Qt::NoPen);
            painter->setBrush(text);
            painter->drawEllipse(centre, dotRadius, dotRadius);
            painter->setBrush(Qt::NoBrush);
            if (fingering && hasFinger) {
                painter->setPen(base);
                QFont letterFont = font;
                letterFont.setPixelSize(large ? 13 : 9);
                letterFont.setWeight(QFont::Bold);
                painter->setFont(letterFont);
                painter->drawText(
                    QRectF(centre.x() - dotRadius, centre.y() - dotRadius, 2 * dotRadius, 2 * dotRadius),
                    Qt::AlignCenter, fingerLetter(finger));
                painter->setFont(font);
            }
        } else if (fret <= 0) {
            painter->setPen(QPen(text, large ? 1.5 : 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(Qt::NoBrush);
            const double u = large ? 6.5 : 3.5;
            const double my = top - 13;
            if (fret == 0) {
                painter->drawEllipse(QPointF(sx, my), u, u);
            } else {
                painter->drawLine(QPointF(sx - u, my - u), QPointF(sx + u, my + u));
                painter->drawLine(QPointF(sx - u, my + u), QPointF(sx + u, my - u));
            }
        }

        painter->setPen(text);
        QString label;
        // With a tuning, unplayed strings and strings past its end stay without a label. An open
        // pitch of 64 with shift 0 and fret 3 gives 67, which is named "G".
        if (std::size_t(i) < tuning.size() && fret >= 0)
            label = pitchClassName(shift + tuning[std::size_t(i)] + fret, sharp);
        else if (tuning.empty() && fingering && hasFinger)
            label = fingerLetter(finger);
        if (!label.isEmpty())
            painter->drawText(QRectF(sx - 10, top + height + 4, 20, 15), Qt::AlignCenter, label);
    }
    painter->restore();
}

} // namespace zoza
