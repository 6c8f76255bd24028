#pragma once

// Builders of fretted tracks, their measures and compiled scores for the
// music-tool tests.

#include <initializer_list>
#include <vector>

#include "compile_score.h"
#include "score/compile_fixtures.h"
#include "timeline.h"

namespace music {

using json = zoza::Json;

inline const std::vector<int> standardTuning = {64, 59, 55, 50, 45, 40};

// A note on a string at a fret, of the given NoteType (1 normal, 2 tie, 3 dead).
inline json note(int string, int fret, int type = 1)
{
    json n = fixtures::note(string, fret);
    n["type"]["value"] = type;
    return n;
}

// A beat of the given note value holding the notes: normal, or a rest without notes.
inline json beat(int value, std::vector<json> notes = {}, bool dotted = false)
{
    json b = fixtures::beat(fixtures::duration(value, dotted), notes.empty() ? 2 : 1);
    b["notes"] = json(std::move(notes));
    return b;
}

// The guitar track of a new score with the given open pitches (string 1
// first) and no measures.
inline json track(const std::vector<int>& tuning = standardTuning)
{
    json t = fixtures::document()["song"]["tracks"][0];
    t["strings"] = json::array();
    for (std::size_t i = 0; i < tuning.size(); ++i)
        t["strings"].push_back({{"$type", "ZororoString"}, {"number", int(i) + 1}, {"value", tuning[i]}});
    t["measures"] = json::array();
    return t;
}

// Appends a 4/4 measure with the beats of its two voices.
inline void addMeasure(json& track, std::vector<json> voice0, std::vector<json> voice1 = {})
{
    json m = fixtures::measure(json(std::move(voice0)), int(track["measures"].size()));
    m["voices"][1]["beats"] = json(std::move(voice1));
    track["measures"].push_back(std::move(m));
}

// Stamps beat starts as in a score of 4/4 bars from tick 960.
inline void retime(json& track)
{
    for (std::size_t i = 0; i < track["measures"].size(); ++i)
        zoza::retimeBeats(track["measures"][i], 960 + 3840 * std::int64_t(i));
}

// A score document holding the tracks, with as many 4/4 bars as the longest.
inline json document(const std::vector<json>& tracks)
{
    std::size_t bars = 1;
    for (const json& t : tracks)
        bars = std::max(bars, t["measures"].size());
    json doc = fixtures::document(int(bars), int(tracks.size()));
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        json t = tracks[i];
        while (t["measures"].size() < bars)
            addMeasure(t, {});
        doc["song"]["tracks"][i] = std::move(t);
    }
    zoza::recomputeTimeline(doc);
    return doc;
}

inline zoza::Score compile(const std::vector<json>& tracks)
{
    return zoza::compileScore(document(tracks));
}

} // namespace music
