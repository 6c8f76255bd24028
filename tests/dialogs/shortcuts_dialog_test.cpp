// The keyboard shortcuts editor: command names, search, conflicts, defaults
// and the keypad digits.

#include "shortcuts_dialog.h"

#include "shell/shell_test_app.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using zoza::dialogs::DistinctKeypadShortcutEdit;
using zoza::dialogs::Shortcuts;

// Stands in for the main window's commands. The actions are children of owner and die with it, so
// an Actions object must be declared before the dialog that uses it.
struct Actions {
    QObject owner;
    QHash<QString, QAction*> byId;
    // The default is kept as a text property beside the active shortcut, so a test can make the
    // two differ. Leaving it out means that the command has no default.
    QAction* add(const QString& id, const QString& text, const QString& shortcut = {}, const QString& defaults = {})
    {
        auto* action = new QAction(text, &owner);
        action->setObjectName(id);
        action->setShortcut(QKeySequence(shortcut));
        action->setProperty("DefaultShortcut", defaults);
        byId.insert(id, action);
        return action;
    }
};

// The table is sorted by display name, so a command's row can't be told from the order it was
// added. The dialog's actions list runs parallel to the rows.
int rowOf(const Shortcuts& dialog, const QString& id)
{
    for (int row = 0; row < dialog.actions.size(); ++row)
        if (dialog.actions[row]->objectName() == id)
            return row;
    return -1;
}

TEST(Shortcuts, CommandNames)
{
    ensureTestApplication("Zoza Zororo");
    struct Case {
        const char* id;
        const char* text;
        const char* name;
    };
    // Many rows come in pairs: an id that fits a naming pattern and a near miss that must fall
    // back to its own text. Track_GoTo12 is named by its number while Track_GoToX isn't, and
    // Fingering_Left5 lies past the last finger, 4. The final two rows cover trimming with removal
    // of the ampersand, and an action without text, which shows its id.
    const Case cases[] = {
        {"Bar_First", "&First", "Go to First Bar"},
        {"File_Export_PDF", "PDF...", "Export Score as PDF"},
        {"Track_GoTo12", "x", "Go to Track 12"},
        {"Track_GoToX", "Track X", "Track X"},
        {"Fingering_Right4", "", "Right-hand Fingering: Little"},
        {"Fingering_Left0", "", "Left-hand Fingering: Thumb"},
        {"Fingering_Left5", "Five", "Five"},
        {"Rhythm_Tuplet_3", "", "Tuplet: 3 notes"},
        {"NoteEffect_TremoloPicking_8", "Eighth", "Tremolo Picking: Eighth"},
        {"Settings_Interface20", "Normal", "Toolbar Icon Size: Normal"},
        {"Settings_InterfaceSize", "Interface Size", "Interface Size"},
        {"Tempo_Coefficient050", "50%", "Playback Speed: 50%"},
        {"Tempo_Coefficient", "Speed", "Speed"},
        {"View_Toolbar_Edit", "Edit", "Toggle Edit Toolbar"},
        {"Toolbar_Edit", "Edit", "Edit Toolbar"},
        {"ToolbarMenu_Edit", "Edit", "Edit Toolbar Menu"},
        {"Edit_Something", "  Do &this  ", "Do this"},
        {"Edit_Nameless", "", "Edit_Nameless"},
    };
    for (const Case& c : cases) {
        QAction action(QString::fromLatin1(c.text));
        action.setObjectName(QString::fromLatin1(c.id));
        EXPECT_EQ(Shortcuts::commandDisplayName(&action), QString::fromLatin1(c.name)) << c.id;
    }
}

TEST(Shortcuts, SearchKeepsNamesAndIdsInAnyCase)
{
    ensureTestApplication("Zoza Zororo");
    Actions a;
    a.add("Bar_First", "First");
    a.add("Bar_Insert", "Insert Measure");
    a.add("File_Open", "Open...");
    Shortcuts dialog(a.byId, nullptr);
    EXPECT_EQ(dialog.table->item(0, 0)->text(), "Go to First Bar") << "sorted by name";
    // The mixed case checks that letter case is ignored. "Insert Measure" has no "bar" in its
    // name, so that row stays only through its id.
    dialog.search->setText("bAR");
    EXPECT_FALSE(dialog.table->isRowHidden(rowOf(dialog, "Bar_First")));
    EXPECT_FALSE(dialog.table->isRowHidden(rowOf(dialog, "Bar_Insert"))) << "found by its id";
    EXPECT_TRUE(dialog.table->isRowHidden(rowOf(dialog, "File_Open")));
    dialog.search->clear();
    EXPECT_FALSE(dialog.table->isRowHidden(rowOf(dialog, "File_Open")));
}

TEST(Shortcuts, ANewShortcutHeldByAnotherCommandIsRefused)
{
    ensureTestApplication("Zoza Zororo");
    Actions a;
    a.add("File_Open", "Open", "Ctrl+O", "Ctrl+O");
    a.add("File_Save", "Save", "Ctrl+S", "Ctrl+S");
    // Two commands that already shared a shortcut and were not edited pass.
    a.add("Edit_A", "Alpha", "F5");
    a.add("Edit_B", "Beta", "F5");
    Shortcuts dialog(a.byId, nullptr);
    // Alpha and Beta both hold F5, but neither was edited, so the clash they came with doesn't
    // block the dialog.
    ASSERT_TRUE(dialog.checkConflicts());
    // The pending map holds all four commands, not just those that were changed.
    EXPECT_EQ(dialog.pendingShortcuts.size(), 4);

    dialog.editor(rowOf(dialog, "File_Save"))->setKeySequence(QKeySequence("Ctrl+O"));
    // The refusal is read from isVisible, which would be false in any case if the dialog had never
    // been shown.
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "stays open";
    EXPECT_TRUE(dialog.errorLabel->text().startsWith("That shortcut is also assigned to Open Score"))
        << dialog.errorLabel->text().toStdString();

    // The clear button acts on the current row, so the row has to be chosen first.
    dialog.table->setCurrentCell(rowOf(dialog, "File_Open"), 0);
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "Clear selected shortcut")
            button->click();
    // Open has given up Ctrl+O in its editor, so Save may now take it. Conflicts are judged by the
    // edited values, not by the shortcuts that the actions still carry.
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.pendingShortcuts.value("File_Save"), QKeySequence("Ctrl+O"));
    EXPECT_TRUE(dialog.pendingShortcuts.value("File_Open").isEmpty());
    EXPECT_EQ(a.byId["File_Save"]->shortcut(), QKeySequence("Ctrl+S")) << "the owner applies, not the dialog";
}

TEST(Shortcuts, RestoreDefaultsChangesTheVisibleRowsOnly)
{
    ensureTestApplication("Zoza Zororo");
    Actions a;
    a.add("File_Open", "Open", "F2", "Ctrl+O");
    a.add("File_Save", "Save", "F3", "Ctrl+S");
    a.add("Bar_Next", "Next", "F4", "");
    Shortcuts dialog(a.byId, nullptr);
    int notified = 0;
    // Counts the notifications: two rows are restored by the click below, but they are reported as
    // one change.
    dialog.changed = [&notified] { ++notified; };
    // The filter hides Bar_Next, which must therefore keep F4 when the button is clicked.
    dialog.search->setText("file");
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "Restore defaults")
            button->click();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(dialog.editor(rowOf(dialog, "File_Open"))->keySequence(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(dialog.editor(rowOf(dialog, "File_Save"))->keySequence(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(dialog.editor(rowOf(dialog, "Bar_Next"))->keySequence(), QKeySequence("F4"));
    // With false the hidden rows are restored too. Bar_Next has an empty default, so its F4 is
    // removed.
    dialog.restoreDefaults(false);
    EXPECT_TRUE(dialog.editor(rowOf(dialog, "Bar_Next"))->keySequence().isEmpty());
}

TEST(Shortcuts, KeypadDigitsAreTheirOwnShortcuts)
{
    ensureTestApplication("Zoza Zororo");
    DistinctKeypadShortcutEdit edit(QKeySequence(), nullptr);
    // Both events are Ctrl+5 and differ only in the keypad modifier, which is the one thing the
    // edit must not lose.
    QKeyEvent keypad(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier | Qt::ControlModifier);
    QApplication::sendEvent(&edit, &keypad);
    // Copied now, because the next key press replaces the sequence in the edit. sendEvent delivers
    // at once, so no event loop is needed in between.
    const QKeySequence fromKeypad = edit.keySequence();
    QKeyEvent main(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier);
    QApplication::sendEvent(&edit, &main);
    EXPECT_NE(fromKeypad, edit.keySequence());
    // The combined value holds key and modifiers in one number, so this checks that the keypad bit
    // is stored. The next check makes sure that it is absent for the main key and that the second
    // press took the first place instead of being appended.
    EXPECT_EQ(fromKeypad[0].toCombined(), int(Qt::Key_5 | Qt::KeypadModifier | Qt::ControlModifier));
    EXPECT_EQ(edit.keySequence()[0].toCombined(), int(Qt::Key_5 | Qt::ControlModifier));
}

} // namespace
