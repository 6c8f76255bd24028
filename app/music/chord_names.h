#pragma once

// Chords as text: note names of pitch classes, chord names built from a
// chord definition, and whether a Chord object carries a drawable diagram.

#include <QString>
#include <QStringList>

#include "chords.h"

namespace zoza {

// The name of ((pitchClass mod 12) + 12) mod 12 with sharps ("C#") or flats ("Db").
QString pitchClassName(int pitchClass, bool sharp);

// The quality names of the chord types 0..14: "maj", "7", "maj7", ... "5".
QStringList chordQualitySuffix();

// The chord's name: root, quality and extension, altered tones, slash bass
// and " (no5)" for an omitted fifth; for example "Cmaj", "C9", "Cmin11",
// "C7/5-", "Cmaj/E".
QString chordDisplayName(const zoza::chords::Definition& definition);

// True for a Chord object marked "newFormat" whose "strings" hold at least one
// fret of 0 or more.
bool chordHasDiagram(const zoza::Json& chord);

} // namespace zoza
