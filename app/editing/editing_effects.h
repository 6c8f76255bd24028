#pragma once

// The changes of the effect, slide and dynamic commands of the score view, as
// functions of a document (usually the measure-local edit document of the
// cursor track) and the cursor with its range selection. Each changes the
// document in place; the window commits the result.
//
// The toggles decide once for all their targets (set-or-clear): the effect is
// switched on for every target unless every target already has it, in which
// case it is switched off for every target.

#include "effect_targets.h"

#include <QString>

namespace zoza::editing {

// ---------------------------------------------------------------------------
// Flag toggles ("NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute",
// "NoteEffect_Staccato", "NoteEffect_Vibrato", "NoteEffect_Harmonic_Natural",
// "BeatEffect_WideVibrato", "BeatEffect_FadeIn", "BeatEffect_PickStroke_Up",
// "BeatEffect_PickStroke_Down")
// ---------------------------------------------------------------------------

struct EffectToggle
{
    enum class Kind { NoteFlag, NaturalHarmonic, BeatFlag, PickStroke };
    Kind kind = Kind::NoteFlag;
    const char* key = nullptr; // the flag's member of the note or beat effect
    int direction = 0;         // pick stroke: 1 up, 2 down
    bool staccato = false;     // also sets the note's sounding length
};

// The toggle of an action id; ids that name no other flag toggle vibrato.
EffectToggle effectToggleFor(const QString& id);

// Note filter of the note toggles: normal notes in a selection; at the cursor
// normal and tied notes on the cursor string.
extern const NoteFilter noteToggleTargets;

// Switches the effect on the targets. Beat effects take the walked beats
// that hold notes (without a selection the cursor beat, whatever the cursor
// string); note effects take the notes of noteToggleTargets. False when there
// is no target (nothing changed).
bool toggleEffect(json& document, const EditScope& scope, const EffectToggle& toggle);

// ---------------------------------------------------------------------------
// Let ring and accents ("NoteEffect_LetRing", "NoteEffect_Accent",
// "NoteEffect_HeavyAccent")
// ---------------------------------------------------------------------------

// Note filters: let ring takes normal notes only; the accents also take dead
// notes. Without a selection, only notes on the cursor string.
extern const NoteFilter letRingTargets;
extern const NoteFilter accentTargets;

// The undo label of the id: "Let ring", "Accentuated note" or "Heavy
// accentuated note".
QString letRingAccentLabel(const QString& id);

// Switches let ring (which also restores the full sounding length) or an
// accent. An accent raises the velocity above the note's unaccented velocity
// (the velocity less the weight of an accent it has, 15..127) by 16 or 32, at
// most 127, and replaces another accent and a ghost note; removing it gives
// back the unaccented velocity. False when there is no target.
bool toggleLetRingOrAccent(json& document, const EditScope& scope, const QString& id);

// ---------------------------------------------------------------------------
// Tremolo picking ("NoteEffect_TremoloPicking_1" .. "_3")
// ---------------------------------------------------------------------------

// The last character of an action id as a decimal digit; 0 when it is none.
int lastDigit(const QString& id);

// The picking's note value of an id: 4 * 2^d for its last character d as a
// decimal digit, 0 counting for any other character (8, 16, 32).
int tremoloPickingValue(const QString& id);

// Tremolo picking of note value `value` on every walked note, of any type
// (at the cursor on the cursor string); a note with another value gets this
// one. False when there is no target.
bool toggleTremoloPicking(json& document, const EditScope& scope, int value);

// ---------------------------------------------------------------------------
// Wah ("WahWah_Open", "WahWah_Close", "WahWah_Off", "WahWah_On")
// ---------------------------------------------------------------------------

// 0 open, 100 closed, -2 off, -1 (shown or hidden) for any other id.
int wahValueFor(const QString& id);

// Sets a beat's wah: -1 shows or hides the mark; another value is set, or,
// when the beat already has it, removed. A mix-table change left equal to the
// default one is removed from the beat.
void setBeatWah(json& beat, int value);

// ---------------------------------------------------------------------------
// Slides ("NoteEffect_ShiftSlide" 1, "NoteEffect_LegatoSlide" 2,
// "NoteEffect_SlideOutDown" 3, "NoteEffect_SlideOutUp" 4,
// "NoteEffect_SlideIntoBelow" -1, "NoteEffect_SlideIntoAbove" -2)
// ---------------------------------------------------------------------------

// The slide type of an action id; 0 for an id that is no slide.
int slideTypeFor(const QString& id);

// Note filter of the slides: every note of the cursor voice's walked beats,
// also for a selection of whole bars; at the cursor on the cursor string.
extern const NoteFilter slideTargets;

// Puts slide `type` on every target, replacing a slide of the same family
// (into the note, between notes, out of the note) and keeping the order of
// the other entries; when every target already has this slide, the family's
// slide is removed from all of them. False when there is no target.
bool applySlide(json& document, const EditScope& scope, int type);

// ---------------------------------------------------------------------------
// Dynamics ("Dynamic_ppp" .. "Dynamic_fff")
// ---------------------------------------------------------------------------

// The velocity of a dynamic action id: 16 * level + 15 for the levels
// "ppp" (15) to "fff" (127); -1 for any other id.
int dynamicVelocity(const QString& id);

// Sets the velocity of every note of the walked beats (with a selection,
// whatever its type and string); without a selection the notes of the cursor
// beat on the cursor string, or all its notes when `wholeChord`.
void applyDynamic(json& document, const EditScope& scope, int velocity, bool wholeChord);

} // namespace zoza::editing
