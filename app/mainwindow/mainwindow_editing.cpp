// The editing commands: bars, beats, rhythm, notation, effects, dynamics,
// fingering and note entry.

#include "mainwindow.h"

void MainWindow::registerEditingCommands()
{
    registerEffectCommands();
}

void MainWindow::rhythmCommand(const QString&)
{
    reportNotImplemented(QStringLiteral("Tuplet"));
}

void MainWindow::editSelection(int, Qt::KeyboardModifiers)
{
    reportNotImplemented(QStringLiteral("Note entry"));
}
