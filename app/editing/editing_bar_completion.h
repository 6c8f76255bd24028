#pragma once

// Whole-document edits of the tools and track menus: completing bars with
// rests, and removing or moving a track.

#include "score_changes.h"
#include "zoza_json.h"

#include <QString>

#include <vector>

namespace zoza::editing {

using json = zoza::Json;

// What the "Complete Bars with Rests" dialog chose.
struct BarCompletion
{
    std::vector<int> tracks; // in track order
    int firstBar = 0;        // 0-based, both ends included
    int lastBar = 0;
    int voiceScope = 0;      // 0 both voices, 1 the first, 2 the second
};

// The step in ticks on which the rests of a bar are laid: a dotted quarter in
// compound time (x/8 with a numerator divisible by 3), else a quarter.
int restGrid(const json& header);

// Appends rests to every chosen voice whose beats do not fill its bar: first
// up to the next grid line, then one grid step at a time up to the bar's end;
// a first voice without any beat of its own is filled from the bar's start in
// one step. An empty second voice stays empty. The voice's empty beats are
// removed first and its beats laid out again from the bar's start. A voice
// that fills its bar is left as it is. Fails with std::runtime_error when a
// gap cannot be filled with rests a GP5 file can hold; `document` is then
// partly changed (callers work on a copy).
void completeBarsWithRests(json& document, const BarCompletion& completion);
// The same on the measures of a draft.
void completeBarsWithRests(ScoreDraft& draft, const BarCompletion& completion);

// "Track_Remove", "Track_MoveUp", "Track_MoveDown" on track `track`: removes
// it (not the only track) or swaps it with its upper or lower neighbour,
// keeps the lyrics on their track (a removed lyrics track leaves the lyrics
// without a track) and numbers the tracks from 1 again. Returns the new
// cursor track, or -1 when nothing changed.
int applyTrackListCommand(json& document, int track, const QString& id);
// The same as a change of the track list, for the history: `document` stays
// as it is; `change` is set only when something changes.
int trackListCommand(const json& document, int track, const QString& id, TrackListChange& change);

} // namespace zoza::editing
