// Printing and page export.

#include "mainwindow.h"

void MainWindow::registerPrintingCommands()
{
}
