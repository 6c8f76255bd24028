#pragma once

// The application object the font database and painting need, created once
// for the test program.

#include <QGuiApplication>

#include <cstdlib>

inline void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}
