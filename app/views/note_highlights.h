#pragma once

// The notes of the present moment as MIDI pitch sets, shared by the piano
// keyboard, the fretboard, the drum pads and the piano roll's key gutter so
// that all of them light the same pitches.

#include <functional>
#include <set>
#include <vector>

namespace zoza {
struct Track;
struct Beat;
} // namespace zoza

// Display modes of the keyboard and fretboard (the values stored under
// "Keyboard/Mode"); any other value behaves as highlightBeat.
inline constexpr int highlightBeat = 1;
inline constexpr int highlightBeatAndBar = 2;
inline constexpr int highlightBeatAndNext = 4;
inline constexpr int highlightBeatAndScale = 5;

struct PitchHighlights {
    std::set<int> beatPitches;    // the beat or beats at the tick
    std::set<int> contextPitches; // the mode's second layer (bar, next beat or scale)

    bool operator==(const PitchHighlights&) const = default;
};

// Both highlight layers of `track` at `tick`. sounding false takes the beats
// starting exactly at the tick (the cursor), true those whose span covers it
// (playback). scaleRoot and scaleIndex (into the scale library) matter in
// highlightBeatAndScale only; transposition is added to fretted pitches.
PitchHighlights highlightPitches(const zoza::Track& track, long long tick, int mode, int scaleRoot, int scaleIndex,
                                 bool sounding, int transposition);

// Visits the beats of both highlight layers of `track` at `tick`: the beats at
// the tick (context false) and, in highlightBeatAndBar and
// highlightBeatAndNext, the beats of the second layer (context true). The
// scale layer has no beats. Returns false when no bar holds the tick.
bool visitHighlightedBeats(const zoza::Track& track, long long tick, int mode, bool sounding,
                           const std::function<void(const zoza::Beat& beat, bool context)>& visit);

// Adds the sounding pitches of one beat; a beat that is not normal (empty or
// a rest) adds nothing.
void addBeatPitches(std::set<int>& into, const zoza::Track& track, const zoza::Beat& beat, int transposition);

// The sounding pitch of one note, or -1 when it sounds none (no type, no
// fret, a string outside the tuning, a pitch outside 0..127).
int notePitch(const zoza::Track& track, int string, int fret, int type, int transposition);

// One entry per scale of the library, in its order: the scale's pitch classes
// relative to its root. Built once, on first use.
const std::vector<std::vector<int>>& scalePitchClasses();
