// Hit testing and the geometry queries of the score view.

#include "score_page.h"

#include "beaming.h"
#include "glyph_paths.h"
#include "layout_rules.h"
#include "pitch_spelling.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace zoza;

namespace {

// The x of the onset nearest to x (the first of equals), as a tick; the
// bar's start without onsets.
qint64 nearestOnset(const BarLayout& layout, double left, double x, qint64 barStart)
{
    qint64 tick = barStart;
    double best = 0;
    bool any = false;
    for (const auto& [onset, onsetX] : layout.onsetX) {
        const double d = std::abs(left + onsetX - x);
        // The strict comparison keeps the earlier onset on a tie: for x midway between onsets at
        // 40 and 60, the one at 40 wins.
        if (!any || d < best) {
            best = d;
            tick = onset;
            any = true;
        }
    }
    return tick;
}

int roundToInt(double value)
{
    // Halves round away from zero, so 2.5 gives 3 and -0.5 gives -1.
    return int(std::lround(value));
}

} // namespace

// Accepts any index, including the -1 that barSystem and firstSystemOfBar use for "no system", and
// answers null. The result points into systemBars, so it must not be kept across a change of the
// layout.
const BarLayout* ScorePage::barLayoutIn(int system, int bar) const
{
    if (system < 0 || size_t(system) >= systemBars.size())
        return nullptr;
    for (const BarLayout& layout : systemBars[size_t(system)])
        if (layout.bar == bar)
            return &layout;
    return nullptr;
}

// Searches only systems of the current track, because in a multitrack view the same bar is laid
// out once for each track.
int ScorePage::firstSystemOfBar(int bar) const
{
    for (size_t i = 0; i < systemBars.size() && i < systems.size(); ++i)
        if (trackOfSystem(i) == currentTrack && barLayoutIn(int(i), bar))
            return int(i);
    return -1;
}

// Where pages limit the layout, a system that runs past its page ends at the page's bottom edge.
// Painting, hit testing and the selection share this value, so they agree on what is visible.
double ScorePage::systemBottom(const SystemLayout& system) const
{
    if (pageLimited() && system.page >= 0 && size_t(system.page) < pages.size())
        return std::min(system.bottom, pages[size_t(system.page)].bottom());
    return system.bottom;
}

double ScorePage::systemBottomAt(int system) const
{
    return systemBottom(systems.at(size_t(system)));
}

// Systems come in runs of groupSize, one run per group. For system 7 and size 3, the group starts
// at 7 - 7 % 3 = 6 and ends at 8, or earlier if the score has fewer systems.
std::pair<int, int> ScorePage::systemGroup(int system, int groupSize) const
{
    const int k = std::max(groupSize, 1);
    int first = system - system % k;
    int last = std::min(first + k, int(systems.size())) - 1;
    const std::int64_t page = systems.at(size_t(system)).page;
    // Both ends are then pulled in towards the given system until they lie on its page, so a group
    // split by a page break yields only the part around it.
    while (first < system && systems[size_t(first)].page != page)
        ++first;
    while (last > system && systems[size_t(last)].page != page)
        --last;
    return {first, last};
}

void ScorePage::clipToPage(QPainter* painter, int page) const
{
    // While the marks are placed nothing is clipped: the layout draws a
    // system in a frame of its own, its tablature far below, off any page.
    if (placing)
        return;
    // The clip narrows the one already set and is not undone here, so callers wrap the call in
    // save and restore.
    if (pageLimited() && page >= 0 && size_t(page) < pages.size())
        painter->setClipRect(pages[size_t(page)], Qt::IntersectClip);
}

int ScorePage::markerAt(QPointF widgetPos) const
{
    const QPointF p = widgetToPage(widgetPos);
    for (size_t i = 0; i < mixMarkers.size(); ++i) {
        const MixTableMarker& marker = mixMarkers[i];
        // Two units of tolerance around the marker make small ones easier to hit; where markers
        // overlap, the first in the list wins.
        if (!marker.rect.adjusted(-2, -2, 2, 2).contains(p))
            continue;
        // A part of a marker that hangs over its page's edge cannot be hit.
        if (pageLimited() && marker.page >= 0 && size_t(marker.page) < pages.size() &&
            !pages[size_t(marker.page)].contains(p))
            continue;
        return int(i);
    }
    return -1;
}

bool ScorePage::hitTest(QPointF widgetPos)
{
    if (!score)
        return false;
    const QPointF p = widgetToPage(widgetPos);
    const double x = p.x();
    const double y = p.y();

    // The system: the first whose bottom is not above y.
    const auto found = std::partition_point(systems.begin(), systems.end(),
                                            [&](const SystemLayout& s) { return systemBottom(s) < y; });
    if (found == systems.end())
        return false;
    const size_t index = size_t(found - systems.begin());
    const SystemLayout& system = *found;
    // The search gives the next system below for a point in the gap between two systems, so y is
    // tested against its top as well.
    if (y < system.top || y > systemBottom(system) || index >= systemBars.size())
        return false;
    const std::vector<BarLayout>& bars = systemBars[index];
    const auto bar = std::partition_point(bars.begin(), bars.end(), [&](const BarLayout& layout) {
        return systemLeft + layout.x + layout.width < x;
    });
    // Points right of the last bar or left of the found bar hit nothing.
    if (bar == bars.end() || x < systemLeft + bar->x)
        return false;

    const int track = trackOfSystem(index);
    if (track < 0 || size_t(track) >= score->tracks.size())
        return false;
    // Read before the staff gap and the showNotation tests below, the same order paintSystem
    // follows.
    readTrackSettings(track);
    // Kept from before the click, so that the choice below can prefer the voice the user was in.
    const int entryVoice = cursorVoice;
    const double gap = staffLineGap;
    // With both staves shown, the border lies midway between the lowest staff line and the first
    // tablature line: staffTop 100, gap 8 and tabTop 172 give (132 + 172) / 2 = 152.
    const bool onStaff =
        showNotation && (!showTablature || y < ((system.staffTop + 4 * gap) + system.tabTop) / 2);

    // barSystem maps the bars of the current track to their systems, and the cursor, playhead and
    // selection queries index it. When the track changes it must be rebuilt at once, or they would
    // answer with the old track's systems.
    if (track != currentTrack) {
        currentTrack = track;
        // Bars without a system keep -1, which barLayoutIn turns into null.
        barSystem.assign(size_t(std::max(score->barCount, 0)), -1);
        for (size_t i = 0; i < systemBars.size(); ++i) {
            if (i < systemTrack.size() && systemTrack[i] != track)
                continue;
            for (const BarLayout& layout : systemBars[i])
                if (layout.bar >= 0 && size_t(layout.bar) < barSystem.size())
                    barSystem[size_t(layout.bar)] = int(i);
        }
    }
    const Track& owner = score->tracks[size_t(track)];
    if (bar->bar < 0 || size_t(bar->bar) >= owner.bars.size())
        return false;
    cursorBar = bar->bar;
    const Bar& compiled = owner.bars[size_t(cursorBar)];

    int string = std::max(cursorString, 1);
    // On tablature the nearest line is taken: with a line gap of 10, a click 23 below tabTop gives
    // round(2.3) + 1 = string 3. On the staff the previous string is kept until a note is chosen.
    if (!onStaff)
        string = std::max(roundToInt((y - system.tabTop) / tabLineGap) + 1, 1);
    cursorString = std::min(string, owner.stringCount);

    const double barLeft = systemLeft + bar->x;
    const qint64 tick = nearestOnset(*bar, barLeft, x, compiled.start);
    cursorOnStaff = onStaff;
    // Stays false unless a note on the staff is hit; cursorNoteRect then marks the bare staff
    // position instead of a note.
    cursorPitchValid = false;
    if (onStaff) {
        // The top line counts as 38 and each half gap downwards as one less: with a gap of 8, a
        // click 12 below staffTop gives 38 - 3 = 35, before the clef's transposition is taken off.
        cursorStaffPosition = roundToInt(38 - (y - system.staffTop) * 2 / gap) - owner.clefTranspose;
        // The remainder of a negative number is negative in C++, so 7 is added before the second
        // remainder: position -1 gives step 6.
        cursorAccidental = keySignatureAccidental(((cursorStaffPosition % 7) + 7) % 7, compiled.keySignature);
    }

    if (compiled.beats.empty()) {
        setCursorVoiceAt(entryVoice, tick);
        setFocus(Qt::OtherFocusReason);
        update();
        return true;
    }

    const Note* chosen = nullptr;
    const Beat* chosenBeat = nullptr;
    SpelledNote chosenSpelling;
    // This is also the reach of a click: with a gap of 8, a note 5.2 units away or more is not
    // chosen.
    double chosenDistance = 0.65 * gap;
    bool entryHasBeat = false;
    bool otherHasBeat = false;
    for (const Beat& beat : compiled.beats) {
        // Only notes at the onset nearest to the click compete, so from here on the choice is
        // purely vertical.
        if (layout::isEmptyBeat(beat) || beat.start != tick)
            continue;
        (beat.voice == entryVoice ? entryHasBeat : otherHasBeat) = true;
        for (const Note& note : beat.notes) {
            const bool entryVoiceBeat = beat.voice == entryVoice;
            if (onStaff) {
                const SpelledNote spelled = spellPitch(owner, note, compiled.keySignature);
                const double distance =
                    std::abs(y - system.staffTop - layout::staffY(spelled.position, owner.clefTranspose, gap));
                const bool closer = distance < chosenDistance;
                // At equal distance, as with a unison in two voices, a note of the entry voice
                // replaces one of the other voice.
                const bool preferred =
                    chosen && distance == chosenDistance && entryVoiceBeat && chosenBeat->voice != entryVoice;
                if (closer || preferred) {
                    chosen = &note;
                    chosenBeat = &beat;
                    chosenSpelling = spelled;
                    chosenDistance = distance;
                }
            } else if (note.string == cursorString) {
                // A string can carry a note in both voices; the first found is taken unless a
                // later one belongs to the entry voice.
                if (!chosen || (entryVoiceBeat && chosenBeat->voice != entryVoice)) {
                    chosen = &note;
                    chosenBeat = &beat;
                }
            }
        }
    }

    // A chosen note decides the voice. Without one, the entry voice stays if it has a beat at this
    // tick, else the other voice is taken if it has one, else the entry voice stays and the cursor
    // is placed on an empty spot.
    if (chosen || entryHasBeat) {
        setCursorVoiceAt(chosen ? chosenBeat->voice : entryVoice, tick);
        if (chosen) {
            cursorString = chosen->string;
            if (onStaff) {
                cursorStaffPosition = chosenSpelling.position;
                cursorAccidental = chosenSpelling.alteration;
                cursorPitchValid = true;
            }
        }
    } else if (otherHasBeat) {
        // The voices are numbered 0 and 1, so this switches to the other one.
        setCursorVoiceAt(1 - entryVoice, tick);
    } else {
        setCursorVoiceAt(entryVoice, tick);
    }
    setFocus(Qt::OtherFocusReason);
    update();
    return true;
}

QRectF ScorePage::playheadRect() const
{
    if (playheadTick < 0 || !score || score->tracks.empty() || currentTrack < 0 ||
        size_t(currentTrack) >= score->tracks.size())
        return {};
    const Track& track = score->tracks[size_t(currentTrack)];
    int barIndex = -1;
    // The loop does not stop at a match, so the last bar that starts at or before the playhead
    // wins.
    for (size_t b = 0; b < track.bars.size(); ++b)
        if (track.bars[b].start <= playheadTick)
            barIndex = int(b);
    if (barIndex < 0)
        return {};
    const Bar& bar = track.bars[size_t(barIndex)];
    // A bar ends just before start + length: one starting at 0 with 3840 ticks does not hold tick
    // 3840.
    if (playheadTick >= qint64(bar.start) + bar.length || size_t(barIndex) >= barSystem.size())
        return {};
    const int system = barSystem[size_t(barIndex)];
    const BarLayout* layout = barLayoutIn(system, barIndex);
    if (!layout || size_t(system) >= systems.size())
        return {};

    double x = layout->contentStart;
    // One tick before the bar, so that a beat at the bar's very start still passes the test below.
    qint64 latest = qint64(bar.start) - 1;
    for (const Beat& beat : bar.beats) {
        if (layout::isEmptyBeat(beat) || beat.start < latest || beat.start > playheadTick)
            continue;
        latest = beat.start;
        // The playhead jumps from onset to onset rather than gliding between them. A beat without
        // a laid-out onset leaves x where the previous one put it.
        const auto onset = layout->onsetX.find(beat.start);
        if (onset != layout->onsetX.end())
            x = onset->second;
    }

    int first = system;
    int last = system;
    // With several tracks shown, the line spans the whole group of systems, limited to the page by
    // systemGroup.
    if (multitrack)
        std::tie(first, last) = systemGroup(system, std::max<int>(1, int(shownTracks().size())));
    const double top = systems[size_t(first)].top;
    const double bottom = systemBottomAt(last);
    return {systemLeft + layout->x + x - 4, top, 8, bottom - top};
}

qint64 ScorePage::cursorTick() const
{
    if (!score || score->tracks.empty())
        return 0;
    // An explicit insertion point overrides the beat position, but only as long as the cursor is
    // still in the bar and voice it was set for.
    if (insertionTick >= 0 && insertionBar == cursorBar && insertionVoice == cursorVoice)
        return insertionTick;
    const Bar* bar = cursorBarOfTrack();
    if (!bar)
        return 0;
    qint64 t = bar->start;
    int index = 0;
    for (const Beat& beat : bar->beats) {
        if (beat.voice != cursorVoice)
            continue;
        t = beat.start;
        if (index++ == cursorBeat)
            return t;
        // Past the last beat the result is that beat's end: beats at 0 and 960 of 960 ticks each,
        // with cursorBeat 2, give 1920. An empty beat adds no time.
        if (!layout::isEmptyBeat(beat))
            t += beat.durationTicks;
    }
    return t;
}

ScorePage::TickSpan ScorePage::cursorOrSelectionTicks() const
{
    if (!selectionActive) {
        const qint64 at = cursorTick();
        return {at, at, false};
    }
    // The anchor may lie after the end when a selection was made backwards, so the ticks are put
    // in order here.
    return {std::min(selectionAnchor.tick, selectionEnd.tick),
            std::max(selectionAnchor.tick, selectionEnd.tick), true};
}

QRectF ScorePage::cursorRect() const
{
    if (!score || cursorBar < 0 || size_t(cursorBar) >= barSystem.size())
        return {};
    const int system = barSystem[size_t(cursorBar)];
    const BarLayout* layout = barLayoutIn(system, cursorBar);
    if (!layout || size_t(system) >= systems.size())
        return {};
    const qint64 t = cursorTick();
    double x = layout->contentStart;
    const auto exact = layout->onsetX.find(int(t));
    // Without an exact onset, a tick after the last one goes to the end of the bar's content, and
    // an earlier one to the last onset: with onsets at 0 and 960, tick 1440 gives contentEnd and
    // tick 480 the x of 960.
    if (exact != layout->onsetX.end())
        x = exact->second;
    else if (!layout->onsetX.empty())
        x = t > layout->onsetX.rbegin()->first ? layout->contentEnd : layout->onsetX.rbegin()->second;

    const SystemLayout& s = systems[size_t(system)];
    // The middle staff line serves when no tablature is shown and the cursor's beat has no note on
    // its string.
    double y = s.staffTop + 2 * staffLineGap;
    if (showTablature) {
        y = s.tabTop + (cursorString - 1) * tabLineGap;
    } else if (const Bar* bar = cursorBarOfTrack()) {
        const Track& track = score->tracks[size_t(currentTrack)];
        if (const Beat* beat = cursorBeatOf(*bar)) {
            for (const Note& note : beat->notes)
                if (note.string == cursorString)
                    y = s.staffTop + layout::noteStaffY(track, note, bar->keySignature, staffLineGap);
        }
    }
    return {systemLeft + layout->x + x - 8, y - 7, 16, 14};
}

QRectF ScorePage::cursorNoteRect()
{
    if (selectionActive || !showNotation || !score)
        return {};
    const Bar* bar = cursorBarOfTrack();
    if (!bar)
        return {};
    const Track& track = score->tracks[size_t(currentTrack)];
    const int system = firstSystemOfBar(cursorBar);
    const BarLayout* layout = barLayoutIn(system, cursorBar);
    if (!layout)
        return {};
    const SystemLayout& s = systems[size_t(system)];
    const double gap = staffLineGap;
    const double barLeft = systemLeft + layout->x;

    // After a click on the staff that hit no note there is no head to measure, so a fixed 14 by 12
    // box is centred on the clicked position.
    if (cursorOnStaff && !cursorPitchValid) {
        const auto exact = layout->onsetX.find(int(cursorTick()));
        const double x = exact != layout->onsetX.end() ? exact->second : layout->contentEnd;
        return {barLeft + x - 7, s.staffTop + layout::staffY(cursorStaffPosition, track.clefTranspose, gap) - 6, 14,
                12};
    }

    const Beat* beat = cursorBeatOf(*bar);
    if (!beat)
        return {};
    const Note* note = nullptr;
    for (const Note& candidate : beat->notes)
        if (candidate.string == cursorString)
            note = &candidate;
    if (!note)
        return {};
    // The order matters: a percussion head replaces all others, and a dead note keeps its own head
    // whatever its duration.
    auto headCharacter = [&](const Note& n, const SpelledNote& spelled) {
        if (spelled.percussionHead != 0)
            return spelled.percussionHead;
        if (layout::isDeadNote(n))
            return int(glyph::DeadHead);
        if (beat->durationValue == 1)
            return int(glyph::WholeHead);
        return int(beat->durationValue == 2 ? glyph::HalfHead : glyph::FilledHead);
    };
    const SpelledNote spelled = spellPitch(track, *note, bar->keySignature);
    QRectF head = glyph(headCharacter(*note, spelled)).bounds;

    bool up = beatStem(track, *bar, *beat, gap).up;
    // Beamed percussion beats share one stem direction, so a group of two or more overrides the
    // beat's own.
    if (track.isPercussionTrack)
        for (const BeatGroup& group : beamGroups(*bar))
            if (group.size() >= 2 && std::find(group.begin(), group.end(), beat) != group.end())
                up = stemsUp(track, *bar, group, gap);

    double e = 0;
    if (!track.isPercussionTrack) {
        bool flag = false;
        bool first = true;
        double previous = 0;
        for (const NoteHeadLine& line : noteHeadLines(track, *bar, *beat, gap)) {
            // Neighbouring heads one step apart, half a gap, cannot share a column, so each such
            // head takes the side opposite to the last: lines at 0, 4 and 8 with a gap of 8 give
            // unshifted, shifted, unshifted.
            flag = !first && std::abs(line.first - previous) <= 0.6 * gap ? !flag : false;
            first = false;
            previous = line.first;
            if (line.second == note) {
                // A shifted head moves by its full width across the stem, to the right for an
                // upward stem and to the left for a downward one.
                e = flag ? (up ? head.width() : -head.width()) : 0;
                break;
            }
        }
    } else {
        const NoteHeadLayout heads = noteHeadLayout(track, *bar, *beat, gap, up);
        auto headShape = [&](const Note& n) {
            const SpelledNote spelling = spellPitch(track, n, bar->keySignature);
            return noteHeadGlyph(headCharacter(n, spelling), n.harmonicType != HarmonicType::None,
                                 beat->durationValue)
                .bounds;
        };
        if (heads.stemNote) {
            const QRectF stemHead = headShape(*heads.stemNote);
            // Percussion heads differ in width, so they are lined up by where they meet the stem,
            // 0.45 inside the head's edge, and not by their left sides.
            const double stemX = up ? stemHead.right() - 0.45 : stemHead.left() + 0.45;
            head = headShape(*note);
            const auto displaced = heads.displaced.find(note);
            const bool otherSide = displaced != heads.displaced.end() && displaced->second;
            // A displaced head sits across the stem and so meets it with its opposite edge. For an
            // upward stem and heads from 0 to 10, stemX is 9.55 and attachX 0.45, which moves the
            // head by 9.1.
            const bool attachUp = up != otherSide;
            const double attachX = attachUp ? head.right() - 0.45 : head.left() + 0.45;
            e = stemX - attachX;
        }
    }

    const auto onset = layout->onsetX.find(beat->start);
    if (onset == layout->onsetX.end())
        return {};
    return {onset->second + barLeft + e + head.left() - 3,
            s.staffTop + layout::staffY(spelled.position, track.clefTranspose, gap) + head.top() - 3,
            head.width() + 6, head.height() + 6};
}

QList<QRectF> ScorePage::selectionRects(BarTick anchor, BarTick end, bool wholeBars) const
{
    QList<QRectF> rects;
    const bool anchorFirst = anchor.bar < end.bar || (anchor.bar == end.bar && anchor.tick <= end.tick);
    const BarTick first = anchorFirst ? anchor : end;
    const BarTick last = anchorFirst ? end : anchor;
    if (!score || currentTrack < 0 || size_t(currentTrack) >= score->tracks.size() || first.bar < 0)
        return rects;
    const Track& track = score->tracks[size_t(currentTrack)];
    // Testing last.bar covers first.bar too, because the two were ordered above.
    if (size_t(last.bar) >= track.bars.size() || size_t(last.bar) >= barSystem.size())
        return rects;
    const int firstSystem = barSystem[size_t(first.bar)];
    const int lastSystem = barSystem[size_t(last.bar)];
    if (firstSystem < 0 || lastSystem < 0 || lastSystem < firstSystem)
        return rects;

    // Gives at most one rectangle per system: the boxes of its selected bars are united, and
    // systems of other tracks in between are skipped.
    for (int i = firstSystem; i <= lastSystem && size_t(i) < systems.size() && size_t(i) < systemBars.size(); ++i) {
        if (trackOfSystem(size_t(i)) != currentTrack)
            continue;
        QRectF united;
        bool any = false;
        for (const BarLayout& layout : systemBars[size_t(i)]) {
            if (layout.bar < first.bar)
                continue;
            // Bars within a system ascend, so nothing after this one can belong to the selection.
            if (layout.bar > last.bar)
                break;
            const double barLeft = systemLeft + layout.x;
            double left = barLeft;
            double right = barLeft + layout.width;
            // Partial bars are cut 9 units outside the first and last onset so that the heads
            // there are covered. If a tick has no onset, the edge of the bar's content is used.
            if (!wholeBars) {
                if (layout.bar == first.bar) {
                    const auto onset = layout.onsetX.find(int(first.tick));
                    left = barLeft + (onset != layout.onsetX.end() ? onset->second : layout.contentStart) - 9;
                }
                if (layout.bar == last.bar) {
                    const auto onset = layout.onsetX.find(int(last.tick));
                    right = barLeft + (onset != layout.onsetX.end() ? onset->second : layout.contentEnd) + 9;
                }
            }
            const SystemLayout& s = systems[size_t(i)];
            const double h = systemBottom(s) - s.top;
            // The box is inset by 15% of the height but at most 5 units: a height of 20 gives 3 on
            // each side and leaves 14, a height of 100 gives 5 and leaves 90.
            const double inset = 0.15 * h;
            double top = s.top;
            double height = h;
            if (inset <= 0) {
                height = 1;
            } else if (inset < 5) {
                top += inset;
                height = std::max(h - 2 * inset, 1.0);
            } else {
                top += 5;
                height = h - 10;
            }
            const QRectF box(left, top, std::max(right - left, 1.0), height);
            united = any ? united.united(box) : box;
            any = true;
        }
        if (any && united.width() > 0 && united.height() > 0)
            rects.push_back(united);
    }
    return rects;
}

bool ScorePage::isSelected(int bar, qint64 tick) const
{
    if (!selectionActive)
        return false;
    const bool anchorFirst = selectionAnchor.bar < selectionEnd.bar ||
                             (selectionAnchor.bar == selectionEnd.bar && selectionAnchor.tick <= selectionEnd.tick);
    const BarTick first = anchorFirst ? selectionAnchor : selectionEnd;
    const BarTick last = anchorFirst ? selectionEnd : selectionAnchor;
    if (bar < first.bar || bar > last.bar)
        return false;
    // Outside the ticks of the first or last bar, a position still counts when whole bars are
    // selected, matching the wholeBars case of selectionRects.
    if ((bar == first.bar && tick < first.tick) || (bar == last.bar && tick > last.tick))
        return selectWholeBars;
    return true;
}

ScorePage::BarSpan ScorePage::barSpan(int bar) const
{
    BarSpan span;
    if (!score || bar < 0 || size_t(bar) >= barSystem.size())
        return span;
    const int system = barSystem[size_t(bar)];
    if (system < 0 || size_t(system) >= systemBars.size())
        return span;
    const std::vector<BarLayout>& bars = systemBars[size_t(system)];
    const auto found =
        std::find_if(bars.begin(), bars.end(), [&](const BarLayout& layout) { return layout.bar == bar; });
    if (found == bars.end())
        return span;
    const double s = pageToWidget();
    // Bar positions are in page units, so they are scaled first and shifted by the page offset
    // after: offset 10, scale 1.5 and a page x of 120 give 190.
    const double left = pageOffset() + (systemLeft + found->x) * s;
    span.left = roundToInt(left);
    span.right = roundToInt(found->width * s + left);
    // The first bar of a system has no left neighbour there, so its own width stands in.
    span.previousWidth = roundToInt((found == bars.begin() ? found->width : std::prev(found)->width) * s);
    span.valid = true;
    return span;
}

int ScorePage::insertionPointBar() const
{
    if (offscreen || !score || score->tracks.empty())
        return -1;
    const Bar* bar = cursorBarOfTrack();
    if (!bar)
        return -1;
    int beats = 0;
    qint64 end = bar->start;
    for (const Beat& beat : bar->beats) {
        if (beat.voice != cursorVoice)
            continue;
        ++beats;
        end = beat.start + (layout::isEmptyBeat(beat) ? 0 : beat.durationTicks);
    }
    // The cursor is on an existing beat, so there is no insertion point to show.
    if (cursorBeat < beats)
        return -1;
    const qint64 tick =
        insertionTick >= 0 && insertionBar == cursorBar && insertionVoice == cursorVoice ? insertionTick : end;
    // Only a point strictly inside the bar counts. In a bar of 3840 ticks from 0, two beats of 960
    // give 1920 and the bar is returned; four fill it, and an empty voice stays at its start, so
    // both give -1.
    if (tick <= bar->start || tick >= qint64(bar->start) + bar->length)
        return -1;
    return cursorBar;
}
