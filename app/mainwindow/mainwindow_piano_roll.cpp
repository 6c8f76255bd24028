// The window's wiring of the piano roll host (piano_roll/): the commit path
// its edits go through, the score view's scroll bar look, the keyboard view's
// scale for its stripes and the drum pads for its drum lanes; and the
// forwards the view mode, the commit path, undo and playback call.

#include "mainwindow.h"

#include "commit_path.h"
#include "instrument_views.h"
#include "piano_roll_host.h"
#include "score_area_widgets.h"

#include <QScrollBar>

void MainWindow::setUpPianoRoll()
{
    pianoRoll = std::make_unique<zoza::window::PianoRollHost>(zoza::window::PianoRollHost::Context{
        .session = session,
        .scoreView = *scorePage,
        .window = *this,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .actions = actions,
        .inputDuration = inputDuration,
        .multitrack = multitrack,
        .changedMeasures = commitPath->pianoRollChangedMeasures,
        .reloaded = commitPath->pianoRollReloaded,
        .styleScrollBar =
            [](QScrollBar& bar) {
                auto* style = new ScoreScrollStyle;
                style->setParent(&bar);
                bar.setStyle(style);
            },
        .displayTransposition = [this](int track) { return displayTransposition(track); },
        .updateActionEnabling = [this] { updateActionEnabling(); },
        .syncActionStates = [this] { syncActionStates(1); },
        .followCursor = [this] { followCursor(false); },
        .updateInstrumentViews = [this] { updateInstrumentViews(); },
        .playbackRunning = [this] { return playbackRunning(); },
        .cursor = [this] { return cursor(); },
        .commitDocument = [this](const QString& label, zoza::Json document,
                                 Selection after) { commitDocument(label, std::move(document), after); },
        .commitSingleMeasure =
            [this](const QString& label, int track, int bar, zoza::Json measure, Selection after) {
                commitSingleMeasure(label, track, bar, std::move(measure), after, false);
            },
        .commitInsertBar = [this](const QString& label, int index, int templateBar,
                                  Selection after) { commitInsertBar(label, index, templateBar, after); },
        .previewCursorBeat = [this](const zoza::Json& measure, int tick) { previewCursorBeat(measure, tick); },
        .dialogCommand = [this](const QString& id) { return dialogCommand(id); },
        .percussionPadStrings = [this] { return instruments->percussionPadStrings(); },
        .keyboardMode = [this] { return instruments->keyboardMode; },
        .keyboardScaleRoot = [this] { return instruments->keyboardScaleRoot; },
        .keyboardScaleType = [this] { return instruments->keyboardScaleType; },
    });
}

void MainWindow::applyPianoRollView(bool layoutChanged)
{
    pianoRoll->applyPianoRollView(layoutChanged);
}

void MainWindow::applyPianoRollPalette(const QPalette& scrollBars)
{
    pianoRoll->applyPianoRollPalette(scrollBars);
}

bool MainWindow::hasPianoRoll() const
{
    return pianoRoll && pianoRoll->pianoRollView != nullptr;
}

void MainWindow::refreshPianoRollAfterEdit()
{
    pianoRoll->refreshPianoRollAfterEdit();
}

void MainWindow::installPianoRollScore(bool resetPosition)
{
    pianoRoll->installPianoRollScore(resetPosition);
}

void MainWindow::updatePianoRollPlayhead(qint64 tick)
{
    pianoRoll->updatePianoRollPlayhead(tick);
}

QList<PianoRollEdit> MainWindow::pianoRollSelection() const
{
    return pianoRoll->pianoRollSelection();
}

bool MainWindow::isEffectApplicable(const QString& id, const QList<PianoRollEdit>& selection) const
{
    return pianoRoll->isEffectApplicable(id, selection);
}
