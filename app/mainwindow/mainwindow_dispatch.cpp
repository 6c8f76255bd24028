// The action dispatcher: the one road from a triggered action to its command.
//
// Commands are routes in a chain ordered by CommandStep. Each topic of the
// window registers its own steps in its register...Commands() function:
//
//   window commands (mainwindow_window_commands.cpp)
//       3 metronome and count-in, 4 tempo presets, 6 score browser, 14 select all,
//       19 reset toolbars, 23 multitrack, 26 view layout, 28 dynamics to
//       chord, 43 exit, 45 voice, 46 grey inactive voices, 49 hide staves,
//       55 about, 57-58 bar moves, 60 marker jumps, 62-65 track moves,
//       66 appearance, 67 interface size, 68-70 toolbars
//   documents and dialogs
//                    5 new, 7 open, 17 score information, 18 preferences,
//                    44 save, 51 MIDI export, 59 and 61 marker dialogs
//   editing          8, 9, 20-22, 24, 25, 27, 29-42, 47, 48 and the piano-roll
//                    steps 10-13 and 15
//   undo history     50 undo and redo, and the window commands that commit
//                    edits: 32 wah, 35 copy and tie beat, 36 tie note
//   dialog commands  16
//   transport        52-54
//   navigation       56
//
// A step that declines an id (its run returns false) passes it on down the
// chain; an id no route takes is reported as not implemented.

#include "mainwindow.h"

#include "score_page.h"

#include <QAction>
#include <QMessageBox>

#include <algorithm>

void MainWindow::addCommandRoute(CommandRoute route)
{
    // After every route of the same or an earlier step: registration order
    // decides within a step.
    const auto at = std::upper_bound(commandRoutes.begin(), commandRoutes.end(), route.step,
                                     [](int step, const CommandRoute& r) { return step < r.step; });
    commandRoutes.insert(at, std::move(route));
}

void MainWindow::addCommand(int step, const QStringList& ids, CommandRun run)
{
    addCommandRoute({step, [ids](const QString& id) { return ids.contains(id); },
                     [run = std::move(run)](const QString& id, const QString& label) {
                         run(id, label);
                         return true;
                     }});
}

void MainWindow::addPrefixCommand(int step, const QString& prefix, CommandRun run, const QStringList& except)
{
    addCommandRoute({step,
                     [prefix, except](const QString& id) {
                         return id.startsWith(prefix, Qt::CaseSensitive) && !except.contains(id);
                     },
                     [run = std::move(run)](const QString& id, const QString& label) {
                         run(id, label);
                         return true;
                     }});
}

const MainWindow::CommandRoute* MainWindow::commandRoute(const QString& id) const
{
    for (const CommandRoute& route : commandRoutes) {
        if (route.matches(id))
            return &route;
    }
    return nullptr;
}

void MainWindow::dispatchCommand(const QString& id, const QString& label)
{
    // A disabled action never runs: enabling is the guard of every command.
    if (QAction* action = actions.value(id); action && !action->isEnabled())
        return;
    if (id == QLatin1String("Tempo_StartingTempo") && (playbackRunning() || scorePage->playheadTick >= 0))
        return;
    bool handled = false;
    // Routes are copied out one at a time: a command may register more.
    for (size_t i = 0; i < commandRoutes.size() && !handled; ++i) {
        const CommandRoute route = commandRoutes[i];
        if (route.matches(id))
            handled = route.run(id, label);
    }
    if (!handled)
        reportNotImplemented(label);
    updateActionEnabling();
}

void MainWindow::reportNotImplemented(const QString& label)
{
    const QString text = QString(label).remove(QLatin1Char('&')) + QStringLiteral(" is not implemented yet.");
    QMessageBox::information(this, QStringLiteral("Not implemented yet"), text, QMessageBox::Ok);
}
