#pragma once

// The application object of a shell test program, made once, with the
// toolkit's test locations so that settings never touch the user's own files.

#include <QApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <ostream>

// Readable test failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void ensureTestApplication(const char* applicationName)
{
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "shell_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    QStandardPaths::setTestModeEnabled(true);
}
