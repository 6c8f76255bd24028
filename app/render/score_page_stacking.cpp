#include "score_page_layout.h"

#include "field_readers.h"
#include "internal/document_reading.h"
#include "layout_rules.h"
#include "internal/mix_change.h"

#include <algorithm>

namespace zoza {

using namespace layout;

namespace {

bool autoLetRing(const Score& score, int track)
{
    const Json* settings = trackSettings(score, track);
    return settings && valueAutoLetRing(*settings, false);
}

// Running maxima of the ends of gradual tempo changes, by event.
std::vector<long long> tempoRampEnds(const std::vector<MixTableEvent>& events)
{
    std::vector<long long> ends;
    ends.reserve(events.size());
    long long end = 0;
    for (const MixTableEvent& event : events) {
        const Json* tempo = tempoItem(event.change);
        const int duration = intMember(tempo, doc::mixTableItem::duration, 0);
        if (tempo && duration > 0)
            end = std::max(end, (long long)event.tick + (long long)duration * ticksPerQuarter);
        ends.push_back(end);
    }
    return ends;
}

} // namespace

double ScorePageLayout::stackSystems(double y)
{
    systems.clear();
    if (!score)
        return y;
    const double gap = staffLineGap;
    const double tabGap = tabLineGap;
    const bool pageView = pageLimited() && !multitrack;
    if (pageView && pages.empty())
        pages.emplace_back(0, 0, pageWidth, pageHeight);
    const size_t groupSize = multitrack ? std::max<size_t>(1, shownTracks().size()) : 1;
    const std::vector<long long> rampEnds = tempoRampEnds(mixEvents);
    const double extraHeight = scoreTextExtraHeight();
    const double markerSize = slotPixelSize(6, 0);
    const double lyricsSize = slotPixelSize(4, 0);
    size_t onPage = 0;

    for (size_t i = 0; i < systemBars.size(); ++i) {
        const std::vector<BarLayout>& bars = systemBars[i];
        const int t = i < systemTrack.size() ? systemTrack[i] : currentTrack;
        readTrackSettings(t);
        const std::shared_ptr<const TrackDecorations> decoration = trackDecorations(t);
        if (bars.empty() || !decoration) {
            systems.push_back(SystemLayout{y, y, y, y, y, y, y, y, y, y, 0, y, y, y, y, 0});
            continue;
        }
        const Track& track = score->tracks[size_t(t)];
        const bool follower = multitrack && i % groupSize != 0;
        double top = follower ? y + 1 : y;

        // Combined extents and the rows the bars ask for.
        BarExtents e;
        e.bottom = 4 * gap;
        bool hasMarker = false, hasDirection = false, hasFineFrom = false, hasRepeatCount = false, hasVolta = false;
        bool tripletFeelChange = false;
        for (size_t k = 0; k < bars.size(); ++k) {
            const int b = bars[k].bar;
            const BarExtents x = barExtents(t, b, bars[k], k + 1 == bars.size(), *decoration);
            e.top = std::min(e.top, x.top);
            e.bottom = std::max(e.bottom, x.bottom);
            e.beatText = std::max(e.beatText, x.beatText);
            e.chordRow = std::max(e.chordRow, x.chordRow);
            e.fingeringRows = std::max(e.fingeringRows, x.fingeringRows);
            e.harmonicRows = std::max(e.harmonicRows, x.harmonicRows);
            e.effectsBand = std::max(e.effectsBand, x.effectsBand);
            e.vibratoRow = std::max(e.vibratoRow, x.vibratoRow);
            e.tremoloDip = std::max(e.tremoloDip, x.tremoloDip);
            e.bendOverVibrato = std::max(e.bendOverVibrato, x.bendOverVibrato);
            e.hasAccent = e.hasAccent || x.hasAccent;
            e.hasEffects = e.hasEffects || x.hasEffects;
            e.hasLetRing = e.hasLetRing || x.hasLetRing;
            e.hasOttavaAbove = e.hasOttavaAbove || x.hasOttavaAbove;
            e.hasOttavaBelow = e.hasOttavaBelow || x.hasOttavaBelow;

            const Bar& bar = track.bars[size_t(b)];
            hasMarker = hasMarker || (!follower && !bar.markerTitle.empty());
            hasDirection = hasDirection || !bar.direction.empty() || !bar.fromDirection.empty();
            hasFineFrom = hasFineFrom || (bar.direction == "Fine" && !bar.fromDirection.empty());
            hasRepeatCount = hasRepeatCount || bar.repeatClose > 1;
            hasVolta = hasVolta || decoration->voltaPerBar.at(size_t(b)) != 0;
            const TripletFeel before = b > 0 ? track.bars[size_t(b) - 1].tripletFeel : TripletFeel::None;
            tripletFeelChange = tripletFeelChange || bar.tripletFeel != before;
        }
        e.hasLetRing = e.hasLetRing || autoLetRing(*score, t);
        const bool hasVoltaOrCount = hasRepeatCount || hasVolta;
        const double tripletFeelRow = tripletFeelChange ? 24 : 0;

        // Mix-table and tempo rows from the changes inside the system.
        const Bar& firstBar = track.bars[size_t(bars.front().bar)];
        const Bar& lastBar = track.bars[size_t(bars.back().bar)];
        const long long start = firstBar.start;
        const long long end = (long long)lastBar.start + lastBar.length;
        const auto from = std::lower_bound(mixEvents.begin(), mixEvents.end(), start,
                                           [](const MixTableEvent& ev, long long tick) { return ev.tick < tick; });
        bool hasMix = false;
        double tempoHeight = 0;
        const size_t firstIndex = size_t(from - mixEvents.begin());
        const bool rampRunning = firstIndex > 0 && rampEnds[firstIndex - 1] > start;
        for (auto it = from; it != mixEvents.end() && it->tick < end; ++it) {
            const Json* tempo = tempoItem(it->change);
            if (it->track != t && !tempo && !appliesToAllTracks(it->change))
                continue;
            hasMix = true;
            if (tempo)
                tempoHeight = std::max(tempoHeight, intMember(tempo, doc::mixTableItem::duration, 0) >= 1 ? 29.0 : 16.0);
        }
        if (rampRunning)
            tempoHeight = 29;
        const double tempoRow = tempoHeight > 0 ? tempoHeight + extraHeight : 0;

        // Rows above the staff.
        const bool below = diagramsBelow();
        const double markerRow = hasMarker ? (markerSize > 0 ? markerSize * 1.1 + 2 : 14.888189125061036) : 0;
        const double chordAbove = below ? 0 : e.chordRow;
        const double voltaRow = hasRepeatCount ? 32 : (hasVoltaOrCount ? 18 : 0);
        const double directionRow = hasDirection ? (hasFineFrom ? 40 : 24) : 0;
        const double rowsAbove = markerRow + e.beatText + chordAbove + tempoRow + tripletFeelRow + voltaRow + directionRow;

        const double p = e.hasOttavaAbove ? 23 : 3;
        const double q = e.hasOttavaAbove ? 25 : 5;
        const double pad = (hasMarker || e.beatText > 0) ? p : below ? q : (e.chordRow > 0 ? p : q);
        const double spaceAbove = pad - e.top + (e.hasAccent ? 12 : 0) +
                                  (e.hasEffects ? std::max(e.vibratoRow, 4.0) : 0) + e.bendOverVibrato;
        const double spaceBelow = (e.hasOttavaBelow ? 30 : 10) + (e.bottom - 4 * gap) + (e.hasAccent ? 16 : 0);

        double sysGap = 12;
        if (i == 0 || (pageView && onPage == 0))
            sysGap = 0;
        else if (follower)
            sysGap = 2;

        int lyricLines = 0;
        const auto placement = lyricPlacement.find(t);
        if (placement != lyricPlacement.end())
            for (auto it = placement->second.lower_bound(int(start)); it != placement->second.end() && it->first < end;
                 ++it)
                lyricLines = std::max(lyricLines, int(it->second.size()));
        const double lyricH = lyricLines * (lyricsSize > 0 ? std::max(lyricsSize * 1.17, 14.0) : 14.04);
        const double band = e.hasEffects ? e.effectsBand : 12;
        const double letRing = e.hasLetRing ? 18 : 0;
        const double mixRow = hasMix ? 18 : 0;
        const double strings = (track.stringCount - 1) * tabGap;
        const double under = (showRhythm ? 46 : 12) + e.tremoloDip + e.harmonicRows + e.fingeringRows;

        double staffTop, tabTop, height, lyricsLine;
        if (showNotation) {
            staffTop = sysGap + rowsAbove + spaceAbove;
            tabTop = staffTop + 4 * gap + spaceBelow + band + (below ? e.chordRow : 0) + letRing + mixRow;
        } else {
            staffTop = tabTop = sysGap + rowsAbove + (e.hasEffects ? e.effectsBand : (e.hasAccent ? 22 : 12)) +
                                letRing + mixRow;
        }
        if (showTablature && showNotation) {
            tabTop += lyricH;
            height = tabTop + strings + under + 12;
            lyricsLine = tabTop - lyricH - 6;
        } else if (showTablature) {
            const double c = tabTop + strings + under + (below ? e.chordRow : 0) + 12;
            height = c + lyricH;
            lyricsLine = c - 8;
        } else {
            const double c = staffTop + 4 * gap + spaceBelow + (below ? e.chordRow : 0) + letRing + (hasMix ? 30 : 12);
            height = c + lyricH;
            lyricsLine = c - 8;
        }

        if (pageView) {
            const QRectF& last = pages.back();
            const bool used = onPage > 0 || (pages.size() == 1 && top > topMargin + 1);
            if (used && top + height > last.bottom() - bottomMargin) {
                const double pageTop = last.bottom() + 10 / scale;
                pages.emplace_back(0, pageTop, pageWidth, pageHeight);
                top = pageTop + topMargin;
                staffTop -= sysGap;
                tabTop -= sysGap;
                lyricsLine -= sysGap;
                height -= sysGap;
                onPage = 0;
            }
        }

        SystemLayout s;
        s.top = top;
        s.staffTop = top + staffTop;
        s.tabTop = top + tabTop;
        s.lyricsLine = top + lyricsLine;
        s.bottom = top + height;
        const double S = s.staffTop;
        const double rowsTop = S - (showNotation ? spaceAbove : 12) - rowsAbove;
        s.markerLine = rowsTop - 2;
        s.beatTextLine = rowsTop + markerRow;
        if (!below)
            s.chordLine = s.beatTextLine + e.beatText;
        else if (showNotation)
            s.chordLine = S + 4 * gap + spaceBelow;
        else
            s.chordLine = s.tabTop + strings + 12;
        s.tempoLine = rowsTop + markerRow + e.beatText + chordAbove + 3;
        s.tripletFeelLine = rowsTop + markerRow + e.beatText + chordAbove + tempoRow;
        s.alternateEndingLine = s.tripletFeelLine + tripletFeelRow;
        s.directionLine = s.alternateEndingLine + voltaRow;
        s.letRingLine = showNotation ? S + 4 * gap + spaceBelow + (below ? e.chordRow : 0) + 10 : s.tabTop - 10;
        s.mixTableLine = showTablature ? s.tabTop - 18 : S + 4 * gap + spaceBelow + 2;
        s.fingeringHeight = e.fingeringRows;
        s.page = pageView ? std::int64_t(pages.size()) - 1 : 0;
        systems.push_back(s);

        y = s.bottom;
        ++onPage;
    }
    readTrackSettings(currentTrack);
    return y;
}

} // namespace zoza
