/*
 * Provides the parts of the tuning rows: a spin box that shows pitches as note names, step buttons
 * with a painted arrow, and painted strings with a capo over them. The spin box looks names up in
 * one shared list of 128. String thickness follows from the pitch, and a twelve-string row uses
 * the same measure to place its two strings.
 */
#include "tuning_rows.h"

#include "piano_roll_notes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zoza {

namespace {

// The 128 note names, built once.
const QStringList& noteNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (int pitch = 0; pitch < 128; ++pitch)
            list << pitchName(pitch);
        return list;
    }();
    return names;
}

int noteNameIndex(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QStringList& names = noteNames();
    for (int pitch = 0; pitch < names.size(); ++pitch) {
        if (names[pitch].compare(trimmed, Qt::CaseInsensitive) == 0)
            return pitch;
    }
    return -1;
}

void drawTuningString(QPainter& painter, const QPalette& palette, int pitch, double y, double left, double right)
{
    // Pitch 64 gives 1 pixel and every 18 semitones down double it: 46 gives 2, 28 gives 4. The
    // result is kept within 0.65 and 6. tuningStringThickness() must yield the same value, since
    // the twelve-string layout relies on it.
    const double t = std::pow(2.0, (64.0 - pitch) / 18.0);
    double thickness = t;
    if (t < 0.65)
        thickness = 0.65;
    else if (t > 6)
        thickness = 6;
    const double radius = thickness * 0.5;
    const QRectF body(left, y - radius, right - left, thickness);
    const QColor mid = palette.color(QPalette::Mid);
    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    gradient.setColorAt(0, mid.lighter(185));
    gradient.setColorAt(0.35, mid.lighter(145));
    gradient.setColorAt(1, mid.darker(155));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(body, radius, radius);
    // Low strings get slanted strokes 2.8 pixels apart that look like a winding. The bounds keep
    // the strokes inside the string's ends.
    if (pitch <= 50) {
        QColor shadow = palette.color(QPalette::Shadow);
        shadow.setAlpha(100);
        painter.setPen(QPen(shadow, 0.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        for (double x = left + 2; x < right - 1; x += 2.8)
            painter.drawLine(QPointF(x, body.top() + 0.2), QPointF(x - 1, body.bottom() - 0.2));
    }
}

} // namespace

double tuningStringThickness(int pitch)
{
    return std::clamp(std::pow(2.0, (64.0 - pitch) / 18.0), 0.65, 6.0);
}

TuningPitchEdit::TuningPitchEdit(QWidget* parent) : QSpinBox(parent) {}
TuningPitchEdit::~TuningPitchEdit() = default;

QValidator::State TuningPitchEdit::validate(QString& text, int&) const
{
    if (noteNameIndex(text) >= 0)
        return QValidator::Acceptable;
    // Short text must stay Intermediate, or a name could not be typed one character at a time. The
    // limit counts spaces too.
    return text.size() < 5 ? QValidator::Intermediate : QValidator::Invalid;
}

int TuningPitchEdit::valueFromText(const QString& text) const
{
    const int named = noteNameIndex(text);
    if (named >= 0)
        return named;
    bool ok = false;
    // Parsed as 64 bits so that large numbers clamp instead of overflowing: "200" and "9999999999"
    // both give 127. Text that is neither a name nor a number keeps the current value.
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (ok)
        return int(std::clamp<qlonglong>(number, 0, 127));
    return value();
}

QString TuningPitchEdit::textFromValue(int value) const
{
    return pitchName(value);
}

TuningStepButton::TuningStepButton(QWidget* parent) : QToolButton(parent) {}
TuningStepButton::~TuningStepButton() = default;

void TuningStepButton::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the arrow lies on top of the button.
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double cx = width() * 0.5;
    const double cy = height() * 0.5;
    // Since y grows downwards, a positive f puts the middle point above the outer two and the
    // arrow points up; a step below 1 turns it down.
    const double f = step >= 1 ? 1.5 : -1.5;
    const QPointF points[] = {{cx - 3, cy + f}, {cx, cy - f}, {cx + 3, cy + f}};
    painter.drawPolyline(points, 3);
}

TuningStringLine::TuningStringLine(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
TuningStringLine::~TuningStringLine() = default;

void TuningStringLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double left = banjo ? w * 0.5 : 0.5;
    const double right = w - 0.5;
    if (!twelveString) {
        drawTuningString(painter, palette(), pitch, h * 0.5, left, right);
        return;
    }
    // The second string sounds an octave higher, capped at the top MIDI pitch.
    const int octave = std::min(pitch + 12, 127);
    const double a = tuningStringThickness(pitch);
    const double b = tuningStringThickness(octave);
    // Centres both strings and the 2 pixel gap. With pitch 64 and height 20, a is 1 and b is 0.65,
    // so o is 8.175 and the centres lie at 8.675 and 11.5.
    const double o = (h - (a + b + 2)) * 0.5;
    drawTuningString(painter, palette(), pitch, o + a * 0.5, left, right);
    drawTuningString(painter, palette(), octave, o + a + 2 + b * 0.5, left, right);
}

TuningCapoOverlay::TuningCapoOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
TuningCapoOverlay::~TuningCapoOverlay() = default;

void TuningCapoOverlay::paintEvent(QPaintEvent*)
{
    // Without a capo the overlay paints nothing and the strings show through.
    if (capo <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    painter.setPen(QPen(QColor(57, 60, 64), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(127, 133, 140));
    painter.drawRoundedRect(QRectF(0, 4, w - 1, h - 8), 3, 3);
    QColor highlight(217, 219, 221);
    highlight.setAlpha(110);
    painter.setPen(QPen(highlight, 1));
    painter.drawLine(QPointF(3, 7), QPointF(3, h - 7));
}

} // namespace zoza
