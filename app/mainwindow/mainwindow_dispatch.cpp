// The action dispatcher: the one road from a triggered action to its command.
// The chain's steps and who registers them are listed in command_chain.h.

#include "mainwindow.h"

#include "action_states.h"
#include "transport.h"

#include "score_page.h"

#include <QAction>
#include <QMessageBox>

void MainWindow::dispatchCommand(const QString& id, const QString& label)
{
    // A disabled action never runs: enabling is the guard of every command.
    if (QAction* action = actions.value(id); action && !action->isEnabled())
        return;
    if (id == QLatin1String("Tempo_StartingTempo") &&
        (transport->playbackRunning() || scorePage->playheadTick >= 0))
        return;
    if (!commands.run(id, label))
        reportNotImplemented(label);
    actionStates->updateEnabling();
}

void MainWindow::reportNotImplemented(const QString& label)
{
    const QString text = QString(label).remove(QLatin1Char('&')) + QStringLiteral(" is not implemented yet.");
    QMessageBox::information(this, QStringLiteral("Not implemented yet"), text, QMessageBox::Ok);
}
