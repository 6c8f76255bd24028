// The beat dialogs: beat text, mix table and sound duration (the chord
// diagram has its own file).

#include "mainwindow.h"

void MainWindow::registerBeatDialogCommands()
{
    registerChordDialogCommands();
}
