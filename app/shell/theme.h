#pragma once

// One look for the whole program: the light and dark palettes, the palette
// of scroll bars, the application style sheet, the score's text fonts (see
// score_font_slots.h, which this header brings along) and flat one-colour
// icons. Every icon is a file of the assets folder's "icons/", drawn as a
// silhouette tinted in one of three tones, so the same files serve both
// appearances. Everything here runs on the interface thread.

#include "score_font_slots.h"

#include <QIcon>
#include <QIconEngine>
#include <QObject>
#include <QPalette>
#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace zoza::theme {

// Icon tones.
inline constexpr int neutralTone = 0;  // #183761 on a light window, white on a dark one
inline constexpr int positiveTone = 1; // green #20b54b
inline constexpr int negativeTone = 2; // red #e03337

// The light or dark palette, built on the style's standard palette.
QPalette palette(bool dark);

// The palette of scroll bars on a window of the given palette.
QPalette scrollBarPalette(const QPalette& base);

// The application style sheet: the template, then the fixed rules of the
// program, with every "palette(<role>)" reference ("window", "window-text",
// "button", "button-text", "base", "text", "highlight", "highlighted-text",
// "mid") replaced by that colour of the palette's current group.
QString styleSheet(QString templateText, const QPalette& palette);

// Puts a palette and the style sheet into force for every widget. A non-empty
// template is remembered in the application property "ZozaThemeTemplate"
// (and clears the window's own style sheet); an empty one reuses the
// remembered template. The application style sheet is set only when it
// changes, so re-applying the same theme does not restyle every widget.
void apply(QWidget* window, const QPalette& palette, const QString& templateText);

// The icon drawn as a silhouette in the tone's colour (grey #919499 when
// disabled). A null icon is returned unchanged.
QIcon flatIcon(const QIcon& icon, int tone);

// The icon file at `path` as a flat icon, its tone chosen from the file name
// (ignoring case): positive for "Sound_Play*" except "Sound_PlayLooped.png",
// and for "Yes.png" and "OK.png"; negative for "Sound_Stop*", "No.png" and
// "Cancel.png"; neutral for all others. A missing file paints nothing.
QIcon themedIcon(const QString& path);

// A new push button "Listen" with the icon "icons/listen.png", owned by
// `parent`. The caller names it, places it and connects it.
QPushButton* listenButton(QWidget* parent);

// The choices offered when notes cannot be played after a transposition or
// a tuning change, added to a message box: octave shift (accept role, the
// default), delete (destructive role) and go back (reject role, the escape
// button). They keep their icons (see DialogIcons).
struct UnplayableNotesButtons {
    QPushButton* octaveShift;
    QPushButton* deleteNotes;
    QPushButton* goBack;
};
UnplayableNotesButtons addUnplayableNotesButtons(QMessageBox* box);

// Maps the font families the program names ("Times New Roman", "Segoe UI",
// "Tahoma") to installed stand-ins when the family itself is not installed,
// so that text never falls back on whatever font happens to be found. Call
// once the application object exists.
void installFontStandIns();

// The engine of flatIcon: the wrapped icon's pixmap, tinted anew each time,
// so neutral icons follow a change of appearance on their next repaint.
class FlatIconEngine : public QIconEngine {
  public:
    FlatIconEngine(const QIcon& icon, int tone) : icon(icon), tone(tone) {}
    ~FlatIconEngine() override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    QIcon icon;
    int tone;
};

// A red no-entry sign (a circle with a diagonal stroke), the icon of
// destructive dialog buttons.
class NoDialogIcon : public QIconEngine {
  public:
    ~NoDialogIcon() override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
};

// Installed on the application object: whenever a dialog is shown, the
// buttons of its button boxes get icons by their role (accept and apply
// "OK.png", reject "Cancel.png", yes "Yes.png", no "No.png", destructive the
// no-entry sign; action, help and reset keep theirs). A button whose
// property "ZozaPreserveDialogIcon" is true keeps its own icon. The event
// is never consumed.
class DialogIcons : public QObject {
  public:
    using QObject::QObject;
    ~DialogIcons() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zoza::theme
