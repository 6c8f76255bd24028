/*
 * Paints a status bar label with its symbol and separator, and passes double clicks to a callback.
 * The text is drawn first, either by QLabel or shortened to fit, and the decorations go on top.
 */
#include "information_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

InformationPanel::~InformationPanel() = default;

void InformationPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Without a callback, or for another button, the label's default handling applies.
    if (event->button() == Qt::LeftButton && doubleClicked) {
        doubleClicked();
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

namespace {

QRect textRect(const QLabel& label)
{
    // Shared by measuring and drawing, so the text is shortened to exactly the width it is drawn
    // in.
    const int m = label.margin();
    return label.contentsRect().adjusted(m, m, -m, -m);
}

} // namespace

QString InformationPanel::shownText() const
{
    if (!elide)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect(*this).width());
}

void InformationPanel::paintEvent(QPaintEvent* event)
{
    // QLabel would draw the full text, so the shortened text is drawn here instead. The inner
    // painter ends with its block because a widget may have only one active painter at a time.
    if (elide) {
        QPainter textPainter(this);
        style()->drawItemText(&textPainter, textRect(*this), int(alignment()), palette(), isEnabled(), shownText(),
                              foregroundRole());
    } else {
        QLabel::paintEvent(event);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbols are centred on the height and stay between x = 4 and x = 20, inside the 26 pixel
    // left margin that StatusBar::refresh sets for them.
    const double h = height();
    if (symbol == 2) {
        painter.setPen(QPen(QColor(30, 120, 45), 1));
        painter.setBrush(QColor(65, 185, 75));
        painter.drawEllipse(QRectF(6, h / 2 - 6, 12, 12));
    } else if (symbol == 1) {
        QPainterPath triangle;
        triangle.moveTo(12, h / 2 - 7);
        triangle.lineTo(4, h / 2 + 6);
        triangle.lineTo(20, h / 2 + 6);
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(135, 100, 0), 1));
        painter.setBrush(QColor(255, 215, 45));
        painter.drawPath(triangle);
        QPen mark(Qt::black, 1.5);
        mark.setCapStyle(Qt::RoundCap);
        painter.setPen(mark);
        painter.drawLine(QPointF(12, h / 2 - 3), QPointF(12, h / 2 + 1));
        painter.drawPoint(QPointF(12, h / 2 + 4));
    }
    if (separator) {
        QColor line = palette().color(QPalette::WindowText);
        line.setAlpha(40);
        painter.setPen(line);
        painter.drawLine(QPointF(width() - 1, 6), QPointF(width() - 1, h - 6));
    }
}
