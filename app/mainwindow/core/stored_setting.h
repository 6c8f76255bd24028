#pragma once

// A switch the user flips, or what the window learns and keeps (an output
// that failed), is stored at once, in its own write of the settings file (a
// fresh QSettings on the window's settings path).

#include <QLatin1String>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace zoza::window {

inline void writeSetting(const QString& settingsPath, const char* key, const QVariant& value)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

} // namespace zoza::window
