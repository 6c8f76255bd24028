/*
 * Decides which beats a range selection covers and builds sparse documents that carry only some
 * measures of one track. In those documents null elements fill the places of earlier tracks and of
 * measures left out, so track and bar indexes mean the same as in the full score. Code that walks
 * such a document has to skip the nulls, as forEachSelectedBeat does for bars.
 */
#include "editing_targets.h"

#include "document_access.h"

#include <algorithm>
#include <utility>

namespace zoza::editing {

namespace doc = zoza::doc;
using json = zoza::Json;

int RangeSelection::lowerBar() const
{
    return std::min(anchorBar, endBar);
}

int RangeSelection::upperBar() const
{
    return std::max(anchorBar, endBar);
}

bool RangeSelection::isSelected(int bar, long long tick) const
{
    if (!active)
        return false;
    int firstBar = anchorBar;
    long long firstTick = anchorTick;
    int lastBar = endBar;
    long long lastTick = endTick;
    // Bar and tick are swapped together so that each end stays a pair. An anchor at bar 5, tick
    // 100 with an end at bar 3, tick 50 becomes 3/50 to 5/100: bar 4 is then selected at any tick,
    // bar 3 from tick 50, and bar 5 up to and including tick 100.
    if (lastBar < firstBar || (lastBar == firstBar && lastTick < firstTick)) {
        std::swap(firstBar, lastBar);
        std::swap(firstTick, lastTick);
    }
    if (bar < firstBar || bar > lastBar)
        return false;
    if (wholeBars)
        return true;
    return (bar > firstBar || tick >= firstTick) && (bar < lastBar || tick <= lastTick);
}

void forEachSelectedBeat(json& document, int track, const RangeSelection& selection, int cursorVoice,
                         const std::function<void(int bar, int voice, json& beat)>& visit)
{
    json& tracks = document.at(doc::document::song).at(doc::song::tracks);
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    json& measures = tracks[size_t(track)].at(doc::track::measures);
    for (int bar = selection.lowerBar(); bar <= selection.upperBar(); ++bar) {
        if (bar < 0 || size_t(bar) >= measures.size() || !measures[size_t(bar)].is_object())
            continue;
        json& voices = measures[size_t(bar)].at(doc::measure::voices);
        for (int voice = 0; voice < 2; ++voice) {
            if ((!selection.wholeBars && voice != cursorVoice) || size_t(voice) >= voices.size())
                continue;
            json& beats = voices[size_t(voice)][doc::voice::beats];
            if (!beats.is_array())
                continue;
            for (json& beat : beats) {
                if (selection.isSelected(bar, valueStart(beat, 0)))
                    visit(bar, voice, beat);
            }
        }
    }
}

json measureLocalDocument(const json& document, int track, int firstBar, int lastBar)
{
    const json& source = document.at(doc::document::song).at(doc::song::tracks).at(size_t(track));
    json trackCopy = json::object();
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (it.key() != doc::track::measures)
            trackCopy[it.key()] = it.value();
    }
    json measures = json::array();
    const json& sourceMeasures = source.at(doc::track::measures);
    // Stops at the document's last bar even if lastBar lies beyond it. Bars 2 to 3 give null,
    // null, measure 2, measure 3.
    for (int bar = 0; bar <= lastBar && size_t(bar) < sourceMeasures.size(); ++bar)
        measures.push_back(bar >= firstBar ? sourceMeasures[size_t(bar)] : json());
    trackCopy[doc::track::measures] = std::move(measures);
    json tracks = json::array();
    for (int t = 0; t < track; ++t)
        tracks.push_back(json());
    tracks.push_back(std::move(trackCopy));
    json local = json::object();
    local[doc::document::localMeasures] = true;
    local[doc::document::song][doc::song::tracks] = std::move(tracks);
    return local;
}

json localMeasuresDocument(int track, std::map<int, json> measures)
{
    json list = json::array();
    // The list only grows, so this depends on the map's ascending keys: measures at 1 and 3 give
    // null, measure, null, measure. Bar indexes must not be negative, because the conversion to
    // size_t would turn them into huge lengths.
    for (auto& [bar, measure] : measures) {
        while (list.size() < size_t(bar))
            list.push_back(json());
        list.push_back(std::move(measure));
    }
    json tracks = json::array();
    for (int t = 0; t < track; ++t)
        tracks.push_back(json());
    json trackObject = json::object();
    trackObject[doc::track::measures] = std::move(list);
    tracks.push_back(std::move(trackObject));
    json local = json::object();
    local[doc::document::localMeasures] = true;
    local[doc::document::song][doc::song::tracks] = std::move(tracks);
    return local;
}

json changedMeasuresDocument(const json& document, int track, const json& editedTrack)
{
    const json& current =
        document.at(doc::document::song).at(doc::song::tracks).at(size_t(track)).at(doc::track::measures);
    const json& edited = editedTrack.at(doc::track::measures);
    std::map<int, json> changed;
    // Only bars present in both tracks are compared; measures added or removed at the end are not
    // reported.
    for (size_t bar = 0; bar < current.size() && bar < edited.size(); ++bar) {
        if (edited[bar] != current[bar])
            changed.emplace(int(bar), edited[bar]);
    }
    json local = localMeasuresDocument(track, std::move(changed));
    json& measures = local[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures];
    // Pads the list to the document's bar count: with four bars and only bar 1 changed, it grows
    // from two elements to four. With no change at all, every element is null.
    while (measures.size() < current.size())
        measures.push_back(json());
    return local;
}

} // namespace zoza::editing
