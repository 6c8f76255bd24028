#pragma once

// The application object the font database, painting and the score view's
// widget need, created once for the test program; and the project's assets
// (icons, fonts) for the page, as the program finds them beside itself. What
// the page loads once for the process (the line-break icons) then finds them
// whichever test draws first.

#include "notation_text.h"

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
    zoza::setRenderAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets/"));
}
