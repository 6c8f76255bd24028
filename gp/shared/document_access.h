#pragma once

// The score document's member names in one place, and how code reads them.
//
// Member names. Every typed object of the song tree has a namespace here
// named after its "$type" (lowerCamelCase: "MeasureHeader" is
// doc::measureHeader, "TrackRSE" doc::trackRse) holding one constant per member
// of its default object, spelled as the member: doc::note::velocity is
// "velocity". doc::document holds the top level, doc::color the "Color"
// objects (which have no default object) and doc::enumeration the members of
// an enumerated value. Members a document may carry beyond its default object
// ("sourceSha256", the "_" and "$" markers) are constants too, listed as
// optional. Write new code with these constants, never with a hand-typed
// string:
//     const json& beats = voice.at(doc::voice::beats);
//     const int fret = valueFret(note, 0);            // a field reader
//     note[doc::note::velocity] = 95;
// A test checks that every constant names a member of its default object (or
// is listed as optional) and that every member name the libraries use in
// their source is one of these.
//
// Reading a member: one conversion policy, the JSON library's, through the
// field readers of field_readers.h and the library's own accessors:
// - Strict: object.at(key) fails on a missing member (out_of_range 403) or a
//   value that is not an object (type_error 304); convert with get<T>(), which
//   fails with type_error 302 on the wrong kind ("type must be number, but is
//   string"). Use it where the member is always there after compilation.
// - With a default: the value readers (valueFret, valueString, ...) or
//   object.value(key, fallback): the default when the member is absent; a
//   member present but null still goes to the conversion and fails there.
// - Enumerated values: enumValue(e) strictly, enumValueOr(e, fallback) when
//   anything unexpected should give the fallback.
// - Integers convert by the library's rules: an integer keeps its low 32
//   bits, a floating-point number is truncated toward zero, a boolean gives 0
//   or 1. Values are bounded only where a document is compiled or saved.
//
// Changing a member: only on a document (or part) the caller owns, and never
// while holding a reference into the same object across an insertion: see
// zoza_json.h.

#include <span>

#include "field_readers.h"
#include "zoza_json.h"

// Members of each kind, as X(name) for a member spelled as its constant.

#define ZOZA_DOC_DOCUMENT(X) \
    X(schema) X(schemaVersion) X(sourceVersion) X(song)

#define ZOZA_DOC_SONG(X) \
    X(versionTuple) X(clipboard) X(title) X(subtitle) X(artist) X(album) X(words) X(music) X(copyright) \
    X(tab) X(instructions) X(notice) X(lyrics) X(pageSetup) X(tempoName) X(tempo) X(hideTempo) X(key) \
    X(measureHeaders) X(tracks) X(masterEffect)

#define ZOZA_DOC_TRACK(X) \
    X(number) X(fretCount) X(offset) X(isPercussionTrack) X(is12StringedZororoTrack) X(isBanjoTrack) \
    X(isVisible) X(isSolo) X(isMute) X(indicateTuning) X(name) X(measures) X(strings) X(port) X(channel) \
    X(color) X(settings) X(useRSE) X(rse) X(clefTranspose) X(clefTransposeSecondary)

#define ZOZA_DOC_MEASURE(X) \
    X(voices) X(lineBreak) X(headerIndex)

#define ZOZA_DOC_VOICE(X) \
    X(beats) X(direction)

#define ZOZA_DOC_BEAT(X) \
    X(notes) X(duration) X(text) X(start) X(effect) X(octave) X(display) X(status)

#define ZOZA_DOC_NOTE(X) \
    X(value) X(velocity) X(string) X(effect) X(durationPercent) X(swapAccidentals) X(type)

#define ZOZA_DOC_CHORD(X) \
    X(length) X(sharp) X(root) X(type) X(extension) X(bass) X(tonality) X(add) X(name) X(fifth) X(ninth) \
    X(eleventh) X(firstFret) X(strings) X(barres) X(omissions) X(fingerings) X(show) X(newFormat)

#define ZOZA_DOC_PITCH_CLASS(X) \
    X(just) X(accidental) X(value) X(intonation)

#define ZOZA_DOC_MIX_TABLE_ITEM(X) \
    X(value) X(duration) X(allTracks)

#define ZOZA_DOC_BEND_POINT(X) \
    X(position) X(value) X(vibrato)

#define ZOZA_DOC_BARRE(X) \
    X(fret) X(start) X(end)

#define ZOZA_DOC_ZORORO_STRING(X) \
    X(number) X(value)

#define ZOZA_DOC_DIRECTION_SIGN(X) \
    X(name)

#define ZOZA_DOC_POINT(X) \
    X(x) X(y)

#define ZOZA_DOC_PADDING(X) \
    X(right) X(top) X(left) X(bottom)

#define ZOZA_DOC_REPEAT_GROUP(X) \
    X(measureHeaders) X(closings) X(openings) X(isClosed)

#define ZOZA_DOC_CLIPBOARD(X) \
    X(startMeasure) X(stopMeasure) X(startTrack) X(stopTrack) X(startBeat) X(stopBeat) X(subBarCopy)

#define ZOZA_DOC_LYRIC_LINE(X) \
    X(startingMeasure) X(lyrics)

#define ZOZA_DOC_LYRICS(X) \
    X(trackChoice) X(lines)

#define ZOZA_DOC_PAGE_SETUP(X) \
    X(pageSize) X(pageMargin) X(scoreSizeProportion) X(headerAndFooter) X(title) X(subtitle) X(artist) \
    X(album) X(words) X(music) X(wordsAndMusic) X(copyright) X(pageNumber)

#define ZOZA_DOC_RSE_EQUALIZER(X) \
    X(knobs) X(gain)

#define ZOZA_DOC_RSE_MASTER_EFFECT(X) \
    X(volume) X(reverb) X(equalizer)

#define ZOZA_DOC_MIDI_CHANNEL(X) \
    X(channel) X(effectChannel) X(instrument) X(volume) X(balance) X(chorus) X(reverb) X(phaser) X(tremolo) \
    X(bank)

#define ZOZA_DOC_TUPLET(X) \
    X(enters) X(times)

#define ZOZA_DOC_DURATION(X) \
    X(value) X(isDotted) X(tuplet)

#define ZOZA_DOC_TIME_SIGNATURE(X) \
    X(numerator) X(denominator) X(beams)

#define ZOZA_DOC_MEASURE_HEADER(X) \
    X(number) X(start) X(hasDoubleBar) X(keySignature) X(timeSignature) X(marker) X(isRepeatOpen) \
    X(repeatAlternative) X(repeatClose) X(tripletFeel) X(direction) X(fromDirection)

#define ZOZA_DOC_MARKER(X) \
    X(title) X(color)

#define ZOZA_DOC_TRACK_SETTINGS(X) \
    X(tablature) X(notation) X(diagramsAreBelow) X(showRhythm) X(forceHorizontal) X(forceChannels) \
    X(diagramList) X(diagramsInScore) X(autoLetRing) X(autoBrush) X(extendRhythmic)

#define ZOZA_DOC_RSE_INSTRUMENT(X) \
    X(instrument) X(unknown) X(soundBank) X(effectNumber) X(effectCategory) X(effect)

#define ZOZA_DOC_TRACK_RSE(X) \
    X(instrument) X(equalizer) X(humanize) X(autoAccentuation)

#define ZOZA_DOC_BEAT_STROKE(X) \
    X(direction) X(value)

#define ZOZA_DOC_BEAT_EFFECT(X) \
    X(stroke) X(hasRasgueado) X(pickStroke) X(chord) X(fadeIn) X(tremoloBar) X(mixTableChange) X(slapEffect) \
    X(vibrato)

#define ZOZA_DOC_BEAT_DISPLAY(X) \
    X(breakBeam) X(forceBeam) X(beamDirection) X(tupletBracket) X(breakSecondary) X(breakSecondaryTuplet) \
    X(forceBracket)

#define ZOZA_DOC_NATURAL_HARMONIC(X) \
    X(type)

#define ZOZA_DOC_ARTIFICIAL_HARMONIC(X) \
    X(type) X(pitch) X(octave)

#define ZOZA_DOC_TAPPED_HARMONIC(X) \
    X(type) X(fret)

#define ZOZA_DOC_PINCH_HARMONIC(X) \
    X(type)

#define ZOZA_DOC_SEMI_HARMONIC(X) \
    X(type)

#define ZOZA_DOC_GRACE_EFFECT(X) \
    X(duration) X(fret) X(isDead) X(isOnBeat) X(transition) X(velocity)

#define ZOZA_DOC_TRILL_EFFECT(X) \
    X(fret) X(duration)

#define ZOZA_DOC_TREMOLO_PICKING_EFFECT(X) \
    X(duration)

#define ZOZA_DOC_NOTE_EFFECT(X) \
    X(accentuatedNote) X(bend) X(ghostNote) X(grace) X(hammer) X(harmonic) X(heavyAccentuatedNote) \
    X(leftHandFinger) X(letRing) X(palmMute) X(rightHandFinger) X(slides) X(staccato) X(tremoloPicking) \
    X(trill) X(vibrato)

#define ZOZA_DOC_WAH_EFFECT(X) \
    X(value) X(display)

#define ZOZA_DOC_MIX_TABLE_CHANGE(X) \
    X(instrument) X(rse) X(volume) X(balance) X(chorus) X(reverb) X(phaser) X(tremolo) X(tempoName) X(tempo) \
    X(hideTempo) X(wah) X(useRSE)

#define ZOZA_DOC_BEND_EFFECT(X) \
    X(type) X(value) X(points)

#define ZOZA_DOC_COLOR(X) \
    X(r) X(g) X(b)

// Optional members, as X(constant, "spelling").

#define ZOZA_DOC_DOCUMENT_OPTIONAL(X) \
    X(sourceSha256, "sourceSha256") X(importNotices, "importNotices") X(localMeasures, "_localMeasures")

#define ZOZA_DOC_NOTE_OPTIONAL(X) \
    X(retuningDelete, "$retuningDelete") X(pianoRollPlacement, "_pianoRollPlacement") X(drop, "_drop")

#define ZOZA_DOC_MIX_TABLE_CHANGE_OPTIONAL(X) \
    X(gpifOffset, "_gpifOffset") X(restore, "_restore")

// Every kind as K(TypeName, namespace, MEMBERS).
#define ZOZA_DOC_KINDS(K) \
    K(Document, document, ZOZA_DOC_DOCUMENT) K(Song, song, ZOZA_DOC_SONG) K(Track, track, ZOZA_DOC_TRACK) \
    K(Measure, measure, ZOZA_DOC_MEASURE) K(Voice, voice, ZOZA_DOC_VOICE) K(Beat, beat, ZOZA_DOC_BEAT) \
    K(Note, note, ZOZA_DOC_NOTE) K(Chord, chord, ZOZA_DOC_CHORD) \
    K(PitchClass, pitchClass, ZOZA_DOC_PITCH_CLASS) K(MixTableItem, mixTableItem, ZOZA_DOC_MIX_TABLE_ITEM) \
    K(BendPoint, bendPoint, ZOZA_DOC_BEND_POINT) K(Barre, barre, ZOZA_DOC_BARRE) \
    K(ZororoString, zororoString, ZOZA_DOC_ZORORO_STRING) \
    K(DirectionSign, directionSign, ZOZA_DOC_DIRECTION_SIGN) K(Point, point, ZOZA_DOC_POINT) \
    K(Padding, padding, ZOZA_DOC_PADDING) K(RepeatGroup, repeatGroup, ZOZA_DOC_REPEAT_GROUP) \
    K(Clipboard, clipboard, ZOZA_DOC_CLIPBOARD) K(LyricLine, lyricLine, ZOZA_DOC_LYRIC_LINE) \
    K(Lyrics, lyrics, ZOZA_DOC_LYRICS) K(PageSetup, pageSetup, ZOZA_DOC_PAGE_SETUP) \
    K(RSEEqualizer, rseEqualizer, ZOZA_DOC_RSE_EQUALIZER) \
    K(RSEMasterEffect, rseMasterEffect, ZOZA_DOC_RSE_MASTER_EFFECT) \
    K(MidiChannel, midiChannel, ZOZA_DOC_MIDI_CHANNEL) K(Tuplet, tuplet, ZOZA_DOC_TUPLET) \
    K(Duration, duration, ZOZA_DOC_DURATION) K(TimeSignature, timeSignature, ZOZA_DOC_TIME_SIGNATURE) \
    K(MeasureHeader, measureHeader, ZOZA_DOC_MEASURE_HEADER) K(Marker, marker, ZOZA_DOC_MARKER) \
    K(TrackSettings, trackSettings, ZOZA_DOC_TRACK_SETTINGS) \
    K(RSEInstrument, rseInstrument, ZOZA_DOC_RSE_INSTRUMENT) K(TrackRSE, trackRse, ZOZA_DOC_TRACK_RSE) \
    K(BeatStroke, beatStroke, ZOZA_DOC_BEAT_STROKE) K(BeatEffect, beatEffect, ZOZA_DOC_BEAT_EFFECT) \
    K(BeatDisplay, beatDisplay, ZOZA_DOC_BEAT_DISPLAY) \
    K(NaturalHarmonic, naturalHarmonic, ZOZA_DOC_NATURAL_HARMONIC) \
    K(ArtificialHarmonic, artificialHarmonic, ZOZA_DOC_ARTIFICIAL_HARMONIC) \
    K(TappedHarmonic, tappedHarmonic, ZOZA_DOC_TAPPED_HARMONIC) \
    K(PinchHarmonic, pinchHarmonic, ZOZA_DOC_PINCH_HARMONIC) \
    K(SemiHarmonic, semiHarmonic, ZOZA_DOC_SEMI_HARMONIC) K(GraceEffect, graceEffect, ZOZA_DOC_GRACE_EFFECT) \
    K(TrillEffect, trillEffect, ZOZA_DOC_TRILL_EFFECT) \
    K(TremoloPickingEffect, tremoloPickingEffect, ZOZA_DOC_TREMOLO_PICKING_EFFECT) \
    K(NoteEffect, noteEffect, ZOZA_DOC_NOTE_EFFECT) K(WahEffect, wahEffect, ZOZA_DOC_WAH_EFFECT) \
    K(MixTableChange, mixTableChange, ZOZA_DOC_MIX_TABLE_CHANGE) \
    K(BendEffect, bendEffect, ZOZA_DOC_BEND_EFFECT) K(Color, color, ZOZA_DOC_COLOR)

namespace zoza::doc {

// "$type" of every typed object.
inline constexpr const char typeTag[] = "$type";

#define ZOZA_DOC_MEMBER(name) inline constexpr const char name[] = #name;
#define ZOZA_DOC_SPELLED(name, spelling) inline constexpr const char name[] = spelling;
#define ZOZA_DOC_NAMESPACE(Type, space, MEMBERS) \
    namespace space {                              \
    MEMBERS(ZOZA_DOC_MEMBER)                       \
    }
ZOZA_DOC_KINDS(ZOZA_DOC_NAMESPACE)
#undef ZOZA_DOC_NAMESPACE

namespace document {
ZOZA_DOC_DOCUMENT_OPTIONAL(ZOZA_DOC_SPELLED)
}
namespace note {
ZOZA_DOC_NOTE_OPTIONAL(ZOZA_DOC_SPELLED)
}
namespace mixTableChange {
ZOZA_DOC_MIX_TABLE_CHANGE_OPTIONAL(ZOZA_DOC_SPELLED)
}

// An enumerated value {"$enum": name, "value": n}.
namespace enumeration {
inline constexpr const char name[] = "$enum";
inline constexpr const char value[] = "value";
} // namespace enumeration

#undef ZOZA_DOC_MEMBER
#undef ZOZA_DOC_SPELLED

// Other JSON shapes of the score model that code builds beside documents.
namespace clipboardEnvelope {
inline constexpr const char schema[] = "schema";
inline constexpr const char version[] = "version";
inline constexpr const char kind[] = "kind";
inline constexpr const char payload[] = "payload";
} // namespace clipboardEnvelope
namespace notesPayload {
inline constexpr const char voices[] = "voices";
inline constexpr const char sourceVoice[] = "sourceVoice";
inline constexpr const char percussion[] = "percussion";
inline constexpr const char length[] = "length";
inline constexpr const char sourceStrings[] = "sourceStrings";
inline constexpr const char sourceCapo[] = "sourceCapo";
} // namespace notesPayload
namespace barsPayload {
inline constexpr const char allTracks[] = "allTracks";
inline constexpr const char headers[] = "headers";
inline constexpr const char measures[] = "measures";
} // namespace barsPayload
namespace patchOperation {
inline constexpr const char op[] = "op";
inline constexpr const char path[] = "path";
inline constexpr const char value[] = "value";
} // namespace patchOperation
namespace tuningPreset {
inline constexpr const char name[] = "name";
inline constexpr const char values[] = "values";
inline constexpr const char instrument[] = "instrument";
inline constexpr const char banjo[] = "banjo";
inline constexpr const char scoreLabel[] = "scoreLabel"; // entries of the user tuning library
inline constexpr const char simulate12[] = "simulate12"; // entries of the user tuning library
} // namespace tuningPreset

// One member name of one kind ("Note", "velocity"). Kinds without a default
// object: "Document" (the top level), "Color", "Enumeration"; and the shapes
// beside documents: "ClipboardEnvelope", "NotesPayload", "BarsPayload", "PatchOperation",
// "TuningPreset".
struct MemberName {
    const char* kind;
    const char* name;
};

// The members of every kind listed above, in that order.
std::span<const MemberName> documentMembers();
// The members a document may carry that their kind's default object lacks.
std::span<const MemberName> optionalMembers();
// The members of the shapes beside documents.
std::span<const MemberName> otherShapeMembers();

} // namespace zoza::doc
