#pragma once

// Scores built by hand for the painting tests, laid out on an off-screen
// score page, and painted into a recording device or an image.

#include "layout_fixtures.h"
#include "recording_device.h"
#include "score_page.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace paintfix {

using layoutfix::beat;
using layoutfix::note;
using layoutfix::pitch;

// A laid-out page of the score: off screen (as for export) unless asked.
inline std::unique_ptr<ScorePage> laidOut(std::shared_ptr<zoza::Score> score, bool offscreen = true,
                                          bool multitrack = false)
{
    // The view is a widget: the application comes first, also when a test
    // runs alone.
    ensureGuiApp();
    auto view = std::make_unique<ScorePage>();
    view->musicFontFamily = layoutfix::family();
    view->offscreen = offscreen;
    view->multitrack = multitrack;
    view->score = std::move(score);
    view->relayout(false);
    return view;
}

inline QRectF firstPage(const ScorePage& view)
{
    return view.pages.empty() ? QRectF() : view.pages.front();
}

// Records the painting of the page region.
inline std::unique_ptr<paintrec::Device> record(ScorePage& view, QRectF region = {})
{
    if (region.isNull())
        region = firstPage(view);
    auto device = std::make_unique<paintrec::Device>();
    QPainter painter(device.get());
    view.paintScore(&painter, region);
    return device;
}

// Renders a page region at 100 % into an image of its size.
inline QImage render(ScorePage& view, const QRectF& region)
{
    QImage image(region.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(-region.topLeft());
    view.paintScore(&painter, region);
    return image;
}

inline bool near(double a, double b, double tolerance = 1e-3)
{
    return std::abs(a - b) <= tolerance;
}

// Filled paths of the same size as `shape` (a glyph drawn at one size).
inline std::vector<paintrec::Item> shapesLike(const paintrec::Device& device, const QPainterPath& shape)
{
    const QSizeF size = shape.boundingRect().size();
    return device.select([&](const paintrec::Item& item) {
        return item.kind == paintrec::Item::Path && near(item.rect.width(), size.width(), 0.01) &&
               near(item.rect.height(), size.height(), 0.01);
    });
}

inline std::vector<paintrec::Item> texts(const paintrec::Device& device, const QString& text)
{
    return device.select(
        [&](const paintrec::Item& item) { return item.kind == paintrec::Item::Text && item.text == text; });
}

} // namespace paintfix
