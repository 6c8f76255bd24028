// Note and beat effect toggles, let ring and accents, tremolo picking and wah.

#include "editing_effects.h"

#include "default_objects.h"
#include "document_access.h"

#include <algorithm>
#include <functional>

namespace zoza::editing {

namespace {

// Assumed for a note that stores no velocity; it equals the "f" level of dynamicVelocity.
constexpr int defaultVelocity = 95;

// A missing member or one that is not a boolean counts as off.
bool flagOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

json& noteEffect(json& note)
{
    return note[doc::note::effect];
}

json& beatEffect(json& beat)
{
    return beat[doc::beat::effect];
}

// A harmonic of another type gives false, so toggling replaces it with a natural one instead of
// removing it.
bool hasNaturalHarmonic(const json& effect)
{
    const auto harmonic = effect.find(doc::noteEffect::harmonic);
    if (harmonic == effect.end() || !harmonic->is_object())
        return false;
    const auto type = harmonic->find(doc::naturalHarmonic::type);
    return type != harmonic->end() && type->is_number_integer() && type->get<int>() == 1;
}

// The type must match the one hasNaturalHarmonic looks for, or a second toggle could not recognise
// and remove the harmonic.
json naturalHarmonic()
{
    json harmonic = json::object();
    harmonic[doc::typeTag] = "NaturalHarmonic";
    harmonic[doc::naturalHarmonic::type] = 1;
    return harmonic;
}

int pickStrokeOf(const json& effect)
{
    const auto stroke = effect.find(doc::beatEffect::pickStroke);
    return stroke == effect.end() ? 0 : enumValueOr(*stroke, 0);
}

// Applies set-or-clear over the targets: `has` tells whether a target already
// carries the effect, `apply(target, set)` switches it. False when there is
// no target.
bool setOrClear(const std::vector<json*>& targets, const std::function<bool(json&)>& has,
                const std::function<void(json&, bool)>& apply)
{
    // all_of is true for an empty list, so no targets must be caught first; false tells the caller
    // that nothing changed.
    if (targets.empty())
        return false;
    // Decided before the first change, so all targets end up alike: if two of three notes have the
    // effect, the third gains it, and the next toggle clears all three.
    const bool everyHas = std::all_of(targets.begin(), targets.end(), [&](json* t) { return has(*t); });
    for (json* target : targets)
        apply(*target, !everyHas);
    return true;
}

// Leaves out rests and empty beats. The pointers lead into the document, so its beat arrays must
// not be resized while they are in use.
std::vector<json*> beatsWithNotes(json& document, const EditScope& scope)
{
    std::vector<json*> beats;
    for (const BeatTarget& target : walkBeats(document, scope, VoiceWalk::ByScope)) {
        const auto notes = target.beat->find(doc::beat::notes);
        if (notes != target.beat->end() && notes->is_array() && !notes->empty())
            beats.push_back(target.beat);
    }
    return beats;
}

} // namespace

const NoteFilter noteToggleTargets{normalNotes, normalNotes | tiedNotes, false, VoiceWalk::ByScope};
const NoteFilter letRingTargets{normalNotes, normalNotes, false, VoiceWalk::ByScope};
const NoteFilter accentTargets{normalNotes | deadNotes, normalNotes | deadNotes, false, VoiceWalk::ByScope};

EffectToggle effectToggleFor(const QString& id)
{
    EffectToggle toggle;
    // This chain picks the flag, and the checks after it set the kind. "BeatEffect_WideVibrato"
    // ends in the fallback too and uses the vibrato key on the beat effect. Natural harmonics and
    // pick strokes also get that key, but toggleEffect does not read it for them.
    if (id == QLatin1String("NoteEffect_HammerOnPullOff"))
        toggle.key = doc::noteEffect::hammer;
    else if (id == QLatin1String("NoteEffect_PalmMute"))
        toggle.key = doc::noteEffect::palmMute;
    else if (id == QLatin1String("NoteEffect_Staccato"))
        toggle.key = doc::noteEffect::staccato;
    else if (id == QLatin1String("BeatEffect_FadeIn"))
        toggle.key = doc::beatEffect::fadeIn;
    else
        toggle.key = doc::noteEffect::vibrato;
    toggle.staccato = id == QLatin1String("NoteEffect_Staccato");
    if (id.startsWith(QLatin1String("BeatEffect_")))
        toggle.kind = EffectToggle::Kind::BeatFlag;
    if (id == QLatin1String("NoteEffect_Harmonic_Natural"))
        toggle.kind = EffectToggle::Kind::NaturalHarmonic;
    // Has to follow the general "BeatEffect_" check, whose kind it overrides for these ids.
    if (id.startsWith(QLatin1String("BeatEffect_PickStroke_"))) {
        toggle.kind = EffectToggle::Kind::PickStroke;
        toggle.direction = id.endsWith(QLatin1String("_Up")) ? 1 : 2;
    }
    return toggle;
}

bool toggleEffect(json& document, const EditScope& scope, const EffectToggle& toggle)
{
    using Kind = EffectToggle::Kind;
    if (toggle.kind == Kind::BeatFlag || toggle.kind == Kind::PickStroke) {
        return setOrClear(
            beatsWithNotes(document, scope),
            [&](json& beat) {
                json& effect = beatEffect(beat);
                // A stroke in the other direction does not count as set, so toggling up on a beat
                // with a down stroke turns the stroke round; 0, written when clearing, means no
                // stroke.
                return toggle.kind == Kind::PickStroke ? pickStrokeOf(effect) == toggle.direction
                                                       : flagOf(effect, toggle.key);
            },
            [&](json& beat, bool set) {
                json& effect = beatEffect(beat);
                if (toggle.kind == Kind::PickStroke)
                    setEnumValue(effect[doc::beatEffect::pickStroke], "BeatStrokeDirection", set ? toggle.direction : 0);
                else
                    effect[toggle.key] = set;
            });
    }

    return setOrClear(
        walkNotes(document, scope, noteToggleTargets),
        [&](json& note) {
            const json& effect = noteEffect(note);
            return toggle.kind == Kind::NaturalHarmonic ? hasNaturalHarmonic(effect) : flagOf(effect, toggle.key);
        },
        [&](json& note, bool set) {
            if (toggle.kind == Kind::NaturalHarmonic) {
                // Setting replaces a harmonic of any type; clearing writes null, which
                // hasNaturalHarmonic reads as none.
                noteEffect(note)[doc::noteEffect::harmonic] = set ? naturalHarmonic() : json();
                return;
            }
            noteEffect(note)[toggle.key] = set;
            // A staccato note sounds for half its length, and clearing the flag puts the full
            // length back.
            if (toggle.staccato)
                note[doc::note::durationPercent] = set ? 0.5 : 1.0;
        });
}

QString letRingAccentLabel(const QString& id)
{
    if (id == QLatin1String("NoteEffect_LetRing"))
        return QStringLiteral("Let ring");
    if (id == QLatin1String("NoteEffect_Accent"))
        return QStringLiteral("Accentuated note");
    return QStringLiteral("Heavy accentuated note");
}

bool toggleLetRingOrAccent(json& document, const EditScope& scope, const QString& id)
{
    const bool letRing = id == QLatin1String("NoteEffect_LetRing");
    const char* key = letRing                                 ? doc::noteEffect::letRing
                      : id == QLatin1String("NoteEffect_Accent") ? doc::noteEffect::accentuatedNote
                                                                 : doc::noteEffect::heavyAccentuatedNote;
    // Compares pointers, not text, which works because key was taken from these same constants.
    // For let ring the weight is not used.
    const int accentWeight = key == doc::noteEffect::accentuatedNote ? 16 : 32;

    return setOrClear(
        walkNotes(document, scope, letRing ? letRingTargets : accentTargets),
        [&](json& note) { return flagOf(noteEffect(note), key); },
        [&](json& note, bool set) {
            if (letRing) {
                noteEffect(note)[key] = set;
                // Switching let ring off leaves the sounding length as it is.
                if (set)
                    note[doc::note::durationPercent] = 1.0;
                return;
            }
            json& effect = noteEffect(note);
            // The weight has to be read before the flags are cleared below, as it tells how much
            // of the velocity belongs to the present accent.
            const int weight = flagOf(effect, doc::noteEffect::heavyAccentuatedNote) ? 32
                               : flagOf(effect, doc::noteEffect::accentuatedNote) ? 16
                                                                                   : 0;
            // Both flags go first, so a note ends with at most one accent. A ghost note is given
            // up only when an accent is set, not when one is removed.
            effect[doc::noteEffect::accentuatedNote] = false;
            effect[doc::noteEffect::heavyAccentuatedNote] = false;
            if (set) {
                effect[doc::noteEffect::ghostNote] = false;
                effect[key] = true;
            }
            const int velocity = note.value(doc::note::velocity, defaultVelocity);
            // A plain note at 95 gets 111 with an accent. Making that accent heavy takes off 16,
            // back to 95, and adds 32 for 127; removing the heavy accent gives 95 again. The lower
            // limit of 15 is the "ppp" velocity.
            const int base = std::clamp(velocity - weight, 15, 127);
            note[doc::note::velocity] = set ? std::min(base + accentWeight, 127) : base;
        });
}

int lastDigit(const QString& id)
{
    const QChar last = id.isEmpty() ? QChar() : id.back();
    return last.isDigit() ? last.digitValue() : 0;
}

int tremoloPickingValue(const QString& id)
{
    // Shifting doubles 4 once per step of the digit, so an id ending in 2 gives 16.
    return 4 << lastDigit(id);
}

bool toggleTremoloPicking(json& document, const EditScope& scope, int value)
{
    return setOrClear(
        walkNotes(document, scope, NoteFilter{}),
        [&](json& note) {
            const json& effect = noteEffect(note);
            const auto picking = effect.find(doc::noteEffect::tremoloPicking);
            // A cleared picking is stored as null, so it must be an object before its duration is
            // looked up.
            if (picking == effect.end() || !picking->is_object())
                return false;
            const auto duration = picking->find(doc::tremoloPickingEffect::duration);
            return duration != picking->end() && duration->is_object() && valueValue(*duration, 0) == value;
        },
        [&](json& note, bool set) {
            json picking;
            if (set) {
                // The picking is built afresh from the template and replaces an old one whole;
                // only the note value differs from the default.
                picking = templateFor("TremoloPickingEffect");
                picking[doc::tremoloPickingEffect::duration][doc::duration::value] = value;
            }
            noteEffect(note)[doc::noteEffect::tremoloPicking] = std::move(picking);
        });
}

int wahValueFor(const QString& id)
{
    if (id == QLatin1String("WahWah_Open"))
        return 0;
    if (id == QLatin1String("WahWah_Close"))
        return 100;
    if (id == QLatin1String("WahWah_Off"))
        return -2;
    return -1;
}

void setBeatWah(json& beat, int value)
{
    // The neutral wah, with no value and no mark. It serves as the starting point for a beat
    // without a wah and, at the end, as the measure of whether anything is left to keep.
    json defaultWah = templateFor("WahEffect");
    defaultWah[doc::wahEffect::value] = -1;
    defaultWah[doc::wahEffect::display] = false;

    json& effect = beatEffect(beat);
    json& mix = effect[doc::beatEffect::mixTableChange];
    // Members that are null are filled from templates first, so the writes below have complete
    // objects to work on.
    if (mix.is_null())
        mix = templateFor("MixTableChange");
    json& wah = mix[doc::mixTableChange::wah];
    if (wah.is_null())
        wah = defaultWah;

    const bool display = wah.value(doc::wahEffect::display, false);
    // -1 flips only the mark and keeps the value. Choosing the value already set goes back to
    // neutral, so open (0) chosen twice gives 0 and then -1. A new value leaves the mark as it
    // was, except that off (-2) hides it.
    if (value == -1) {
        wah[doc::wahEffect::display] = !display;
    } else if (wah.value(doc::wahEffect::value, -1) == value) {
        wah[doc::wahEffect::value] = -1;
        wah[doc::wahEffect::display] = false;
    } else {
        wah[doc::wahEffect::value] = value;
        if (value == -2)
            wah[doc::wahEffect::display] = false;
    }

    // The comparison object is built from the same template and neutral wah as above, so a mix
    // change that says nothing more becomes null again. Any other setting in it makes the two
    // differ and keeps it on the beat.
    json unchanged = templateFor("MixTableChange");
    unchanged[doc::mixTableChange::wah] = std::move(defaultWah);
    if (mix == unchanged)
        mix = json();
}

} // namespace zoza::editing
