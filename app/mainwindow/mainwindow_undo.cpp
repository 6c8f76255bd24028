// The undo history and the commit path of edits.

#include "mainwindow.h"

void MainWindow::registerUndoCommands()
{
}
