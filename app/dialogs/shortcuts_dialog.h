#pragma once

// The keyboard shortcuts editor: every command of the window with a
// readable name, one key-sequence editor each, a search field, "Clear
// selected shortcut", "Restore defaults" and a conflict check that refuses
// two commands with the same new shortcut. Used as a dialog of its own and
// embedded as the "Shortcuts" page of the preferences.
//
// It never changes an action or the settings itself: after an accepted run
// (or a passing checkConflicts of the embedded page) pendingShortcuts holds
// one entry per action, and the owner applies it and stores each sequence as
// "Shortcuts/" + action id in portable text.
//
// Each action carries its id as object name, its menu text, its shortcut in
// force and the property "DefaultShortcut" (portable text, may be empty).

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace zoza::dialogs {

// A key-sequence editor that keeps the keypad digits apart from the digits
// of the main keyboard, so both can carry different shortcuts.
class DistinctKeypadShortcutEdit : public QKeySequenceEdit
{
public:
    DistinctKeypadShortcutEdit(const QKeySequence& sequence, QWidget* parent);
    ~DistinctKeypadShortcutEdit() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class Shortcuts : public QDialog
{
public:
    Shortcuts(const QHash<QString, QAction*>& actions, QWidget* parent);
    ~Shortcuts() override;

    // Validates the editors and fills pendingShortcuts; false (with the
    // message in the error label) when a changed shortcut is also held by
    // another command.
    bool checkConflicts();
    void accept() override;
    // Puts the default shortcuts back into the visible rows, or all rows.
    void restoreDefaults(bool visibleOnly);

    // The readable name of a command ("Bar_First" is "Go to First Bar").
    static QString commandDisplayName(const QAction* action);
    static bool localeAwareLess(const QAction* a, const QAction* b);

    // The editor of a row.
    DistinctKeypadShortcutEdit* editor(int row) const;

    QList<QAction*> actions; // row order
    QTableWidget* table = nullptr;
    QLabel* errorLabel = nullptr;
    QLineEdit* search = nullptr;
    QHash<QString, QKeySequence> pendingShortcuts;
    std::function<void()> changed;
    // Keys the window keeps for work of its own that is not a command in
    // the table (deleting the selection on Delete and Backspace), each with
    // the sentence that says so ("Delete and Backspace belong to deleting
    // the selection"). A changed shortcut equal to one is refused like a
    // clash with another command: the toolkit would otherwise run neither of
    // the two on that key. The work is no command the user could change, so
    // the refusal gives that sentence and asks for another key.
    QList<std::pair<QString, QKeySequence>> reservedKeys;

private:
    void filter(const QString& text);
    void restoreRows(bool visibleOnly);
};

} // namespace zoza::dialogs
