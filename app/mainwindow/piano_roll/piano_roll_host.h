#pragma once

// The piano roll in the editor pane: its view as the second page of
// "EditorViews", the state pushed into it, its callbacks, its effects menu,
// and the clipboard, note-position and effect commands on its selected notes
// in the piano-roll layout. Each edit or list of edits is one undo step,
// committed through the window's commit path.

#include "command_registry.h"
#include "piano_roll_edit.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class PianoRollView;
class QAction;
class QPalette;
class QPoint;
class QScrollBar;
class QStackedWidget;
class QWidget;
class ScorePage;
struct Preferences;

namespace zoza {
struct Score;
} // namespace zoza

namespace zoza::window {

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

class PianoRollHost
{
public:
    struct Context
    {
        // The score; its history groups an effect dialog with the copy to
        // the other selected notes.
        ScoreSession& session;
        ScorePage& scoreView; // cursor, playhead
        // The window: the menus' and message boxes' parent, and its focus
        // proxy in the piano-roll layout.
        QWidget& window;
        Preferences& preferences; // layout, wheels, stripes; the zoom is written back
        const QString& settingsPath;
        const QHash<QString, QAction*>& actions; // icons, labels, effects menu
        zoza::Json& inputDuration;               // the grid; stepped by the view
        const bool& multitrack;                  // the other tracks show
        // What the last steps changed, for the refresh after an edit, undo or
        // redo: the measures, and whether a step installed the whole score.
        const std::set<std::pair<int, int>>& changedMeasures;
        const bool& reloaded;
        // The score view's scroll bar look on a scroll bar of the view.
        std::function<void(QScrollBar& bar)> styleScrollBar;
        std::function<int(int track)> displayTransposition;
        std::function<void()> updateActionEnabling;
        std::function<void()> syncActionStates;
        std::function<void()> followCursor;
        std::function<void()> updateInstrumentViews;
        std::function<bool()> playbackRunning;
        std::function<Selection()> cursor;
        // The commit path.
        std::function<void(const QString& label, zoza::Json document, Selection after)> commitDocument;
        std::function<void(const QString& label, int track, int bar, zoza::Json measure, Selection after)>
            commitSingleMeasure;
        std::function<void(const QString& label, int index, int templateBar, Selection after)> commitInsertBar;
        // The beat at `tick` of the cursor's measure sounds.
        std::function<void(const zoza::Json& measure, int tick)> previewCursorBeat;
        // A dialog command ("NoteEffect_Bend", ...) on the cursor.
        std::function<bool(const QString& id)> dialogCommand;
        // The drum pads' notes and preferred strings in pad order.
        std::function<std::vector<std::pair<int, int>>()> percussionPadStrings;
        // The keyboard view's display mode, scale root and scale (the stripes).
        std::function<int()> keyboardMode;
        std::function<int()> keyboardScaleRoot;
        std::function<int()> keyboardScaleType;
    };

    explicit PianoRollHost(Context context);

    // The clipboard and select-all on the canvas, and the note-position and
    // effect actions on its selected notes, in the piano-roll layout.
    void registerCommands(CommandRegistry& registry);
    // Builds the view as page 1 of `editorViews` and binds its callbacks.
    void createPianoRoll(QStackedWidget* editorViews);

    // The page of "EditorViews"; null until built.
    PianoRollView* pianoRollView = nullptr;

    // The piano roll's scale stripes, and the keys of the beat's pitches
    // while it shows (from the instrument view refresh).
    void refreshPianoRollHighlights();
    void showHighlights(const std::set<int>& beatPitches);
    bool shown() const;
    // The piano-roll part of applyViewMode and setMultitrack.
    void applyPianoRollView(bool layoutChanged);
    void applyPianoRollPalette(const QPalette& scrollBars);
    // The piano roll after an edit, undo or redo, and after the window
    // installed a score.
    void refreshPianoRollAfterEdit();
    void installPianoRollScore(bool resetPosition);
    // The length of the notes the piano roll places next (at least 1 tick);
    // the view is refreshed when it changes.
    void setInputLength(int ticks);
    // The playback position in the piano roll; -1 hides it.
    void updatePianoRollPlayhead(qint64 tick);
    // The canvas's selected notes (or the note at its cursor); empty without
    // a piano roll.
    QList<PianoRollEdit> pianoRollSelection() const;

    // Piano-roll edits: each edit or list of edits is one undo step.
    void applyPianoRollEdit(const PianoRollEdit& edit);
    void applyPianoRollEdits(const QList<PianoRollEdit>& edits);
    void applyPianoRollDrumEdits(const QList<PianoRollEdit>& edits);
    // A compiled copy of the score with bars appended until it reaches
    // `tick`; empty when no bars are needed or they cannot be added.
    std::optional<zoza::Score> documentCoveringTick(std::int64_t tick) const;
    // The view's callbacks: failures are shown in a "Piano Roll" warning box.
    void onPianoRollEdit(const PianoRollEdit& edit);
    void onPianoRollEdits(const QList<PianoRollEdit>& edits);
    // Effect actions on the notes selected in the piano roll; true when the
    // id was taken.
    bool noteEffectCommand(const QString& id);
    // The toggle ("Piano roll: note effects") or the dialog path ("Piano
    // roll: selected note effect") of effect `id` over the selected notes.
    void applyNoteEffect(const QString& id, const QList<PianoRollEdit>& selection);
    bool isEffectApplicable(const QString& id, const QList<PianoRollEdit>& selection) const;
    // The dialog path over a list of selected notes: the dialog command `id`
    // ("NoteEffect_Bend", "BeatEffect_TremoloBar", "Note_SoundDuration", ...)
    // edits the first note through the cursor, and what it changed is copied
    // to the other selected notes of its track and voice. Dialog and copy
    // share one undo group, closed however the command ends (an exception
    // included).
    void applyEffectDialogToNotes(const QString& id, const std::vector<SelectedNote>& selection);
    // The four note-position commands on the piano roll's selected notes;
    // true when the id was taken.
    bool pianoRollNotePositionCommand(const QString& id);
    // No score, or a load, save, playback or playhead keeps edits away.
    bool pianoRollEditsBlocked() const;

private:
    bool inPianoRollLayout() const;
    // After an added note: that note alone selected and current in the canvas
    // (by its bar, start tick, displayed pitch, preferring `string`).
    void selectPlacedPianoRollNote(int bar, int tick, int displayedPitch, int string);
    void focusPianoRollCanvas();
    // The view's callbacks: the canvas cursor moved (the score cursor follows
    // on the current track), a bar appended at the end ("Piano roll: append
    // bar"; false while busy), the input duration doubled or halved, the
    // effects menu ("PianoRollEffectsMenu") at a global position.
    void movePianoRollCursor(int track, int voice, int bar, int tick);
    bool appendPianoRollBar();
    void stepPianoRollDuration(bool shorter);
    void buildPianoRollEffectsMenu(const QPoint& globalPos);
    // Track, transposition, grid, background and wheel preferences into the view.
    void syncPianoRollState();

    Context context;
};

} // namespace zoza::window
