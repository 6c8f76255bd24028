#pragma once

// The application object the font database, painting and the score view's
// widget need, created once for the test program.

#include <QApplication>

#include <cstdlib>

inline void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
