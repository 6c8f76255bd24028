#pragma once

// The dispatcher's chain: the one table of the order in which an action id is
// offered to the commands, and the routes the window's parts register.
//
// The steps and who registers them:
//   window commands  3 metronome and count-in, 4 tempo presets, 6 score
//                    browser, 14 select all, 19 reset toolbars, 23 multitrack,
//                    26 view layout, 28 dynamics to chord, 43 exit, 45 voice,
//                    46 grey inactive voices, 49 hide staves, 55 about, 57-58
//                    bar moves, 60 marker jumps, 62-65 track moves,
//                    66 appearance, 67 interface size, 68-70 toolbars
//   documents and dialogs
//                    5 new, 7 open, 17 score information, 44 save, 51 MIDI
//                    export, 59 and 61 marker dialogs
//   preferences      18
//   editing          8, 9, 20-22, 24, 25, 27, 29-42, 47, 48 and the piano-roll
//                    steps 10-13 and 15
//   undo history     50 undo and redo, and the window commands that commit
//                    edits: 32 wah, 35 copy and tie beat, 36 tie note
//   dialog commands  16
//   transport        52-54
//   navigation       56
//
// A step that declines an id (its run returns false) passes it on down the
// chain; an id no route takes is reported as not implemented by the caller.

#include "command_registry.h"

#include <vector>

namespace zoza::window {

// The steps of the chain, in the order ids are tested. Steps whose command is
// not built yet have no route, so their ids end as "not implemented".
enum CommandStep : int {
    StepMetronome = 3,
    StepTempoPreset = 4,
    StepNewScore = 5,
    StepBrowseSongsterr = 6,
    StepOpenScore = 7,
    StepTrackList = 8,
    StepTrackProperties = 9,
    StepPianoRollCopy = 10,
    StepPianoRollCut = 11,
    StepPianoRollPaste = 12,
    StepPianoRollSelectAll = 13,
    StepSelectAll = 14,
    StepPianoRollNotes = 15,
    StepDialogCommand = 16,
    StepScoreInformation = 17,
    StepPreferences = 18,
    StepResetToolbars = 19,
    StepTupletBracket = 20,
    StepBeams = 21,
    StepNotation = 22,
    StepMultitrack = 23,
    StepBars = 24,
    StepTimeSignature = 25,
    StepViewLayout = 26,
    StepNotePosition = 27,
    StepDynamicsToChord = 28,
    StepDynamics = 29,
    StepNotationMarks = 30,
    StepNoteEffects = 31,
    StepWah = 32,
    StepSlides = 33,
    StepLetRingAccents = 34,
    StepBeatCopyAndTie = 35,
    StepNoteTie = 36,
    StepDeadNote = 37,
    StepOctaves = 38,
    StepGhostNote = 39,
    StepSlideInOut = 40,
    StepTremoloPicking = 41,
    StepRhythm = 42,
    StepExit = 43,
    StepSave = 44,
    StepVoice = 45,
    StepGrayInactive = 46,
    StepMoveVoiceNote = 47,
    StepCompleteBars = 48,
    StepHideStaves = 49,
    StepUndoRedo = 50,
    StepExportMidi = 51,
    StepPlay = 52,
    StepPlayFromStart = 53,
    StepStop = 54,
    StepAbout = 55,
    StepNavigate = 56,
    StepFirstLastBar = 57,
    StepPreviousNextBar = 58,
    StepInsertMarker = 59,
    StepMarkerJump = 60,
    StepMarkerList = 61,
    StepPreviousTrack = 62,
    StepNextTrack = 63,
    StepFirstLastTrack = 64,
    StepGoToTrack = 65,
    StepAppearance = 66,
    StepInterfaceSize = 67,
    StepToolbar = 68,
    StepInstrumentToolbar = 69,
    StepAllToolbars = 70,
};

class CommandChain final : public CommandRegistry
{
public:
    // After every route of the same or an earlier step: registration order
    // decides within a step.
    void addCommandRoute(CommandRoute route) override;
    // The first route that matches the id in the current state, or null.
    const CommandRoute* find(const QString& id) const;
    // Offers the id to the routes in order; false when none took it.
    bool run(const QString& id, const QString& label) const;

private:
    std::vector<CommandRoute> routes; // ordered by step
};

} // namespace zoza::window
