#pragma once

// Measures, cursors and range selections for the tests of the editing
// commands' changes. Bars are 4/4 from tick 960, as music_fixtures lays them.

#include "effect_targets.h"

#include "document_access.h"
#include "music/music_fixtures.h"

#include <vector>

namespace editfx {

using json = zoza::Json;
using music::beat;
using music::note;
using zoza::editing::EditScope;

// A one-track score document: each bar given as its two voices.
using Voices = std::pair<std::vector<json>, std::vector<json>>;
inline json barsOf(const std::vector<Voices>& bars)
{
    json track = music::track();
    for (const auto& [voice0, voice1] : bars)
        music::addMeasure(track, voice0, voice1);
    return music::document({track});
}

// A one-track score document of one bar holding these beats in its first voice.
inline json measures(const std::vector<json>& voice0)
{
    return barsOf({Voices{voice0, {}}});
}

inline EditScope cursor(int bar, int voice, int beat, int string)
{
    EditScope scope;
    scope.cursor = {0, bar, voice, beat, string};
    return scope;
}

// A range selection from (anchorBar, anchorTick) to (endBar, endTick) with the
// cursor in `voice`.
inline EditScope range(int anchorBar, std::int64_t anchorTick, int endBar, std::int64_t endTick, bool wholeBars = false,
                       int voice = 0)
{
    EditScope scope = cursor(endBar, voice, 0, 1);
    scope.range.active = true;
    scope.range.wholeBars = wholeBars;
    scope.range.anchorBar = anchorBar;
    scope.range.anchorTick = anchorTick;
    scope.range.endBar = endBar;
    scope.range.endTick = endTick;
    return scope;
}

inline json& beatOf(json& document, int bar, int voice, int beatIndex)
{
    return document["song"]["tracks"][0]["measures"][bar]["voices"][voice]["beats"][beatIndex];
}

inline json& noteOf(json& document, int bar, int voice, int beatIndex, int noteIndex)
{
    return beatOf(document, bar, voice, beatIndex)["notes"][noteIndex];
}

inline json& effectOf(json& document, int bar, int voice, int beatIndex, int noteIndex)
{
    return noteOf(document, bar, voice, beatIndex, noteIndex)["effect"];
}

} // namespace editfx
