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

// Three bars of dense effects: the first under a title, with a beat text,
// an accent, tapping, wah, a strum and slides; the second with picking,
// palm muting, a fade, a grace note and a trill; the third with octave signs,
// let ring, fingering and a harmonic.
inline std::shared_ptr<zoza::Score> denseEffects()
{
    using zoza::Beat;
    using zoza::Note;
    auto score = layoutfix::score(3);
    zoza::Track& track = score->tracks[0];
    track.bars[0].markerTitle = "Intro";
    Note accent = pitch(67);
    accent.accentuatedNote = true;
    Note hammer = note(1, 5);
    hammer.hammer = true;
    Note slide = note(2, 5);
    slide.slides = {zoza::SlideType::Shift};
    Note graced = note(3, 4);
    graced.grace = zoza::Grace{2, 90, 32, zoza::GraceTransition::Hammer, false, false};
    Note harmonic = note(1, 12);
    harmonic.harmonicType = zoza::HarmonicType::Natural;
    harmonic.vibrato = true;
    Note fingered = note(2, 3);
    fingered.leftHandFinger = 1;
    fingered.rightHandFinger = 2;
    Beat text = beat(960, 8, {accent});
    text.text = "softly";
    Beat tap = beat(1440, 8, {hammer});
    tap.slapEffect = zoza::SlapEffect::Tapping;
    Beat wah = beat(1920, 8, {note(1, 7)});
    wah.wahDisplay = true;
    wah.wahValue = 60;
    Beat strum = beat(2400, 8, {note(1, 0), note(2, 1), note(3, 0)});
    strum.strokeDirection = zoza::StrokeDirection::Down;
    strum.hasRasgueado = true;
    track.bars[0].beats = {text, tap, wah, strum, beat(2880, 4, {slide}), beat(3840, 4, {note(2, 7)})};

    Note palm = note(5, 3);
    palm.palmMute = true;
    Note trill = note(3, 5);
    trill.trillFret = 7;
    trill.tremoloPicking = 16;
    Beat pick = beat(4800, 4, {palm});
    pick.pickStroke = zoza::StrokeDirection::Up;
    Beat fade = beat(5760, 4, {palm});
    fade.fadeIn = true;
    track.bars[1].beats = {pick, fade, beat(6720, 4, {graced}), beat(7680, 4, {trill})};

    Note ring = note(4, 2);
    ring.letRing = true;
    Beat octave = beat(8640, 4, {ring});
    octave.octave = zoza::Octave::OctaveUp;
    Beat octave2 = beat(9600, 4, {ring, fingered});
    octave2.octave = zoza::Octave::OctaveUp;
    track.bars[2].beats = {octave, octave2, beat(10560, 2, {harmonic})};
    return score;
}

inline std::vector<paintrec::Item> texts(const paintrec::Device& device, const QString& text)
{
    return device.select(
        [&](const paintrec::Item& item) { return item.kind == paintrec::Item::Text && item.text == text; });
}

} // namespace paintfix
