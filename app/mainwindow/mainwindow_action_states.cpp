// Action states (checks that mirror the score under the cursor) and action
// enabling (the guard of every command).

#include "mainwindow.h"

#include <QAction>

void MainWindow::syncActionStates(int)
{
}

void MainWindow::updateActionEnabling()
{
}

bool MainWindow::isActionChecked(const QString& id) const
{
    const QAction* action = actions.value(id);
    return action && action->isChecked();
}
