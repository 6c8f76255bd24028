// Copy, cut and paste.

#include "mainwindow.h"

void MainWindow::registerClipboardCommands()
{
}
