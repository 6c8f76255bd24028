#pragma once

// The start-up sequence of zozaMain, with the main window made by a factory
// so that tests can drive it with windows of their own.

#include "shell_window.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

// What the command line asks for.
struct StartOptions {
    bool preferences = false; // --preferences: open the preferences at start
    bool dark = false;        // --dark
    bool capture = false;     // --capture <path>: save a screenshot and exit
    QString capturePath;
    QString track;      // --track <index>, default "0"
    QStringList scores; // positional arguments; only the first is opened
};

// The standard help and version options, then --preferences, the positional
// "score", --dark, --capture <path> and --track <index>, in this order.
void addStartOptions(QCommandLineParser& parser);

StartOptions startOptions(const QCommandLineParser& parser);

// --track as a decimal int; 0 when it is not one.
int trackIndex(const QString& text);

// Capture mode gives up when no score is ready after this long.
inline constexpr int captureTimeoutMs = 30000;

// The whole life of the editor: returns 0 after a normal end or a saved
// capture, 1 after a start-up error, 2 when a capture gave up.
int runApplication(int argc, char** argv, const QString& assetsDir, const MainWindowFactory& factory);
