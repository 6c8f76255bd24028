/*
 * Paints the mixer's slider and switches by hand and turns pointer positions into slider values.
 * The slider's geometry is the shared base: painting places the handle from the value, while the
 * mouse handlers run the same arithmetic backwards. A left press starts a drag, moves update the
 * value and the release sets it once more before the drag ends. Bars and frames are filled in
 * device pixels, then the painter returns to logical pixels for text and focus.
 */
#include "mixer_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace {

// A logical rectangle in device pixels: edges scaled and rounded, at least one pixel.
QRect devicePixels(const QRect& r, double ratio)
{
    // Edges are rounded instead of sizes, so neighbouring rectangles share an edge without a gap.
    // At ratio 1.5, left 1 and width 10 give edges 2 and 17, a width of 15.
    const int left = int(std::lround(r.left() * ratio));
    const int top = int(std::lround(r.top() * ratio));
    const int right = int(std::lround((r.right() + 1) * ratio));
    const int bottom = int(std::lround((r.bottom() + 1) * ratio));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

// Four one-pixel edges inside `r`.
void frameEdges(QPainter& painter, const QRect& r, const QColor& color)
{
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
}

} // namespace

MixerSlider::MixerSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

MixerSlider::~MixerSlider() = default;

int MixerSlider::handleWidth() const
{
    // One pixel stays free at both ends. The limit is at least 1, which keeps the clamp's bounds
    // in order on a very narrow widget.
    const int limit = std::max(1, width() - 2);
    const QVariant set = property("HandleWidth");
    if (set.isValid())
        return std::clamp(set.toInt(), 1, limit);
    return std::min(limit, 24);
}

double MixerSlider::fraction() const
{
    // The divisor of at least 1 covers an empty range, where minimum equals maximum and the
    // fraction is 0.
    const double t = double(value() - minimum()) / std::max(1, maximum() - minimum());
    return invertedAppearance() ? 1 - t : t;
}

QRect MixerSlider::handleRect() const
{
    const int hw = handleWidth();
    // The handle travels over the width left beside it. With width 100 and handle 24 the travel is
    // 74, so a fraction of 0.5 puts the left edge at 38.
    const int left = 1 + int(std::lround(fraction() * std::max(0, width() - 2 - hw)));
    return QRect(QPoint(left, 2), QPoint(left + hw - 1, std::max(2, height() - 3)));
}

QRect MixerSlider::trackRect() const
{
    const int h = height();
    // A height of 20 gives a bar of 8 pixels starting at 6. When fewer than 4 pixels are spare,
    // the bar starts at 1.
    const int th = std::max(5, int(std::lround((h - 7) * 0.6)));
    const int top = h - th >= 4 ? (h - th) / 2 : 1;
    return QRect(1, top, std::max(2, width() - 1) - 1, th);
}

int MixerSlider::valueAt(int x) const
{
    const int hw = handleWidth();
    // This reverses handleRect(), taking x as the handle's centre: with width 100 and handle 24, x
    // = 50 gives (50 - 1 - 12) / 74 = 0.5. Positions beyond the travel clamp to the ends.
    double f = std::clamp((x - 1 - hw / 2.0) / std::max(1, width() - 2 - hw), 0.0, 1.0);
    if (invertedAppearance())
        f = 1 - f;
    return minimum() + int(std::lround((maximum() - minimum()) * f));
}

void MixerSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    setFocus(Qt::OtherFocusReason);
    // The slider goes down before the value changes, so a listener to valueChanged can already
    // tell that a drag is under way.
    setSliderDown(true);
    event->accept();
    setValue(valueAt(int(std::lround(event->position().x()))));
}

void MixerSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (isSliderDown() && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        setValue(valueAt(int(std::lround(event->position().x()))));
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void MixerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    setValue(valueAt(int(std::lround(event->position().x()))));
    event->accept();
    setSliderDown(false); // emits sliderReleased: the value is committed
}

void MixerSlider::paintEvent(QPaintEvent*)
{
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& pal = palette();
    // The colour follows the value even when the slider is inverted, hence no call to fraction().
    // The hue runs from green (120) at the minimum through yellow (60) to red (0).
    const double t = double(value() - minimum()) / std::max(1, maximum() - minimum());
    const QColor frame = pal.color(group, QPalette::Mid);
    const QColor base = pal.color(group, QPalette::Base);
    const QColor fill = isEnabled() ? QColor::fromHsv(int(std::lround((1 - t) * 120)), 190, 220)
                                    : pal.color(QPalette::Disabled, QPalette::Mid);
    const double ratio = devicePixelRatioF();
    const QRect handle = handleRect();

    QPainter painter(this);
    painter.save();
    // Undoing the screen's scale makes one painter unit one device pixel, so the frames stay one
    // pixel thin at fractional ratios.
    painter.scale(1 / ratio, 1 / ratio);
    const QRect track = devicePixels(trackRect(), ratio);
    painter.fillRect(track, base);
    const QRect inner = track.adjusted(1, 1, -1, -1);
    if (!inner.isEmpty()) {
        if (property("FillBothSides").toBool()) {
            painter.fillRect(inner, fill);
        } else {
            // The bar is filled up to the handle's centre; the handle is painted afterwards and
            // covers the end of the fill.
            const int c = int(std::lround(((handle.left() + handle.right()) / 2) * ratio));
            if (c >= inner.left())
                painter.fillRect(QRect(QPoint(inner.left(), inner.top()), QPoint(std::min(c, inner.right()), inner.bottom())),
                                 fill);
        }
    }
    frameEdges(painter, track, frame);
    const QRect deviceHandle = devicePixels(handle, ratio);
    painter.fillRect(deviceHandle, pal.color(group, QPalette::Button));
    frameEdges(painter, deviceHandle, frame);
    painter.restore();

    if (!property("HideValue").toBool()) {
        painter.setPen(pal.color(group, QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(handle, Qt::AlignCenter, QString::number(value()));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = handle.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

MixerToggle::~MixerToggle() = default;

void MixerToggle::paintEvent(QPaintEvent*)
{
    const QPalette& pal = palette();
    QColor background = isChecked() ? (solo ? QColor(55, 120, 225) : QColor(220, 65, 65)) : pal.color(QPalette::Button);
    // A held button is darkened even under the pointer, because the pressed state is tested before
    // hovering.
    if (isDown())
        background = background.darker(110);
    else if (underMouse())
        background = background.lighter(108);
    const QColor frame = pal.color(underMouse() ? QPalette::Highlight : QPalette::Mid);
    const double ratio = devicePixelRatioF();

    QPainter painter(this);
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    const QRect all = devicePixels(rect(), ratio);
    painter.fillRect(all, background);
    frameEdges(painter, all, frame);
    painter.restore();
    painter.setFont(font());
    painter.setPen(isChecked() ? QColor(Qt::white) : pal.color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TrackVisibilityButton::~TrackVisibilityButton() = default;

void TrackVisibilityButton::paintEvent(QPaintEvent*)
{
    QColor base = isChecked() ? QColor(35, 160, 65) : QColor(210, 50, 50);
    if (isDown())
        base = base.darker(120);
    else if (underMouse())
        base = base.lighter(110);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(base.darker(125));
    painter.setBrush(base);
    painter.drawRoundedRect(QRectF(3, 3, width() - 6, height() - 6), 2, 2);
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
