/*
 * Checks the program's look through what can be read back: palette colours, resolved style sheet
 * text, icon pixels, button roles and font names. For each test the fixture writes the same blue
 * disc under a dozen icon names, so a difference in tint cannot come from the picture. Icons are
 * rendered at 16 x 16 and judged mainly by their centre pixel. The palette, style sheet, event
 * filters and assets folder belong to the whole application, so the fixture resets the palette and
 * tests undo their own sheets and filters.
 */
#include "settings_paths.h"
#include "shell_test_app.h"
#include "theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

using namespace zoza::theme;

QString hexOf(const QColor& colour)
{
    // QColor::name() gives lower-case #rrggbb without alpha, so a transparent pixel would read
    // like an opaque one; tests that care check qAlpha separately.
    return colour.name();
}

// A 16 x 16 icon: an opaque blue disc on a transparent ground.
void writeIcon(const QString& path)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Without this fill the corners could be opaque, and the
    // checks for a transparent corner would mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 80, 200));
    // The disc spans pixels 2 to 13 both ways, so (8, 8) lies inside it and (0, 0) outside.
    painter.drawEllipse(QRect(2, 2, 12, 12));
    painter.end();
    // A failed assertion leaves only this helper; the calling SetUp carries on with the next name.
    ASSERT_TRUE(image.save(path));
}

QImage render(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

QString centreColour(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return hexOf(render(icon, mode).pixelColor(8, 8));
}

class Theme : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureTestApplication("zoza-shell-theme-test"); }

    void SetUp() override
    {
        // QImage::save does not create folders, so the icons folder must exist before the first
        // write.
        QDir().mkpath(assets.path() + "/icons");
        // Some names differ only in case, such as OK.png and ok.PNG. All get the same picture, so
        // a file system that ignores case loses nothing when one replaces the other.
        for (const char* name : {"OK.png", "Cancel.png", "Yes.png", "No.png", "listen.png", "sound_play.png",
                                 "Sound_PlayLooped.png", "ok.PNG", "Sound_Stop.png", "cancel.png",
                                 "Note_8va.png", "Edit_Undo.png"})
            writeIcon(assets.path() + "/icons/" + name);
        setAssetsFolder(assets.path());
        // Neutral icons follow the application palette. A dark one left by an earlier test would
        // turn the expected #183761 into #ffffff.
        QApplication::setPalette(palette(false));
    }
    // The temporary folder is deleted with the fixture, after TearDown, so the setting is changed
    // while the folder still exists.
    void TearDown() override { setAssetsFolder(QString()); }

    QString icon(const char* name) const { return assets.path() + "/icons/" + name; }

    QTemporaryDir assets;
};

TEST_F(Theme, PalettesHoldTheirColoursInEveryGroup)
{
    const QPalette light = palette(false);
    const QPalette dark = palette(true);
    EXPECT_EQ(hexOf(light.color(QPalette::Active, QPalette::Window)), "#f0f1f3");
    EXPECT_EQ(hexOf(light.color(QPalette::Inactive, QPalette::Highlight)), "#386995");
    EXPECT_EQ(hexOf(dark.color(QPalette::Active, QPalette::Base)), "#333539");
    EXPECT_EQ(hexOf(dark.color(QPalette::Disabled, QPalette::Shadow)), "#0e0f11");
    EXPECT_EQ(hexOf(dark.color(QPalette::Active, QPalette::Text)), "#ffffff");
    // Disabled text has to differ from the active #ffffff above; a palette filled through one
    // group alone would fail here.
    EXPECT_EQ(hexOf(dark.color(QPalette::Disabled, QPalette::Text)), "#878787");
    EXPECT_EQ(hexOf(light.color(QPalette::Disabled, QPalette::ButtonText)), "#878787");
    EXPECT_EQ(hexOf(light.color(QPalette::Disabled, QPalette::WindowText)), "#878787");

    const QPalette onLight = scrollBarPalette(light);
    // Without a group argument, color() reads the palette's current group, which is Active unless
    // it has been changed.
    EXPECT_EQ(hexOf(onLight.color(QPalette::Button)), "#bec6d0");
    EXPECT_EQ(hexOf(onLight.color(QPalette::Dark)), "#808b98");
    EXPECT_EQ(hexOf(onLight.color(QPalette::Base)), "#ffffff"); // unchanged on a light window
    const QPalette onDark = scrollBarPalette(dark);
    EXPECT_EQ(hexOf(onDark.color(QPalette::Light)), "#74787f");
    EXPECT_EQ(hexOf(onDark.color(QPalette::Window)), "#242629");
    EXPECT_EQ(hexOf(onDark.color(QPalette::Base)), "#242629");
}

TEST_F(Theme, StyleSheetAppendsTheFixedRulesAndResolvesPaletteReferences)
{
    const QPalette dark = palette(true);
    // The text mixes references that must be resolved with two that must stay: a capitalised
    // Palette(text) and the unknown role name.
    const QString sheet = styleSheet("QLabel { color: palette(window-text); background: palette(window); } "
                                     "QFrame { color: Palette(text); border-color: palette(unknown); }",
                                     dark);
    EXPECT_TRUE(sheet.startsWith("QLabel { color: #ffffff; background: #2b2d30; } "
                                 "QFrame { color: Palette(text); border-color: palette(unknown); }"))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(" QToolButton::menu-button { background: transparent; }"));
    // #333539 is the dark palette's Base colour, the value the palette test reads.
    EXPECT_TRUE(sheet.contains(" QComboBox#TrackTuningPreset { background: #333539; }"));
    EXPECT_TRUE(sheet.contains("QTabBar::tab:disabled { color: #5f6267; }"));
    EXPECT_TRUE(
        sheet.endsWith(" QComboBox:disabled, QComboBox:disabled QLineEdit { color: #878787; background: "
                       "#42454a; }"))
        << sheet.toStdString();
    // Of two style sheet rules with equal specificity the later one wins, so the order of the
    // appended rules is part of the result.
    EXPECT_LT(sheet.indexOf("QMenu::item"), sheet.indexOf("QMenu::separator"));
    // The prefix covers both palette(window) and palette(window-text).
    EXPECT_FALSE(sheet.contains("palette(window"));
}

class StyleChanges : public QObject {
  public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // Returning false lets the event go on to the widget; the filter only counts.
        return false;
    }
};

TEST_F(Theme, ApplyPutsThePaletteEverywhereAndRestylesOnlyOnChange)
{
    QWidget window;
    window.setStyleSheet("QWidget { color: red; }");
    auto* bar = new QScrollBar(&window);
    StyleChanges probe;
    bar->installEventFilter(&probe);

    const QString templateText = "QLabel { color: palette(text); }";
    // The window starts with a sheet of its own, which a call with a template must clear. The
    // scroll bar is watched because a new application sheet restyles the widgets below it too.
    apply(&window, palette(true), templateText);
    EXPECT_EQ(qApp->property("ZozaThemeTemplate").toString(), templateText);
    EXPECT_TRUE(window.styleSheet().isEmpty());
    EXPECT_EQ(hexOf(QApplication::palette().color(QPalette::Window)), "#2b2d30");
    EXPECT_EQ(hexOf(window.palette().color(QPalette::Window)), "#2b2d30");
    EXPECT_EQ(hexOf(bar->palette().color(QPalette::Button)), "#70747c");
    EXPECT_TRUE(qApp->styleSheet().startsWith("QLabel { color: #ffffff; }"));
    EXPECT_GT(probe.count, 0);

    // The second call passes the same palette and template. A single StyleChange here would mean
    // the whole interface is restyled for nothing.
    probe.count = 0;
    apply(&window, palette(true), templateText);
    EXPECT_EQ(probe.count, 0);

    // An empty template reuses the stored one and leaves the window's own sheet alone.
    window.setStyleSheet("QWidget { color: blue; }");
    apply(&window, palette(false), QString());
    EXPECT_TRUE(qApp->styleSheet().startsWith("QLabel { color: #1e2023; }"))
        << qApp->styleSheet().toStdString();
    EXPECT_EQ(window.styleSheet(), "QWidget { color: blue; }");
    // The bar gets the scrollBarPalette colours, not the window's: #bec6d0 is its Button colour on
    // a light window.
    EXPECT_EQ(hexOf(bar->palette().color(QPalette::Button)), "#bec6d0");

    qApp->setStyleSheet(QString());
    // Setting an invalid QVariant removes the dynamic property, so no later test finds a stored
    // template.
    qApp->setProperty("ZozaThemeTemplate", QVariant());
}

TEST_F(Theme, IconsAreTintedByTheToneTheirNameGives)
{
    struct Case {
        const char* name;
        const char* colour;
    };
    // Case does not matter, but the whole name does: sound_play.png is green while
    // Sound_PlayLooped.png, which begins the same way, stays neutral.
    for (const Case& c :
         {Case{"sound_play.png", "#20b54b"}, Case{"Sound_PlayLooped.png", "#183761"},
          Case{"ok.PNG", "#20b54b"}, Case{"Yes.png", "#20b54b"}, Case{"Sound_Stop.png", "#e03337"},
          Case{"cancel.png", "#e03337"}, Case{"No.png", "#e03337"}, Case{"listen.png", "#183761"}}) {
        const QIcon themed = themedIcon(icon(c.name));
        // The disc on disk is #2850c8, which is none of the expected colours, so a match proves
        // that the icon was recoloured.
        EXPECT_EQ(centreColour(themed), c.colour) << c.name;
        EXPECT_EQ(centreColour(themed, QIcon::Disabled), "#919499") << c.name;
        const QImage image = render(themed);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.name; // the shape is kept
        EXPECT_EQ(qAlpha(image.pixel(8, 8)), 255) << c.name;
    }
    EXPECT_TRUE(flatIcon(QIcon(), positiveTone).isNull());
}

TEST_F(Theme, NeutralIconsFollowTheAppearance)
{
    const QIcon neutral = themedIcon(icon("listen.png"));
    // The icon is made before the palette changes, so its colour has to be chosen when it is
    // drawn. Switching back also shows that no dark pixmap is reused.
    QApplication::setPalette(palette(true));
    EXPECT_EQ(centreColour(neutral), "#ffffff");
    QApplication::setPalette(palette(false));
    EXPECT_EQ(centreColour(neutral), "#183761");
}

TEST_F(Theme, ShownDialogsGetButtonIconsByRole)
{
    DialogIcons filter;
    qApp->installEventFilter(&filter);

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel |
                           QMessageBox::Help);
    QAbstractButton* help = box.button(QMessageBox::Help);
    help->setIcon(themedIcon(icon("listen.png")));
    // The cache key identifies the icon's content, so an equal key after the show proves that the
    // filter left this button alone.
    const qint64 helpIcon = help->icon().cacheKey();
    QPushButton* kept = box.addButton("Keep", QMessageBox::AcceptRole);
    // A red icon on an accept button: had the filter replaced it by role, it would turn green like
    // Save.
    kept->setIcon(themedIcon(icon("Sound_Stop.png")));
    kept->setProperty("ZozaPreserveDialogIcon", true);

    // show() delivers the Show event before it returns, so the icons can be read at once without
    // an event loop.
    box.show();
    EXPECT_EQ(centreColour(box.button(QMessageBox::Save)->icon()), "#20b54b");
    EXPECT_EQ(centreColour(box.button(QMessageBox::Cancel)->icon()), "#e03337");
    const QImage noEntry = render(box.button(QMessageBox::Discard)->icon());
    EXPECT_EQ(hexOf(noEntry.pixelColor(8, 8)), "#e03337"); // the stroke crosses the centre
    EXPECT_EQ(qAlpha(noEntry.pixel(0, 15)), 0);
    EXPECT_EQ(help->icon().cacheKey(), helpIcon);
    EXPECT_EQ(centreColour(kept->icon()), "#e03337");
    box.hide();
    qApp->removeEventFilter(&filter);
}

TEST_F(Theme, SharedButtonsKeepTheirOwnIcons)
{
    DialogIcons filter;
    qApp->installEventFilter(&filter);
    QMessageBox box;
    const UnplayableNotesButtons buttons = addUnplayableNotesButtons(&box);
    EXPECT_EQ(buttons.octaveShift->objectName(), "OctaveShiftUnplayableNotes");
    EXPECT_EQ(box.buttonRole(buttons.octaveShift), QMessageBox::AcceptRole);
    EXPECT_EQ(box.buttonRole(buttons.deleteNotes), QMessageBox::DestructiveRole);
    EXPECT_EQ(box.buttonRole(buttons.goBack), QMessageBox::RejectRole);
    EXPECT_EQ(box.defaultButton(), buttons.octaveShift);
    EXPECT_EQ(box.escapeButton(), buttons.goBack);
    box.show();
    EXPECT_EQ(centreColour(buttons.octaveShift->icon()), "#20b54b");
    EXPECT_EQ(centreColour(buttons.deleteNotes->icon()), "#e03337");
    // The button has the reject role, yet its icon stays neutral instead of the red that Cancel
    // gets in the test above.
    EXPECT_EQ(centreColour(buttons.goBack->icon()), "#183761");
    box.hide();
    qApp->removeEventFilter(&filter);

    QWidget parent;
    QPushButton* listen = listenButton(&parent);
    EXPECT_EQ(listen->text(), "Listen");
    EXPECT_EQ(listen->parent(), &parent);
    EXPECT_EQ(centreColour(listen->icon()), "#183761");
}

TEST_F(Theme, WindowsFontFamiliesResolveToInstalledStandIns)
{
    installFontStandIns();
    struct Case {
        const char* family;
        const char* resolved;
    };
    for (const Case& c : {Case{"Times New Roman", "Liberation Serif"}, Case{"Segoe UI", "Liberation Sans"},
                          Case{"Tahoma", "Liberation Sans"}}) {
        QFont font{QString::fromLatin1(c.family)};
        font.setPixelSize(12);
        // QFontInfo reports the font really used for drawing, so the Liberation fonts must be
        // installed on the machine.
        EXPECT_EQ(QFontInfo(font).family(), c.resolved) << c.family;
        // Chosen by the program, not left to the system's fallback rules.
        EXPECT_EQ(QFont::substitute(QString::fromLatin1(c.family)).toLower(), QString(c.resolved).toLower())
            << c.family;
    }
}

} // namespace
