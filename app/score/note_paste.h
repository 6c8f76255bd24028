#pragma once

// Copying notes to, and pasting them from, the "notes" kind of the clipboard
// envelope: the beats of one voice of one bar with what is needed to paste them
// onto another track (drum or not, the source tuning and capo, the length of the
// copied stretch).

#include "zoza_json.h"

namespace zoza {

// The "notes" payload of the beats of measure `measure` of track `track`
// (0-based) whose start lies in [fromTick, toTick] (absolute, both inclusive),
// in every voice; empty beats are left out, rests are copied. Each copied beat's
// "start" is made relative to `fromTick`.
zoza::Json copyNotesPayload(const zoza::Json& document, int track, int measure,
                                 int sourceVoice, long long fromTick, long long toTick);

// Inserts a "notes" payload into `measure` (a Measure of `track`, starting at
// `measureStart`) before the first beat of each target voice that starts at or
// after `insertTick`. The payload's source voice lands in `targetVoice` (0 or 1)
// and the other copied voice in the other one. When the tracks' string counts
// differ or `keepPitches` is set, notes are moved to the target's strings:
// aligned at the lowest string (keeping frets), or, with `keepPitches`, to the
// free string nearest that alignment that sounds the same pitch. Returns the
// index in the target voice's "beats" at which the beats of the source voice
// were inserted, or -1 when that voice pasted nothing. Refusals are
// std::runtime_error with the message for the user; the measure is the
// caller's copy and is dropped on failure.
int pasteNotes(zoza::Json& measure, const zoza::Json& track, long long measureStart,
               int targetVoice, long long insertTick, const zoza::Json& payload,
               bool keepPitches);

// Appends rest beats totalling `ticks` to a "beats" array, greedily from the
// duration catalogue (longest first). Fails, appending nothing, with "The
// pasted rhythm contains too many beats." beyond 4096 rests and with "This
// insertion would split a beat at an unsupported rhythmic position." when the
// catalogue leaves a remainder.
void appendRestBeats(zoza::Json& beats, int ticks);

// True when any beat of any voice of any measure of the Track holds notes.
bool trackHasNotes(const zoza::Json& track);

} // namespace zoza
