// The preferences dialog's frame: category list and page stack, the search,
// restoring defaults, live apply, OK and Cancel. The pages are built in
// preference_pages.cpp.

#include "preferences_dialog.h"

#include "files.h"
#include "score_information_defaults.h"
#include "screen_fit.h"
#include "settings_file.h"

#include "shortcuts_dialog.h"
#include "theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// "CheckUpdatesOnStartup" reads "Check Updates On Startup", "Midi_Device" "Midi Device".
QString objectNameWords(const QString& name)
{
    // A space goes in only where a lower-case letter or digit meets a capital, so a run of
    // capitals stays whole: "MIDIOutput" is left unsplit while "Port1Delay" becomes "Port1 Delay".
    static const QRegularExpression boundary(QStringLiteral("([a-z0-9])([A-Z])"));
    QString words = name;
    words.replace(boundary, QStringLiteral("\\1 \\2"));
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    return words;
}

QString layoutSearchText(const QLayout* layout);

// Everything the search can match in a widget: its split object name, its tooltip, the visible
// text of the three handled kinds, then the same for whatever its layout holds. Children that sit
// outside the layout add nothing, and a combo box's entries are not searched.
QString widgetSearchText(const QWidget* widget)
{
    QString text = objectNameWords(widget->objectName()) + QLatin1Char(' ') + widget->toolTip();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text += QLatin1Char(' ') + label->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        text += QLatin1Char(' ') + group->title();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += QLatin1Char(' ') + button->text();
    if (widget->layout())
        text += QLatin1Char(' ') + layoutSearchText(widget->layout());
    // Ampersands mark keyboard mnemonics in labels and buttons. Left in, "Z&oom" would not be
    // found by typing "zoom".
    return text.remove(QLatin1Char('&'));
}

// Null is accepted because an empty grid cell or an absent form role comes back as a null item.
// Spacers also give an empty text.
QString itemSearchText(QLayoutItem* item)
{
    if (!item)
        return {};
    if (item->widget())
        return widgetSearchText(item->widget());
    if (item->layout())
        return layoutSearchText(item->layout());
    return {};
}

QString layoutSearchText(const QLayout* layout)
{
    QString text;
    for (int i = 0; i < layout->count(); ++i)
        text += QLatin1Char(' ') + itemSearchText(layout->itemAt(i));
    return text;
}

// Words may appear in any order and inside longer words, but none may be missing. An empty list
// matches everything, which is how clearing the search box brings all the settings back.
bool matches(const QString& text, const QStringList& words)
{
    for (const QString& word : words)
        if (!text.contains(word, Qt::CaseInsensitive))
            return false;
    return true;
}

void setLayoutItemVisible(QLayout* layout, bool shown);

// A nested layout has no visibility of its own, so hiding it means walking down to the widgets it
// holds. Null items are skipped for the same reason as in itemSearchText.
void setItemShown(QLayoutItem* item, bool shown)
{
    if (!item)
        return;
    if (item->widget())
        item->widget()->setVisible(shown);
    else if (item->layout())
        setLayoutItemVisible(item->layout(), shown);
}

void setLayoutItemVisible(QLayout* layout, bool shown)
{
    for (int i = 0; i < layout->count(); ++i)
        setItemShown(layout->itemAt(i), shown);
}

// Shows what matches and hides the rest, recursing through nested containers, and returns whether
// anything stayed so that the caller can hide an empty container. The context carries the category
// and the enclosing group titles: in a category titled "Fonts", a row that says only "Bold" is
// still found by "fonts bold".
bool filterLayout(QLayout* layout, const QString& context, const QStringList& words)
{
    bool any = false;
    const QString blank = QStringLiteral(" ");
    // A form row is matched as one text and shown or hidden as one, so a label never remains
    // without its field. Roles the row does not fill are null, which the helpers tolerate.
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* spanning = form->itemAt(row, QFormLayout::SpanningRole);
            const bool hit = matches(context + blank + itemSearchText(label) + blank + itemSearchText(field) +
                                         blank + itemSearchText(spanning),
                                     words);
            setItemShown(label, hit);
            setItemShown(field, hit);
            setItemShown(spanning, hit);
            any = any || hit;
        }
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // A grid counts as a table with column headings when it has more than one row and each
        // filled cell of row 0 is a label. Empty cells are allowed there; any other widget or a
        // nested layout makes it a plain grid.
        bool header = grid->rowCount() > 1;
        for (int column = 0; column < grid->columnCount() && header; ++column) {
            QLayoutItem* item = grid->itemAtPosition(0, column);
            if (item && !qobject_cast<QLabel*>(item->widget()))
                header = false;
        }
        if (header) {
            // Index 0 of both lists stays unused: row 0 and column 0 hold the headings, which are
            // decided only after the cells have been tested.
            QList<bool> columnHit(grid->columnCount(), false);
            QList<bool> rowHit(grid->rowCount(), false);
            for (int row = 1; row < grid->rowCount(); ++row) {
                for (int column = 1; column < grid->columnCount(); ++column) {
                    QLayoutItem* cell = grid->itemAtPosition(row, column);
                    if (!cell)
                        continue;
                    // A cell is searched together with its row and column headings. A spin box in
                    // a row headed "Port 2" under "Delay" therefore matches "port delay", though
                    // its own text may contain neither word.
                    const bool hit = matches(context + blank + itemSearchText(grid->itemAtPosition(row, 0)) +
                                                 blank + itemSearchText(grid->itemAtPosition(0, column)) +
                                                 blank + itemSearchText(cell),
                                             words);
                    setItemShown(cell, hit);
                    if (hit) {
                        columnHit[column] = rowHit[row] = true;
                        any = true;
                    }
                }
            }
            // Headings follow their cells: a column or row heading stays only if some cell
            // belonging to it matched, and the corner cell stays if the table has any match at
            // all.
            for (int column = 1; column < grid->columnCount(); ++column)
                setItemShown(grid->itemAtPosition(0, column), columnHit[column]);
            setItemShown(grid->itemAtPosition(0, 0), any);
            for (int row = 1; row < grid->rowCount(); ++row)
                setItemShown(grid->itemAtPosition(row, 0), rowHit[row]);
        } else {
            // Without column headings a row is the unit, as in a form: one hit anywhere in it
            // keeps all of its cells.
            for (int row = 0; row < grid->rowCount(); ++row) {
                QString text = context;
                for (int column = 0; column < grid->columnCount(); ++column)
                    text += blank + itemSearchText(grid->itemAtPosition(row, column));
                const bool hit = matches(text, words);
                for (int column = 0; column < grid->columnCount(); ++column)
                    setItemShown(grid->itemAtPosition(row, column), hit);
                any = any || hit;
            }
        }
    } else if (qobject_cast<QHBoxLayout*>(layout)) {
        // A horizontal row is taken whole, so a caption and the controls beside it appear or
        // vanish together.
        any = matches(context + blank + layoutSearchText(layout), words);
        setLayoutItemVisible(layout, any);
    } else {
        // Other layouts, such as a page's vertical one, are filtered item by item, each container
        // being searched on its own.
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* widget = item->widget()) {
                bool hit = false;
                // The group title joins the context passed down, so searching for the title keeps
                // everything inside the group.
                if (auto* group = qobject_cast<QGroupBox*>(widget); group && group->layout())
                    hit = filterLayout(group->layout(), context + blank + group->title(), words);
                else if (widget->layout())
                    hit = filterLayout(widget->layout(),
                                       context + blank + objectNameWords(widget->objectName()), words);
                else
                    hit = matches(context + blank + widgetSearchText(widget), words);
                // A container without a match is hidden as well, otherwise an empty group frame
                // would remain on the page.
                widget->setVisible(hit);
                any = any || hit;
            } else if (QLayout* nested = item->layout()) {
                // The recursive call must stay on the left of the "or": after an earlier hit,
                // short-circuiting would skip it and leave the nested layout showing the result of
                // the previous search.
                any = filterLayout(nested, context, words) || any;
            }
        }
    }
    layout->invalidate();
    return any;
}

} // namespace

// The order matters here: the tree and the stack must exist before the page builders run, the
// builders before setValues, and the change signals are connected last.
PreferencesDialog::PreferencesDialog(const Preferences& preferences, const QString& settingsFile,
                                     const QList<QString>& midiOutputDevices, const QString& assetsFolder,
                                     QWidget* parent)
    : QDialog(parent), initialPreferences(preferences), settingsFile(settingsFile),
      outputDeviceNames(midiOutputDevices), patchLibrary(assetsFolder, settingsFile),
      editedPreferences(preferences)
{
    // Patch file names already in the "gpp" folder beside the settings file, recorded before any
    // page exists. For /home/u/app/settings.ini that is /home/u/app/gpp; a missing folder gives an
    // empty set.
    const QDir userPatches(QFileInfo(settingsFile).absolutePath() + QStringLiteral("/gpp"));
    for (const QString& name : userPatches.entryList({QStringLiteral("*.gpp")}, QDir::Files))
        existingPatchFiles.insert(name);

    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("PreferencesDialog"));
    resizeWithinScreen(this, {900, 650});
    setMinimumSize(650, 400);

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    categoryTree = new QTreeWidget(splitter);
    categoryTree->setObjectName(QStringLiteral("PreferencesCategories"));
    categoryTree->setHeaderHidden(true);
    categoryTree->setMinimumWidth(150);
    categoryTree->setUniformRowHeights(true);
    categoryTree->setRootIsDecorated(false);
    categoryTree->setIndentation(14);
    categoryTree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(8, 0, 0, 0);
    categoryTitle = new QLabel(right);
    categoryTitle->setObjectName(QStringLiteral("PreferencesCategoryTitle"));
    QFont titleFont = categoryTitle->font();
    titleFont.setWeight(QFont::Bold);
    categoryTitle->setFont(titleFont);
    rightLayout->addWidget(categoryTitle);
    pageStack = new QStackedWidget(right);
    pageStack->setObjectName(QStringLiteral("PreferencesPages"));
    rightLayout->addWidget(pageStack, 1);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({205, 675});

    noMatchPage = new QWidget(pageStack);
    auto* noMatchLayout = new QVBoxLayout(noMatchPage);
    noMatchLayout->addWidget(new QLabel(QStringLiteral("No matching settings"), noMatchPage), 0,
                             Qt::AlignCenter);
    // Added before the category pages, this page takes index 0 of the stack and the categories
    // start at 1.
    pageStack->addWidget(noMatchPage);

    // Connected before the first category is made current below, so that this selection also
    // brings up its page and title.
    connect(categoryTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { selectPage(current); });

    buildGeneralPages();
    buildFontsPage();
    buildPlaybackPages();
    buildPianoRollPages();

    categoryTree->expandAll();
    // Needs at least one page from the builders, since first() must not be called on an empty
    // list.
    categoryTree->setCurrentItem(pages.first().item);

    auto* bottom = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("PreferencesSearch"));
    searchEdit->setPlaceholderText(QStringLiteral("Filter settings"));
    searchEdit->setClearButtonEnabled(true);
    searchEdit->setMaximumWidth(230);
    auto* find = new QPushButton(QStringLiteral("Find"), this);
    find->setObjectName(QStringLiteral("FindSetting"));
    // Push buttons in a dialog are auto-default, so pressing Enter could trigger them. Turning
    // that off here and on the Default button keeps Enter for the dialog's own buttons.
    find->setAutoDefault(false);
    matchLabel = new QLabel(this);
    matchLabel->setObjectName(QStringLiteral("PreferencesMatches"));
    auto* defaults = new QPushButton(QStringLiteral("Default"), this);
    defaults->setObjectName(QStringLiteral("RestoreDefaults"));
    defaults->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The icon path is joined without a separator, so assetsFolder has to end in a slash:
    // "/opt/app/" gives "/opt/app/icons/OK.png".
    buttons->button(QDialogButtonBox::Ok)
        ->setIcon(zoza::theme::themedIcon(assetsFolder + QStringLiteral("icons/OK.png")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setIcon(zoza::theme::themedIcon(assetsFolder + QStringLiteral("icons/Cancel.png")));
    bottom->addWidget(searchEdit);
    bottom->addWidget(find);
    bottom->addWidget(matchLabel);
    bottom->addStretch();
    bottom->addWidget(defaults);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    searchEdit->installEventFilter(this);
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        searchEdit->setFocus(Qt::OtherFocusReason);
        searchEdit->selectAll();
    });
    // The filter runs on each edit of the text; the Find button and Enter merely run it again.
    connect(searchEdit, &QLineEdit::textChanged, this, [this] { findSetting(); });
    connect(find, &QPushButton::clicked, this, [this] { findSetting(); });

    changed = [this] { liveApply(); };
    // The button resets just the settings currently visible, not those on other pages or filtered
    // out by the search.
    connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(false); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { saveAndAccept(); });

    setValues(preferences, false);
    for (QAbstractButton* button : scrollModeGroup->buttons())
        button->setEnabled(preferences.followPlayback);

    // Made after the values are in, so loading them notifies nothing.
    const auto notify = [this] {
        if (changed)
            changed();
    };
    // These sweeps reach only widgets that exist by now; a page added afterwards has to connect
    // its own, as addShortcuts does. Buttons that cannot be checked are left out because they hold
    // no value.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, notify);
    for (QComboBox* combo : findChildren<QComboBox*>())
        connect(combo, &QComboBox::currentIndexChanged, this, notify);
    // The delay boxes are deliberately left out, so changing one starts no live apply from here.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        if (std::find(delays.begin(), delays.end(), spin) == delays.end())
            connect(spin, &QSpinBox::valueChanged, this, notify);
    for (QKeySequenceEdit* edit : findChildren<QKeySequenceEdit*>())
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this, notify);
    // Slots run in the order they were connected, so a click handler attached while the pages were
    // built has finished before this notification goes out.
    for (ColorButton* color : {&paperColor, &textColor, &staffColor})
        connect(color->button, &QPushButton::clicked, this, notify);
}

PreferencesDialog::~PreferencesDialog() = default;

QTreeWidgetItem* PreferencesDialog::addPage(const QString& title, QWidget* page, QTreeWidgetItem* parent,
                                            bool scrollable)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(categoryTree);
    item->setText(0, title);
    QScrollArea* scroll = nullptr;
    QWidget* stacked = page;
    if (scrollable) {
        scroll = new QScrollArea(pageStack);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        stacked = scroll;
    }
    const int index = pageStack->addWidget(stacked);
    // The stack index is stored in the item and read back by selectPage. It stays right only while
    // pages are appended at the end and none is removed.
    item->setData(0, Qt::UserRole, index);
    // Both widgets are kept because they differ for a scrollable page: the search filters the
    // layout of the inner page, while the stack holds the scroll area around it.
    pages.append(PageEntry{item, page, stacked, scroll});
    // A new page counts as visible until the next search, otherwise selectPage would refuse to
    // show it.
    visibleItems.insert(item);
    if (parent)
        parent->setExpanded(true);
    return item;
}

std::pair<QTreeWidgetItem*, QVBoxLayout*> PreferencesDialog::addPreferencesPage(const QString& title)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);
    // The layout is already installed when addPage hands the page to a scroll area, which needs it
    // in place by then. Callers fill the returned layout afterwards.
    return {addPage(title, page, nullptr, true), layout};
}

// The box is created without a parent and gets one through the layout. Its object name is
// searchable text, so renaming it changes which words find the setting.
QCheckBox* PreferencesDialog::makeCheckBox(const QString& text, const char* objectName, QVBoxLayout* layout)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(objectName));
    layout->addWidget(box);
    return box;
}

void PreferencesDialog::addShortcuts(const QHash<QString, QAction*>& actions)
{
    shortcuts = new zoza::dialogs::Shortcuts(actions, this);
    // The editor is a dialog by itself; plain widget flags make it an embedded child instead of a
    // separate window.
    shortcuts->setWindowFlags(Qt::Widget);
    // Its own button box goes, because OK and Cancel of this dialog take over. Only direct
    // children are looked at, and the loop runs over a list of its own, so deleting does not
    // disturb it.
    for (QDialogButtonBox* box :
         shortcuts->findChildren<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly))
        delete box;
    addPage(QStringLiteral("Shortcuts"), shortcuts, nullptr, false);
    shortcuts->changed = [this] {
        if (changed)
            changed();
    };
    for (QKeySequenceEdit* edit : shortcuts->findChildren<QKeySequenceEdit*>())
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this, [this] {
            if (changed)
                changed();
        });
}

bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed here; passed on, it would reach the dialog and press its default
        // button, closing the dialog in the middle of a search.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findSetting();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PreferencesDialog::findSetting()
{
    const QStringList words = searchEdit->text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Two sets are built: visibleItems has the pages with a match, shown adds their ancestors. A
    // parent may thus stay in the tree merely to hold a matching child.
    visibleItems.clear();
    QSet<QTreeWidgetItem*> shown;
    for (const PageEntry& entry : pages) {
        // The category text is the whole path, so a page "Colors" under "Score" is searched as
        // "Score Colors" and either word finds it.
        QString category = entry.item->text(0);
        for (QTreeWidgetItem* up = entry.item->parent(); up; up = up->parent())
            category = up->text(0) + QLatin1Char(' ') + category;
        bool hit = false;
        // Only pages in a scroll area are filtered setting by setting. Any other page is matched
        // as a whole, by its title and a few fixed words, and its contents are left alone.
        if (entry.scrollArea)
            hit = filterLayout(entry.page->layout(), category, words);
        else
            hit = matches(category + QStringLiteral(" Keyboard shortcuts commands"), words);
        // The test for no words keeps a page listed even if its layout is empty, for which
        // filterLayout returns false.
        if (hit || words.isEmpty()) {
            visibleItems.insert(entry.item);
            for (QTreeWidgetItem* up = entry.item; up; up = up->parent())
                shown.insert(up);
        }
    }
    QTreeWidgetItem* current = categoryTree->currentItem();
    if (!visibleItems.contains(current))
        current = nullptr;
    {
        // Hiding items and changing the current one would emit currentItemChanged while the tree
        // is half updated. With signals blocked, selectPage has to be called by hand afterwards.
        const QSignalBlocker blocker(categoryTree);
        for (const PageEntry& entry : pages)
            entry.item->setHidden(!shown.contains(entry.item));
        // The user's page is kept while it still matches; otherwise the first match in the order
        // of registration is taken, or none.
        if (!current) {
            for (const PageEntry& entry : pages) {
                if (visibleItems.contains(entry.item)) {
                    current = entry.item;
                    break;
                }
            }
        }
        if (!words.isEmpty())
            for (QTreeWidgetItem* item : shown)
                item->setExpanded(true);
        categoryTree->setCurrentItem(current);
    }
    selectPage(current);
    if (current)
        categoryTree->scrollToItem(current);
    // The count is of matching pages, not of single settings: hits on two pages read "2
    // categories" however many rows matched.
    if (words.isEmpty())
        matchLabel->clear();
    else if (!visibleItems.isEmpty())
        matchLabel->setText(QStringLiteral("%1 categories").arg(visibleItems.size()));
    else
        matchLabel->setText(QStringLiteral("No matches"));
}

void PreferencesDialog::selectPage(QTreeWidgetItem* item)
{
    if (!item) {
        pageStack->setCurrentWidget(noMatchPage);
        categoryTitle->setText(QStringLiteral("Settings"));
        return;
    }
    if (visibleItems.contains(item)) {
        pageStack->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
        categoryTitle->setText(
            item->parent() ? item->parent()->text(0) + QStringLiteral(" / ") + item->text(0) : item->text(0));
        return;
    }
    // Reached when the user picks a parent that has no match itself: the selection moves to its
    // first matching descendant. Setting that item emits currentItemChanged, which calls this
    // method again and shows the page.
    for (const PageEntry& entry : pages) {
        if (!visibleItems.contains(entry.item))
            continue;
        for (QTreeWidgetItem* up = entry.item->parent(); up; up = up->parent()) {
            if (up == item) {
                categoryTree->setCurrentItem(entry.item);
                return;
            }
        }
    }
}

bool PreferencesDialog::writes(const QWidget* widget) const
{
    // Relative visibility works even before the dialog is on screen. The stack hides the pages
    // that are not current, so a limited write touches just the current page, minus what the
    // search has hidden.
    return !limitToVisible || widget->isVisibleTo(this);
}

void PreferencesDialog::restoreDefaults(bool all)
{
    const bool wasUpdating = updating;
    // Each widget reset below would otherwise trigger its own live apply. The flag holds these
    // back, and a single notification follows once everything is in place; the old value is put
    // back so that a nested call stays quiet.
    updating = true;
    setValues(Preferences(), !all);
    if (shortcuts && (all || shortcuts->isVisibleTo(this)))
        shortcuts->restoreDefaults(!all);
    if (scoreInformationDefaults && (all || scoreInformationDefaults->isVisibleTo(this)))
        scoreInformationDefaults->resetFields(!all);
    updating = wasUpdating;
    if (changed)
        changed();
}

bool PreferencesDialog::valuesComplete() const
{
    // checkedId() is -1 while a group has no checked button, and then there is no choice to
    // collect.
    for (const QButtonGroup* group :
         {appearanceGroup, iconSizeGroup, timelineGroup, notationGroup, scrollModeGroup})
        if (group->checkedId() < 0)
            return false;
    return transpositionGroup->checkedId() >= 0;
}

void PreferencesDialog::liveApply()
{
    // Each early return leaves the last applied state standing: nothing is collected and the owner
    // is not called until a later change passes all the checks.
    if (updating || !valuesComplete())
        return;
    if (shortcuts && !shortcuts->checkConflicts())
        return;
    // The "@import" entry is a command rather than a patch, so nothing is applied while a list
    // still stands on it.
    for (const QComboBox* list : patchLists)
        if (list->currentData().toString() == QLatin1String("@import"))
            return;
    collectValues();
    // Set before the callback runs, so that Cancel knows there is something to revert.
    modified = true;
    if (onApply)
        onApply();
}

bool PreferencesDialog::saveAndAccept()
{
    if (shortcuts && !shortcuts->checkConflicts())
        return false;
    // These defaults are written first, in a step of their own; if that fails, the method stops
    // before writing any preference or shortcut.
    if (scoreInformationDefaults) {
        if (const zoza::FileWriteResult saved = scoreInformationDefaults->saveDefaults(settingsFile);
            !saved) {
            QMessageBox::warning(this, QStringLiteral("Preferences"),
                                 QStringLiteral("Could not save default score information: ") + saved.reason);
            return false;
        }
    }
    collectValues();
    // Only what the pages changed is written: the settings no page edits
    // (the last file after a load or save) are the window's to write, and
    // any other key may have been changed by another window meanwhile.
    Preferences confirmed = editedPreferences;
    confirmed.keepWindowFields(initialPreferences);
    const QList<std::pair<QString, QVariant>> changes = confirmed.changesFrom(initialPreferences);
    // The record and the changed shortcuts are one write: both or neither.
    const zoza::FileWriteResult saved = writeSettings(
        settingsFile,
        [&](IniSettings& settings) {
            Preferences::writeChanges(settings, changes);
            // Shortcuts are stored in portable form, such as "Ctrl+S", which reads back the same
            // on another platform or in another language.
            if (shortcuts)
                for (auto it = shortcuts->pendingShortcuts.cbegin(); it != shortcuts->pendingShortcuts.cend();
                     ++it)
                    settings.setValue(QStringLiteral("Shortcuts/") + it.key(),
                                      it.value().toString(QKeySequence::PortableText));
        },
        SettingsFailureNotice::CallerTells);
    if (!saved) {
        // Both values are filled in by one arg call, so a path that happens to contain "%2" is not
        // itself substituted.
        QMessageBox::warning(this, QStringLiteral("Preferences"),
                             QStringLiteral("Could not save preferences to %1: %2")
                                 .arg(QDir::toNativeSeparators(settingsFile), saved.reason));
        return false;
    }
    // Filled only after the write succeeded and before accept(), so whoever reacts to the dialog
    // closing finds the list ready.
    savedChanges = changes;
    accept();
    return true;
}

// Escape and the window's close button end up here too, not just Cancel.
void PreferencesDialog::reject()
{
    // The imported files are checked separately because an import can leave a file behind without
    // anything having been applied. After OK they stay, as saveAndAccept does not touch them.
    if (modified || !importedPatchFiles.isEmpty()) {
        // Removed in their folder as it is found, a link there as the link.
        for (const QString& path : std::as_const(importedPatchFiles))
            if (const zoza::FilePlace place(path, zoza::FilePlace::Name::ProgramMade); place.isOpen())
                zoza::platform::removeIn(place.folder(), place.name().constData());
        if (modified && onRevert)
            onRevert();
    }
    QDialog::reject();
}
