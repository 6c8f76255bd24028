#pragma once

// A switch the user flips, or what the window learns and keeps (an output
// that failed), is stored at once, in its own write of the settings file
// (writeSettings, which tells the user of a failure).

#include "settings_file.h"

#include <QLatin1String>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace zoza::window {

inline void writeSetting(const QString& settingsPath, const char* key, const QVariant& value)
{
    (void)writeSettings(
        settingsPath, [key, value](IniSettings& settings) { settings.setValue(QLatin1String(key), value); });
}

} // namespace zoza::window
