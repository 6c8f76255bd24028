#pragma once

// The pieces of the Songsterr conversion that turn one item into score
// objects: a beat's duration, a note with its effects, a bend, a measure's
// length, the beat at a position, a tempo mark, a track's instrument name and
// the fitting of text into what a GP5 file holds. None of them fails on bad
// notation: fields fall back, and what the score cannot hold is approximated
// or dropped.

#include <QString>

#include <optional>
#include <string>

#include "songsterr_fraction.h"
#include "zoza_json.h"

namespace zoza {

// The velocity of a dynamic mark ("ppp" 15 ... "fff" 127, exact and
// case-sensitive), or none for any other text.
std::optional<int> songsterrDynamicVelocity(const QString& mark);

// A Songsterr beat is a grace beat when its "graceNote" is true or a
// non-empty text.
bool isSongsterrGraceBeat(const zoza::Json& beat);

// A note that is an object with the boolean "rest" true is not a note.
bool isSongsterrRest(const zoza::Json& note);

// The length of a Songsterr beat from its note value fields ("type", "dots"
// or "dotted", "tuplet"), without its explicit "duration" pair.
Fraction songsterrNominalLength(const zoza::Json& beat);

// The score "Duration" of a Songsterr beat: its note value when a GP5 file
// can hold it directly, else the first exact notation of its length, else
// the nearest plain approximation.
zoza::Json convertSongsterrDuration(const zoza::Json& beat);

// The score "Note" of a Songsterr note of `beat`, or null when its string is
// outside the track's `stringCount` strings. On a percussion track the note's
// place among the beat's non-rest notes (`index`, from 0) is its string.
// A note without a dynamic mark of its own gets `defaultVelocity`.
zoza::Json convertSongsterrNote(const zoza::Json& note, const zoza::Json& beat, bool percussion, int index,
                                int stringCount, int defaultVelocity);

// The score "BendEffect" of a Songsterr bend, or null when it has no points.
zoza::Json convertSongsterrBend(const zoza::Json& bend);

// The length of a Songsterr measure's longest voice; grace beats take no time.
Fraction songsterrMeasureLength(const zoza::Json& measure);

// The first beat of the converted measure's first voice that starts at or
// after `position`, or its last beat when all start before it; null when the
// voice has no beats.
zoza::Json* beatAtPosition(zoza::Json& measure, const Fraction& position);

// The beat's mix-table change, made from the default objects (with a default
// wah) when the beat has none.
zoza::Json& beatMixTableChange(zoza::Json& beat);

// Sets the value of an enumeration object of the score document.
void setEnum(zoza::Json& enumerated, int value);

// Puts a tempo mark of `tempo` quarter notes per minute on a score beat,
// replacing any earlier one; a tempo outside 1..999 changes nothing.
void setBeatTempo(zoza::Json& beat, int tempo, bool visible);

// "Drums" for a percussion track, else the General MIDI name of its program
// from the assets' program list, else "Program <program + 1>".
QString songsterrInstrumentName(const zoza::Json& track);

// The text as UTF-8, limited to the characters a GP5 file holds
// (Windows-1252: typographic dashes and quotes become plain ones, other
// characters "?") and to `maxBytes` characters.
std::string fitGp5Text(const QString& text, int maxBytes);

} // namespace zoza
