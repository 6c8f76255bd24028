// The editing commands: bars, beats, rhythm, notation, effects, dynamics,
// fingering and note entry.

#include "mainwindow.h"

void MainWindow::registerEditingCommands()
{
    registerEntryCommands();
    registerEffectCommands();
}
