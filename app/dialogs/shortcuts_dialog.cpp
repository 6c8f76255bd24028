// The keyboard shortcuts editor.

#include "shortcuts_dialog.h"

#include "dialog_kit.h"
#include "screen_fit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza::dialogs {

namespace {

// The table is built on the first call and shared afterwards. commandDisplayName() looks here
// before it tries its prefix rules, so an entry overrides them.
const QHash<QString, QString>& fixedNames()
{
    static const QHash<QString, QString> names = {
        {"File_New", "New Score"},
        {"File_Open", "Open Score"},
        {"File_Save", "Save Score"},
        {"File_SaveAs", "Save Score As"},
        {"Bar_First", "Go to First Bar"},
        {"Bar_Previous", "Previous Bar"},
        {"Bar_Next", "Next Bar"},
        {"Bar_Last", "Go to Last Bar"},
        {"Track_First", "Go to First Track"},
        {"Track_Previous", "Previous Track"},
        {"Track_Next", "Next Track"},
        {"Track_Last", "Go to Last Track"},
        {"Track_MoveUp", "Move Track Up"},
        {"Track_MoveDown", "Move Track Down"},
        {"Track_GoToP", "Previous Track (Selector)"},
        {"Track_GoToN", "Next Track (Selector)"},
        {"WahWah_Open", "Open Wah-Wah Pedal"},
        {"WahWah_Close", "Close Wah-Wah Pedal"},
        {"Transport_Play", "Play / Pause"},
        {"Transport_PlayFromStart", "Play from Beginning"},
        {"Transport_Stop", "Stop Playback"},
        {"Note_SoundDuration", "Note Sound Duration"},
        {"Rhythm_Rest", "Insert Rest"},
        {"Rhythm_Dotted", "Toggle Dotted Rhythm"},
        {"Beat_ChordDiagram", "Chord Diagram"},
        {"Beat_Text", "Beat Text"},
        {"Beat_MixTable", "Beat Mix Table"},
        {"View_ResetToolbars", "Reset Toolbar Positions"},
    };
    return names;
}

// The whole rest of `id` after `prefix` as a decimal number; -1 when it is not one.
int numberAfter(const QString& id, QLatin1String prefix)
{
    const QString rest = id.mid(prefix.size());
    // The digit test turns away signs and spaces that toInt() would accept, and the empty test is
    // needed because all_of() is true for an empty range. "Track_GoTo12" gives 12, "Track_GoToP"
    // gives -1, and so does a number too large for int.
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }))
        return -1;
    bool ok = false;
    const int n = rest.toInt(&ok, 10);
    return ok ? n : -1;
}

// The default is read from a property on the action. An action without that property yields an
// empty sequence, so restoring its default clears the row.
QKeySequence defaultShortcut(const QAction* action)
{
    return QKeySequence::fromString(action->property("DefaultShortcut").toString(), QKeySequence::PortableText);
}

} // namespace

DistinctKeypadShortcutEdit::DistinctKeypadShortcutEdit(const QKeySequence& sequence, QWidget* parent)
    : QKeySequenceEdit(sequence, parent)
{
    // One key combination per shortcut: a second combination typed while
    // the editor still records replaces the first.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& sequence) {
        // Setting the sequence emits the signal again, but the second pass sees a single
        // combination and stops. Typing Ctrl+K and then Ctrl+D leaves Ctrl+D.
        if (sequence.count() > 1)
            setKeySequence(QKeySequence(sequence[sequence.count() - 1]));
    });
}

DistinctKeypadShortcutEdit::~DistinctKeypadShortcutEdit() = default;

void DistinctKeypadShortcutEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Digits bypass the base class's recording. The key code and the masked modifiers are joined
    // into one combination, and setKeySequence() replaces whatever was there, so a digit never
    // extends an earlier combination.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int modifiers = int(event->modifiers()) & 0x3e000000;
        setKeySequence(QKeySequence(key | modifiers));
        event->accept();
        return;
    }
    QKeySequenceEdit::keyPressEvent(event);
}

// Turns an action's object name into the text of its row. Rules are tried from the most specific
// to the plain menu text, and an id that fits a prefix but not its number falls through to the
// later rules. The result is used for sorting, searching and conflict messages, so a change here
// affects all three.
QString Shortcuts::commandDisplayName(const QAction* action)
{
    const QString id = action->objectName();
    // text() returns a copy, so stripping the mnemonic marks leaves the action's own text as it
    // is.
    const QString text = action->text().remove(QLatin1Char('&')).trimmed();
    const auto found = fixedNames().constFind(id);
    if (found != fixedNames().constEnd())
        return *found;
    // 12 is the length of the prefix, so the rest of the id is the format name; the 14 in the
    // tuplet rule works the same way. Both must change along with their prefixes.
    if (id.startsWith(QLatin1String("File_Export_")))
        return QStringLiteral("Export Score as ") + id.mid(12);
    if (id.startsWith(QLatin1String("Track_GoTo"))) {
        const int n = numberAfter(id, QLatin1String("Track_GoTo"));
        if (n >= 0)
            return QStringLiteral("Go to Track %1").arg(n);
    }
    for (const QLatin1String hand : {QLatin1String("Fingering_Left"), QLatin1String("Fingering_Right")}) {
        if (!id.startsWith(hand))
            continue;
        // The number indexes fingers, hence the 0 to 4 check: "Fingering_Left2" becomes "Left-hand
        // Fingering: Middle".
        const int n = numberAfter(id, hand);
        static const char* const fingers[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
        if (n >= 0 && n <= 4)
            return QStringLiteral("%1-hand Fingering: %2")
                .arg(hand == QLatin1String("Fingering_Left") ? QStringLiteral("Left") : QStringLiteral("Right"),
                     QLatin1String(fingers[n]));
    }
    if (id.startsWith(QLatin1String("Rhythm_Tuplet_")))
        return QStringLiteral("Tuplet: ") + id.mid(14) + QStringLiteral(" notes");
    if (id.startsWith(QLatin1String("NoteEffect_TremoloPicking_")))
        return QStringLiteral("Tremolo Picking: ") + text;
    // The id excluded by name shares the prefix but is a command of its own and keeps its plain
    // text. The tempo rule below does the same for the bare prefix.
    if (id.startsWith(QLatin1String("Settings_Interface")) && id != QLatin1String("Settings_InterfaceSize"))
        return QStringLiteral("Toolbar Icon Size: ") + text;
    if (id.startsWith(QLatin1String("Tempo_Coefficient")) && id != QLatin1String("Tempo_Coefficient"))
        return QStringLiteral("Playback Speed: ") + text;
    if (id.startsWith(QLatin1String("View_Toolbar_")))
        return QStringLiteral("Toggle ") + text + QStringLiteral(" Toolbar");
    if (id.startsWith(QLatin1String("Toolbar_")))
        return text + QStringLiteral(" Toolbar");
    if (id.startsWith(QLatin1String("ToolbarMenu_")))
        return text + QStringLiteral(" Toolbar Menu");
    // An action without text still gets a recognizable row through its id.
    return text.isEmpty() ? id : text;
}

bool Shortcuts::localeAwareLess(const QAction* a, const QAction* b)
{
    // Compares the displayed names, not the ids, so the rows appear in the order the user reads
    // them.
    return QString::localeAwareCompare(commandDisplayName(a), commandDisplayName(b)) < 0;
}

Shortcuts::Shortcuts(const QHash<QString, QAction*>& actionsById, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShortcutsDialog"));
    setWindowTitle(QStringLiteral("Shortcuts Configuration"));
    resizeWithinScreen(this, {730, 530});

    // A hash returns its values in no particular order, so they are sorted before the table is
    // built. From here on row n of the table belongs to actions[n]; the other methods index both
    // with the same number, so neither may be reordered alone. The map must not hold null actions.
    actions = actionsById.values();
    std::sort(actions.begin(), actions.end(), &Shortcuts::localeAwareLess);

    auto* layout = new QVBoxLayout(this);
    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("ShortcutSearch"));
    search->setPlaceholderText(QStringLiteral("Find a command"));
    layout->addWidget(search);

    table = new QTableWidget(int(actions.size()), 2, this);
    table->setObjectName(QStringLiteral("ShortcutTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table->setColumnWidth(1, 245);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < actions.size(); ++row) {
        QAction* action = actions[row];
        auto* item = new QTableWidgetItem(commandDisplayName(action));
        // The id serves as the tooltip and also as a second text for filter() to search.
        item->setData(Qt::ToolTipRole, action->objectName());
        table->setItem(row, 0, item);
        // The editor starts with the action's current shortcut. Typing changes only the editor;
        // the action itself is not touched in this dialog.
        auto* edit = new DistinctKeypadShortcutEdit(action->shortcut(), table);
        edit->setObjectName(QStringLiteral("Shortcut_") + action->objectName());
        table->setCellWidget(row, 1, edit);
    }
    layout->addWidget(table);

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear selected shortcut"), this);
    auto* defaults = new QPushButton(QStringLiteral("Restore defaults"), this);
    buttons->addWidget(clear);
    buttons->addWidget(defaults);
    buttons->addStretch();
    layout->addLayout(buttons);

    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("ShortcutError"));
    errorLabel->setWordWrap(true);
    layout->addWidget(errorLabel);

    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
    connect(clear, &QPushButton::clicked, this, [this] {
        // Without a current row this is -1 and the button does nothing.
        const int row = table->currentRow();
        if (row >= 0)
            editor(row)->clear();
    });
    // Passing true limits the reset to the rows the search leaves visible, so a filtered list
    // restores only the commands it shows.
    connect(defaults, &QPushButton::clicked, this, [this] { restoreRows(true); });
    addOkCancelButtons(this, layout);
}

Shortcuts::~Shortcuts() = default;

DistinctKeypadShortcutEdit* Shortcuts::editor(int row) const
{
    // The cast holds because the constructor puts this editor type in column 1 of each row;
    // another widget there would break it.
    return static_cast<DistinctKeypadShortcutEdit*>(table->cellWidget(row, 1));
}

void Shortcuts::filter(const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        // Matches the name or the id, ignoring case: "goto" finds "Go to Track 3" through its id
        // "Track_GoTo3". Hidden rows keep their edits and still take part in checkConflicts().
        const bool shown = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive) ||
                           item->data(Qt::ToolTipRole).toString().contains(text, Qt::CaseInsensitive);
        table->setRowHidden(row, !shown);
    }
}

void Shortcuts::restoreRows(bool visibleOnly)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (visibleOnly && table->isRowHidden(row))
            continue;
        DistinctKeypadShortcutEdit* edit = editor(row);
        // Blocking the editors' signals keeps the reset from being reported row by row; changed()
        // is called once after the loop instead.
        const QSignalBlocker blocker(edit);
        edit->setKeySequence(defaultShortcut(actions[row]));
    }
    // The message may name an assignment that the reset has just removed.
    errorLabel->clear();
    if (changed)
        changed();
}

void Shortcuts::restoreDefaults(bool visibleOnly)
{
    restoreRows(visibleOnly);
}

// Checks the rows and collects each command's sequence in pendingShortcuts, including empty and
// unchanged ones. It stops at the first conflict, leaving only the rows before it collected, so
// the map is complete only when this returns true.
bool Shortcuts::checkConflicts()
{
    pendingShortcuts.clear();
    errorLabel->clear();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QKeySequence sequence = editor(row)->keySequence();
        // Only a new, non-empty assignment is tested. A clash that existed before and was left
        // alone on both sides does not keep the user from pressing OK.
        if (!sequence.isEmpty() && sequence != actions[row]->shortcut()) {
            const auto refuse = [this](const QString& text) {
                errorLabel->setText(text);
                return false;
            };
            // The comparison is with the other editors, not with the actions' current shortcuts,
            // so two commands can swap keys in one go. If one row changes to Ctrl+K while another
            // still shows Ctrl+K, the changed row is refused.
            for (int other = 0; other < table->rowCount(); ++other)
                if (other != row && editor(other)->keySequence() == sequence)
                    return refuse(QStringLiteral("That shortcut is also assigned to ") +
                                  table->item(other, 0)->text() +
                                  QStringLiteral(". Clear or change one assignment."));
            // Reserved keys belong to no row, so they need their own pass; the stored reason
            // becomes the start of the message.
            for (const auto& [reason, key] : std::as_const(reservedKeys))
                if (key == sequence)
                    return refuse(reason + QStringLiteral(". Choose another shortcut for this command."));
        }
        pendingShortcuts.insert(actions[row]->objectName(), sequence);
    }
    return true;
}

void Shortcuts::accept()
{
    // On a conflict the dialog stays open with the reason in errorLabel, and the user's edits
    // remain in the table.
    if (checkConflicts())
        QDialog::accept();
}

} // namespace zoza::dialogs
