// The marks of a beat's playing effects outside its note heads: the stack
// above the staff (harmonic abbreviations, trill, wah-wah, pick stroke,
// fade-in, bends), tremolo-picking strokes, strum arrows and the rasgueado letter,
// fingering letters and tapped-harmonic frets; and each bar's marker title
// above all of them. Bends and the tremolo bar have their own painter, which
// the stack calls with its lane.

#include "score_page.h"

#include "drawing_recorder.h"

#include "glyph_paths.h"
#include "internal/beat_marks.h"
#include "internal/paint_helpers.h"
#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "score_font_slots.h"
#include "shown_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

using namespace zoza;
using namespace zoza::layout;

namespace {

// Keyed by pixel size and weight, so a new size or weight adds an entry and a repeat returns a
// copy of the stored one. Returning by value is cheap because QFont shares its data implicitly,
// and a caller that changes its copy leaves the stored font as it was.
QFont timesFont(int pixels, bool bold = false)
{
    // Every beat asks for one: they are made once per thread.
    thread_local std::map<std::pair<int, bool>, QFont> made;
    const auto found = made.find({pixels, bold});
    if (found != made.end())
        return found->second;
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixels);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    made.emplace(std::make_pair(pixels, bold), font);
    return font;
}

// None gives an empty string, which paintBeatEffects takes as nothing to print. A type without a
// case of its own falls through to "S.H.", so a new HarmonicType prints that until it gets a case
// here.
QString harmonicAbbreviation(HarmonicType type)
{
    switch (type) {
    case HarmonicType::None:
        return {};
    case HarmonicType::Natural:
        return QStringLiteral("N.H.");
    case HarmonicType::Artificial:
        return QStringLiteral("A.H.");
    case HarmonicType::Tapped:
        return QStringLiteral("T.H.");
    case HarmonicType::Pinch:
        return QStringLiteral("P.H.");
    default:
        return QStringLiteral("S.H.");
    }
}

} // namespace

// Works with y growing downwards: the lane starts just above the staff or tablature,
// paintBeatStack moves it up past what it draws, and paintBeatBends goes on from there. The marks
// after that find their own places. stemX serves the tremolo strokes alone; the other marks are
// set out from x.
void ScorePage::paintBeatEffects(QPainter* painter, int index, const BarLayout& layout, const BarNotation& notation,
                                 const Beat& beat, double x, double stemX)
{
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const double staffTop = system.staffTop;
    const double tabTop = system.tabTop;
    const double tabBottom = tabTop + (track.stringCount - 1) * tabLineGap;
    const double barX = systemLeft + layout.x;
    const QColor ink = textColor;
    const auto stem = notation.stems.find(&beat);
    const bool hasStemRecord = stem != notation.stems.end();

    // 1. The stack above the staff, or above the tablature when it is shown.
    const auto nextOnset = layout.onsetX.upper_bound(beat.start);
    // The room to the right ends 7 short of the next onset in this bar, or 8 short of the bar's
    // end after the last one. upper_bound skips the beat's own onset. With x at 100 and the next
    // onset at 105 this gives 98, which the next line raises to 112, so trills and fades keep some
    // length.
    double right = nextOnset != layout.onsetX.end() ? barX + nextOnset->second - 7 : barX + layout.width - 8;
    right = std::max(right, x + 12);
    // stemEndY counts down from the staff's top, so a stem rising above it is negative. An end at
    // -10 gives 12 + 10 = 22 above the staff; a beat with no stem record gives 12 and takes the
    // minimum of 18.
    double lane = showTablature ? tabTop - 16
                                : staffTop - std::max(12 - (hasStemRecord ? stem->second.stemEndY : 0.0), 18.0);
    // Vibrato is not drawn by this method; its rows are merely kept free, 12 for the notes' and 14
    // for the beat's. markerTitleLowestTop counts the same two heights, so change them together.
    const auto [noteVibrato, beatVibrato] = trackVibratoFlags(t, beat);
    if (noteVibrato)
        lane -= 12;
    if (beatVibrato)
        lane -= 14;

    // Each abbreviation is taken once, in the order the notes bring it: two natural harmonics and
    // a pinch harmonic print as "N.H. P.H.".
    QStringList harmonics;
    bool trill = false;
    for (const Note& note : beat.notes) {
        const QString abbreviation = harmonicAbbreviation(note.harmonicType);
        if (!abbreviation.isEmpty() && !harmonics.contains(abbreviation))
            harmonics << abbreviation;
        trill = trill || note.trillFret >= 0;
    }
    // Must name every condition under which paintBeatStack draws something, or a beat with that
    // mark alone would skip the stack. A wahValue of -1 stands for no wah mark.
    const bool stacked = !harmonics.isEmpty() || trill || beat.wahDisplay || beat.wahValue != -1 ||
                         beat.pickStroke != StrokeDirection::None || beat.fadeIn;
    const Bar& bar = track.bars[size_t(layout.bar)];
    if (stacked)
        paintBeatStack(painter, index, layout, beat, x, right, harmonics, trill, lane);
    // Called whether or not there was a stack. The lane was passed to paintBeatStack by reference,
    // so it now lies above whatever that drew.
    paintBeatBends(painter, index, layout, beat, x, right, lane);

    // 2. Tremolo picking strokes on the stem, or above the head or the tablature.
    int picking = 0;
    for (const Note& note : beat.notes)
        picking = std::max(picking, note.tremoloPicking);
    if (picking > 0) {
        // Turns the note value into a glyph number: 8 has log2 3 and gives k = 1, 16 gives 2 and
        // 32 gives 3, hence characters 89, 88 and 87. The clamp keeps odd values within these
        // three glyphs.
        const int k = std::clamp(int(std::lround(std::log2(double(picking)))) - 2, 1, 3);
        const QString strokes(QChar(90 - k));
        // The outline's box is measured from the glyph's origin. Taking its centre and top off the
        // target point below places the visible shape, not the baseline, at cx and top.
        const QRectF box = glyphPath(musicFontFamily, strokes, 32).boundingRect();
        double cx = x;
        double top = tabTop - 13;
        // With a stem the strokes sit on it, their top 5 below the end of an upward stem or 17
        // above the end of a downward one. Otherwise they go 13 above the first note's staff
        // position, and with the staff hidden they keep the place above the tablature set just
        // before.
        if (showNotation && beat.durationValue >= 2 && hasStemRecord) {
            cx = stemX;
            top = staffTop + stem->second.stemEndY + (stem->second.up ? 5 : -17);
        } else if (showNotation && !beat.notes.empty()) {
            top = staffTop + noteStaffY(track, beat.notes.front(),
                                        track.bars[size_t(layout.bar)].keySignature, staffLineGap) -
                  13;
        }
        fillGlyphText(painter, musicFontFamily, strokes, 32, QPointF(cx - box.center().x(), top - box.top()), ink);
    }

    // 3. Strum arrow and rasgueado.
    int lo = track.stringCount;
    int hi = 1;
    for (const Note& note : beat.notes) {
        lo = std::min(lo, note.string);
        hi = std::max(hi, note.string);
    }
    const bool strum = showTablature && beat.strokeDirection != StrokeDirection::None && !beat.notes.empty();
    if (strum) {
        double top = (lo - 1) * tabLineGap + tabTop - 5;
        double bottom = (hi - 1) * tabLineGap + tabTop + 5;
        // On a single string the arrow would span just 10, of which the head takes 3; the extra 5
        // at both ends makes it 20.
        if (lo == hi) {
            top -= 5;
            bottom += 5;
        }
        const double ax = x - 7.5;
        // String 1 is the top line of the tablature, so a downstroke, which runs from the low
        // strings to the high ones, points up the page.
        const bool upwards = beat.strokeDirection == StrokeDirection::Down;
        const double tip = upwards ? top : bottom;
        const double tail = upwards ? bottom : top;
        // The shaft ends at the base of the head, 3 short of the tip, so its flat end does not
        // blunt the point.
        const double base = upwards ? tip + 3 : tip - 3;
        painter->save();
        painter->setPen(QPen(QBrush(ink), 0.8, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        paint::drawLine(painter, QPointF(ax, tail), QPointF(ax, base));
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        const QPointF head[] = {QPointF(ax, tip), QPointF(ax - 3, base), QPointF(ax + 3, base)};
        painter->drawPolygon(head, 3);
        painter->restore();
    }
    // The beat's marks below the staff, which drop past what stands where
    // they go.
    if (beat.hasRasgueado) {
        // Declared ahead of painter->save(), so it lives through the drawing and is destroyed at
        // the block's end, after painter->restore(). Keep that nesting when adding a movable mark.
        const MovableMarkScope moved(*this, painter, index,
                                     movableMark(MovableMark::Rasgueado, layout.bar, bar, beat));
        // With a strum arrow the letter follows the lowest strummed string, 17 under its line and
        // so clear of the arrow's lower end. With no arrow it goes under the last tablature line,
        // or under the staff when the tablature is hidden.
        QPointF at;
        if (!showTablature)
            at = QPointF(x - (strum ? 11.5 : 9), staffTop + 4 * staffLineGap + 17);
        else if (strum)
            at = QPointF(x - 11.5, (hi - 1) * tabLineGap + tabTop + 17);
        else
            at = QPointF(x - 9, tabBottom + 17);
        painter->save();
        painter->setFont(timesFont(11, true));
        painter->setPen(ink);
        paint::drawText(painter, at, QStringLiteral("R"));
        painter->restore();
    }
    // What follows hangs below the tablature and has no place without it.
    if (!showTablature)
        return;

    // 4. Fingering letters below the tablature, left hand first.
    const bool fingered = std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& note) {
        return (note.leftHandFinger >= 0 && note.leftHandFinger <= 4) ||
               (note.rightHandFinger >= 0 && note.rightHandFinger <= 4);
    });
    double y = tabBottom + 13;
    // y goes in by value, so the rows used for fingering do not come back. The tapped frets have
    // to count them again.
    if (fingered)
        paintFingering(painter, index, layout, beat, x, y);

    // 5. Frets of tapped harmonics below the fingering.
    std::vector<const Note*> tapped;
    // A tied note goes on sounding from an earlier one, so its fret is not printed a second time.
    for (const Note& note : beat.notes)
        if (note.harmonicType == HarmonicType::Tapped && !isTieNote(note))
            tapped.push_back(&note);
    if (tapped.empty())
        return;
    // Starts lower when the rhythm is shown, then skips 12 for each finger letter, the same step
    // as in paintFingering. With the rhythm hidden, two left-hand fingers and one right-hand
    // finger give 13 + 36 = 49 below the last line.
    y = tabBottom + (showRhythm ? 47 : 13);
    for (const Note& note : beat.notes) {
        y += note.leftHandFinger >= 0 && note.leftHandFinger <= 4 ? 12 : 0;
        y += note.rightHandFinger >= 0 && note.rightHandFinger <= 4 ? 12 : 0;
    }
    QString family = theme::scoreFontSettings()[size_t(paint::beatTextSlot)].family;
    QFont font(family.isEmpty() ? QStringLiteral("Times New Roman") : family);
    font.setPixelSize(10);
    const QFontMetricsF metrics(font);
    const MovableMarkScope moved(*this, painter, index,
                                 movableMark(MovableMark::TappedHarmonics, layout.bar, bar, beat));
    painter->save();
    painter->setFont(font);
    painter->setPen(ink);
    // Dims the beat of an inactive voice on screen alone: not in offscreen painting, not during
    // playback, and not unless the setting asks for it.
    painter->setOpacity(!offscreen && !playbackRunning && grayInactiveVoices && beat.voice != cursorVoice ? 0.35 : 1.0);
    for (const Note* note : tapped) {
        // Half the text's advance to the left centres the number on x, and half the ascent down
        // centres it roughly on y, since drawing starts from the baseline.
        const QString text = QString::number(note->harmonicFret);
        paint::drawText(painter, QPointF(x - layout::textAdvance(font, text) / 2, y + metrics.ascent() / 2),
                        text);
        y += 12;
    }
    painter->restore();
}

// y is the centre of the first letter, and the column grows downwards from there. Strings are
// walked from 1 up, so the letters follow the strings whatever the order of beat.notes. Left
// fingers 3 on string 1 and 1 on string 2 with right finger 0 on string 2 read 3, 1, P.
void ScorePage::paintFingering(QPainter* painter, int index, const BarLayout& layout, const Beat& beat,
                               double x, double y)
{
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const QColor ink = textColor;
    // Held in an optional so that it can be ended by hand after painter->restore(), in the same
    // nesting as the other movable marks.
    std::optional<MovableMarkScope> fingering;
    fingering.emplace(*this, painter, index, movableMark(MovableMark::Fingering, layout.bar, bar, beat));
    painter->save();
    painter->setFont(timesFont(9));
    painter->setPen(QPen(QBrush(ink), 0.65, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The ring is drawn after its letter, so a filled brush would cover the letter.
    painter->setBrush(Qt::NoBrush);
    for (int hand = 0; hand < 2; ++hand) {
        // The finger number is the index into these letters: left 0 is T, right 0 is P and right 4
        // is C.
        const QString letters = hand == 0 ? QStringLiteral("T1234") : QStringLiteral("PIMAC");
        for (int string = 1; string <= track.stringCount; ++string)
            for (const Note& note : beat.notes) {
                const int finger = hand == 0 ? note.leftHandFinger : note.rightHandFinger;
                if (note.string != string || finger < 0 || finger > 4)
                    continue;
                // The boxes are 10 high and the step is 12, which leaves 2 between neighbouring
                // rings.
                const QRectF square(x - 5, y - 5, 10, 10);
                painter->drawText(square, Qt::AlignCenter, letters.mid(finger, 1));
                if (hand == 0)
                    paint::drawEllipse(painter, square);
                y += 12;
            }
    }
    painter->restore();
    fingering.reset();
}

// Every mark present is drawn at the lane and then moves it up by its own row, so the order of the
// blocks is the order from bottom to top, and absent marks leave no gap. A row height changed here
// also bears on the estimate in markerTitleLowestTop.
void ScorePage::paintBeatStack(QPainter* painter, int index, const BarLayout& layout, const Beat& beat,
                               double x, double right, const QStringList& harmonics, bool trill, double& lane)
{
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const QColor ink = textColor;
    painter->save();
    const QPen thin(QBrush(ink), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // The standing pen of the stack. Blocks that print text switch to a plain ink pen and must set
    // this one again, as the wah circle and the fade-in lines further up rely on it.
    painter->setPen(thin);
    painter->setBrush(Qt::NoBrush);
    if (!harmonics.isEmpty()) {
        const MovableMarkScope moved(*this, painter, index,
                                     movableMark(MovableMark::HarmonicText, layout.bar, bar, beat));
        painter->setFont(timesFont(9));
        painter->setPen(ink);
        paint::drawText(painter, QPointF(x - 4, lane), harmonics.join(QLatin1Char(' ')));
        painter->setPen(thin);
        lane -= 12;
    }
    if (trill) {
        const QPainterPath sign = glyphPath(musicFontFamily, QString(QChar(92)), 24);
        const QPainterPath wave = glyphPath(musicFontFamily, QString(QChar(90)), 24);
        const QRectF signBox = sign.boundingRect();
        // Taking off the box's corner puts the visible edge of the sign at x - 3, whatever bearing
        // the font gives the glyph.
        const QPointF signAt = QPointF(x - 3, lane - 9) - signBox.topLeft();
        painter->save();
        // The wave is laid in whole tiles, and the clip cuts the last one off at the right limit.
        // The width is held to at least 1 so the rectangle never turns empty or negative.
        painter->setClipRect(QRectF(x - 3, lane - 11, std::max(right - (x - 3), 1.0), 15), Qt::IntersectClip);
        fillGlyphText(painter, musicFontFamily, QString(QChar(92)), 24, signAt, ink);
        const QRectF waveBox = wave.boundingRect();
        // A font without this glyph could give a box of no width, and the loop would then never
        // advance. Tiles overlap by a tenth to join up: a box 10 wide repeats every 9.
        if (waveBox.width() > 0)
            for (double p = signBox.right() + signAt.x() + 0.5; p < right; p += 0.9 * waveBox.width())
                fillGlyphText(painter, musicFontFamily, QString(QChar(90)), 24,
                              QPointF(p, lane - 7) - waveBox.topLeft(), ink);
        painter->restore();
        lane -= 19;
    }
    // A value of -2 prints "off" even when wahDisplay is not set; with any other value wahDisplay
    // prints "on".
    if (beat.wahDisplay || beat.wahValue == -2) {
        const MovableMarkScope moved(*this, painter, index,
                                     movableMark(MovableMark::WahText, layout.bar, bar, beat));
        painter->setFont(timesFont(10));
        painter->setPen(ink);
        paint::drawText(painter, QPointF(x - 3, lane),
                        beat.wahDisplay && beat.wahValue != -2 ? QStringLiteral("Wah-wah on")
                                                               : QStringLiteral("Wah-wah off"));
        painter->setPen(thin);
        lane -= 14;
    }
    // The pedal position has its own row above the text: 0 to 50 gives a small circle, 51 and up a
    // glyph. The negative values draw nothing here.
    if (beat.wahValue >= 0) {
        if (beat.wahValue < 51) {
            paint::drawEllipse(painter, QPointF(x, lane - 3), 2.5, 2.5);
        } else {
            fillGlyphText(painter, musicFontFamily, QString(QChar(47)), 16, QPointF(x - 3, lane), ink);
        }
        lane -= 10;
    }
    if (beat.pickStroke != StrokeDirection::None) {
        const QString mark(QChar(beat.pickStroke == StrokeDirection::Up ? 60 : 124));
        // Centres the glyph's box on x, 2 above the lane, so both stroke signs line up although
        // their shapes differ.
        fillGlyphText(painter, musicFontFamily, mark, 40,
                      QPointF(x, lane - 2) - glyphPath(musicFontFamily, mark, 40).boundingRect().center(),
                      ink);
        lane -= 12;
    }
    if (beat.fadeIn) {
        // Both lines leave one point at the beat and stand 8 apart at the right end, which makes
        // an opening wedge.
        paint::drawLine(painter, QPointF(x, lane), QPointF(right, lane - 4));
        paint::drawLine(painter, QPointF(x, lane), QPointF(right, lane + 4));
        lane -= 13;
    }
    painter->restore();
}

// The horizontal place and the text come from the system's title record and the height from
// markerTitleTop. A bar that has a title but no record in this system draws nothing.
void ScorePage::paintBarMarker(QPainter* painter, int index, const BarLayout& layout)
{
    const int t = trackOfSystem(size_t(index));
    const Bar& bar = score->tracks[size_t(t)].bars[size_t(layout.bar)];
    // While the layout learns what stands where, the titles are not drawn:
    // they are what it places.
    if (bar.markerTitle.empty() || placing)
        return;
    // A title is drawn by the system whose layout made room for it and
    // placed it: of all tracks shown at once, the first track's, also where
    // the other tracks go on over a page's end.
    const std::vector<SystemTitle>& titles = shownTitles(size_t(index));
    const auto shown = std::find_if(titles.begin(), titles.end(),
                                    [&](const SystemTitle& title) { return title.bar == layout.bar; });
    if (shown == titles.end())
        return;
    const double y = markerTitleTop(index, layout.bar);
    const ScoreFontSetting& slot = theme::scoreFontSettings()[size_t(paint::markersSlot)];
    // Where the title stands: over its bar, or further left where the page
    // holds it whole only so.
    const double left = systemLeft + shown->x;
    const QString& title = shown->text;
    const QColor color = paint::slotColor(paint::markersSlot, textColor);
    painter->save();
    // Bold titles are stretched in height alone. Moving to the corner first and drawing at the
    // origin keeps the top at y; scaling without that would multiply y as well and shift the title
    // down the page.
    if (markerTitleBold()) {
        painter->translate(left, y);
        painter->scale(1.0, boldMarkerTitleStretch);
        paint::drawSlotText(painter, title, paint::markersSlot, markerTitleSize(), true, slot.italic > 0,
                            QPointF(0, 0), paperColor, color);
    } else {
        paint::drawSlotText(painter, title, paint::markersSlot, markerTitleSize(), false, slot.italic > 0,
                            QPointF(left, y), paperColor, color);
    }
    painter->restore();
}

// Looks for the height in three steps: the system's marker line if the bar has no title here, else
// the top the layout placed, else the one worked out by markerTitleRuleTop.
double ScorePage::markerTitleTop(int index, int barIndex)
{
    const SystemLayout& system = systems[size_t(index)];
    const std::vector<SystemTitle>& titles = shownTitles(size_t(index));
    const auto title = std::find_if(titles.begin(), titles.end(),
                                    [&](const SystemTitle& shown) { return shown.bar == barIndex; });
    if (title == titles.end())
        return system.markerLine;
    // Where the layout placed it over what the system draws.
    const std::vector<double>& placed = shownTitleTops(size_t(index));
    // The placed tops run parallel to the titles by index and are offsets from the staff's top.
    // The list may be shorter, and titles beyond its end go by the rule.
    if (size_t(title - titles.begin()) < placed.size())
        return system.staffTop + placed[size_t(title - titles.begin())];
    return markerTitleRuleTop(index, barIndex);
}

// Works out how low a title may stand and keeps the result per system and bar. With a given title
// it measures that one's size and position in place of the shown one, and neither reads nor stores
// the kept value, so a trial cannot spoil it. A kept top holds just as long as the layout it was
// measured on.
double ScorePage::markerTitleRuleTop(int index, int barIndex, const SystemTitle* given)
{
    const auto key = std::make_pair(index, barIndex);
    if (!given)
        if (const auto found = markerTitleTops.find(key); found != markerTitleTops.end())
            return found->second;
    const SystemLayout& system = systems[size_t(index)];
    // The titles stand in the order of their bars.
    const std::vector<SystemTitle>& titles = shownTitles(size_t(index));
    auto title = std::partition_point(titles.begin(), titles.end(),
                                      [&](const SystemTitle& shown) { return shown.bar < barIndex; });
    if (title == titles.end() || title->bar != barIndex)
        return system.markerLine;
    const SystemTitle& self = given ? *given : *title;
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const double height = self.extent.height();
    const double left = systemLeft + self.x;
    const double right = left + self.extent.width();

    // As low as every bar the title reaches across lets it stand.
    double y = std::numeric_limits<double>::infinity();
    const std::vector<BarLayout>& bars = systemBars[size_t(index)];
    // Takes the bars from the first that begins at or after the title's left edge up to the last
    // that begins before its right edge. With bars at 0, 120 and 240, a title at 0 that is 150
    // wide asks the first two.
    for (auto other = std::partition_point(bars.begin(), bars.end(),
                                           [&](const BarLayout& layout) { return layout.x < self.x; });
         other != bars.end() && systemLeft + other->x < right; ++other) {
        const std::shared_ptr<const BarNotation> notation =
            barNotation(track, track.bars[size_t(other->bar)], *other);
        y = std::min(
            y, markerTitleLowestTop(index, *other, *notation, barTextRows(index, *other, *notation), height));
    }
    // Over a tempo mark the title is raised a line clear above it, and it
    // stays above the runs of gradual changes.
    const double bottom = systemBottom(system);
    // The range given is horizontal, so the height tests in both callbacks keep to the marks and
    // runs that belong to this system.
    tempoTextsWithin(
        left, right,
        [&](const TempoMark& mark) {
            const QRectF box = tempoMarkRect(mark);
            if (mark.pos.y() >= system.top && mark.pos.y() < bottom && box.right() > left &&
                box.left() < right)
                y = std::min(y, titleTopOverTempoMark(mark.pos.y(), height));
        },
        [&](const TempoTextRun& run) {
            if (run.from.y() >= system.top && run.from.y() < bottom && run.to.x() > left &&
                run.from.x() < right)
                y = std::min(y, system.tempoLine - height - markerTitleGap);
        });
    // Above the later titles it reaches across, which stand below it.
    for (auto later = title + 1; later != titles.end() && systemLeft + later->x < right; ++later)
        y = std::min(y, markerTitleRuleTop(index, later->bar) - height - markerTitleGap);
    // Never above the room the system has for it: the row holds it there.
    y = std::max(y, system.markerLine + self.drop);
    if (!given)
        markerTitleTops.emplace(key, y);
    return y;
}

// Gives the lowest top at which a title of this height clears one bar; the caller takes the
// highest of these over the bars it crosses. The result is the higher of two limits: an estimate
// from the notes and their effects, and the rows in which the bar has something to draw.
double ScorePage::markerTitleLowestTop(int index, const BarLayout& layout, const BarNotation& notation,
                                       const BarTextRows& rows, double height)
{
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const SystemLayout& system = systems[size_t(index)];
    const double staffTop = system.staffTop;
    const double gap = staffLineGap;
    const double m = markerTitleSize();
    // The rules below place a title of one line; further lines go above.
    const double furtherLines = std::max(0.0, height - markerTitleLineHeight());

    // When the bar's texts and chords came down to its notes, just above them.
    if (showNotation && rows.quiet)
        return rows.y0 - m * 1.16 - 2 - furtherLines;

    // Clearance below the title: the highest note, stem and head.
    double clearance = showNotation ? 18 : 12;
    if (showNotation)
        for (const Beat* beat : notation.beats) {
            if (isEmptyBeat(*beat) || beat->notes.empty())
                continue;
            const auto stem = notation.stems.find(beat);
            // Both ends count: on an upward stem the end is the higher one, on a downward stem the
            // head.
            if (stem != notation.stems.end())
                clearance = std::max(clearance, 12 - std::min(stem->second.stemEndY, stem->second.headY));
            for (const Note& note : beat->notes)
                clearance = std::max(clearance, 12 - noteStaffY(track, note, bar.keySignature, gap));
        }

    // An estimate of the effect stack of the busiest beat.
    const ScoreFontSetting& textSlot = theme::scoreFontSettings()[size_t(paint::beatTextSlot)];
    // Font sizes are in points and the page in pixels at 96 to the inch, so 9 points make 12
    // pixels. A size that is not set takes the fixed fallback.
    const double textSize = textSlot.size > 0 ? textSlot.size * 96.0 / 72.0 : 10.204724;
    const ScoreFontSetting& chordSlot = theme::scoreFontSettings()[size_t(paint::scoreTextSlot)];
    double effects = 0;
    bool texts = false;
    bool chords = false;
    double rowTop = barFurnitureTop(index, layout);
    double octaveSign = 0; // the height of the tallest octave sign over the staff
    for (const Beat& beat : bar.beats) {
        if (isEmptyBeat(beat))
            continue;
        texts = texts || !beat.text.empty();
        chords = chords || !beat.chordName.empty();
        if (showNotation && (beat.octave == Octave::OctaveUp || beat.octave == Octave::TwoOctavesUp))
            octaveSign =
                std::max(octaveSign, glyphPath(musicFontFamily, octaveSignText(beat.octave), octaveSignSize)
                                         .boundingRect()
                                         .height());
        const auto [noteVibrato, beatVibrato] = trackVibratoFlags(t, beat);
        // Adds up rows that stand on top of each other. The heights are an estimate: wah text and
        // pedal position count as one 20 together.
        double h = (noteVibrato ? 12 : 0) + (beatVibrato ? 14 : 0) +
                   (beat.wahDisplay || beat.wahValue != -1 ? 20 : 0) +
                   (beat.pickStroke != StrokeDirection::None ? 12 : 0) + (beat.fadeIn ? 13 : 0) +
                   (beat.slapEffect != SlapEffect::None ? 12 : 0) + (beat.vibrato ? 8 : 0);
        for (const Note& note : beat.notes) {
            const bool accent = note.accentuatedNote || note.heavyAccentuatedNote;
            // A harmonic with less than 12 so far sets the height to 12, to 16 with an accent or
            // to 20 with a trill. From 12 on it adds nothing itself, and a trill or accent just
            // raises the height to its minimum: a pick stroke's 12 and a trilled harmonic give 20,
            // not 32.
            if (note.harmonicType == HarmonicType::None || h >= 12) {
                if (note.trillFret >= 0)
                    h = std::max(h, 20.0);
                else if (accent)
                    h = std::max(h, 16.0);
            } else {
                h = note.trillFret >= 0 ? 20 : accent ? 16 : 12;
            }
            // Bends grow with their highest point: a value of 4 asks for 4 * 6 + 15 = 39. The sign
            // is dropped, so a point below zero counts the same.
            for (const BendPoint& point : note.bend)
                h = std::max(h, std::abs(point.value) * 6.0 + 15);
        }
        if (!showTablature)
            for (const BendPoint& point : beat.tremoloBar)
                h = std::max(h, std::abs(point.value) * gap + 15);
        // Text comes on top of the effects with a tenth of leading per line: two lines at 12
        // pixels add 26.4.
        if (!beat.text.empty())
            h += double(zoza::shownLineCount(beat.text)) * textSize * 1.1;
        if (!beat.chordName.empty() && !diagramsBelow())
            h += std::max((chordSlot.size > 0 ? chordSlot.size * 96.0 / 72.0 : 0) * 1.2, 14.0);
        // The largest beat counts, not the sum, since different beats stand side by side.
        effects = std::max(effects, h);
    }
    double y = staffTop - clearance - effects - m * 1.1 - 6 - furtherLines;

    // An octave sign stands over the highest note of the system.
    if (octaveSign > 0)
        rowTop = std::min(rowTop, octaveSignLines(index).first - octaveSign / 2);
    // Above the rows the bar draws in: its texts and chords where the
    // system has them, and its furniture.
    if (texts)
        rowTop = std::min(rowTop, rows.textRow);
    if (chords && !diagramsBelow())
        rowTop = std::min(rowTop, rows.chordRow);
    // rowTop is still infinite when the bar has no furniture, texts, chords or octave sign; the
    // estimate then decides alone.
    return std::min(y, rowTop - height - markerTitleGap);
}

// Gives the highest of the system's lines this bar uses for triplet feel, alternate endings and
// directions. With none of them it is infinite, which drops out when the caller takes the minimum.
double ScorePage::barFurnitureTop(int index, const BarLayout& layout)
{
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const SystemLayout& system = systems[size_t(index)];
    double top = std::numeric_limits<double>::infinity();
    // The triplet feel takes up its line where it changes. The first bar is compared with None, so
    // a piece that starts with a feel has its line there, and a following bar with the same feel
    // does not.
    const Bar* previous = layout.bar > 0 ? &track.bars[size_t(layout.bar) - 1] : nullptr;
    if (bar.tripletFeel != (previous ? previous->tripletFeel : TripletFeel::None))
        top = std::min(top, system.tripletFeelLine);
    const std::shared_ptr<const TrackDecorations> decorations = trackDecorations(t);
    // Decorations may be absent or cover fewer bars than the track, so both are checked before the
    // index is used. A repeat played more than once uses the same line even without an ending.
    if ((decorations && size_t(layout.bar) < decorations->voltaPerBar.size() &&
         decorations->voltaPerBar[size_t(layout.bar)] != 0) ||
        bar.repeatClose > 1)
        top = std::min(top, system.alternateEndingLine);
    if (!bar.direction.empty() || !bar.fromDirection.empty())
        top = std::min(top, system.directionLine);
    return top;
}
