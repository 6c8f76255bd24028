// Building the interface from an interface description of the test's own:
// menus, toolbar rows, separators, navigation commands, the recent-scores
// menu, the effect choice buttons and the toolbar dock host.

#include "window_fixture.h"

#include "navigation.h"

#include "compile_score.h"
#include "compiled_score.h"

#include "settings_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// Each oddity here feeds a check below: separators at the edges and doubled, a menu without
// entries, a settings menu whose child must vanish, a navigation command placed by the file
// itself, a button whose own id is among its choices beside one whose id is not, and row numbers
// with a gap (0, 1, 3).
const char* interfaceText = R"({
  "menus": [
    {"id": "Menu_File", "label": "&File", "children": [
      {"separator": true},
      {"id": "File_Open", "label": "&Open", "shortcut": 16463},
      {"separator": true}, {"separator": true},
      {"id": "File_Exit", "label": "E&xit"},
      {"separator": true}
    ]},
    {"id": "Menu_Edit", "label": "&Edit", "children": [
      {"id": "Navigate_BarStart", "label": "Bar Start Here", "shortcut": 9},
      {"id": "Voice_GrayInactive", "label": "Gray"},
      {"id": "View_HideStandardNotation", "label": "Hide Notation"},
      {"id": "View_HideTab", "label": "Hide Tab"}
    ]},
    {"id": "Help_About", "label": "&About", "children": []},
    {"id": "Menu_Settings", "label": "&Settings", "children": [{"id": "Ignored", "label": "Ignored"}]}
  ],
  "toolbars": [
    {"name": "Toolbar_A", "label": "A", "row": 0, "children": [
      {"separator": true}, {"id": "File_Open"}, {"separator": true}, {"separator": true}, {"id": "File_Exit"},
      {"separator": true}]},
    {"name": "Toolbar_B", "label": "B", "row": 0, "children": [
      {"id": "NoteEffect_TremoloPicking_3", "label": "Tremolo", "children": [
        {"id": "NoteEffect_TremoloPicking_1", "label": "Eighths"},
        {"separator": true},
        {"id": "NoteEffect_TremoloPicking_3", "label": "Thirty-seconds"}]},
      {"id": "ToolbarMenu_Slide", "label": "Slide", "children": [
        {"id": "NoteEffect_SlideIntoBelow", "label": "From Below"},
        {"id": "NoteEffect_SlideOutUp", "label": "Out Upwards"}]}]},
    {"name": "Toolbar_TrackSelector", "label": "Tracks", "row": 1},
    {"name": "Toolbar_Effects", "label": "Effects", "row": 3, "children": []},
    {"name": "Toolbar_Note", "label": "Note", "row": 3, "children": [{"id": "Help_About"}]}
  ]
})";

// Each test gets its own assets folder holding the description above, so the expectations depend
// on that text and not on the shipped interface. SetUp has to finish before a test calls
// makeWindow(), and a failed ASSERT in it skips the test body while TearDown still runs.
class Interface : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(assets.isValid());
        const QString from = QStringLiteral(ZOZA_BUILD_DIR "/assets/");
        // QFile::copy creates no directories, so the subfolder of the second file must exist
        // first.
        QDir().mkpath(assets.path() + "/gpp");
        for (const char* file : {"Zoza.ttf", "gpp/General MIDI.gpp"})
            ASSERT_TRUE(QFile::copy(from + file, assets.path() + "/" + file));
        QFile ui(assets.path() + "/ui.json");
        ASSERT_TRUE(ui.open(QIODevice::WriteOnly));
        ui.write(interfaceText);
        // Closing flushes the text to disk before a window can read it.
        ui.close();
        setAssetsFolder(assets.path());
        // The four paths cover the cases of the recent-scores menu: two names that differ only in
        // case, a name that occurs once, and a name with an ampersand.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Files/RecentScores", QStringList{"C:/a/song.gp5", "D:/b/SONG.gp5",
                                                            "C:/c/other.gp5", "/x/rock & roll.gp5"});
    }
    // The assets folder outlives the fixture, while the temporary directory is deleted with it.
    // Without this reset, later tests in the same process would look in a folder that is gone.
    void TearDown() override { setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/")); }

    // Turns a menu or toolbar into a comparable list. A separator becomes "-", and an action with
    // a submenu is named after the menu, because that is where the id is expected.
    static QStringList names(const QList<QAction*>& actions)
    {
        QStringList out;
        for (QAction* action : actions)
            out << (action->isSeparator() ? QStringLiteral("-")
                    : action->menu()      ? action->menu()->objectName()
                                          : action->objectName());
        return out;
    }

    QTemporaryDir assets;
};

TEST_F(Interface, MenusAndToolbarsAsTheFileDescribesThem)
{
    auto window = makeWindow();
    // Menus: a menu without entries is a plain action, the settings menu one entry.
    QStringList bar;
    for (QAction* action : window->menuBar()->actions())
        bar << (action->menu() ? action->menu()->objectName() : action->objectName());
    EXPECT_EQ(bar, QStringList({"Menu_File", "Menu_Edit", "Help_About", "Settings_Open"}));
    EXPECT_EQ(window->actions.value("Settings_Open")->text(), "Settings");
    // The settings menu's child must not be registered as an action either, not merely be left out
    // of the menu.
    EXPECT_FALSE(window->actions.contains("Ignored"));

    // No separator first, twice in a row or last; the recent scores after "Open".
    auto* file = window->findChild<QMenu*>("Menu_File");
    // The leading and trailing separators drop out and the double one shrinks to one. The
    // recent-scores menu goes directly after "File_Open", so the separator comes after it.
    EXPECT_EQ(names(file->actions()), QStringList({"File_Open", "OpenRecentFileMenu", "-", "File_Exit"}));
    QToolBar* a = window->toolbars.value("Toolbar_A");
    EXPECT_EQ(names(a->actions()), QStringList({"File_Open", "-", "File_Exit"}));

    // The file's own navigation command keeps its label, key and place; the
    // others follow a separator at the end of the edit menu.
    auto* edit = window->findChild<QMenu*>("Menu_Edit");
    // The description gives this menu four entries, so index 4 is the first added one: the
    // separator, then the seven navigation commands that the file does not place itself.
    const QStringList editEntries = names(edit->actions());
    EXPECT_EQ(editEntries.first(), "Navigate_BarStart");
    EXPECT_EQ(editEntries.mid(4),
              QStringList({"-", "Navigate_BarEnd", "Navigate_FileStart", "Navigate_FileEnd",
                           "Navigate_SelectBarStart", "Navigate_SelectBarEnd", "Navigate_SelectFileStart",
                           "Navigate_SelectFileEnd"}));
    EXPECT_EQ(window->actions.value("Navigate_BarStart")->text(), "Bar Start Here");
    // The file writes this key as 9, which is not the value of Qt::Key_Tab, so the number has to
    // be converted and not just cast.
    EXPECT_EQ(window->actions.value("Navigate_BarStart")->shortcut(), QKeySequence(Qt::Key_Tab));
    // This command is absent from the description, so its key can't come from there.
    EXPECT_EQ(window->actions.value("Navigate_SelectFileEnd")->property("DefaultShortcut").toString(),
              "Ctrl+Shift+End");

    // Rows 0, 0, 1, 3, 3: two lines on top, the last two at the bottom.
    ToolbarDockHost* host = window->scoreToolbarHost;
    EXPECT_EQ(host->toolBarArea(a), Qt::TopToolBarArea);
    // toolBarBreak() tells whether a new line starts before the toolbar. B shares row 0 with A and
    // has no break; the track selector in row 1 opens the second line.
    EXPECT_FALSE(host->toolBarBreak(window->toolbars.value("Toolbar_B")));
    EXPECT_TRUE(host->toolBarBreak(window->toolbars.value("Toolbar_TrackSelector")));
    EXPECT_EQ(host->toolBarArea(window->toolbars.value("Toolbar_Effects")), Qt::BottomToolBarArea);
    EXPECT_EQ(host->toolBarArea(window->toolbars.value("Toolbar_Note")), Qt::BottomToolBarArea);
    // The track selector exists although its toolbar lists no children. With this description
    // there is no zoom selector, so its pointer can't be taken for granted.
    EXPECT_NE(window->trackSelector, nullptr);
    EXPECT_EQ(window->zoomSelector, nullptr);

    // The output device register always ends with "None".
    ASSERT_GT(window->outputDevices->count(), 0);
    // Only the last entry is compared, since the ones before it depend on the machine. Missing
    // item data would read as 0, so -1 shows that the value was really set.
    EXPECT_EQ(window->outputDevices->itemText(window->outputDevices->count() - 1), "None");
    EXPECT_EQ(window->outputDevices->itemData(window->outputDevices->count() - 1).toInt(), -1);
}

TEST_F(Interface, TheRecentScoresMenuTellsSameNamedFilesApart)
{
    auto window = makeWindow();
    QMenu menu;
    window->fillRecentScoresMenu(&menu);
    QStringList texts;
    for (QAction* entry : menu.actions())
        texts << entry->text();
    // "song.gp5" and "SONG.gp5" count as the same name, so both show their full path. "other.gp5"
    // is unique and shows only its name. The ampersand is doubled because a single one would mark
    // a mnemonic in a menu text.
    EXPECT_EQ(texts,
              QStringList({QDir::toNativeSeparators("C:/a/song.gp5"),
                           QDir::toNativeSeparators("D:/b/SONG.gp5"), "other.gp5", "rock && roll.gp5"}));
    EXPECT_EQ(menu.actions().value(2)->toolTip(), QDir::toNativeSeparators("C:/c/other.gp5"));
    QSettings(settingsPath(), QSettings::IniFormat).remove("Files/RecentScores");
    // Filling the same menu again must replace its entries: appending would leave five instead of
    // one.
    window->fillRecentScoresMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), "No recent files");
    EXPECT_FALSE(menu.actions().first()->isEnabled());
}

TEST_F(Interface, EffectChoiceButtons)
{
    auto window = makeWindow();
    // The choices are usable on a note: the cursor stands on the first one.
    const zoza::Json piece = pieceDocument(1, 1);
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::Json(piece))), true);
    // The cursor needs the string of the first beat's note as well as its bar and beat, or it
    // would stand beside the note.
    window->scorePage->cursorString = window->score->tracks[0].bars[0].beats[0].notes[0].string;
    window->navigation->followCursor(false);
    QStringList triggered;
    window->commands.addPrefixCommand(1, "NoteEffect_",
                                      [&triggered](const QString& id, const QString&) { triggered << id; });
    // Fatal on purpose, as the references below would be invalid with fewer buttons. They also let
    // the later checks see changes to the current choice.
    ASSERT_EQ(window->effectChoiceButtons.size(), 2u);
    const MainWindow::EffectChoiceButton& tremolo = window->effectChoiceButtons[0];
    const MainWindow::EffectChoiceButton& slide = window->effectChoiceButtons[1];
    // The separator among the children is no choice. The tremolo button's own id is one of its
    // choices and becomes the current one, though it is listed second; the slide button's id is
    // not, so its first choice is taken.
    EXPECT_EQ(tremolo.choices, QStringList({"NoteEffect_TremoloPicking_1", "NoteEffect_TremoloPicking_3"}));
    EXPECT_EQ(tremolo.current, "NoteEffect_TremoloPicking_3");
    EXPECT_EQ(slide.current, "NoteEffect_SlideIntoBelow");
    const auto entry = [&window](const char* id) {
        return window->findChild<QAction*>(QStringLiteral("EffectChoice_") + QLatin1String(id));
    };
    // The toggle applies the current choice.
    tremolo.toggle->trigger();
    EXPECT_EQ(triggered, QStringList{"NoteEffect_TremoloPicking_3"});
    // Choosing the current tremolo value again while it is on changes nothing.
    tremolo.toggle->setChecked(true);
    // setChecked() emits toggled() but not triggered(), so switching the button on adds no command
    // by itself and the count stays at 1.
    entry("NoteEffect_TremoloPicking_3")->trigger();
    EXPECT_EQ(triggered.size(), 1);
    entry("NoteEffect_TremoloPicking_1")->trigger();
    EXPECT_EQ(tremolo.current, "NoteEffect_TremoloPicking_1");
    EXPECT_EQ(triggered.last(), "NoteEffect_TremoloPicking_1");
    // A slide is applied whenever it is chosen.
    slide.toggle->setChecked(true);
    entry("NoteEffect_SlideIntoBelow")->trigger();
    entry("NoteEffect_SlideIntoBelow")->trigger();
    // The first two ids came from the tremolo button. Both slide clicks follow, although that
    // slide was already the current choice.
    EXPECT_EQ(triggered.mid(2), QStringList({"NoteEffect_SlideIntoBelow", "NoteEffect_SlideIntoBelow"}));
}

TEST_F(Interface, TheToolbarHostMakesToolbarsEasyToDragAndResets)
{
    auto window = makeWindow();
    window->show();
    QToolBar* toolbar = window->toolbars.value("Toolbar_A");
    // The handle's width depends on the style, so the positions below are measured from it.
    const int handle = toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar);
    // The drag distance belongs to the whole application, so a changed value has to be put back
    // after the drag or other widgets would feel it.
    const int before = QApplication::startDragDistance();
    // sendEvent() delivers at once, so each result can be checked on the next line. The buttons
    // argument is the state after the event: a release passes none.
    const auto press = [toolbar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, toolbar->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(toolbar, &event);
    };
    // A press beyond the handle and its margin leaves the distance alone.
    press(QEvent::MouseButtonPress, QPoint(handle + 8, 5), Qt::LeftButton);
    EXPECT_EQ(QApplication::startDragDistance(), before);
    press(QEvent::MouseButtonRelease, QPoint(handle + 8, 5), Qt::NoButton);
    // One pixel nearer than the press before: handle + 7 is the last position that still counts as
    // the handle.
    press(QEvent::MouseButtonPress, QPoint(handle + 7, 5), Qt::LeftButton);
    EXPECT_EQ(QApplication::startDragDistance(), 2);
    // A move by 1 pixel shows no picture; by 2 it does.
    press(QEvent::MouseMove, QPoint(handle + 8, 5), Qt::LeftButton);
    EXPECT_TRUE(!window->scoreToolbarHost->preview || !window->scoreToolbarHost->preview->isVisible());
    // From (handle + 7, 5) this is one pixel on each axis, which makes 2 only when the axes are
    // added; the straight line would be about 1.4.
    press(QEvent::MouseMove, QPoint(handle + 8, 6), Qt::LeftButton);
    ASSERT_NE(window->scoreToolbarHost->preview, nullptr);
    EXPECT_TRUE(window->scoreToolbarHost->preview->isVisible());
    press(QEvent::MouseButtonRelease, QPoint(handle + 8, 6), Qt::NoButton);
    EXPECT_EQ(QApplication::startDragDistance(), before);
    EXPECT_FALSE(window->scoreToolbarHost->preview->isVisible());

    // Without "View_ResetToolbars" the popup menu is the toolkit's own.
    std::unique_ptr<QMenu> popup(window->scoreToolbarHost->createPopupMenu());
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->actions().last()->isSeparator());
    // One entry for each toolbar and nothing more, so neither a reset entry nor a separator was
    // added.
    EXPECT_EQ(popup->actions().size(), window->toolbars.size());

    // The reset puts the toolbars back and stores that layout.
    window->scoreToolbarHost->addToolBar(Qt::LeftToolBarArea, toolbar);
    // A leftover value under this key lets the last checks show that the reset removes it.
    QSettings(settingsPath(), QSettings::IniFormat).setValue("Toolbars/UpperLayout", QByteArray("old"));
    window->resetToolbarLayout();
    EXPECT_EQ(window->scoreToolbarHost->toolBarArea(toolbar), Qt::TopToolBarArea);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The toolbar is moved away again so that only the stored layout can bring it back to the top.
    // The version passed to restoreState() must match the saved one, or nothing is restored.
    window->scoreToolbarHost->addToolBar(Qt::LeftToolBarArea, toolbar);
    window->scoreToolbarHost->restoreState(settings.value("Toolbars/UnifiedLayout").toByteArray(), 0);
    EXPECT_EQ(window->scoreToolbarHost->toolBarArea(toolbar), Qt::TopToolBarArea);
    EXPECT_FALSE(settings.contains("Toolbars/UpperLayout"));
    // The default is true, so a missing key would fail here: the reset must have written false.
    EXPECT_FALSE(settings.value("Keyboard/Visible", true).toBool());
}

} // namespace
