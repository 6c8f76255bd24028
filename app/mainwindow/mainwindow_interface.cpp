// The menu bar, the toolbars and the widgets inside them, built once from
// the interface description file "ui.json" of the assets folder.

#include "mainwindow.h"

#include "action_states.h"
#include "document_controller.h"
#include "editing_commands.h"
#include "preferences_controller.h"
#include "transport.h"
#include "view_modes.h"

#include "midi.h"
#include "score_area_widgets.h"
#include "settings_paths.h"
#include "theme.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include "compiled_score.h"

#include <cmath>
#include <fstream>

namespace {

std::string valueId(const zoza::Json& item, std::string fallback)
{
    return item.value("id", fallback);
}

// Reads the bytes as UTF-8, the encoding of the JSON strings.
QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

// A missing key, null and an empty list all count as having no children. The key is tested first
// because the const lookup after it must not be made for an absent key.
bool hasChildren(const zoza::Json& item)
{
    if (!item.contains("children"))
        return false;
    const zoza::Json& children = item["children"];
    return !children.is_null() && !children.empty();
}

// The checkable action that a special toolbar button shows and triggers.
QAction* makeToggle(QToolButton* button, const QIcon& icon, const QString& text, const char* name)
{
    auto* toggle = new QAction(icon, text, button);
    toggle->setObjectName(QLatin1String(name));
    toggle->setCheckable(true);
    // As the default action, the toggle supplies the button's icon, text, tool tip and checked
    // state, replacing what was set on the button before. Later changes to the toggle show on the
    // button by themselves.
    button->setDefaultAction(toggle);
    return toggle;
}

void removeTrailingSeparators(QWidget* widget)
{
    // Items that are skipped while building can leave a separator at the end. The emptiness test
    // must come first, since last() may not be called on an empty list.
    while (!widget->actions().isEmpty() && widget->actions().last()->isSeparator())
        widget->removeAction(widget->actions().last());
}

// A separator unless the widget has no actions yet or ends with one.
void addSeparatorOnce(QWidget* widget, const std::function<void()>& add)
{
    // The separator is added through a callback because QMenu and QToolBar each have their own
    // addSeparator and QWidget has none. Together with removeTrailingSeparators this avoids
    // leading, doubled and trailing separators.
    const QList<QAction*> existing = widget->actions();
    if (!existing.isEmpty() && !existing.last()->isSeparator())
        add();
}

// One keyboard command for moving or selecting. The key is in Qt's portable text form, which does
// not depend on the platform or the language.
struct NavigationCommand {
    const char* id;
    const char* label;
    const char* key;
};

// Fallback definitions: an id that the interface description has already turned into an action is
// skipped in step 5.
constexpr NavigationCommand navigationCommands[] = {
    {"Navigate_BarStart", "Start of Bar", "Home"},
    {"Navigate_BarEnd", "End of Bar", "End"},
    {"Navigate_FileStart", "Start of File", "Ctrl+Home"},
    {"Navigate_FileEnd", "End of File", "Ctrl+End"},
    {"Navigate_SelectBarStart", "Select to Start of Bar", "Shift+Home"},
    {"Navigate_SelectBarEnd", "Select to End of Bar", "Shift+End"},
    {"Navigate_SelectFileStart", "Select to Start of File", "Ctrl+Shift+Home"},
    {"Navigate_SelectFileEnd", "Select to End of File", "Ctrl+Shift+End"},
};

// The toolbar toggles and their toolbars.
constexpr std::pair<const char*, const char*> toolbarToggles[] = {
    {"Standard", "Standard"},
    {"View", "View"},
    {"Trackselector", "TrackSelector"},
    {"Bar", "Bar"},
    {"Markers", "Markers"},
    {"Play", "Play"},
    {"Transposition", "Transposition"},
    {"BeatDuration", "BeatDuration"},
    {"Dynamic", "Dynamic"},
    {"Effects", "Effects"},
    {"Note", "Note"},
};

// Pairs of selector and declarations. Order matters where two rules are equally specific, as the
// later one wins: a checked button under the mouse shows the checked colours, not the hover ones.
// The popupMode values are those of Qt's enum, 1 for a button with a separate arrow part and 2 for
// one that opens its menu at once, which needs room for the arrow on its right.
constexpr std::pair<const char*, const char*> baseStyleRules[] = {
    {"QMenuBar", "background: palette(window); color: palette(window-text);"},
    {"QMenuBar::item", "background: transparent; padding: 3px 7px;"},
    {"QMenuBar::item:selected", "background: palette(highlight); color: palette(highlighted-text);"},
    {"QMenuBar::item:pressed", "background: palette(highlight); color: palette(highlighted-text);"},
    {"QToolBar", "background: palette(window); color: palette(window-text); spacing: 1px; padding: 0px 2px; "
                 "border: 0px;"},
    {"QToolButton", "padding: 2px 3px; border: 1px solid transparent; border-radius: 3px;"},
    {"QToolButton[popupMode=\"2\"]", "padding-left: 2px; padding-right: 14px;"},
    {"QToolButton[popupMode=\"1\"]", "padding-left: 2px; padding-right: 0px;"},
    {"QToolButton::menu-button", "subcontrol-origin: border; subcontrol-position: center right; width: 14px; "
                                 "border: none; background: palette(window); border-top-right-radius: 3px; "
                                 "border-bottom-right-radius: 3px;"},
    {"QToolButton::menu-arrow", "width: 8px; height: 6px;"},
    {"QToolButton#KeyboardDisplayMode", "padding-top: 0px; padding-bottom: 0px;"},
    {"QToolButton::menu-indicator",
     "subcontrol-origin: padding; subcontrol-position: center right; right: 3px; "
     "width: 7px; height: 5px;"},
    {"QToolButton:hover", "background: rgba(75,140,205,45); border-color: rgba(75,140,205,120);"},
    {"QToolButton:checked", "background: rgba(75,140,205,65); border-color: rgba(75,140,205,160);"},
    {"QComboBox", "background: palette(button); color: palette(button-text);"},
    {"QComboBox QAbstractItemView",
     "background: palette(base); color: palette(text); selection-background-color: "
     "palette(highlight); selection-color: palette(highlighted-text);"},
    {"QMenu",
     "background: palette(base); color: palette(text); border: 1px solid palette(mid); padding: 4px;"},
    {"QMenu::item:disabled", "color: palette(mid);"},
    {"QMenu::item", "padding: 5px 25px 5px 22px;"},
    {"QMenu::item:selected", "background: #386995; color: white; border-radius: 3px;"},
};

} // namespace

// Each pair becomes one rule, for example "QToolButton::menu-arrow { width: 8px; height: 6px; }",
// and the rules are joined by spaces.
static QString mainWindowBaseStyleSheet()
{
    QStringList rules;
    for (const auto& [selector, declarations] : baseStyleRules)
        rules << QLatin1String(selector) + QStringLiteral(" { ") + QLatin1String(declarations) +
                     QStringLiteral(" }");
    return rules.join(QLatin1Char(' '));
}

// Must run once, with scoreToolbarHost already in place. The order of the steps counts: toolbars
// reuse actions, the toggles need finished toolbars, and stored shortcuts are applied last, when
// the actions and their default shortcuts exist.
void MainWindow::buildInterface()
{
    // Step 1.
    const QString path = assetsPath() + QStringLiteral("ui.json");
    std::ifstream stream(QFile::encodeName(path).toStdString());
    const zoza::Json root = zoza::Json::parse(stream);

    // Step 2.
    appearanceGroup = new QActionGroup(this);
    // Both groups exist before the first command() call, and at most one action in each can be
    // checked.
    appearanceGroup->setExclusive(true);
    viewModeGroup = new QActionGroup(this);
    viewModeGroup->setExclusive(true);

    // Step 3: the menus.
    for (const zoza::Json& menuObject : root.at("menus")) {
        const std::string id = valueId(menuObject, std::string());
        // The settings menu becomes a single action in the menu bar; its children are not read
        // here.
        if (id == "Menu_Settings") {
            menuBar()->addAction(command({{"id", "Settings_Open"}, {"label", "Settings"}}));
            continue;
        }
        // A menu without children becomes an action that can be clicked directly in the menu bar.
        const zoza::Json& children = menuObject.at("children");
        if (children.is_null() || children.empty()) {
            menuBar()->addAction(command(menuObject));
            continue;
        }
        QMenu* menu = menuBar()->addMenu(qtext(menuObject.at("label").get<std::string>()));
        // The object name is what the findChild calls for the file and edit menus search for
        // below.
        menu->setObjectName(qtext(menuObject.at("id").get<std::string>()));
        populateMenu(menu, children);
    }

    // Step 4: "Open Recent" after "File_Open".
    auto* fileMenu = findChild<QMenu*>(QStringLiteral("Menu_File"));
    if (fileMenu && actions.contains(QStringLiteral("File_Open"))) {
        QAction* open = actions.value(QStringLiteral("File_Open"));
        auto* recent = new QMenu(QStringLiteral("Open Recent"), fileMenu);
        recent->setObjectName(QStringLiteral("OpenRecentFileMenu"));
        recent->setToolTipsVisible(true);
        const QList<QAction*> entries = fileMenu->actions();
        const qsizetype at = entries.indexOf(open);
        // Inserts before the entry that follows Open. With three entries and Open at index 1, 1 +
        // 1 < 3 holds and the new menu goes before entry 2. If Open is last, or not in this menu
        // (index -1), the menu is appended.
        if (at >= 0 && at + 1 < entries.size())
            fileMenu->insertMenu(entries[at + 1], recent);
        else
            fileMenu->addMenu(recent);
        // Refilled each time it opens, because the list of scores and the loading or saving state
        // may have changed since.
        QObject::connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentScoresMenu(recent); });
        fillRecentScoresMenu(recent);
        recent->setEnabled(open->isEnabled());
        // The submenu follows the enabled state of Open. With the submenu as the context object,
        // the connection ends when the submenu is destroyed.
        QObject::connect(open, &QAction::changed, recent,
                         [recent, open] { recent->setEnabled(open->isEnabled()); });
    }

    // Step 5: the navigation commands.
    auto* editMenu = findChild<QMenu*>(QStringLiteral("Menu_Edit"));
    if (editMenu)
        editMenu->addSeparator();
    for (const NavigationCommand& navigation : navigationCommands) {
        const QString id = QLatin1String(navigation.id);
        if (actions.contains(id))
            continue;
        QAction* action = command({{"id", navigation.id}, {"label", navigation.label}});
        const QKeySequence keys =
            QKeySequence::fromString(QLatin1String(navigation.key), QKeySequence::PortableText);
        action->setShortcut(keys);
        // Keeps the built-in key beside the action, so it can still be read after the shortcut
        // itself has been replaced.
        action->setProperty("DefaultShortcut", keys.toString(QKeySequence::PortableText));
        if (editMenu)
            editMenu->addAction(action);
    }

    // Step 6.
    scoreToolbarHost->extraPopupAction = [this] {
        // Looked up when the popup asks, not when the callback is set; the result is null if there
        // is no such action.
        return actions.value(QStringLiteral("View_ResetToolbars"));
    };

    // Step 7: the toolbars.
    int previousRow = 0;
    for (const zoza::Json& toolbarObject : root.at("toolbars")) {
        const int row = toolbarObject.at("row").get<int>();
        const QString name = qtext(toolbarObject.at("name").get<std::string>());
        const QString label = qtext(toolbarObject.at("label").get<std::string>());
        Qt::ToolBarArea area = Qt::BottomToolBarArea;
        // Rows up to 2 go to the top and the others to the bottom. A break starts a new line when
        // the row number changes, so toolbars of one row must be listed together. Rows 1, 1, 2, 3
        // give breaks before the first and third toolbar, and the fourth goes to the bottom
        // without one.
        if (row <= 2) {
            area = Qt::TopToolBarArea;
            if (row != previousRow)
                scoreToolbarHost->addToolBarBreak(Qt::TopToolBarArea);
        }
        auto* toolbar = new QToolBar(label, scoreToolbarHost);
        scoreToolbarHost->addToolBar(area, toolbar);
        toolbar->setObjectName(name);
        scoreToolbarHost->addDockableToolbar(toolbar);
        toolbar->setIconSize(QSize(20, 20));
        toolbars.insert(name, toolbar);
        // This toolbar holds only the track list; its children in the description are not read.
        if (name == QLatin1String("Toolbar_TrackSelector")) {
            trackSelector = new QComboBox(toolbar);
            trackSelector->setObjectName(QStringLiteral("CurrentTrackSelector"));
            trackSelector->setToolTip(QStringLiteral("Current track"));
            trackSelector->setMinimumWidth(150);
            trackSelector->setMaximumWidth(280);
            trackSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            trackSelector->setMinimumContentsLength(20);
            toolbar->addWidget(trackSelector);
            // The index is -1 when the list is emptied, which must not select a track. The signal
            // also fires when code changes the index, not just the user.
            QObject::connect(trackSelector, &QComboBox::currentIndexChanged, this, [this](int index) {
                if (index >= 0)
                    selectTrack(index);
            });
        } else {
            for (const zoza::Json& item : toolbarObject.at("children"))
                addToolbarItem(toolbar, item);
            removeTrailingSeparators(toolbar);
        }
        previousRow = row;
    }

    // Step 8.
    QToolBar* effects = toolbars.value(QStringLiteral("Toolbar_Effects"));
    QToolBar* note = toolbars.value(QStringLiteral("Toolbar_Note"));
    // Moves the effects toolbar directly in front of the note toolbar, into that toolbar's area,
    // whatever row the description gave it.
    if (effects && note)
        scoreToolbarHost->insertToolBar(note, effects);

    // Step 9: the toolbar toggles follow their toolbars.
    for (const auto& [suffix, toolbarName] : toolbarToggles) {
        // The two names are kept as a pair because they can differ in spelling, as "Trackselector"
        // and "TrackSelector" do, and these lookups are case-sensitive. A pair with either half
        // absent is skipped.
        QAction* toggle = actions.value(QStringLiteral("View_Toolbar_") + QLatin1String(suffix));
        QToolBar* toolbar = toolbars.value(QStringLiteral("Toolbar_") + QLatin1String(toolbarName));
        if (!toggle || !toolbar)
            continue;
        // isHidden tells whether the toolbar itself was hidden. isVisible would be false for all
        // of them as long as the window is not shown.
        toggle->setChecked(!toolbar->isHidden());
        QObject::connect(toolbar, &QToolBar::visibilityChanged, toggle,
                         [toggle](bool visible) { toggle->setChecked(visible); });
    }

    // Step 10: the register of MIDI output devices.
    outputDevices = new QComboBox(this);
    outputDevices->setToolTip(QStringLiteral("MIDI output device"));
    outputDevices->hide();
    const unsigned deviceCount = zoza::platform::midiOutputCount();
    for (unsigned device = 0; device < deviceCount; ++device) {
        std::string deviceName;
        // Devices whose name can't be read are left out, so list index and device number can
        // differ. If device 0 fails, device 1 stands at index 0 with data 1. Use the data, not the
        // index, to address a device.
        if (zoza::platform::midiOutputName(device, deviceName) == zoza::platform::kMidiOk)
            outputDevices->addItem(QString::fromStdString(deviceName), int(device));
    }
    outputDevices->addItem(QStringLiteral("None"), -1);
    // Connected only after the list is filled, because adding the first item already changes the
    // current index and would save preferences during construction.
    QObject::connect(outputDevices, &QComboBox::currentIndexChanged, this, [this](int) {
        if (viewModes->applyingViewPreferences())
            return;
        // Playback stops before the new choice is stored, so nothing goes on sounding on the
        // device that was left.
        transport->stopPlayback();
        transport->forgetPreviewFailures();
        // The device is stored by name, since device numbers can shift when hardware changes. The
        // marker "@none" stands for any item whose data is negative.
        preferences.playbackDevice =
            outputDevices->currentData().toInt() < 0 ? QStringLiteral("@none") : outputDevices->currentText();
        preferencesController->savePreferences();
    });

    // Step 11.
    baseStyleSheet = mainWindowBaseStyleSheet();
    // The base sheet is also kept in a member, apart from the padding update that follows it.
    setStyleSheet(baseStyleSheet);
    updateToolButtonPadding();

    // Step 12.
    applyStoredShortcuts();
}

// Works through the items in order and calls itself for submenus. The special ids are tested
// before separators and children, so an item with such an id never reaches the general cases.
void MainWindow::populateMenu(QMenu* menu, const zoza::Json& children)
{
    for (const zoza::Json& item : children) {
        const std::string id = valueId(item, std::string());
        // The children become commands, but neither they nor the submenu appear in this menu.
        if (id == "Settings_Appearance" || id == "Settings_InterfaceSize") {
            for (const zoza::Json& child : item.at("children"))
                command(child);
        } else if (id == "View_ShowDynamics" || id == "View_Permute" || id == "Transport_MidiInput") {
            continue;
        } else if (id == "Menu_Toolbars") {
            // One reset entry takes the place of the whole submenu.
            menu->addAction(command({{"id", "View_ResetToolbars"}, {"label", "Reset Toolbars"}}));
        } else if (id == "Transport_Stop") {
            command(item); // its shortcut works without a menu entry
        } else if (id == "Note_SoundDuration") {
            QAction* action = command(item);
            // A separate entry lets the menu show a prefix while the action keeps its short text
            // for the toolbar. The entry copies text and enabled state and passes a click on to
            // the action.
            auto* entry = new QAction(action->icon(), QString(), menu);
            entry->setObjectName(QStringLiteral("Note_SoundDuration_Menu"));
            auto refresh = [entry, action] {
                entry->setText(QStringLiteral("Note Duration: ") + action->text());
                entry->setEnabled(action->isEnabled());
            };
            refresh();
            // refresh changes only the entry, so it does not set off the action's changed signal
            // again.
            QObject::connect(action, &QAction::changed, entry, refresh);
            QObject::connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
            menu->addAction(entry);
        } else if (id == "Tempo_StartingTempo") {
            QAction* action = command(item);
            auto* entry = new QAction(action->icon(), QStringLiteral("Tempo"), menu);
            entry->setObjectName(QStringLiteral("Tempo_StartingTempo_Menu"));
            // Kept in a member so that the entry can be reached after the menu is built. Unlike
            // the duration entry above, it does not follow the action's changes here.
            startingTempoMenuEntry = entry;
            QObject::connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
            menu->addAction(entry);
        } else if (item.value("separator", false)) {
            addSeparatorOnce(menu, [menu] { menu->addSeparator(); });
        } else if (hasChildren(item)) {
            QMenu* submenu = menu->addMenu(
                zoza::theme::themedIcon(assetsPath() + qtext(item.value("icon", std::string()))),
                qtext(item.value("label", std::string())));
            submenu->setObjectName(qtext(id));
            // The inner call also trims the submenu's own trailing separators.
            populateMenu(submenu, item["children"]);
        } else {
            menu->addAction(command(item));
        }
    }
    removeTrailingSeparators(menu);
}

// An item becomes a plain button for its command or, when it has children, a button with a menu.
// Must be called after the toolbar has its object name and icon size, as both are read here.
void MainWindow::addToolbarItem(QToolBar* toolbar, const zoza::Json& item)
{
    const std::string id = valueId(item, std::string());
    if (id == "Settings_Open" || id == "View_Permute" || id == "Transport_MidiInput")
        return;
    if (item.value("separator", false)) {
        addSeparatorOnce(toolbar, [toolbar] { toolbar->addSeparator(); });
        return;
    }
    // The zoom box has no item of its own in the description; it is placed in front of this one,
    // with a separator between them.
    if (toolbar->objectName() == QLatin1String("Toolbar_View") && id == "View_DrumMachine") {
        addZoomSelector(toolbar);
        toolbar->addSeparator();
    }
    const bool text = item.value("text", false);
    if (!hasChildren(item)) {
        QAction* action = command(item);
        toolbar->addAction(action);
        // The toolbar creates the button for an action itself, so it has to be fetched back to be
        // styled. The cast gives null if the widget is of another kind.
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        if (!button)
            return;
        const QString qid = qtext(id);
        if (qid == QLatin1String("File_Open")) {
            // Clicking the button opens a file, and its arrow part shows the recent scores. This
            // menu belongs to the button and is filled separately from the one in the file menu.
            auto* recent = new QMenu(button);
            recent->setObjectName(QStringLiteral("OpenRecentToolbarMenu"));
            recent->setToolTipsVisible(true);
            fillRecentScoresMenu(recent);
            QObject::connect(recent, &QMenu::aboutToShow, this,
                             [this, recent] { fillRecentScoresMenu(recent); });
            button->setMenu(recent);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        } else if (qid.startsWith(QLatin1String("Dynamic_")) &&
                   qid != QLatin1String("Dynamic_ApplyToChord")) {
            button->setIconSize(QSize(24, 20));
            button->setMinimumWidth(29);
        }
        if (text || qid == QLatin1String("Note_SoundDuration")) {
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // Reached only if the item's text flag is set. The number goes on the button alone, so
            // the action keeps its own text.
            if (qid == QLatin1String("Tempo_StartingTempo"))
                button->setText(QStringLiteral("120"));
        }
        return;
    }

    // A button with a drop-down menu.
    auto* button = new QToolButton(toolbar);
    auto* menu = new QMenu(button);
    const QIcon icon = zoza::theme::themedIcon(assetsPath() + qtext(item.value("icon", std::string())));
    const QString buttonText =
        id == "Tempo_Coefficient" ? QStringLiteral("x 1.00") : qtext(item.value("label", std::string()));
    button->setIcon(icon);
    button->setText(buttonText);
    // Takes out the ampersands that mark keyboard mnemonics, which a tool tip would show as they
    // are.
    button->setToolTip(QString(buttonText).remove(QLatin1Char('&')));
    button->setIconSize(toolbar->iconSize());
    if (id == "NoteEffect_TremoloPicking_3")
        menu->setObjectName(QStringLiteral("TremoloPickingMenu"));
    const zoza::Json& children = item["children"];
    if (id == "Tempo_Coefficient") {
        button->setObjectName(QStringLiteral("TempoCoefficientButton"));
        // The toggle's text and empty icon replace those set on the button above. As the icon is
        // then null, the test near the end of this method makes the button show its text.
        QAction* toggle = makeToggle(button, QIcon(), QStringLiteral("x 0.50"), "TempoCoefficientToggle");
        toggle->setToolTip(QStringLiteral("Apply the coefficient to the tempo"));
        tempoCoefficientToggle = toggle;
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const zoza::Json& child : children) {
            QAction* preset = command(child);
            preset->setCheckable(true);
            group->addAction(preset);
            menu->addAction(preset);
            // The percentage is derived from the preset's object name, so the preset matching the
            // current coefficient starts out checked. setChecked does not emit triggered, so no
            // command runs.
            preset->setChecked(tempoPresetPercent(preset->objectName()) == tempoCoefficient);
        }
        QObject::connect(toggle, &QAction::triggered, this,
                         [this] { transport->updateTempoCoefficientText(); });
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else if (id == "Rhythm_Tuplet_3") {
        button->setObjectName(QStringLiteral("TupletButton"));
        tupletToggle = makeToggle(button, icon, QStringLiteral("Tuplet"), "TupletToggle");
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const zoza::Json& child : children) {
            const QString childId = qtext(valueId(child, std::string()));
            // Leaves out separators and other items, whose ids lack the prefix.
            if (!childId.startsWith(QLatin1String("Rhythm_Tuplet_")))
                continue;
            // The number is what follows the last underscore: "Rhythm_Tuplet_5" gives 5.
            const int n = childId.mid(childId.lastIndexOf(QLatin1Char('_')) + 1).toInt();
            auto* entry =
                new QAction(zoza::theme::themedIcon(assetsPath() + qtext(child.value("icon", std::string()))),
                            QString::number(n), menu);
            entry->setObjectName(QStringLiteral("TupletChoice_%1").arg(n));
            entry->setCheckable(true);
            group->addAction(entry);
            entry->setChecked(n == currentTuplet);
            menu->addAction(entry);
            command(child); // for its shortcut and the dispatcher; not shown
            QObject::connect(entry, &QAction::triggered, this, [this, entry, n] { chooseTuplet(entry, n); });
        }
        // currentTuplet is read at the moment of the click, so the button applies whichever number
        // was chosen last.
        QObject::connect(tupletToggle, &QAction::triggered, this, [this] {
            editingCommands->rhythmCommand(QStringLiteral("Rhythm_Tuplet_%1").arg(currentTuplet));
        });
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else if (id == "NoteEffect_TremoloPicking_3" || id == "ToolbarMenu_Slide") {
        const bool slide = id == "ToolbarMenu_Slide";
        button->setObjectName(slide ? QStringLiteral("SlideButton") : QStringLiteral("TremoloPickingButton"));
        QAction* toggle =
            makeToggle(button, icon, buttonText, slide ? "SlideToggle" : "TremoloPickingToggle");
        // The last argument decides the behaviour: tremolo picking choices exclude each other,
        // slide choices do not. For tremolo picking the button's own id doubles as the first
        // current choice.
        addEffectChoices(toggle, menu, children,
                         slide ? QStringLiteral("NoteEffect_SlideIntoBelow") : qtext(id), !slide);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        populateMenu(menu, children);
        // Such a button has no command of its own; a click opens the menu at once. The property
        // marks it so that it can be told apart from other tool buttons.
        button->setProperty("EditingPopup", true);
        button->setPopupMode(QToolButton::InstantPopup);
        if (id == "ToolbarMenu_MusicalDirections")
            button->setObjectName(QStringLiteral("DirectionsButton"));
    }
    button->setMenu(menu);
    // The icon is read back from the button because makeToggle may have replaced it.
    if (button->icon().isNull() || text)
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addWidget(button);
}

// The toggle triggers the current choice, and the menu entries change that choice and trigger it.
// The entries are separate from the command actions, so the check marks in the menu are their own.
void MainWindow::addEffectChoices(QAction* toggle, QMenu* menu, const zoza::Json& children,
                                  const QString& current, bool exclusive)
{
    effectChoiceButtons.push_back({toggle, current, {}, menu});
    // The handlers keep an index, not a reference, because the list may move its elements when
    // another button is added. Entries must therefore not be removed or reordered.
    const size_t index = effectChoiceButtons.size() - 1;
    auto* group = new QActionGroup(menu);
    group->setExclusive(exclusive);
    const bool slide = !exclusive;
    for (const zoza::Json& child : children) {
        if (child.value("separator", false))
            continue;
        QAction* action = command(child);
        // The id is taken from the action's object name, which has to equal its key in the actions
        // table for the lookups below to succeed.
        const QString childId = action->objectName();
        effectChoiceButtons[index].choices.append(childId);
        auto* entry = new QAction(action->icon(), action->text(), menu);
        entry->setObjectName(QStringLiteral("EffectChoice_") + childId);
        entry->setData(childId);
        entry->setCheckable(true);
        group->addAction(entry);
        entry->setChecked(childId == current);
        menu->addAction(entry);
        QObject::connect(entry, &QAction::triggered, this, [this, index, childId, slide] {
            EffectChoiceButton& button = effectChoiceButtons[index];
            // An entry in an exclusive group still emits triggered when it is clicked while
            // checked. If that effect is already on, the command is not run again and only the
            // displayed states are refreshed. Slides skip this test, so choosing one again does
            // run its command.
            if (childId == button.current && button.toggle->isChecked() && !slide) {
                actionStates->sync(0);
                return;
            }
            // Set before the trigger, so that code run by the command already sees the new choice.
            button.current = childId;
            if (QAction* chosen = actions.value(childId))
                chosen->trigger();
        });
    }
    QObject::connect(toggle, &QAction::triggered, this, [this, index] {
        // Looks up the current choice at the click, so the toggle follows later selections from
        // the menu. An id without an action does nothing.
        if (QAction* chosen = actions.value(effectChoiceButtons[index].current))
            chosen->trigger();
    });
}

// Remembers the number for the button in every case, but changes the score only if the cursor is
// on a beat or something is selected.
void MainWindow::chooseTuplet(QAction* entry, int n)
{
    currentTuplet = n;
    if (tupletToggle) {
        tupletToggle->setIcon(entry->icon());
        tupletToggle->setToolTip(QStringLiteral("Toggle %1-tuplet").arg(n));
    }
    // The range test on the cursor bar guards the indexing below, and nothing is edited while a
    // score is being loaded or saved.
    if (score && !loading && !saving && scorePage->cursorBar >= 0 && scorePage->cursorBar < score->barCount) {
        int beats = 0;
        const int track = scorePage->currentTrack;
        if (track >= 0 && track < int(score->tracks.size())) {
            // Counts only the beats in the cursor's voice, since a bar stores the beats of its
            // voices together. An invalid track leaves the count at 0.
            for (const zoza::Beat& beat :
                 score->tracks[size_t(track)].bars[size_t(scorePage->cursorBar)].beats)
                beats += beat.voice == scorePage->cursorVoice ? 1 : 0;
        }
        // With 4 beats in the voice, cursor beat 4 lies past the last one: without a selection
        // only the display is refreshed. Cursor beat 3 is a real beat, so the tuplet command runs.
        if (scorePage->cursorBeat >= beats && !scorePage->selectionActive)
            actionStates->sync(0);
        else
            editingCommands->rhythmCommand(QStringLiteral("Rhythm_Tuplet_%1").arg(n));
        return;
    }
    actionStates->sync(0);
}

void MainWindow::addZoomSelector(QToolBar* toolbar)
{
    zoomSelector = new QComboBox(toolbar);
    zoomSelector->setObjectName(QStringLiteral("ScoreZoom"));
    zoomSelector->setToolTip(QStringLiteral("Score zoom"));
    zoomSelector->addItems(Preferences::zoomLevels());
    // Set before the connection is made, so applyZoomSelection does not run while the interface is
    // still being built.
    zoomSelector->setCurrentText(QStringLiteral("100%"));
    toolbar->addWidget(zoomSelector);
    QObject::connect(zoomSelector, &QComboBox::currentIndexChanged, this,
                     [this](int) { applyZoomSelection(); });
}

// Applies the zoom shown in the box, moves the scroll bars to suit, and stores the value.
// zoomSelector must exist.
void MainWindow::applyZoomSelection()
{
    QString text = zoomSelector->currentText();
    // Cuts off the percent sign: "150%" becomes "150" and then the factor 1.5. Each level in the
    // list must therefore end in exactly one such character.
    text.chop(1);
    const double factor = text.toDouble() / 100.0;
    // The mode and the old scale are noted before the relayout, because the scroll correction
    // below compares old with new.
    const bool wasHorizontal = !scorePage->offscreen && scorePage->horizontalMode;
    const double oldScale = scorePage->zoom * scorePage->scale;
    if (factor != scorePage->zoom) {
        scorePage->zoom = factor;
        scorePage->relayout(true);
    }
    const double z = scorePage->zoom * scorePage->scale;
    // For zooming with the wheel, the cursor is brought to the middle of the view. An empty cursor
    // rectangle leaves the scroll position alone.
    if (wheelZoom && score && !score->tracks.empty()) {
        const QRectF box = scorePage->cursorRect();
        // The offset of the page inside the view: 12 units grown with the zoom in page layout,
        // none in the vertical and horizontal modes.
        const double m = (scorePage->verticalMode || scorePage->horizontalMode) ? 0 : 12 * scorePage->zoom;
        if (box.width() * z > 0 && box.height() * z > 0) {
            const QWidget* viewport = scrollArea->viewport();
            // The cursor's middle minus half the view's width. With x 100, width 20, z 2, m 0 and
            // a view 400 wide, this is 200 + 0 + 20 - 200 = 20. The scroll bar limits values
            // outside its range.
            scrollArea->horizontalScrollBar()->setValue(
                int(std::lround(box.x() * z + m + box.width() * z / 2 - viewport->width() / 2.0)));
            scrollArea->verticalScrollBar()->setValue(
                int(std::lround(box.y() * z + m + box.height() * z / 2 - viewport->height() / 2.0)));
        }
    } else if (wasHorizontal && oldScale > 0) {
        QScrollBar* bar = scrollArea->horizontalScrollBar();
        // Keeps the same music at the left edge by scaling the position: 300 at scale 1 becomes
        // 450 at scale 1.5. The old scale was tested above, as it is the divisor.
        bar->setValue(int(std::lround(bar->value() * z / oldScale)));
    }
    if (transport->playbackRunning()) {
        transport->refollowPlayhead();
    }
    updateStatusBar();
    // While stored preferences are being applied, the box changes too, and saving then would write
    // back a half-applied state.
    if (!viewModes->applyingViewPreferences()) {
        // Rounded because a factor such as 1.1 has no exact binary form; plain truncation could
        // lose one percent.
        preferences.zoom = int(std::lround(factor * 100));
        preferencesController->savePreferences();
    }
}

void MainWindow::fillRecentScoresMenu(QMenu* menu)
{
    // Also deletes the old entries, which belong to the menu, so the method can be called any
    // number of times.
    menu->clear();
    const QStringList paths = documents->recentScores();
    if (paths.isEmpty()) {
        menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    // Names are counted in lower case. "Song" and "song" from two folders both count under "song",
    // giving 2, so both entries show their full path; a name that occurs once is shown alone.
    QHash<QString, int> nameCounts;
    for (const QString& path : paths)
        ++nameCounts[QFileInfo(path).fileName().toLower()];
    for (const QString& path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        QString text = nameCounts.value(fileName.toLower()) > 1 ? QDir::toNativeSeparators(path) : fileName;
        // Doubled so that the menu shows the ampersand instead of taking it as a mnemonic mark.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = menu->addAction(text);
        entry->setToolTip(QDir::toNativeSeparators(path));
        // The state is that of the moment of filling; the refill on aboutToShow keeps it current.
        entry->setEnabled(!loading && !saving);
        // The path is captured by copy, because the list it comes from is gone when the entry is
        // clicked.
        QObject::connect(entry, &QAction::triggered, this,
                         [this, path] { documents->openRecentScore(path); });
    }
}
