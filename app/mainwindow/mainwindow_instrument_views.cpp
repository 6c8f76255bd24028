// The instrument views: the piano roll and the keyboard, fretboard and drum
// pad toolbars.

#include "mainwindow.h"

void MainWindow::registerInstrumentViewCommands()
{
}

void MainWindow::createKeyboard()
{
}

void MainWindow::createFretboard()
{
}

void MainWindow::createPercussion()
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
