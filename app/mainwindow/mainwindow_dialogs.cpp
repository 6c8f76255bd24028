// The dialog commands.

#include "mainwindow.h"

void MainWindow::registerDialogCommands()
{
}
