#pragma once

// One change of a note that the piano roll asks the main window to make. The
// piano roll never edits the score itself: it hands these records over, one at a
// time or as a list that the window applies as one undo step.

#include "zoza_json.h"

struct PianoRollEdit {
    enum Kind { AddNote = 0, MoveNote = 1, ResizeNote = 2, DeleteNote = 3 };

    int kind = AddNote;
    int track = 0;
    int voice = 0;         // 0 or 1
    int bar = 0;           // bar of the source note; for an add, the bar of the target tick
    int beat = -1;         // source beat among the beats of its voice; -1 for an add
    int note = -1;         // source note in its beat; -1 for an add
    int pitch = 60;        // source pitch, sounding (display transposition removed)
    int tick = 0;          // source start tick
    int targetBar = 0;     // bar holding the target start
    int targetTick = 0;    // target start tick; for a length edit the new end tick
    int targetPitch = 60;  // target pitch, sounding
    int gridTicks = 240;   // the canvas's grid length when the edit was made (clicked-note length)
    int length = 240;      // note length in ticks
    zoza::Json noteJson;   // the copied "Note" object for pasted notes; null otherwise
};
