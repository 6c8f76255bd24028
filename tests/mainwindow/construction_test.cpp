// The window as the shipped ui.json builds it: every command reaches the
// dispatcher, every icon exists, the settings shape the start, and missing
// or malformed run-time files end the construction with their message.

#include "window_fixture.h"

#include "action_states.h"
#include "dialog_commands.h"

#include "settings_paths.h"
#include "theme.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSettings>
#include <QToolBar>

#include <fstream>

namespace {

// Builds real windows with makeWindow() and compares their actions, shortcuts, score page and
// errors with what the interface, the settings and the assets should give. State passes to a
// window through two places outside it, the settings file at settingsPath() and the folder given
// to setAssetsFolder(), so a test prepares these first and constructs afterwards. BrokenAssets
// points the folder at a temporary copy, damages one file per case and reads the outcome as a
// string. Its TearDown() puts the build's folder back.
class Construction : public ::testing::Test, protected WindowTest {};

// The commands whose handlers are not built yet: triggering one says so.
// A topic that registers handlers removes its ids from this list.
const QStringList notImplementedYet = {
    "View_ClassicButtons",
};

// Reads the build's copy directly, so the icon test needs no window. A parse failure throws and
// fails the calling test.
zoza::Json shippedInterface()
{
    std::ifstream stream(ZOZA_BUILD_DIR "/assets/ui.json");
    return zoza::Json::parse(stream);
}

// Walks the tree depth first, so icons of nested submenus count as well. The set drops duplicates,
// as one icon may serve both a menu entry and a toolbar button. The collected values are paths
// relative to the assets folder, such as "icons/OK.png".
void collectIcons(const zoza::Json& items, QSet<QString>& icons)
{
    for (const zoza::Json& item : items) {
        if (item.contains("icon"))
            icons.insert(QString::fromStdString(item.at("icon").get<std::string>()));
        if (item.contains("children") && item.at("children").is_array())
            collectIcons(item.at("children"), icons);
    }
}

TEST_F(Construction, EveryCommandReachesTheDispatcherOrSaysItIsNotImplemented)
{
    auto window = makeWindow();
    QStringList routeless;
    for (auto it = window->actions.cbegin(); it != window->actions.cend(); ++it) {
        EXPECT_EQ(it.value()->objectName(), it.key());
        // A dialog command counts as routed once its branch is registered.
        const auto branch = std::find_if(window->dialogCommands->chain.dialogRoutes.cbegin(),
                                         window->dialogCommands->chain.dialogRoutes.cend(),
                                         [&](const auto& route) { return route.matches(it.key()); });
        // An ordinary id needs only an entry in the command table. A dialog id needs that entry
        // and a matching route in the chain, so one that is in the table but has no branch still
        // lands in the list.
        if (!window->commands.find(it.key()) || (zoza::window::DialogChain::isDialogCommandId(it.key()) &&
                                                 branch == window->dialogCommands->chain.dialogRoutes.cend()))
            routeless << it.key();
    }
    // List equality depends on order, hence both sides are sorted. The comparison works in both
    // directions: a new command without a handler fails here, and so does an id left in
    // notImplementedYet after its handler was added.
    routeless.sort();
    QStringList expected = notImplementedYet;
    expected.sort();
    EXPECT_EQ(routeless, expected);
    // Commands the interface leaves out on purpose get no action at all.
    for (const char* id : {"View_ShowDynamics", "View_Permute", "Transport_MidiInput"})
        EXPECT_FALSE(window->actions.contains(QLatin1String(id))) << id;
    // The menu bar's settings entry and the recent scores after "Open".
    QStringList bar;
    for (QAction* entry : window->menuBar()->actions())
        bar << entry->text();
    EXPECT_TRUE(bar.contains("Settings"));
    const QList<QAction*> file = window->findChild<QMenu*>("Menu_File")->actions();
    const qsizetype open = file.indexOf(window->actions.value("File_Open"));
    // indexOf() gives -1 for an absent action. Going on would then inspect entry 0, which has
    // nothing to do with "Open".
    ASSERT_GE(open, 0);
    ASSERT_NE(file.value(open + 1)->menu(), nullptr);
    EXPECT_EQ(file.value(open + 1)->menu()->objectName(), "OpenRecentFileMenu");
}

TEST_F(Construction, EveryIconOfTheInterfaceExists)
{
    QSet<QString> icons;
    // Kept in a named variable because the loop below iterates over a reference into it, which a
    // temporary would not outlive.
    const zoza::Json root = shippedInterface();
    collectIcons(root.at("menus"), icons);
    // A toolbar without children yields an empty array and adds nothing.
    for (const zoza::Json& toolbar : root.at("toolbars"))
        collectIcons(toolbar.value("children", zoza::Json::array()), icons);
    // The names the program and its dialogs ask for.
    for (const char* name : {"OK",
                             "Cancel",
                             "Yes",
                             "No",
                             "listen",
                             "Tuning_Add",
                             "Tuning_Remove",
                             "Note_MixTable",
                             "Bar_Direction",
                             "Bar_AlternateEndings",
                             "Bar_ForceBreakLine",
                             "Bar_PreventBreakLine",
                             "Note_8va",
                             "Edit_Undo",
                             "Sound_Stop",
                             "Sound_PlayFromTheCurrentPosition",
                             "Tools_IntelligentScaleDetection",
                             "Note_QuarterNote",
                             "Note_EighthNote",
                             "Note_SixteenthNote",
                             "Note_ThirtySecondNote",
                             "Note_SixtyFourthNote",
                             "Note_OneHundredTwentyEighthNote",
                             "Note_ppp",
                             "Note_pp",
                             "Note_p",
                             "Note_mp",
                             "Note_mf",
                             "Note_f",
                             "Note_ff",
                             "Note_fff"})
        icons.insert(QStringLiteral("icons/%1.png").arg(QLatin1String(name)));
    // Guards against a loop that passes because hardly anything was collected. The names added by
    // hand are far fewer than 200, so the bulk must come from the interface file.
    ASSERT_GT(icons.size(), 200);
    for (const QString& icon : icons) {
        // QImage is null both for a missing file and for one it cannot decode, so one check covers
        // the two.
        const QImage image(QStringLiteral(ZOZA_BUILD_DIR "/assets/") + icon);
        ASSERT_FALSE(image.isNull()) << icon.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel()) << icon.toStdString();
        EXPECT_EQ(image.size(), QSize(40, 40)) << icon.toStdString();
    }
    EXPECT_FALSE(QImage(ZOZA_BUILD_DIR "/assets/app.png").isNull());
}

TEST_F(Construction, UnhandledCommandsSayTheyAreNotImplemented)
{
    auto window = makeWindow();
    ModalRecorder boxes;
    window->actions.value("View_ClassicButtons")->trigger();
    // The report names the command by its label, "Classic Buttons", and not by its id.
    EXPECT_EQ(boxes.seen, QStringList{"Not implemented yet: Classic Buttons is not implemented yet."});
    // A disabled action runs nothing, not even the report.
    window->actions.value("File_New")->setEnabled(false);
    window->actions.value("File_New")->trigger();
    // Still the single entry from the trigger above, so the disabled action added none.
    EXPECT_EQ(boxes.seen.size(), 1);
}

TEST_F(Construction, SettingsShapeTheStart)
{
    // The keys to write before the start, followed by the state the window must then show.
    struct Case {
        std::vector<std::pair<const char*, bool>> settings;
        bool grayInactive;
        bool hideNotation;
        bool hideTab;
        bool multitrack;
        bool metronome;
    };
    // The first row writes nothing and so pins the defaults: inactive voices are gray and
    // everything else is off. The third row hides only the tablature, which shows that the two
    // hide settings work independently.
    const Case cases[] = {
        {{}, true, false, false, false, false},
        {{{"View/HideStandardNotation", true}, {"View/HideTab", true}}, true, true, false, false, false},
        {{{"View/HideTab", true}, {"Voices/GrayInactive", false}}, false, false, true, false, false},
        {{{"View/Multitrack", true}, {"Playback/Metronome", true}}, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Keys of the previous case would otherwise survive. "View/HideTab" from the third row,
        // for example, would hide the tablature in the fourth, which expects it visible.
        QFile::remove(settingsPath());
        {
            // The inner scope matters: the destructor of QSettings writes pending changes to the
            // file before the window is built.
            QSettings settings(settingsPath(), QSettings::IniFormat);
            for (const auto& [key, value] : c.settings)
                settings.setValue(QLatin1String(key), value);
        }
        auto window = makeWindow();
        // The index of the row, 0 to 3, to tell the cases apart in a failure message.
        const std::string label = std::to_string(&c - cases);
        EXPECT_EQ(window->scorePage->grayInactiveVoices, c.grayInactive) << label;
        EXPECT_EQ(window->actionStates->isChecked("Voice_GrayInactive"), c.grayInactive) << label;
        EXPECT_EQ(window->scorePage->hideStandardNotation, c.hideNotation) << label;
        EXPECT_EQ(window->scorePage->hideTablature, c.hideTab) << label;
        EXPECT_EQ(window->actionStates->isChecked("View_HideTab"), c.hideTab) << label;
        // The text names what the next trigger will do, so a hidden tablature reads "Show Tab".
        EXPECT_EQ(window->actions.value("View_HideTab")->text(), c.hideTab ? "Show Tab" : "Hide Tab")
            << label;
        EXPECT_EQ(window->multitrack, c.multitrack) << label;
        EXPECT_EQ(window->actionStates->isChecked("View_Multitrack"), c.multitrack) << label;
        EXPECT_EQ(window->actionStates->isChecked("Transport_Metronome"), c.metronome) << label;
        // A blank score is installed and laid out.
        ASSERT_NE(window->score, nullptr);
        EXPECT_FALSE(window->scorePage->systems.empty()) << label;
    }
}

TEST_F(Construction, StoredShortcutsOverTheDefaults)
{
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // An empty value is a choice of its own, no shortcut at all, and differs from an absent
        // key, which leaves the default in force.
        settings.setValue("Shortcuts/File_Save", "");
        settings.setValue("Shortcuts/Edit_SelectAll", "Ctrl+Shift+E");
        settings.setValue("Shortcuts/Bar_Delete", "Ctrl+D");
        settings.setValue("Shortcuts/Voice_MoveNoteToActive", "Ctrl+M");
        // Stored under one id but expected below on the action Tools_Transpose, with the old key
        // gone from the file.
        settings.setValue("Shortcuts/Tools_TransposeBars", "Ctrl+Alt+T");
    }
    auto window = makeWindow();
    const auto keys = [&window](const char* id) {
        // Portable text keeps the expected strings the same on each platform, where native text
        // may use symbols or translated key names.
        return window->actions.value(id)->shortcut().toString(QKeySequence::PortableText);
    };
    const auto defaultKeys = [&window](const char* id) {
        // The default stays available as a property even when the user's own keys replace it, as
        // File_Save shows with "" against "Ctrl+S".
        return window->actions.value(id)->property("DefaultShortcut").toString();
    };
    EXPECT_EQ(keys("File_Save"), "");
    EXPECT_EQ(defaultKeys("File_Save"), "Ctrl+S");
    EXPECT_EQ(keys("Edit_SelectAll"), "Ctrl+Shift+E");
    // Keys older versions stored as the user's own: the default applies again.
    EXPECT_EQ(keys("Bar_Delete"), defaultKeys("Bar_Delete"));
    EXPECT_EQ(keys("Voice_MoveNoteToActive"), "");
    EXPECT_EQ(keys("Tools_Transpose"), "Ctrl+Alt+T");
    // Opened after the construction to see what the window itself removed from the file.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("Shortcuts/Bar_Delete"));
    EXPECT_FALSE(settings.contains("Shortcuts/Tools_TransposeBars"));
    // Keys the program fixes whatever the file says.
    EXPECT_EQ(keys("View_Multitrack"), "F3");
    EXPECT_EQ(defaultKeys("File_SaveAs"), "Ctrl+Shift+S");
}

TEST_F(Construction, ASecondWindowInstallsNoSecondDialogIconFilter)
{
    // Counts direct children of the application object by their dynamic type. The application
    // outlives each window, so a filter left by an earlier test in the same process is counted
    // too.
    const auto filters = [] {
        int count = 0;
        for (QObject* child : QCoreApplication::instance()->children())
            count += dynamic_cast<zoza::theme::DialogIcons*>(child) ? 1 : 0;
        return count;
    };
    // Both windows are alive when the filters are counted.
    auto first = makeWindow();
    auto second = makeWindow();
    EXPECT_EQ(filters(), 1);
}

// A copy of the build's assets folder in which single files are broken.
class BrokenAssets : public Construction {
  protected:
    // The subfolder must exist before restore(), since QFile::copy() creates no directories. The
    // window is pointed at the copy only once it is complete.
    void SetUp() override
    {
        ASSERT_TRUE(assets.isValid());
        QDir().mkpath(assets.path() + "/gpp");
        restore();
        setAssetsFolder(assets.path());
    }

    // The shipped files again.
    void restore() const
    {
        const QString from = QStringLiteral(ZOZA_BUILD_DIR "/assets/");
        for (const char* file : {"ui.json", "Zoza.ttf", "gpp/General MIDI.gpp"}) {
            // QFile::copy() refuses to overwrite, so an existing file has to go first. Removing
            // one that is already missing does no harm.
            QFile::remove(assets.path() + "/" + file);
            ASSERT_TRUE(QFile::copy(from + file, assets.path() + "/" + file));
        }
    }
    // The temporary folder is deleted along with the fixture, so the path must not stay on it.
    // TearDown() also runs when an assertion in SetUp() fails.
    void TearDown() override { setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/")); }

    // Takes a path relative to the assets folder. The file is flushed and closed when the function
    // returns, before a window reads it.
    void replace(const char* file, const QByteArray& bytes) const
    {
        QFile::remove(assets.path() + "/" + file);
        QFile out(assets.path() + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Turns the outcome into text so that success can stand in the table like an error. A window
    // that does get built is destroyed at once.
    std::string constructionError() const
    {
        try {
            makeWindow();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "constructed";
    }

    QTemporaryDir assets;
};

TEST_F(BrokenAssets, MissingOrMalformedFilesEndTheConstruction)
{
    // The smallest set of commands with which an otherwise empty interface still constructs. The
    // entries carry no label, so a missing label is accepted, while the row with the label 7 fails
    // on its type.
    const QByteArray required =
        R"({"id": "Voice_GrayInactive"}, {"id": "View_HideStandardNotation"}, {"id": "View_HideTab"})";
    struct Case {
        const char* file;
        QByteArray bytes; // empty: the file is missing
        const char* message;
    };
    // Each message is a part of the expected error text. A missing ui.json reports the same parse
    // error as a malformed one, and "constructed" marks the row that must succeed. The row after
    // it drops the required commands and fails on the first of them.
    const Case cases[] = {
        {"ui.json", "", "parse error"},
        {"ui.json", "{ menus: [] }", "parse error"},
        {"ui.json", R"({"menus": []})", "key 'toolbars' not found"},
        {"ui.json", R"({"menus": [{"id": "Menu_X", "label": "X"}], "toolbars": []})",
         "key 'children' not found"},
        {"ui.json", R"({"menus": [], "toolbars": [{"name": "Toolbar_X", "label": "X", "children": []}]})",
         "key 'row' not found"},
        {"ui.json", R"({"menus": [{"id": "M", "label": "M", "children": [3]}], "toolbars": []})",
         "cannot use value()"},
        {"ui.json",
         R"({"menus": [{"id": "M", "label": "M", "children": [{"id": "A", "label": 7}]}], "toolbars": []})",
         "type must be string"},
        {"ui.json",
         R"({"menus": [{"id": "M", "label": "M", "children": [)" + required + R"(]}], "toolbars": []})",
         "constructed"},
        {"ui.json", R"({"menus": [], "toolbars": []})",
         "ui.json does not define the command Voice_GrayInactive"},
        {"Zoza.ttf", "", "Zoza music font is missing"},
        {"gpp/General MIDI.gpp", "", "General MIDI patch file is missing."},
    };
    for (const Case& c : cases) {
        if (c.bytes.isEmpty())
            QFile::remove(assets.path() + "/" + c.file);
        else
            replace(c.file, c.bytes);
        const std::string error = constructionError();
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.file << " " << c.bytes.toStdString() << ": " << error;
        // Leaves exactly one broken file per case. Without it the last faulty ui.json would remain
        // in place, and its error could hide the one expected for the missing font.
        restore();
    }
}

} // namespace
