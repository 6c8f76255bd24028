// The score information and page setup commands: the undo step they make,
// the live page preview and what Cancel puts back; new scores take the
// stored defaults.

#include "window_fixture.h"

#include "document_controller.h"
#include "navigation.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "score_area_widgets.h"
#include "score_information_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <memory>
#include <tuple>

namespace doc = zoza::doc;

namespace {

// Opens the score information dialog through the window's commands and checks the undo history,
// the score and the page view after OK or Cancel. withDialog triggers the command, which blocks
// while the dialog is open, and a timer hands the dialog to the test's callback to edit and close.
// The window and its page view each hold a score: the two may differ while a preview is shown and
// must be the same object again once the dialog has closed. The test of defaults writes the
// settings before it makes the window, and the last test repeats the opening on two screen sizes.
class ScoreInformation : public WindowTest, public ::testing::Test {
  protected:
    std::unique_ptr<MainWindow> windowWith(int bars)
    {
        auto window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(bars, 2))), true);
        return window;
    }

    // Triggers the action and hands its dialog to `act` once it is open;
    // `act` closes it.
    static void withDialog(MainWindow& window, const char* id,
                           const std::function<void(ScoreInformationDialog&)>& act)
    {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<ScoreInformationDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            // Set before act runs, because act may process events and let the timer tick again.
            seen = true;
            act(*dialog);
        });
        // Started before the trigger, which returns only once the dialog has closed: the timer
        // ticks inside the dialog's event loop. `id` must name an existing action, since value()
        // gives null for an unknown one.
        poll.start(5);
        window.actions.value(QLatin1String(id))->trigger();
        EXPECT_TRUE(seen) << id;
    }
};

TEST_F(ScoreInformation, OkMakesOneLabelledStepOnlyWhenTheSongChanged)
{
    auto window = windowWith(4);
    // A place away from the start, so that the comparison below would show an edit that sent the
    // cursor back to the first bar.
    window->scorePage->cursorBar = 2;
    window->scorePage->cursorBeat = 1;
    const MainWindow::Selection before = window->navigation->cursor();

    withDialog(*window, "File_ScoreInformation", [](ScoreInformationDialog& dialog) {
        EXPECT_EQ(dialog.tabs->currentIndex(), 0);
        dialog.accept();
    });
    EXPECT_EQ(window->history.count(), 0);

    withDialog(*window, "File_ScoreInformation", [](ScoreInformationDialog& dialog) {
        dialog.infoEdits.value(QStringLiteral("title"))->setText(QStringLiteral("Nocturne"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Score information");
    EXPECT_EQ(window->score->document[doc::document::song][doc::song::title], "Nocturne");
    const MainWindow::Selection after = window->navigation->cursor();
    EXPECT_EQ(std::tie(after.track, after.bar, after.voice, after.beat, after.string),
              std::tie(before.track, before.bar, before.voice, before.beat, before.string));

    withDialog(*window, "File_PageSetup", [](ScoreInformationDialog& dialog) {
        EXPECT_EQ(dialog.tabs->currentWidget(), dialog.pageSetupTab);
        dialog.findChild<QSpinBox*>(QStringLiteral("PageWidth"))->setValue(216);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_EQ(window->history.count(), 2);
    EXPECT_EQ(window->history.entryText(1), "Page setup");
    EXPECT_EQ(window->score->document[doc::document::song][doc::song::pageSetup][doc::pageSetup::pageSize]
                                     [doc::point::x],
              216);
    // After OK the view must hold the window's own score object, not a copy made for the preview.
    EXPECT_EQ(window->scorePage->score, window->score);
}

TEST_F(ScoreInformation, PageChangesArePreviewedAndCancelPutsTheScoreBack)
{
    auto window = windowWith(60);
    window->resize(1200, 800);
    window->show();
    QScrollBar* vertical = window->scrollArea->verticalScrollBar();
    // setValue clamps to the range, so 300 can only be reached if the maximum allows it.
    ASSERT_GT(vertical->maximum(), 300);
    vertical->setValue(300);
    // Holding a shared_ptr keeps this score alive, so a later pointer comparison cannot match a
    // new score at a reused address.
    const std::shared_ptr<zoza::Score> original = window->score;
    const double pageHeight = window->scorePage->pageHeight;
    const size_t pages = window->scorePage->pages.size();

    withDialog(*window, "File_PageSetup", [&](ScoreInformationDialog& dialog) {
        // Landscape pages: the view shows the preview at once.
        dialog.findChild<QComboBox*>(QStringLiteral("PageOrientation"))->setCurrentIndex(1);
        // The view now shows another score object while the window keeps its own. Landscape pages
        // are lower, so less fits on each and the page count rises.
        EXPECT_NE(window->scorePage->score, original);
        EXPECT_LT(window->scorePage->pageHeight, pageHeight);
        EXPECT_GT(window->scorePage->pages.size(), pages);
        EXPECT_EQ(window->score, original);
        // Moves the view off 300, so that finding 300 again after Cancel proves it was put back
        // and not just left alone.
        vertical->setValue(0);
        dialog.reject();
    });
    EXPECT_EQ(window->score, original);
    EXPECT_EQ(window->scorePage->score, original);
    EXPECT_EQ(window->scorePage->pageHeight, pageHeight);
    EXPECT_EQ(window->scorePage->pages.size(), pages);
    EXPECT_EQ(vertical->value(), 300);
    EXPECT_EQ(window->history.count(), 0);
}

TEST_F(ScoreInformation, NewScoresTakeTheStoredDefaults)
{
    {
        // The inner scope destroys the QSettings object, which writes its values to the file,
        // before the window is made.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("ScoreInformationDefaults/artist", "House Band");
        settings.setValue("ScoreInformationDefaults/notice", "line one\nline two");
        settings.setValue("PageSetupDefaults/Width", 216);
        settings.setValue("PageSetupDefaults/Height", 279);
        settings.setValue("PageSetupDefaults/top", 20);
    }
    auto window = makeWindow();
    window->documents->newScore();
    const zoza::Json& song = window->score->document[doc::document::song];
    EXPECT_EQ(song[doc::song::artist], "House Band");
    EXPECT_EQ(song[doc::song::notice], zoza::Json::array({"line one", "line two"}));
    EXPECT_EQ(song[doc::song::pageSetup][doc::pageSetup::pageSize][doc::point::x], 216);
    EXPECT_EQ(song[doc::song::pageSetup][doc::pageSetup::pageMargin][doc::padding::top], 20);
    // 216 mm at 25.4 mm per inch and 96 pixels per inch is 816.38, which rounds to 816.
    EXPECT_EQ(window->scorePage->pageWidth, std::round(216 * 96 / 25.4));
}

} // namespace

// On a laptop screen the window and this tall dialog open within the screen,
// the dialog's buttons included; on a desktop screen at their own sizes.
TEST_F(ScoreInformation, TheWindowAndTheDialogFitTheScreen)
{
    struct Case {
        const char* name;
        QSize screen;
        // False where windows 900 pixels high cannot fit, as on a screen of 768; there only the
        // upper bounds are checked.
        bool ownSizes;
    };
    const Case cases[] = {{"laptop", {1366, 768}, false}, {"desktop", {1920, 1080}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the window and destroyed after it, so the window lives entirely under this
        // screen size.
        const ScreenSize screen(c.screen);
        auto window = windowWith(4);
        window->show();
        const QSize frame = window->frameGeometry().size();
        EXPECT_LE(frame.width(), c.screen.width());
        EXPECT_LE(frame.height(), c.screen.height());
        if (c.ownSizes)
            EXPECT_EQ(window->size(), QSize(1280, 900));
        withDialog(*window, "File_ScoreInformation", [&](ScoreInformationDialog& dialog) {
            EXPECT_LE(dialog.frameGeometry().height(), c.screen.height());
            const QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // Maps the button's bottom edge into the dialog; if it lies no lower than the dialog's
            // height, the button is not cut off.
            EXPECT_LE(ok->mapTo(&dialog, QPoint(0, ok->height())).y(), dialog.height());
            if (c.ownSizes)
                EXPECT_EQ(dialog.size(), QSize(820, 900));
            dialog.reject();
        });
    }
}
