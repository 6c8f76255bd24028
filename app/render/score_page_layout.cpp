/*
 * Prepares and updates the data a score layout is made from, and packs bars into systems. A layout
 * runs beginLayout first, which drops stale caches and sets the previous systems and pages aside,
 * then layoutSystems, which hands the last packing back so that unchanged lines at the front and
 * tail can stay. Between layouts, invalidateMeasure and invalidateTrack mark what an edit touched,
 * through dirty flags, cache erasures and lists of changed bars. Track decorations, bar extents
 * and bar notation are built when first asked for. Several caches are keyed by the address of a
 * Bar, so they depend on these calls being made when bars change.
 */
#include "score_page_layout.h"

#include "drawing_recorder.h"
#include "internal/document_reading.h"
#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "pitch_spelling.h"
#include "score_fonts.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace zoza {

using namespace layout;

namespace {

// Reaching this count empties the whole notation cache rather than dropping single entries; shared
// pointers already handed out keep their notation alive.
constexpr size_t barNotationLimit = 2048;

// Replaces the systems [from, to) of a list by `made`.
void replaceSystems(std::vector<std::vector<BarLayout>>& list, size_t from, size_t to,
                    std::vector<std::vector<BarLayout>>& made)
{
    // The overlap is moved into place, and then the surplus is erased or the rest inserted. With
    // from 2, to 5 and four made systems, three overwrite 2 to 4 and the fourth goes in at index
    // 5, so the old system 5 becomes 6.
    const size_t common = std::min(to - from, made.size());
    std::move(made.begin(), made.begin() + std::ptrdiff_t(common), list.begin() + std::ptrdiff_t(from));
    if (to - from > common)
        list.erase(list.begin() + std::ptrdiff_t(from + common), list.begin() + std::ptrdiff_t(to));
    else
        list.insert(list.begin() + std::ptrdiff_t(to), std::make_move_iterator(made.begin() + std::ptrdiff_t(common)),
                    std::make_move_iterator(made.end()));
}

} // namespace

ScorePageLayout::ScorePageLayout() = default;
ScorePageLayout::~ScorePageLayout() = default;

// Builds the settings in a local value and assigns them at the end. A track without settings keeps
// the defaults of TrackViewSettings, subject to the two page-wide hide flags.
void ScorePageLayout::readTrackSettings(int track)
{
    TrackViewSettings view;
    const Json* settings = score ? layout::trackSettings(*score, track) : nullptr;
    if (settings) {
        namespace key = doc::trackSettings;
        view.showNotation = settings->value(key::notation, true);
        view.showTablature = settings->value(key::tablature, true);
        view.forceHorizontal = settings->value(key::forceHorizontal, false);
        view.diagramsInScore = settings->value(key::diagramsInScore, false);
        view.diagramsAreBelow = settings->value(key::diagramsAreBelow, false);
        view.showRhythm = settings->value(key::showRhythm, false);
        // Extending the rhythm has no effect without the rhythm itself, so a stored value is
        // ignored while showRhythm is false.
        view.extendRhythmic = view.showRhythm && settings->value(key::extendRhythmic, false);
    }
    if (hideStandardNotation)
        view.showNotation = false;
    if (hideTablature)
        view.showTablature = false;
    // At least one staff must remain. Notation comes back unless it is hidden page-wide; with both
    // hide flags set, the tablature is shown in spite of hideTablature.
    if (!view.showNotation && !view.showTablature) {
        if (!hideStandardNotation)
            view.showNotation = true;
        else
            view.showTablature = true;
    }
    // Assigns just the TrackViewSettings base of this object, leaving the other layout members
    // alone. Later reads of showNotation or forceHorizontal therefore mean the track read last.
    static_cast<TrackViewSettings&>(*this) = view;
}

std::vector<int> ScorePageLayout::shownTracks() const
{
    std::vector<int> shown;
    if (!score)
        return shown;
    for (int t = 0; t < int(score->tracks.size()); ++t)
        if (!excludedTracks.count(t))
            shown.push_back(t);
    // With all tracks excluded the current one is shown, so the multitrack layout has a group size
    // of at least 1 to divide by.
    if (shown.empty() && !score->tracks.empty())
        shown.push_back(currentTrack);
    return shown;
}

// The two strip modes lift the page limit on screen, while an off-screen page ignores them and
// follows pageMode alone.
bool ScorePageLayout::pageLimited() const
{
    return pageMode && (offscreen || (!verticalMode && !horizontalMode));
}

// Guards the uses of currentTrack as an index into the tracks; beginLayout and layoutSystems both
// return early when it is false.
bool ScorePageLayout::hasLayoutTrack() const
{
    return score && currentTrack >= 0 && size_t(currentTrack) < score->tracks.size();
}

void ScorePageLayout::resetLayoutCaches()
{
    barMeasures = BarMeasureCache{};
    barMeasuresTrack = -1;
    trackBarMeasures.clear();
    multitrackBars = MultitrackBarCache{};
    decorations.clear();
    pendingDecorationBars.clear();
    changedBars.clear();
    barNotations.clear();
    barExtentsCache.clear();
    // Packing 0 means there is nothing to reuse: laidOutSince answers false for it and a
    // multitrack layout does not count its groups as unchanged. The systems themselves may stay in
    // systemBars until the next packing replaces them.
    systemBarsPacking = 0;
    multitrackLines.clear();
    reuse = BarSystems{};
    shapes.clear();
    shapesValid = false;
    placedSections.clear();
    keptFold = KeptFold{};
    mixDirty = lyricsDirty = automationDirty = timingDirty = chordsDirty = true;
}

void ScorePageLayout::beginLayout(bool keepCaches)
{
    // The caches point into the score they were made from.
    if (score != laidOutScore) {
        // Scores are compared by pointer, so an edit made in place keeps the caches and has to be
        // announced through invalidateMeasure or invalidateTrack.
        keepCaches = false;
        laidOutScore = score;
    }
    // Dropped even when the caches are kept: barNotation finds entries by bar alone and does not
    // compare the BarLayout they were built for, which a new layout may change.
    barNotations.clear();
    if (!keepCaches)
        resetLayoutCaches();
    if (mixDirty) {
        madePlan.reset();
        mixEvents = score ? mixTableEvents(*score) : std::vector<MixTableEvent>{};
        mixDirty = false;
        shapesValid = false;
    }
    if (score) {
        for (Track& track : score->tracks) {
            // Percussion is not transposed. Other tracks take the fixed transposition when one is
            // set, else the shift that follows from their tuning.
            if (track.isPercussionTrack)
                track.notationShift = 0;
            else
                track.notationShift = transpositionFixed ? transpositionSemitones : tuningShift(track);
        }
    }
    // What the last layout placed, for the systems this one keeps.
    previousSystems = std::move(systems);
    previousPages = std::move(pages);
    // A moved-from vector is valid but its content is unspecified, so both lists are cleared
    // explicitly before being filled again.
    systems.clear();
    pages.clear();
    scale = 1.0;
    // The starting page size in pixels at 96 dpi, equal to 210 by 297 mm: 210 / 25.4 x 96 = 793.70
    // and 297 / 25.4 x 96 = 1122.52.
    pageWidth = 793.7007874015749;
    pageHeight = 1122.5196850393702;

    // Without a valid track, the results that refer to bars or tracks are emptied. The return
    // comes before the lyrics step, so lyricsDirty stays set for a later layout.
    if (!hasLayoutTrack()) {
        systemBars.clear();
        systemTrack.clear();
        barSystem.clear();
        multitrackLines.clear();
        systemBarsPacking = 0;
        return;
    }
    if (lyricsDirty) {
        ++lyricsMade;
        lyricPlacement = placeLyrics(*score);
        // The old widths are needed for the comparison below only when the caches were kept;
        // otherwise the bar measures are already empty.
        std::map<int, std::map<int, double>> previous;
        if (keepCaches)
            previous = std::move(lyricWidths);
        lyricWidths.clear();
        // Lyrics sing the same syllables again and again: each is measured once.
        const QFont font = lyricsFont(12);
        for (const auto& [track, ticks] : lyricPlacement)
            for (const auto& [tick, syllables] : ticks) {
                // Syllables at the same tick share one width, the largest: advances of 10, 14 and
                // 9 give 14.
                double widest = 0;
                for (const QString& syllable : syllables)
                    widest = std::max(widest, layout::textAdvance(font, syllable));
                lyricWidths[track][tick] = widest;
            }
        // Bar measures take the lyric widths into account, so they are dropped when a width or its
        // place changed. An edit that leaves the widths equal keeps them.
        if (keepCaches && lyricWidths != previous) {
            barMeasures = BarMeasureCache{};
            trackBarMeasures.clear();
            multitrackBars = MultitrackBarCache{};
        }
        lyricsDirty = false;
        shapesValid = false;
    }
    readTrackSettings(currentTrack);
}

// Packs bars into systems and records which part of the previous packing survived. It expects
// beginLayout to have run, since it uses the lyric widths and the view settings read there.
// systemBars holds one entry per system and systemTrack the track of each.
void ScorePageLayout::layoutSystems(const Beat* insertionBeat, int insertionBar)
{
    systems.clear();
    reuse = BarSystems{};
    relay = Relay{};
    if (!hasLayoutTrack()) {
        systemBars.clear();
        systemTrack.clear();
        multitrackLines.clear();
        systemBarsPacking = 0;
        barSystem.clear();
        return;
    }
    const bool horizontalScreen = !offscreen && horizontalMode;
    // The width between the margins is cut down to whole pixels.
    const int available = int(pageWidth - systemLeft - rightMargin);
    if (multitrack) {
        // The multitrack layout measures through trackBarMeasures, so the single-track measures
        // are given up, and the track set to -1 makes a later single-track layout start them
        // afresh.
        barMeasures = BarMeasureCache{};
        barMeasuresTrack = -1;
        const std::vector<int> shown = shownTracks();
        const size_t group = shown.size();
        // The lines of the last packing, each laid out once for every shown
        // track in systemBars.
        const bool sameGroups = systemBarsPacking != 0 && group == systemBarsGroup &&
                                systemBars.size() == multitrackLines.size() * group;
        BarSystems lines;
        lines.systems = std::move(multitrackLines);
        // The old lines are handed over in any case, but their packing number only if the stored
        // systems still match them in count and group size.
        lines.packing = sameGroups ? systemBarsPacking : 0;
        layoutMultitrackBars(lines, *score, shown, available, currentTrack, insertionBeat, insertionBar,
                             horizontalScreen, &lyricWidths, &trackBarMeasures, musicFontFamily, noteSpacing,
                             progressiveScaling, &multitrackBars);
        const size_t count = lines.systems.size();
        // Something was kept if lines at the front or at the tail survived. Otherwise the whole
        // range is expanded again.
        const bool kept = sameGroups && (lines.keptFront > 0 || lines.tailFrom < count);
        const size_t from = kept ? lines.keptFront : 0;
        const size_t to = kept ? lines.tailFrom : count;
        std::vector<std::vector<BarLayout>> made;
        made.reserve((to - from) * group);
        for (size_t line = from; line < to; ++line)
            for (size_t k = 0; k < group; ++k)
                made.push_back(lines.systems[line]);
        if (kept) {
            // The range replaced is counted in the old list, so it ends at handedTailFrom and not
            // at tailFrom. With three tracks, keptFront 2, handedTailFrom 6 and tailFrom 5, old
            // systems 6 to 17 give way to nine new ones, and the tail moves from 18 to 15.
            replaceSystems(systemBars, from * group, lines.handedTailFrom * group, made);
        } else {
            systemBars = std::move(made);
        }
        if (!kept || systemTrack.size() != systemBars.size()) {
            systemTrack.resize(systemBars.size());
            // Tracks repeat in shown order within each line, so the remainder picks the track:
            // with a group of 3, system 7 has the second shown track.
            for (size_t i = 0; i < systemTrack.size(); ++i)
                systemTrack[i] = shown[i % group];
        }
        widestSystem = lines.width;
        systemBarsPacking = lines.packing;
        systemBarsGroup = group;
        multitrackLines = std::move(lines.systems);
        if (kept) {
            // Lines are turned into systems by the group size, because the readers of reuse count
            // systems.
            reuse.keptFront = lines.keptFront * group;
            reuse.tailFrom = lines.tailFrom * group;
            reuse.handedTailFrom = lines.handedTailFrom * group;
        } else {
            // Nothing was kept, so the whole list counts as newly made.
            reuse.tailFrom = systemBars.size();
        }
    } else {
        // barMeasures holds one track at a time, so another current track starts it empty.
        if (barMeasuresTrack != currentTrack) {
            barMeasures = BarMeasureCache{};
            barMeasuresTrack = currentTrack;
        }
        const auto widths = lyricWidths.find(currentTrack);
        BarSystems lines;
        lines.systems = std::move(systemBars);
        // Systems left by a multitrack layout of several tracks repeat their lines, so they are
        // not offered for reuse here; a group of one has the same shape as a single-track list.
        lines.packing = systemBarsGroup == 1 ? systemBarsPacking : 0;
        const std::uint64_t handed = lines.packing;
        // The horizontal strip passes a width so large that it works as no limit. Without lyrics
        // on this track the width map is null.
        layoutTrackBars(lines, score->tracks[size_t(currentTrack)], horizontalScreen ? 100000000 : available,
                        showNotation, insertionBeat, insertionBar, diagramsInScore, horizontalScreen,
                        !horizontalScreen, widths == lyricWidths.end() ? nullptr : &widths->second, &barMeasures,
                        musicFontFamily, noteSpacing, progressiveScaling, false);
        systemBars = std::move(lines.systems);
        systemBarsPacking = lines.packing;
        systemBarsGroup = 1;
        // Remembers one step from the handed packing to the new one, with the bars laid out again,
        // for laidOutSince. Without two usable packing numbers and a relaid range, relay stays as
        // cleared at the top.
        if (handed != 0 && lines.packing != 0 && lines.relaidLow >= 0)
            relay = Relay{handed, lines.packing, lines.relaidLow, lines.relaidHigh};
        multitrackLines.clear();
        if (systemTrack.size() != systemBars.size() || (!systemTrack.empty() && systemTrack.front() != currentTrack))
            systemTrack.assign(systemBars.size(), currentTrack);
        widestSystem = lines.width;
        reuse.keptFront = lines.keptFront;
        reuse.tailFrom = lines.tailFrom;
        reuse.handedTailFrom = lines.handedTailFrom;
    }

    // The systems of the current track's bars: again only for the systems
    // the packing made, unless systems moved.
    const size_t bars = size_t(std::max(score->barCount, 0));
    size_t first = 0;
    size_t last = systemBars.size();
    // Entries outside the made range stay right only while the tail keeps its indices. If the tail
    // began at system 6 and now begins at 5, the systems after it have new numbers and the whole
    // map is filled again.
    if (barSystem.size() == bars && reuse.tailFrom == reuse.handedTailFrom) {
        first = reuse.keptFront;
        last = reuse.tailFrom;
    } else {
        barSystem.assign(bars, -1);
    }
    for (size_t i = first; i < last && i < systemBars.size(); ++i) {
        if (systemTrack[i] != currentTrack || systemBars[i].empty())
            continue;
        const int low = systemBars[i].front().bar;
        const int high = systemBars[i].back().bar;
        // The quick fill takes the bars between the first and the last as belonging to this
        // system. If either end falls outside the map, the bars are written one by one and those
        // out of range are skipped.
        if (low >= 0 && high >= low && size_t(high) < barSystem.size())
            std::fill(barSystem.begin() + low, barSystem.begin() + high + 1, int(i));
        else
            for (const BarLayout& layout : systemBars[i])
                if (layout.bar >= 0 && size_t(layout.bar) < barSystem.size())
                    barSystem[size_t(layout.bar)] = int(i);
    }
}

// Tells whether the bars laid out again since `packing` are known, and which they are; low and
// high of -1 with true mean none. If the last step went from 7 to 8 over bars 12 to 15, then 8
// gives true with -1, 7 gives true with 12 and 15, and 6 gives false.
bool ScorePageLayout::laidOutSince(std::uint64_t packing, int& low, int& high) const
{
    low = high = -1;
    if (packing == 0)
        return false;
    if (packing == systemBarsPacking)
        return true;
    if (packing != relay.from || relay.to != systemBarsPacking)
        return false;
    low = relay.low;
    high = relay.high;
    return true;
}

// Returns null for a track outside the score. Otherwise pending bars that are already in place are
// worked in first, and the record is built if there is none. The result is a snapshot: later
// updates copy the record while someone holds it.
std::shared_ptr<const TrackDecorations> ScorePageLayout::trackDecorations(int track)
{
    if (!score || track < 0 || size_t(track) >= score->tracks.size())
        return nullptr;
    if (pendingDecorationBars.count(track))
        updateDecorations(false);
    auto& entry = decorations[track];
    if (!entry)
        entry = std::make_shared<TrackDecorations>(
            buildTrackDecorations(score->tracks[size_t(track)], ++decorationsCounter));
    return entry;
}

// Works the bars noted by invalidateMeasure into the decorations of their tracks. With `all`, no
// bar is left waiting; without it, bars whose replacement is not in place yet stay pending.
void ScorePageLayout::updateDecorations(bool all)
{
    std::vector<int> changed;
    for (auto entry = pendingDecorationBars.begin(); entry != pendingDecorationBars.end();) {
        const int track = entry->first;
        auto& bars = entry->second;
        const auto found = decorations.find(track);
        // With no record to update, the pending list is dropped, as trackDecorations builds a
        // missing record from the whole track.
        if (found == decorations.end() || !found->second || !score || size_t(track) >= score->tracks.size()) {
            entry = pendingDecorationBars.erase(entry);
            continue;
        }
        const Track& owner = score->tracks[size_t(track)];
        // invalidateMeasure stored the address of the old bar's beats. While the bar in the score
        // still has that address, the replacement has not arrived. A null address, from a bar that
        // had no beats, does not wait.
        const auto waiting = [&](const std::pair<int, const Beat*>& bar) {
            return !all && size_t(bar.first) < owner.bars.size() && bar.second &&
                   owner.bars[size_t(bar.first)].beats.data() == bar.second;
        };
        // Leaving here when all bars wait avoids copying a shared record for nothing.
        if (std::all_of(bars.begin(), bars.end(), waiting)) {
            ++entry;
            continue;
        }
        // A record someone still holds stays as it was.
        if (found->second.use_count() > 1)
            found->second = std::make_shared<TrackDecorations>(*found->second);
        changed.clear();
        std::vector<std::pair<int, const Beat*>> still;
        for (const auto& bar : bars) {
            if (waiting(bar))
                still.push_back(bar);
            else
                updateTrackDecorations(*found->second, owner, bar.first, changed);
        }
        // Updating one bar can change others as well, so the bars reported in `changed` lose their
        // extents and are noted for the layout.
        std::vector<int>& noted = changedBars[track];
        for (int bar : changed) {
            barExtentsCache.erase(&owner.bars[size_t(bar)]);
            noted.push_back(bar);
        }
        if (still.empty()) {
            entry = pendingDecorationBars.erase(entry);
        } else {
            bars = std::move(still);
            ++entry;
        }
    }
}

// Returns the cached extents while the bar's onsets, view settings, place at the system's end and
// vibrato are the same, and computes them otherwise. The font family and the line gaps are not
// compared, so changing those calls for resetLayoutCaches. A track or bar index out of range
// throws through at().
BarExtents ScorePageLayout::barExtents(int track, int bar, const BarLayout& layout, bool lastInSystem,
                                       const TrackDecorations& decorations)
{
    const Track& owner = score->tracks.at(size_t(track));
    const Bar& compiled = owner.bars.at(size_t(bar));
    const TrackViewSettings& view = *this;
    const auto found = barExtentsCache.find(&compiled);
    if (found != barExtentsCache.end()) {
        BarExtentsEntry& entry = found->second;
        if (entry.lastInSystem == lastInSystem && entry.view == view &&
            std::equal(entry.onsetX.begin(), entry.onsetX.end(), layout.onsetX.begin(), layout.onsetX.end(),
                       [](const std::pair<int, double>& kept, const std::pair<const int, double>& laid) {
                           return kept.first == laid.first && kept.second == laid.second;
                       })) {
            // The same stamp means the same decorations, which saves working out the vibrato keys.
            if (entry.stamp == decorations.stamp)
                return entry.extents;
            // The decorations changed elsewhere in the track but not for this bar. Taking over the
            // new stamp lets the next call return at the quick test above.
            if (vibratoKeys(compiled, bar, decorations) == entry.vibratoKeys) {
                entry.stamp = decorations.stamp;
                return entry.extents;
            }
        }
    }
    // With the notation shown its stems are the drawing's: built once for
    // the extents and the drawing both.
    const std::shared_ptr<const BarNotation> notation =
        view.showNotation ? barNotation(owner, compiled, layout) : nullptr;
    BarExtentsEntry entry;
    entry.extents = computeBarExtents(owner, bar, layout, lastInSystem, decorations, view, musicFontFamily,
                                      staffLineGap, tabLineGap, notation ? &notation->stems : nullptr);
    entry.onsetX.assign(layout.onsetX.begin(), layout.onsetX.end());
    entry.vibratoKeys = vibratoKeys(compiled, bar, decorations);
    entry.stamp = decorations.stamp;
    entry.lastInSystem = lastInSystem;
    entry.view = view;
    // Copied out first because the entry is moved into the cache on the next line.
    const BarExtents result = entry.extents;
    barExtentsCache.insert_or_assign(&compiled, std::move(entry));
    return result;
}

// Marks what replacing one bar makes stale. Call it while `current` still stands in the score: its
// address is the cache key, and the address of its beats shows updateDecorations later whether the
// replacement has arrived.
void ScorePageLayout::invalidateMeasure(int track, const Bar& current, const Bar& replacement)
{
    barNotations.erase(&current);
    barExtentsCache.erase(&current);
    const int index = current.headerIndex;
    const bool ownsTrack = score && track >= 0 && size_t(track) < score->tracks.size();
    // The bar before reads this one for its extents, so its entry goes too: index 4 drops bars[3].
    // The upper bound allows an index equal to the bar count, for which index - 1 is the last bar.
    if (index > 0 && ownsTrack && size_t(index) <= score->tracks[size_t(track)].bars.size())
        barExtentsCache.erase(&score->tracks[size_t(track)].bars[size_t(index) - 1]);
    // The bar's vibrato is worked out again once it is in place; until then
    // its beats are not looked up.
    const int i = replacement.headerIndex;
    if (const auto found = decorations.find(track); found != decorations.end() && found->second) {
        // A bar the record already covers is forgotten and queued for an update. An index outside
        // it means the record no longer fits the track, so it is dropped and built anew on demand.
        if (i >= 0 && size_t(i) < found->second->carryIn.size()) {
            if (found->second.use_count() > 1)
                found->second = std::make_shared<TrackDecorations>(*found->second);
            found->second->vibrato.forgetBar(size_t(i));
            pendingDecorationBars[track].emplace_back(i, current.beats.empty() ? nullptr : current.beats.data());
        } else {
            decorations.erase(found);
            shapesValid = false;
        }
    }
    // Its extents and those of the bar before it, which read it; the bar
    // after it shows a change of triplet feel.
    std::vector<int>& noted = changedBars[track];
    // Both header indices are noted, as they may differ. When they are equal the list holds
    // duplicates: index 4 gives 3, 4, 3, 4.
    for (int bar : {index - 1, index, i - 1, i})
        if (bar >= 0)
            noted.push_back(bar);
    if (current.tripletFeel != replacement.tripletFeel)
        noted.push_back(i + 1);

    // The dirty flags are only ever raised here, so a comparison is skipped once its flag is set.
    // A mix change raises the automation flag too, without the tempo comparison.
    if (!mixDirty)
        mixDirty = barChange::mixChanged(current, replacement);
    if (mixDirty)
        automationDirty = true;
    else if (!automationDirty)
        automationDirty = barChange::beatTempoChanged(current, replacement);
    if (!timingDirty)
        timingDirty = barChange::timingChanged(current, replacement, track == 0);
    if (!lyricsDirty && score && lyricsTrack(*score) == track)
        lyricsDirty = barChange::lyricBeatsChanged(current, replacement);
    if (!chordsDirty) {
        const auto hasChord = [](const Bar& bar) {
            return std::any_of(bar.beats.begin(), bar.beats.end(), [](const Beat& b) { return !b.chord.is_null(); });
        };
        chordsDirty = hasChord(current) || hasChord(replacement);
    }

    const auto perTrack = trackBarMeasures.find(track);
    // The bounds checks cover neighbours before the first bar and after the last. barMeasures is
    // marked without asking which track it holds; for another track this merely costs a new
    // measurement.
    auto remeasure = [&](int i) {
        if (i >= 0 && size_t(i) < barMeasures.valid.size())
            barMeasures.valid[size_t(i)] = 0;
        if (perTrack != trackBarMeasures.end() && i >= 0 && size_t(i) < perTrack->second.valid.size())
            perTrack->second.valid[size_t(i)] = 0;
    };
    remeasure(i);
    // A bar's measure also reads its neighbours: the next bar's prefix this
    // bar's signatures, the previous bar's end this bar's marker and key.
    const bool signatures = current.keySignature != replacement.keySignature ||
                            current.keyMinor != replacement.keyMinor || current.numerator != replacement.numerator ||
                            current.denominator != replacement.denominator;
    // Changing bar 5 from 4/4 to 3/4 measures 4, 5 and 6 again, while a new marker title affects
    // only 4 and 5.
    if (signatures || current.hasMarker != replacement.hasMarker || current.markerTitle != replacement.markerTitle)
        remeasure(i - 1);
    if (signatures)
        remeasure(i + 1);
}

// The coarse form of invalidateMeasure, for a change to a whole track. Bar entries are erased by
// the addresses of the bars the track holds at the time of the call, and the dirty flags are all
// raised without comparing anything.
void ScorePageLayout::invalidateTrack(int track)
{
    if (barMeasuresTrack == track)
        barMeasures = BarMeasureCache{};
    trackBarMeasures.erase(track);
    decorations.erase(track);
    pendingDecorationBars.erase(track);
    placedSections.clear();
    keptFold = KeptFold{};
    if (score && track >= 0 && size_t(track) < score->tracks.size())
        for (const Bar& bar : score->tracks[size_t(track)].bars) {
            barExtentsCache.erase(&bar);
            barNotations.erase(&bar);
        }
    shapesValid = false;
    mixDirty = lyricsDirty = automationDirty = timingDirty = chordsDirty = true;
}

// Entries are found by bar address alone, so within one layout the first BarLayout given decides
// the result. The build also reads forceHorizontal, so the settings of this track must have been
// read before.
std::shared_ptr<const BarNotation> ScorePageLayout::barNotation(const Track& track, const Bar& bar,
                                                                const BarLayout& layout)
{
    const auto found = barNotations.find(&bar);
    if (found != barNotations.end())
        return found->second;
    if (barNotations.size() >= barNotationLimit)
        barNotations.clear();
    auto built = std::make_shared<const BarNotation>(
        buildBarNotation(track, bar, layout, staffLineGap, forceHorizontal));
    barNotations.emplace(&bar, built);
    return built;
}

std::vector<NoteHeadLine> ScorePageLayout::noteHeadLines(const Track& track, const Bar& bar, const Beat& beat,
                                                         double lineGap) const
{
    // The qualifier is needed: without it the name would find this member, whose parameters are
    // the same, and it would call itself.
    return zoza::noteHeadLines(track, bar, beat, lineGap);
}

NoteHeadLayout ScorePageLayout::noteHeadLayout(const Track& track, const Bar& bar, const Beat& beat, double lineGap,
                                               bool stemUp) const
{
    return zoza::noteHeadLayout(track, bar, beat, lineGap, stemUp);
}

CentredGlyph ScorePageLayout::glyph(int code)
{
    return cachedCentredGlyph(glyphCache, glyphCacheFamily, musicFontFamily, code);
}

// The reference points into glyphCache and ends when a change of music font clears it, so it
// should not be kept beyond the drawing at hand.
const CentredGlyph& ScorePageLayout::noteHeadGlyph(int character, bool harmonic, int durationValue)
{
    if (glyphCacheFamily != musicFontFamily) {
        glyphCache.clear();
        glyphCacheFamily = musicFontFamily;
    }
    // Harmonic heads share the cache with plain ones under shifted keys: character 100 is stored
    // as 100 plain, 612 as a harmonic with a duration value below 3, and 356 as any other
    // harmonic. This keeps them apart for characters below 256.
    const int key = harmonic ? character + (durationValue < 3 ? 0x200 : 0x100) : character;
    const auto found = glyphCache.find(key);
    if (found != glyphCache.end())
        return found->second;
    CentredGlyph built = harmonic ? harmonicHeadPath(musicFontFamily, char(character), durationValue)
                                  : centredGlyphPath(musicFontFamily, char(character));
    return glyphCache.emplace(key, std::move(built)).first->second;
}

// Draws one beam as a slanted bar 3 units thick, level 1 starting at the given y and further
// levels 5 units apart towards the note heads. At y 100, level 2 covers 105 to 108 with stems up
// and 92 to 95 with stems down. The painter is left without pen or brush.
void ScorePageLayout::drawBeamSegment(QPainter* painter, double x1, double y1, double x2, double y2, bool stemUp,
                                      int level) const
{
    const double offset = stemUp ? (level - 1) * 5.0 : (1 - level) * 5.0;
    const double thickness = stemUp ? 3.0 : -3.0;
    painter->setPen(Qt::NoPen);
    // A recorder of boxes takes the box of the corners, as it would from
    // the polygon.
    if (paint::DrawingRecorder* recorder = paint::DrawingRecorder::boxesOf(painter)) {
        // A negative thickness extends the box upwards and a positive one downwards, hence the min
        // and max with 0.
        const double top = std::min(y1, y2) + offset + std::min(thickness, 0.0);
        const double bottom = std::max(y1, y2) + offset + std::max(thickness, 0.0);
        recorder->addBox(painter, QRectF(QPointF(std::min(x1 - 0.425, x2 + 0.425), top),
                                         QPointF(std::max(x1 - 0.425, x2 + 0.425), bottom)));
        painter->setBrush(Qt::NoBrush);
        return;
    }
    const QPolygonF polygon({QPointF(x1 - 0.425, y1 + offset), QPointF(x2 + 0.425, y2 + offset),
                             QPointF(x2 + 0.425, y2 + offset + thickness),
                             QPointF(x1 - 0.425, y1 + offset + thickness)});
    painter->setBrush(textColor);
    painter->drawPolygon(polygon, Qt::OddEvenFill);
    painter->setBrush(Qt::NoBrush);
}

void ScorePageLayout::drawGlyph(QPainter* painter, int character, double x, double y, double pixelSize) const
{
    // The mask keeps a single UTF-16 unit, so the character has to lie below 0x10000.
    fillGlyphText(painter, musicFontFamily, QString(QChar(char16_t(character & 0xFFFF))), pixelSize, QPointF(x, y),
                  textColor);
}

} // namespace zoza
