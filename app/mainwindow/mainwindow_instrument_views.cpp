// The instrument views: the keyboard, fretboard and drum pad toolbars.

#include "mainwindow.h"

void MainWindow::registerInstrumentViewCommands()
{
    registerPianoRollCommands();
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
