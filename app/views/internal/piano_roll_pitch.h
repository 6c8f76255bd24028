#pragma once

// Pitch rules shared by the piano roll's canvas and gutter: which notes count,
// what they sound, and which strings can play a pitch.

#include <QtGlobal>

#include <limits>

#include "zoza_json.h"

namespace zoza {
struct Score;
struct Track;
struct Note;
} // namespace zoza

namespace zoza::pianoRollView {

// The last tick a note may reach: the score keeps ticks in an int (2^31 - 1).
inline constexpr qint64 maxTick = std::numeric_limits<int>::max();

// The object of a track in the score document, or null.
const zoza::Json* trackObject(const zoza::Score& score, int track);

// The track's "fretCount" in the score document (24 when missing), clamped to 0..99.
int fretCountOf(const zoza::Score& score, int track);

// A note counts when it has a type, a fret and a string of the track.
bool countsUnderPitchRule(const zoza::Track& track, const zoza::Note& note);

// The sounding pitch of a counting note, without any display transposition:
// the fret on a percussion track, else the open string plus the fret, never
// below the capo (the short fifth string of a five-string banjo ignores a
// capo up to fret 4).
int soundingPitch(const zoza::Track& track, const zoza::Note& note);

// The short fifth string of a five-string banjo with a capo at most 4.
bool bypassesCapo(const zoza::Track& track, int string);

// Bit s-1 set for every string s that can sound the pitch within 0..fretCount
// and at or above the capo.
quint64 stringsForPitch(const zoza::Track& track, int pitch, int fretCount);

// Whether the track can sound the pitch (any pitch 0..127 on percussion).
bool pitchPlayable(const zoza::Score* score, int track, int soundingPitch);

// A (tick, display pitch) pair of a pending selection.
inline qint64 pendingPair(qint64 tick, int pitch)
{
    return (qint64(pitch) << 32) | qint64(quint32(tick));
}

} // namespace zoza::pianoRollView
