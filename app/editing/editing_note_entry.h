#pragma once

// Keyboard note entry as changes of the score document: frets with the
// two-digit window, pitches placed on a free string, ghost and dead notes,
// deleting notes and selected beats, and the duration keys. Each function
// reads the current score and returns the changed copy for the window to
// commit; none of them touches the window.

#include "editing_targets.h"

#include "zoza_json.h"

#include <QString>

#include <string>

namespace zoza {
struct Score;
}

namespace zoza::editing {

// The note-entry state that the window keeps from one key to the next.
struct EntryState
{
    zoza::Json duration;     // the duration of every beat entry creates
    int velocity = 95;       // the velocity of every note entry creates
    int fretOverride = -1;   // fret to enter instead of the typed digit
    int pitchOverride = -1;  // pitch to place on a free string instead
    int preferredString = -1;
    int pendingFretDigit = -1; // first digit of a possible two-digit fret
    long long pendingAgeMs = -1; // since the last fret digit; negative: none yet
};

// Longest pause between the two digits of a two-digit fret.
inline constexpr long long fretDigitWindowMs = 899;

// The cursor on the standard-notation staff: its step (38 on the top line,
// one per line or space) and accidental (-1, 0, +1).
struct StaffCursor
{
    bool onStaff = false;
    bool onNote = false;
    int step = 38;
    int accidental = 0;
};

// What a key does to the note at the cursor.
struct NoteEdit
{
    enum class Kind {
        Nothing,    // nothing to commit (the state below may still change)
        DeleteBeat, // the cursor beat has no notes: delete the beat instead
        Measure,    // one-measure step from `before` to `after`
        Document,   // commit `document` (a measure-local document)
    };
    Kind kind = Kind::Nothing;
    zoza::Json before;
    zoza::Json after;
    zoza::Json document;
    QString label;
    int beat = 0;   // the cursor beat afterwards
    int string = 1; // the cursor string afterwards
    bool insertionCleared = false;
    int pendingFretDigit = -1;
    bool restartDigitTimer = false;
    bool staffOnNote = false; // the staff cursor's on-note flag afterwards
};

// A digit, "O", "X", Backspace or Delete (Qt key codes) at the cursor with no
// range selection. `insertionTick` is the score view's insertion tick when it
// belongs to the cursor bar and voice, else negative.
NoteEdit editNoteAtCursor(const zoza::Score& score, const Cursor& cursor, long long insertionTick, int key,
                          const EntryState& state, const StaffCursor& staff);

// The pitch typed on the staff: the staff step and accidental, less the
// track's notation shift, plus the beat's octave marking (1..4).
int staffPitch(const StaffCursor& staff, int notationShift, int octaveMarking);

// "O" and "X" on a range selection: the measure-local document of the
// selected bars in which every selected note is made a ghost (dead) note, or
// all are made plain again when they all were. The document is returned even
// when nothing changed (the commit then records nothing).
zoza::Json ghostSelectionDocument(const zoza::Json& document, const Cursor& cursor,
                                  const RangeSelection& selection);
zoza::Json deadSelectionDocument(const zoza::Json& document, const Cursor& cursor,
                                 const RangeSelection& selection);

// Backspace or Delete on a range selection: the selected beats removed,
// the bars retimed and orphaned ties repaired, as a measure-local document of
// the changed measures, with the cursor to show afterwards (the lower bar, at
// the first removed beat of the cursor voice).
struct BeatDeletion
{
    zoza::Json document;
    Cursor after;
};
BeatDeletion deleteSelectedBeats(const zoza::Json& document, const Cursor& cursor, const RangeSelection& selection);

// The rhythm action of a duration key: "-" halves `value` (the cursor
// beat's note value, or the entry duration's after the last beat), "+" and
// "=" double it, within whole..sixty-fourth ("Rhythm_Quarter", ...).
QString durationKeyAction(int key, int value);

} // namespace zoza::editing
