#pragma once

// The widget application of the targets that read through dialogs or paint.

#include <QApplication>
#include <QStandardPaths>

#include <cstdlib>

namespace zoza::fuzz {

// Made once, offscreen, with the toolkit's test locations so that no user
// setting is read or written.
inline void makeApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "zoza_fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zoza_fuzz"));
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace zoza::fuzz
