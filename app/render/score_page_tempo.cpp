#include "score_page_layout.h"

#include "internal/glyph_metrics.h"
#include "internal/mix_change.h"
#include "score_fonts.h"
#include "timing_sequence.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <set>

namespace zoza {

using namespace layout;

namespace {

// A gradual tempo change as the page shows it.
struct Ramp
{
    const MixTableEvent* event = nullptr;
    long long start = 0;
    long long end = 0; // cut short by the next tempo change
    double fromBpm = 0;
    double toBpm = 0;
    bool reachesEnd = false;
};

// x of a tick within a bar as laid out, relative to the system's left edge
// plus the bar's x.
double tickXInBar(const BarLayout& layout, const Bar& bar, long long tick)
{
    const auto& onsets = layout.onsetX;
    const auto exact = onsets.find(int(tick));
    if (exact != onsets.end())
        return exact->second;
    const auto after = onsets.upper_bound(int(tick));
    long long t1 = (long long)bar.start + bar.length;
    double x1 = layout.contentEnd;
    if (after != onsets.end()) {
        t1 = after->first;
        x1 = after->second;
    }
    long long t0 = bar.start;
    double x0 = layout.contentStart;
    if (after != onsets.begin()) {
        t0 = std::prev(after)->first;
        x0 = std::prev(after)->second;
    }
    const double fraction = std::clamp(double(tick - t0) / double(std::max(1LL, t1 - t0)), 0.0, 1.0);
    return x0 + (x1 - x0) * fraction;
}

} // namespace

void ScorePageLayout::layoutTempoTexts()
{
    mixMarkers.clear();
    tempoMarks.clear();
    tempoTextRuns.clear();
    hoveredMarker = -1;
    if (!score)
        return;

    if (automationDirty) {
        mixAutomation = buildMixAutomation(*score);
        tempoLane = mixAutomation.tempo;
        automationDirty = false;
        timingDirty = true;
    }
    if (timingDirty) {
        timing = midi::timingSequence(*score, tempoLane);
        timingDirty = false;
    }

    // Changes by bar, and the tempo change in force at each tick.
    std::map<int, std::vector<const MixTableEvent*>> byBar;
    std::map<int, const MixTableEvent*> tempoAt;
    for (const MixTableEvent& event : mixEvents) {
        byBar[event.bar].push_back(&event);
        if (tempoItem(event.change))
            tempoAt[event.tick] = &event;
    }
    std::vector<Ramp> ramps;
    std::set<const MixTableEvent*> rampStarts;
    for (auto it = tempoAt.begin(); it != tempoAt.end(); ++it) {
        const Json* tempo = tempoItem(it->second->change);
        const int duration = intMember(tempo, doc::mixTableItem::duration, 0);
        if (duration <= 0)
            continue;
        Ramp ramp;
        ramp.event = it->second;
        ramp.start = it->first;
        const long long end = ramp.start + (long long)duration * ticksPerQuarter;
        const auto next = std::next(it);
        ramp.end = next == tempoAt.end() ? end : std::min(end, (long long)next->first);
        ramp.fromBpm = tempoLane.valueAt(ramp.start);
        ramp.toBpm = intMember(tempo, doc::mixTableItem::value, 0);
        ramp.reachesEnd = ramp.end == end;
        if (std::abs(ramp.toBpm - ramp.fromBpm) < 0.01)
            continue;
        ramps.push_back(ramp);
        rampStarts.insert(ramp.event);
    }

    const QFont markFont = scoreTextFont(12.75, true, false);
    const QFontMetricsF markMetrics(markFont);
    const QFontMetricsF runMetrics(scoreTextFont(11, false, true));
    const double noteWidth = glyphBounds(musicFontFamily, char(104), 15.118110656738281).width();

    // Only the systems holding a change or a part of a gradual one have
    // marks: their lines, in order.
    const size_t count = std::min(systemBars.size(), systems.size());
    const size_t groupSize = multitrack ? std::max<size_t>(1, shownTracks().size()) : 1;
    std::set<size_t> lines;
    for (const auto& [bar, events] : byBar)
        lines.insert(lineOfBar(bar, groupSize));
    if (!ramps.empty() && count > 0 && !systemBars.front().empty()) {
        const int t = systemTrack.empty() ? currentTrack : systemTrack.front();
        const std::vector<Bar>& bars = score->tracks.at(size_t(t)).bars;
        auto barAt = [&](long long tick) {
            const auto after = std::upper_bound(bars.begin(), bars.end(), tick,
                                                [](long long v, const Bar& bar) { return v < bar.start; });
            return after == bars.begin() ? 0 : int(after - bars.begin()) - 1;
        };
        for (const Ramp& ramp : ramps) {
            const size_t first = lineOfBar(barAt(ramp.start), groupSize);
            const size_t last = lineOfBar(barAt(ramp.end - 1), groupSize);
            for (size_t line = first; line <= last && line < count; ++line)
                lines.insert(line);
        }
    }
    std::vector<size_t> visited;
    for (size_t line : lines)
        for (size_t k = 0; k < groupSize; ++k)
            if (line * groupSize + k < count)
                visited.push_back(line * groupSize + k);

    for (size_t i : visited) {
        const std::vector<BarLayout>& bars = systemBars[i];
        const int t = i < systemTrack.size() ? systemTrack[i] : currentTrack;
        if (bars.empty() || t < 0 || size_t(t) >= score->tracks.size())
            continue;
        const Track& track = score->tracks[size_t(t)];
        const SystemLayout& system = systems[i];
        auto barX = [&](const BarLayout& layout, long long tick) {
            return systemLeft + layout.x + tickXInBar(layout, track.bars[size_t(layout.bar)], tick);
        };
        // x of a tick anywhere in the system: in the last bar that starts at or before it.
        auto systemX = [&](long long tick) {
            const BarLayout* owner = &bars.front();
            for (const BarLayout& layout : bars)
                if (track.bars[size_t(layout.bar)].start <= tick)
                    owner = &layout;
            return barX(*owner, tick);
        };

        for (const BarLayout& layout : bars) {
            const auto events = byBar.find(layout.bar);
            if (events == byBar.end())
                continue;
            std::map<int, int> placedAt;
            auto addMarker = [&](const MixTableEvent& event) {
                const double x = barX(layout, event.tick);
                const int k = placedAt[event.tick]++;
                MixTableMarker marker;
                marker.rect = QRectF(x - 7 + 18.0 * k, system.mixTableLine, 14, 14);
                marker.track = event.track;
                marker.bar = event.bar;
                marker.voice = event.voice;
                marker.beatIndex = event.beat;
                marker.tick = event.tick;
                marker.fromOtherTrack = event.track != t;
                if (event.track >= 0 && size_t(event.track) < score->tracks.size())
                    marker.text = QString::fromStdString(score->tracks[size_t(event.track)].name);
                marker.page = system.page;
                mixMarkers.push_back(marker);
            };
            for (const MixTableEvent* event : events->second)
                if (event->track == t)
                    addMarker(*event);
            for (const MixTableEvent* event : events->second)
                if (event->track != t && showsOnEveryTrack(event->change))
                    addMarker(*event);

            for (const MixTableEvent* event : events->second) {
                const auto current = tempoAt.find(event->tick);
                if (current == tempoAt.end() || current->second != event || rampStarts.count(event))
                    continue;
                const Json* tempo = tempoItem(event->change);
                TempoMark mark;
                mark.pos = QPointF(barX(layout, event->tick) - 3, system.tempoLine);
                mark.bpm = intMember(tempo, doc::mixTableItem::value, 0);
                mark.tick = event->tick;
                mark.name = QString::fromStdString(stringMember(tempo, doc::mixTableChange::tempoName));
                mark.hideTempo = boolMember(tempo, doc::mixTableChange::hideTempo, false);
                mark.page = system.page;
                tempoMarks.push_back(mark);
            }
        }

        const Bar& firstBar = track.bars[size_t(bars.front().bar)];
        const Bar& lastBar = track.bars[size_t(bars.back().bar)];
        const long long start = firstBar.start;
        const long long end = (long long)lastBar.start + lastBar.length;
        const double lineY = system.tempoLine + 23;
        for (const Ramp& ramp : ramps) {
            if (ramp.end <= start || ramp.start >= end)
                continue;
            const double x1 = systemX(std::max(start, ramp.start));
            double x2 = systemX(std::min(ramp.end, end));
            const QString text = ramp.fromBpm < ramp.toBpm ? QStringLiteral("accel.") : QStringLiteral("rall.");
            const bool startsHere = ramp.start >= start;
            const Json* tempo = tempoItem(ramp.event->change);
            const QString name = QString::fromStdString(stringMember(tempo, doc::mixTableChange::tempoName));
            const bool hideTempo = boolMember(tempo, doc::mixTableChange::hideTempo, false);
            if (ramp.end <= end && ramp.reachesEnd && (!hideTempo || !name.isEmpty())) {
                const int bpm = int(ramp.toBpm);
                const double w = (name.isEmpty() ? 0 : markMetrics.horizontalAdvance(name) + 6.375) +
                                 (hideTempo ? 0
                                            : 4 + noteWidth +
                                                  markMetrics.horizontalAdvance(QStringLiteral("= %1").arg(bpm)));
                double b = x1 - 3;
                if (startsHere)
                    b += runMetrics.horizontalAdvance(text) + 5;
                TempoMark mark;
                mark.pos = QPointF(std::min(systemLeft + widestSystem - w - 3, std::max(b + 12, x2 + 4)),
                                   lineY - 1.06 * markMetrics.ascent());
                mark.bpm = bpm;
                mark.tick = int(ramp.end - 1);
                mark.name = name;
                mark.hideTempo = hideTempo;
                mark.page = system.page;
                tempoMarks.push_back(mark);
                x2 = mark.pos.x() - 4;
            }
            TempoTextRun run;
            run.from = QPointF(x1 - 3, lineY);
            run.to = QPointF(x2, lineY);
            run.text = text;
            run.startsHere = startsHere;
            run.page = system.page;
            tempoTextRuns.push_back(run);
        }
    }
}

} // namespace zoza
