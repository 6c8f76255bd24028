// Importing and exporting through the format dialogs.

#include "mainwindow.h"

void MainWindow::registerImportExportCommands()
{
}
