// Track insertion.

#include "mainwindow.h"

void MainWindow::registerTrackInsertCommand()
{
}
