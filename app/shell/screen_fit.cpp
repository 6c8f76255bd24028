#include "screen_fit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

QMargins frameMargins(const QWidget* window)
{
    if (window->isVisible() && window->frameGeometry() != window->geometry()) {
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }
    const QStyle* style = window->style();
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return {border, title + border, border, border};
}

} // namespace

QSize sizeWithinScreen(const QWidget* window, QSize wanted)
{
    const QWidget* top = window->window();
    // A dialog not shown yet opens over its parent window.
    const QWidget* placed = !top->isVisible() && top->parentWidget() ? top->parentWidget()->window() : top;
    QScreen* screen = placed->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QMargins frame = frameMargins(top);
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    if (room.isEmpty())
        return wanted;
    return wanted.boundedTo(room);
}

void resizeWithinScreen(QWidget* window, QSize wanted)
{
    window->resize(sizeWithinScreen(window, wanted));
}
