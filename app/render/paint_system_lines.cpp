// Lines that run along a staff over a run of beats: the wavy vibrato lines
// (note vibrato and the wider beat vibrato), the octave signs with their
// dashed extensions, "P.M." for palm muting and "let ring".

#include "score_page.h"

#include "glyph_paths.h"
#include "layout_rules.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace zoza;
using namespace zoza::layout;

namespace {

// A beat of a system as the lines see it.
struct LineEntry
{
    const Beat* beat = nullptr;
    const Bar* bar = nullptr;
    double x = 0;
    double limit = 0;
};

QFont italicTimes()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(10);
    font.setItalic(true);
    return font;
}

QPen dashPen(const QColor& color, Qt::PenStyle style)
{
    return QPen(QBrush(color), 0.7, style, Qt::SquareCap, Qt::BevelJoin);
}

qint64 beatEnd(const Beat& beat)
{
    return qint64(beat.start) + beat.durationTicks;
}

bool palmMuted(const Beat& beat)
{
    return std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.palmMute; });
}

} // namespace

void ScorePage::paintSystemLines(QPainter* painter, int index)
{
    const SystemLayout& system = systems[size_t(index)];
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const std::vector<BarLayout>& layouts = systemBars[size_t(index)];
    const double staffTop = system.staffTop;
    const double tabTop = system.tabTop;
    const double gap = staffLineGap;
    const QColor ink = textColor;

    // Every beat with content per voice, in bar order, with the two limits.
    std::vector<LineEntry> vibratoEntries[2];
    std::vector<LineEntry> positions[2];
    for (const BarLayout& layout : layouts) {
        if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
            continue;
        const Bar& bar = track.bars[size_t(layout.bar)];
        const double barX = systemLeft + layout.x;
        for (int voice = 0; voice < 2; ++voice) {
            std::vector<const Beat*> beats;
            for (const Beat& beat : bar.beats)
                if (beat.voice == voice && !isEmptyBeat(beat))
                    beats.push_back(&beat);
            std::stable_sort(beats.begin(), beats.end(),
                             [](const Beat* a, const Beat* b) { return a->start < b->start; });
            for (const Beat* beat : beats) {
                const auto onset = layout.onsetX.find(beat->start);
                const double x = barX + (onset != layout.onsetX.end() ? onset->second : layout.contentStart);
                vibratoEntries[voice].push_back({beat, &bar, x, barX + layout.width - 7});
                const auto next = layout.onsetX.upper_bound(beat->start);
                positions[voice].push_back(
                    {beat, &bar, x, next != layout.onsetX.end() ? barX + next->second - 5 : barX + layout.width - 7});
            }
        }
    }
    for (auto& list : positions)
        std::stable_sort(list.begin(), list.end(),
                         [](const LineEntry& a, const LineEntry& b) { return a.x < b.x; });

    painter->save();
    painter->setPen(ink);

    // Vibrato lines: note vibrato, then beat vibrato, per voice.
    for (const std::vector<LineEntry>& entries : vibratoEntries) {
        for (int wide = 0; wide < 2; ++wide) {
            auto flag = [&](const LineEntry& e) {
                const auto flags = trackVibratoFlags(t, *e.beat);
                return wide ? flags.second : flags.first;
            };
            size_t i = 0;
            while (i < entries.size()) {
                if (!flag(entries[i])) {
                    ++i;
                    continue;
                }
                size_t last = i;
                while (last + 1 < entries.size()) {
                    const Beat& previous = *entries[last].beat;
                    const Beat& next = *entries[last + 1].beat;
                    bool tied = false;
                    for (const Note& n : next.notes)
                        if (isTieNote(n))
                            for (const Note& p : previous.notes)
                                tied = tied || p.string == n.string;
                    if (!flag(entries[last + 1]) || next.start != beatEnd(previous) || !tied)
                        break;
                    ++last;
                }

                double yn = staffTop - 15;
                double yt = tabTop - 16;
                bool noteVibratoToo = false;
                for (size_t k = i; k <= last; ++k) {
                    const Beat& beat = *entries[k].beat;
                    const Bar& bar = *entries[k].bar;
                    noteVibratoToo = noteVibratoToo || trackVibratoFlags(t, beat).first;
                    double hi = 1e9;
                    double mean = 0;
                    for (const Note& n : beat.notes) {
                        const double y = staffTop + noteStaffY(track, n, bar.keySignature, gap);
                        hi = std::min(hi, y);
                        mean += y / double(beat.notes.size());
                    }
                    bool up = true;
                    if (beat.beamDirection != VoiceDirection::Automatic)
                        up = beat.beamDirection == VoiceDirection::Up;
                    else if (hasSecondVoice(bar))
                        up = beat.voice == 0;
                    else
                        up = beat.notes.empty() || mean >= staffTop + 2 * gap;
                    const double length =
                        20.787 + std::max(std::log2(std::max(beat.durationValue, 4) / 4.0) - 2, 0.0) * gap * 0.5;
                    const double beatTop = beat.notes.empty() ? staffTop : (up ? hi - length : hi);
                    yn = std::min(yn, beatTop - (beat.tupletEnters == beat.tupletTimes ? 13 : 28));
                    int lowestString = beat.notes.empty() ? 1 : track.stringCount;
                    for (const Note& n : beat.notes) {
                        const double y = staffTop + noteStaffY(track, n, bar.keySignature, gap);
                        yn = std::min(yn, y - 15);
                        lowestString = std::min(lowestString, n.string);
                        for (const BendPoint& p : n.bend)
                            if (p.value > 0) {
                                yn = std::min(yn, y - 6.0 * p.value - 20);
                                yt = std::min(yt, tabTop + (n.string - 1) * tabLineGap - 6.0 * p.value - 18);
                            }
                    }
                    for (const BendPoint& p : beat.tremoloBar)
                        if (p.value > 0) {
                            yn = std::min(yn, beatTop - 3.0 * p.value - 18);
                            yt = std::min(yt, tabTop + (lowestString - 1) * tabLineGap - 3.0 * p.value - 18);
                        }
                }
                const double x1 = entries[i].x;
                double x2 = entries[last].limit;
                if (last + 1 < entries.size())
                    x2 = std::min(x2, entries[last + 1].x - 4);
                x2 = std::max(x2, x1 + 1);
                const double r = wide && noteVibratoToo ? 13 : 0;
                if (showNotation)
                    drawWavyLine(painter, musicFontFamily, x1, x2, yn - r, wide);
                if (showTablature)
                    drawWavyLine(painter, musicFontFamily, x1, x2, yt - r, wide);
                i = last + 1;
            }
        }
    }

    // Palm muting: "P.M." and a dashed line over each run.
    const QFont font = italicTimes();
    const QFontMetricsF metrics(font);
    for (const std::vector<LineEntry>& list : positions) {
        const LineEntry* first = nullptr;
        const LineEntry* last = nullptr;
        int count = 0;
        bool wideVibrato = false;
        auto close = [&] {
            if (!first)
                return;
            // Without the tablature the mark stands at the bottom of the
            // system as stacked, over what the placement of the marks below
            // added.
            const double y = showTablature ? tabTop - (wideVibrato ? 40 : 10)
                                           : systemBottom(system) - roomAddedBelow(size_t(index)) - 8;
            const MovableMarkScope moved(*this, painter, index,
                                         movableMark(MovableMark::PalmMute,
                                                     int(first->bar - track.bars.data()),
                                                     int(first->beat - first->bar->beats.data())));
            painter->save();
            painter->setFont(font);
            painter->setPen(ink);
            painter->drawText(QPointF(first->x - 3, y), QStringLiteral("P.M."));
            const double a = metrics.horizontalAdvance(QStringLiteral("P.M."));
            if (count > 1 && last->x + 4 > first->x - 3 + a + 4) {
                painter->setPen(dashPen(ink, Qt::DashLine));
                painter->drawLine(QPointF(first->x - 3 + a + 4, y - 3), QPointF(last->x + 4, y - 3));
                painter->setPen(dashPen(ink, Qt::SolidLine));
                painter->drawLine(QPointF(last->x + 4, y - 3), QPointF(last->x + 4, y - 7));
            }
            painter->restore();
            first = last = nullptr;
            count = 0;
            wideVibrato = false;
        };
        for (const LineEntry& entry : list) {
            if (!palmMuted(*entry.beat)) {
                close();
                continue;
            }
            if (first && beatEnd(*last->beat) < entry.beat->start)
                close();
            if (!first)
                first = &entry;
            last = &entry;
            ++count;
            wideVibrato = wideVibrato || trackVibratoFlags(t, *entry.beat).second;
        }
        close();
    }

    // Octave signs over or under the staff.
    bool octaves = false;
    for (const auto& list : positions)
        for (const LineEntry& entry : list)
            octaves = octaves || entry.beat->octave != Octave::None;
    if (showNotation && octaves) {
        const auto [upper, lower] = octaveSignLines(index);
        for (const std::vector<LineEntry>& list : positions) {
            const LineEntry* first = nullptr;
            const LineEntry* last = nullptr;
            Octave kind = Octave::None;
            auto close = [&] {
                if (!first)
                    return;
                const bool above = kind == Octave::OctaveUp || kind == Octave::TwoOctavesUp;
                const double y = above ? upper : lower;
                const QString sign = octaveSignText(kind);
                const QRectF box = glyphPath(musicFontFamily, sign, octaveSignSize).boundingRect();
                const QPointF shift(first->x - 3 - box.left(), y - box.center().y());
                fillGlyphText(painter, musicFontFamily, sign, octaveSignSize, shift, ink);
                const double r = box.right() + shift.x() + 4;
                const double e = std::max(last->limit, r + 7);
                painter->save();
                painter->setPen(dashPen(ink, Qt::DashLine));
                painter->drawLine(QPointF(r, y), QPointF(e, y));
                painter->setPen(dashPen(ink, Qt::SolidLine));
                painter->drawLine(QPointF(e, y), QPointF(e, above ? y + 5 : y - 5));
                painter->restore();
                first = last = nullptr;
                kind = Octave::None;
            };
            for (const LineEntry& entry : list) {
                const Octave k = entry.beat->octave;
                if (k == Octave::None) {
                    close();
                    continue;
                }
                if (first && (k != kind || beatEnd(*last->beat) < entry.beat->start))
                    close();
                if (!first) {
                    first = &entry;
                    kind = k;
                }
                last = &entry;
            }
            close();
        }
    }
    painter->restore();
}

std::pair<double, double> ScorePage::octaveSignLines(int index)
{
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const double staffTop = system.staffTop;
    const double gap = staffLineGap;
    double upper = staffTop - 18;
    double lower = staffTop + 4 * gap + 18;
    for (const BarLayout& layout : systemBars[size_t(index)]) {
        if (layout.bar < 0 || size_t(layout.bar) >= track.bars.size())
            continue;
        const Bar& bar = track.bars[size_t(layout.bar)];
        const std::shared_ptr<const BarNotation> notation = barNotation(track, bar, layout);
        for (const auto& [beat, stem] : notation->stems) {
            upper = std::min(upper, std::min(stem.headY, stem.stemEndY) + staffTop - 18);
            lower = std::max(lower, std::max(stem.headY, stem.stemEndY) + staffTop + 18);
        }
        for (const Beat& beat : bar.beats)
            for (const Note& n : beat.notes) {
                const double y = staffTop + noteStaffY(track, n, bar.keySignature, gap);
                upper = std::min(upper, y - 18);
                lower = std::max(lower, y + 18);
            }
    }
    return {upper, lower};
}

QString ScorePage::octaveSignText(Octave kind)
{
    const char16_t code = kind == Octave::OctaveUp       ? 0x75
                          : kind == Octave::TwoOctavesUp ? 0x77
                          : kind == Octave::OctaveDown   ? 0x76
                                                         : 0x78;
    return QString(QChar(code));
}

void ScorePage::paintLetRing(QPainter* painter, int index, const BarLayout& layout)
{
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const double barX = systemLeft + layout.x;
    const QFont font = italicTimes();
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("let ring");
    const double y = system.letRingLine;
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<const Beat*> beats;
        for (const Beat& beat : bar.beats)
            if (beat.voice == voice && !isEmptyBeat(beat))
                beats.push_back(&beat);
        std::stable_sort(beats.begin(), beats.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });
        bool open = false;
        double xs = 0;
        double xe = 0;
        const Beat* runStart = nullptr;
        auto close = [&] {
            if (!open)
                return;
            open = false;
            const MovableMarkScope moved(
                *this, painter, index,
                movableMark(MovableMark::LetRing, layout.bar, int(runStart - bar.beats.data())));
            painter->save();
            painter->setFont(font);
            painter->setPen(textColor);
            painter->drawText(QPointF(xs, y), text);
            const double a = metrics.horizontalAdvance(text);
            if (xe > xs + 5 + a) {
                painter->setPen(dashPen(textColor, Qt::DashLine));
                painter->drawLine(QPointF(xs + 5 + a, y - 3), QPointF(xe, y - 3));
                painter->setPen(dashPen(textColor, Qt::SolidLine));
                painter->drawLine(QPointF(xe, y - 3), QPointF(xe, y - 7));
            }
            painter->restore();
        };
        for (const Beat* beat : beats) {
            const bool ringing =
                std::any_of(beat->notes.begin(), beat->notes.end(), [](const Note& n) { return n.letRing; });
            if (!ringing) {
                close();
                continue;
            }
            const auto onset = layout.onsetX.find(beat->start);
            if (!open) {
                open = true;
                runStart = beat;
                xs = barX + (onset != layout.onsetX.end() ? onset->second : layout.contentStart) - 4;
            }
            const auto next = layout.onsetX.upper_bound(beat->start);
            xe = next != layout.onsetX.end() ? barX + next->second - 8 : barX + layout.width - 7;
        }
        close();
    }
}
