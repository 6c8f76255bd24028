// The window and its tall dialogs on small screens with a desktop panel:
// each frame, title bar and borders included, stays within the area the
// panel leaves, so that every button can be reached.

#include "window_fixture.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "screen_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>
#include <QTimer>

#include <memory>

namespace {

// A style that expects windows to have no frame: the frame the window
// system then draws is larger than expected, as a real title bar is larger
// than the one a style estimates.
class FramelessEstimate : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TitleBarHeight || metric == PM_MdiSubWindowFrameWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// While it exists the application has that style.
class EstimateStyle {
  public:
    EstimateStyle() : name(QApplication::style()->name())
    {
        QApplication::setStyle(new FramelessEstimate(QStyleFactory::create(name)));
    }
    ~EstimateStyle() { QApplication::setStyle(QStyleFactory::create(name)); }

  private:
    QString name;
};

class ScreenFit : public WindowTest, public ::testing::Test {
  protected:
    // Runs the command and hands its dialog to `look` once it is shown,
    // then closes it.
    static void withDialog(MainWindow& window, const char* id, const std::function<void(QDialog&)>& look)
    {
        QPointer<QDialog> seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen || !dialog->isVisible())
                return;
            seen = dialog;
            QApplication::processEvents();
            look(*dialog);
            dialog->reject();
        });
        poll.start(5);
        window.dispatchCommand(QString::fromLatin1(id), QString());
    }
};

std::string text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// The title as the title bar shows it: the window system appends the
// application's name.
QString shownTitle(const QWidget& window)
{
#ifdef Q_OS_WIN
    const QString separator = QStringLiteral(" - ");
#else
    const QString separator = QStringLiteral(" \u2014 ");
#endif
    return window.windowTitle() + separator + QGuiApplication::applicationDisplayName();
}

// How much narrower the room a title bar as wide as the window's frame
// leaves for the title, beside the icon and the buttons the style puts
// there, is than the title in the title bar's font (0 or less: it fits).
int titleCut(const QWidget& window)
{
    QStyleOptionTitleBar option;
    option.initFrom(&window);
    option.text = shownTitle(window);
    option.icon = window.windowIcon();
    option.titleBarFlags = window.windowFlags();
    option.subControls = QStyle::SC_All;
    const int height = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &window);
    option.rect = QRect(0, 0, window.frameGeometry().width(), height);
    const QRect room =
        window.style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &window);
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(option.text) -
           room.width();
}

TEST_F(ScreenFit, TheWindowAndItsTallDialogsStayWithinTheScreenBesideAPanel)
{
    struct Case {
        const char* name;
        QSize screen;
        int panel;
    };
    const Case cases[] = {{"laptop", {1366, 768}, 40}, {"small screen", {800, 480}, 32}};
    const EstimateStyle style;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenSize screen(c.screen, c.panel);
        const QRect available(0, 0, c.screen.width(), c.screen.height() - c.panel);
        auto window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(4, 2))), true);
        window->show();
        QApplication::processEvents();
        EXPECT_TRUE(available.contains(window->frameGeometry())) << text(window->frameGeometry());

        for (const char* id : {"File_ScoreInformation", "File_PrintPreview", "Settings_Open", "Settings_Shortcuts"}) {
            SCOPED_TRACE(id);
            bool looked = false;
            withDialog(*window, id, [&](QDialog& dialog) {
                looked = true;
                EXPECT_TRUE(available.contains(dialog.frameGeometry())) << text(dialog.frameGeometry());
                // The OK and Cancel row lies inside the dialog.
                if (const auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
                    const QRect row(buttons->mapTo(&dialog, QPoint(0, 0)), buttons->size());
                    EXPECT_TRUE(dialog.rect().contains(row)) << text(row);
                }
            });
            EXPECT_TRUE(looked);
        }
    }
}

// Every dialog the window opens from its commands, on a small screen with a
// panel: the frame stays within the area the panel leaves, is wide enough to
// show the whole title, and every button
// of the dialog (outside scrolling pages) lies inside it, so that OK, Cancel,
// Close and the like can be reached.
TEST_F(ScreenFit, EveryDialogOfTheWindowFitsASmallScreen)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "some fifty dialogs take too long under the sanitizer; the optimised build runs this";
#endif
    const char* const ids[] = {
        // File
        "File_Open", "File_SaveAs", "File_Import_MIDI", "File_Export_MIDI", "File_Export_ASCII",
        "File_Export_PNG", "File_Export_PDF", "File_ScoreInformation", "File_PageSetup", "File_PrintSetup",
        "File_Print", "File_PrintPreview",
        // Bars and markers
        "Bar_Clear", "Marker_Insert", "Marker_List", "BarNotation_TimeSignature", "BarNotation_KeySignature",
        "BarNotation_RepeatClose", "BarNotation_AlternateEndings", "BarNotation_TripletFeel",
        "Tempo_StartingTempo",
        // Beats and notes
        "Beat_Text", "Beat_ChordDiagram", "Beat_MixTable", "Note_SoundDuration", "NoteEffect_GraceNote",
        "NoteEffect_Bend", "BeatEffect_TremoloBar", "NoteEffect_Trill", "NoteEffect_Harmonic_Artificial",
        "BeatEffect_Downstroke", "BeatEffect_Upstroke",
        // Tracks, tools, playback and settings
        "Track_Insert", "Track_Properties", "Track_Instrument", "Tools_Scales",
        "Tools_IntelligentScaleDetection", "Tools_Transpose", "Tools_ModalShift", "Tools_TransposeBars",
        "Tools_LetRingSetup", "Tools_PalmMuteSetup", "Tools_DynamicsSetup",
        "Tools_AutomaticFingerPositioning", "Tools_ArrangeBars", "Tools_BrowseSongsterr", "Transport_Loop",
        "Settings_Open", "Settings_Midi", "Settings_Shortcuts"};
    const EstimateStyle style;
    const ScreenSize screen({800, 480}, 32);
    const QRect available(0, 0, 800, 480 - 32);
    auto window = makeWindow();
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(4, 2))), true);
    window->show();
    QApplication::processEvents();
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        bool looked = false;
        withDialog(*window, id, [&](QDialog& dialog) {
            looked = true;
            EXPECT_TRUE(available.contains(dialog.frameGeometry())) << text(dialog.frameGeometry());
            EXPECT_LE(titleCut(dialog), 0) << shownTitle(dialog).toStdString() << " in a frame "
                                           << dialog.frameGeometry().width() << " px wide";
            for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(&dialog) || !qobject_cast<const QPushButton*>(button))
                    continue;
                bool scrolls = false;
                for (const QWidget* up = button->parentWidget(); up && up != &dialog; up = up->parentWidget())
                    scrolls = scrolls || qobject_cast<const QAbstractScrollArea*>(up);
                if (scrolls)
                    continue;
                const QRect place(button->mapTo(&dialog, QPoint(0, 0)), button->size());
                EXPECT_TRUE(dialog.rect().contains(place)) << "\"" << button->text().toStdString() << "\" at "
                                                           << text(place) << " in " << text(dialog.rect());
            }
        });
        EXPECT_TRUE(looked) << "no dialog opened";
    }
}

// The marker dialog's form is narrower than its title: the dialog is made
// wide enough to show the whole title, and stays within each screen.
TEST_F(ScreenFit, TheMarkerDialogShowsItsWholeTitle)
{
    for (const QSize size : {QSize(800, 480), QSize(1024, 600), QSize(1366, 768)}) {
        SCOPED_TRACE(text(QRect(QPoint(), size)));
        const ScreenSize screen(size, 32);
        const QRect available(0, 0, size.width(), size.height() - 32);
        auto window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(4, 2))), true);
        window->show();
        QApplication::processEvents();
        bool looked = false;
        withDialog(*window, "Marker_Insert", [&](QDialog& dialog) {
            looked = true;
            EXPECT_EQ(dialog.windowTitle(), "Insert/Edit a Marker");
            EXPECT_LE(titleCut(dialog), 0) << shownTitle(dialog).toStdString() << " in a frame "
                                           << dialog.frameGeometry().width() << " px wide";
            // A common window manager, drawing the title in its own bold
            // font beside an icon and three buttons, cut this title in a
            // frame of 250 px ("Insert/Edi…oza Zororo").
            EXPECT_GT(dialog.frameGeometry().width(), 250);
            EXPECT_TRUE(available.contains(dialog.frameGeometry())) << text(dialog.frameGeometry());
        });
        EXPECT_TRUE(looked);
    }
}

// The frame's place within the available area: no larger, moved inside as
// little as needed.
TEST(FrameWithin, ShrinksAndMovesTheFrameInside)
{
    const QRect available(0, 30, 1366, 700);
    struct Case {
        const char* name;
        QRect frame;
        QRect placed;
    } cases[] = {
        {"inside", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"past the bottom", {100, 200, 800, 600}, {100, 130, 800, 600}},
        {"above the top", {-5, 0, 800, 600}, {0, 30, 800, 600}},
        {"past the right", {900, 100, 800, 600}, {566, 100, 800, 600}},
        {"taller than the area", {40, 0, 1280, 937}, {40, 30, 1280, 700}},
        {"larger every way", {-20, -20, 2000, 1200}, {0, 30, 1366, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameWithin(c.frame, available), c.placed) << c.name;
}

} // namespace
