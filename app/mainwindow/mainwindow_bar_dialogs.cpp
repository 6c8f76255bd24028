// Bar notation commands: the starting tempo, bar headers, triplet feel, key signature, line breaks and musical directions.

#include "mainwindow.h"

void MainWindow::registerBarNotationDialogCommands()
{
}
