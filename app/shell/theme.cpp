/*
 * Gives the application its light or dark look. A palette is built from fixed colour tables, its
 * colours are written into a style-sheet template, and apply() puts both on the application and on
 * the widgets that already exist. Icons keep a tone instead of a colour and are tinted when drawn,
 * so neutral ones follow the application palette of that moment. The last template is kept on the
 * application object, which lets a later change of appearance pass an empty one. Standard dialog
 * buttons get their icons from an event filter when their dialog is shown.
 */
#include "theme.h"

#include "settings_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>

namespace zoza::theme {

namespace {

// Flat colours laid over an icon's shape by tintOf(). The neutral tone has two, one for each
// appearance; the others are shared by both.
const QColor disabledTint(0x91, 0x94, 0x99);
const QColor positiveTint(0x20, 0xb5, 0x4b);
const QColor negativeTint(0xe0, 0x33, 0x37);
const QColor lightNeutralTint(0x18, 0x37, 0x61);
const QColor darkNeutralTint(0xff, 0xff, 0xff);

// Application property with the last non-empty template, its palette(...) references still
// unresolved, so that apply() can fill it again with other colours.
constexpr auto templateProperty = "ZozaThemeTemplate";
// Set to true on a button whose own icon DialogIcons must leave alone.
constexpr auto preserveIconProperty = "ZozaPreserveDialogIcon";

struct PaletteRow {
    QPalette::ColorRole role;
    const char* light;
    const char* dark;
};

constexpr PaletteRow paletteRows[] = {
    {QPalette::Window, "#f0f1f3", "#2b2d30"},
    {QPalette::WindowText, "#1e2023", "#ffffff"},
    {QPalette::Base, "#ffffff", "#333539"},
    {QPalette::AlternateBase, "#fafafb", "#2f3135"},
    {QPalette::Text, "#1e2023", "#ffffff"},
    {QPalette::Button, "#f0f1f3", "#42454a"},
    {QPalette::ButtonText, "#1e2023", "#ffffff"},
    {QPalette::Highlight, "#386995", "#386995"},
    {QPalette::HighlightedText, "#ffffff", "#ffffff"},
    {QPalette::Mid, "#a0a3a8", "#5f6267"},
    {QPalette::Light, "#ffffff", "#52555a"},
    {QPalette::Midlight, "#e3e5e8", "#46494e"},
    {QPalette::Dark, "#878a8f", "#191b1e"},
    {QPalette::Shadow, "#5a5d62", "#0e0f11"},
};

// Disabled text is the same grey in both appearances.
constexpr QPalette::ColorRole disabledTextRoles[] = {QPalette::Text, QPalette::WindowText,
                                                     QPalette::ButtonText};
constexpr auto disabledText = "#878787";

struct ScrollBarRow {
    QPalette::ColorRole role;
    const char* onLight; // empty: unchanged
    const char* onDark;
};

constexpr ScrollBarRow scrollBarRows[] = {
    {QPalette::Button, "#bec6d0", "#70747c"}, {QPalette::Mid, "#919ba8", "#888c94"},
    {QPalette::Light, "#e7eaef", "#74787f"},  {QPalette::Dark, "#808b98", "#52565c"},
    {QPalette::Base, "", "#242629"},          {QPalette::Window, "", "#242629"},
};

// A name as written inside "palette(...)" in a style sheet, and the role whose colour replaces it.
struct PaletteReference {
    const char* name;
    QPalette::ColorRole role;
};

// In this order: a name is always followed by ")", so "window" never
// matches inside "window-text".
constexpr PaletteReference paletteReferences[] = {
    {"window", QPalette::Window},
    {"window-text", QPalette::WindowText},
    {"button", QPalette::Button},
    {"button-text", QPalette::ButtonText},
    {"base", QPalette::Base},
    {"text", QPalette::Text},
    {"highlight", QPalette::Highlight},
    {"highlighted-text", QPalette::HighlightedText},
    {"mid", QPalette::Mid},
};

// Appended after the template, so at equal specificity these rules win over the template's. Each
// starts with a space to stay apart from the text before it, and their palette(...) references are
// resolved together with the template's.
constexpr const char* fixedRules[] = {
    " QToolButton::menu-button { background: transparent; }",
    " QToolButton#TempoCoefficientButton { padding-left: 3px; padding-right: 14px; }",
    " QComboBox#TrackTuningPreset { background: palette(base); }",
    " QToolBar#Toolbar_Fretboard::handle, QToolBar#Toolbar_Keyboard::handle { image: none; width: 10px; }",
    " QToolBar { margin: 0px; padding: 0px 2px; border: none; } QToolBar QToolButton { padding-top: 0px; "
    "padding-bottom: 0px; } QMainWindow::separator { width: 2px; height: 2px; }",
    " QMenu::item { padding: 5px 14px 5px 4px; }",
    " QMenu::separator { height: 1px; background: #888888; border: none; padding: 0px; margin: 4px 8px; }",
    " QToolBar::separator { background: #888888; border: none; width: 1px; height: 1px; margin: 5px 5px; }",
    " QStatusBar { background: palette(window); color: palette(window-text); } QStatusBar QLabel { "
    "background: "
    "transparent; color: palette(window-text); }",
    " QTabWidget::pane { background: palette(window); border: 1px solid palette(mid); } QTabBar::tab { "
    "background: palette(window); color: palette(window-text); border: 1px solid palette(mid); padding: 5px "
    "12px; } QTabBar::tab:selected { background: palette(base); border-bottom-color: palette(base); } "
    "QTabBar::tab:disabled { color: palette(mid); }",
    " QHeaderView#MixerHeader, QHeaderView#MixerHeader::section { background: palette(window); color: "
    "palette(window-text); } QHeaderView#MixerHeader::section { border: none; padding: 0px 2px; } "
    "QTableWidget#TrackMixer QTableCornerButton::section, QTableWidget#TrackOverview "
    "QTableCornerButton::section { background: palette(window); border: none; }",
};
// %1 is the palette's disabled text colour, %2 its disabled button colour.
constexpr auto disabledComboRule =
    " QComboBox:disabled, QComboBox:disabled QLineEdit { color: %1; background: %2; }";

struct FontStandIn {
    const char* family;
    std::array<const char*, 2> candidates; // installed families to use instead, best first
};

// The families the program asks for by name, and families with the same
// proportions that a Linux installation provides (fonts-liberation,
// fonts-dejavu-core).
constexpr FontStandIn fontStandIns[] = {
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}},
    {"Segoe UI", {"Liberation Sans", "DejaVu Sans"}},
    {"Tahoma", {"Liberation Sans", "DejaVu Sans"}},
};

// The colour of neutral icons, judged by the lightness of the application's window colour and not
// by a stored flag. Light #f0f1f3 has a lightness of about 241 and gives the dark blue; dark
// #2b2d30 has about 45 and gives white. scrollBarPalette() splits at the same value, so the two
// must change together.
QColor neutralTint()
{
    if (!QGuiApplication::instance())
        return lightNeutralTint;
    return QGuiApplication::palette().color(QPalette::Window).lightness() <= 127 ? darkNeutralTint
                                                                                 : lightNeutralTint;
}

QColor tintOf(int tone, QIcon::Mode mode)
{
    // Tested before the tone, so that a disabled green or red icon turns grey too.
    if (mode == QIcon::Disabled)
        return disabledTint;
    if (tone == positiveTone)
        return positiveTint;
    if (tone == negativeTone)
        return negativeTint;
    return neutralTint();
}

QString iconPath(const char* name)
{
    return assetsPath() + QStringLiteral("icons/") + QLatin1String(name);
}

// The static pointer is never deleted, so no icon is destroyed at exit after the application
// object has gone. The flat tint replaces the red that NoDialogIcon paints with; just its shape
// remains.
const QIcon& noEntryIcon()
{
    // Made once and kept for the life of the process.
    static const QIcon* icon = new QIcon(flatIcon(QIcon(new NoDialogIcon), negativeTone));
    return *icon;
}

// The standard icon for a button role. `known` is false for roles without one, such as help or
// reset; the caller then keeps the button's present icon, where setting the returned null icon
// would remove it.
QIcon dialogIconFor(QDialogButtonBox::ButtonRole role, bool& known)
{
    known = true;
    switch (role) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::ApplyRole:
        return themedIcon(iconPath("OK.png"));
    case QDialogButtonBox::RejectRole:
        return themedIcon(iconPath("Cancel.png"));
    case QDialogButtonBox::DestructiveRole:
        return noEntryIcon();
    case QDialogButtonBox::YesRole:
        return themedIcon(iconPath("Yes.png"));
    case QDialogButtonBox::NoRole:
        return themedIcon(iconPath("No.png"));
    default:
        known = false;
        return {};
    }
}

} // namespace

QPalette palette(bool dark)
{
    // Application styles need a QApplication; with none, or with a plain core application, the
    // default palette is the base. Starting from the style's standard palette, not the current
    // one, keeps colours of the previous appearance from carrying over into roles the table does
    // not name.
    QPalette p = qobject_cast<QApplication*>(QCoreApplication::instance())
                     ? QApplication::style()->standardPalette()
                     : QPalette();
    for (const PaletteRow& row : paletteRows)
        p.setColor(row.role, QColor(QLatin1String(dark ? row.dark : row.light)));
    // Must follow the loop above: setColor() without a group writes the disabled group as well and
    // would undo these greys.
    for (QPalette::ColorRole role : disabledTextRoles)
        p.setColor(QPalette::Disabled, role, QColor(QLatin1String(disabledText)));
    return p;
}

QPalette scrollBarPalette(const QPalette& base)
{
    QPalette p = base;
    const bool light = base.color(QPalette::Window).lightness() > 127;
    for (const ScrollBarRow& row : scrollBarRows) {
        const char* colour = light ? row.onLight : row.onDark;
        // An empty entry keeps the base colour: on a light window Base and Window stay as they
        // are, on a dark one both become #242629.
        if (*colour)
            p.setColor(row.role, QColor(QLatin1String(colour)));
    }
    return p;
}

QString styleSheet(QString templateText, const QPalette& palette)
{
    for (const char* rule : fixedRules)
        templateText += QLatin1String(rule);
    // arg() runs on this rule alone, so a percent sign in the template is never taken for a
    // placeholder.
    templateText += QString::fromLatin1(disabledComboRule)
                        .arg(palette.color(QPalette::Disabled, QPalette::Text).name(),
                             palette.color(QPalette::Disabled, QPalette::Button).name());
    // Runs last, so that the template and the fixed rules are both covered. With the light
    // palette, "palette(window)" becomes "#f0f1f3". A name missing from the table, such as
    // "palette(dark)", stays in the text for Qt to resolve.
    for (const PaletteReference& reference : paletteReferences) {
        templateText.replace(QStringLiteral("palette(") + QLatin1String(reference.name) + QLatin1Char(')'),
                             palette.color(reference.role).name());
    }
    return templateText;
}

// Switches the running application to the palette. A non-empty template is remembered; an empty
// one means the remembered template, or just the fixed rules when there is none yet. `window` may
// be null. Without a QApplication nothing happens.
void apply(QWidget* window, const QPalette& palette, const QString& templateText)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QString usedTemplate = templateText;
    if (!templateText.isEmpty()) {
        app->setProperty(templateProperty, templateText);
        // A widget's own style sheet takes precedence over the application's, so one left on the
        // window would hide the new rules.
        if (window && !window->styleSheet().isEmpty())
            window->setStyleSheet(QString());
    } else {
        usedTemplate = app->property(templateProperty).toString();
    }

    QApplication::setPalette(palette);
    const QString sheet = styleSheet(usedTemplate, palette);
    // Setting a style sheet makes Qt restyle every widget, so an unchanged one is not set again.
    if (app->styleSheet() != sheet)
        app->setStyleSheet(sheet);

    const QPalette scrollBars = scrollBarPalette(palette);
    // A widget with a palette of its own does not follow the application's, so each existing
    // widget is given the new one directly. Scroll bars get theirs second, over the general
    // palette.
    for (QWidget* widget : QApplication::allWidgets()) {
        widget->setPalette(palette);
        if (qobject_cast<QScrollBar*>(widget))
            widget->setPalette(scrollBars);
        widget->update();
    }
    if (window) {
        window->setPalette(palette);
        window->update();
    }
}

QIcon flatIcon(const QIcon& icon, int tone)
{
    // A null icon stays null, so callers can still test for it; wrapped in an engine it would no
    // longer look empty.
    if (icon.isNull())
        return icon;
    return QIcon(new FlatIconEngine(icon, tone));
}

// Chooses the tone from the file name alone, ignoring its folder and letter case. "Sound_Stop.png"
// is red and "listen.png" is neutral.
QIcon themedIcon(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    auto is = [&name](const char* other) {
        return name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
    };
    auto startsWith = [&name](const char* prefix) {
        return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
    };
    int tone = neutralTone;
    // The prefix takes in every Sound_Play variant, so the looped one has to be excluded by name;
    // it falls through to neutral.
    if ((startsWith("Sound_Play") && !is("Sound_PlayLooped.png")) || is("Yes.png") || is("OK.png"))
        tone = positiveTone;
    else if (startsWith("Sound_Stop") || is("No.png") || is("Cancel.png"))
        tone = negativeTone;
    return flatIcon(QIcon(path), tone);
}

QPushButton* listenButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Listen"), parent);
    button->setIcon(themedIcon(iconPath("listen.png")));
    return button;
}

// The box owns the buttons. The returned pointers let the caller tell which one was clicked.
UnplayableNotesButtons addUnplayableNotesButtons(QMessageBox* box)
{
    UnplayableNotesButtons buttons{};
    buttons.octaveShift =
        box->addButton(QStringLiteral("Octave Shift Unplayable Notes"), QMessageBox::AcceptRole);
    buttons.octaveShift->setObjectName(QStringLiteral("OctaveShiftUnplayableNotes"));
    // The tone is given outright because themedIcon() would make this file name neutral.
    buttons.octaveShift->setIcon(flatIcon(QIcon(iconPath("Note_8va.png")), positiveTone));
    buttons.deleteNotes =
        box->addButton(QStringLiteral("Delete Unplayable Notes"), QMessageBox::DestructiveRole);
    buttons.deleteNotes->setIcon(flatIcon(QIcon(iconPath("Cancel.png")), negativeTone));
    buttons.goBack = box->addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
    buttons.goBack->setIcon(themedIcon(iconPath("Edit_Undo.png")));
    // The box is a dialog with a button box inside, so without this mark DialogIcons would replace
    // these icons by the standard ones of their roles as the box is shown.
    for (QPushButton* button : {buttons.octaveShift, buttons.deleteNotes, buttons.goBack})
        button->setProperty(preserveIconProperty, true);
    box->setDefaultButton(buttons.octaveShift);
    // Pressing Escape or closing the box counts as going back, so dismissing it never picks one of
    // the two changes.
    box->setEscapeButton(buttons.goBack);
    return buttons;
}

// Registers substitutes for missing font families. The font database needs the application object,
// so this must run after that is created. If Tahoma and Liberation Sans are missing but DejaVu
// Sans is installed, requests for Tahoma get DejaVu Sans.
void installFontStandIns()
{
    const QStringList installed = QFontDatabase::families();
    for (const FontStandIn& standIn : fontStandIns) {
        const QString family = QLatin1String(standIn.family);
        if (installed.contains(family, Qt::CaseInsensitive))
            continue;
        bool found = false;
        for (const char* candidate : standIn.candidates) {
            if (installed.contains(QLatin1String(candidate), Qt::CaseInsensitive)) {
                QFont::insertSubstitution(family, QLatin1String(candidate));
                found = true;
                break;
            }
        }
        // Not fatal: Qt then chooses a fallback font itself.
        if (!found)
            qWarning("No installed font can stand in for \"%s\"", standIn.family);
    }
}

FlatIconEngine::~FlatIconEngine() = default;

QPixmap FlatIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // The disabled look is this engine's own grey tint, drawn over the normal shape.
    QPixmap pixmap = icon.pixmap(size, mode == QIcon::Disabled ? QIcon::Normal : mode, state);
    // The icon had no image to give, and a painter cannot be opened on a null pixmap.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's transparency and replaces its colours, so the icon's alpha
    // channel is its shape. A fully opaque image would become a solid block.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in device-independent units: a 32 by 32 pixel pixmap with a ratio of 2 is
    // filled as 16 by 16.
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), tintOf(tone, mode));
    return pixmap;
}

void FlatIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    if (rect.isEmpty())
        return;
    // QIcon may return a pixmap smaller than asked for; drawing it into the rectangle stretches it
    // to fit.
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
}

QIconEngine* FlatIconEngine::clone() const
{
    return new FlatIconEngine(icon, tone);
}

NoDialogIcon::~NoDialogIcon() = default;

// Draws a ring with a diagonal bar, centred in the rectangle and sized by its shorter side. The
// ring's diameter of 0.74 and the pen's width of 0.14 make 0.88 of the side, so the sign stays
// inside. For 16 by 16 at the origin, the integer halving gives a centre of 7, the offset is
// -5.42, and the circle runs from 1.58 to 13.42 around 7.5.
void NoDialogIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    const double side = std::min(rect.width(), rect.height());
    const double centreX = (rect.left() + rect.right()) / 2;
    const double centreY = (rect.top() + rect.bottom()) / 2;
    const double diameter = 0.74 * side;
    const double offset = -side / 2 + 0.5 + 0.13 * side;
    const QRectF circle(centreX + offset, centreY + offset, diameter, diameter);
    // Where the diagonal meets the circle.
    const double k = (1 - 1 / std::sqrt(2.0)) * diameter / 2;

    QColor colour(0xd7, 0x2d, 0x23);
    // FlatIconEngine asks for the normal shape even when disabled, so this fading shows when the
    // icon is drawn without that engine.
    if (mode == QIcon::Disabled)
        colour.setAlpha(100);
    // The painter belongs to the caller, who gets its pen, brush and hints back unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 0.14 * side, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);
    // The corners of the circle's bounding square lie outside the circle; moving in by k on both
    // axes, about 1.73 at 16 pixels, puts the bar's ends on the ring.
    painter->drawLine(circle.topLeft() + QPointF(k, k), circle.bottomRight() - QPointF(k, k));
    painter->restore();
}

QPixmap NoDialogIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    // A new pixmap has undefined contents, and FlatIconEngine's tint relies on everything outside
    // the sign being transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine* NoDialogIcon::clone() const
{
    return new NoDialogIcon;
}

DialogIcons::~DialogIcons() = default;

// Works at the Show event, when the buttons added before showing are in place, and again each time
// the dialog is shown. The event is only observed: the base class's answer lets it continue to the
// dialog.
bool DialogIcons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->property(preserveIconProperty).toBool())
                        continue;
                    bool known = false;
                    const QIcon icon = dialogIconFor(box->buttonRole(button), known);
                    if (known)
                        button->setIcon(icon);
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zoza::theme
