// The actions' checked states (checks that mirror the score under the cursor)
// and their enabling (the guard of every command). Both read only the cursor
// bar, beat and note (and the selected beats), walked once per run; the id
// tables are built once.

#include "action_states.h"

#include "beaming.h"
#include "compiled_score.h"
#include "document_access.h"
#include "preferences.h"
#include "score_page.h"
#include "system_clipboard.h"
#include "tick_grid.h"
#include "timeline.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Takes a null or non-object parent and answers null, so lookups can be chained without a check at
// each step. The pointer leads into the document and holds as long as that part of it is not
// changed. A member holding JSON null still gives a pointer.
const Json* member(const Json* object, const char* key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

// Only a boolean true counts; a missing member, a null or a number reads as false.
bool flagOf(const Json* object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// For members that hold an object when set and null when not, where finding the key is not enough.
bool presentOf(const Json* object, const char* key)
{
    const Json* value = member(object, key);
    return value && !value->is_null();
}

int enumOf(const Json* object, const char* key, int fallback = 0)
{
    const Json* value = member(object, key);
    return value ? zoza::enumValueOr(*value, fallback) : fallback;
}

// Anything but a number gives the fallback, so callers choose one that matches none of their
// cases.
int intOf(const Json* object, const char* key, int fallback)
{
    const Json* value = member(object, key);
    return value && value->is_number() ? value->get<int>() : fallback;
}

// An index below zero or past the end gives null. This is how a cursor standing after the last
// beat of a voice comes to have no beat.
const Json* element(const Json* array, int index)
{
    if (!array || !array->is_array() || index < 0 || size_t(index) >= array->size())
        return nullptr;
    return &(*array)[size_t(index)];
}

// The "beats" of one voice of one measure in the document; null when any step is missing.
const Json* voiceBeats(const Json& document, int track, int bar, int voice)
{
    // Each helper passes a null on, so one missing step or an index out of range makes the whole
    // chain null.
    const Json* song = member(&document, doc::document::song);
    const Json* measure = element(member(element(member(song, doc::song::tracks), track), doc::track::measures), bar);
    return member(element(member(measure, doc::measure::voices), voice), doc::voice::beats);
}

// The note of a beat on a string (the last one when several are).
const Json* noteOnString(const Json* beat, int string)
{
    // The search does not stop at the first match, which is what makes the last one win. A note
    // without a string number reads as string 0.
    const Json* notes = member(beat, doc::beat::notes);
    const Json* found = nullptr;
    if (notes && notes->is_array())
        for (const Json& note : *notes)
            if (intOf(&note, doc::note::string, 0) == string)
                found = &note;
    return found;
}


// The numbers are those a duration's "value" holds, so one comparison for each entry checks the
// matching action and unchecks the others.
constexpr std::array<std::pair<const char*, int>, 7> rhythmValues{{
    {"Rhythm_Whole", 1},
    {"Rhythm_Half", 2},
    {"Rhythm_Quarter", 4},
    {"Rhythm_Eighth", 8},
    {"Rhythm_Sixteenth", 16},
    {"Rhythm_ThirtySecond", 32},
    {"Rhythm_SixtyFourth", 64},
}};

// Ordered from soft to loud: the place in this list is the level sync works out from the velocity,
// and the name completes the "Dynamic_" id.
constexpr std::array<const char*, 8> dynamicNames{"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};

bool startsWith(const QString& id, const char* prefix)
{
    return id.startsWith(QLatin1String(prefix));
}

} // namespace

// Decides which actions updateEnabling touches; an id that is not matched here keeps whatever
// enabling it has. The prefixes cover whole families, so a new id in one of them is guarded
// without being listed.
bool isEditingAction(const QString& id)
{
    static const char* const prefixes[] = {"WahWah_", "NoteEffect_", "Note_", "Fingering_",  "BeatEffect_",
                                           "Rhythm_", "Dynamic_",    "Beat_", "BarNotation_"};
    for (const char* prefix : prefixes)
        if (startsWith(id, prefix))
            return true;
    // Ids outside those families are matched exactly, and a new one must be added here to be
    // guarded. The set is built on the first call and kept.
    static const QSet<QString> ids = {
        "Bar_Insert",      "Bar_InsertAfter",  "Bar_Delete",
        "Bar_Clear",       "Track_Insert",     "Track_Remove",
        "Track_MoveUp",    "Track_MoveDown",   "Track_Properties",
        "Voice_Edit_1",    "Voice_Edit_2",     "Voice_GrayInactive",
        "Voice_MoveNoteToActive", "Tempo_StartingTempo", "Marker_List",
        "Edit_Copy",       "Edit_SelectAll",   "Tools_Scales",
        "Tools_IntelligentScaleDetection", "File_PageSetup", "Edit_Undo",
        "Edit_Redo",       "Edit_Cut",         "Edit_Paste",
        "Beat_MixTable",   "Marker_Insert",    "Tools_Transpose",
        "Tools_ModalShift", "Tools_TransposeBars", "Tools_LetRingSetup",
        "Tools_PalmMuteSetup", "Tools_DynamicsSetup", "Tools_AutomaticFingerPositioning",
        "Tools_CompleteBarsWithRests",
    };
    return ids.contains(id);
}

namespace zoza::window {

ActionStates::ActionStates(Context context)
    : context(std::move(context))
{
}

// Reads the cursor's bar, beat and note, sets the checks from them, and ends with the enabling.
// With `force` at 1 the tuplet toggle and the effect choice buttons also take over what is found
// under the cursor as their current choice; with another value they keep the one they have.
void ActionStates::sync(int force)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage& scoreView = context.scoreView;
    // An id without an action is ignored. setChecked sends toggled but not triggered, so a slot on
    // triggered does not run from here.
    const auto check = [this](const QString& id, bool on) {
        if (QAction* action = context.actions.value(id))
            action->setChecked(on);
    };
    const auto checkId = [&check](const char* id, bool on) { check(QLatin1String(id), on); };

    const Selection at = context.cursor();
    checkId("Voice_Edit_1", at.voice == 0);
    checkId("Voice_Edit_2", at.voice == 1);
    // Without a score just the two voice checks are set.
    if (!score)
        return;
    context.updateStartingTempoButton();

    const Json& document = score->document;
    const bool pianoRollLayout = context.preferences.layout == QLatin1String("PianoRoll");
    // Any of these may be null, as at an insertion point or on an empty string. The helpers then
    // give their fallbacks, which leave the checks off.
    const Json* beats = voiceBeats(document, at.track, at.bar, at.voice);
    const Json* beat = element(beats, at.beat);
    const Json* note = noteOnString(beat, at.string);
    // Status 0 is an empty beat, which counts as no beat for the rhythm checks.
    const bool onBeat = beat && enumOf(beat, doc::beat::status) != 0;
    // On a beat the rhythm actions show its length; elsewhere, and in the piano roll throughout,
    // they show the length new input will get.
    const Json* shownDuration = onBeat && !pianoRollLayout ? member(beat, doc::beat::duration) : &context.inputDuration;
    const bool selection = scoreView.selectionActive;
    const Json* song = member(&document, doc::document::song);
    const Json* header = element(member(song, doc::song::measureHeaders), at.bar);
    const Json* noteEffect = member(note, doc::note::effect);
    const Json* beatEffect = member(beat, doc::beat::effect);
    // Stays null when the track or the bar is out of range; then no line break is shown and no
    // placeholder is placed.
    const zoza::Bar* compiledBar = nullptr;
    if (at.track >= 0 && size_t(at.track) < score->tracks.size()) {
        const auto& bars = score->tracks[size_t(at.track)].bars;
        if (at.bar >= 0 && size_t(at.bar) < bars.size())
            compiledBar = &bars[size_t(at.bar)];
    }

    // 3-8: the bar.
    for (const MusicalDirection& entry : context.musicalDirections) {
        // Jumps and the other directions sit in two separate members of the header, so one bar can
        // have one of each checked.
        const Json* sign = member(header, entry.jump ? doc::measureHeader::fromDirection : doc::measureHeader::direction);
        const Json* name = member(sign, doc::directionSign::name);
        checkId(entry.id, name && name->is_string() && name->get<std::string>() == entry.name);
    }
    checkId("BarNotation_DoubleBar", flagOf(header, doc::measureHeader::hasDoubleBar));
    const int lineBreak = compiledBar ? int(compiledBar->lineBreak) : 0;
    checkId("BarNotation_ForceBreakLine", lineBreak == 1);
    checkId("BarNotation_PreventBreakLine", lineBreak == 2);
    checkId("BarNotation_RepeatOpen", flagOf(header, doc::measureHeader::isRepeatOpen));
    // The fallback of -1 stands for no repeat end, so a stored 0 still counts as one.
    checkId("BarNotation_RepeatClose", intOf(header, doc::measureHeader::repeatClose, -1) >= 0);
    checkId("BarNotation_AlternateEndings", intOf(header, doc::measureHeader::repeatAlternative, 0) != 0);

    // 9-10: octave and rhythm.
    const int octave = enumOf(beat, doc::beat::octave);
    checkId("Note_8va", beat && octave == 1);
    checkId("Note_15ma", beat && octave == 2);
    checkId("Note_8vb", beat && octave == 3);
    checkId("Note_15mb", beat && octave == 4);
    // A missing duration reads as 0, which equals none of the rhythm values, so no rhythm stays
    // checked.
    const int shownValue = intOf(shownDuration, doc::duration::value, 0);
    for (const auto& [id, value] : rhythmValues)
        checkId(id, shownValue == value);

    // 11-24: effects, unchecked while a range is selected.
    const bool single = !selection;
    checkId("NoteEffect_HammerOnPullOff", single && flagOf(noteEffect, doc::noteEffect::hammer));
    checkId("NoteEffect_PalmMute", single && flagOf(noteEffect, doc::noteEffect::palmMute));
    checkId("NoteEffect_Staccato", single && flagOf(noteEffect, doc::noteEffect::staccato));
    checkId("NoteEffect_Vibrato", single && flagOf(noteEffect, doc::noteEffect::vibrato));
    checkId("BeatEffect_WideVibrato", single && flagOf(beatEffect, doc::beatEffect::vibrato));
    checkId("BeatEffect_FadeIn", single && flagOf(beatEffect, doc::beatEffect::fadeIn));
    // A bend or trill is stored as a value of its own and not as a flag, so being set means being
    // there and not null.
    checkId("NoteEffect_Bend", single && presentOf(noteEffect, doc::noteEffect::bend));
    checkId("NoteEffect_Trill", single && presentOf(noteEffect, doc::noteEffect::trill));
    const Json* harmonic = member(noteEffect, doc::noteEffect::harmonic);
    const bool hasHarmonic = harmonic && !harmonic->is_null();
    // Type 1 is the natural harmonic. Any other number, and a missing type read as 0, shows as
    // artificial, so a harmonic that is an object checks one of the two.
    const int harmonicType = intOf(harmonic, doc::naturalHarmonic::type, 0);
    checkId("NoteEffect_Harmonic_Artificial", single && hasHarmonic && harmonicType != 1);
    checkId("NoteEffect_Harmonic_Natural", single && hasHarmonic && harmonic->is_object() && harmonicType == 1);
    checkId("BeatEffect_TremoloBar", single && presentOf(beatEffect, doc::beatEffect::tremoloBar));
    const int stroke = enumOf(member(beatEffect, doc::beatEffect::stroke), doc::beatStroke::direction);
    checkId("BeatEffect_Upstroke", single && stroke == 1);
    checkId("BeatEffect_Downstroke", single && stroke == 2);
    const int pickStroke = enumOf(beatEffect, doc::beatEffect::pickStroke);
    checkId("BeatEffect_PickStroke_Up", single && pickStroke == 1);
    checkId("BeatEffect_PickStroke_Down", single && pickStroke == 2);

    // 19: the tuplet bracket of a selection inside one bar.
    bool bracket = false;
    // Read from the selected beats and not from the cursor. A selection over several bars leaves
    // the check off.
    if (selection && scoreView.selectionAnchor.bar == scoreView.selectionEnd.bar) {
        const int bar = scoreView.selectionAnchor.bar;
        bool anyTuplet = false;
        // Starts true and is cleared by the first tuplet beat without a forced bracket.
        // `anyTuplet` is needed beside it, or a selection without tuplets would show as forced.
        bool allForced = true;
        for (int voice = 0; voice < 2; ++voice) {
            // A whole-bar selection takes in both voices, any other just the cursor's.
            if (!scoreView.selectWholeBars && at.voice != voice)
                continue;
            const Json* selected = voiceBeats(document, at.track, bar, voice);
            if (!selected || !selected->is_array())
                continue;
            for (const Json& candidate : *selected) {
                if (enumOf(&candidate, doc::beat::status) == 0
                    || !scoreView.isSelected(bar, intOf(&candidate, doc::beat::start, 0)))
                    continue;
                const Json* tuplet = member(member(&candidate, doc::beat::duration), doc::duration::tuplet);
                // Equal numbers mean no tuplet: 3 in the time of 2 goes on, while 1 and 1, also
                // the reading of a missing tuplet, is skipped.
                if (intOf(tuplet, doc::tuplet::enters, 1) == intOf(tuplet, doc::tuplet::times, 1))
                    continue;
                anyTuplet = true;
                allForced = allForced && flagOf(member(&candidate, doc::beat::display), doc::beatDisplay::forceBracket);
            }
        }
        bracket = anyTuplet && allForced;
    }
    checkId("Note_ForceTupletBracket", bracket);

    const int noteType = enumOf(note, doc::note::type);
    checkId("Note_Tie", single && note && noteType == 2);
    for (int hand = 0; hand < 2; ++hand) {
        // The fallback of -1 keeps a note without a finger from matching digit 0, which is a
        // choice of its own. The ids built below run from Fingering_Left0 to Fingering_Right4.
        const int finger = enumOf(noteEffect, hand == 0 ? doc::noteEffect::leftHandFinger
                                                        : doc::noteEffect::rightHandFinger, -1);
        for (int digit = 0; digit <= 4; ++digit)
            check(QStringLiteral("Fingering_%1%2").arg(hand == 0 ? "Left" : "Right").arg(digit),
                  single && note && finger == digit);
    }
    const int slap = enumOf(beatEffect, doc::beatEffect::slapEffect);
    checkId("BeatEffect_Tapping", single && slap == 1);
    checkId("BeatEffect_Slap", single && slap == 2);
    checkId("BeatEffect_Pop", single && slap == 3);

    const Json* mixTable = member(beatEffect, doc::beatEffect::mixTableChange);
    // Wah is read in the first voice alone, the same limit updateEnabling sets for the WahWah
    // actions.
    const Json* wah = at.voice == 0 ? member(mixTable, doc::mixTableChange::wah) : nullptr;
    const bool hasWah = wah && wah->is_object();
    // A missing value reads as -1, which none of the three checks below takes: 0 is open, 100
    // closed and -2 off. WahWah_On follows the display flag instead, so it can be checked together
    // with one of them.
    const int wahValue = hasWah ? intOf(wah, doc::wahEffect::value, -1) : -1;
    checkId("WahWah_Open", hasWah && wahValue == 0);
    checkId("WahWah_Close", hasWah && wahValue == 100);
    checkId("WahWah_Off", hasWah && wahValue == -2);
    checkId("WahWah_On", hasWah && flagOf(wah, doc::wahEffect::display));
    checkId("NoteEffect_Accent", single && flagOf(noteEffect, doc::noteEffect::accentuatedNote));
    checkId("NoteEffect_HeavyAccent", single && flagOf(noteEffect, doc::noteEffect::heavyAccentuatedNote));
    checkId("NoteEffect_LetRing", single && flagOf(noteEffect, doc::noteEffect::letRing));

    // 25-26: dotted and the tuplet toggle.
    checkId("Rhythm_Dotted", flagOf(shownDuration, doc::duration::isDotted));
    const Json* shownTuplet = member(shownDuration, doc::duration::tuplet);
    // Both numbers fall back to 1, so a duration without a tuplet compares equal and leaves the
    // toggle off.
    const int enters = intOf(shownTuplet, doc::tuplet::enters, 1);
    const int times = intOf(shownTuplet, doc::tuplet::times, 1);
    if (context.tupletToggle) {
        // Takes over the tuplet under the cursor: on a 3 in 2 the action TupletChoice_3 is looked
        // up, 3 becomes the current tuplet and the toggle gets its icon. When no choice has that
        // number, the current tuplet stays as it was.
        if (force == 1 && enters != times) {
            if (auto* choice = context.window.findChild<QAction*>(QStringLiteral("TupletChoice_%1").arg(enters))) {
                context.currentTuplet = enters;
                context.tupletToggle->setIcon(choice->icon());
                context.tupletToggle->setToolTip(QStringLiteral("Toggle %1-tuplet").arg(enters));
                choice->setChecked(true);
            }
        }
        context.tupletToggle->setChecked(enters != times);
    }

    // 27-33: rest, note kinds, sound duration, slides and tremolo picking.
    checkId("Rhythm_Rest", onBeat && enumOf(beat, doc::beat::status) == 2);
    // This check and those of the grace note, the ghost note, the slides and tremolo picking do
    // not look at `single`, so they follow the cursor's note during a selection as well.
    checkId("NoteEffect_DeadNote", note && noteType == 3);
    checkId("NoteEffect_GraceNote", presentOf(noteEffect, doc::noteEffect::grace));
    checkId("NoteEffect_GhostNote", flagOf(noteEffect, doc::noteEffect::ghostNote));
    if (QAction* sound = context.actions.value(QStringLiteral("Note_SoundDuration"))) {
        double percent = 1.0;
        if (const Json* p = member(note, doc::note::durationPercent); p && p->is_number())
            percent = p->get<double>();
        // No note, a value that is not finite, and zero or less are all shown as 100%.
        if (!note || !std::isfinite(percent) || percent <= 0)
            percent = 1.0;
        // Rounds halves up: 0.125 gives 12.5 and shows 13%, and 0.333 shows 33%.
        const QString text = QStringLiteral("%1%").arg(qint64(std::floor(100 * percent + 0.5)));
        // The button widths are fitted again just when the text really changes, not on each move
        // of the cursor.
        if (sound->text() != text) {
            sound->setText(text);
            context.fitToolButtonWidths();
        }
    }
    // A set of bits, since a note can carry several slides at once. Kinds -2 to 4 are moved up by
    // 2 to bits 0 to 6, so kind 2 is bit 4, the value 16.
    int slideSet = 0;
    int tremolo = 0;
    if (const Json* notes = member(beat, doc::beat::notes); notes && notes->is_array())
        for (const Json& candidate : *notes) {
            // Unlike noteOnString this goes through all notes on the string: their slides add up,
            // while the last tremolo picking found is the one shown.
            if (intOf(&candidate, doc::note::string, 0) != at.string)
                continue;
            const Json* effect = member(&candidate, doc::note::effect);
            if (const Json* slides = member(effect, doc::noteEffect::slides); slides && slides->is_array())
                for (const Json& slide : *slides) {
                    // A slide may be stored as an enumeration object or as a plain number.
                    // Anything else becomes 0, whose bit no action reads.
                    const int v = slide.is_object() ? zoza::enumValueOr(slide, 0) : slide.is_number() ? slide.get<int>() : 0;
                    // Keeps the shift within the seven known bits; a kind below -2 would shift by
                    // a negative count, which C++ leaves undefined.
                    if (v >= -2 && v <= 4)
                        slideSet |= 1 << (v + 2);
                }
            if (const Json* picking = member(effect, doc::noteEffect::tremoloPicking); picking && !picking->is_null())
                tremolo = intOf(member(picking, doc::tremoloPickingEffect::duration), doc::duration::value, 0);
        }
    const auto slide = [slideSet](int v) { return (slideSet & (1 << (v + 2))) != 0; };
    checkId("NoteEffect_LegatoSlide", slide(2));
    checkId("NoteEffect_ShiftSlide", slide(1));
    checkId("NoteEffect_SlideIntoBelow", slide(-1));
    checkId("NoteEffect_SlideIntoAbove", slide(-2));
    checkId("NoteEffect_SlideOutDown", slide(3));
    checkId("NoteEffect_SlideOutUp", slide(4));
    // 4 << k gives 8, 16 and 32 for k from 1 to 3, the note value of the picking; the 0 for no
    // picking matches none.
    for (int k = 1; k <= 3; ++k)
        check(QStringLiteral("NoteEffect_TremoloPicking_%1").arg(k), tremolo == (4 << k));

    // 34: the effect choice buttons.
    std::vector<EffectChoice> choiceButtons = context.effectChoiceButtons();
    // This must come after the checks above, because a button finds its choice by asking which of
    // its actions are checked now.
    for (EffectChoice& button : choiceButtons) {
        const auto checkedId = [this](const QString& id) {
            const QAction* action = context.actions.value(id);
            return action && action->isChecked();
        };
        // The current choice wins while it is checked; otherwise the first checked one in the
        // button's own order is taken. It stays empty when none is checked.
        QString selected;
        if (!button.current.isEmpty() && checkedId(button.current))
            selected = button.current;
        else
            for (const QString& choice : std::as_const(button.choices))
                if (checkedId(choice)) {
                    selected = choice;
                    break;
                }
        if (force == 1 && !selected.isEmpty())
            button.current = selected;
        QAction* shown = context.actions.value(button.current);
        if (!button.toggle || !shown)
            continue;
        // Icons have no comparison of their own, so their cache keys tell whether the button
        // already shows this one.
        if (shown->icon().cacheKey() != button.toggle->icon().cacheKey())
            button.toggle->setIcon(shown->icon());
        const bool tremoloToggle = button.toggle->objectName() == QLatin1String("TremoloPickingToggle");
        button.toggle->setToolTip(tremoloToggle ? QStringLiteral("Tremolo Picking") : shown->text());
        // Checked as soon as one of the choices applies. Without `force` the icon can therefore be
        // that of the current choice while another one is the reason for the check.
        button.toggle->setChecked(!selected.isEmpty());
        if (button.menu) {
            // Slides can be combined, so their menu marks each one that is set; the other menus
            // mark the current choice alone.
            const bool slideToggle = button.toggle->objectName() == QLatin1String("SlideToggle");
            for (QAction* entry : button.menu->actions()) {
                const QString id = entry->data().toString();
                if (id.isEmpty())
                    continue;
                entry->setChecked(slideToggle ? checkedId(id) : id == button.current);
            }
        }
    }

    // 35-37: dynamics.
    if (note)
        context.noteInputVelocity = intOf(note, doc::note::velocity, 95);
    // Velocities fall into eight steps of 16: 95 gives 88 / 16 = 5, which is f, 15 gives 0 for ppp
    // and 127 gives 7 for fff. The clamp holds values outside the scale at its ends. Without a
    // note under the cursor the last velocity stays and is shown.
    const int level = std::clamp((context.noteInputVelocity - 7) / 16, 0, 7);
    for (int k = 0; k < int(dynamicNames.size()); ++k)
        check(QStringLiteral("Dynamic_") + QLatin1String(dynamicNames[size_t(k)]), k == level);
    checkId("Dynamic_ApplyToChord", context.dynamicsToChord);

    // 38: the length of the beat new input gets.
    int shownTicks = zoza::ticksPerQuarter;
    // A duration that cannot be worked out must not stop the sync, so the length of a quarter set
    // above stays in use.
    try {
        if (shownDuration && shownDuration->is_object())
            shownTicks = zoza::durationTicks(*shownDuration);
    } catch (const std::exception&) {
    }
    scoreView.insertionLength = shownTicks;
    // The piano roll gets at least one tick, whatever the duration came to.
    if (pianoRollLayout && context.setPianoRollInputLength)
        context.setPianoRollInputLength(std::max(shownTicks, 1));

    // 39: the placeholder beat at an insertion point moves with the cursor.
    InsertionPlaceholder now;
    if (compiledBar && !score->tracks.empty()) {
        // Counts the beats of the cursor's voice; a beat index at or past that count means the
        // cursor stands after them, where new input would go.
        int count = 0;
        for (const zoza::Beat& b : compiledBar->beats)
            count += b.voice == at.voice;
        const qint64 tick = scoreView.cursorTick();
        // Both bar lines are left out: for a bar starting at 3840 with a length of 3840, ticks
        // 3841 to 7679 get a placeholder.
        if (at.beat >= count && tick > compiledBar->start && tick < compiledBar->start + compiledBar->length)
            now = {at.bar, tick, at.voice, shownTicks};
    }
    if (now.bar != laidOutInsertion.bar || now.tick != laidOutInsertion.tick || now.voice != laidOutInsertion.voice
        || now.ticks != laidOutInsertion.ticks) {
        // A change of tick, voice or length matters just when a placeholder was shown or is to be
        // shown. The page is not laid out again while there is none before and after.
        const bool relayoutNeeded = now.bar >= 0 || laidOutInsertion.bar >= 0;
        // Stored before the relayout, so the member already holds the new place while the page is
        // laid out.
        laidOutInsertion = now;
        if (relayoutNeeded)
            scoreView.relayout(true);
    }

    // Comes last because it may take checks away again, which the lines above would otherwise set
    // back.
    updateEnabling();
}

// First gathers the facts about the cursor and the selection, then asks `available` about each
// editing action, and then brings buttons, menus and toolbars into line with the results. That
// order matters, as the later steps read the enabling of the actions.
void ActionStates::updateEnabling()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage& scoreView = context.scoreView;
    // The context, computed once.
    const Selection at = context.cursor();
    // Also guards the track and bar lookups further down, which index without a check of their
    // own.
    const bool valid = score && at.track >= 0 && size_t(at.track) < score->tracks.size() && at.bar >= 0
                       && at.bar < score->barCount;
    // A visible playhead blocks editing even when playback is not running.
    const bool playheadShown = scoreView.playheadTick >= 0;
    const bool playing = context.playbackRunning();
    const bool canEdit = valid && !context.session.busy() && !playing && !playheadShown;
    const bool pianoRollLayout = context.preferences.layout == QLatin1String("PianoRoll");

    // These defaults describe a cursor on nothing and stay in force when there is no valid
    // position.
    bool percussion = false;
    int status = 0;
    bool beatHasNote = false;
    int noteType = 0;
    bool selection = false;
    bool wholeBars = false;
    int selectedBeats = 0;
    bool selectionHasNote = false;
    bool otherVoiceNote = false;
    bool tupletAtCursor = false;
    if (valid) {
        const zoza::Track& track = score->tracks[size_t(at.track)];
        percussion = track.isPercussionTrack;
        const Json* beat = element(voiceBeats(score->document, at.track, at.bar, at.voice), at.beat);
        status = enumOf(beat, doc::beat::status);
        if (const Json* notes = member(beat, doc::beat::notes); notes && notes->is_array())
            for (const Json& note : *notes) {
                const int type = enumOf(&note, doc::note::type);
                // Type 0 is no real note, so a beat holding just such entries counts as having
                // none.
                if (type == 0)
                    continue;
                beatHasNote = true;
                if (intOf(&note, doc::note::string, 0) == at.string)
                    noteType = type;
            }
        // On the staff the cursor can stand at a height that gives no valid pitch; the note on its
        // string is then not taken as the one under it.
        if (scoreView.cursorOnStaff && !scoreView.cursorPitchValid)
            noteType = 0;
        selection = scoreView.selectionActive;
        wholeBars = selection && scoreView.selectWholeBars;
        const qint64 cursorTick = scoreView.cursorTick();
        if (selection) {
            // The selection may have been drawn backward, with its anchor after its end, so the
            // bars are put in order before the loop.
            const int first = std::min(scoreView.selectionAnchor.bar, scoreView.selectionEnd.bar);
            const int last = std::max(scoreView.selectionAnchor.bar, scoreView.selectionEnd.bar);
            for (int bar = std::max(first, 0); bar <= last && bar < score->barCount; ++bar)
                for (int voice = 0; voice < 2; ++voice) {
                    if (!wholeBars && voice != at.voice)
                        continue;
                    const Json* beats = voiceBeats(score->document, at.track, bar, voice);
                    if (!beats || !beats->is_array())
                        continue;
                    for (const Json& candidate : *beats) {
                        if (!scoreView.isSelected(bar, intOf(&candidate, doc::beat::start, 0)))
                            continue;
                        // Counts the cursor's voice alone, even when whole bars are selected,
                        // because the link and beam rules below ask for a number of beats in one
                        // voice.
                        selectedBeats += voice == at.voice;
                        if (const Json* notes = member(&candidate, doc::beat::notes); notes && notes->is_array())
                            for (const Json& note : *notes)
                                selectionHasNote = selectionHasNote || enumOf(&note, doc::note::type) != 0;
                    }
                }
        } else {
            // The note under the cursor in the other voice, for moving it to the active one.
            if (const Json* other = voiceBeats(score->document, at.track, at.bar, 1 - at.voice); other && other->is_array())
                for (const Json& candidate : *other)
                    if (intOf(&candidate, doc::beat::start, -1) == cursorTick
                        && noteOnString(&candidate, at.string))
                        otherVoiceNote = true;
        }
        const zoza::Bar& bar = track.bars[size_t(at.bar)];
        // Looks at tuplets of the cursor's bar alone, also when the selection reaches further.
        // Without a selection the cursor must stand exactly on the start of a beat in a group.
        for (const zoza::BeatGroup& group : zoza::tupletGroups(bar))
            for (const zoza::Beat* candidate : group) {
                if (!selection && candidate->voice == at.voice && candidate->start == cursorTick)
                    tupletAtCursor = true;
                if (selection && (candidate->voice == at.voice || wholeBars)
                    && scoreView.isSelected(at.bar, candidate->start))
                    tupletAtCursor = true;
            }
    }
    const bool normal = noteType == 1;
    const bool tie = noteType == 2;
    const bool dead = noteType == 3;
    const bool pitched = (normal || tie) && !percussion;
    // With a selection one note anywhere in it is enough; without one the cursor's beat must have
    // status 1 and hold a note, on whichever string.
    const bool ruleH = selection ? selectionHasNote : beatHasNote && status == 1;
    // Lets a selection replace the condition on the cursor's note, for commands that work on
    // either.
    const auto withSelection = [&](bool otherwise) { return selection ? selectionHasNote : otherwise; };

    // In the piano roll the effects follow the canvas's selected notes.
    const QList<PianoRollEdit> rollSelection = pianoRollLayout ? context.pianoRollSelection() : QList<PianoRollEdit>();
    // The rules are tried from the top and the first that fits decides, so single ids must stand
    // before the prefix that would also take them: NoteEffect_LetRing, for one, before the general
    // NoteEffect_ rule. It is asked only when `canEdit` holds.
    const auto available = [&](const QString& id) -> bool {
        if (pianoRollLayout && (startsWith(id, "NoteEffect_") || startsWith(id, "BeatEffect_")
                                || id == QLatin1String("Note_SoundDuration")))
            return context.isEffectApplicable(id, rollSelection);
        // Commands refused in the piano roll. Whatever is not named here goes on to the rules
        // shared by both layouts.
        if (pianoRollLayout) {
            if (startsWith(id, "WahWah_") || id == QLatin1String("Beat_Text") || id == QLatin1String("Beat_ChordDiagram")
                || id == QLatin1String("Beat_MixTable") || id == QLatin1String("Note_AutoLink")
                || id == QLatin1String("Note_ForceLink") || id == QLatin1String("Note_BreakLink")
                || id == QLatin1String("Note_BreakSecondaryBeam"))
                return false;
        }
        if (id == QLatin1String("Voice_MoveNoteToActive"))
            return !selection && otherVoiceNote;
        if (id == QLatin1String("Note_ChangeAccidental"))
            return !selection && normal && !percussion;
        if (id == QLatin1String("Note_AutoDirection") || id == QLatin1String("Note_InvertDirection"))
            return !pianoRollLayout && ruleH;
        // Dynamic_ApplyToChord is a setting and not a level, so it is left out here and reaches
        // the final true.
        if (startsWith(id, "Dynamic_") && id != QLatin1String("Dynamic_ApplyToChord"))
            return withSelection(normal || dead);
        // Without a selection this needs no note under the cursor, so it is available on an empty
        // string too.
        if (id == QLatin1String("NoteEffect_DeadNote"))
            return !percussion && withSelection(true);
        if (id == QLatin1String("NoteEffect_GhostNote") || id == QLatin1String("NoteEffect_Accent")
            || id == QLatin1String("NoteEffect_HeavyAccent"))
            return withSelection(normal || dead);
        if (id == QLatin1String("NoteEffect_LetRing"))
            return !percussion && withSelection(normal);
        if (id == QLatin1String("NoteEffect_PalmMute"))
            return !percussion && withSelection(normal || tie);
        if (id == QLatin1String("NoteEffect_Staccato"))
            return withSelection(normal);
        if (startsWith(id, "NoteEffect_TremoloPicking_"))
            return withSelection(normal || tie);
        if (id == QLatin1String("NoteEffect_Vibrato") || id == QLatin1String("BeatEffect_WideVibrato")
            || startsWith(id, "BeatEffect_PickStroke_"))
            return ruleH;
        // Any kind of note will do here, a dead one included, while the legato and shift slides
        // fall to the general rule below and need a normal or tied note.
        if (startsWith(id, "NoteEffect_SlideInto") || startsWith(id, "NoteEffect_SlideOut"))
            return !selection && !percussion && noteType != 0;
        if (id == QLatin1String("NoteEffect_GraceNote"))
            return !selection && !percussion && status == 1 && noteType != 0 && !tie;
        if (startsWith(id, "NoteEffect_Harmonic_"))
            return !selection && !percussion && normal;
        // Takes what the rules above left over, such as bend, trill and hammer-on: one normal or
        // tied note, not on a percussion track.
        if (startsWith(id, "NoteEffect_"))
            return !selection && pitched;
        // On a percussion track the upstroke and downstroke remain; the other beat effects are
        // refused.
        if (startsWith(id, "BeatEffect_"))
            return !selection && status == 1 && beatHasNote
                   && (!percussion || id == QLatin1String("BeatEffect_Upstroke")
                       || id == QLatin1String("BeatEffect_Downstroke"));
        if (id == QLatin1String("Note_SoundDuration"))
            return !selection && (normal || tie);
        if (id == QLatin1String("Note_Tie"))
            return !selection;
        if (id == QLatin1String("Beat_Text") || id == QLatin1String("Beat_MixTable"))
            return !selection && at.voice == 0;
        if (id == QLatin1String("Beat_ChordDiagram") || startsWith(id, "WahWah_"))
            return !selection && at.voice == 0 && !percussion;
        if (id == QLatin1String("Beat_Insert") || id == QLatin1String("Beat_CopyBeatToTheEnd"))
            return !selection && status != 0;
        // A selection can be deleted whatever lies under the cursor; otherwise the beat must not
        // be empty.
        if (id == QLatin1String("Beat_Delete"))
            return selection || status != 0;
        if (id == QLatin1String("Note_ForceTupletBracket"))
            return valid && tupletAtCursor;
        if (id == QLatin1String("Note_AutoLink") || id == QLatin1String("Note_ForceLink")
            || id == QLatin1String("Note_BreakLink"))
            return selection && selectedBeats > 1;
        // Exactly two beats of one voice, as the command concerns the beam between a pair.
        if (id == QLatin1String("Note_BreakSecondaryBeam"))
            return selection && !wholeBars && selectedBeats == 2;
        if (id == QLatin1String("Note_8va") || id == QLatin1String("Note_8vb") || id == QLatin1String("Note_15ma")
            || id == QLatin1String("Note_15mb"))
            return !percussion && withSelection(beatHasNote);
        if (id == QLatin1String("Note_TransposeUpSemitone") || id == QLatin1String("Note_TransposeDownSemitone")
            || id == QLatin1String("Note_MoveUp") || id == QLatin1String("Note_MoveDown")) {
            // The piano roll moves the canvas's selected notes; the score view
            // a selection's notes, or the cursor note when it has somewhere to go.
            if (pianoRollLayout)
                return !rollSelection.isEmpty();
            return !percussion && (selection ? selectionHasNote : context.notePositionTarget(id).has_value());
        }
        if (startsWith(id, "Fingering_"))
            return !selection && !percussion && (normal || dead);
        // The index is the number of steps now applied: at 3 of 5 both undo and redo are open, at
        // 0 there is nothing to undo and at 5 nothing to redo.
        if (id == QLatin1String("Edit_Undo"))
            return context.session.history.index() > 0;
        if (id == QLatin1String("Edit_Redo"))
            return context.session.history.index() < context.session.history.count();
        if (id == QLatin1String("Edit_Paste")) {
            // The piano roll's canvas pastes its own notes; the score view notes or bars.
            if (pianoRollLayout)
                return context.hasPianoRollCanvas() && zoza::clipboardHasKind("piano");
            return zoza::clipboardHasKind("notes") || zoza::clipboardHasKind("bars");
        }
        // One bar must remain, and by the next rule one track.
        if (id == QLatin1String("Bar_Delete"))
            return valid && score->barCount > 1;
        if (id == QLatin1String("Track_Remove"))
            return valid && score->tracks.size() > 1;
        if (id == QLatin1String("Track_MoveUp"))
            return valid && at.track > 0;
        if (id == QLatin1String("Track_MoveDown"))
            return valid && size_t(at.track) + 1 < score->tracks.size();
        // An editing action without a rule of its own is available whenever the score can be
        // edited.
        return true;
    };

    const bool playbackShown = playing || playheadShown;
    for (auto it = context.actions.cbegin(); it != context.actions.cend(); ++it) {
        const QString& id = it.key();
        // Actions that do not edit are passed over, so that viewing and playing stay usable when
        // editing is blocked.
        if (!isEditingAction(id))
            continue;
        QAction* action = it.value();
        bool enabled = false;
        // Stays enabled during playback, so its button is not grayed; its tool buttons are made to
        // ignore the mouse further down instead.
        if (id == QLatin1String("Tempo_StartingTempo"))
            enabled = valid && !context.session.busy();
        else
            enabled = canEdit && available(id);
        action->setEnabled(enabled);
        // During playback a disabled action also loses its check; at other times this holds just
        // for the dynamic levels. The two ids left out are settings, and sync would not set
        // Voice_GrayInactive again.
        if (!enabled && id != QLatin1String("Dynamic_ApplyToChord") && id != QLatin1String("Voice_GrayInactive")
            && (playbackShown || startsWith(id, "Dynamic_")))
            action->setChecked(false);
    }
    // Unlike the action, the menu entry is disabled while the playhead is shown.
    if (context.startingTempoMenuEntry)
        context.startingTempoMenuEntry->setEnabled(valid && !context.session.busy() && !playbackShown);
    context.updateTransportActions();

    // Tool buttons of the starting tempo ignore the mouse while playing.
    QAction* startingTempo = context.actions.value(QStringLiteral("Tempo_StartingTempo"));
    for (QToolBar* toolbar : std::as_const(context.toolbars)) {
        if (!toolbar)
            continue;
        for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            // Set on each run with the present state, so the buttons take the mouse again once
            // playback is over.
            if (startingTempo && button->defaultAction() == startingTempo)
                button->setAttribute(Qt::WA_TransparentForMouseEvents, playbackShown);
        }
    }

    // Tuplet controls.
    if (context.tupletToggle) {
        context.tupletToggle->setEnabled(canEdit);
        if (!canEdit)
            context.tupletToggle->setChecked(false);
    }
    if (auto* tupletButton = context.window.findChild<QToolButton*>(QStringLiteral("TupletButton")))
        tupletButton->setEnabled(canEdit);
    // The choices are found by name among all actions of the window, since they are no part of the
    // table of actions walked above.
    for (QAction* choice : context.window.findChildren<QAction*>())
        if (choice->objectName().startsWith(QLatin1String("TupletChoice_")))
            choice->setEnabled(canEdit);

    // Effect choice buttons follow the actions of their choices.
    for (const EffectChoice& button : context.effectChoiceButtons()) {
        // Reads the enabling just given to the actions, so it must follow that loop. A button
        // whose current choice has no action is disabled.
        if (!button.toggle)
            continue;
        const QAction* current = context.actions.value(button.current);
        button.toggle->setEnabled(current && current->isEnabled());
        if (playbackShown)
            button.toggle->setChecked(false);
        if (button.menu)
            for (QAction* entry : button.menu->actions()) {
                const QString id = entry->data().toString();
                if (id.isEmpty())
                    continue;
                const QAction* target = context.actions.value(id);
                entry->setEnabled(target && target->isEnabled());
            }
    }
    // Editing pop-ups: usable while any entry of their menu is.
    for (QToolBar* toolbar : std::as_const(context.toolbars)) {
        if (!toolbar)
            continue;
        for (QToolButton* button : toolbar->findChildren<QToolButton*>())
            if (button->property("EditingPopup").toBool() && button->menu()) {
                // A separator does not count as an entry, so a menu left with separators and
                // disabled entries disables its button. The effect menus have been updated by now,
                // so their entries show the new state.
                bool any = false;
                for (QAction* entry : button->menu()->actions())
                    any = any || (!entry->isSeparator() && entry->isEnabled());
                button->setEnabled(any);
            }
    }

    if (QAction* multitrackAction = context.actions.value(QStringLiteral("View_Multitrack")))
        multitrackAction->setEnabled(true);
    // These ids can pass the shared rules, so they are switched off afterwards for the piano roll.
    if (pianoRollLayout)
        for (const char* id : {"Rhythm_Rest", "Note_Tie", "Note_8va", "Note_8vb", "Note_15ma", "Note_15mb"})
            if (QAction* action = context.actions.value(QLatin1String(id)))
                action->setEnabled(false);
    // Needs a score that is not busy, but neither a valid cursor nor stopped playback.
    const bool instrumentsUsable = score && !context.session.busy();
    for (QToolBar* view : context.instrumentToolbars())
        if (view)
            view->setEnabled(instrumentsUsable);
    // In the piano roll it is offered without asking whether notes are selected on the canvas;
    // elsewhere it needs a selection in the score.
    if (context.deleteSelectedNotes)
        context.deleteSelectedNotes->setEnabled(canEdit && (selection || pianoRollLayout));
}

// Tells the check as the last sync or a click left it, without looking at the score; an id that
// has no action gives false.
bool ActionStates::isChecked(const QString& id) const
{
    const QAction* action = context.actions.value(id);
    return action && action->isChecked();
}

} // namespace zoza::window
