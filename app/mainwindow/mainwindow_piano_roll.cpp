// The piano roll in the editor pane: its view, edits and commands.

#include "mainwindow.h"

void MainWindow::registerPianoRollCommands()
{
}

void MainWindow::refreshPianoRollHighlights()
{
}

void MainWindow::applyPianoRollView(bool)
{
}

void MainWindow::applyPianoRollPalette(const QPalette&)
{
}

bool MainWindow::hasPianoRoll() const
{
    return false;
}

void MainWindow::refreshPianoRollAfterEdit()
{
}

void MainWindow::installPianoRollScore(bool)
{
}
