/*
 * Turns a key press at the cursor or on a range selection into an edited copy of the score's JSON,
 * leaving the input score untouched. A key at the cursor passes through three stages: the measure
 * is copied, the target beat is found or created, and the note on it is changed. Digits become a
 * fret directly, through the two-digit window, or through a pitch that is placed on a free string.
 * Edits that add or alter a note come back as a before and after measure, whereas removals also
 * run a tie repair on the track and come back as a document. State such as the pending digit is
 * not stored here but goes back to the caller in the result, which must pass it in again with the
 * next key.
 */
#include "editing_note_entry.h"

#include "internal/editing_json.h"
#include "tie_repair.h"

#include "compiled_score.h"
#include "default_objects.h"
#include "rests.h"
#include "timeline.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace zoza::editing {

using json = zoza::Json;

namespace {

bool isDigitKey(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

bool isEraseKey(int key)
{
    return key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

// The pitch shift of a beat's octave marking.
int octaveShift(int marking)
{
    switch (marking) {
    case 1:
        return 12;
    case 2:
        return 24;
    case 3:
        return -12;
    case 4:
        return -24;
    default:
        return 0;
    }
}

// A new normal note on `string` with the entry velocity, appended to the
// beat's notes; returns its index.
int appendNewNote(json& beat, int string, int velocity, int fret)
{
    json note = templateFor("Note");
    setNoteType(note, noteNormal);
    note[doc::note::velocity] = velocity;
    note[doc::note::string] = string;
    note[doc::note::value] = fret;
    json& notes = beatNotes(beat);
    // The note goes to the end, whatever its string. The returned index therefore holds only until
    // the notes are sorted, which editNoteAtCursor does as its last change to the beat.
    notes.push_back(std::move(note));
    return int(notes.size()) - 1;
}

// A note becomes a ghost note: an accent lowers its velocity (to at least
// 15) and is dropped.
void makeGhost(json& note)
{
    const auto effect = note.find(doc::note::effect);
    const bool hasEffect = effect != note.end() && effect->is_object();
    // The heavy accent wins when both flags are set, so at most 32 is taken off.
    const int accent = hasEffect && effect->value(doc::noteEffect::heavyAccentuatedNote, false) ? 32
                       : hasEffect && effect->value(doc::noteEffect::accentuatedNote, false) ? 16
                                                                                              : 0;
    // Velocity 95 with a heavy accent becomes 63, and 40 becomes 15 instead of 8. The accents are
    // dropped below, so a repeated call does not subtract again. Nothing records the old velocity,
    // and clearing the ghost flag later does not bring it back.
    note[doc::note::velocity] = std::max(15, note.value(doc::note::velocity, 95) - accent);
    json& flags = note[doc::note::effect];
    flags[doc::noteEffect::accentuatedNote] = false;
    flags[doc::noteEffect::heavyAccentuatedNote] = false;
    flags[doc::noteEffect::ghostNote] = true;
}

bool isGhost(const json& note)
{
    const auto effect = note.find(doc::note::effect);
    return effect != note.end() && effect->is_object() && effect->value(doc::noteEffect::ghostNote, false);
}

// String numbers start at 1, so string 0 can stand for "no place found".
struct Placement
{
    int string = 0;
    int fret = 0;
};

// The free string that plays pitch `pitch` at the cursor beat: the one
// nearest the preferred string, else the one with the lowest fret. String 0
// when none qualifies.
Placement placePitch(const zoza::Track& track, int frets, const json& measure, long long start, int pitch,
                     int preferredString)
{
    const std::set<int> occupied = stringsAt(measure, start, -1);
    Placement best;
    for (int string = 1; string <= track.stringCount; ++string) {
        if (occupied.count(string))
            continue;
        int fret = pitch;
        // Percussion has no tuning: the pitch itself is stored as the fret and fits every free
        // string.
        if (track.isPercussionTrack) {
            if (pitch < 0 || pitch > 127)
                continue;
        } else {
            // With tuning 40 and offset 0, pitch 45 needs fret 5; on a string tuned to 50 it would
            // need fret -5, so that string is skipped.
            fret = pitch - track.tuning[size_t(string - 1)] - track.offset;
            if (fret < 0 || fret > frets)
                continue;
        }
        // The first string that fits is always taken; later ones must be strictly better. Ties
        // therefore go to the lower string number: with string 3 preferred and only 2 and 4 free,
        // 2 wins.
        bool better = best.string == 0;
        if (!better && preferredString > 0)
            better = std::abs(string - preferredString) < std::abs(best.string - preferredString);
        else if (!better)
            better = fret < best.fret;
        if (better)
            best = {string, fret};
    }
    return best;
}

// The fret of the latest note on `string` that starts before `start` in
// either voice of the measure (a later voice wins equal starts); 0 when none.
int earlierFret(const json& measure, long long start, int string)
{
    long long bestStart = std::numeric_limits<long long>::min();
    int fret = 0;
    for (const json& voice : measure.at(doc::measure::voices)) {
        const auto beats = voice.find(doc::voice::beats);
        if (beats == voice.end() || !beats->is_array())
            continue;
        for (const json& beat : *beats) {
            const long long beatStart = valueStart(beat, 0);
            // Equal starts are let through, which is how a later voice replaces an earlier one.
            // The beats need not be in time order, since the best start so far is compared each
            // time.
            if (beatStatus(beat) == beatEmpty || beatStart >= start || beatStart < bestStart)
                continue;
            const auto notes = beat.find(doc::beat::notes);
            if (notes == beat.end() || !notes->is_array())
                continue;
            for (const json& note : *notes) {
                // `bestStart` moves only when a note on this string is found, so a later beat
                // without one does not hide an earlier fret.
                if (note.is_object() && valueString(note, 0) == string && noteType(note) != noteNone) {
                    bestStart = beatStart;
                    fret = std::max(0, valueValue(note, 0));
                    break;
                }
            }
        }
    }
    return fret;
}

// A document holding only a copy of track `track` of `document`, for the
// edits that run the tie repair over a whole track.
// Collects every note of the selected beats.
std::vector<json*> selectedNotes(json& local, const Cursor& cursor, const RangeSelection& selection)
{
    // The pointers lead into `local` and stay valid only while no beat or note is added or
    // removed. markSelection keeps to this by changing fields of existing notes only.
    std::vector<json*> notes;
    forEachSelectedBeat(local, cursor.track, selection, cursor.voice, [&](int, int, json& beat) {
        json& list = beat[doc::beat::notes];
        if (!list.is_array())
            return;
        for (json& note : list) {
            if (note.is_object())
                notes.push_back(&note);
        }
    });
    return notes;
}

} // namespace

// Step 7 is the first note of the scale table at pitch 12, and every seven steps add an octave.
// For step 38 the remainder of 31 is 3 and the octave part is 5 * 12, so the pitch is 60 + 5 = 65
// before accidental and shifts.
int staffPitch(const StaffCursor& staff, int notationShift, int octaveMarking)
{
    static constexpr std::array<int, 7> scale{0, 2, 4, 5, 7, 9, 11};
    const int s = staff.step;
    // The second modulo keeps the index within 0 to 6 for steps below 7, where C++ gives a
    // negative remainder. Step 6 gives index 6 and octave part 0, so pitch 11.
    const int i = ((s - 7) % 7 + 7) % 7;
    return ((s - 7 - i) / 7 + 1) * 12 + scale[size_t(i)] + staff.accidental - notationShift
           + octaveShift(octaveMarking);
}

// The result starts as "nothing to commit" with the current cursor state, and each early return
// hands it back in that form. `kind` is set only once an edit is complete, so a rejected key
// discards the working copy.
NoteEdit editNoteAtCursor(const zoza::Score& score, const Cursor& cursor, long long insertionTick, int key,
                          const EntryState& state, const StaffCursor& staff)
{
    NoteEdit edit;
    edit.beat = cursor.beat;
    edit.string = cursor.string;
    edit.pendingFretDigit = state.pendingFretDigit;
    edit.staffOnNote = staff.onNote;
    const bool erase = isEraseKey(key);
    if (!erase && !isDigitKey(key) && key != Qt::Key_O && key != Qt::Key_X)
        return edit;

    const zoza::Track& track = score.tracks.at(size_t(cursor.track));
    const zoza::Bar& bar = track.bars.at(size_t(cursor.bar));
    const json& current = measureAt(score.document, cursor.track, cursor.bar);

    // Deleting on a beat without notes deletes the beat.
    if (erase && cursor.beat < voiceBeatCount(current, cursor.voice)) {
        const json& beat = current.at(doc::measure::voices).at(size_t(cursor.voice)).at(doc::voice::beats).at(
            size_t(cursor.beat));
        const auto notes = beat.find(doc::beat::notes);
        if (notes == beat.end() || notes->is_null() || notes->empty()) {
            edit.kind = NoteEdit::Kind::DeleteBeat;
            return edit;
        }
    }

    json after = current;
    int beatIndex = cursor.beat;
    if (insertionTick >= 0) {
        // At an insertion point there is no beat yet, so there is nothing to erase.
        if (erase)
            return edit;
        beatIndex = ensureBeatAt(after, cursor.voice, bar.start, int(insertionTick), state.duration);
        edit.insertionCleared = true;
    }
    {
        json& beats = voiceBeatArray(after, cursor.voice);
        if (beatIndex < 0 || size_t(beatIndex) >= beats.size()) {
            if (erase)
                return edit;
            // A cursor behind the last beat gets a new rest, which starts where the non-empty
            // beats end. In a bar starting at 3840, two beats of 960 ticks put it at 5760. Empty
            // beats take no time here.
            long long start = bar.start;
            for (const json& beat : beats) {
                if (beatStatus(beat) != beatEmpty)
                    start += durationTicks(beat.at(doc::beat::duration));
            }
            json rest = newRestBeat(state.duration);
            rest[doc::beat::start] = start;
            beats.push_back(std::move(rest));
            beatIndex = int(beats.size()) - 1;
        }
    }
    edit.beat = beatIndex;
    // Taken only after a beat may have been added, because growing the array can move its elements
    // and would leave an earlier reference dangling.
    json& beat = voiceBeatArray(after, cursor.voice)[size_t(beatIndex)];
    int target = beatNoteOnString(beat, cursor.string);

    if (key == Qt::Key_O) {
        edit.pendingFretDigit = -1;
        if (target < 0)
            target = appendNewNote(beat, cursor.string, state.velocity, 0);
        json& note = beat[doc::beat::notes][size_t(target)];
        const bool ghost = isGhost(note);
        if (!ghost)
            makeGhost(note);
        // Clears the flag on a note that was a ghost; for a new ghost it repeats what makeGhost
        // has set. A dead note stays dead, as only a note without a type becomes normal below.
        note[doc::note::effect][doc::noteEffect::ghostNote] = !ghost;
        if (noteType(note) == noteNone)
            setNoteType(note, noteNormal);
        setBeatStatus(beat, beatNormal);
        edit.label = QStringLiteral("Ghost note");
    } else if (key == Qt::Key_X) {
        edit.pendingFretDigit = -1;
        if (target < 0) {
            // A new dead note takes over the fret last played on the string in this measure, or 0.
            // It is created as a normal note, so the toggle below turns it dead.
            const int fret = earlierFret(after, valueStart(beat, 0), cursor.string);
            target = appendNewNote(beat, cursor.string, state.velocity, fret);
        }
        json& note = beat[doc::beat::notes][size_t(target)];
        setNoteType(note, noteType(note) == noteDead ? noteNormal : noteDead);
        setBeatStatus(beat, beatNormal);
        edit.label = QStringLiteral("Dead note");
    } else if (erase) {
        edit.pendingFretDigit = -1;
        if (target < 0)
            return edit;
        json& notes = beat[doc::beat::notes];
        notes.erase(size_t(target));
        // Removing the last note leaves a rest, so the beat keeps its duration. Pressing the key
        // again then finds no notes and asks for the beat itself to be deleted.
        if (notes.empty())
            setBeatStatus(beat, beatRest);
        edit.label = QStringLiteral("Delete note");
    } else {
        const int entered = state.fretOverride >= 0 ? state.fretOverride : key - Qt::Key_0;
        int string = cursor.string;
        int fret = entered;
        bool newNote = false;
        // An explicit pitch comes before the staff position. Digits on the staff of a percussion
        // track do not take this path and are entered as frets on the cursor string.
        if (state.pitchOverride >= 0 || (staff.onStaff && !track.isPercussionTrack)) {
            const int pitch = state.pitchOverride >= 0
                                  ? state.pitchOverride
                                  : staffPitch(staff, track.notationShift, beatOctave(beat));
            const Placement place = placePitch(track, fretCount(trackObject(score.document, cursor.track)), after,
                                               valueStart(beat, 0), pitch, state.preferredString);
            if (place.string == 0)
                return edit;
            string = place.string;
            fret = place.fret;
            // The chosen string is free, while `target` was looked up on the cursor string, so a
            // note must be appended instead of changing the one at `target`.
            newNote = true;
            edit.string = string;
            edit.pendingFretDigit = -1;
            edit.staffOnNote = staff.onStaff;
        } else if (string < 1 || string > track.stringCount) {
            return edit;
        } else if (staff.onStaff) {
            edit.pendingFretDigit = -1;
        } else if (state.fretOverride >= 0) {
            // The fret given from outside counts as a first digit, so a digit typed soon after can
            // still extend it.
            edit.pendingFretDigit = entered;
        } else {
            const int pending = state.pendingFretDigit;
            // The limit keeps the sounding pitch at 127 or below: with tuning 64 and offset 0 the
            // highest fret is 63.
            const int limit = track.isPercussionTrack
                                  ? 99
                                  : std::min(99, 127 - track.tuning[size_t(string - 1)] - track.offset);
            // Typing 1 and then 2 in time gives fret 12 and clears the pending digit, so a
            // following 3 starts afresh. When the combination exceeds the limit, as 6 and 4 do for
            // a limit of 63, the second digit is entered alone and becomes the new first digit.
            if (pending >= 0 && state.pendingAgeMs >= 0 && state.pendingAgeMs <= fretDigitWindowMs
                && pending * 10 + entered <= limit) {
                fret = pending * 10 + entered;
                edit.pendingFretDigit = -1;
            } else {
                edit.pendingFretDigit = entered;
            }
        }
        edit.restartDigitTimer = true;
        // Catches what the limit above does not cover, such as a single digit or a given fret that
        // is too high.
        if (!track.isPercussionTrack && track.offset + track.tuning[size_t(string - 1)] + fret > 127) {
            edit.pendingFretDigit = -1;
            return edit;
        }
        if (newNote || target < 0)
            target = appendNewNote(beat, string, state.velocity, fret);
        // An existing note keeps its velocity and effects; just its fret and type are replaced, so
        // a dead note becomes normal.
        json& note = beat[doc::beat::notes][size_t(target)];
        note[doc::note::value] = fret;
        setNoteType(note, noteNormal);
        setBeatStatus(beat, beatNormal);
        edit.label = QStringLiteral("Enter fret");
    }

    // Must come after the last use of `target`, because sorting changes the indices.
    json& notes = beat[doc::beat::notes];
    if (notes.is_array() && !notes.empty())
        sortNotesByString(notes);

    if (erase) {
        // Removing a note can leave a tied note in a later bar without its origin, so this result
        // is not limited to the one measure.
        edit.document = replaceMeasureRepairingTies(score, cursor.track, cursor.bar, std::move(after));
        edit.kind = NoteEdit::Kind::Document;
        return edit;
    }
    edit.before = current;
    edit.after = std::move(after);
    edit.kind = NoteEdit::Kind::Measure;
    return edit;
}

namespace {

// Ghost (dead) notes on the selection: all plain again when all were, else
// all marked.
json markSelection(const json& document, const Cursor& cursor, const RangeSelection& selection, bool ghost)
{
    json local = measureLocalDocument(document, cursor.track, selection.lowerBar(), selection.upperBar());
    const std::vector<json*> notes = selectedNotes(local, cursor, selection);
    // An empty selection counts as "all", which is harmless because the loop below then has
    // nothing to change.
    const bool all = std::all_of(notes.begin(), notes.end(), [ghost](const json* note) {
        return ghost ? isGhost(*note) : noteType(*note) == noteDead;
    });
    for (json* note : notes) {
        if (ghost && all)
            (*note)[doc::note::effect][doc::noteEffect::ghostNote] = false;
        else if (ghost)
            makeGhost(*note);
        else
            setNoteType(*note, all ? noteNormal : noteDead);
    }
    return local;
}

} // namespace

json ghostSelectionDocument(const json& document, const Cursor& cursor, const RangeSelection& selection)
{
    return markSelection(document, cursor, selection, true);
}

json deadSelectionDocument(const json& document, const Cursor& cursor, const RangeSelection& selection)
{
    return markSelection(document, cursor, selection, false);
}

BeatDeletion deleteSelectedBeats(const json& document, const Cursor& cursor, const RangeSelection& selection)
{
    json work = trackWorkDocument(document, cursor.track);
    json& measures = workTrack(work, cursor.track)[doc::track::measures];
    const json& headers = document.at(doc::document::song).at(doc::song::measureHeaders);
    const int lower = selection.lowerBar();
    // Found before anything is removed. With beats 2 and 3 of five selected, index 2 afterwards
    // holds the former beat 4, so the cursor lands on what follows the gap. When nothing in this
    // voice is selected, it lands behind the last beat.
    int first = 0;
    if (size_t(lower) < measures.size()) {
        const json& beats = voiceBeatArray(measures[size_t(lower)], cursor.voice);
        first = int(beats.size());
        for (size_t i = 0; i < beats.size(); ++i) {
            if (selection.isSelected(lower, valueStart(beats[i], 0))) {
                first = int(i);
                break;
            }
        }
    }
    for (int bar = lower; bar <= selection.upperBar() && size_t(bar) < measures.size(); ++bar) {
        json& measure = measures[size_t(bar)];
        for (int voice = 0; voice < 2; ++voice) {
            // Whole bars lose the beats of both voices; otherwise only the cursor voice is
            // touched.
            if ((!selection.wholeBars && voice != cursor.voice)
                || size_t(voice) >= measure.at(doc::measure::voices).size())
                continue;
            json& beats = voiceBeatArray(measure, voice);
            json kept = json::array();
            for (json& beat : beats) {
                // The selection is tested against the original start ticks, so a bar must be
                // filtered completely before it is retimed.
                if (!selection.isSelected(bar, valueStart(beat, 0)))
                    kept.push_back(std::move(beat));
            }
            beats = std::move(kept);
        }
        // Closes the gaps by laying the remaining beats out again from the bar's start in the
        // measure headers.
        retimeBeats(measure, valueStart(headers.at(size_t(bar)), 0));
    }
    // Runs once after all bars are done, since a tie can reach from a removed beat into a later
    // bar.
    repairOrphanTies(work, cursor.track);
    BeatDeletion deletion;
    deletion.document = changedMeasuresDocument(document, cursor.track, workTrack(work, cursor.track));
    deletion.after = {cursor.track, lower, cursor.voice, first, cursor.string};
    return deletion;
}

QString durationKeyAction(int key, int value)
{
    static const char* const names[] = {"Whole", "Half", "Quarter", "Eighth", "Sixteenth", "ThirtySecond",
                                        "SixtyFourth"};
    // Any key other than minus doubles. Clamping before the logarithm keeps the index within the
    // seven names: minus on a whole note gives 0, raised to 1, and doubling 64 gives 128, lowered
    // to 64. A quarter (4) doubles to 8, whose logarithm 3 selects "Eighth".
    const int changed = std::clamp(key == Qt::Key_Minus ? value / 2 : value * 2, 1, 64);
    const int index = int(std::log2(double(changed)));
    return QStringLiteral("Rhythm_") + QLatin1String(names[index]);
}

} // namespace zoza::editing
