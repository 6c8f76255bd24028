#pragma once

// The 19 musical-direction commands: a sign ("Coda", "Segno", "Fine", ...)
// stands in a bar header's "direction", a jump ("Da Capo al Fine", ...) in
// its "fromDirection".

#include <array>

namespace zoza::mainwindow {

struct MusicalDirection
{
    const char* id;   // the action id
    const char* name; // the direction's name in the document
    bool jump;        // "fromDirection" rather than "direction"
};

inline constexpr std::array<MusicalDirection, 19> musicalDirections{{
    {"BarNotation_Coda", "Coda", false},
    {"BarNotation_DoubleCoda", "Double Coda", false},
    {"BarNotation_Segno", "Segno", false},
    {"BarNotation_SegnoSegno", "Segno Segno", false},
    {"BarNotation_Fine", "Fine", false},
    {"BarNotation_DaCapo", "Da Capo", true},
    {"BarNotation_DaCapoAlCoda", "Da Capo al Coda", true},
    {"BarNotation_DaCapoAlDoubleCoda", "Da Capo al Double Coda", true},
    {"BarNotation_DaCapoAlFine", "Da Capo al Fine", true},
    {"BarNotation_DaSegno", "Da Segno", true},
    {"BarNotation_DaSegnoSegno", "Da Segno Segno", true},
    {"BarNotation_DaSegnoAlCoda", "Da Segno al Coda", true},
    {"BarNotation_DaSegnoAlDoubleCoda", "Da Segno al Double Coda", true},
    {"BarNotation_DaSegnoSegnoAlCoda", "Da Segno Segno al Coda", true},
    {"BarNotation_DaSegnoSegnoAlDoubleCoda", "Da Segno Segno al Double Coda", true},
    {"BarNotation_DaSegnoAlFine", "Da Segno al Fine", true},
    {"BarNotation_DaSegnoSegnoAlFine", "Da Segno Segno al Fine", true},
    {"BarNotation_DaCoda", "Da Coda", true},
    {"BarNotation_DaDoubleCoda", "Da Double Coda", true},
}};

} // namespace zoza::mainwindow
