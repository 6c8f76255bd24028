// The page setup editor: orientation and paper format follow the size, the
// margin check, what pageSetup() writes back, and the stored default.

#include "page_setup_editor.h"
#include "shell_test_app.h"

#include "document_access.h"
#include "new_score.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Gives each test its own temporary folder for the settings file and ready-made setups to open an
// editor on. Editors are driven through their child widgets, found by object name, and judged by
// those widgets, the change callback and the setup they hand back.
class PageSetupEditorTest : public ::testing::Test
{
protected:
    // Qt widgets cannot be made before an application object exists.
    void SetUp() override { ensureTestApplication("Zoza Zororo"); }

    // Taken from a newly made score, so the tests follow whatever setup new scores start with.
    static Json defaultSetup() { return zoza::newScoreDocument()[doc::document::song][doc::song::pageSetup]; }

    // Changes the size alone; margins, templates and flags stay at their defaults.
    static Json setupOf(int width, int height)
    {
        Json setup = defaultSetup();
        setup[doc::pageSetup::pageSize][doc::point::x] = width;
        setup[doc::pageSetup::pageSize][doc::point::y] = height;
        return setup;
    }

    // Object names tie the tests to the editor. A renamed widget, or one of another type, is
    // reported here by name and comes back as null.
    template <typename T>
    static T* find(PageSetupEditor& editor, const char* name)
    {
        T* widget = editor.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The file does not exist until something saves to it, which the tests of the stored default
    // depend on.
    QString settingsFile() const { return dir.filePath(QStringLiteral("DazeRurodi.ini")); }

    QTemporaryDir dir;
};

TEST_F(PageSetupEditorTest, OrientationAndFormatFollowTheSize)
{
    PageSetupEditor landscapeA4(setupOf(297, 210), settingsFile(), defaultSetup());
    EXPECT_EQ(find<QComboBox>(landscapeA4, "PageOrientation")->currentText(), "Landscape");
    EXPECT_EQ(find<QComboBox>(landscapeA4, "PageFormat")->currentText(), "A4");

    // Letter while Landscape is shown comes in landscape.
    find<QComboBox>(landscapeA4, "PageFormat")->setCurrentText(QStringLiteral("Letter"));
    EXPECT_EQ(find<QSpinBox>(landscapeA4, "PageWidth")->value(), 279);
    // Letter is 216 by 279 upright, so the two sides arrive swapped.
    EXPECT_EQ(find<QSpinBox>(landscapeA4, "PageHeight")->value(), 216);

    PageSetupEditor wide(setupOf(300, 200), settingsFile(), defaultSetup());
    Json seen;
    wide.changeCallback = [&seen](const Json& setup) { seen = setup; };
    // Turning the page swaps its sides, 300 by 200 becoming 200 by 300, a size that belongs to no
    // named format.
    find<QComboBox>(wide, "PageOrientation")->setCurrentText(QStringLiteral("Portrait"));
    EXPECT_EQ(find<QSpinBox>(wide, "PageWidth")->value(), 200);
    EXPECT_EQ(find<QSpinBox>(wide, "PageHeight")->value(), 300);
    EXPECT_EQ(find<QComboBox>(wide, "PageFormat")->currentText(), "Custom");
    // The owner hears of the change with the new size.
    EXPECT_EQ(seen[doc::pageSetup::pageSize][doc::point::x], 200);
    EXPECT_EQ(seen[doc::pageSetup::pageSize][doc::point::y], 300);
}

TEST_F(PageSetupEditorTest, MarginsMustLeaveRoomForTheScore)
{
    struct Case
    {
        int left, right, top, bottom;
        bool fits;
    };
    // The pairs sit on either side of each limit. On the default width of 210, margins of 100 and
    // 95 leave 15 and are refused, while 100 and 94 leave 16 and pass. For top and bottom, a sum
    // of 272 is refused and 271 passes.
    const Case cases[] = {
        {100, 95, 15, 10, false}, {100, 94, 15, 10, true}, {10, 10, 136, 136, false}, {10, 10, 135, 136, true}};
    for (const Case& c : cases) {
        PageSetupEditor editor(defaultSetup(), settingsFile(), defaultSetup());
        int calls = 0;
        editor.changeCallback = [&calls](const Json&) { ++calls; };
        find<QSpinBox>(editor, "Margin_left")->setValue(c.left);
        find<QSpinBox>(editor, "Margin_right")->setValue(c.right);
        find<QSpinBox>(editor, "Margin_top")->setValue(c.top);
        find<QSpinBox>(editor, "Margin_bottom")->setValue(c.bottom);
        EXPECT_EQ(editor.checkMargins(), c.fits) << c.left << " " << c.right << " " << c.top << " " << c.bottom;
        QString message;
        // The warning label is recognised by its style sheet alone, so a new warning colour in the
        // editor has to be repeated here.
        for (const QLabel* label : editor.findChildren<QLabel*>())
            if (label->styleSheet() == QLatin1String("color: #c43a3a"))
                message = label->text();
        EXPECT_EQ(message.isEmpty(), c.fits);
        // The last edit reached the owner only when it fits.
        const int before = calls;
        // Setting a spin box to the value it already holds signals nothing, hence the step away
        // and back. In the last case the step to 137 makes the sum 272 and is held back, and the
        // return to 136 is what reaches the owner.
        find<QSpinBox>(editor, "Margin_bottom")->setValue(c.bottom + 1);
        find<QSpinBox>(editor, "Margin_bottom")->setValue(c.bottom);
        EXPECT_EQ(calls > before, c.fits);
    }
}

TEST_F(PageSetupEditorTest, WritesBackWhatItShowsAndKeepsWhatItDoesNotKnow)
{
    Json setup = defaultSetup();
    // The box holds whole percents: 0.855 is shown as 86 and therefore written back as 0.86.
    setup[doc::pageSetup::scoreSizeProportion] = 0.855;
    // 1535 is 1024 + 511, that is bits 0 to 8 and bit 10.
    setup[doc::pageSetup::headerAndFooter] = 1535;
    setup[doc::pageSetup::copyright] = "A\nB\nC";
    PageSetupEditor editor(setup, settingsFile(), defaultSetup());
    EXPECT_EQ(find<QSpinBox>(editor, "ScoreProportion")->value(), 86);
    EXPECT_EQ(find<QLineEdit>(editor, "Template_copyright")->text(), "A");
    EXPECT_EQ(find<QLineEdit>(editor, "CopyrightSecondLine")->text(), "B\nC");
    Json written = editor.pageSetup();
    EXPECT_DOUBLE_EQ(written[doc::pageSetup::scoreSizeProportion].get<double>(), 0.86);
    EXPECT_EQ(written[doc::pageSetup::copyright], "A\nB\nC");
    EXPECT_EQ(written[doc::pageSetup::headerAndFooter], 1535);

    // Clears the flags the editor owns and, with them, disables the text fields they govern.
    for (QCheckBox* box : editor.findChildren<QCheckBox*>())
        box->setChecked(false);
    written = editor.pageSetup();
    // Bit 10 is not the editor's: it stays.
    EXPECT_EQ(written[doc::pageSetup::headerAndFooter], 1024);
    EXPECT_FALSE(find<QLineEdit>(editor, "Template_title")->isEnabled());
    EXPECT_FALSE(find<QLineEdit>(editor, "CopyrightSecondLine")->isEnabled());

    // A one-line copyright comes back with the line break of the empty second line.
    find<QLineEdit>(editor, "CopyrightSecondLine")->clear();
    EXPECT_EQ(editor.pageSetup()[doc::pageSetup::copyright], "A\n");
}

// A template of a megabyte is shown as far as a page shows it, so that the
// editor opens at once; left alone it is written back whole, and a template
// the user edits is written as the edit holds it.
TEST_F(PageSetupEditorTest, ALongTemplateIsShownCutAndKeptWholeUnlessEdited)
{
    const std::string title(1 << 20, 'T');
    const std::string copyright = "(c) " + std::string(1 << 20, 'c') + "\n" + std::string(1 << 20, 'd');
    Json setup = defaultSetup();
    setup[doc::pageSetup::title] = title;
    setup[doc::pageSetup::copyright] = copyright;
    PageSetupEditor editor(setup, settingsFile(), defaultSetup());
    auto* titleEdit = find<QLineEdit>(editor, "Template_title");
    auto* firstLine = find<QLineEdit>(editor, "Template_copyright");
    auto* secondLine = find<QLineEdit>(editor, "CopyrightSecondLine");
    for (QLineEdit* edit : {titleEdit, firstLine, secondLine}) {
        EXPECT_GT(edit->text().size(), 0);
        EXPECT_LT(edit->text().size(), 1000) << edit->objectName().toStdString();
    }
    EXPECT_TRUE(firstLine->text().startsWith("(c) c"));
    EXPECT_TRUE(secondLine->text().startsWith("ddd"));

    // Nothing has been edited, so the long originals must come back and not the shortened text in
    // the fields.
    Json written = editor.pageSetup();
    EXPECT_EQ(written[doc::pageSetup::title], title);
    EXPECT_EQ(written[doc::pageSetup::copyright], copyright);

    // The user edits the second line of the copyright only.
    secondLine->setText("Rights reserved");
    written = editor.pageSetup();
    EXPECT_EQ(written[doc::pageSetup::title], title);
    // Both fields make up one template, so editing either rebuilds it from what the two show: the
    // first line is now written in its cut form. The title is a template of its own and stays
    // whole.
    EXPECT_EQ(written[doc::pageSetup::copyright], firstLine->text().toStdString() + "\nRights reserved");
    titleEdit->setText("%TITLE%");
    EXPECT_EQ(editor.pageSetup()[doc::pageSetup::title], "%TITLE%");
}

TEST_F(PageSetupEditorTest, StoredDefaultRoundTripsAndAppliesOverTheBase)
{
    Json base = defaultSetup();
    // Without a stored default, applying it loads the base.
    EXPECT_EQ(loadPageSetupDefaults(settingsFile(), base), base);
    // Opened on 148 by 210 so that applying the default visibly changes the width, to the base's
    // 210.
    PageSetupEditor editor(setupOf(148, 210), settingsFile(), base);
    editor.findChild<QPushButton*>(QStringLiteral("ApplyDefaultSetup"))->click();
    EXPECT_EQ(editor.pageSetup()[doc::pageSetup::pageSize][doc::point::x], 210);

    // Differs from the base in size, margin, proportion, flags and title, so a value that was not
    // stored would come back as the base's and break the comparison.
    Json mine = setupOf(216, 279);
    mine[doc::pageSetup::pageMargin][doc::padding::left] = 20;
    mine[doc::pageSetup::scoreSizeProportion] = 0.8;
    mine[doc::pageSetup::headerAndFooter] = 3;
    mine[doc::pageSetup::title] = "%TITLE% live";
    ASSERT_TRUE(savePageSetupDefaults(settingsFile(), mine));
    EXPECT_EQ(loadPageSetupDefaults(settingsFile(), base), mine);

    // A hand-edited default without a height reads 297 for it.
    {
        // The block ends the settings object, whose destructor writes the removal to the file
        // before it is loaded again.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.remove(QStringLiteral("PageSetupDefaults/Height"));
    }
    EXPECT_EQ(loadPageSetupDefaults(settingsFile(), base)[doc::pageSetup::pageSize][doc::point::y], 297);
}

TEST_F(PageSetupEditorTest, SavingTheDefaultChecksTheMarginsAndReportsAnUnwritableFile)
{
    PageSetupEditor editor(defaultSetup(), settingsFile(), defaultSetup());
    // A left margin of 200 on a page 210 wide leaves no room for the score, so the click must not
    // even create the file.
    find<QSpinBox>(editor, "Margin_left")->setValue(200);
    editor.findChild<QPushButton*>(QStringLiteral("SaveDefaultSetup"))->click();
    EXPECT_FALSE(QFile::exists(settingsFile()));
    // A settings path inside a plain file cannot be written.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // Opening for writing creates the plain file. As a file cannot hold a folder entry, the save
    // fails whatever rights the tests run with, which a read-only folder would not ensure.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(savePageSetupDefaults(dir.filePath(QStringLiteral("file/DazeRurodi.ini")), defaultSetup()));
}

} // namespace
