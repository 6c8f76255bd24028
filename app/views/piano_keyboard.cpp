/*
 * Draws a piano keyboard with highlighted pitches and turns mouse positions back into MIDI notes.
 * Painting and hit testing both take their geometry from keyRect, so the drawn keys and the
 * clickable ones agree. The pitch sets are plain public fields read while painting, so whoever
 * changes them must also request a repaint. A left press goes through keyAt to noteClicked, and
 * mouse moves use the same lookup for the tooltip.
 */
#include "piano_keyboard.h"

#include "internal/instrument_painting.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Seven white keys share the 85 pixels of an octave, so the 96 keys, eight octaves, fill the 680
// pixels of sizeHint.
constexpr double whiteWidth = 85.0 / 7.0;
constexpr double whiteHeight = 63.0;
constexpr double blackHeight = 40.0;

// Counts from note 0 and excludes the note itself. For a black key the count includes the white
// key to its left, which puts it on the border between its two neighbours.
int whiteNotesBelow(int note)
{
    int count = 0;
    for (int n = 0; n < note; ++n)
        if (!PianoKeyboard::isBlack(n))
            ++count;
    return count;
}

} // namespace

PianoKeyboard::~PianoKeyboard() = default;

QSize PianoKeyboard::sizeHint() const
{
    return {680, 64};
}

bool PianoKeyboard::isBlack(int note)
{
    // The second modulo keeps negative notes in range: -1 becomes 11.
    switch (((note % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

QRectF PianoKeyboard::keyRect(int note) const
{
    if (note < firstNote || note >= firstNote + keyCount)
        return {};
    const double x = (whiteNotesBelow(note) - whiteNotesBelow(firstNote)) * whiteWidth;
    // Centred on the border between two white keys: note 13 has its border at about 12.14 and
    // spans roughly 8.26 to 16.03.
    if (isBlack(note))
        return {x - 0.32 * whiteWidth, 0, 0.64 * whiteWidth, blackHeight};
    return {x, 0, whiteWidth, whiteHeight};
}

int PianoKeyboard::keyAt(const QPointF& pos) const
{
    // Neighbouring white keys share an edge that belongs to both rectangles; the lower note wins
    // there because it is tested first.
    for (const bool black : {true, false})
        for (int note = firstNote; note < firstNote + keyCount; ++note)
            if (isBlack(note) == black && keyRect(note).contains(pos))
                return note;
    return -1;
}

void PianoKeyboard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Passes other buttons on to the parent widget.
        event->ignore();
        return;
    }
    const int note = keyAt(event->position());
    if (note >= 0 && noteClicked)
        noteClicked(note);
    event->accept();
}

void PianoKeyboard::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void PianoKeyboard::mouseMoveEvent(QMouseEvent* event)
{
    const int note = keyAt(event->position());
    // Note 60 reads "C4". Off the keys the previous tooltip stays.
    if (note >= 0)
        setToolTip(QStringLiteral("%1%2 (MIDI %3)")
                       .arg(QLatin1String(pitchNames[note % 12]))
                       .arg(note / 12 - 1)
                       .arg(note));
}

void PianoKeyboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!isEnabled())
        painter.setOpacity(0.55);

    QFont labelFont = painter.font();
    labelFont.setPixelSize(8);
    // White keys go first so that the black ones are painted over them.
    for (const bool black : {false, true}) {
        for (int note = firstNote; note < firstNote + keyCount; ++note) {
            if (isBlack(note) != black)
                continue;
            const QRectF key = keyRect(note);
            const double x = key.x();
            const double width = key.width();
            const double height = key.height();
            QLinearGradient fill(0, 0, 0, height);
            if (black) {
                fill.setColorAt(0, QColor(0x2a, 0x2a, 0x2a));
                fill.setColorAt(0.65, QColor(0x0c, 0x0c, 0x0c));
                fill.setColorAt(1, QColor(0x3a, 0x3a, 0x3a));
            } else {
                fill.setColorAt(0, QColor(0xe7, 0xe7, 0xe5));
                fill.setColorAt(0.12, QColor(0xfc, 0xfc, 0xfa));
                fill.setColorAt(0.85, QColor(0xff, 0xff, 0xfd));
                fill.setColorAt(1, QColor(0xe0, 0xe0, 0xde));
            }
            painter.setPen(pen(Qt::black, 1));
            painter.setBrush(fill);
            painter.drawRect(QRectF(x + 0.5, 0.5, width - 1, height - 1));
            if (black) {
                painter.setPen(pen(QColor(0x6e, 0x6e, 0x6e), 1));
                painter.drawLine(QPointF(x + 1.5, 2), QPointF(x + 1.5, height - 4));
                painter.drawLine(QPointF(x + 1.5, height - 3), QPointF(x + width - 1.5, height - 3));
                painter.setPen(pen(QColor(0x05, 0x05, 0x05), 1));
                painter.drawLine(QPointF(x + width - 1.5, 2), QPointF(x + width - 1.5, height - 2));
            } else {
                painter.setPen(pen(Qt::white, 1));
                painter.drawLine(QPointF(x + 1.5, 2), QPointF(x + 1.5, height - 2));
                painter.setPen(pen(QColor(0xb0, 0xb0, 0xae), 1));
                painter.drawLine(QPointF(x + 1, height - 1.5), QPointF(x + width - 1, height - 1.5));
            }
            // Laid on before the octave label, which therefore keeps its full strength on a dimmed
            // key.
            if (dimUnplayable && !playablePitches.count(note))
                painter.fillRect(QRectF(x + 1, 1, width - 2, height - 2), QColor(95, 95, 95, black ? 90 : 100));
            if (!black && note % 12 == 0) {
                painter.setFont(labelFont);
                painter.setPen(QColor(0x78, 0x78, 0x78));
                painter.drawText(QRectF(x, 0, width, height - 2), Qt::AlignHCenter | Qt::AlignBottom,
                                 QStringLiteral("C%1").arg(note / 12 - 1));
            }
        }
    }

    // Switched on only now: the dots need smooth edges, the straight key lines were drawn without.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(QColor(0xff, 0, 0), 1.25));
    // A separate pass after all keys, so no key covers a dot. A pitch in both sets gets the filled
    // dot. Centres lie at y = 50 on white keys, below the black ones, and at y = 27 on black keys.
    for (int note = 0; note < 128; ++note) {
        const bool marked = markedPitches.count(note) > 0;
        if (!marked && !outlinedPitches.count(note))
            continue;
        const QRectF key = keyRect(note);
        if (key.isEmpty())
            continue;
        painter.setBrush(marked ? QBrush(QColor(0xff, 0, 0)) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QPointF(key.x() + key.width() / 2, key.height() - 13), 3.2, 3.2);
    }
}
