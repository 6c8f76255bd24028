// The window's wiring of the tool and range dialogs (track_tools/), and the
// scale windows' branches of the dialog chain, which follow them.

#include "mainwindow.h"

#include "track_tools.h"

void MainWindow::registerToolDialogCommands()
{
    trackTools->registerToolCommands();
    addDialogCommand({QStringLiteral("Tools_IntelligentScaleDetection")},
                     [this](const QString&, const QString&) { openIntelligentScaleDetection(nullptr); });
    addDialogCommand({QStringLiteral("Tools_Scales")},
                     [this](const QString&, const QString&) { showKeyboardScales(); });
}

std::vector<int> MainWindow::trackNotationShifts() const
{
    return trackTools->trackNotationShifts();
}
