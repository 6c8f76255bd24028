#pragma once

// Standard notation from tablature: the written pitch, staff position and
// accidental of a note, the accidentals of key signatures, the staff place
// and head of drum notes, and a track's transposition against standard
// tuning.
//
// Staff positions count diatonic steps: 38 is the top line of the staff, 30
// the bottom line, 34 the middle line; a note is drawn at
// y = (19 - (position + clefTranspose) x 0.5) x gap below the top line.

#include "compiled_score.h"

namespace zoza {

struct SpelledNote
{
    int position = 0;       // staff position
    int alteration = 0;     // -1 flat, 0 natural, +1 sharp
    bool deadNote = false;  // the note's type is 3
    int percussionHead = 0; // percussion notes: the notation-font head character; else 0
};

// Spells a note of a track under the bar's key signature (-7..7, negative
// for flats). Percussion notes take their place and head from the drum table
// by their MIDI note (the note's fret).
SpelledNote spellPitch(const Track& track, const Note& note, int keySignature);

// +1 when the key sharpens the letter (0..6, C to B), -1 when it flattens
// it, else 0.
int keySignatureAccidental(int letter, int keySignature);

// Semitones by which the track's tuning lies below standard tuning (the
// value the layout stores as the track's notationShift); 0 for percussion
// tracks and tracks without strings.
int tuningShift(const Track& track);

} // namespace zoza
