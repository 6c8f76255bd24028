#include "screen_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// The frame around a window as the window system drew it; none before it
// did.
QMargins drawnFrame(const QWidget* window)
{
    if (!window->isVisible())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QMargins frameMargins(const QWidget* window)
{
    if (const QMargins drawn = drawnFrame(window); !drawn.isNull())
        return drawn;
    // A dialog gets the frame its parent window got.
    if (const QWidget* parent = window->parentWidget()) {
        if (const QMargins drawn = drawnFrame(parent->window()); !drawn.isNull())
            return drawn;
    }
    const QStyle* style = window->style();
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return {border, title + border, border, border};
}

QScreen* screenOf(const QWidget* window)
{
    // A dialog not shown yet opens over its parent window.
    const QWidget* placed =
        !window->isVisible() && window->parentWidget() ? window->parentWidget()->window() : window;
    QScreen* screen = placed->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Brings the frame of a shown window within its screen's available area.
void fitFrame(QWidget* window)
{
    const QScreen* screen = screenOf(window);
    if (!screen || window->isMaximized() || window->isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect fitted = frameWithin(frame, available);
    if (fitted == frame || available.isEmpty())
        return;
    const QMargins margins = drawnFrame(window);
    if (fitted.size() != frame.size())
        window->resize(fitted.size().shrunkBy(margins));
    // A window kept larger by its minimum size shows at least its top.
    window->move(frameWithin(window->frameGeometry(), available).topLeft());
}

// Fits the window's frame when the window is shown and once more when the
// window system has drawn its frame (usually just after the show); then it
// stops watching.
class FrameFit : public QObject {
  public:
    explicit FrameFit(QWidget* window) : QObject(window), window(window)
    {
        setObjectName(name());
        window->installEventFilter(this);
    }

    static QString name() { return QStringLiteral("frameFit"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window)
            return false;
        if (event->type() == QEvent::Show) {
            shown = true;
            fit();
        } else if (shown && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   drawnFrame(window) != fitted) {
            fit();
        }
        return false;
    }

  private:
    void fit()
    {
        fitted = drawnFrame(window);
        fitFrame(window);
        if (!fitted.isNull()) {
            window->removeEventFilter(this);
            deleteLater();
        }
    }

    QPointer<QWidget> window;
    QMargins fitted;
    bool shown = false;
};

// The width a window's frame needs for the window system to show its whole
// title (see widenToShowTitle).
int titleBarWidth(const QWidget* window)
{
    // The window system appends the application's name to a title that
    // does not already end with it.
#ifdef Q_OS_WIN
    const QString separator = QStringLiteral(" - ");
#else
    const QString separator = QStringLiteral(" \u2014 ");
#endif
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    const QString application = QGuiApplication::applicationDisplayName();
    if (!application.isEmpty() && !title.endsWith(application))
        title += (title.isEmpty() ? QString() : separator) + application;

    // The window system draws the title in a font of its own, not the
    // application's: commonly bold, and up to 10 points. The title is
    // measured in the application's title bar font made so.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
    else
        font.setPixelSize(std::max(font.pixelSize(), 14));
    const QFontMetrics metrics(font);
    // Beside the title stand the window's icon and up to three buttons
    // (minimise, maximise, close), each about as wide as the title bar is
    // high, and many window systems centre the title between them: room for
    // the buttons on both sides. The title bar's height is the one the
    // window system drew once known (see frameMargins).
    const int bar = std::max(frameMargins(window).top(), metrics.height() + 8);
    const int beside = 3 * bar + bar / 2;
    return metrics.horizontalAdvance(title) + 2 * beside;
}

// As wide as the title bar needs to show the whole title, less the frame's
// sides, as far as the screen has room.
void widenToShowTitle(QWidget* window)
{
    const QMargins frame = frameMargins(window);
    const int wanted = titleBarWidth(window) - frame.left() - frame.right();
    const int room = sizeWithinScreen(window, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}).width();
    const int width = std::min(wanted, room);
    if (window->width() >= width)
        return;
    QLayout* layout = window->layout();
    if (layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        // Such a layout sizes the window to its content whenever that
        // changes: a strut as wide as the title widens the content, which
        // the window keeps following. In a column it goes first, out of
        // sight above the content, so that the content keeps its order
        // down to the buttons at the end.
        const QMargins margins = layout->contentsMargins();
        auto* strut = new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Fixed);
        if (auto* column = qobject_cast<QBoxLayout*>(layout);
            column && column->direction() == QBoxLayout::TopToBottom)
            column->insertItem(0, strut);
        else
            layout->addItem(strut);
        layout->activate();
        return;
    }
    window->setMinimumWidth(std::max(window->minimumWidth(), width));
}

// Widens every dialog that opens to show its whole title: a dialog laid out
// only by its form may be narrower than its title. On the show event, before
// the dialog places itself over its parent, so that it is placed at the
// width it shows.
class TitleFit : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
                widenToShowTitle(dialog);
        return false;
    }
};

} // namespace

QRect frameWithin(QRect frame, const QRect& available)
{
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.top() + available.height() - frame.height()));
    return frame;
}

QSize sizeWithinScreen(const QWidget* window, QSize wanted)
{
    const QWidget* top = window->window();
    const QScreen* screen = screenOf(top);
    if (!screen)
        return wanted;
    const QSize room = screen->availableGeometry().size().shrunkBy(frameMargins(top));
    if (room.isEmpty())
        return wanted;
    return wanted.boundedTo(room);
}

void resizeWithinScreen(QWidget* window, QSize wanted)
{
    window->resize(sizeWithinScreen(window, wanted));
    if (!window->findChild<QObject*>(FrameFit::name(), Qt::FindDirectChildrenOnly))
        new FrameFit(window);
}

void widenDialogsToShowTitles()
{
    static QPointer<TitleFit> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new TitleFit(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

void scrollAboveButtonsWithinScreen(QDialog* dialog)
{
    auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
    if (!column || column->direction() != QBoxLayout::TopToBottom)
        return;
    const QSize wanted = dialog->sizeHint().expandedTo(dialog->size());
    const QSize room = sizeWithinScreen(dialog, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
    if (wanted.height() <= room.height())
        return;
    int buttons = -1;
    for (int i = 0; i < column->count(); ++i)
        if (qobject_cast<QDialogButtonBox*>(column->itemAt(i)->widget()))
            buttons = i;
    if (buttons <= 0)
        return;

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(column->spacing());
    for (int i = 0; i < buttons; ++i) {
        QLayoutItem* item = column->takeAt(0);
        if (QWidget* widget = item->widget()) {
            inner->addWidget(widget);
            delete item;
        } else if (QLayout* layout = item->layout()) {
            layout->setParent(nullptr);
            inner->addLayout(layout);
        } else {
            inner->addItem(item);
        }
    }
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("ScreenFitScroller"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    column->insertWidget(0, area, 1);
    // A fixed size would keep the dialog as tall as its content.
    column->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resizeWithinScreen(dialog,
                       {wanted.width() + area->verticalScrollBar()->sizeHint().width(), wanted.height()});
}
