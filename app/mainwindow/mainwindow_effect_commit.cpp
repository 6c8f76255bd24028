// The one-measure steps of the effect, notation, dynamic and accidental
// commands: a measure the command changed itself becomes a step of the undo
// history unless nothing changed. Every other change of these commands goes
// through the general commit (commitDocument).

#include "mainwindow.h"

#include <utility>

void MainWindow::commitEffectMeasure(MeasureStep step)
{
    if (!score || step.after == step.before)
        return;
    pushMeasureStep(std::move(step));
}
