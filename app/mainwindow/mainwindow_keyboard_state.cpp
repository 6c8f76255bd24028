// The keyboard view's scale state as the scale commands leave it: stored in
// the settings file and shown by the views that exist.

#include "mainwindow.h"

#include <QSettings>

void MainWindow::saveKeyboardSettings()
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Keyboard/Mode"), keyboardMode);
    settings.setValue(QStringLiteral("Keyboard/ScaleRoot"), keyboardScaleRoot);
    settings.setValue(QStringLiteral("Keyboard/ScaleType"), keyboardScaleType);
    settings.setValue(QStringLiteral("Keyboard/ScaleLibraryVersion"), 1);
}
