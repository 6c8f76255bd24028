// The effect, slide, notation, dynamic, bar-completion and track-list
// commands of the score view: what each takes from the window (cursor, range
// selection, busy state), which change it makes, and how it is committed.

#include "effect_commands.h"

#include "command_chain.h"
#include "memory_undo_stack.h"

#include "compiled_score.h"
#include "dialog_kit.h"
#include "document_access.h"
#include "editing_bar_completion.h"
#include "editing_effects.h"
#include "editing_notation.h"
#include "range_group.h"
#include "score_page.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

namespace zoza::window {

namespace {

namespace doc = zoza::doc;
namespace editing = zoza::editing;

// Byte costs of the one-measure steps beyond their two measures.
constexpr std::size_t markOverhead = undoOverhead::noteEntry;
// Charged for accidental and dynamic edits at the cursor; fingerings and tap, slap or pop marks
// use markOverhead instead.
constexpr std::size_t measureEditOverhead = undoOverhead::measureEdit;

using Context = EffectCommands::Context;

// Runs a command; a std::exception leaving it is shown in a box titled by the
// command.
CommandRun guardedRun(QWidget* window, CommandRun run)
{
    // The lambda owns `run` by move, so the wrapped command lives as long as the registered
    // handler does. The window pointer is only copied and must still be valid when a command
    // fails.
    return [window, run = std::move(run)](const QString& id, const QString& label) {
        try {
            // Only std::exception is caught; anything else thrown by a command passes through to
            // the caller.
            run(id, label);
        } catch (const std::exception& error) {
            // Menu labels mark their shortcut letter with '&', so "&Wah" becomes "Wah" in the box
            // title. The text is read as UTF-8.
            QMessageBox::warning(window, QString(label).remove(QLatin1Char('&')),
                                 QString::fromUtf8(error.what()));
        }
    };
}

// The state every command here starts from.
struct Start {
    editing::EditScope scope;
    Selection at;
};

// False when the window may not edit now: no score, a load or save running,
// or (with `playback`) playback running or a playhead shown.
bool mayEdit(const Context& window, bool playback)
{
    // The score test comes first in every path, because the code after this guard dereferences the
    // score without testing it again.
    if (!window.session.score || window.session.loading || window.session.saving)
        return false;
    // A playhead at tick 0 already counts as shown; only a negative tick means there is none.
    // Commands that pass false stay usable while the score plays.
    return !playback || (!window.playbackRunning() && window.scorePage->playheadTick < 0);
}

// Takes one snapshot of cursor and range, so that the edit and the selection handed to the commit
// both describe the moment the command began, even if the view changes in between.
Start startOf(const Context& window)
{
    const ScorePage& view = *window.scorePage;
    Start start;
    start.at = window.cursor();
    start.scope.cursor = {start.at.track, start.at.bar, start.at.voice, start.at.beat, start.at.string};
    editing::RangeSelection& range = start.scope.range;
    // The bar and tick fields are filled in even when no range is active, so code that reads them
    // must test `active` first. Anchor and end are copied as they stand, without being put in
    // order; lowerBar() and upperBar() are used where order matters.
    range.active = view.selectionActive;
    range.wholeBars = view.selectWholeBars;
    range.anchorBar = view.selectionAnchor.bar;
    range.anchorTick = view.selectionAnchor.tick;
    range.endBar = view.selectionEnd.bar;
    range.endTick = view.selectionEnd.tick;
    return start;
}

// The measure-local document of the cursor track: copies of the bars of the
// range selection, or of the cursor bar.
zoza::Json editDocumentOf(const Context& window, const Start& start)
{
    const editing::RangeSelection& range = start.scope.range;
    // Without a range, first and last are the same bar: a cursor in bar 7 gives a document for
    // bars 7 to 7.
    const int first = range.active ? range.lowerBar() : start.at.bar;
    const int last = range.active ? range.upperBar() : start.at.bar;
    return editing::measureLocalDocument(window.session.score->document, start.at.track, first, last);
}

// The one-measure step of a change at the cursor: the cursor bar's measure
// before and after `change` ran on a measure-local document holding it. Both
// stay null when the cursor bar does not exist.
MeasureStep cursorMeasureEdit(const Context& window, const Start& start, const QString& label,
                              std::size_t overhead, const std::function<void(zoza::Json& document)>& change)
{
    // Works in three steps: check that the cursor bar exists, copy its measure as `before`, then
    // run `change` on a separate local document and take the measure from there as `after`. The
    // score's own document is only read, so a throwing `change` leaves it as it was.
    MeasureStep edit;
    edit.label = label;
    edit.track = start.at.track;
    edit.bar = start.at.bar;
    edit.overhead = overhead;
    const zoza::Json& tracks = window.session.score->document.at(doc::document::song).at(doc::song::tracks);
    // Returning here leaves `before` and `after` null and therefore equal, which reads as "nothing
    // changed" to whoever compares or commits the step.
    if (start.at.track < 0 || std::size_t(start.at.track) >= tracks.size())
        return edit;
    const zoza::Json& measures = tracks[std::size_t(start.at.track)].at(doc::track::measures);
    if (start.at.bar < 0 || std::size_t(start.at.bar) >= measures.size())
        return edit;
    // This is a copy, taken from the score and not from the local document, so `change` cannot
    // alter it.
    edit.before = measures[std::size_t(start.at.bar)];
    // The local document is addressed with the same track and bar numbers as the full score, which
    // is why the lookup below uses start.at.bar and not 0.
    zoza::Json document = editing::measureLocalDocument(window.session.score->document, start.at.track,
                                                        start.at.bar, start.at.bar);
    change(document);
    // Moving the measure out is fine because the local document is dropped when the function
    // returns.
    edit.after = std::move(editing::trackMeasures(document, start.at.track)[std::size_t(start.at.bar)]);
    return edit;
}

// The road of the commands that change the local edit document: the guard
// (with `playback`, also no playback and no playhead), the document, the
// change, and the commit when the change found something to change. False
// when nothing was committed.
bool editLocally(const Context& window, bool playback, const QString& label,
                 const std::function<bool(zoza::Json& document, const Start& start)>& change)
{
    // The guard has to run before startOf and editDocumentOf, since the latter reads the score's
    // document.
    if (!mayEdit(window, playback))
        return false;
    const Start start = startOf(window);
    zoza::Json document = editDocumentOf(window, start);
    // A change that reports false may have touched the copy, but the copy is discarded here and
    // the score never sees it.
    if (!change(document, start))
        return false;
    // The selection from the start of the command is passed as the one to hold afterwards, so
    // these edits do not move the cursor.
    window.commitDocument(label, std::move(document), start.at);
    return true;
}

} // namespace

// The parameter hides the member of the same name and has been moved from by the time the
// references are bound, hence `this->context`. This relies on `context` being declared first in
// the class. `score` refers to the session's shared pointer itself, so it follows the session when
// another score is put there.
EffectCommands::EffectCommands(Context context)
    : context(std::move(context)), score(this->context.session.score), actions(this->context.actions),
      noteInputVelocity(this->context.noteInputVelocity), dynamicsToChord(this->context.dynamicsToChord)
{
}

// Ties command ids to steps of the command chain. The handlers capture `this`, so this object must
// outlive any use of the registry's handlers, whereas the registry is captured only by the two
// local helpers.
void EffectCommands::registerCommands(CommandRegistry& registry)
{
    // A failure of a command (a change the score cannot take) is shown in a
    // box titled by the command; the score stays as it was.
    const auto addCommand = [this, &registry](int step, const QStringList& ids, CommandRun run) {
        registry.addCommand(step, ids, guardedRun(context.parent, std::move(run)));
    };
    const auto addPrefixCommand = [this, &registry](int step, const QString& prefix, CommandRun run,
                                                    const QStringList& except = {}) {
        // `except` lists full ids that begin with the prefix but must not reach this handler.
        registry.addPrefixCommand(step, prefix, guardedRun(context.parent, std::move(run)), except);
    };
    addCommand(StepTrackList, idList({"Track_Remove", "Track_MoveUp", "Track_MoveDown"}),
               [this](const QString& id, const QString&) { trackListCommand(id); });
    addCommand(StepBeams,
               idList({"Note_BreakLink", "Note_ForceLink", "Note_AutoLink", "Note_BreakSecondaryBeam"}),
               [this](const QString& id, const QString&) { beamCommand(id); });
    addCommand(StepNotation, idList({"Note_ChangeAccidental", "Note_AutoDirection", "Note_InvertDirection"}),
               [this](const QString& id, const QString&) { notationCommand(id); });
    // Dynamic_ApplyToChord shares the prefix but is left out, so dynamicCommand is not called for
    // it.
    addPrefixCommand(
        StepDynamics, QStringLiteral("Dynamic_"),
        [this](const QString& id, const QString&) { dynamicCommand(id); }, idList({"Dynamic_ApplyToChord"}));
    // This prefix and the three ids below share one handler, which tells fingerings from the
    // others by the id's prefix.
    addPrefixCommand(StepNotationMarks, QStringLiteral("Fingering_"),
                     [this](const QString& id, const QString&) { notationMarkCommand(id); });
    addCommand(StepNotationMarks, idList({"BeatEffect_Tapping", "BeatEffect_Slap", "BeatEffect_Pop"}),
               [this](const QString& id, const QString&) { notationMarkCommand(id); });
    addCommand(StepNoteEffects,
               idList({"NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute", "NoteEffect_Staccato",
                       "NoteEffect_Vibrato", "NoteEffect_Harmonic_Natural", "BeatEffect_WideVibrato",
                       "BeatEffect_FadeIn", "BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down"}),
               [this](const QString& id, const QString&) { toggleNoteEffect(id); });
    addPrefixCommand(StepWah, QStringLiteral("WahWah_"),
                     [this](const QString& id, const QString&) { wahCommand(id); });
    // Both slide groups turn the id into a slide type and end in slideCommand; they differ only in
    // the step of the chain at which they are offered.
    addCommand(StepSlides, idList({"NoteEffect_LegatoSlide", "NoteEffect_ShiftSlide"}),
               [this](const QString& id, const QString&) { slideCommand(editing::slideTypeFor(id)); });
    addCommand(StepSlideInOut,
               idList({"NoteEffect_SlideIntoBelow", "NoteEffect_SlideIntoAbove", "NoteEffect_SlideOutDown",
                       "NoteEffect_SlideOutUp"}),
               [this](const QString& id, const QString&) { slideCommand(editing::slideTypeFor(id)); });
    addCommand(StepLetRingAccents,
               idList({"NoteEffect_LetRing", "NoteEffect_Accent", "NoteEffect_HeavyAccent"}),
               [this](const QString& id, const QString&) { letRingAccentCommand(id); });
    addPrefixCommand(StepTremoloPicking, QStringLiteral("NoteEffect_TremoloPicking_"),
                     [this](const QString& id, const QString&) {
                         tremoloPickingCommand(editing::tremoloPickingValue(id));
                     });
    addCommand(StepCompleteBars, idList({"Tools_CompleteBarsWithRests"}),
               [this](const QString&, const QString&) { completeBarsWithRests(); });
}

void EffectCommands::toggleNoteEffect(const QString& id)
{
    // The id is translated once, before the guard. The lambda may capture locals by reference
    // because editLocally calls it before returning.
    const editing::EffectToggle toggle = editing::effectToggleFor(id);
    if (editLocally(context, true, QStringLiteral("Note effect"),
                    [&](zoza::Json& document, const Start& start) {
                        return editing::toggleEffect(document, start.scope, toggle);
                    }))
        context.syncActionStates(1);
}

void EffectCommands::letRingAccentCommand(const QString& id)
{
    // The id is used twice: to choose the label of the commit and to choose which mark the toggle
    // works on.
    editLocally(context, true, editing::letRingAccentLabel(id),
                [&](zoza::Json& document, const Start& start) {
                    return editing::toggleLetRingOrAccent(document, start.scope, id);
                });
}

void EffectCommands::tremoloPickingCommand(int v)
{
    // editLocally makes the same test, but its false result does not tell a refused command from
    // one that changed nothing. Testing here keeps a refused command from reaching the state sync
    // below.
    if (!mayEdit(context, false))
        return;
    const bool changed = editLocally(context, false, QStringLiteral("Tremolo picking"),
                                     [&](zoza::Json& document, const Start& start) {
                                         return editing::toggleTremoloPicking(document, start.scope, v);
                                     });
    // Runs even when the picking changed nothing, whereas the focus goes back to the editor only
    // after a commit.
    context.syncActionStates(1);
    if (changed)
        context.restoreEditorFocus();
}

void EffectCommands::wahCommand(const QString& id)
{
    // Passing false lets the wah be set during playback.
    if (editLocally(context, false, QStringLiteral("Wah"), [&](zoza::Json& document, const Start& start) {
            // The cursor beat only, also with a range selection.
            editing::EditScope atCursor = start.scope;
            // Only this copy of the scope loses its range; the flag in `start` stays as it was.
            atCursor.range.active = false;
            const auto beats = editing::walkBeats(document, atCursor, editing::VoiceWalk::ByScope);
            // With no beat under the cursor the change reports false, so nothing is committed and
            // the action states are not synced.
            if (beats.empty())
                return false;
            // The walk can return more than one beat, and only the first gets the wah. Having
            // reached a beat counts as a change.
            editing::setBeatWah(*beats.front().beat, editing::wahValueFor(id));
            return true;
        }))
        context.syncActionStates(1);
}

void EffectCommands::slideCommand(int type)
{
    // Same shape as tremoloPickingCommand: refuse first, then sync the action states whether or
    // not a slide was applied, and restore the focus only after a commit.
    if (!mayEdit(context, false))
        return;
    const bool changed =
        editLocally(context, false, QStringLiteral("Slide"), [&](zoza::Json& document, const Start& start) {
            return editing::applySlide(document, start.scope, type);
        });
    context.syncActionStates(1);
    if (changed)
        context.restoreEditorFocus();
}

void EffectCommands::beamCommand(const QString& id)
{
    if (!mayEdit(context, true))
        return;
    const Start start = startOf(context);
    // Beam commands act on a range only; with just a cursor they do nothing.
    if (!start.scope.range.active)
        return;
    zoza::Json document = editDocumentOf(context, start);
    editing::applyBeamCommand(document, start.scope, id);
    // value() gives null for an id without an action, and the raw id then serves as the label. The
    // action's text is copied before '&' is removed, so the menu entry keeps its shortcut.
    const QAction* action = actions.value(id);
    const QString label = action ? QString(action->text()).remove(QLatin1Char('&')) : id;
    context.commitDocument(label, std::move(document), start.at);
}

void EffectCommands::notationCommand(const QString& id)
{
    if (!mayEdit(context, true))
        return;
    // Accidentals return from their own branch; what falls through is a stem direction command.
    // Only accidentals have a separate one-measure path for a plain cursor.
    const Start start = startOf(context);
    if (id == QLatin1String("Note_ChangeAccidental")) {
        const std::size_t track = std::size_t(start.at.track);
        // One comparison also covers a negative track: -1 converted to std::size_t is the largest
        // value it can hold, so it is never below the number of tracks.
        if (track >= score->tracks.size() || score->tracks[track].isPercussionTrack)
            return;
        if (start.scope.range.active) {
            zoza::Json document = editDocumentOf(context, start);
            // swapAccidentals returns how many it changed, and a range without any commits
            // nothing. The cursor branch ignores the count, because commitEffectMeasure does
            // nothing for an unchanged measure.
            if (editing::swapAccidentals(document, start.scope) > 0)
                context.commitDocument(QStringLiteral("Change accidentals"), std::move(document), start.at);
        } else {
            MeasureStep edit = cursorMeasureEdit(
                context, start, QStringLiteral("Change accidental"), measureEditOverhead,
                [&](zoza::Json& document) { editing::swapAccidentals(document, start.scope); });
            edit.voice = start.at.voice;
            // Beat and string are the same before and after because swapping an accidental does
            // not move the cursor.
            edit.beatBefore = edit.beatAfter = start.at.beat;
            edit.stringBefore = edit.stringAfter = start.at.string;
            context.commitEffectMeasure(std::move(edit));
        }
        context.restoreEditorFocus();
        return;
    }
    const std::size_t track = std::size_t(start.at.track);
    if (track >= score->tracks.size())
        return;
    // Any id other than Note_InvertDirection is treated as the automatic direction, so a new id
    // routed to this method needs a case of its own.
    const bool invert = id == QLatin1String("Note_InvertDirection");
    zoza::Json document = editDocumentOf(context, start);
    editing::setStemDirections(document, score->tracks[track], start.scope, invert);
    context.commitDocument(invert ? QStringLiteral("Invert direction")
                                  : QStringLiteral("Automatic direction"),
                           std::move(document), start.at);
}

void EffectCommands::notationMarkCommand(const QString& id)
{
    if (!mayEdit(context, true))
        return;
    const Start start = startOf(context);
    const bool fingering = id.startsWith(QLatin1String("Fingering_"));
    // Works on the cursor measure only, also when a range is selected: the mark is applied to that
    // one measure with the cursor, not with the scope.
    MeasureStep edit = cursorMeasureEdit(
        context, start, fingering ? QStringLiteral("Fingering") : QStringLiteral("Tap / slap / pop"),
        markOverhead, [&](zoza::Json& document) {
            editing::applyNotationMark(
                editing::trackMeasures(document, start.at.track)[std::size_t(start.at.bar)],
                start.scope.cursor, id);
        });
    // Equal also when the cursor bar does not exist, since both sides are then null. Neither a
    // commit nor a state sync follows.
    if (edit.after == edit.before)
        return;
    context.commitEffectMeasure(std::move(edit));
    context.syncActionStates(1);
}

void EffectCommands::dynamicCommand(const QString& id)
{
    const int velocity = editing::dynamicVelocity(id);
    // A negative velocity means the id names no dynamic. The test comes before the assignment
    // below, so such an id leaves the input velocity alone.
    if (velocity < 0 || !mayEdit(context, false))
        return;
    // Set ahead of the edit and whatever the edit finds, so choosing a dynamic on an empty beat
    // still affects the next note entered.
    noteInputVelocity = velocity;
    const Start start = startOf(context);
    if (start.scope.range.active) {
        zoza::Json document = editDocumentOf(context, start);
        // A range passes true where the cursor branch passes dynamicsToChord, so that setting
        // matters only without a range.
        editing::applyDynamic(document, start.scope, velocity, true);
        context.commitDocument(QStringLiteral("Note dynamic"), std::move(document), start.at);
    } else {
        MeasureStep edit = cursorMeasureEdit(
            context, start, QStringLiteral("Note dynamic"), measureEditOverhead, [&](zoza::Json& document) {
                editing::applyDynamic(document, start.scope, velocity, dynamicsToChord);
            });
        // The one step built here that turns relayout off; the accidental and notation mark steps
        // leave the flag at its default.
        edit.relayout = false;
        context.commitEffectMeasure(std::move(edit));
    }
    // The member refers to the window's variable, which callbacks run by the commit can also
    // write. Assigning again makes the chosen dynamic hold afterwards.
    noteInputVelocity = velocity;
    context.syncActionStates(1);
    context.restoreEditorFocus();
}

// Asks for tracks, bars and voices in a modal dialog, completes the bars on a draft, and commits
// the draft's changes only if there are some.
void EffectCommands::completeBarsWithRests()
{
    if (!mayEdit(context, true))
        return;
    const Start start = startOf(context);
    const zoza::Json& song = score->document.at(doc::document::song);

    QDialog dialog(context.parent);
    dialog.setObjectName(QStringLiteral("CompleteBarsDialog"));
    dialog.setWindowTitle(QStringLiteral("Complete Bars with Rests"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* range = new zoza::dialogs::Range(song, start.at.track, start.at.bar, &dialog);
    layout->addWidget(range);
    QDialogButtonBox* buttons = addOkCancelButtons(&dialog, layout);
    if (start.scope.range.active) {
        // The dialog counts bars from 1 and the score from 0: a range over bars 2 to 4 is shown as
        // 3 to 5.
        range->LastBar->setValue(start.scope.range.upperBar() + 1);
        range->FirstBar->setValue(start.scope.range.lowerBar() + 1);
    }
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK is available only while at least one track is checked, so an accepted dialog yields a
    // non-empty track list. The loop stops at the first checked row.
    const auto updateOk = [range, ok] {
        bool anyChecked = false;
        for (int i = 0; i < range->TrackScope->count() && !anyChecked; ++i)
            anyChecked = range->TrackScope->item(i)->checkState() == Qt::Checked;
        ok->setEnabled(anyChecked);
    };
    // itemChanged fires only on later edits, so the initial state of the button has to be set by
    // hand.
    updateOk();
    QObject::connect(range->TrackScope, &QListWidget::itemChanged, &dialog, updateOk);
    if (dialog.exec() != QDialog::Accepted)
        return;

    editing::BarCompletion completion;
    // The row number is used as the track index, so the list must keep the order of the song's
    // tracks.
    for (int i = 0; i < range->TrackScope->count(); ++i) {
        if (range->TrackScope->item(i)->checkState() == Qt::Checked)
            completion.tracks.push_back(i);
    }
    // Back to counting from 0: entries 3 and 5 become bars 2 and 4.
    completion.firstBar = range->FirstBar->value() - 1;
    completion.lastBar = range->LastBar->value() - 1;
    completion.voiceScope = range->VoiceScope->currentIndex();
    editing::ScoreDraft draft(score->document);
    // Caught here and not left to guardedRun, so the box carries the dialog's title. If the
    // completion throws, commitChanges has not been reached.
    try {
        editing::completeBarsWithRests(draft, completion);
        editing::ScoreChanges changes = draft.take();
        if (!changes.empty())
            context.commitChanges(QStringLiteral("Complete bars with rests"), std::move(changes), start.at);
    } catch (const std::exception& error) {
        QMessageBox::warning(context.parent, QStringLiteral("Complete Bars with Rests"),
                             QString::fromUtf8(error.what()));
    }
}

void EffectCommands::trackListCommand(const QString& id)
{
    if (!mayEdit(context, true))
        return;
    const Start start = startOf(context);
    editing::TrackListChange change;
    // Reads the score and describes the edit in `change` without applying it. The result is the
    // track the cursor should be on afterwards, or negative when there is nothing to do.
    const int track = editing::trackListCommand(score->document, start.at.track, id, change);
    if (track < 0)
        return;
    // Bar, voice, beat and string are kept; only the track follows the removal or move.
    Selection after = start.at;
    after.track = track;
    context.commitTrackList(id == QLatin1String("Track_Remove") ? QStringLiteral("Delete track")
                                                                : QStringLiteral("Move track"),
                            std::move(change), after);
}

} // namespace zoza::window
