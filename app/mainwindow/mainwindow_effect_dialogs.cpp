// The effect dialogs of the note or beat under the cursor, with their live preview.

#include "mainwindow.h"

void MainWindow::registerEffectDialogCommands()
{
}
