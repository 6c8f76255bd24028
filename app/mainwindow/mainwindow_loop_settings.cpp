// Commands that change window state rather than the score: the playback loop
// and speed trainer and the MIDI output settings (the transport's, routed
// among the dialog commands), and the drum machine toolbar.

#include "mainwindow.h"

#include "action_states.h"
#include "dialog_commands.h"
#include "instrument_views.h"
#include "transport.h"

void MainWindow::registerLoopAndSettingsCommands()
{
    dialogCommands->chain.addDialogCommand(
        {QStringLiteral("Transport_Loop")},
        [this](const QString&, const QString&) { transport->loopCommand(); });
    dialogCommands->chain.addDialogCommand(
        {QStringLiteral("Settings_Midi")},
        [this](const QString&, const QString&) { transport->midiSettingsCommand(); });
    dialogCommands->chain.addDialogCommand(
        {QStringLiteral("View_DrumMachine")}, [this](const QString& id, const QString& label) {
            if (!instruments->percussionToolbar) {
                reportNotImplemented(label);
                return;
            }
            instruments->percussionToolbar->setVisible(actionStates->isChecked(id));
            if (instruments->percussionToolbar->isVisible())
                instruments->percussionToolbar->raise();
        });
}
