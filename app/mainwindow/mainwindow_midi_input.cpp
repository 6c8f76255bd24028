// The window's wiring of the MIDI chord input (midi_input/): what the input
// reads and the commit path its chords go through.

#include "mainwindow.h"

#include "commit_path.h"
#include "editing_commands.h"
#include "midi_chord_input.h"
#include "navigation.h"
#include "transport.h"

#include "score_page.h"

#include <QStatusBar>

// Connects the chord input to the score, the cursor and the commit path, and opens the input on
// request. The object must be created after the score page, which is dereferenced here, while the
// transport, navigation and editing commands are looked up when a callback runs. Stepping the
// cursor right reuses the editing commands' handling of an unmodified Right key.
void MainWindow::createMidiChordInput()
{
    midiChordInput = std::make_unique<zoza::window::MidiChordInput>(zoza::window::MidiChordInput::Context{
        .session = session,
        .preferences = preferences,
        .scoreView = *scorePage,
        .inputDuration = inputDuration,
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .cursor = [this] { return navigation->cursor(); },
        .showMessage = [this](const QString& text,
                              int milliseconds) { statusBar()->showMessage(text, milliseconds); },
        .pushMeasureStep = [this](MeasureStep step) { commitPath->pushMeasureStep(std::move(step)); },
        .commitInsertBar =
            [this](const QString& label, int index, int templateBar, Selection after,
                   std::tuple<int, int, zoza::Json> replacement) {
                // The replacement is moved on as the optional last argument; the piano roll's
                // callback of the same name calls this function without it.
                commitPath->commitInsertBar(label, index, templateBar, after, std::move(replacement));
            },
        .followCursor = [this] { navigation->followCursor(true); },
        .stepCursorRight = [this] { editingCommands->editSelection(Qt::Key_Right, Qt::NoModifier); },
    });
}

void MainWindow::openMidiInput()
{
    // Does nothing until the input has been created, so a preference change that arrives earlier
    // is harmless.
    if (midiChordInput)
        midiChordInput->open();
}
