#pragma once

// Member names and marker texts of the Songsterr web service's replies: the
// search hits, the song metadata and the notation of a track. (The score
// document's own member names are in document_access.h.)

namespace zoza::songsterr {

#define ZOZA_SONGSTERR_KEY(name) inline constexpr char name[] = #name;

// Search replies and song metadata.
namespace key {
ZOZA_SONGSTERR_KEY(records)
ZOZA_SONGSTERR_KEY(songId)
ZOZA_SONGSTERR_KEY(id)
ZOZA_SONGSTERR_KEY(title)
ZOZA_SONGSTERR_KEY(artist)
ZOZA_SONGSTERR_KEY(tracks)
ZOZA_SONGSTERR_KEY(revisionId)
ZOZA_SONGSTERR_KEY(image)

// A track's notation.
ZOZA_SONGSTERR_KEY(instrumentId)
ZOZA_SONGSTERR_KEY(name)
ZOZA_SONGSTERR_KEY(instrument)
ZOZA_SONGSTERR_KEY(frets)
ZOZA_SONGSTERR_KEY(capo)
ZOZA_SONGSTERR_KEY(volume)
ZOZA_SONGSTERR_KEY(balance)
ZOZA_SONGSTERR_KEY(strings)
ZOZA_SONGSTERR_KEY(tuning)
ZOZA_SONGSTERR_KEY(anacrusis)
ZOZA_SONGSTERR_KEY(measures)
ZOZA_SONGSTERR_KEY(sounds)
ZOZA_SONGSTERR_KEY(automations)
ZOZA_SONGSTERR_KEY(trackAutomations)
ZOZA_SONGSTERR_KEY(trackSoundAutomations)
ZOZA_SONGSTERR_KEY(tempo) // a list in "automations", an object on a beat
ZOZA_SONGSTERR_KEY(bpm)
ZOZA_SONGSTERR_KEY(measure)
ZOZA_SONGSTERR_KEY(position)
ZOZA_SONGSTERR_KEY(visible)
ZOZA_SONGSTERR_KEY(soundId)

// Measures and voices.
ZOZA_SONGSTERR_KEY(signature)
ZOZA_SONGSTERR_KEY(marker)
ZOZA_SONGSTERR_KEY(text)
ZOZA_SONGSTERR_KEY(voices)
ZOZA_SONGSTERR_KEY(beats)

// Beats.
ZOZA_SONGSTERR_KEY(type)
ZOZA_SONGSTERR_KEY(dots)
ZOZA_SONGSTERR_KEY(dotted)
ZOZA_SONGSTERR_KEY(tuplet)
ZOZA_SONGSTERR_KEY(duration)
ZOZA_SONGSTERR_KEY(graceNote)
ZOZA_SONGSTERR_KEY(velocity)
ZOZA_SONGSTERR_KEY(notes)
ZOZA_SONGSTERR_KEY(chord)
ZOZA_SONGSTERR_KEY(vibrato)
ZOZA_SONGSTERR_KEY(wideVibrato)
ZOZA_SONGSTERR_KEY(fadeIn)
ZOZA_SONGSTERR_KEY(tapping)
ZOZA_SONGSTERR_KEY(slapping)
ZOZA_SONGSTERR_KEY(popping)
ZOZA_SONGSTERR_KEY(pickStroke)
ZOZA_SONGSTERR_KEY(tremoloBar)
ZOZA_SONGSTERR_KEY(wahwah)
ZOZA_SONGSTERR_KEY(brushStroke)
ZOZA_SONGSTERR_KEY(arpeggio)
ZOZA_SONGSTERR_KEY(direction)
ZOZA_SONGSTERR_KEY(upStroke)
ZOZA_SONGSTERR_KEY(upArpeggio)
ZOZA_SONGSTERR_KEY(downStroke)
ZOZA_SONGSTERR_KEY(downArpeggio)
ZOZA_SONGSTERR_KEY(palmMute)
ZOZA_SONGSTERR_KEY(letRing)
ZOZA_SONGSTERR_KEY(harmonic)
ZOZA_SONGSTERR_KEY(harmonicFret)
ZOZA_SONGSTERR_KEY(tremolo)

// Notes.
ZOZA_SONGSTERR_KEY(rest)
ZOZA_SONGSTERR_KEY(string)
ZOZA_SONGSTERR_KEY(fret)
ZOZA_SONGSTERR_KEY(tie)
ZOZA_SONGSTERR_KEY(dead)
ZOZA_SONGSTERR_KEY(hp)
ZOZA_SONGSTERR_KEY(staccato)
ZOZA_SONGSTERR_KEY(ghost)
ZOZA_SONGSTERR_KEY(leftHandVibrato)
ZOZA_SONGSTERR_KEY(accentuated)
ZOZA_SONGSTERR_KEY(bend)
ZOZA_SONGSTERR_KEY(trill)
ZOZA_SONGSTERR_KEY(auxiliaryFret)
ZOZA_SONGSTERR_KEY(slide)
ZOZA_SONGSTERR_KEY(rightFingering)
ZOZA_SONGSTERR_KEY(points)
ZOZA_SONGSTERR_KEY(tone)
} // namespace key

#undef ZOZA_SONGSTERR_KEY

// Marker texts of values.
namespace word {
inline constexpr char onBeat[] = "onBeat";
inline constexpr char up[] = "up";
inline constexpr char down[] = "down";
inline constexpr char open[] = "open";
inline constexpr char closed[] = "closed";
inline constexpr char natural[] = "natural";
inline constexpr char pinch[] = "pinch";
inline constexpr char semi[] = "semi";
inline constexpr char tapped[] = "tapped";
} // namespace word

// The percussion marker of "instrumentId".
inline constexpr int percussionInstrument = 1024;

} // namespace zoza::songsterr
