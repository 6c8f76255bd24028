// The window's wiring of the documents (documents/), and installing a
// compiled score into the window: the score view, the mixer, the overview,
// the track selector and the title take the new score.

#include "mainwindow.h"

#include "action_states.h"
#include "document_controller.h"
#include "lower_pane.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "preferences_controller.h"
#include "track_overview.h"
#include "transport.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "document_release.h"
#include "new_score.h"
#include "open_account.h"
#include "score_area_widgets.h"
#include "score_page.h"
#include "shown_text.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

namespace doc = zoza::doc;

void MainWindow::setUpDocuments()
{
    documents = std::make_unique<zoza::window::DocumentController>(zoza::window::DocumentController::Context{
        .session = session,
        .preferences = preferences,
        .settingsPath = settingsPath,
        .actions = actions,
        .window = *this,
        .scoreView = *scorePage,
        .installScore = [this](std::shared_ptr<zoza::Score> loaded,
                               bool resetHistory) { installScore(std::move(loaded), resetHistory); },
        .keepSequence =
            [this](std::shared_ptr<const zoza::midi::Sequence> sequence, const std::string& error) {
                transport->keepLoadedSequence(std::move(sequence), error);
            },
        .stopPlayback = [this] { transport->stopPlayback(); },
        .enableScoreActions =
            [this](bool enabled) {
                if (playAction)
                    playAction->setEnabled(enabled);
                if (exportMidiAction)
                    exportMidiAction->setEnabled(enabled);
            },
        .updateActionEnabling = [this] { actionStates->updateEnabling(); },
        .savePreferences = [this] { preferencesController->savePreferences(); },
        .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
        .selectTrack = [this](int track) { selectTrack(track); },
        .followCursor = [this](bool ensureVisible) { navigation->followCursor(ensureVisible); },
    });
    documents->registerCommands(commands);
}

void MainWindow::load(const QString& path, bool rememberFolder)
{
    documents->load(path, rememberFolder);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (documents->mayClose())
        ToolbarDockHost::closeEvent(event);
    else
        event->ignore();
}

void MainWindow::installScore(std::shared_ptr<zoza::Score> newScore, bool resetHistory)
{
    // 1. The mixer's cell signals wait until the table is filled again.
    const QSignalBlocker mixerSignals(mixer);
    // 2.
    const bool refitPane = resetHistory || !score || score->tracks.size() != newScore->tracks.size();
    // 3.
    scorePage->selectionActive = false;
    scorePage->selectWholeBars = false;
    scorePage->update();
    // 4. The previous score lives until the end, then is freed off this thread.
    std::shared_ptr<zoza::Score> previous = std::move(score);
    const std::set<int> previousExcluded = scorePage->excludedTracks;
    const int previousTrack = scorePage->currentTrack;
    score = std::move(newScore);
    scorePage->score = score;
    // 6. and 10. The new score laid out, from its start. Where that fails
    // (the open passed its limits as the page was laid out, or the memory
    // ran out), the window keeps the score it had, its history with it, laid
    // out again for its first track, and the failure goes on to the caller.
    try {
        pianoRoll->installPianoRollScore(resetHistory);
        if (resetHistory)
            scorePage->excludedTracks.clear();
        scorePage->insertionTick = -1;
        scorePage->insertionBar = -1;
        scorePage->insertionVoice = -1;
        scorePage->cursorBar = 0;
        scorePage->cursorVoice = 0;
        scorePage->cursorBeat = 0;
        scorePage->cursorString = 1;
        scorePage->dragging = false;
        scorePage->keyboardOriginValid = false;
        pendingFretDigit = -1;
        scorePage->currentTrack = 0;
        scorePage->multitrack = multitrack;
        scorePage->setPlaybackPosition(-1);
        scorePage->relayout(false);
        zoza::checkOpenAccount();
    } catch (...) {
        // Laying out the score the window had again is no work of the open.
        const zoza::ChargedTo uncharged(nullptr);
        score = previous ? std::move(previous)
                         : std::make_shared<zoza::Score>(zoza::compileScore(zoza::newScoreDocument()));
        scorePage->score = score;
        scorePage->excludedTracks = previousExcluded;
        scorePage->currentTrack = previousTrack < int(score->tracks.size()) ? previousTrack : 0;
        pianoRoll->installPianoRollScore(false);
        scorePage->relayout(false);
        throw;
    }
    // The rest fills the window's lists and panes: no work of an open, so
    // that no safe point of its account stops it half done.
    const zoza::ChargedTo uncharged(nullptr);
    // 5.
    if (resetHistory) {
        transport->clearLoop();
        history.clear();
        rememberedCursor = {0, 0, 0, 0, rememberedCursor.string};
        inputDuration = zoza::templateFor("Duration");
        noteInputVelocity = 95;
    }
    // 7.
    loading = false;
    documents->updateFileActions();
    // 8. The starting tempo shown on its tool buttons.
    if (QAction* tempo = actions.value(QStringLiteral("Tempo_StartingTempo"))) {
        const QString text = QString::number(score->tempo);
        tempo->setIconText(text);
        for (QToolBar* toolbar : std::as_const(toolbars)) {
            for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
                if (button->defaultAction() == tempo)
                    button->setText(text);
            }
        }
    }
    // 9.
    if (playAction)
        playAction->setEnabled(true);
    if (exportMidiAction)
        exportMidiAction->setEnabled(true);
    // 10.
    actionStates->sync(1);
    // 11.
    transport->lastFollowedPlaybackBar = -1;
    overview->playbackBar = -1;
    // 12. The track selector.
    const int tracks = int(score->tracks.size());
    if (trackSelector) {
        const QSignalBlocker blocker(trackSelector);
        trackSelector->clear();
        for (int t = 0; t < tracks; ++t) {
            const QString name = zoza::shownText(score->tracks[size_t(t)].name);
            trackSelector->addItem(QStringLiteral("%1 - %2").arg(t + 1).arg(name));
            trackSelector->setItemData(t, name, Qt::ToolTipRole);
        }
        trackSelector->setCurrentIndex(0);
    }
    // 13. The mixer's text columns; its switches, instrument and sliders are
    // the mixer's own cells.
    mixer->setRowCount(tracks);
    for (int t = 0; t < tracks; ++t) {
        lowerPaneLogic->fillMixerRow(t);
        mixer->setRowHeight(t, 24);
    }
    // 14-15. The track overview.
    lowerPaneLogic->setOverviewContent();
    for (int t = 0; t < tracks; ++t)
        overview->setRowHeight(t, 24);
    // 16.
    lowerPaneLogic->applyInterfaceSize();
    lowerPaneLogic->updateMarkerHeader();
    lowerPaneLogic->updateTrackNumberColumn();
    if (tracks > 0)
        mixer->selectRow(0);
    // 17-18.
    if (resetHistory)
        scrollArea->horizontalScrollBar()->setValue(scrollArea->horizontalScrollBar()->minimum());
    scrollArea->verticalScrollBar()->setValue(0);
    overview->horizontalScrollBar()->setValue(0);
    // 19-20.
    setWindowTitle(documents->documentName() + QStringLiteral("[*]"));
    statusBar()->clearMessage();
    updateStatusBar();
    // 21-22. A shown window fits its panes at once, before anything that
    // waits (a track to choose, a key pressed during the load) scrolls a view
    // to the cursor in panes about to change; a window not shown yet has no
    // height to share until it is.
    if (refitPane) {
        if (isVisible())
            lowerPaneLogic->fit();
        else
            lowerPaneLogic->requestFit();
    }
    if (resetHistory)
        navigation->restoreEditorFocus();
    // 23.
    if (previous)
        zoza::dropInBackground(std::move(previous));
}

void MainWindow::refreshTrackRow(int t)
{
    if (!score || t < 0 || size_t(t) >= score->tracks.size())
        return;
    {
        const QSignalBlocker mixerSignals(mixer);
        if (t < mixer->rowCount())
            lowerPaneLogic->fillMixerRow(t);
    }
    if (trackSelector && t < trackSelector->count()) {
        const QSignalBlocker blocker(trackSelector);
        const QString name = zoza::shownText(score->tracks[size_t(t)].name);
        trackSelector->setItemText(t, QStringLiteral("%1 - %2").arg(t + 1).arg(name));
        trackSelector->setItemData(t, name, Qt::ToolTipRole);
    }
    if (t < overview->rowColours.size())
        overview->rowColours[t] = lowerPaneLogic->trackColour(t);
    overview->viewport()->update();
    updateInstrumentViews();
}
