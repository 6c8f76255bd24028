// The tools over a range: modal shift, transpose, the let ring, palm mute and dynamics setups, scales, finger positioning and clearing bars.

#include "mainwindow.h"

void MainWindow::registerToolDialogCommands()
{
}
