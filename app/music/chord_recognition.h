#pragma once

// Live chord recognition during playback: decaying pitch-class energies and a
// small state machine that keep the displayed chord steady through passing
// notes, arpeggios and short gaps.

#include <cstdint>

namespace zoza {

// A recognised chord: its root pitch class and ChordType code.
struct RecognizedChord {
    int root = 0;
    int type = 0;
    bool valid = false;
};

// What sounds at one tick.
struct ChordObservation {
    double weight[12] = {};       // per pitch class (C = 0); 0 = silent
    int suspendedFourthRoots = 0; // bit r: r qualifies as a suspended-fourth root
    int supportedRoots = 0;       // bit r: r sounds with its minor third, major third or fifth
    int lowestPitch = 128;        // lowest sounding MIDI pitch; 128 when none
};

struct ChordRecognizerState {
    double energy[12] = {}; // per pitch class, 0..2
    int currentRoot = 0;
    int currentType = 0;
    bool currentValid = false;
    int pendingRoot = 0;
    int pendingType = 0;
    bool pendingActive = false;
    std::int64_t lastTick = -1;
    std::int64_t lastSegment = -1;
    std::int64_t pendingSince = 0;
    std::int64_t silentSince = -1;

    // What the main window restores when playback starts and while stopped:
    // energies, flags and ticks; the chords' roots and types stay.
    void reset();
};

// The tones (bit per pitch class) by which the recognizer judges a chord of
// the given root and ChordType code.
int chordTypeMask(int root, int type);

// One step at `tick`: `segment` is the start tick of the bar that holds it, a
// change of which is a bar change; `hint` is the chord the score itself forms
// at the tick. Constant work, no allocation.
RecognizedChord recognizeChord(ChordRecognizerState& state, std::int64_t tick, const ChordObservation& input,
                               RecognizedChord hint, std::int64_t segment);

} // namespace zoza
