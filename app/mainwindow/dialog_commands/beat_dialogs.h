#pragma once

// The dialog commands on the beat under the cursor.
//
// beat_context.cpp: the beat under the cursor as a copy to edit, the note on
// the cursor string, running a note-level dialog, and writing the edited beat
// back as one commit.
// beat_dialogs.cpp: beat text, mix table and sound duration.
// effect_dialogs.cpp: the effect dialogs of the cursor note or beat (grace
// note, trill, artificial harmonic, bend, tremolo bar, strokes), each with a
// live preview of the edited beat; the result is one undo step.
// chord_dialogs.cpp: "Beat_ChordDiagram", the chord dialog with the chord
// suggested from the sounding notes and its audition.

#include "chords.h"
#include "command_registry.h"
#include "preferences.h"
#include "score_session.h"
#include "sequence.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QDialog;
class QWidget;
class ScorePage;

namespace zoza::window {

class DialogChain;

// The beat under the cursor, as the beat and effect dialog commands edit it.
struct BeatContext
{
    Selection at;       // the cursor snapshot
    zoza::Json working; // the measure-local working document of some dialogs, else null
    const zoza::Json* source = nullptr; // the score document
    zoza::Json beat;    // a copy of the cursor beat, or a new rest beat
    bool newBeat = false; // the cursor stands after the voice's last beat
    int noteIndex = -1;   // the beat's note on the cursor string, or -1
    zoza::Json* note();   // that note in `beat`, or null
    const zoza::Json& song() const;
};

class BeatDialogs
{
public:
    struct Context
    {
        const ScoreSession& session;
        ScorePage& scoreView; // the cursor tick, the selection, the current track
        const Preferences& preferences; // the display transposition
        const QString& settingsPath;    // the chord dialog's own settings
        const zoza::Json& inputDuration; // of a new beat
        QWidget* parent;                 // of the dialogs
        // The action's text ("&" included), or the id for an unknown one.
        std::function<QString(const QString& id)> actionLabel;
        std::function<void()> refreshActionStates;
        // The commit path.
        std::function<void(const QString& label, zoza::Json document, Selection after)> commitDocument;
        std::function<zoza::Json(int track, std::map<int, zoza::Json> measures)> localMeasuresDocument;
        std::function<void(MeasureStep step)> pushMeasureStep;
        // The program names of the patch chosen for a track's port.
        std::function<const QStringList&(const zoza::Json& track)> trackPatchList;
        // The preview player: stopped, the cursor beat of an edited measure
        // played, a sequence played on an output device, a track's device.
        std::function<void()> stopPreview;
        std::function<void(const zoza::Json& measure, int tick)> previewCursorBeat;
        std::function<void(zoza::midi::Sequence sequence, int device)> playPreview;
        std::function<int(const zoza::Json& track)> trackOutputDevice;
    };

    BeatDialogs(DialogChain& chain, Context context);

    // The beat dialog branches of the dialog chain (chord diagram, text, mix
    // table, sound duration).
    void registerBeatCommands();
    // The effect dialog branches.
    void registerEffectCommands();

    BeatContext makeBeatContext(const QString& id) const;
    // Runs a note-level dialog: without a note under the cursor its OK button
    // is disabled and a hint is shown. True when it was accepted.
    static bool execNoteEffectDialog(QDialog& dialog, const BeatContext& context);
    // The common finish: when `changed`, the edited beat replaces the cursor
    // beat (or, for a new beat that is no longer a fresh rest, is appended and
    // the document retimed) and is committed under the action's text without
    // "&"; then the action states are refreshed.
    void finishBeatCommand(BeatContext& context, const QString& id, bool changed);

    void beatTextCommand();
    void beatMixTableCommand(const QString& id);
    void soundDurationCommand(const QString& id);
    void effectDialogCommand(const QString& id);

    // "Beat_ChordDiagram": the chord dialog on the cursor beat's chord (or on
    // a chord suggested from the notes sounding at the cursor or in the
    // selection), with an audition of the chord; one undo step on OK.
    void chordDiagramCommand(const QString& id);
    // The chord the score's notes form at `from` (or over from..to with
    // `range`), across the pitched tracks; nothing when none fits.
    std::optional<zoza::chords::Definition> chordAt(qint64 from, qint64 to, bool range) const;
    // Semitones added to a track's pitches for display: 0 without a score,
    // for a track out of range and for a percussion track; else the fixed
    // score transposition when that preference is on, else the track's
    // tuning shift.
    static int displayTransposition(const ScoreSession& session, const Preferences& preferences, int track);
    // Sounds the pitches together with the track's sound on its port's
    // output device (the preview player).
    void auditionChord(const zoza::Json& track, const std::vector<int>& pitches);

private:
    DialogChain& chain;
    Context host; // named apart from the BeatContext the commands edit
};

} // namespace zoza::window
