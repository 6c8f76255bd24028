// The command chain and the commands the dispatcher carries out itself.

#include "window_fixture.h"

#include "action_states.h"
#include "track_overview.h"
#include "view_modes.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

namespace {

// Every test starts with its own new window holding a score of 8 bars and 3 tracks, so the
// zero-based ends that the moves run into are bar 7 and track 2.
class Dispatch : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        install(pieceDocument(8, 3));
    }

    // Takes the document by value and moves it into the compiler. A caller that passes an lvalue
    // keeps its own copy, so references into that copy stay valid afterwards.
    void install(zoza::Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Triggers the action of an id, or runs the id as a menu entry would.
    void run(const char* id, const char* label = "Label")
    {
        // A missing id gives a null action, and only then does the label matter: it is the text
        // that the "not implemented" box shows. Triggering a checkable action also flips its check
        // mark, which a direct dispatch does not do by itself.
        if (QAction* action = window->actions.value(id))
            action->trigger();
        else
            window->dispatchCommand(QLatin1String(id), QLatin1String(label));
    }

    // Looks the key up through a separate QSettings on the window's settings file, so a test
    // checks what was stored and not a member of the window.
    QVariant setting(const char* key) const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value(QLatin1String(key));
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(Dispatch, RoutesRunInStepOrderAndAStepMayPassAnIdOn)
{
    // The steps are added as 200, 150, 100 but must run as 100, 150, 200, which shows that the
    // number decides and not the order of adding.
    QStringList ran;
    window->commands.addPrefixCommand(200, "Test_",
                                      [&ran](const QString& id, const QString&) { ran << "prefix " + id; },
                                      {"Test_Excluded"});
    window->commands.addCommand(150, {"Test_A"},
                                [&ran](const QString& id, const QString&) { ran << "exact " + id; });
    // Returning false hands the id to the next step. Test_A is declined at 100 and taken at 150,
    // so the prefix step never sees it; Test_B matches nothing at 150 and reaches 200.
    window->commands.addCommandRoute({100, [](const QString& id) { return id.startsWith("Test_"); },
                                      [&ran](const QString& id, const QString&) {
                                          ran << "declined " + id;
                                          return false;
                                      }});
    // Must exist before the first command runs, because it records and closes the modal box that
    // would otherwise wait for an answer.
    ModalRecorder boxes;
    run("Test_A");
    run("Test_B");
    // The prefix matches, but the exclusion list keeps the id out of step 200. It falls off the
    // end of the chain, where the box shows the label without its mnemonic "&".
    run("Test_Excluded", "&Excluded");
    EXPECT_EQ(ran, QStringList({"declined Test_A", "exact Test_A", "declined Test_B", "prefix Test_B",
                                "declined Test_Excluded"}));
    EXPECT_EQ(boxes.seen, QStringList{"Not implemented yet: Excluded is not implemented yet."});
}

TEST_F(Dispatch, TempoPresetsSetTheCoefficient)
{
    ModalRecorder boxes;
    run("Tempo_Coefficient050");
    EXPECT_EQ(window->tempoCoefficient, 50);
    // An assertion that ends the test here, since the lines below dereference the pointer.
    ASSERT_NE(window->tempoCoefficientToggle, nullptr);
    EXPECT_TRUE(window->tempoCoefficientToggle->isChecked());
    EXPECT_EQ(window->tempoCoefficientToggle->text(), "x 0.50");
    run("Tempo_Coefficient175");
    EXPECT_EQ(window->tempoCoefficientToggle->text(), "x 1.75");
    // The presets exclude one another: choosing 175 must also clear the mark of 050.
    EXPECT_TRUE(window->actionStates->isChecked("Tempo_Coefficient175"));
    EXPECT_FALSE(window->actionStates->isChecked("Tempo_Coefficient050"));
    // The X entry is handled as well: it stores 0 instead of a percentage and raises no box.
    run("Tempo_CoefficientX");
    EXPECT_EQ(window->tempoCoefficient, 0);
    // The bare id is no preset and goes on down the chain.
    EXPECT_TRUE(boxes.seen.isEmpty());
    run("Tempo_Coefficient", "Tempo &Coefficient");
    EXPECT_EQ(boxes.seen, QStringList{"Not implemented yet: Tempo Coefficient is not implemented yet."});
}

TEST_F(Dispatch, TrackAndBarMoves)
{
    ModalRecorder boxes;
    struct Step {
        const char* id;
        int track;
        int bar;
    };
    // Each row starts where the row above left the cursor, so the order matters. Ids count from 1
    // and the cursor from 0: Track_GoTo3 gives track 2, and Track_GoToP then gives 1. Moves past
    // either end stay put, as Track_Next does on track 2. The second Marker_Next stays in bar 2
    // because no marker follows; Marker_Previous returns there from bar 7.
    const Step steps[] = {
        {"Track_GoTo3", 2, 0},     {"Track_GoToP", 1, 0}, {"Track_Previous", 0, 0}, {"Track_GoToP", 0, 0},
        {"Track_GoToN", 1, 0},     {"Track_Last", 2, 0},  {"Track_Next", 2, 0},     {"Track_First", 0, 0},
        {"Bar_Previous", 0, 0},    {"Bar_Next", 0, 1},    {"Bar_Last", 0, 7},       {"Bar_Next", 0, 7},
        {"Bar_First", 0, 0},       {"Marker_Next", 0, 2}, {"Marker_Next", 0, 2},    {"Bar_Last", 0, 7},
        {"Marker_Previous", 0, 2},
    };
    for (const Step& step : steps) {
        run(step.id);
        EXPECT_EQ(window->scorePage->currentTrack, step.track) << step.id;
        EXPECT_EQ(window->scorePage->cursorBar, step.bar) << step.id;
    }
    EXPECT_TRUE(boxes.seen.isEmpty());
    // X is neither a number nor one of the P and N suffixes used above, so the id goes unhandled
    // to the end of the chain.
    run("Track_GoToX", "Go to &X");
    EXPECT_EQ(boxes.seen, QStringList{"Not implemented yet: Go to X is not implemented yet."});
}

TEST_F(Dispatch, SwitchesAreStoredAtOnce)
{
    window->actions.value("Transport_Metronome")->trigger();
    EXPECT_TRUE(window->metronome);
    EXPECT_TRUE(setting("Playback/Metronome").toBool());
    window->actions.value("Transport_CountDown")->trigger();
    EXPECT_TRUE(window->countIn);
    EXPECT_TRUE(setting("Playback/Countdown").toBool());
    window->actions.value("Dynamic_ApplyToChord")->trigger();
    EXPECT_TRUE(window->dynamicsToChord);
    EXPECT_TRUE(setting("Editor/DynamicsToChord").toBool());
    // This switch is on in a new window, so one trigger turns it off, unlike the three before it.
    window->actions.value("Voice_GrayInactive")->trigger();
    EXPECT_FALSE(window->scorePage->grayInactiveVoices);
    EXPECT_FALSE(setting("Voices/GrayInactive").toBool());

    // Hiding one staff shows the other.
    window->actions.value("View_HideStandardNotation")->trigger();
    EXPECT_TRUE(window->scorePage->hideStandardNotation);
    EXPECT_EQ(window->actions.value("View_HideStandardNotation")->text(), "Show Standard Notation");
    window->actions.value("View_HideTab")->trigger();
    EXPECT_TRUE(window->scorePage->hideTablature);
    EXPECT_FALSE(window->scorePage->hideStandardNotation);
    // The other staff's action was not triggered this time, so its check mark has to be cleared by
    // the command.
    EXPECT_FALSE(window->actionStates->isChecked("View_HideStandardNotation"));
    EXPECT_TRUE(setting("View/HideTab").toBool());
    EXPECT_FALSE(setting("View/HideStandardNotation").toBool());
    EXPECT_TRUE(window->preferences.hideTab);

    struct Size {
        const char* id;
        // The stored preference and the toolbar's icon size in pixels are different numbers: a
        // preference of 16 gives icons of 20.
        int iconSize;
        int toolbarIcons;
    };
    // Each size, and back: the icon-only buttons follow their toolbar's
    // icons, those with a menu beside them wider and padded for it.
    for (const Size& size : {Size{"Settings_Interface100", 16, 20}, Size{"Settings_Interface150", 20, 25},
                             Size{"Settings_Interface200", 25, 32}, Size{"Settings_Interface100", 16, 20}}) {
        window->dispatchCommand(size.id, "Size");
        EXPECT_EQ(window->preferences.iconSize, size.iconSize) << size.id;
        EXPECT_EQ(setting("View/IconSize").toInt(), size.iconSize) << size.id;
        EXPECT_EQ(window->toolbars.value("Toolbar_Standard")->iconSize(),
                  QSize(size.toolbarIcons, size.toolbarIcons));
        // Counted so that the loop cannot pass by finding no button of one kind.
        int plain = 0, withMenu = 0;
        for (QToolBar* toolbar : window->toolbars)
            for (QAction* action : toolbar->actions()) {
                // Null for separators and for toolbar widgets that are not tool buttons; these are
                // skipped below.
                auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
                if (!button || button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull())
                    continue;
                // With icons of 20 the side is 26, so a plain button is 26 by 26 and one with a
                // menu 40 by 26.
                const int side = toolbar->iconSize().height() + 6;
                // A delayed popup opens on a long press and has no menu arrow beside the icon, so
                // such a button counts as plain.
                const bool menu = button->menu() && button->popupMode() != QToolButton::DelayedPopup;
                (menu ? withMenu : plain)++;
                EXPECT_EQ(button->iconSize(), toolbar->iconSize()) << size.id;
                EXPECT_EQ(button->minimumSize(), menu ? QSize(side + 14, side) : QSize(side, side))
                    << size.id;
                // Equal minimum and maximum sizes keep the layout from stretching the button.
                EXPECT_EQ(button->maximumSize(), button->minimumSize()) << size.id;
                EXPECT_EQ(button->styleSheet(), menu ? "QToolButton { padding-right: 14px; }" : "")
                    << size.id;
            }
        EXPECT_GT(plain, 0);
        EXPECT_GT(withMenu, 0);
    }
    window->actions.value("Settings_AppearanceDark")->trigger();
    EXPECT_EQ(window->preferences.appearance, "Dark");
    EXPECT_TRUE(window->viewModes->darkAppearance());
    EXPECT_EQ(setting("View/Appearance").toString(), "Dark");
}

TEST_F(Dispatch, ToolbarsShowAndHide)
{
    ModalRecorder boxes;
    QToolBar* selector = window->toolbars.value("Toolbar_TrackSelector");
    // The next command toggles, so it hides the toolbar only if the mark is set beforehand.
    ASSERT_TRUE(window->actionStates->isChecked("View_Toolbar_Trackselector"));
    run("View_Toolbar_Trackselector"); // unchecks it
    // isHidden() reports the toolbar's own state, whereas isVisible() would also depend on the
    // window being shown.
    EXPECT_TRUE(selector->isHidden());
    run("View_Toolbars_All");
    for (QToolBar* toolbar : window->toolbars)
        EXPECT_FALSE(toolbar->isHidden()) << toolbar->objectName().toStdString();
    run("View_Toolbars_None");
    for (QToolBar* toolbar : window->toolbars)
        EXPECT_TRUE(toolbar->isHidden()) << toolbar->objectName().toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty());
    // The toolbar names are spelled as the table has them.
    run("View_Toolbar_TrackSelector", "Track Selector");
    run("View_Toolbar_NoteDuration", "Note Duration");
    EXPECT_EQ(boxes.seen, QStringList({"Not implemented yet: Track Selector is not implemented yet.",
                                       "Not implemented yet: Note Duration is not implemented yet."}));
}

TEST_F(Dispatch, SelectAllAndVoices)
{
    // The last beat of the last bar runs past the bar's end.
    zoza::Json document = pieceDocument(2, 1);
    namespace doc = zoza::doc;
    // A reference into the test's own document. The window gets a copy, so the start tick can
    // still be read from here after installing.
    zoza::Json& beats = document[doc::document::song][doc::song::tracks][0][doc::track::measures][1]
                                [doc::measure::voices][0][doc::voice::beats];
    // Makes the fourth beat a whole note, 3840 ticks long at 960 to the quarter.
    beats[3][doc::beat::duration][doc::duration::value] = 1;
    install(document);
    run("Edit_SelectAll");
    const auto& page = *window->scorePage;
    EXPECT_TRUE(page.selectionActive);
    EXPECT_TRUE(page.selectWholeBars);
    EXPECT_EQ(page.selectionAnchor.bar, 0);
    // Ticks count from 960 at the first bar, not from 0.
    EXPECT_EQ(page.selectionAnchor.tick, 960);
    EXPECT_EQ(page.selectionEnd.bar, 1);
    const qint64 lastStart = beats[3][doc::beat::start].get<qint64>();
    // The end is the last tick the beat covers, hence the minus 1, even though that lies beyond
    // the bar.
    EXPECT_EQ(page.selectionEnd.tick, lastStart + 3840 - 1);

    // Voice 2 holds no beat: the cursor becomes an insertion point there.
    window->scorePage->cursorBeat = 1;
    // Remembered because the tick, not the beat index, is what survives the change of voice: the
    // index drops to 0 in the empty voice and comes back as 1 in the first.
    const qint64 tick = window->scorePage->cursorTick();
    run("Voice_Edit_2");
    EXPECT_FALSE(page.selectionActive);
    EXPECT_EQ(page.cursorVoice, 1);
    EXPECT_EQ(page.cursorBeat, 0);
    EXPECT_EQ(page.cursorTick(), tick);
    run("Voice_Edit_1");
    EXPECT_EQ(page.cursorVoice, 0);
    EXPECT_EQ(page.cursorBeat, 1);
}

TEST_F(Dispatch, TheScoreBrowserOpensNothingWhenCancelled)
{
    ModalRecorder boxes;
    // Holding the old score keeps it alive, so a new score could not reuse its address and pass
    // the comparison below.
    const std::shared_ptr<zoza::Score> before = window->score;
    run("Tools_BrowseSongsterr");
    EXPECT_EQ(boxes.seen, QStringList{"dialog SongsterrBrowser"});
    EXPECT_FALSE(window->loading);
    EXPECT_EQ(window->score, before);
}

TEST_F(Dispatch, AboutNamesTheProgramAndItsVersion)
{
    ModalRecorder boxes;
    run("Help_About");
    // Exactly one box must be there before the first entry is read.
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith("About Zoza Zororo: <b>Zoza Zororo</b> v1.4.25<br>"))
        << boxes.seen[0].toStdString();
}

} // namespace
