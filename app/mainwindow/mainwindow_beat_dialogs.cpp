// The beat dialogs: beat text, chord diagram, mix table and sound duration.

#include "mainwindow.h"

void MainWindow::registerBeatDialogCommands()
{
}
