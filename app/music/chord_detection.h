#pragma once

// The chord that the notes of a compiled score form at a tick or over a range
// of ticks, across every track that is not a percussion track.
//
// Note rules shared by every function here: beats with status 1 and at least
// one note count; at a tick (point mode) a beat counts while it sounds there,
// over a range when it starts inside the range (both ends included). Notes
// count when their type is not 0, their fret is 0 or more and their string is
// one of the track's; a note sounds at its string's open pitch plus the larger
// of fret and capo (the short fifth string of a five-string banjo under a capo
// of 4 or less at its fret alone); pitches above 127 are ignored.

#include <cstdint>
#include <functional>
#include <optional>

#include "chord_recognition.h"
#include "chords.h"
#include "compiled_score.h"

namespace zoza {

// The chord of the notes sounding at `from` (point mode) or of the beats
// starting in from..to (range mode): root, one of the types 0, 4, 9, 1, 5, 2,
// 6, 12, 13, 14, bass = root, sharp names; nothing when no note counts or no
// chord fits.
std::optional<zoza::chords::Definition> detectChord(const Score& score, std::int64_t from, std::int64_t to,
                                                    bool rangeMode);

// detectChord, except that at a tick the chord of the bar's beginning (or of
// the tick before the bar) is held while its root stays in the bass and no
// beat sounds the new root with its third or fifth. The entry point for the
// status bar, the live recognizer and the chord command.
std::optional<zoza::chords::Definition> chordAt(const Score& score, std::int64_t from, std::int64_t to,
                                                bool rangeMode);

// 0 (major) or 4 (minor) when the music in the whole note after `tick` gives a
// root-and-fifth chord on `root` its third; nothing otherwise.
std::optional<int> powerChordQuality(const Score& score, std::int64_t tick, int root);

// The accidental of a note as standard notation writes it under a key
// signature: positive sharp, negative flat, 0 natural.
using NoteAccidental = std::function<int(const Track& track, const Note& note, int keySignature)>;

// Whether notes of `pitchClass` are named with sharps (true) or flats: as the
// earliest such note written with an accidental in the range, else as the key
// signature of the bar of `currentTrack` holding `from` (sharps without one).
bool pitchClassSpelling(const Score& score, int currentTrack, int pitchClass, std::int64_t from,
                        std::int64_t to, bool rangeMode, const NoteAccidental& accidentalOf);

// What sounds at `tick`, as the live recognizer takes it: each sounding beat
// adds its weight (1 for one pitch, 1 + 0.45 per further pitch up to five) to
// each of its pitch classes, its suspended-fourth and supported roots, and the
// lowest pitch.
ChordObservation chordObservationAt(const Score& score, std::int64_t tick);

} // namespace zoza
