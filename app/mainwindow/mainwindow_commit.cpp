// The window's wiring of the undo history and the commit path (commit/):
// what its steps read and change in the window and what they refresh, and the
// window's names for the commits, which the components' hooks and the tests
// call.

#include "mainwindow.h"

#include "commit_path.h"
#include "lower_pane.h"
#include "track_overview.h"

#include <utility>

void MainWindow::setUpUndoHistory()
{
    commitPath = std::make_unique<zoza::window::CommitPath>(zoza::window::CommitPath::Context{
        .session = session,
        .preferences = preferences,
        .window = *this,
        .scoreView = *scorePage,
        .scrollArea = *scrollArea,
        .mixer = *mixer,
        .overview = *overview,
        .trackSelector = trackSelector,
        .playAction = playAction,
        .multitrack = multitrack,
        .rememberedCursor = rememberedCursor,
        .inputDuration = inputDuration,
        .noteInputVelocity = noteInputVelocity,
        .pendingFretDigit = pendingFretDigit,
        .cursor = [this] { return cursor(); },
        .restoreEditorFocus = [this] { restoreEditorFocus(); },
        .followCursor = [this](bool ensureVisible) { followCursor(ensureVisible); },
        .syncActionStates = [this](int force) { syncActionStates(force); },
        .updateStatusBar = [this] { updateStatusBar(); },
        .updateWindowTitle = [this] { updateWindowTitle(); },
        .updateStartingTempoButton = [this] { updateStartingTempoButton(); },
        .updateMarkerHeader = [this] { updateMarkerHeader(); },
        .setOverviewContent = [this] { setOverviewContent(); },
        .refreshOverviewCell = [this](int track, int bar) { refreshOverviewCell(track, bar); },
        .refreshTrackRow = [this](int track) { refreshTrackRow(track); },
        .installScore = [this](std::shared_ptr<zoza::Score> newScore,
                               bool resetHistory) { installScore(std::move(newScore), resetHistory); },
        .hasPianoRoll = [this] { return hasPianoRoll(); },
        .installPianoRollScore = [this](bool resetPosition) { installPianoRollScore(resetPosition); },
        .refreshPianoRollAfterEdit = [this] { refreshPianoRollAfterEdit(); },
        .playbackRunning = [this] { return playbackRunning(); },
        .requeueAfterEdit = [this] { requeueAfterEdit(); },
        .updatePlayhead = [this] { updatePlayhead(); },
        .previewCursorBeat = [this](const zoza::Json& measure, int tick) { previewCursorBeat(measure, tick); },
    });
    commitPath->setUpHistory();
}

void MainWindow::registerUndoCommands()
{
    commitPath->registerCommands(commands);
}

void MainWindow::undoCommand(bool redo)
{
    commitPath->undoCommand(redo);
}

void MainWindow::onUndoMemoryChanged()
{
    commitPath->onUndoMemoryChanged();
}

void MainWindow::beatCopyOrTieCommand(bool link)
{
    commitPath->beatCopyOrTieCommand(link);
}

void MainWindow::noteTieCommand()
{
    commitPath->noteTieCommand();
}

void MainWindow::commitDocument(const QString& label, zoza::Json document, Selection after)
{
    commitPath->commitDocument(label, std::move(document), after);
}

void MainWindow::commitChanges(const QString& label, zoza::editing::ScoreChanges changes, Selection after)
{
    commitPath->commitChanges(label, std::move(changes), after);
}

zoza::Json MainWindow::localEditDocument() const
{
    return commitPath->localEditDocument();
}

zoza::Json MainWindow::localMeasuresDocument(int track, std::map<int, zoza::Json> measures)
{
    return zoza::window::CommitPath::localMeasuresDocument(track, std::move(measures));
}

void MainWindow::commitSingleMeasure(const QString& label, int track, int bar, zoza::Json measure, Selection after,
                                     bool preview)
{
    commitPath->commitSingleMeasure(label, track, bar, std::move(measure), after, preview);
}

void MainWindow::commitHeaders(const QString& label, std::map<int, zoza::Json> headers)
{
    commitPath->commitHeaders(label, std::move(headers));
}

void MainWindow::commitStartingTempo(const zoza::Json& values)
{
    commitPath->commitStartingTempo(values);
}

void MainWindow::commitInsertBar(const QString& label, int index, int templateBar, Selection after,
                                 std::optional<std::tuple<int, int, zoza::Json>> replacement)
{
    commitPath->commitInsertBar(label, index, templateBar, after, std::move(replacement));
}

void MainWindow::commitTrackList(const QString& label, zoza::editing::TrackListChange change, Selection after)
{
    commitPath->commitTrackList(label, std::move(change), after);
}

void MainWindow::commitBarRange(const QString& label, zoza::editing::BarRangeChange change, Selection after)
{
    commitPath->commitBarRange(label, std::move(change), after);
}

void MainWindow::pushMeasureStep(MeasureStep step)
{
    commitPath->pushMeasureStep(std::move(step));
}

void MainWindow::commitEdit(EditCommit edit)
{
    commitPath->commitEdit(std::move(edit));
}

qint64 MainWindow::undoHistoryBytes() const
{
    return commitPath->undoHistoryBytes();
}

void MainWindow::commitEffectMeasure(MeasureStep step)
{
    commitPath->commitEffectMeasure(std::move(step));
}

void MainWindow::applyMeasure(int track, int bar, const zoza::Json& measure, bool relayout, bool preview)
{
    commitPath->applyMeasure(track, bar, measure, relayout, preview);
}

void MainWindow::applyScore(std::shared_ptr<zoza::Score> newScore, Selection selection)
{
    commitPath->applyScore(std::move(newScore), selection);
}

void MainWindow::applyChanges(const zoza::editing::ScoreChanges& values, const Selection& selection)
{
    commitPath->applyChanges(values, selection);
}

void MainWindow::commitWholeDocument(const QString& label, zoza::Json document, Selection after)
{
    commitPath->commitWholeDocument(label, std::move(document), after);
}

bool MainWindow::toleratedMismatch(const zoza::Bar& replacement, const zoza::Bar& current)
{
    return zoza::window::CommitPath::toleratedMismatch(replacement, current);
}

void MainWindow::relayoutAfterMeasures(int laidOutTrack)
{
    commitPath->relayoutAfterMeasures(laidOutTrack);
}

QColor MainWindow::trackColour(int track) const
{
    return lowerPaneLogic->trackColour(track);
}

void MainWindow::setOverviewContent()
{
    lowerPaneLogic->setOverviewContent();
}

void MainWindow::refreshOverviewCell(int track, int bar)
{
    lowerPaneLogic->refreshOverviewCell(track, bar);
}
