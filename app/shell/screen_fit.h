#pragma once

// Windows and dialogs open at the size they were made for, but never larger
// than the screen they open on: on a small laptop screen a tall dialog would
// otherwise put its buttons below the screen's edge, and the main window its
// track pane and status bar.

#include <QSize>

class QWidget;

// `wanted`, shrunk where needed to the available area of the screen the
// window opens on (a dialog's parent window's screen), less the window frame.
// The frame is the window's own once it has been shown; before that, a title
// bar and borders as the style draws them.
QSize sizeWithinScreen(const QWidget* window, QSize wanted);

// Resizes the window to sizeWithinScreen(window, wanted).
void resizeWithinScreen(QWidget* window, QSize wanted);
