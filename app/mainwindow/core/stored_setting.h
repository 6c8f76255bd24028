#pragma once

// A switch the user flips is stored at once, in its own write of the
// settings file (a fresh QSettings on the window's settings path).

#include <QLatin1String>
#include <QSettings>
#include <QString>

namespace zoza::window {

inline void writeSetting(const QString& settingsPath, const char* key, bool value)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

} // namespace zoza::window
