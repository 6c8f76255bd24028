// View modes: the layout flags of the score view, one relayout per switch,
// the multitrack view, the zoom and the appearance of the score area, and
// the settings file they write.

#include "window_fixture.h"

#include "action_states.h"
#include "view_modes.h"

#include "compile_score.h"
#include "preferences.h"
#include "score_area_widgets.h"
#include "settings_file.h"

#include "support/file_size_limit.h"
#include "theme.h"
#include "track_overview.h"

#include <QStackedWidget>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>

namespace {

class ViewModes : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(12, 3))), true);
        // Counts the layouts without taking the window's own callback away.
        auto original = window->scorePage->onLayoutChanged;
        window->scorePage->onLayoutChanged = [this, original] {
            ++layouts;
            if (original)
                original();
        };
    }

    std::unique_ptr<MainWindow> window;
    int layouts = 0;
};

TEST_F(ViewModes, EachSwitchSetsTheLayoutFlagsAndLaysOutOnce)
{
    struct Case {
        const char* id;
        const char* layout;
        bool page;
        bool vertical;
        bool horizontal;
    };
    const Case cases[] = {
        {"View_VerticalScreenMode", "Vertical", false, true, false},
        {"View_HorizontalScreenMode", "Horizontal", false, false, true},
        {"View_ContinuousPageMode", "Parchment", false, false, false},
        {"View_PageMode", "Page", true, false, false},
    };
    for (const Case& c : cases) {
        layouts = 0;
        window->actions.value(c.id)->trigger();
        EXPECT_EQ(layouts, 1) << c.id;
        EXPECT_EQ(window->scorePage->pageMode, c.page) << c.id;
        EXPECT_EQ(window->scorePage->verticalMode, c.vertical) << c.id;
        EXPECT_EQ(window->scorePage->horizontalMode, c.horizontal) << c.id;
        EXPECT_TRUE(window->actionStates->isChecked(c.id)) << c.id;
        EXPECT_EQ(window->preferences.layout, c.layout);
        EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("View/Layout").toString(), c.layout);
    }
    // The piano-roll layout shows the piano roll's page instead of the score.
    ModalRecorder boxes;
    window->actions.value("View_PianoRoll")->trigger();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("; ").toStdString();
    EXPECT_EQ(window->preferences.layout, "PianoRoll");
    ASSERT_NE(window->editorViews, nullptr);
    EXPECT_EQ(window->editorViews->currentWidget()->objectName(), "PianoRollView");
    window->actions.value("View_PageMode")->trigger();
    EXPECT_EQ(window->editorViews->currentIndex(), 0);
}

TEST_F(ViewModes, EveryLayoutShowsTheScoreAtEveryZoom)
{
    const char* layoutIds[] = {"View_PageMode", "View_ContinuousPageMode", "View_VerticalScreenMode",
                               "View_HorizontalScreenMode"};
    ASSERT_NE(window->zoomSelector, nullptr);
    for (bool multitrack : {false, true}) {
        window->viewModes->setMultitrack(multitrack, true);
        for (const char* id : layoutIds) {
            window->actions.value(id)->trigger();
            int previousWidth = 0;
            for (int index = 0; index < window->zoomSelector->count(); ++index) {
                window->zoomSelector->setCurrentIndex(index);
                const double zoom = window->zoomSelector->currentText().chopped(1).toDouble() / 100;
                const auto& page = *window->scorePage;
                const std::string where =
                    std::string(id) + (multitrack ? " multitrack " : " ") + std::to_string(int(zoom * 100));
                EXPECT_DOUBLE_EQ(page.zoom, zoom) << where;
                ASSERT_FALSE(page.systems.empty()) << where;
                EXPECT_EQ(page.systemTrack.front(), 0) << where;
                EXPECT_EQ(std::count(page.systemTrack.begin(), page.systemTrack.end(), 2),
                          multitrack ? int(page.systems.size()) / 3 : 0)
                    << where;
                EXPECT_FALSE(page.pages.empty()) << where;
                // Pages grow with the zoom; the screen layouts keep their width.
                if (page.pageMode)
                    EXPECT_GT(page.width(), previousWidth) << where;
                previousWidth = page.width();
            }
        }
    }
    EXPECT_EQ(window->preferences.zoom, 300);
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("View/Zoom").toInt(), 300);
}

TEST_F(ViewModes, AutomaticMultitrackAndTheTrackNames)
{
    window->preferences.autoMultitrack = true;
    window->show();
    window->actions.value("View_HorizontalScreenMode")->trigger();
    EXPECT_TRUE(window->multitrack);
    EXPECT_TRUE(window->scorePage->multitrack);
    EXPECT_TRUE(window->actionStates->isChecked("View_Multitrack"));
    EXPECT_TRUE(QSettings(settingsPath(), QSettings::IniFormat).value("View/Multitrack").toBool());
    EXPECT_TRUE(window->trackLabelGutter->isVisible());
    window->preferences.showHorizontalSidebar = false;
    window->viewModes->updateTrackLabelGutter();
    EXPECT_FALSE(window->trackLabelGutter->isVisible());
    window->actions.value("View_PageMode")->trigger();
    EXPECT_FALSE(window->multitrack);
    EXPECT_FALSE(window->trackLabelGutter->isVisible());
}

TEST_F(ViewModes, WheelStepsMoveTheZoomWithinItsRange)
{
    const int first = window->zoomSelector->currentIndex();
    window->scrollArea->zoomSteps(2);
    EXPECT_EQ(window->zoomSelector->currentIndex(), first + 2);
    window->scrollArea->zoomSteps(-100);
    EXPECT_EQ(window->zoomSelector->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(window->scorePage->zoom, 0.5);
    layouts = 0;
    window->scrollArea->zoomSteps(-1);
    EXPECT_EQ(layouts, 0);
}

TEST_F(ViewModes, TheDeskAroundThePagesFollowsTheAppearance)
{
    const auto desk = [this] { return window->scorePage->palette().color(QPalette::Window); };
    window->applyAppearance(true);
    EXPECT_EQ(desk(), QColor(27, 29, 32));
    EXPECT_TRUE(window->scorePage->dark);
    window->applyAppearance(false);
    EXPECT_EQ(desk(), QColor(170, 174, 180));
    window->actions.value("View_VerticalScreenMode")->trigger();
    window->applyAppearance(true);
    EXPECT_EQ(desk(), QColor(Qt::white));
}

// A change of layout leaves the palettes the appearance spread over the
// window as they stand: a widget made since the last change is dressed in
// them, and the score's area, its scroll bars and the lower pane's tables
// stand, and the window looks, as a full spreading of the appearance leaves
// them.
TEST_F(ViewModes, ASwitchLeavesTheWindowInThePalettesOfTheAppearance)
{
    for (const char* id : {"View_VerticalScreenMode", "View_HorizontalScreenMode", "View_PageMode"})
        window->actions.value(id)->trigger();
    auto* added = new QLabel(window->statusBar());
    added->setPalette(QPalette(Qt::red));
    window->actions.value("View_VerticalScreenMode")->trigger();
    const bool dark = window->viewModes->darkAppearance();
    const QPalette shown = zoza::theme::palette(dark);
    EXPECT_EQ(added->palette().color(QPalette::Window), shown.color(QPalette::Window));
    EXPECT_EQ(added->palette().color(QPalette::WindowText), shown.color(QPalette::WindowText));
    window->actions.value("View_PageMode")->trigger();

    const std::vector<QWidget*> dressed = {window->scorePage,
                                           window->scrollArea,
                                           window->scrollArea->viewport(),
                                           window->scrollArea->verticalScrollBar(),
                                           window->scrollArea->horizontalScrollBar(),
                                           window->mixer,
                                           window->mixer->viewport(),
                                           window->overview,
                                           window->overview->viewport(),
                                           window->statusBar()};
    std::vector<QPalette> switched;
    for (QWidget* widget : dressed)
        switched.push_back(widget->palette());
    window->resize(1000, 700);
    window->show();
    // The page is laid out for the new viewport once its size settles, and
    // the chord panel filled once its timer runs out; the window is looked at
    // after that.
    QApplication::processEvents();
    ASSERT_TRUE(waitFor([this] { return !window->layoutPending(); }));
    QApplication::processEvents();
    const QImage looked = window->grab().toImage();
    {
        // A widget more: the appearance is spread over all of them again.
        const QWidget another;
        window->applyAppearance(dark);
    }
    for (size_t i = 0; i < dressed.size(); ++i)
        EXPECT_TRUE(dressed[i]->palette() == switched[i]) << dressed[i]->metaObject()->className();
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().toImage() == looked);
}

// View commands write the settings file. When it cannot be written (no room
// for it), the user is told once, with the reason, however many commands
// fail, in the window's status bar and never in a box that stops the program;
// the file keeps what it held. Once a write goes through, the next failure is
// told again.
TEST_F(ViewModes, ASettingsFileThatCannotBeWrittenIsToldOfOnce)
{
    const auto contents = [this] {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = contents();
    ASSERT_FALSE(before.isEmpty());
    const QString told = settingsFailureMessage(settingsPath(), QString::fromLatin1(zoza::diskFullReason));
    const auto notice = [this]() -> QLabel* { return window->findChild<QLabel*>("SettingsNotice"); };
    const auto toldNow = [&] {
        QLabel* label = notice();
        if (!label || label->isHidden())
            return QString();
        const QString text = label->toolTip();
        label->hide(); // as if the time it is shown had passed
        return text;
    };
    window->show();
    ModalRecorder boxes;
    {
        const FileSizeLimit full(0);
        window->actions.value("View_VerticalScreenMode")->trigger();
        EXPECT_EQ(toldNow(), told);
        for (const char* id : {"View_ContinuousPageMode", "Settings_AppearanceDark", "View_HideTab"})
            window->actions.value(id)->trigger();
        EXPECT_EQ(toldNow(), QString());
    }
    EXPECT_EQ(contents(), before);

    // The changes that were not written go with the next write that goes through.
    window->actions.value("View_VerticalScreenMode")->trigger();
    {
        const QSettings settings(settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(settings.value("View/Layout").toString(), "Vertical");
        EXPECT_EQ(settings.value("View/Appearance").toString(), "Dark");
        EXPECT_TRUE(settings.value("View/HideTab").toBool());
    }
    {
        const FileSizeLimit full(0);
        window->actions.value("View_HorizontalScreenMode")->trigger();
    }
    EXPECT_EQ(toldNow(), told);
    EXPECT_TRUE(notice()->text().contains(zoza::diskFullReason));
    QApplication::processEvents();
    EXPECT_EQ(boxes.seen, QStringList());
}

// A settings file with a line its reader cannot take (left by a hand edit):
// the window starts without any box, tells the user in the status bar, and
// a preference changed afterwards is saved and read back, with the other
// settings of the file.
TEST(SettingsFileWithABadLine, TheWindowStartsAndSavesAsUsual)
{
    WindowTest home;
    {
        QFile file(home.settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Playback]\nDevice=@none\n[Editor]\nUndoCacheMiB=300\njunkline\n");
    }
    ModalRecorder boxes;
    const std::unique_ptr<MainWindow> window = home.makeWindow();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(boxes.seen, QStringList());
    auto* notice = window->findChild<QLabel*>("SettingsNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->toolTip(), settingsRepairMessage(home.settingsPath() + ".bak"));

    window->actions.value("View_VerticalScreenMode")->trigger();
    const Preferences stored = Preferences::load(home.settingsPath());
    EXPECT_EQ(stored.layout, "Vertical");
    EXPECT_EQ(stored.undoCacheMiB, 300);
    EXPECT_EQ(QSettings(home.settingsPath(), QSettings::IniFormat).status(), QSettings::NoError);
    QApplication::processEvents();
    EXPECT_EQ(boxes.seen, QStringList());
}

} // namespace
