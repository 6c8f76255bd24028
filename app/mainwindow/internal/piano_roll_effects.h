#pragma once

// The dialog path of the piano roll's effect commands, over a list of
// selected notes: the dialog edits the first note through the cursor, and
// what it changed is copied to the other selected notes of its track and
// voice, all as one undo step.

#include <QString>

#include <vector>

class MainWindow;

// One selected note: its track, voice, bar, beat index in the voice and note
// index in the beat's "notes".
struct SelectedNote
{
    int track = 0;
    int voice = 0;
    int bar = 0;
    int beat = 0;
    int note = 0;
};

// Runs the dialog command `id` ("NoteEffect_Bend", "BeatEffect_TremoloBar",
// "Note_SoundDuration", ...) on the first note and copies its result to the
// others. Dialog and copy share one undo group, closed however the command
// ends (an exception included).
void applyEffectDialogToNotes(MainWindow& window, const QString& id, const std::vector<SelectedNote>& selection);
