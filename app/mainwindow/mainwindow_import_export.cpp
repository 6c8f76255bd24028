// The window's wiring of the import and export commands (print_export/).

#include "mainwindow.h"

#include "print_export.h"

void MainWindow::registerImportExportCommands()
{
    printExport->registerImportExportCommands(commands);
}
