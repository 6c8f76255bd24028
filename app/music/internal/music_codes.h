#pragma once

// Score-document and chord codes that the music tools share, pitch-class
// arithmetic, and the grace note and trill of a note.

#include "zoza_json.h"

namespace zoza::music {

// "BeatStatus" values.
inline constexpr int normalBeat = 1;
inline constexpr int restBeat = 2;

// "NoteType" values.
inline constexpr int normalNote = 1;
inline constexpr int tieNote = 2;
inline constexpr int deadNote = 3;

// ChordType codes the tools treat apart.
inline constexpr int majorTriad = 0;
inline constexpr int minorTriad = 4;
inline constexpr int suspendedFourth = 9;
inline constexpr int powerChord = 14;

// 0..11 for any integer, 0 = C.
inline int pitchClass(int value)
{
    return ((value % 12) + 12) % 12;
}

// The note's "effect" member `key` ("grace" or "trill") when it is an object
// whose "isDead" (default false) is not true; else null.
const zoza::Json* liveNoteEffect(const zoza::Json& note, const char* key);
zoza::Json* liveNoteEffect(zoza::Json& note, const char* key);

} // namespace zoza::music
