// The window's wiring of the instrument views (instruments/): the tool bar
// host's parts they are built in, note entry through the score's editing, the
// piano roll's highlights and the preview player of the scale commands.

#include "mainwindow.h"

#include "commit_path.h"
#include "editing_commands.h"
#include "instrument_views.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "track_tools.h"
#include "transport.h"

#include "score_area_widgets.h"
#include "score_page.h"

#include <QComboBox>

// Hands the instrument views a context of callbacks, through which they reach the transport, the
// navigation, the editing and the piano roll without holding the window's members themselves.
// Setup runs once the other controllers can be called, and the later update call passes the
// window's changes on to the views. Notes entered in a view travel through override members that
// are set just around one editing call, so they take the same path as typed keys.
void MainWindow::setUpInstrumentViews()
{
    // The piano roll is set up first because its commands are registered at the end of this method
    // and the callbacks below call into it.
    setUpPianoRoll();
    instruments = std::make_unique<zoza::window::InstrumentViews>(zoza::window::InstrumentViews::Context{
        .session = session,
        .scoreView = *scorePage,
        .window = *this,
        .settingsPath = settingsPath,
        .actions = actions,
        .makeToolbar = [this](const QString& title) -> QToolBar* {
            return new InstrumentToolbar(title, scoreToolbarHost);
        },
        .makeControlButton = [](QWidget* parent) -> QToolButton* {
            return new KeyboardControlButton(parent);
        },
        .placeToolbar =
            [this](QToolBar* toolbar) {
                // Entered under its object name, so the tool bar must be named before it is
                // placed. The break puts it on a row of its own at the top.
                toolbars.insert(toolbar->objectName(), toolbar);
                scoreToolbarHost->addToolBarBreak(Qt::TopToolBarArea);
                scoreToolbarHost->addToolBar(Qt::TopToolBarArea, toolbar);
                scoreToolbarHost->addDockableToolbar(toolbar);
                toolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
            },
        .layoutChanged =
            [this] {
                // This is the window's own callback, which may be unset. An empty std::function
                // throws when called.
                if (layoutChanged)
                    layoutChanged();
            },
        .dispatchCommand = [this](const QString& id, const QString& label) { dispatchCommand(id, label); },
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .playbackScoreTick = [this] { return transport->playbackScoreTick(); },
        .cursor = [this] { return navigation->cursor(); },
        .displayTransposition = [this](int track) { return displayTransposition(track); },
        .editWithFret =
            [this](int key, int fret) {
                // The override counts for this one edit only. Resetting it to -1 afterwards keeps
                // the next typed key from reusing the fret.
                fretOverride = fret;
                editingCommands->editSelection(key, Qt::NoModifier);
                fretOverride = -1;
            },
        .editWithPitch =
            [this](int pitch, int string) {
                // The pitch and string travel in the two members, and Key_0 merely gives
                // editSelection a digit key to act on. Both go back to -1 at once, so later key
                // presses are read normally again.
                pitchOverride = pitch;
                preferredString = string;
                editingCommands->editSelection(Qt::Key_0, Qt::NoModifier);
                pitchOverride = -1;
                preferredString = -1;
            },
        .forgetFretDigit = [this] { pendingFretDigit = -1; },
        .restoreEditorFocus = [this] { navigation->restoreEditorFocus(); },
        .pushMeasureStep = [this](MeasureStep step) { commitPath->pushMeasureStep(std::move(step)); },
        .pianoRollShown = [this] { return pianoRoll->shown(); },
        .showPianoRollHighlights =
            [this](const std::set<int>& beatPitches) { pianoRoll->showHighlights(beatPitches); },
        .trackNotationShifts = [this] { return trackTools->trackNotationShifts(); },
        .rangeSelection = [this] { return editingCommands->rangeSelection(); },
        .previewDeviceChosen = [this] { return outputDevices && outputDevices->currentIndex() >= 0; },
        .playPreview = [this](zoza::midi::Sequence sequence,
                              int device) { transport->playPreview(std::move(sequence), device); },
        .stopPreview = [this] { transport->previewPlayer.stop(); },
        .trackOutputDevice = [this](const zoza::Json& track) { return transport->trackOutputDevice(track); },
    });
    // Registration comes last, when both objects exist.
    pianoRoll->registerCommands(commands);
    instruments->registerCommands(commands);
}

void MainWindow::updateInstrumentViews()
{
    // Updates may arrive before setUpInstrumentViews has run; they then do nothing.
    if (instruments)
        instruments->updateInstrumentViews();
}
