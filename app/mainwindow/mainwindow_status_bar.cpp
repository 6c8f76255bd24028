// The status bar's panels.

#include "mainwindow.h"

void MainWindow::updateStatusBar()
{
}
