// The window's wiring of the piano roll host (piano_roll/): the commit path
// its edits go through, the score view's scroll bar look, the keyboard view's
// scale for its stripes and the drum pads for its drum lanes; and the
// forwards the view mode, the commit path, undo and playback call.

#include "mainwindow.h"

#include "action_states.h"
#include "commit_path.h"
#include "dialog_commands.h"
#include "instrument_views.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "transport.h"

#include "score_area_widgets.h"

#include <QScrollBar>

// Creates the host of the piano roll and supplies what it needs from the window: state members,
// the commit functions for its edits, and callbacks into playback, navigation and the instrument
// views. The commit path and the score page are dereferenced while the context is built, so both
// must exist before this call; the other collaborators are looked up when a callback runs. Edits
// come back as a whole document, a single measure or an inserted bar, each forwarded to the commit
// path with the selection to set afterwards.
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
                // QWidget::setStyle does not take ownership, so the style is parented to its
                // scroll bar and is deleted with it. Each bar gets its own instance, as a shared
                // one would die with the first bar.
                auto* style = new ScoreScrollStyle;
                style->setParent(&bar);
                bar.setStyle(style);
            },
        .displayTransposition = [this](int track) { return displayTransposition(track); },
        .updateActionEnabling = [this] { actionStates->updateEnabling(); },
        .syncActionStates = [this] { actionStates->sync(1); },
        .followCursor = [this] { navigation->followCursor(false); },
        .updateInstrumentViews = [this] { updateInstrumentViews(); },
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .cursor = [this] { return navigation->cursor(); },
        .commitDocument =
            [this](const QString& label, zoza::Json document, Selection after) {
                // The document is passed by value and moved on, which avoids a second copy of the
                // whole score.
                commitPath->commitDocument(label, std::move(document), after);
            },
        .commitSingleMeasure =
            [this](const QString& label, int track, int bar, zoza::Json measure, Selection after) {
                commitPath->commitSingleMeasure(label, track, bar, std::move(measure), after, false);
            },
        .commitInsertBar =
            [this](const QString& label, int index, int templateBar, Selection after) {
                commitPath->commitInsertBar(label, index, templateBar, after);
            },
        .previewCursorBeat = [this](const zoza::Json& measure,
                                    int tick) { transport->previewCursorBeat(measure, tick); },
        .dialogCommand = [this](const QString& id) { return dialogCommands->chain.dialogCommand(id); },
        .percussionPadStrings = [this] { return instruments->percussionPadStrings(); },
        .keyboardMode = [this] { return instruments->keyboardMode; },
        .keyboardScaleRoot = [this] { return instruments->keyboardScaleRoot; },
        .keyboardScaleType = [this] { return instruments->keyboardScaleType; },
    });
}

// The host can exist without a view, so both pointers are tested, the host first. Code that
// touches the view or applies preferences to the roll asks here beforehand.
bool MainWindow::hasPianoRoll() const
{
    return pianoRoll && pianoRoll->pianoRollView != nullptr;
}
