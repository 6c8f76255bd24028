#pragma once

// Windows and dialogs open at the size they were made for, but never larger
// than the screen they open on: on a small laptop screen a tall dialog would
// otherwise put its buttons below the screen's edge, and the main window its
// track pane and status bar. What has to fit is the frame the window system
// draws around the window (title bar and borders), not only the window.

#include <QMargins>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

// `wanted`, shrunk where needed to the available area of the screen the
// window opens on (a dialog's parent window's screen), less the window frame.
// The frame is the window's own once it has been shown; before that, that of
// its parent window when the window system has framed it, else a title bar
// and borders as the style draws them.
QSize sizeWithinScreen(const QWidget* window, QSize wanted);

// The place for a window's frame within the available area of a screen:
// no larger than the area, and moved inside it as little as needed.
QRect frameWithin(QRect frame, const QRect& available);

// Resizes the window to sizeWithinScreen(window, wanted). When the window is
// shown, and again when the window system frames it (the frame is known only
// then, and may be larger than the style's), its frame is brought within the
// available area of its screen: made smaller where it is too large and moved
// inside. A window the user moves or resizes later is left alone.
void resizeWithinScreen(QWidget* window, QSize wanted);

// From now on, a dialog laid out only by its contents that would be narrower
// than its title (a short form under a long title) opens at least as wide as
// its title bar needs to show the whole title, as far as its screen has
// room. The title bar shows the title with the application's name the
// window system appends, in the window system's own font (taken to be bold
// and at least 10 points), centred between the icon and the buttons (taken
// to be three, each as wide as the title bar the window system drew for the
// parent window is high). Once per application; later calls do nothing.
void widenDialogsToShowTitles();

// A dialog of one column that ends in its row of buttons (a
// QDialogButtonBox), when the screen it opens on is too low for it: what
// stands above the buttons goes into a scroll area, and the dialog is sized
// by resizeWithinScreen, so that the buttons stay on the screen. A dialog
// that fits is left as it is.
void scrollAboveButtonsWithinScreen(QDialog* dialog);
