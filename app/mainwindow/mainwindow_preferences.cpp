// The preferences and the keyboard shortcuts.

#include "mainwindow.h"

void MainWindow::registerShortcutsCommand()
{
}
