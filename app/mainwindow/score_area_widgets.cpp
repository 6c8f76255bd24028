/*
 * Handles wheel input, custom drawing and hit testing for the widgets that surround the score
 * view. Wheel events become zoom steps or scroll bar moves, and a proxy style replaces the look of
 * certain named scroll bars. The gutter keeps no layout of its own: at each paint, click or
 * tooltip it reads the systems, track indices, zoom and scale from the page, so the page has to be
 * laid out first. One font helper feeds both the gutter's width and its labels, which keeps the
 * two in agreement.
 */
#include "score_area_widgets.h"

#include "compiled_score.h"
#include "document_access.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Both lengths are in page units; TrackLabelGutter::map() applies scale and zoom to them.
constexpr double standardStaffHeight = 23.433071; // four gaps of 1.55 mm at 96 dpi
constexpr double tabLineDistance = 9.070867;     // 2.4 mm at 96 dpi

// Halves go away from zero whatever the floating-point rounding mode: 2.5 gives 3 and -2.5 gives
// -3.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// Bars are recognised by object name, so renaming one where it is created drops it back to the
// base style. Null must give false, because drawComplexControl() dereferences the widget after
// this test.
bool isFlatScrollBar(const QWidget* widget)
{
    if (!widget)
        return false;
    const QString name = widget->objectName();
    return name == QLatin1String("TimelineScrollBar") || name == QLatin1String("ScoreVerticalScrollBar")
           || name == QLatin1String("ScoreHorizontalScrollBar")
           || name == QLatin1String("PianoRollVerticalScrollBar")
           || name == QLatin1String("PianoRollHorizontalScrollBar");
}

// Narrower than isFlatScrollBar(): the other flat bars keep the base style's thumb geometry.
bool isTimeline(const QWidget* widget)
{
    return widget && widget->objectName() == QLatin1String("TimelineScrollBar");
}

// The "ScoreText" font at a zoom times scale.
QFont scaledScoreTextFont(double zoomScale)
{
    QFont font = zoza::scoreTextFont(11, true, false);
    // A font sized in points reports a pixel size of -1, so its points are converted at 96 dpi: 12
    // pt becomes 16 px.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : roundHalfAway(font.pointSizeF() * 96 / 72);
    // The floor keeps names legible at small zooms: 16 px at 0.3 would round to 5 and is raised to
    // 8.
    font.setPixelSize(std::max(8, roundHalfAway(zoomScale * pixels)));
    return font;
}

} // namespace

// ---------------------------------------------------------------------------
// ScoreScrollArea

ScoreScrollArea::~ScoreScrollArea() = default;

// Ctrl is tested before Shift, so holding both zooms. A Ctrl event is accepted even when it
// completes no step; otherwise the view would scroll in the middle of a zoom gesture.
void ScoreScrollArea::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        int d = event->angleDelta().y();
        // Devices that send only pixel deltas are scaled so that 40 pixels count as one wheel
        // notch of 120.
        if (d == 0)
            d = 3 * event->pixelDelta().y();
        // Fine-grained wheels send parts of a notch, so the rest is carried over. Three events of
        // 50 give totals of 50, 100 and 150; the third makes one step and leaves 30. Division and
        // remainder both keep the sign, so turning back first uses up what was left.
        d += zoomWheelRemainder;
        const int steps = d / 120;
        zoomWheelRemainder = d % 120;
        if (steps != 0 && zoomSteps)
            zoomSteps(steps);
        event->accept();
        return;
    }
    // A part notch left from zooming must not count towards a later Ctrl gesture.
    zoomWheelRemainder = 0;
    if (event->modifiers() & Qt::ShiftModifier) {
        int d = 0;
        // The first non-zero delta wins. The horizontal ones are tried too, since a platform may
        // already have turned Shift+wheel into a horizontal scroll.
        for (int candidate : {event->pixelDelta().y(), event->angleDelta().y(), event->pixelDelta().x(),
                              event->angleDelta().x()}) {
            if (candidate != 0) {
                d = candidate;
                break;
            }
        }
        if (d != 0) {
            QScrollBar* bar = horizontalScrollBar();
            // From 120 upwards the value is read as whole notches of three single steps: 240 with
            // a single step of 20 moves 120. Smaller values move the bar by the delta itself.
            if (std::abs(d) >= 120)
                d = bar->singleStep() * (d / 120) * 3;
            bar->setValue(bar->value() - d);
            event->accept();
            return;
        }
    }
    // Shift events whose deltas are all zero end up here as well.
    QScrollArea::wheelEvent(event);
}

bool ScoreScrollArea::viewportEvent(QEvent* event)
{
    // The base class goes first, so the callback runs after the scroll area has reacted to the new
    // size.
    const bool result = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && resized)
        resized();
    return result;
}

// ---------------------------------------------------------------------------
// ScoreScrollStyle

ScoreScrollStyle::ScoreScrollStyle() : QProxyStyle(nullptr) {}

ScoreScrollStyle::~ScoreScrollStyle() = default;

// Replaces the rectangle of the horizontal timeline's slider and passes everything else through.
// Drawing and hit testing both ask here, so the thumb on screen is also the one that can be
// grabbed.
QRect ScoreScrollStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl subControl, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || subControl != SC_ScrollBarSlider || !isTimeline(widget) || !slider
        || slider->orientation != Qt::Horizontal)
        return rect;
    const QRect groove = QProxyStyle::subControlRect(control, option, SC_ScrollBarGroove, widget);
    const int length = std::max(groove.width(), 1);
    // An unset property reads as 0 and gives 12 pixels. The groove limit is applied last, so a
    // groove of 8 pixels gets a thumb of 8.
    const int thumb = std::min(std::max(widget->property("ThumbPixels").toInt(), 12), length);
    // The divisor of at least 1 makes an empty range give position 0 instead of dividing by zero.
    double position = double(slider->sliderPosition - slider->minimum)
                      / std::max(slider->maximum - slider->minimum, 1);
    if (slider->upsideDown)
        position = 1 - position;
    // The thumb travels over the groove less its own length: with a groove of 200, a thumb of 40
    // and position 0.5 it starts 80 pixels in.
    const int left = groove.left() + roundHalfAway(std::max(length - thumb, 0) * position);
    rect.setLeft(left);
    // QRect's right edge is inclusive, hence the -1: a left of 80 and a thumb of 40 end at 119.
    rect.setRight(left + thumb - 1);
    return rect;
}

QStyle::SubControl ScoreScrollStyle::hitTestComplexControl(ComplexControl control,
                                                           const QStyleOptionComplex* option, const QPoint& pos,
                                                           const QWidget* widget) const
{
    const SubControl base = QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    if (control != CC_ScrollBar || !isTimeline(widget))
        return base;
    // The thumb lies inside the groove, so it has to be tested first. What remains of the groove
    // pages back on the left and forward on the right; points outside it, such as the arrows, keep
    // the base answer.
    const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (thumb.contains(pos))
        return SC_ScrollBarSlider;
    const QRect groove = QProxyStyle::subControlRect(control, option, SC_ScrollBarGroove, widget);
    if (groove.contains(pos))
        return pos.x() < thumb.left() ? SC_ScrollBarSubPage : SC_ScrollBarAddPage;
    return base;
}

void ScoreScrollStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !slider || !isFlatScrollBar(widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionSlider arrows = *slider;
    // With the option narrowed to the two arrows, the base style is not asked for a groove or
    // thumb that would show beside the flat ones.
    arrows.subControls = SC_ScrollBarAddLine | SC_ScrollBarSubLine;
    QProxyStyle::drawComplexControl(control, &arrows, painter, widget);

    painter->save();
    const QPalette& palette = widget->palette();
    const QRect groove = QProxyStyle::subControlRect(control, option, SC_ScrollBarGroove, widget);
    painter->fillRect(groove, palette.color(QPalette::Window));
    // A bar with nothing to scroll shows an empty groove.
    if (slider->maximum > slider->minimum) {
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        painter->fillRect(thumb, palette.color(QPalette::Button));
        painter->setPen(QPen(palette.color(QPalette::Dark), 1));
        painter->setBrush(Qt::NoBrush);
        // An outline drawn with a 1-pixel pen reaches one pixel past the rectangle's width and
        // height, so the rectangle is shrunk to stay on the filled thumb.
        painter->drawRect(thumb.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// TrackLabelGutter

int trackLabelGutterWidth(double zoomScale)
{
    const QFontMetricsF metrics(scaledScoreTextFont(zoomScale));
    // Labels are rotated, so the line height sets the width. With a height of 20 the gutter is 46
    // wide: paintEvent() puts the text box at 4 to 26 and keeps the last 20 pixels for the brace
    // and the edge line.
    return std::max(34, roundHalfAway(metrics.height()) + 26);
}

// Both pointers are borrowed and used without checks in later events, so page and scroll area must
// outlive the gutter. The page is already read here, for the width.
TrackLabelGutter::TrackLabelGutter(ScoreView* page, ScoreScrollArea* scrollArea, QWidget* parent)
    : QWidget(parent), page(page), scrollArea(scrollArea)
{
    updateWidth();
}

TrackLabelGutter::~TrackLabelGutter() = default;

QFont TrackLabelGutter::labelFont() const
{
    return scaledScoreTextFont(page->zoom * page->scale);
}

void TrackLabelGutter::updateWidth()
{
    const int width = trackLabelGutterWidth(page->zoom * page->scale);
    // The limits are compared too, because a widget can have the right width without being fixed
    // to it.
    if (width != this->width() || minimumWidth() != width || maximumWidth() != width)
        setFixedWidth(width);
}

// Converts a page y to gutter pixels. The page widget's own y falls as the score scrolls: 100 at
// zoom 2 and scale 1 with the page at -50 gives 150. This holds while the gutter's top lines up
// with the top of the page's parent.
double TrackLabelGutter::map(double pageY) const
{
    return pageY * page->scale * page->zoom + page->y();
}

int TrackLabelGutter::trackAt(double y) const
{
    const auto& systems = page->systems;
    for (size_t n = 0; n < systems.size(); ++n) {
        const double top = map(systems[n].top);
        const double bottom = map(page->systemBottom(systems[n]));
        // The range is half-open, so a y on the border of two touching systems belongs to the
        // lower one.
        if (y >= top && y < bottom)
            return n < page->systemTrack.size() ? page->systemTrack[n] : page->currentTrack;
    }
    return -1;
}

bool TrackLabelGutter::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The text is set just before the base class shows the tooltip, so this same event already
        // displays the right name. Clearing it elsewhere keeps the previous track's name from
        // showing.
        const int track = trackAt(help->pos().y());
        if (page->score && track >= 0 && track < int(page->score->tracks.size()))
            setToolTip(zoza::shownText(page->score->tracks[size_t(track)].name));
        else
            setToolTip(QString());
    }
    return QWidget::event(event);
}

void TrackLabelGutter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int track = trackAt(event->position().y());
    if (track >= 0 && trackClicked)
        trackClicked(track);
    // Left clicks between systems are accepted too and do not reach the parent.
    event->accept();
}

void TrackLabelGutter::wheelEvent(QWheelEvent* event)
{
    if (event->pixelDelta().y() == 0 && event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    QScrollBar* bar = scrollArea->verticalScrollBar();
    // Moves the score's own scroll bar, so names and staves stay together. Pixel deltas count as
    // they are; otherwise 120 units make three single steps, and parts are scaled: 40 units with a
    // step of 20 move 20 pixels.
    const int amount = event->pixelDelta().y() != 0
                           ? event->pixelDelta().y()
                           : roundHalfAway(event->angleDelta().y() / 120.0 * bar->singleStep() * 3);
    bar->setValue(bar->value() - amount);
    event->accept();
}

void TrackLabelGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(width() - 1, 0, width() - 1, height());
    if (!page->score || !page->multitrack || !page->horizontalMode)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& tracks = page->score->tracks;
    namespace doc = zoza::doc;
    const zoza::Json& songTracks = page->score->document.at(doc::document::song).at(doc::song::tracks);
    const QFont font = labelFont();
    const double lineHeight = QFontMetricsF(font).height();
    const QColor slotColour = zoza::theme::scoreFontSettings()[7].color;
    for (size_t n = 0; n < page->systems.size(); ++n) {
        const auto& system = page->systems[n];
        const int t = n < page->systemTrack.size() ? page->systemTrack[n] : page->currentTrack;
        if (t < 0 || t >= int(tracks.size()))
            continue;
        const double top = map(system.top);
        const double bottom = map(page->systemBottom(system));
        // Systems scrolled out of the gutter, or without height, are skipped.
        if (bottom <= 0 || top >= height() || top >= bottom)
            continue;
        bool notationOn = true;
        bool tablatureOn = true;
        const zoza::Json* trackJson = songTracks.is_array() && size_t(t) < songTracks.size()
                                          ? &songTracks[size_t(t)]
                                          : nullptr;
        if (trackJson && trackJson->is_object() && trackJson->contains(doc::track::settings)
            && trackJson->at(doc::track::settings).is_object()) {
            const zoza::Json& settings = trackJson->at(doc::track::settings);
            // Only a boolean value counts; anything else keeps the default.
            const auto flag = [&settings](const char* key) {
                const auto it = settings.find(key);
                return it == settings.end() || !it->is_boolean() || it->get<bool>();
            };
            notationOn = flag(doc::trackSettings::notation);
            tablatureOn = flag(doc::trackSettings::tablature);
        }
        // The page-wide hide flags override the track's own settings.
        const bool notationShows = notationOn && !page->hideStandardNotation;
        const bool tablatureShows = tablatureOn && !page->hideTablature;
        const double staffTop = system.staffTop;
        const double staffBottom = staffTop + standardStaffHeight;
        const double tabTop = system.tabTop;
        const double tabBottom = tabTop + (tracks[size_t(t)].stringCount - 1) * tabLineDistance;
        double labelTop;
        double labelBottom;
        // The label covers the staves that are shown. If neither is, it takes the place of the
        // notation staff, or that of the tablature when notation is hidden for the whole page.
        const bool brace = notationShows && tablatureShows;
        if (brace) {
            labelTop = staffTop;
            labelBottom = tabBottom;
        } else if (notationShows || (!tablatureShows && !page->hideStandardNotation)) {
            labelTop = staffTop;
            labelBottom = staffBottom;
        } else {
            labelTop = tabTop;
            labelBottom = tabBottom;
        }
        labelTop = map(labelTop);
        labelBottom = map(labelBottom);

        if (t == page->currentTrack) {
            // Without a stored colour the hue follows the track index: tracks 0, 1, 2 and 3 get
            // 210, 277, 344 and 51.
            QColor band = QColor::fromHsv((t * 67 + 210) % 360, 160, 190);
            if (trackJson && trackJson->is_object() && trackJson->contains(doc::track::color)
                && trackJson->at(doc::track::color).is_object()) {
                const zoza::Json& c = trackJson->at(doc::track::color);
                // A missing or non-numeric channel gets its own fallback, so a partly filled
                // colour still works. The clamp keeps each value in the range QColor accepts.
                auto component = [&c](const char* key, int fallback) {
                    const zoza::Json& value = c.contains(key) ? c.at(key) : zoza::Json();
                    return std::clamp(value.is_number() ? value.get<int>() : fallback, 0, 255);
                };
                band = QColor(component(doc::color::r, 80), component(doc::color::g, 130),
                              component(doc::color::b, 190));
            }
            band.setAlpha(82);
            const double bandTop = std::max(top, 0.0);
            const double bandBottom = std::min(bottom, double(height()));
            painter.fillRect(QRectF(0, bandTop, width() - 1, bandBottom - bandTop), band);
        }

        // Clipping to the gutter keeps the name centred in the visible part: a label from -60 to
        // 100 is centred at 50, not at 20.
        const double y0 = std::max({labelTop, top, 0.0});
        const double y1 = std::min({labelBottom, bottom, double(height())});
        const double available = y1 - y0;
        if (available > lineHeight + 4) {
            painter.save();
            painter.setClipRect(QRectF(0, y0, width(), available));
            painter.setFont(font);
            painter.setPen(slotColour.isValid() ? slotColour : pal.color(QPalette::WindowText));
            painter.translate(width() - 20 - (lineHeight + 2) / 2, (y0 + y1) / 2);
            // After this turn the local x axis runs up the gutter, so the text box below is as
            // wide as the free height and one line high.
            painter.rotate(-90);
            const double e = std::max(available - 8, 0.0);
            const QString name = QFontMetricsF(font).elidedText(zoza::shownText(tracks[size_t(t)].name),
                                                                Qt::ElideRight, roundHalfAway(e));
            painter.drawText(QRectF(-e / 2, -(lineHeight + 2) / 2, e, lineHeight + 2), Qt::AlignCenter, name);
            painter.restore();
        }
        if (brace) {
            // The brace uses the unclipped ends, so its shape does not change while the system
            // scrolls out of view. Its two curves meet at the middle in a tip pointing left.
            const double b = width() - 11;
            const double a = labelTop;
            const double c = labelBottom;
            const double m = (a + c) / 2;
            QPainterPath path(QPointF(b + 4, a));
            path.cubicTo(QPointF(b - 6, a), QPointF(b + 5, m - 6), QPointF(b - 4, m));
            path.cubicTo(QPointF(b + 5, m + 6), QPointF(b - 6, c), QPointF(b + 4, c));
            painter.setPen(QPen(pal.color(QPalette::WindowText), 1.9, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
}

// ---------------------------------------------------------------------------
// KeyboardControlButton

KeyboardControlButton::~KeyboardControlButton() = default;

void KeyboardControlButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text and menu mark are taken out of the option so that the style does not draw them as well;
    // both are painted by hand below.
    option.text.clear();
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(colour);
    painter.setFont(font());
    const bool hasMenu = menu() != nullptr;
    // At a width of 80 the text gets 61 pixels with a menu, ending before the chevron at 68, and
    // 70 without one.
    const QRect textRect(5, 0, width() - (hasMenu ? 14 : 5) - 5, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasMenu) {
        painter.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        const QPointF chevron[3] = {QPointF(width() - 12, h / 2 - 1.5), QPointF(width() - 9, h / 2 + 1.5),
                                    QPointF(width() - 6, h / 2 - 1.5)};
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(chevron, 3);
    }
}
