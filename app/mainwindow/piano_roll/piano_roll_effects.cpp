// The dialog path of the piano roll's effect commands, over a list of
// selected notes: the dialog edits the first note through the cursor, and
// what it changed is copied to the other selected notes of its track and
// voice, all as one undo step.

#include "piano_roll_host.h"

#include "compiled_score.h"
#include "editing_targets.h"
#include "memory_undo_stack.h"
#include "score_page.h"

#include "document_access.h"

#include <map>

namespace doc = zoza::doc;

using zoza::window::SelectedNote;

namespace {

// The returned pointer lies inside `measures` and is good only while that array is neither changed
// nor destroyed. A negative bar is ruled out before the cast to size_t, which would turn it into a
// huge index.
const zoza::Json* measureAt(const zoza::Json& measures, const SelectedNote& spot)
{
    if (!measures.is_array() || spot.bar < 0 || size_t(spot.bar) >= measures.size())
        return nullptr;
    return &measures[size_t(spot.bar)];
}

// The beat and the note a selection entry names in `measure`, or nulls.
std::pair<zoza::Json*, zoza::Json*> beatAndNote(zoza::Json& measure, const SelectedNote& spot)
{
    // Each level asks whether the key exists and the index fits before going down, so a stale
    // selection entry ends in nulls and adds nothing to the measure.
    zoza::Json* voices = measure.contains(doc::measure::voices) ? &measure[doc::measure::voices] : nullptr;
    if (!voices || !voices->is_array() || spot.voice < 0 || size_t(spot.voice) >= voices->size())
        return {};
    zoza::Json& voice = (*voices)[size_t(spot.voice)];
    zoza::Json* beats = voice.contains(doc::voice::beats) ? &voice[doc::voice::beats] : nullptr;
    if (!beats || !beats->is_array() || spot.beat < 0 || size_t(spot.beat) >= beats->size())
        return {};
    zoza::Json& beat = (*beats)[size_t(spot.beat)];
    zoza::Json* notes = beat.contains(doc::beat::notes) ? &beat[doc::beat::notes] : nullptr;
    if (!notes || !notes->is_array() || spot.note < 0 || size_t(spot.note) >= notes->size())
        return {};
    // Both pointers lead into `measure`, so writing through them changes the caller's copy. They
    // are set together or not at all, which is why callers test only the note.
    return {&beat, &(*notes)[size_t(spot.note)]};
}

// What the dialog of `id` edits: the value compared before and after.
zoza::Json editedValue(const QString& id, const zoza::Json& beat, const zoza::Json& note)
{
    // The whole effect object of the beat is compared, so a change to any of its members counts as
    // an edit.
    if (id.startsWith(QLatin1String("BeatEffect_")))
        return beat.value(doc::beat::effect, zoza::Json());
    // A note without a stored percentage compares as 1.0, so adding an explicit 1.0 is no change.
    if (id == QLatin1String("Note_SoundDuration"))
        return note.value(doc::note::durationPercent, zoza::Json(1.0));
    return note.value(doc::note::effect, zoza::Json());
}

// Copies the dialog's value from the reference beat and note.
void takeOver(const QString& id, const zoza::Json& fromBeat, const zoza::Json& fromNote, zoza::Json& beat,
              zoza::Json& note)
{
    // Only the named member is replaced and the target's other effects stay. A member the source
    // lacks is written as null, so an effect removed in the dialog is removed from the other notes
    // too.
    auto copyMember = [](const zoza::Json& from, zoza::Json& to, const char* key) {
        to[key] = from.is_object() ? from.value(key, zoza::Json()) : zoza::Json();
    };
    const zoza::Json fromBeatEffect = fromBeat.value(doc::beat::effect, zoza::Json());
    const zoza::Json fromNoteEffect = fromNote.value(doc::note::effect, zoza::Json());
    if (id == QLatin1String("BeatEffect_TremoloBar")) {
        copyMember(fromBeatEffect, beat[doc::beat::effect], doc::beatEffect::tremoloBar);
    } else if (id == QLatin1String("BeatEffect_Downstroke") || id == QLatin1String("BeatEffect_Upstroke")) {
        // Both stroke directions live in the one stroke member, so either command copies the same
        // two members.
        copyMember(fromBeatEffect, beat[doc::beat::effect], doc::beatEffect::stroke);
        copyMember(fromBeatEffect, beat[doc::beat::effect], doc::beatEffect::hasRasgueado);
    } else if (id == QLatin1String("Note_SoundDuration")) {
        // The sound duration sits on the note itself, not in its effect object, so it bypasses
        // copyMember.
        note[doc::note::durationPercent] = fromNote.value(doc::note::durationPercent, zoza::Json(1.0));
    } else {
        // Ids not named here end at the harmonic member, which is how the different
        // NoteEffect_Harmonic_ ids share one case. A dialog for another member needs its own line.
        const char* key = id == QLatin1String("NoteEffect_GraceNote")   ? doc::noteEffect::grace
                          : id == QLatin1String("NoteEffect_Trill")     ? doc::noteEffect::trill
                          : id == QLatin1String("NoteEffect_Bend")      ? doc::noteEffect::bend
                                                                        : doc::noteEffect::harmonic;
        copyMember(fromNoteEffect, note[doc::note::effect], key);
    }
}

} // namespace

namespace zoza::window {

// Works in a fixed order: keep the old bar, put the cursor on the first note, run the dialog,
// compare that note before and after, then write the difference to the rest. The first entry
// therefore decides the track, the voice and the source value.
void PianoRollHost::applyEffectDialogToNotes(const QString& id, const std::vector<SelectedNote>& selection)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (selection.empty() || !score)
        return;
    const SelectedNote& first = selection.front();
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    if (first.track < 0 || size_t(first.track) >= tracks.size())
        return;
    // A copy, not a reference, because the dialog edits the document and the comparison below
    // still needs the old values.
    const zoza::Json before = tracks[size_t(first.track)].value(doc::track::measures, zoza::Json());
    const zoza::Json* beforeMeasure = measureAt(before, first);
    if (!beforeMeasure)
        return;
    // oldBeat and oldNote point into this second, writable copy, so it has to live until the
    // comparison after the dialog.
    zoza::Json beforeCopy = *beforeMeasure;
    const auto [oldBeat, oldNote] = beatAndNote(beforeCopy, first);
    // All checks that can fail on the selection come before the cursor is moved and the undo group
    // opened, so a bad first entry leaves both untouched.
    if (!oldNote)
        return;

    ScorePage& page = context.scoreView;
    page.selectionActive = false;
    page.update();
    page.currentTrack = first.track;
    page.cursorBar = first.bar;
    page.cursorVoice = first.voice;
    page.cursorBeat = first.beat;
    // The cursor addresses a note by its string, while the selection holds an index into the
    // beat's notes, so the string is read from the note.
    page.cursorString = zoza::valueString(*oldNote, 1);
    page.insertionTick = -1;

    // Dialog and copy are one step; the group closes even when a command
    // throws through here.
    UndoMacroScope group(context.session.history, QStringLiteral("Piano roll: selected note effect"));
    // The result is read straight after this call, so the command has to have finished its edit
    // when it returns.
    context.dialogCommand(id);

    // Looked up again from the document instead of through `tracks`, which was taken before the
    // command ran.
    const zoza::Json& after = score->document.at(doc::document::song)
                                  .at(doc::song::tracks)
                                  .at(size_t(first.track))
                                  .at(doc::track::measures);
    const zoza::Json* afterMeasure = measureAt(after, first);
    if (!afterMeasure || selection.size() < 2)
        return;
    zoza::Json afterCopy = *afterMeasure;
    const auto [newBeat, newNote] = beatAndNote(afterCopy, first);
    // Equal values mean that the dialog was cancelled or confirmed without a change. The other
    // notes then keep their own values instead of being levelled to the first.
    if (!newNote || editedValue(id, *oldBeat, *oldNote) == editedValue(id, *newBeat, *newNote))
        return;

    // One working copy per bar, shared by the notes in it. With notes 2 to 4 in bars 3, 3 and 5,
    // the map ends with two entries, and the second note of bar 3 is written into the copy that
    // already holds the first.
    std::map<int, zoza::Json> copies;
    // Starts at 1 because the dialog has already edited the first note.
    for (size_t i = 1; i < selection.size(); ++i) {
        const SelectedNote& spot = selection[i];
        // The commit below covers a single track, so entries from other tracks are passed over, as
        // are other voices and bars that are not in the document.
        if (spot.track != first.track || spot.voice != first.voice || !measureAt(after, spot))
            continue;
        auto copy = copies.find(spot.bar);
        if (copy == copies.end())
            copy = copies.emplace(spot.bar, after[size_t(spot.bar)]).first;
        const auto [beat, note] = beatAndNote(copy->second, spot);
        if (note)
            takeOver(id, *newBeat, *newNote, *beat, *note);
    }
    // The copies are moved into one commit, which falls inside the open group together with the
    // dialog's own edit.
    if (!copies.empty())
        context.commitDocument(QStringLiteral("Apply selected note effect"),
                               zoza::editing::localMeasuresDocument(first.track, std::move(copies)), context.cursor());
}

} // namespace zoza::window
