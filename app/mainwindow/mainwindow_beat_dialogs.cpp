// The beat dialogs: beat text, chord diagram, mix table, sound duration and the effect dialogs.

#include "mainwindow.h"

void MainWindow::registerBeatDialogCommands()
{
}
