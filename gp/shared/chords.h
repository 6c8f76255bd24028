#pragma once

// The chord model: the definition record of a chord and the Chord objects of
// the score document that carry it. Both libraries compile these functions.

#include "zoza_json.h"

#include <array>
#include <string>

namespace zoza::chords {

using json = zoza::Json;

// ChordAlteration codes: 0 unaltered, 1 lowered, 2 raised.
struct Definition
{
    int root = 0;      // pitch class, 0 = C
    int type = 0;      // ChordType code
    int extension = 0; // 0 none, 1 ninth, 2 eleventh, 3 thirteenth
    int tonality = 0;  // alteration of the highest extension tone
    int fifth = 0;
    int ninth = 0;
    int eleventh = 0;
    int bass = 0;      // pitch class of the bass note
    bool sharp = true;
    bool add = false;
    // root, third, fifth, seventh, ninth, eleventh, thirteenth
    std::array<bool, 7> omissions{};
};

json enumObject(const std::string& name, int value);
json pitchClassObject(int pitchClass, bool sharp);
json newChordObject(int stringCount);
json namedChordObject(const std::string& name, int stringCount);

Definition readDefinition(const json& chord);
void writeDefinition(json& chord, const Definition& definition);

// Semitones above the root of the seven interval slots, -1 for a tone the
// chord does not have. Omissions do not change it.
std::array<int, 7> chordIntervals(const Definition& definition);

// Recomputes "firstFret", "fingerings" and "barres" from "strings".
void fingerChord(json& chord);

} // namespace zoza::chords
