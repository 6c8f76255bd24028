/*
 * Turns measured bars into systems, lines of bars that carry an x, a width and an x for each onset
 * tick. layoutTrackBars lets refreshMeasures measure the bars marked invalid and packs them with
 * TrackPacker; layoutMultitrackBars has each shown track measured only, merges the measures bar by
 * bar and packs the merged bars by a rule of its own. Both justify systems through justifySystem
 * and reuse old ones through packSystems. Reuse depends on shared state: result and cache must
 * carry the same non-zero packing id, and the range of bars measured again tells where packing
 * restarts.
 */
#include "system_layout.h"

#include "layout_rules.h"
#include "open_account.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>

namespace zoza {

using namespace layout;

namespace {

// Handed to layoutTrackBars when a track is only measured. That call returns before packing, so no
// bar is tested against this width.
constexpr int unlimitedWidth = 100000000;

// Ids start at 1, which leaves 0 to mean that there is no packing to reuse. The counter is shared
// by the whole process, so equal ids in a result and a cache show that both come from the same
// packing.
std::uint64_t nextPackingId()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Beats of a bar that are normal and have notes: two crowded neighbours
// may be compressed further.
int noteBeatCount(const Bar& bar)
{
    int count = 0;
    for (const Beat& beat : bar.beats)
        if (isNormalBeat(beat) && !beat.notes.empty())
            ++count;
    return count;
}

// Adding one amount to each x leaves the ticks in order, so entries can be appended at the end
// without a search.
OnsetMap shiftedOnsets(const OnsetMap& onsets, double by)
{
    OnsetMap shifted;
    shifted.reserve(onsets.size());
    for (const auto& [tick, x] : onsets)
        shifted.emplace_hint(shifted.end(), tick, x + by);
    return shifted;
}

// Measured onsets count from the end of the prefix, laid out ones from the bar's left edge. With
// prefix 10, fixed width 15 and rhythmic width 80, the content runs from 10 to 90 in a bar 95
// wide; the 5 after the content and the 10 before it are never stretched. The bar's x is left for
// justifySystem to set.
BarLayout barLayoutOf(const Track& track, int b, const BarMeasure& measure)
{
    const Bar& bar = track.bars[size_t(b)];
    BarLayout layout;
    layout.bar = b;
    layout.width = measure.fixedWidth + measure.rhythmicWidth;
    layout.contentStart = measure.prefixWidth;
    layout.onsetX = shiftedOnsets(measure.onsetX, measure.prefixWidth);
    layout.contentEnd = measure.prefixWidth + measure.rhythmicWidth;
    layout.endTick = bar.start + bar.length;
    layout.dottedTuplets = measure.dottedTuplets;
    return layout;
}

// Looking at the last bar of a system is enough, because justifySystem places bars from left to
// right. Without any bars the edge is 0.
double rightEdge(const std::vector<std::vector<BarLayout>>& systems)
{
    double edge = 0;
    for (const auto& system : systems)
        if (!system.empty())
            edge = std::max(edge, system.back().x + system.back().width);
    return edge;
}

// Greedy packing of one track's measured bars.
class TrackPacker
{
public:
    TrackPacker(const Track& track, const std::vector<BarMeasure>& measures, double width, bool wrap, bool horizontal,
                double weight)
        : track(track), measures(measures), width(width), wrap(wrap), horizontal(horizontal), weight(weight)
    {
    }

    // Packs the system starting at bar s; returns the bar after it.
    int pack(int s, std::vector<BarLayout>& system)
    {
        const int n = int(track.bars.size());
        double F = measures[size_t(s)].fixedWidth;
        double R = measures[size_t(s)].rhythmicWidth;
        int end = s;
        // A Break belongs to the bar it follows, so one on bar s closes the system with that bar
        // alone. With wrap off, breaks are ignored and the system takes all the remaining bars.
        if (!(wrap && track.bars[size_t(s)].lineBreak == LineBreak::Break)) {
            for (int b = s + 1; b < n; ++b) {
                const double F2 = F + measures[size_t(b)].fixedWidth;
                const double R2 = R + measures[size_t(b)].rhythmicWidth;
                // The factor is how far note spacing may be squeezed to let one more bar in: to
                // 88%, or 78% when this bar and the one before both have at least 12 beats with
                // notes. At width 1000 with F2 = 100 and R2 = 1000, the bar fits, as 100 + 880 is
                // 980. NoBreak on the previous bar pulls this one in even when it does not fit.
                const double f = (beats(b - 1) > 11 && beats(b) > 11) ? 0.78 : 0.88;
                if (track.bars[size_t(b) - 1].lineBreak != LineBreak::NoBreak && wrap && F2 + f * R2 > width)
                    break;
                F = F2;
                R = R2;
                end = b;
                if (wrap && track.bars[size_t(b)].lineBreak == LineBreak::Break)
                    break;
            }
        }
        double scale = 1;
        if (wrap && !horizontal && R != 0) {
            // Solves F + R * scale = width, as only the rhythmic part can give way: F = 100 and R
            // = 800 at width 1000 give 1.125. The floor of 0.01 keeps the scale positive when the
            // fixed parts alone fill the line. The system with the last bar may be squeezed but
            // not stretched, so a short ending stays short.
            scale = std::max(0.01, (width - F) / R);
            if (end == n - 1)
                scale = std::min(scale, 1.0);
        }
        system.clear();
        system.reserve(size_t(end - s + 1));
        for (int b = s; b <= end; ++b)
            system.push_back(barLayoutOf(track, b, measures[size_t(b)]));
        justifySystem(system, scale, weight);
        // Bar s is always taken, even if it is wider than the line, so the result is greater than
        // s and the callers' loops advance.
        return end + 1;
    }

    // In a line packed unwrapped from bar 0: lays out bars [low, high]
    // again as pack does, and moves the bars after them along.
    void relayBars(int low, int high, std::vector<BarLayout>& line)
    {
        std::vector<BarLayout> changed;
        changed.reserve(size_t(high - low + 1));
        for (int b = low; b <= high; ++b)
            changed.push_back(barLayoutOf(track, b, measures[size_t(b)]));
        // Scale 1 keeps the natural spacing, as pack does for an unwrapped line. The x values set
        // here count from bar low, so the loop below replaces them.
        justifySystem(changed, 1, weight);
        // Relies on the line holding each bar at the index equal to its number, which the caller
        // checks before choosing this path.
        std::move(changed.begin(), changed.end(), line.begin() + low);
        double x = low > 0 ? line[size_t(low) - 1].x + line[size_t(low) - 1].width : 0;
        for (size_t b = size_t(low); b < line.size(); ++b) {
            line[b].x = x;
            x += line[b].width;
        }
    }

private:
    int beats(int b) const { return noteBeatCount(track.bars[size_t(b)]); }

    // Track and measures are held by reference and must outlive the packer. There must be one
    // measure for each bar of the track.
    const Track& track;
    const std::vector<BarMeasure>& measures;
    double width;
    bool wrap;
    bool horizontal;
    double weight;
};

// Interpolated x of a tick in one track's measure of a bar, prefix included.
double trackX(const BarMeasure& measure, int tick, long long barEnd)
{
    const auto& onsets = measure.onsetX;
    auto it = onsets.lower_bound(tick);
    if (it != onsets.end() && it->first == tick)
        return measure.prefixWidth + it->second;
    // Before the first onset, or in a bar without onsets, there is nothing to interpolate from, so
    // the tick sits where the content starts.
    if (it == onsets.begin())
        return measure.prefixWidth;
    const auto before = std::prev(it);
    // Past the last onset, the bar's end stands in for the next onset. With prefix 10 and onsets 0
    // at x 0 and 960 at x 40, tick 480 lands at 10 + 40 * 0.5 = 30. The lower limit of 1 in the
    // divisor covers an end that is not after the last onset.
    const long long t1 = it == onsets.end() ? barEnd : it->first;
    const double x1 = it == onsets.end() ? measure.rhythmicWidth : it->second;
    const double fraction =
        std::clamp(double(tick - before->first) / double(std::max(1LL, t1 - before->first)), 0.0, 1.0);
    return measure.prefixWidth + before->second + (x1 - before->second) * fraction;
}

// Room a bar keeps after its bar line for a double bar or the next bar's
// marker or key change.
double barEndExtra(const Track& track, int b)
{
    const Bar& bar = track.bars[size_t(b)];
    if (bar.hasDoubleBar)
        return 4;
    if (size_t(b) + 1 < track.bars.size()) {
        const Bar& next = track.bars[size_t(b) + 1];
        if (next.hasMarker || !next.markerTitle.empty() || next.keySignature != bar.keySignature ||
            next.keyMinor != bar.keyMinor)
            return 4;
    }
    return 0;
}

// Beats with the same start and duration, from several voices or tracks, collapse into one entry
// of the set.
void addTupletBeats(const Bar& bar, std::set<std::pair<int, int>>& tuplets)
{
    for (const Beat& beat : bar.beats)
        if (!isEmptyBeat(beat) && beat.durationTicks > 0 && isTupletBeat(beat))
            tuplets.emplace(beat.start, beat.durationTicks);
}

// Brings a track's measure cache up to date for these settings.
void refreshMeasures(BarMeasureCache& cache, const Track& track, const MeasureSettings& settings)
{
    const size_t n = track.bars.size();
    // Only these settings are compared. Edited bars and changed lyric widths are not noticed here:
    // such a bar is measured again only if its valid byte has been set to 0 beforehand.
    if (cache.noteSpacing != settings.noteSpacing || cache.progressiveScaling != settings.progressiveScaling ||
        cache.notation != settings.notation || cache.chordDiagrams != settings.chordDiagrams ||
        cache.musicFontFamily != settings.musicFontFamily) {
        cache.measures.clear();
        cache.valid.clear();
        cache.noteSpacing = settings.noteSpacing;
        cache.progressiveScaling = settings.progressiveScaling;
        cache.notation = settings.notation;
        cache.chordDiagrams = settings.chordDiagrams;
        cache.musicFontFamily = settings.musicFontFamily;
    }
    if (cache.measures.size() != n || cache.valid.size() != n) {
        cache.measures.assign(n, BarMeasure{});
        cache.valid.assign(n, 0);
        // Id 0 never matches in layoutTrackBars, so the next packing starts from nothing. This is
        // also how a changed spacing or scaling forces a new packing, since clearing the lists
        // above leads here.
        cache.packing = 0;
        cache.insertionBar = -1;
    }

    // The placeholder beat is measured into its bar: moving it changes two bars.
    const Beat* beat = settings.insertionBeat;
    const int bar = beat && settings.insertionBar >= 0 && size_t(settings.insertionBar) < n ? settings.insertionBar : -1;
    // Without a placeholder the values are all zero, so two calls without one compare equal and
    // invalidate nothing.
    const int start = bar >= 0 ? beat->start : 0;
    const int duration = bar >= 0 ? beat->durationTicks : 0;
    const int voice = bar >= 0 ? beat->voice : 0;
    if (bar != cache.insertionBar || start != cache.insertionStart || duration != cache.insertionDuration ||
        voice != cache.insertionVoice) {
        for (int b : {cache.insertionBar, bar})
            if (b >= 0 && size_t(b) < n)
                cache.valid[size_t(b)] = 0;
        cache.insertionBar = bar;
        cache.insertionStart = start;
        cache.insertionDuration = duration;
        cache.insertionVoice = voice;
    }

    // Only the invalid bars, found a block of bytes at a time.
    const char* valid = cache.valid.data();
    for (const void* next = n ? std::memchr(valid, 0, n) : nullptr; next;) {
        const size_t b = size_t(static_cast<const char*>(next) - valid);
        // The next invalid bar is looked up before this one is marked valid. The search stops at
        // n, and works because valid holds one char per bar.
        next = b + 1 < n ? std::memchr(valid + b + 1, 0, n - b - 1) : nullptr;
        // A safe point of an open that lays out its first page.
        checkOpenAccount();
        cache.measures[b] = measureBar(track, int(b), settings);
        // Marked only once the measure is stored, so a bar whose measuring is cut short by an
        // exception stays invalid and is taken up next time.
        cache.valid[b] = 1;
        // The range grows over calls until a packing has used it and resets it to -1. It spans
        // from the lowest to the highest bar, so bars 3 and 9 give 3 to 9, including the unchanged
        // ones between.
        if (cache.remeasuredLow < 0 || int(b) < cache.remeasuredLow)
            cache.remeasuredLow = int(b);
        cache.remeasuredHigh = std::max(cache.remeasuredHigh, int(b));
    }
}

// Replaces the items [from, to) of a list by `items`.
template <class T>
void replaceRange(std::vector<T>& list, size_t from, size_t to, std::vector<T>& items)
{
    // Overwrites what both ranges share, then erases or inserts only the difference. Two items for
    // the range [2, 5) replace entries 2 and 3 and erase entry 4. The items are moved from and
    // should not be read afterwards.
    const size_t common = std::min(to - from, items.size());
    std::move(items.begin(), items.begin() + std::ptrdiff_t(common), list.begin() + std::ptrdiff_t(from));
    if (to - from > common)
        list.erase(list.begin() + std::ptrdiff_t(from + common), list.begin() + std::ptrdiff_t(to));
    else
        list.insert(list.begin() + std::ptrdiff_t(to), std::make_move_iterator(items.begin() + std::ptrdiff_t(common)),
                    std::make_move_iterator(items.end()));
}

// Packs systems of bars [0, n) into result.systems with `pack(first bar,
// system, index)`, which returns the bar after the system. With `reusable`,
// result.systems and `starts` (the first bar of each) are the previous
// packing, whose systems before the one holding bar `low` are kept, and
// whose systems from a system start after bar `high` on are kept as soon as
// the new packing reaches one (low < 0: nothing changed, all kept). Records
// what was kept in result and leaves the new starts in `starts`.
template <class Pack>
void packSystems(BarSystems& result, std::vector<int>& starts, bool reusable, int low, int high, int n, Pack pack)
{
    std::vector<std::vector<BarLayout>>& systems = result.systems;
    if (!reusable) {
        systems.clear();
        starts.clear();
        for (int s = 0; s < n;) {
            std::vector<BarLayout> system;
            const int next = pack(s, system, systems.size());
            systems.push_back(std::move(system));
            starts.push_back(s);
            s = next;
        }
        result.keptFront = 0;
        result.tailFrom = systems.size();
        result.handedTailFrom = 0;
        return;
    }
    const size_t handed = systems.size();
    if (low < 0) {
        result.keptFront = result.tailFrom = result.handedTailFrom = handed;
        return;
    }
    size_t kept = 0;
    // The comparison is strict because a system's end depends on the width of the bar after it.
    // With starts 0, 4, 8 and low = 4, packing restarts at bar 0, since bar 4 may now fit on the
    // first system; with low = 5 it restarts at bar 4.
    while (kept + 1 < starts.size() && starts[kept + 1] < low)
        ++kept;
    int s = kept < starts.size() ? starts[kept] : 0;
    size_t rejoin = handed;
    std::vector<std::vector<BarLayout>> middle;
    std::vector<int> middleStarts;
    while (s < n) {
        // Past the last changed bar, packing depends only on where a system starts, so reaching an
        // old start gives the old systems again. Starts 0, 4, 8, 12 with only bar 5 changed: if
        // bar 4's system now ends before bar 9 and the next before bar 12, the system at 12 is
        // kept. The system index passed to pack may have shifted, but s is above 0 here, so
        // neither the old nor the new index is 0.
        if (s > high) {
            const auto it = std::lower_bound(starts.begin() + std::ptrdiff_t(kept), starts.end(), s);
            if (it != starts.end() && *it == s) {
                rejoin = size_t(it - starts.begin());
                break;
            }
        }
        std::vector<BarLayout> system;
        const int next = pack(s, system, kept + middle.size());
        middle.push_back(std::move(system));
        middleStarts.push_back(s);
        s = next;
    }
    const size_t added = middle.size();
    replaceRange(systems, kept, rejoin, middle);
    replaceRange(starts, kept, rejoin, middleStarts);
    result.keptFront = kept;
    result.tailFrom = rejoin < handed ? kept + added : systems.size();
    // tailFrom is the first kept tail system in the new list, handedTailFrom the same system's
    // index in the old one. A caller can map old to new by their difference.
    result.handedTailFrom = rejoin;
}

} // namespace

// Scales the content of each bar by a and leaves the parts before and after it as they are. When
// stretching, p shifts the added room from wide gaps to narrow ones, without changing the total.
// Then the bars are placed side by side from 0.
double justifySystem(std::vector<BarLayout>& system, double a, double p)
{
    // The layout functions pass up to 3, from a scaling of 300; from 1 upwards the effect here is
    // the same.
    p = std::clamp(p, 0.0, 1.0);
    auto linear = [&] {
        for (BarLayout& bar : system) {
            for (auto& entry : bar.onsetX)
                entry.second = (entry.second - bar.contentStart) * a + bar.contentStart;
            const double end = (bar.contentEnd - bar.contentStart) * a + bar.contentStart;
            // The width changes by as much as the content end, which keeps the room after the
            // content. It has to be updated before contentEnd is overwritten.
            bar.width += end - bar.contentEnd;
            bar.contentEnd = end;
        }
    };
    // Blends the gap itself with a square root that equals it at 20. For p = 1, a gap of 5 weighs
    // 10 and one of 80 weighs 40, so short gaps gain more in proportion. The gap after the last
    // onset weighs less, down to 45%, if the bar has two or more onsets.
    auto weightOf = [p](double g) { return g > 0 ? (1 - p) * g + p * std::sqrt(20 * g) : 0.0; };
    auto lastFactor = [p](const BarLayout& bar) { return bar.onsetX.size() >= 2 ? 1 - 0.55 * p : 1.0; };

    // Squeezing is linear whatever p is; the weights only share out added room.
    if (a <= 1 || p == 0) {
        linear();
    } else {
        double extra = 0, total = 0;
        for (const BarLayout& bar : system) {
            extra += (a - 1) * std::max(0.0, bar.contentEnd - bar.contentStart);
            double previous = bar.contentStart;
            for (const auto& entry : bar.onsetX) {
                total += weightOf(entry.second - previous);
                previous = entry.second;
            }
            total += weightOf(bar.contentEnd - previous) * lastFactor(bar);
        }
        // Without a gap of positive width there is nothing to share the room by, and the division
        // below would be by zero.
        if (total <= 0) {
            linear();
        } else {
            // Makes the growth of all gaps add up to extra, so the system ends as wide as with
            // linear stretching. Take one bar with p = 1, a = 1.5, content 0 to 100 and onsets at
            // 0 and 20: extra is 50, the weights are 20 and 40 * 0.45 = 18, and k is about 1.32.
            // The onset moves to about 46.3 and the content ends at 150.
            const double k = extra / total;
            for (BarLayout& bar : system) {
                double growth = 0;
                double previous = bar.contentStart;
                for (auto& entry : bar.onsetX) {
                    // Gaps must be taken between the old positions, as in the first pass; with
                    // moved ones the growth would no longer add up to extra.
                    const double original = entry.second;
                    growth += k * weightOf(original - previous);
                    previous = original;
                    entry.second = original + growth;
                }
                growth += k * weightOf(bar.contentEnd - previous) * lastFactor(bar);
                bar.contentEnd += growth;
                bar.width += growth;
            }
        }
    }
    double x = 0;
    for (BarLayout& bar : system) {
        bar.x = x;
        x += bar.width;
    }
    // Measured from the left edge of the last bar, not from the start of the system.
    return system.empty() ? 0.0 : system.back().contentEnd;
}

void layoutTrackBars(BarSystems& result, const Track& track, int width, bool notation, const Beat* insertionBeat,
                     int insertionBar, bool chordDiagrams, bool horizontal, bool wrap,
                     const std::map<int, double>* lyricWidths, BarMeasureCache* cache, const QString& musicFontFamily,
                     int noteSpacing, int progressiveScaling, bool measureOnly)
{
    const double resultWidth = std::max(80, width);
    MeasureSettings settings;
    settings.notation = notation;
    settings.insertionBeat = insertionBeat;
    settings.insertionBar = insertionBeat ? insertionBar : -1;
    settings.chordDiagrams = chordDiagrams;
    settings.lyricWidths = lyricWidths;
    settings.musicFontFamily = musicFontFamily;
    settings.noteSpacing = std::clamp(noteSpacing, 50, 200);
    settings.progressiveScaling = std::clamp(progressiveScaling, 0, 300);

    std::vector<BarMeasure> temporary;
    const std::vector<BarMeasure>* measures = &temporary;
    if (cache) {
        refreshMeasures(*cache, track, settings);
        measures = &cache->measures;
    } else {
        temporary.reserve(track.bars.size());
        for (size_t b = 0; b < track.bars.size(); ++b) {
            checkOpenAccount();
            temporary.push_back(measureBar(track, int(b), settings));
        }
    }

    result.width = resultWidth;
    // The range of bars measured again is left in the cache for the caller to read and reset.
    // Without a cache, measureOnly has no effect and the bars are packed as usual.
    if (cache && measureOnly) {
        result.systems.clear();
        result.packing = 0;
        return;
    }

    const int n = int(track.bars.size());
    TrackPacker packer(track, *measures, resultWidth, wrap, horizontal, settings.progressiveScaling / 100.0);
    // The old systems are reused only if result still holds the packing this cache made last, with
    // the same width and modes. The size test also guards the use of starts as indexes into the
    // systems.
    const bool reusable = cache && result.packing != 0 && result.packing == cache->packing &&
                          cache->packedWidth == width && cache->packedWrap == wrap &&
                          cache->packedHorizontal == horizontal && cache->systemStarts.size() == result.systems.size();
    std::vector<int> starts = reusable ? std::move(cache->systemStarts) : std::vector<int>{};
    const int low = reusable ? cache->remeasuredLow : -1;
    const int high = reusable ? cache->remeasuredHigh : n;
    // One line at natural width: its bars stand side by side unscaled, so
    // the bars measured again are laid out again in place and those after
    // them only move along.
    const bool oneLine = reusable && !wrap && low >= 0 && high < n && starts.size() == 1 && starts[0] == 0 &&
                         result.systems.size() == 1 && result.systems[0].size() == size_t(n) &&
                         (n == 0 || (result.systems[0].front().bar == 0 && result.systems[0].back().bar == n - 1));
    if (oneLine) {
        std::vector<BarLayout>& line = result.systems[0];
        packer.relayBars(low, high, line);
        // The single system counts as replaced, not kept; relaidLow and relaidHigh narrow the
        // change down to the bars whose content was laid out again.
        result.keptFront = 0;
        result.tailFrom = 1;
        result.handedTailFrom = 1;
        result.relaidLow = low;
        result.relaidHigh = high;
    } else {
        result.relaidLow = result.relaidHigh = -1;
        packSystems(result, starts, reusable, low, high, n, [&](int s, std::vector<BarLayout>& system, size_t) {
            return packer.pack(s, system);
        });
    }
    // An unwrapped line is as wide as its bars, whatever width was asked for.
    if (!wrap)
        result.width = rightEdge(result.systems);
    if (cache) {
        result.packing = nextPackingId();
        cache->packing = result.packing;
        cache->packedWidth = width;
        cache->packedWrap = wrap;
        cache->packedHorizontal = horizontal;
        cache->systemStarts = std::move(starts);
        // Reset only now, after packing has used the range; a later call then repacks just what
        // changes from here on.
        cache->remeasuredLow = -1;
        cache->remeasuredHigh = -1;
    } else {
        result.packing = 0;
    }
}

void layoutMultitrackBars(BarSystems& result, const Score& score, const std::vector<int>& shownTracks, int width,
                          int currentTrack, const Beat* insertionBeat, int insertionBar, bool horizontal,
                          const std::map<int, std::map<int, double>>* lyricWidths,
                          std::map<int, BarMeasureCache>* trackCaches, const QString& musicFontFamily, int noteSpacing,
                          int progressiveScaling, MultitrackBarCache* cache)
{
    const double resultWidth = std::max(80, width);
    const int spacing = std::clamp(noteSpacing, 50, 200);
    const int scaling = std::clamp(progressiveScaling, 0, 300);
    const double weight = scaling / 100.0;
    result.width = resultWidth;
    // Saved before the id is cleared, so that the early return below leaves a result that no later
    // call takes for a reusable packing.
    const std::uint64_t handedPacking = result.packing;
    result.packing = 0;
    result.keptFront = result.tailFrom = result.handedTailFrom = 0;

    std::vector<int> tracks;
    for (int t : shownTracks)
        if (t >= 0 && size_t(t) < score.tracks.size())
            tracks.push_back(t);
    const bool currentValid = currentTrack >= 0 && size_t(currentTrack) < score.tracks.size();
    const int barCount = currentValid ? int(score.tracks[size_t(currentTrack)].bars.size()) : 0;
    // Every track of a compiled score has the same bars.
    const bool sameBars = std::all_of(tracks.begin(), tracks.end(), [&](int t) {
        return int(score.tracks[size_t(t)].bars.size()) == barCount;
    });
    if (tracks.empty() || !currentValid || !sameBars) {
        result.systems.clear();
        return;
    }
    const Track& current = score.tracks[size_t(currentTrack)];

    std::map<int, BarMeasureCache> temporaryCaches;
    std::map<int, BarMeasureCache>& caches = trackCaches ? *trackCaches : temporaryCaches;

    // Every merged bar is made again unless the merged bars were made for
    // these tracks and settings; then only those of bars a track measured
    // again (an edit, the placeholder beat moving).
    bool all = !cache || !trackCaches || cache->tracks != tracks || int(cache->bars.size()) != barCount ||
               cache->musicFontFamily != musicFontFamily || cache->noteSpacing != spacing ||
               cache->progressiveScaling != scaling;
    int low = -1;
    int high = -1;
    for (int t : tracks) {
        BarSystems ignored;
        const std::map<int, double>* widths = nullptr;
        if (lyricWidths) {
            const auto found = lyricWidths->find(t);
            if (found != lyricWidths->end())
                widths = &found->second;
        }
        const bool own = t == currentTrack;
        BarMeasureCache& measures = caches[t];
        // Notation and chord diagrams are always on here. A cache also used with either of them
        // off would be measured in full at each switch.
        layoutTrackBars(ignored, score.tracks[size_t(t)], unlimitedWidth, true, own ? insertionBeat : nullptr,
                        own ? insertionBar : -1, true, true, false, widths, &measures, musicFontFamily, spacing, scaling,
                        true);
        // Collects one range over all tracks, since a merged bar is out of date as soon as one
        // track's measure of it has changed. The track's range is then reset here, because a
        // measure-only call leaves it standing.
        if (measures.remeasuredLow >= 0) {
            low = low < 0 ? measures.remeasuredLow : std::min(low, measures.remeasuredLow);
            high = std::max(high, measures.remeasuredHigh);
        }
        measures.remeasuredLow = measures.remeasuredHigh = -1;
    }
    if (all) {
        low = 0;
        high = barCount - 1;
    }
    if (cache) {
        cache->tracks = tracks;
        cache->musicFontFamily = musicFontFamily;
        cache->noteSpacing = spacing;
        cache->progressiveScaling = scaling;
        if (all)
            cache->bars.assign(size_t(barCount), BarLayout{});
    }
    std::vector<BarLayout> temporaryBars;
    if (!cache)
        temporaryBars.resize(size_t(barCount));
    std::vector<BarLayout>& merged = cache ? cache->bars : temporaryBars;
    const int insertion = insertionBeat && insertionBar >= 0 && insertionBar < barCount ? insertionBar : -1;

    // Merged bars: the union of the tracks' onsets, each step as wide as the
    // widest track needs.
    for (int b = std::max(low, 0); low >= 0 && b <= high; ++b) {
        const Bar& bar = current.bars[size_t(b)];
        BarLayout layout;
        layout.bar = b;
        layout.endTick = bar.start + bar.length;
        std::set<int> ticks;
        std::set<std::pair<int, int>> tuplets;
        for (int t : tracks) {
            const BarMeasure& measure = caches[t].measures[size_t(b)];
            layout.contentStart = std::max(layout.contentStart, measure.prefixWidth);
            layout.dottedTuplets.insert(layout.dottedTuplets.end(), measure.dottedTuplets.begin(),
                                        measure.dottedTuplets.end());
            for (const auto& entry : measure.onsetX)
                ticks.insert(entry.first);
            addTupletBeats(score.tracks[size_t(t)].bars[size_t(b)], tuplets);
        }
        // The placeholder is added separately, as addTupletBeats only goes through the beats
        // stored in the bar.
        if (insertion == b && insertionBeat && !isEmptyBeat(*insertionBeat) && insertionBeat->durationTicks > 0 &&
            isTupletBeat(*insertionBeat))
            tuplets.emplace(insertionBeat->start, insertionBeat->durationTicks);

        double x = layout.contentStart;
        int previous = 0;
        bool first = true;
        for (int tick : ticks) {
            if (!first) {
                // Each step is at least 12. If track A has ticks 0 and 960 at x 0 and 40, and
                // track B has 0, 480 and 960 at 0, 30 and 50, the step to 480 is the larger of 20
                // and 30, and the step to 960 is 20 for both. Tick 960 lands 50 after the content
                // start. The prefixes cancel out in the differences.
                double step = 12;
                for (int t : tracks) {
                    const Bar& own = score.tracks[size_t(t)].bars[size_t(b)];
                    const BarMeasure& measure = caches[t].measures[size_t(b)];
                    const long long end = (long long)own.start + own.length;
                    step = std::max(step, trackX(measure, tick, end) - trackX(measure, previous, end));
                }
                x += step;
            }
            layout.onsetX.emplace_hint(layout.onsetX.end(), tick, x);
            previous = tick;
            first = false;
        }
        double tail = 18;
        double extra = 0;
        for (int t : tracks) {
            const Track& track = score.tracks[size_t(t)];
            const Bar& own = track.bars[size_t(b)];
            const BarMeasure& measure = caches[t].measures[size_t(b)];
            const double e = barEndExtra(track, b);
            const double lastX = ticks.empty() ? measure.prefixWidth
                                                : trackX(measure, previous, (long long)own.start + own.length);
            // The room for a double bar or the next bar's marker is taken out of each track's tail
            // and added once, at its largest, after the content. A track 120 wide whose last onset
            // is at 90, with 4 of such room, needs a tail of 26.
            tail = std::max(tail, measure.fixedWidth + measure.rhythmicWidth - lastX - e);
            extra = std::max(extra, e);
        }
        layout.contentEnd = x + tail;
        equalizeTupletSpacing(layout.onsetX, layout.contentEnd, tuplets);
        // Computed last, from contentEnd as it stands after the tuplets have been evened out.
        layout.width = layout.contentEnd + extra;
        merged[size_t(b)] = std::move(layout);
    }

    // Packing on the merged widths; breaks come from the current track.
    // Systems that no changed bar can reach are kept from the last packing.
    const bool wrap = !horizontal;
    auto fixedOf = [&](int b) {
        const BarLayout& l = merged[size_t(b)];
        return l.contentStart + l.width - l.contentEnd;
    };
    auto pack = [&](int s, std::vector<BarLayout>& system, size_t index) {
        double F = fixedOf(s);
        double W = merged[size_t(s)].width;
        int end = s;
        if (!(wrap && current.bars[size_t(s)].lineBreak == LineBreak::Break)) {
            for (int b = s + 1; b < barCount; ++b) {
                const double F2 = F + fixedOf(b);
                const double W2 = W + merged[size_t(b)].width;
                // As in TrackPacker, but with one limit of 92% for all bars. The indent added
                // below is not counted, so a later system can end up squeezed a little more: F =
                // 100 and W = 1078 pass at width 1000, and with the indent the scale is 878 / 978,
                // about 0.90.
                if (wrap && current.bars[size_t(b) - 1].lineBreak != LineBreak::NoBreak &&
                    F2 + 0.92 * (W2 - F2) > resultWidth)
                    break;
                F = F2;
                W = W2;
                end = b;
                if (wrap && current.bars[size_t(b)].lineBreak == LineBreak::Break)
                    break;
            }
        }
        // Copied, not moved: the merged bars must keep their natural widths for later packings,
        // while the indent and the justification change only the copy.
        system.assign(merged.begin() + s, merged.begin() + end + 1);
        // Systems after the first begin 22 further in. The indent goes into the fixed part of the
        // first bar, so it is not scaled; F and W grow together and leave W - F as it was.
        if (index > 0) {
            F += 22;
            W += 22;
            BarLayout& head = system.front();
            head.contentStart += 22;
            head.width += 22;
            head.contentEnd += 22;
            for (auto& entry : head.onsetX)
                entry.second += 22;
        }
        double scale = 1;
        // F equal to W means there is no content to scale, and the division would be by zero.
        if (!horizontal && F < W) {
            scale = std::max(0.01, (resultWidth - F) / (W - F));
            if (end == barCount - 1)
                scale = std::min(scale, 1.0);
        }
        justifySystem(system, scale, weight);
        return end + 1;
    };
    // With all set, low and high cover every bar, so keeping old systems would gain nothing.
    // packedTrack is compared because the line breaks come from the current track.
    const bool reusable = cache && !all && handedPacking != 0 && handedPacking == cache->packing &&
                          cache->packedWidth == width && cache->packedHorizontal == horizontal &&
                          cache->packedTrack == currentTrack && cache->systemStarts.size() == result.systems.size();
    std::vector<int> starts = reusable ? std::move(cache->systemStarts) : std::vector<int>{};
    packSystems(result, starts, reusable, low, high, barCount, pack);
    if (horizontal)
        result.width = rightEdge(result.systems);
    if (cache) {
        result.packing = nextPackingId();
        cache->packing = result.packing;
        cache->packedWidth = width;
        cache->packedHorizontal = horizontal;
        cache->packedTrack = currentTrack;
        cache->systemStarts = std::move(starts);
    }
}

} // namespace zoza
