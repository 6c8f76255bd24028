#pragma once

// The cursor keys of keyboard entry: Up and Down between strings or staff
// steps, Left and Right (Return and Enter act as Right) beat by beat through
// the cursor voice, adding a rest on an empty slot and a bar past the end.

#include "editing_note_entry.h"
#include "editing_targets.h"

#include "zoza_json.h"

namespace zoza {
struct Score;
}

namespace zoza::editing {

// Up (`up` true) or Down: the cursor string one towards string 1 or away
// from it, within the strings; on the staff, the staff step one up or down,
// wrapping within the steps the staff shows, with the accidental of the key
// signature and the on-note flag cleared.
struct VerticalMove
{
    int string = 1;
    StaffCursor staff;
};
VerticalMove moveCursorVertically(const zoza::Score& score, const Cursor& cursor, const StaffCursor& staff,
                                  bool up);

// What Left, Right, Return or Enter does.
struct CursorStep
{
    enum class Kind {
        Move,           // the cursor goes to (bar, beat)
        AddBeat,        // commit `measure` (a rest added) and show `after`
        InsertBarAfter, // the voice fills the last bar: a bar is inserted after it
    };
    Kind kind = Kind::Move;
    int bar = 0;
    int beat = 0;
    zoza::Json measure;
    Cursor after;
    bool appendsBar = false; // AddBeat: the rest completes the last bar, so a bar follows
};
CursorStep stepCursor(const zoza::Score& score, const Cursor& cursor, int key, const zoza::Json& entryDuration);

} // namespace zoza::editing
