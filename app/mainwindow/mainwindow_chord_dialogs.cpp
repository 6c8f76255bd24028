// The chord diagram of the cursor beat: the chord suggested from the sounding
// notes, the chord dialog and its audition.

#include "mainwindow.h"

void MainWindow::registerChordDialogCommands()
{
}
