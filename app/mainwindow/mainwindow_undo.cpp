// The undo history: its budget and change callback, "Edit_Undo" and
// "Edit_Redo", and the two functions through which steps put a saved state
// back into the window (applyMeasure, applyScore). The commit functions that
// build the steps are in mainwindow_commit.cpp.

#include "mainwindow.h"

#include "compile_bar.h"
#include "compiled_score.h"
#include "document_access.h"
#include "rests.h"
#include "score_area_widgets.h"
#include "score_page.h"
#include "settings_paths.h"
#include "theme.h"
#include "ties.h"
#include "track_overview.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace doc = zoza::doc;

namespace {

// The number of beats of a voice of a measure; 0 for a voice it lacks.
int voiceBeatCount(const zoza::Json& measure, int voice)
{
    // A measure keeps its voices as an array, and each voice keeps its own beats array, so two
    // voices of one measure can differ in length.
    const zoza::Json& voices = measure.at(doc::measure::voices);
    if (voice < 0 || size_t(voice) >= voices.size())
        return 0;
    return int(voices.at(size_t(voice)).at(doc::voice::beats).size());
}

// Gives a pointer into `measure`, good only while that object lives and its beats are not changed.
// The position just after the last beat counts as absent: with 4 beats, beat 3 is found and beat 4
// gives null.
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
    // Compared before the beats are looked up, because an index can exist in one measure and not
    // in the other once the counts differ.
    if (voiceBeatCount(before, voice) != voiceBeatCount(after, voice))
        return true;
    const zoza::Json* oldBeat = beatAt(before, voice, beat);
    const zoza::Json* newBeat = beatAt(after, voice, beat);
    // The counts are equal here, so the beat is absent from both measures and there is nothing to
    // compare.
    if (!oldBeat || !newBeat)
        return false;
    const zoza::Json& oldNotes = oldBeat->at(doc::beat::notes);
    const zoza::Json& newNotes = newBeat->at(doc::beat::notes);
    if (oldNotes.size() != newNotes.size())
        return true;
    // The note counts are equal, so walking the new notes is enough: a note that moved to another
    // string shows up as a string the old beat lacks.
    for (const zoza::Json& note : newNotes) {
        const int string = note.value(doc::note::string, 0);
        const auto old = std::find_if(oldNotes.begin(), oldNotes.end(), [string](const zoza::Json& candidate) {
            return candidate.value(doc::note::string, 0) == string;
        });
        if (old == oldNotes.end())
            return true;
        // The printed length stands for the width. Going from fret 9 to 10 turns one character
        // into two and needs a layout, while 10 to 12 stays at two and does not.
        if (std::to_string(note.value(doc::note::value, 0)).size()
            != std::to_string(old->value(doc::note::value, 0)).size())
            return true;
    }
    return false;
}

} // namespace

// Both undo IDs share one handler, as do both beat IDs, and the lambda compares the ID to pick the
// variant. An ID added to one of these lists would therefore run the non-matching variant, such as
// undo or copy.
void MainWindow::registerUndoCommands()
{
    addCommand(StepUndoRedo, {QStringLiteral("Edit_Undo"), QStringLiteral("Edit_Redo")},
               [this](const QString& id, const QString&) { undoCommand(id == QLatin1String("Edit_Redo")); });
    addCommand(StepBeatCopyAndTie, {QStringLiteral("Beat_CopyBeatToTheEnd"), QStringLiteral("Beat_Link")},
               [this](const QString& id, const QString&) { beatCopyOrTieCommand(id == QLatin1String("Beat_Link")); });
    addCommand(StepNoteTie, {QStringLiteral("Note_Tie")},
               [this](const QString&, const QString&) { noteTieCommand(); });
}

// Works on a copy of the measure and leaves the score alone. The change reaches the document when
// the pushed step is applied through applyMeasure, so doing, undoing and redoing share one path.
void MainWindow::beatCopyOrTieCommand(bool link)
{
    if (!score)
        return;
    const Selection at = cursor();
    // Track and bar are checked here because the code below indexes the tracks with them directly.
    // The action states are synced on this path too.
    if (at.track < 0 || size_t(at.track) >= score->tracks.size() || at.bar < 0 || at.bar >= score->barCount) {
        syncActionStates(1);
        return;
    }
    // The untouched copy becomes the undo side of the step, and the second copy is edited in place
    // to become the redo side.
    zoza::Json before = currentMeasure(at.track, at.bar);
    zoza::Json after = before;
    const bool changed =
        link ? zoza::linkBeat(score->document, after, at.track, at.bar, at.voice, at.beat,
                              score->tracks[size_t(at.track)].stringCount, inputDuration)
             : zoza::copyBeatToEnd(after, at.voice, at.beat);
    // A call that reports no change pushes nothing, so the history gets no step that would undo to
    // an identical measure.
    if (changed) {
        MeasureStep step;
        step.label = link ? QStringLiteral("Tie beat") : QStringLiteral("Copy beat to end");
        step.track = at.track;
        step.bar = at.bar;
        step.before = std::move(before);
        step.after = std::move(after);
        step.voice = at.voice;
        // The same beat and string serve both directions, so undo and redo each bring the cursor
        // back to the edited place.
        step.beatBefore = step.beatAfter = at.beat;
        step.stringBefore = step.stringAfter = at.string;
        pushMeasureStep(std::move(step));
    }
    syncActionStates(1);
}

// Follows the same pattern as beatCopyOrTieCommand, but works on the single string under the
// cursor and avoids a new page layout where it can.
void MainWindow::noteTieCommand()
{
    if (!score)
        return;
    const Selection at = cursor();
    if (at.track < 0 || size_t(at.track) >= score->tracks.size() || at.bar < 0 || at.bar >= score->barCount) {
        syncActionStates(1);
        return;
    }
    zoza::Json before = currentMeasure(at.track, at.bar);
    zoza::Json after = before;
    if (zoza::toggleNoteTie(score->document, after, at.track, at.bar, at.voice, at.beat, at.string,
                            inputDuration)) {
        MeasureStep step;
        step.label = QStringLiteral("Tie note");
        step.track = at.track;
        step.bar = at.bar;
        // Has to be worked out before the two moves below, which hand the measures over to the
        // step.
        step.relayout = tieNeedsRelayout(before, after, at.voice, at.beat);
        // Applying this step does not preview the beat. If playback is running, applyMeasure still
        // requeues it.
        step.preview = false;
        step.before = std::move(before);
        step.after = std::move(after);
        step.voice = at.voice;
        step.beatBefore = step.beatAfter = at.beat;
        step.stringBefore = step.stringAfter = at.string;
        step.overhead = undoOverhead::tieNote;
        // Runs after applyMeasure on undo as well as redo, since pushMeasureStep calls it in both
        // directions.
        step.afterwards = [this](bool) { updateWindowTitle(); };
        pushMeasureStep(std::move(step));
    }
    syncActionStates(1);
}

void MainWindow::setUpUndoHistory()
{
    // The callback captures the window itself, so the history must not report changes once the
    // window is gone.
    history.onChanged = [this] { onUndoMemoryChanged(); };
    // A preference of 0 or less becomes 1 MiB and anything above 2048 becomes 2048. The conversion
    // to size_t comes before the multiplication because 2048 * 1024 * 1024 is 2147483648, one more
    // than a 32-bit int can hold.
    const std::size_t mebibytes = std::size_t(std::clamp(preferences.undoCacheMiB, 1, 2048));
    history.setLimit(mebibytes * 1024 * 1024);
}

void MainWindow::undoCommand(bool redo)
{
    // Drops a fret digit still waiting, so it cannot carry over into the score state that the undo
    // or redo brings back. The value -1 means none is waiting.
    pendingFretDigit = -1;
    // A step that cannot be applied leaves the history where it was; applying
    // compiles before it writes, so the score is unchanged too.
    try {
        if (redo)
            history.redo();
        else
            history.undo();
    } catch (const std::exception& error) {
        QMessageBox::warning(this, redo ? QStringLiteral("Redo") : QStringLiteral("Undo"),
                             QString::fromUtf8(error.what()), QMessageBox::Ok);
    }
}

void MainWindow::onUndoMemoryChanged()
{
    if (score)
        updateWindowTitle();
    // The refresh comes before the resets below: applyMeasure and applyScore have noted in those
    // two members what changed, and clearing them first would lose it. They are cleared even
    // without a piano roll, so the next edit starts from an empty record.
    if (hasPianoRoll())
        refreshPianoRollAfterEdit();
    pianoRollChangedMeasures.clear();
    pianoRollReloaded = false;
    // A step is applied before the history counts it, so the status bar it
    // refreshed still took the score for its former state: its time would
    // stay that of the score before the edit.
    if (score)
        updateStatusBar();
}

// Decides whether the mismatch of a recompiled bar is deferred. A bar that fits gives false. A bar
// that fitted before and no longer does gives true. If both mismatch, the old bar's flag carries
// over, so a mismatch that was not deferred stays that way.
bool MainWindow::toleratedMismatch(const zoza::Bar& replacement, const zoza::Bar& current)
{
    return replacement.durationMismatch && (current.durationMismatch ? current.mismatchDeferred : true);
}

// Passes true when the track in question is among those on the page: with multitrack on, or when
// it is the current track.
void MainWindow::relayoutAfterMeasures(int laidOutTrack)
{
    scorePage->relayout(multitrack || scorePage->currentTrack == laidOutTrack);
}

// Puts one measure into the document and the compiled score, moves the cursor to it and refreshes
// the views. The voice, beat and string of the cursor are expected to be set beforehand, as
// pushMeasureStep does. `relayout` chooses between a new layout and a repaint, and `preview`
// applies only while playback is stopped.
void MainWindow::applyMeasure(int track, int bar, const zoza::Json& measure, bool relayout, bool preview)
{
    QScrollBar* vertical = scrollArea->verticalScrollBar();
    // Kept because selecting rows and laying out the page can move the scroll bar. The value is
    // put back once those are done.
    const int scrolled = vertical->value();
    zoza::Json& song = score->document.at(doc::document::song);
    zoza::Track& compiled = score->tracks.at(size_t(track));
    zoza::Bar& current = compiled.bars.at(size_t(bar));

    // Compiled before anything is written: a measure that does not compile
    // leaves the document, the compiled score and the history in step.
    zoza::Bar record =
        zoza::compileBar(measure, song.at(doc::song::measureHeaders), compiled.stringCount, score->barCount);
    // Needs the old bar, so it comes before `current` is overwritten.
    record.mismatchDeferred = toleratedMismatch(record, current);
    song.at(doc::song::tracks).at(size_t(track)).at(doc::track::measures).at(size_t(bar)) = measure;
    // Takes both the old and the new bar, so it must stand between compiling the record and moving
    // it into place.
    scorePage->invalidateMeasure(track, current, record);
    current = std::move(record);

    // Read before currentTrack is set on the next line. Afterwards the comparison would be true
    // for whichever track was edited.
    const bool heldByView = multitrack || track == scorePage->currentTrack;
    scorePage->currentTrack = track;
    if (track < mixer->rowCount())
        mixer->selectRow(track);
    if (trackSelector) {
        // Without the blocker, setting the index would emit the selector's change signals in the
        // middle of this update.
        const QSignalBlocker blocker(trackSelector);
        trackSelector->setCurrentIndex(track);
    }
    scorePage->cursorBar = bar;
    // The upper bound is the beat count itself, so the cursor may stand just after the last beat.
    // With 4 beats the range is 0 to 4, and an empty or absent voice gives 0.
    scorePage->cursorBeat = std::clamp(scorePage->cursorBeat, 0, voiceBeatCount(measure, scorePage->cursorVoice));

    if (relayout)
        scorePage->relayout(heldByView);
    else
        scorePage->update();
    // The string is carried over from the former remembered cursor, while the other parts follow
    // the page.
    rememberedCursor = {track, bar, scorePage->cursorVoice, scorePage->cursorBeat, rememberedCursor.string};
    syncActionStates(1);
    vertical->setValue(scrolled);
    refreshOverviewCell(track, bar);
    // Only noted here. The piano roll is refreshed in onUndoMemoryChanged, after the history has
    // counted the step.
    if (hasPianoRoll())
        pianoRollChangedMeasures.insert({track, bar});
    updateStatusBar();
    // Running playback is requeued with the edited score, and the return keeps the preview from
    // sounding on top of it.
    if (playbackRunning()) {
        requeueAfterEdit();
        return;
    }
    if (preview)
        previewCursorBeat(measure, scorePage->cursorTick());
}

// Wraps a step in one command that serves both directions, with the `redo` flag choosing the
// measure and cursor to put back. A negative voice, beat or string means that part of the cursor
// is left as it is.
void MainWindow::pushMeasureStep(MeasureStep step)
{
    // The size, overhead and label are taken out first, because the step is moved away just below.
    const std::size_t payload = estimateJsonBytes(step.before) + estimateJsonBytes(step.after);
    const std::size_t overhead = step.overhead;
    const QString label = step.label;
    // Held by shared pointer, so copies of the lambda share one pair of measures instead of
    // duplicating the JSON.
    auto state = std::make_shared<MeasureStep>(std::move(step));
    history.push(std::make_unique<ScoreEditCommand>(
        label,
        [this, state](bool redo) {
            const MeasureStep& s = *state;
            // The cursor is set before applyMeasure, which clamps the beat to the restored
            // measure, remembers the cursor and may preview the beat it stands on.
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

// Replaces the whole score, for steps that cannot be expressed as one measure. The order matters:
// what must survive is read first, then the score is installed, the cursor is set, and only then
// is the page laid out.
void MainWindow::applyScore(std::shared_ptr<zoza::Score> newScore, Selection selection)
{
    // 1. A bar left mismatched at the cursor keeps its tolerated state.
    if (score && selection.track == scorePage->currentTrack && selection.bar == scorePage->cursorBar
        && selection.track >= 0 && selection.bar >= 0 && newScore->tracks.size() == score->tracks.size()
        && newScore->barCount == score->barCount && size_t(selection.track) < score->tracks.size()
        && selection.bar < score->barCount) {
        // The conditions above make sure that the track and bar exist in both scores and that the
        // two have the same shape, so the same position is compared.
        zoza::Bar& replacement = newScore->tracks[size_t(selection.track)].bars[size_t(selection.bar)];
        replacement.mismatchDeferred =
            toleratedMismatch(replacement, score->tracks[size_t(selection.track)].bars[size_t(selection.bar)]);
    }
    // 2-3. Installing resets the note-entry state and the cursor.
    const zoza::Json duration = inputDuration;
    const int velocity = noteInputVelocity;
    // Asked before the install, so that the end of this function goes by what was running
    // beforehand.
    const bool wasPlaying = playbackRunning();
    {
        // Installing would lay the page out for the first track; the score
        // is laid out once below, for the track the selection is on.
        const ScorePage::RelayoutHold hold(*scorePage);
        // `newScore` is moved from here, so everything below reads the installed score through
        // `score`.
        installScore(std::move(newScore), false);
    }
    // 4. The piano roll had the whole score.
    pianoRollReloaded = true;
    pianoRollChangedMeasures.clear();

    // 5. The selection, clamped into the new score.
    const int tracks = int(score->tracks.size());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. Track 5 in a score of 3 tracks becomes 2, and a score without tracks gives 0.
    const int track = std::clamp(selection.track, 0, std::max(tracks - 1, 0));
    const int bar = std::clamp(selection.bar, 0, std::max(score->barCount - 1, 0));
    scorePage->currentTrack = track;
    scorePage->cursorBar = bar;
    // The voice is not clamped. If the measure lacks it, voiceBeatCount gives 0 and the beat below
    // becomes 0.
    scorePage->cursorVoice = selection.voice;
    if (tracks > 0) {
        const zoza::Json measure = currentMeasure(track, bar);
        scorePage->cursorBeat = std::clamp(selection.beat, 0, voiceBeatCount(measure, selection.voice));
        // A cursor on string 7 moves to 6 when the track now has 6 strings.
        scorePage->cursorString = std::min(selection.string, score->tracks[size_t(track)].stringCount);
    }
    // 6.
    if (trackSelector) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->setCurrentIndex(track);
    }
    if (track < mixer->rowCount())
        mixer->setCurrentCell(track, 1);
    rememberedCursor = {track, bar, scorePage->cursorVoice, scorePage->cursorBeat, rememberedCursor.string};
    // 7.
    inputDuration = duration;
    noteInputVelocity = velocity;
    // 8.
    scorePage->relayout(false);
    // 9-10.
    followCursor(true);
    updateWindowTitle();
    // Playback that was running is requeued from the installed score, and the play button gets its
    // stop icon again.
    if (wasPlaying) {
        requeueAfterEdit();
        updatePlayhead();
        if (playAction)
            playAction->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Sound_Stop.png")));
    }
}

// Uses the colour stored in the track, or else one derived from its index. It reads the document
// directly, so a score must be loaded.
QColor MainWindow::trackColour(int track) const
{
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    const zoza::Json& object = tracks.at(size_t(track));
    if (object.contains(doc::track::color)) {
        const zoza::Json& color = object.at(doc::track::color);
        // Each channel has its own fallback, so a colour object with only a red value still gives
        // a full colour.
        const int r = color.value(doc::color::r, 80);
        const int g = color.value(doc::color::g, 130);
        const int b = color.value(doc::color::b, 190);
        // A channel above 255 gives an invalid QColor instead of a clipped one.
        if (r > 255 || g > 255 || b > 255)
            return QColor();
        return QColor(r, g, b);
    }
    // Steps the hue by 67 degrees from 210: tracks 0 to 3 get 210, 277, 344 and 51. As 67 and 360
    // share no factor, a hue comes back only after 360 tracks.
    return QColor::fromHsv((track * 67 + 210) % 360, 160, 190, 255);
}

void MainWindow::setOverviewContent()
{
    overview->clear();
    // A plain pointer without ownership, so this function has to run again whenever the window's
    // score is replaced or dropped.
    overview->score = score.get();
    overview->barHasNotes.clear();
    overview->rowColours.clear();
    if (!score) {
        overview->setRowCount(0);
        overview->setColumnCount(0);
        return;
    }
    overview->setRowCount(int(score->tracks.size()));
    overview->setColumnCount(score->barCount);
    const zoza::Json& headers = score->document.at(doc::document::song).at(doc::song::measureHeaders);
    for (int bar = 0; bar < score->barCount; ++bar) {
        // The table takes ownership of the item once it is set as a header. Bars count from 0 in
        // the code and from 1 on screen.
        auto* item = new QTableWidgetItem(QString::number(bar + 1));
        // A bar without a marker holds null here and gets no tooltip. A marker without a title
        // gives an empty one.
        const zoza::Json& marker = headers.at(size_t(bar)).at(doc::measureHeader::marker);
        if (!marker.is_null())
            item->setToolTip(QString::fromStdString(marker.value(doc::marker::title, std::string())));
        overview->setHorizontalHeaderItem(bar, item);
        overview->setColumnWidth(bar, 24);
    }
    // Filled last, when the rows, columns and headers already have their final counts.
    overview->setContent(score.get(), [this](int track) { return trackColour(track); });
}

void MainWindow::refreshOverviewCell(int track, int bar)
{
    overview->refreshCell(track, bar);
}
