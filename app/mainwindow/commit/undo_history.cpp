// The undo history: its budget and change callback, "Edit_Undo" and
// "Edit_Redo", and the two functions through which steps put a saved state
// back into the window (applyMeasure, applyScore), the tie and beat-copy
// commands' one-measure steps, and the note-entry and effect commands' roads
// into the commit path (commitEdit, commitEffectMeasure). The commit
// functions that build the steps are in commit_path.cpp.

#include "commit_path.h"

#include "command_chain.h"
#include "memory_undo_stack.h"
#include "preferences.h"

#include "compile_bar.h"
#include "compiled_score.h"
#include "document_access.h"
#include "rests.h"
#include "score_page.h"
#include "settings_paths.h"
#include "theme.h"
#include "ties.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace doc = zoza::doc;

namespace {

// The number of beats of a voice of a measure; 0 for a voice it lacks.
int voiceBeatCount(const zoza::Json& measure, int voice)
{
    const zoza::Json& voices = measure.at(doc::measure::voices);
    if (voice < 0 || size_t(voice) >= voices.size())
        return 0;
    return int(voices.at(size_t(voice)).at(doc::voice::beats).size());
}

// Points into `measure`, so the result is good only while that measure lives unchanged. A beat
// equal to the count gives null; the cursor can stand there, just past the last beat.
const zoza::Json* beatAt(const zoza::Json& measure, int voice, int beat)
{
    if (beat < 0 || beat >= voiceBeatCount(measure, voice))
        return nullptr;
    return &measure.at(doc::measure::voices).at(size_t(voice)).at(doc::voice::beats).at(size_t(beat));
}

// Whether a tie toggled on beat `beat` changes what the page must lay out:
// the beat or note counts, a note on a new string, or a fret that gains or
// loses a digit. A fret that keeps its width only needs a repaint.
bool tieNeedsRelayout(const zoza::Json& before, const zoza::Json& after, int voice, int beat)
{
    if (voiceBeatCount(before, voice) != voiceBeatCount(after, voice))
        return true;
    const zoza::Json* oldBeat = beatAt(before, voice, beat);
    const zoza::Json* newBeat = beatAt(after, voice, beat);
    // The beat counts are equal here, so either both beats exist or neither does. With neither,
    // there is no note whose width could have changed.
    if (!oldBeat || !newBeat)
        return false;
    const zoza::Json& oldNotes = oldBeat->at(doc::beat::notes);
    const zoza::Json& newNotes = newBeat->at(doc::beat::notes);
    if (oldNotes.size() != newNotes.size())
        return true;
    // Notes are paired by string, not by position in the array, so a mere reordering asks for no
    // layout.
    for (const zoza::Json& note : newNotes) {
        const int string = note.value(doc::note::string, 0);
        const auto old = std::find_if(oldNotes.begin(), oldNotes.end(), [string](const zoza::Json& candidate) {
            return candidate.value(doc::note::string, 0) == string;
        });
        if (old == oldNotes.end())
            return true;
        // Widths are compared as decimal text: fret 9 becoming 10 goes from one character to two
        // and needs a layout, while 10 becoming 12 stays at two and does not.
        if (std::to_string(note.value(doc::note::value, 0)).size()
            != std::to_string(old->value(doc::note::value, 0)).size())
            return true;
    }
    return false;
}

} // namespace

namespace zoza::window {

// The other members are initialised from `ctx`, not from the parameter, which has been moved from
// by then. `ctx` must therefore stay declared before them in the class.
CommitPath::CommitPath(Context context)
    : ctx(std::move(context)), score(ctx.session.score), history(ctx.session.history), scorePage(&ctx.scoreView)
{
}

// Each lambda captures `this`, so this object must outlive the routes it registers. Where two ids
// share a lambda, comparing the id picks the variant.
void CommitPath::registerCommands(CommandRegistry& registry)
{
    registry.addCommand(StepUndoRedo, {QStringLiteral("Edit_Undo"), QStringLiteral("Edit_Redo")},
               [this](const QString& id, const QString&) { undoCommand(id == QLatin1String("Edit_Redo")); });
    registry.addCommand(StepBeatCopyAndTie, {QStringLiteral("Beat_CopyBeatToTheEnd"), QStringLiteral("Beat_Link")},
               [this](const QString& id, const QString&) { beatCopyOrTieCommand(id == QLatin1String("Beat_Link")); });
    registry.addCommand(StepNoteTie, {QStringLiteral("Note_Tie")},
               [this](const QString&, const QString&) { noteTieCommand(); });
}

// `at` is filled in even when the answer is false; callers use it only after true. The null test
// on `score` has to come before its tracks are read.
bool CommitPath::cursorOnABar(Selection& at) const
{
    at = ctx.cursor();
    return score && at.track >= 0 && size_t(at.track) < score->tracks.size() && at.bar >= 0 &&
           at.bar < score->barCount;
}

// Beat and string get the same value for before and after, so undo and redo both bring the cursor
// back to the place where the command was given.
MeasureStep CommitPath::cursorMeasureStep(const QString& label, const Selection& at, zoza::Json before,
                                          zoza::Json after)
{
    MeasureStep step;
    step.label = label;
    step.track = at.track;
    step.bar = at.bar;
    step.before = std::move(before);
    step.after = std::move(after);
    step.voice = at.voice;
    step.beatBefore = step.beatAfter = at.beat;
    step.stringBefore = step.stringAfter = at.string;
    return step;
}

void CommitPath::beatCopyOrTieCommand(bool link)
{
    if (!score)
        return;
    Selection at;
    if (cursorOnABar(at)) {
        // The edit is made on a copy. `before` stays untouched as the state undo puts back, and
        // when the edit reports no change nothing enters the history.
        zoza::Json before = ctx.session.currentMeasure(at.track, at.bar);
        zoza::Json after = before;
        const bool changed =
            link ? zoza::linkBeat(score->document, after, at.track, at.bar, at.voice, at.beat,
                                  score->tracks[size_t(at.track)].stringCount, ctx.inputDuration)
                 : zoza::copyBeatToEnd(after, at.voice, at.beat);
        if (changed)
            pushMeasureStep(cursorMeasureStep(link ? QStringLiteral("Tie beat") : QStringLiteral("Copy beat to end"),
                                              at, std::move(before), std::move(after)));
    }
    ctx.syncActionStates(1);
}

void CommitPath::noteTieCommand()
{
    if (!score)
        return;
    Selection at;
    if (cursorOnABar(at)) {
        zoza::Json before = ctx.session.currentMeasure(at.track, at.bar);
        zoza::Json after = before;
        if (zoza::toggleNoteTie(score->document, after, at.track, at.bar, at.voice, at.beat, at.string,
                                ctx.inputDuration)) {
            // Must be worked out before the next statement, which moves both measures into the
            // step and leaves nothing to compare.
            const bool relayout = tieNeedsRelayout(before, after, at.voice, at.beat);
            MeasureStep step = cursorMeasureStep(QStringLiteral("Tie note"), at, std::move(before), std::move(after));
            step.relayout = relayout;
            step.preview = false;
            step.overhead = undoOverhead::tieNote;
            step.afterwards = [this](bool) { ctx.updateWindowTitle(); };
            pushMeasureStep(std::move(step));
        }
    }
    ctx.syncActionStates(1);
}

void CommitPath::setUpHistory()
{
    history.onChanged = [this] { onUndoMemoryChanged(); };
    // The clamp turns a preference of 0 into 1 MiB and 5000 into 2048 MiB. The product is formed
    // in size_t because 2048 * 1024 * 1024 is 2147483648, one more than a 32-bit int holds.
    const std::size_t mebibytes = std::size_t(std::clamp(ctx.preferences.undoCacheMiB, 1, 2048));
    history.setLimit(mebibytes * 1024 * 1024);
}

void CommitPath::undoCommand(bool redo)
{
    ctx.pendingFretDigit = -1;
    // A step that cannot be applied leaves the history where it was; applying
    // compiles before it writes, so the score is unchanged too.
    try {
        if (redo)
            history.redo();
        else
            history.undo();
    } catch (const std::exception& error) {
        // The exception ends here instead of passing into Qt's event loop, which does not support
        // exceptions thrown through it.
        QMessageBox::warning(&ctx.window, redo ? QStringLiteral("Redo") : QStringLiteral("Undo"),
                             QString::fromUtf8(error.what()), QMessageBox::Ok);
    }
}

// Installed as the history's change callback by setUpHistory. It does the refreshes that have to
// wait until the history has moved, after applyMeasure or applyScore has written the score.
void CommitPath::onUndoMemoryChanged()
{
    if (score)
        ctx.updateWindowTitle();
    if (ctx.hasPianoRoll())
        ctx.refreshPianoRollAfterEdit();
    // The marks set by applyMeasure and applyScore last for one history change. They are cleared
    // after the refresh call so that they are still there during it, yet do not carry over into
    // the next step.
    pianoRollChangedMeasures.clear();
    pianoRollReloaded = false;
    // A step is applied before the history counts it, so the status bar it
    // refreshed still took the score for its former state: its time would
    // stay that of the score before the edit.
    if (score)
        ctx.updateStatusBar();
}

// A bar that fits is never marked. One that the edit has just made mismatched is tolerated, and
// one that was mismatched already inherits its earlier state, so a further edit does not start
// tolerating a bar that was not tolerated before.
bool CommitPath::toleratedMismatch(const zoza::Bar& replacement, const zoza::Bar& current)
{
    return replacement.durationMismatch && (current.durationMismatch ? current.mismatchDeferred : true);
}

void CommitPath::relayoutAfterMeasures(int laidOutTrack)
{
    scorePage->relayout(ctx.multitrack || scorePage->currentTrack == laidOutTrack);
}

// Serves undo and redo alike: the caller passes the measure to put in place. The cursor's voice
// and beat must be set beforehand, because they are read and clamped here. A track or bar out of
// range throws from `at` before anything is written.
void CommitPath::applyMeasure(int track, int bar, const zoza::Json& measure, bool relayout, bool preview)
{
    QScrollBar* vertical = ctx.scrollArea.verticalScrollBar();
    const int scrolled = vertical->value();
    zoza::Json& song = score->document.at(doc::document::song);
    zoza::Track& compiled = score->tracks.at(size_t(track));
    zoza::Bar& current = compiled.bars.at(size_t(bar));

    // Compiled before anything is written: a measure that does not compile
    // leaves the document, the compiled score and the history in step.
    zoza::Bar record =
        zoza::compileBar(measure, song.at(doc::song::measureHeaders), compiled.stringCount, score->barCount);
    // Needs the old bar, so it must run before `current` is overwritten below.
    record.mismatchDeferred = toleratedMismatch(record, current);
    song.at(doc::song::tracks).at(size_t(track)).at(doc::track::measures).at(size_t(bar)) = measure;
    // Takes both the old and the new bar, so it has to come before the move, which replaces the
    // one and empties the other.
    scorePage->invalidateMeasure(track, current, record);
    current = std::move(record);

    // Read before `currentTrack` is assigned; afterwards the comparison would hold for every
    // track.
    const bool heldByView = ctx.multitrack || track == scorePage->currentTrack;
    scorePage->currentTrack = track;
    if (track < ctx.mixer.rowCount())
        ctx.mixer.selectRow(track);
    if (ctx.trackSelector) {
        // Without the blocker, setting the index would emit the selector's change signal and run
        // whatever is connected to it in the middle of this step.
        const QSignalBlocker blocker(ctx.trackSelector);
        ctx.trackSelector->setCurrentIndex(track);
    }
    scorePage->cursorBar = bar;
    // The upper bound is the beat count itself, not the last index: in a voice of 4 beats the
    // cursor may stand at 4, after the last one.
    scorePage->cursorBeat = std::clamp(scorePage->cursorBeat, 0, voiceBeatCount(measure, scorePage->cursorVoice));

    if (relayout)
        scorePage->relayout(heldByView);
    else
        scorePage->update();
    ctx.rememberedCursor = {track, bar, scorePage->cursorVoice, scorePage->cursorBeat, ctx.rememberedCursor.string};
    ctx.syncActionStates(1);
    // Restored after the layout, since a scroll bar clamps the value to the range it has at that
    // moment.
    vertical->setValue(scrolled);
    ctx.refreshOverviewCell(track, bar);
    // Only a mark; the piano roll itself is refreshed in onUndoMemoryChanged.
    if (ctx.hasPianoRoll())
        pianoRollChangedMeasures.insert({track, bar});
    ctx.updateStatusBar();
    // During playback the edit is queued again and the function returns, so the preview is not
    // played over the running score.
    if (ctx.playbackRunning()) {
        ctx.requeueAfterEdit();
        return;
    }
    if (preview)
        ctx.previewCursorBeat(measure, scorePage->cursorTick());
}

void CommitPath::pushMeasureStep(MeasureStep step)
{
    // Size, overhead and label are taken before the step is moved into the shared state, which
    // would leave `step` without them.
    const std::size_t payload = estimateJsonBytes(step.before) + estimateJsonBytes(step.after);
    const std::size_t overhead = step.overhead;
    const QString label = step.label;
    // Shared so that copying the lambda copies a pointer and not two whole measures.
    auto state = std::make_shared<MeasureStep>(std::move(step));
    history.push(std::make_unique<ScoreEditCommand>(
        label,
        [this, state](bool redo) {
            const MeasureStep& s = *state;
            // Cursor parts of -1 leave the cursor as it is. The voice goes in before applyMeasure,
            // which clamps the beat against the beats of that voice.
            if (s.voice >= 0)
                scorePage->cursorVoice = s.voice;
            if (const int beat = redo ? s.beatAfter : s.beatBefore; beat >= 0)
                scorePage->cursorBeat = beat;
            if (const int string = redo ? s.stringAfter : s.stringBefore; string >= 0)
                scorePage->cursorString = string;
            if (s.clearInsertion) {
                scorePage->insertionTick = -1;
                scorePage->insertionBar = -1;
                scorePage->insertionVoice = -1;
            }
            applyMeasure(s.track, s.bar, redo ? s.after : s.before, s.relayout, s.preview);
            if (s.afterwards)
                s.afterwards(redo);
        },
        payload, overhead));
}

void CommitPath::applyScore(std::shared_ptr<zoza::Score> newScore, Selection selection)
{
    // 1. A bar left mismatched at the cursor keeps its tolerated state.
    if (score && selection.track == scorePage->currentTrack && selection.bar == scorePage->cursorBar
        && selection.track >= 0 && selection.bar >= 0 && newScore->tracks.size() == score->tracks.size()
        && newScore->barCount == score->barCount && size_t(selection.track) < score->tracks.size()
        && selection.bar < score->barCount) {
        // Must happen while `score` is still the old one, whose bar supplies the tolerated state.
        // The condition above has checked that track and bar exist in both scores.
        zoza::Bar& replacement = newScore->tracks[size_t(selection.track)].bars[size_t(selection.bar)];
        replacement.mismatchDeferred =
            toleratedMismatch(replacement, score->tracks[size_t(selection.track)].bars[size_t(selection.bar)]);
    }
    // 2-3. Installing resets the note-entry state and the cursor.
    const zoza::Json duration = ctx.inputDuration;
    const int velocity = ctx.noteInputVelocity;
    // Asked before the install, so that it tells whether the old score was playing.
    const bool wasPlaying = ctx.playbackRunning();
    {
        // Installing would lay the page out for the first track; the score
        // is laid out once below, for the track the selection is on.
        const ScorePage::RelayoutHold hold(*scorePage);
        // `newScore` is empty after the move, so the code below reads the new score through
        // `score`. The hold ends with this block, ahead of the single layout further down.
        ctx.installScore(std::move(newScore), false);
    }
    // 4. The piano roll had the whole score.
    pianoRollReloaded = true;
    pianoRollChangedMeasures.clear();

    // 5. The selection, clamped into the new score.
    const int tracks = int(score->tracks.size());
    // The inner max keeps the upper bound from falling to -1 in an empty score, where std::clamp
    // would be undefined. Bar 9 in a score of 8 bars becomes 7.
    const int track = std::clamp(selection.track, 0, std::max(tracks - 1, 0));
    const int bar = std::clamp(selection.bar, 0, std::max(score->barCount - 1, 0));
    scorePage->currentTrack = track;
    scorePage->cursorBar = bar;
    scorePage->cursorVoice = selection.voice;
    // Without a track there is no measure to clamp the beat against and no string count, so both
    // cursor parts are left alone.
    if (tracks > 0) {
        const zoza::Json measure = ctx.session.currentMeasure(track, bar);
        scorePage->cursorBeat = std::clamp(selection.beat, 0, voiceBeatCount(measure, selection.voice));
        // Moving from a six-string to a four-string track turns string 6 into 4.
        scorePage->cursorString = std::min(selection.string, score->tracks[size_t(track)].stringCount);
    }
    // 6.
    if (ctx.trackSelector) {
        const QSignalBlocker blocker(ctx.trackSelector);
        ctx.trackSelector->setCurrentIndex(track);
    }
    if (track < ctx.mixer.rowCount())
        ctx.mixer.setCurrentCell(track, 1);
    ctx.rememberedCursor = {track, bar, scorePage->cursorVoice, scorePage->cursorBeat, ctx.rememberedCursor.string};
    // 7.
    ctx.inputDuration = duration;
    ctx.noteInputVelocity = velocity;
    // 8.
    scorePage->relayout(false);
    // 9-10.
    ctx.followCursor(true);
    ctx.updateWindowTitle();
    if (wasPlaying) {
        ctx.requeueAfterEdit();
        ctx.updatePlayhead();
        if (ctx.playAction)
            ctx.playAction->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Sound_Stop.png")));
    }
}

void CommitPath::commitEdit(EditCommit edit)
{
    if (!score)
        return;
    // A measure step is left out because it clears the insertion point itself, each time it is
    // applied, undone or redone.
    if (edit.clearInsertion && edit.kind != EditCommit::Kind::MeasureStep)
        scorePage->insertionTick = -1;
    switch (edit.kind) {
    case EditCommit::Kind::Document:
        commitDocument(edit.label, std::move(edit.document), edit.after);
        break;
    case EditCommit::Kind::SingleMeasure:
        commitSingleMeasure(edit.label, edit.track, edit.bar, std::move(edit.measure), edit.after, edit.preview);
        break;
    // The edit's `measure` becomes the step's `after`. `relayout` and `afterwards` are not set
    // here and keep the defaults of MeasureStep.
    case EditCommit::Kind::MeasureStep: {
        MeasureStep step;
        step.label = edit.label;
        step.track = edit.track;
        step.bar = edit.bar;
        step.before = std::move(edit.before);
        step.after = std::move(edit.measure);
        step.voice = edit.voice;
        step.beatBefore = edit.beatBefore;
        step.beatAfter = edit.beatAfter;
        step.stringBefore = edit.stringBefore;
        step.stringAfter = edit.stringAfter;
        step.clearInsertion = edit.clearInsertion;
        step.preview = edit.preview;
        step.overhead = edit.noteEntry ? undoOverhead::noteEntry : undoOverhead::measureEdit;
        pushMeasureStep(std::move(step));
        break;
    }
    case EditCommit::Kind::InsertBar:
        commitInsertBar(edit.label, edit.index, edit.templateBar, edit.after, std::move(edit.replacement));
        break;
    }
}

qint64 CommitPath::undoHistoryBytes() const
{
    return qint64(history.totalBytes());
}

void CommitPath::commitEffectMeasure(MeasureStep step)
{
    // Compares the full JSON of both measures, so an effect that changed nothing leaves no empty
    // step to undo.
    if (!score || step.after == step.before)
        return;
    pushMeasureStep(std::move(step));
}

} // namespace zoza::window
