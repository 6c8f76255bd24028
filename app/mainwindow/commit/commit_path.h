#pragma once

// The undo history and the commit path: the functions that turn a changed
// copy of (part of) the score document into one undo step and apply it, the
// applications of the steps, "Edit_Undo" / "Edit_Redo" and the history's
// change callback.
//
// Every edit of the score is one step of the session's history, made by one
// of the commit functions below. A command never changes score->document
// itself: it copies what it edits, changes the copy and hands it to a commit
// with an undo label and the cursor to show afterwards. A commit validates
// and compiles everything first (a failure throws std::runtime_error and
// records nothing), then pushes the step, which applies it at once; a copy
// equal to the current state records nothing. "Edit_Undo" and "Edit_Redo"
// run the same step backwards and forwards.
//
// Which commit to call:
//   commitSingleMeasure  one measure of one track (the cheapest step);
//   commitDocument       anything else: a measure-local document
//                        (localEditDocument, localMeasuresDocument) for
//                        edits confined to one track's measures, else a
//                        changed full copy of score->document;
//   commitHeaders        measure headers that do not move time (markers,
//                        repeats, double bars);
//   commitStartingTempo  the song's "tempo", "tempoName", "hideTempo";
//   commitInsertBar      one new bar in every track;
//   commitTrackList      tracks removed, added or reordered;
//   commitBarRange       a range of bars replaced in every track (time
//                        signatures, bars cut or pasted);
//   pushMeasureStep      a one-measure step built by the command itself.
// Several commits as one step: open a group for the command's scope,
//     UndoMacroScope group(history, QStringLiteral("Grace note"));
// every commit inside it joins the group, which closes when the scope
// ends, even by an exception.
//
// Example (a fret typed at the cursor):
//     const Selection at = cursor();
//     zoza::Json measure = currentMeasure(at.track, at.bar); // a copy
//     ... set the fret in `measure` ...
//     commitSingleMeasure(QStringLiteral("Enter fret"), at.track, at.bar,
//                         std::move(measure), at, true);
//
// A component reaches these through hooks of its own Context, which the
// window's wiring points at the commit path's functions of the same names.

#include "command_registry.h"
#include "edit_commit.h"
#include "score_session.h"
#include "window_types.h"

#include "score_changes.h"
#include "zoza_json.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

class QAction;
class QComboBox;
class QScrollArea;
class QTableWidget;
class QWidget;
class ScorePage;
struct Preferences;

namespace zoza {
struct Bar;
struct Score;
} // namespace zoza

namespace zoza::window {

class CommitPath {
  public:
    using Selection = zoza::window::Selection;
    using MeasureStep = zoza::window::MeasureStep;

    struct Context {
        // The score and its history; the steps change the score in place.
        ScoreSession& session;
        const Preferences& preferences;  // the layout (piano roll or not), "Editor/UndoCacheMiB"
        QWidget& window;                 // parent of the undo and redo failure boxes
        ScorePage& scoreView;            // the cursor the steps move, the layout they redo
        QScrollArea& scrollArea;         // kept where it was by a one-measure or header step
        QTableWidget& mixer;             // its row follows the edited track
        QTableWidget& overview;          // the bar headers' tooltips, a repaint of settled bars
        QComboBox* const& trackSelector; // made later; may be null
        QAction* const& playAction;      // made later; its icon while playing goes on
        const bool& multitrack;
        // The note-entry state a step reads or keeps across a new score.
        Selection& rememberedCursor;
        zoza::Json& inputDuration;
        int& noteInputVelocity;
        int& pendingFretDigit;

        std::function<Selection()> cursor;
        std::function<void()> restoreEditorFocus;
        std::function<void(bool ensureVisible)> followCursor;
        std::function<void(int force)> syncActionStates;
        std::function<void()> updateStatusBar;
        std::function<void()> updateWindowTitle;
        std::function<void()> updateStartingTempoButton;
        // The lower pane: markers, the overview's content and cells, a
        // track's mixer row.
        std::function<void()> updateMarkerHeader;
        std::function<void()> setOverviewContent;
        std::function<void(int track, int bar)> refreshOverviewCell;
        std::function<void(int track)> refreshTrackRow;
        // A whole new score for every part of the window (resetHistory false).
        std::function<void(std::shared_ptr<zoza::Score>, bool resetHistory)> installScore;
        // The piano roll.
        std::function<bool()> hasPianoRoll;
        std::function<void(bool resetPosition)> installPianoRollScore;
        std::function<void()> refreshPianoRollAfterEdit;
        // Playback and the beat preview.
        std::function<bool()> playbackRunning;
        std::function<void()> requeueAfterEdit;
        std::function<void()> updatePlayhead;
        std::function<void(const zoza::Json& measure, int tick)> previewCursorBeat;
    };

    explicit CommitPath(Context context);
    const Context& context() const { return ctx; }

    // "Edit_Undo" / "Edit_Redo", "Beat_CopyBeatToTheEnd" / "Beat_Link" and
    // "Note_Tie".
    void registerCommands(CommandRegistry& registry);
    // The history's budget ("Editor/UndoCacheMiB") and change callback.
    void setUpHistory();
    // "Edit_Undo" (false) and "Edit_Redo" (true).
    void undoCommand(bool redo);
    // The history's change callback: title, modified mark, undo actions and
    // the piano roll.
    void onUndoMemoryChanged();
    // The undo history's byte total, for the crash report of an edit.
    qint64 undoHistoryBytes() const;
    // "Beat_CopyBeatToTheEnd" (link false) and "Beat_Link" (link true) on the
    // cursor beat, and "Note_Tie" on the cursor note: one-measure steps.
    void beatCopyOrTieCommand(bool link);
    void noteTieCommand();
    // The cursor, in `at`; false when it stands on no bar of the score.
    bool cursorOnABar(Selection& at) const;
    // A one-measure step at the cursor that leaves the cursor where it is.
    static MeasureStep cursorMeasureStep(const QString& label, const Selection& at, zoza::Json before,
                                         zoza::Json after);

    // The general commit. `document` is a full score document or a
    // measure-local one ({"_localMeasures": true, "song": {"tracks": [...]}}
    // holding measures of the track after.track at their bar indexes, null
    // elsewhere). A change that keeps the score's tracks and bars makes a
    // step of the changed parts (commitChanges); any other change a
    // whole-document step (patches and a compiled score).
    void commitDocument(const QString& label, zoza::Json document, Selection after);
    // A step of changed parts of the document: song members, measure
    // headers, members of tracks and measures (see score_changes.h; a
    // command builds them with a zoza::editing::ScoreDraft of
    // score->document, copying only what it changes). The step holds the
    // parts before and after; applying it puts them in place, compiles the
    // bars and tracks they change and lays out only what moved. Throws before
    // recording anything when a part lies outside the score or does not
    // compile. No changes make no step.
    void commitChanges(const QString& label, zoza::editing::ScoreChanges changes, Selection after);
    // The measure-local document of the cursor track: its members other than
    // "measures", and copies of the cursor bar's measure or of every bar of
    // the range selection.
    zoza::Json localEditDocument() const;
    // A measure-local document of already changed measures of one track
    // (moved out of the map).
    static zoza::Json localMeasuresDocument(int track, std::map<int, zoza::Json> measures);
    // One measure of one track; the step keeps the compiled bars of both
    // states and never compiles again. preview: play the beat under the cursor
    // after applying.
    void commitSingleMeasure(const QString& label, int track, int bar, zoza::Json measure, Selection after,
                             bool preview);
    // Replaces measure headers by index; every header is a complete, changed
    // copy of the current one. Unchanged entries are dropped first.
    void commitHeaders(const QString& label, std::map<int, zoza::Json> headers);
    // The song's "tempo", "tempoName" and "hideTempo" from `values` (an
    // object holding them, a song for instance); label "Tempo".
    void commitStartingTempo(const zoza::Json& values);
    // A new bar at `index` (0..bar count) in every track, with the time
    // signature, key and triplet feel of `templateBar`; optionally together
    // with a replaced measure (track, bar, measure) of a bar before the
    // insertion. Throws "Cannot insert a bar at this position.", "Score
    // timeline exceeds its supported length." or "Invalid measure for bar
    // insertion." before changing anything.
    void commitInsertBar(const QString& label, int index, int templateBar, Selection after,
                         std::optional<std::tuple<int, int, zoza::Json>> replacement = std::nullopt);
    // Tracks removed, added or reordered (see score_changes.h): the step
    // holds only the tracks that come or go, the tracks' numbers and the
    // song members that follow them; the other tracks, compiled or not, are
    // moved, never copied. Throws before recording anything when the change
    // does not describe a track list or an added track does not compile.
    void commitTrackList(const QString& label, zoza::editing::TrackListChange change, Selection after);
    // A range of bars replaced in every track (see score_changes.h): the
    // bars after it move in time in place, compiled records too; the step
    // holds only the bars and song members that come or go. Throws "The
    // edited bars are not in the score." or "Score timeline exceeds its
    // supported length." before changing anything; a change that leaves
    // everything as it is records nothing.
    void commitBarRange(const QString& label, zoza::editing::BarRangeChange change, Selection after);
    // A one-measure step that a command builds itself (window_types.h).
    void pushMeasureStep(MeasureStep step);
    // The change a note-entry command hands to the commit path
    // (edit_commit.h). Validates and compiles the change first (a failure
    // throws std::runtime_error and changes nothing), then makes it current
    // and shows the cursor; a change that leaves the score as it is does
    // nothing.
    void commitEdit(EditCommit edit);
    // A measure an effect, notation, dynamic or accidental command changed
    // itself, as its own undo step (nothing when it did not change).
    void commitEffectMeasure(MeasureStep step);
    // A document of another shape: the whole-document step of commitDocument.
    void commitWholeDocument(const QString& label, zoza::Json document, Selection after);

    // Puts one measure into the document and the compiled score, moves the
    // cursor to it and refreshes the views. The bar is compiled before
    // anything changes: a measure that does not compile throws and leaves
    // the document and the score as they were.
    void applyMeasure(int track, int bar, const zoza::Json& measure, bool relayout, bool preview);
    // Makes a rebuilt score current without touching the history and puts
    // the selection back (clamped into the new score).
    void applyScore(std::shared_ptr<zoza::Score> newScore, Selection selection);
    // Puts parts of the document in place (a step of commitChanges) and
    // shows `selection`; a part that does not compile throws and leaves the
    // document and the score as they were.
    void applyChanges(const zoza::editing::ScoreChanges& values, const Selection& selection);
    // The tolerated-mismatch flag of a record about to replace `current` at
    // the cursor: a bar that becomes mismatched there is work in progress.
    static bool toleratedMismatch(const zoza::Bar& replacement, const zoza::Bar& current);
    // The score view after measures changed, the cursor already moved:
    // incremental relayout when the view held the layout of the cursor track
    // (laidOutTrack, its current track before the change), or in the
    // multitrack view; else a full one. The view was told of every touched
    // measure as it was replaced.
    void relayoutAfterMeasures(int laidOutTrack);

    // Measures changed since the history's last change callback, for the
    // piano roll's incremental refresh; and whether a step already gave the
    // piano roll the whole score.
    std::set<std::pair<int, int>> pianoRollChangedMeasures;
    bool pianoRollReloaded = false;

  private:
    Context ctx;
    // The session's parts the steps use most, by the names they had.
    std::shared_ptr<zoza::Score>& score;
    MemoryUndoStack& history;
    ScorePage* scorePage;
};

} // namespace zoza::window
