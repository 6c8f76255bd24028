// The pages of the preferences dialog: every widget, the field it edits, how
// a record is written into it (setValues) and read back (collectValues).

#include "preferences_dialog.h"

#include "document_access.h"
#include "midi_input.h"
#include "new_score.h"
#include "score_information_defaults.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString defaultFamily = QStringLiteral("Times New Roman");

QString buttonStyle(const QColor& color, bool framed)
{
    // Dark backgrounds get white text and light ones black. Grey #202020 has lightness 32 and
    // takes white; #e0e0e0 has 224 and takes black.
    const QString text = color.lightness() < 128 ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    if (framed)
        return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #777; "
                              "border-radius: 3px; padding: 4px 10px; }")
            .arg(color.name(), text);
    return QStringLiteral("QPushButton { background-color: %1; color: %2; }").arg(color.name(), text);
}

void updateColorButton(PreferencesDialog::ScoreFontRow& row)
{
    // An invalid colour stands for a row without a colour of its own. Removing the style sheet
    // then gives the button back its normal look, where the earlier colour would otherwise remain.
    if (row.value.isValid()) {
        row.color->setText(row.value.name().toUpper());
        row.color->setStyleSheet(buttonStyle(row.value, false));
    } else {
        row.color->setText(QStringLiteral("Default"));
        row.color->setStyleSheet(QString());
    }
}

// The font families offered: Latin families, leaving out the program's own
// music fonts; read once.
const QStringList& offeredFamilies()
{
    // The list is built on the first call and kept for the life of the program, so fonts installed
    // later do not appear until a restart.
    static const QStringList families = [] {
        QStringList list;
        for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
            if (!family.contains(QLatin1String("Zoza"), Qt::CaseInsensitive))
                list.append(family);
        return list;
    }();
    return families;
}

QSpinBox* spinBox(const char* name, int minimum, int maximum, const QString& suffix = QString())
{
    // The box has no parent yet and is owned once a layout with a widget takes it. Values set
    // later are clamped to the range given here, and callers with composed names pass an empty one
    // and set the name afterwards.
    auto* spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    return spin;
}

// A row: a label, the widget and a stretch.
QHBoxLayout* labelledRow(const QString& label, QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(widget);
    row->addStretch();
    return row;
}

QComboBox* wheelGestureCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    const char* const gestures[] = {"Scroll", "Ctrl + Scroll", "Shift + Scroll", "Ctrl + Shift + Scroll"};
    // The item's data is the gesture's number, which setWheelGestures() looks up and
    // collectValues() casts back to WheelGesture. The order of the texts must therefore agree with
    // the numbers of that enumeration.
    for (int code = 0; code < 4; ++code)
        combo->addItem(QLatin1String(gestures[code]), code);
    return combo;
}

} // namespace

QVBoxLayout* PreferencesDialog::addGroup(const QString& title, QVBoxLayout* parent)
{
    auto* group = new QGroupBox(title);
    // The maximum size policy stops the box from growing beyond its content when the page is
    // taller, so spare height does not stretch the groups.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(6);
    parent->addWidget(group);
    return layout;
}

QButtonGroup* PreferencesDialog::addChoiceGroup(const QString& title, const QString& objectName,
                                                const QStringList& options, QVBoxLayout* parent)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(14);
    auto* group = new QButtonGroup(box);
    group->setObjectName(objectName);
    // A button's id is its position in the options. setValues() and collectValues() work with
    // these ids, so reordering the options changes what a stored setting means unless both are
    // adapted. The second icon size, for example, has id 1 and the object name IconSize_1.
    for (int i = 0; i < options.size(); ++i) {
        auto* radio = new QRadioButton(options[i], box);
        radio->setObjectName(QStringLiteral("%1_%2").arg(objectName).arg(i));
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch();
    parent->addWidget(box);
    return group;
}

void PreferencesDialog::buildGeneralPages()
{
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("General")).second;
        QVBoxLayout* system = addGroup(QStringLiteral("System"), page);
        reopenLastFile = makeCheckBox(QStringLiteral("Auto open last file"), "ReopenLastFile", system);
        automaticBackup = makeCheckBox(QStringLiteral("Automatic backup (.bak)"), "AutomaticBackup", system);
        undoCache = spinBox("UndoCacheMiB", 1, 2048, QStringLiteral(" MB"));
        undoCache->setToolTip(QStringLiteral("At least two undo operations are retained."));
        QHBoxLayout* undoRow = labelledRow(QStringLiteral("Maximum undo cache"), undoCache);
        undoRow->setContentsMargins(0, 0, 0, 0);
        system->addLayout(undoRow);
        checkUpdates = makeCheckBox(QStringLiteral("Check for updates on startup"), "CheckUpdatesOnStartup", system);
        auto* checkNow = new QPushButton(QStringLiteral("Check for Updates"));
        checkNow->setObjectName(QStringLiteral("CheckForUpdatesNow"));
        // In a dialog, push buttons become automatic default buttons; switching that off keeps the
        // Enter key in another field from starting an update check.
        checkNow->setAutoDefault(false);
        system->addWidget(checkNow, 0, Qt::AlignLeft);
        // The callback is tested at the click, so it may be assigned after the pages have been
        // built and may also be left unset.
        connect(checkNow, &QPushButton::clicked, this, [this] {
            if (onCheckForUpdates)
                onCheckForUpdates();
        });
        auto* resetAll = new QPushButton(QStringLiteral("Reset All Settings"));
        resetAll->setObjectName(QStringLiteral("ResetAllSettings"));
        resetAll->setAutoDefault(false);
        page->addWidget(resetAll, 0, Qt::AlignLeft);
        connect(resetAll, &QPushButton::clicked, this, [this] { restoreDefaults(true); });
    }
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("Appearance")).second;
        QVBoxLayout* group = addGroup(QStringLiteral("Interface"), page);
        // The captions are stored values too: collectValues() saves the text of the checked button
        // and setValues() searches for it in its own list. A changed caption must be changed there
        // as well.
        appearanceGroup = addChoiceGroup(QStringLiteral("Appearance"), QStringLiteral("Appearance"),
                                         {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")}, group);
        const QStringList sizes{QStringLiteral("Small"), QStringLiteral("Normal"), QStringLiteral("Large")};
        // The ids 0, 1 and 2 stand for icon sizes of 16, 20 and 25; the conversion is written out
        // once in setValues() and once in collectValues().
        iconSizeGroup = addChoiceGroup(QStringLiteral("Toolbar Size"), QStringLiteral("IconSize"), sizes, group);
        timelineGroup = addChoiceGroup(QStringLiteral("Timeline / Track List Size"), QStringLiteral("TimelineSize"),
                                       sizes, group);
    }
}

// Builds the font rows and, despite its name, also the score, autoscroll and colour pages. One
// index ties a font slot together: its description, its row of widgets and its entry in the
// preferences are at the same position.
void PreferencesDialog::buildFontsPage()
{
    QVBoxLayout* page = addPreferencesPage(QStringLiteral("Fonts")).second;
    auto* box = new QGroupBox(QStringLiteral("Score fonts"));
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    page->addWidget(box);
    for (size_t slot = 0; slot < scoreFontSlots.size(); ++slot) {
        const QString key = QLatin1String(scoreFontSlots[slot].key);
        ScoreFontRow& row = fontRows[slot];
        auto* field = new QWidget;
        auto* column = new QVBoxLayout(field);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(4);

        row.family = new QComboBox;
        row.family->setObjectName(QStringLiteral("Font") + key);
        // The width follows a fixed count of characters instead of the longest family name, so one
        // long name among the installed fonts cannot widen the page.
        row.family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.family->setMinimumContentsLength(18);
        QFont itemFont = row.family->font();
        itemFont.setFamily(defaultFamily);
        // The first entry carries an empty name as data, which selects the default family without
        // storing which one that is. The list entries are drawn in their own typeface through the
        // font role.
        row.family->addItem(QStringLiteral("Default (Times New Roman)"), QString());
        row.family->setItemData(0, itemFont, Qt::FontRole);
        for (const QString& family : offeredFamilies()) {
            row.family->addItem(family, family);
            QFont font = row.family->font();
            font.setFamily(family);
            row.family->setItemData(row.family->count() - 1, font, Qt::FontRole);
        }
        QComboBox* family = row.family;
        // The closed box shows its choice in the chosen typeface as well. The pointer is copied
        // into the handler because the row reference is local to this loop pass.
        connect(family, &QComboBox::currentIndexChanged, this, [family] {
            QFont font = family->font();
            const QString name = family->currentData().toString();
            font.setFamily(name.isEmpty() ? defaultFamily : name);
            family->setFont(font);
        });
        column->addWidget(row.family);

        auto* details = new QHBoxLayout;
        details->setSpacing(5);
        details->addWidget(new QLabel(QStringLiteral("Size")));
        // The lowest value, 0, is displayed as "Default" and means that no size was chosen.
        // Without keyboard tracking, typing 12 reports one change at the end instead of passing
        // through 1.
        row.size = spinBox("", 0, 72, QStringLiteral(" pt"));
        row.size->setObjectName(QStringLiteral("FontSize") + key);
        row.size->setSpecialValueText(QStringLiteral("Default"));
        row.size->setKeyboardTracking(false);
        details->addWidget(row.size);
        // Three states need three numbers: -1 leaves the style to the default, 1 switches it on
        // and 0 switches it off. Entries are selected by this number, since their position in the
        // list is not the same.
        const auto styleCombo = [&](const QString& word, int initial) {
            auto* combo = new QComboBox;
            combo->setObjectName(QStringLiteral("Font") + word + key);
            combo->addItem(QStringLiteral("Default"), -1);
            combo->addItem(word, 1);
            combo->addItem(word == QLatin1String("Bold") ? QStringLiteral("Regular") : QStringLiteral("Upright"), 0);
            combo->setCurrentIndex(combo->findData(initial));
            details->addWidget(combo);
            return combo;
        };
        row.bold = styleCombo(QStringLiteral("Bold"), scoreFontSlots[slot].defaultBold);
        row.italic = styleCombo(QStringLiteral("Italic"), scoreFontSlots[slot].defaultItalic);
        details->addWidget(new QLabel(QStringLiteral("Colour")));
        row.color = new QPushButton(QStringLiteral("Default"));
        row.color->setObjectName(QStringLiteral("FontColor") + key);
        auto* menu = new QMenu(row.color);
        row.color->setMenu(menu);
        connect(menu->addAction(QStringLiteral("Choose colour\u2026")), &QAction::triggered, this, [this, slot] {
            ScoreFontRow& r = fontRows[slot];
            // The colour dialog opens on the row's own colour, or on the current text colour while
            // the row has none. Cancelling returns an invalid colour, which must not be stored
            // here because it would reset the row to its default.
            const QColor picked = QColorDialog::getColor(r.value.isValid() ? r.value : textColor.value, this,
                                                         QStringLiteral("Font colour"));
            if (!picked.isValid())
                return;
            r.value = picked;
            updateColorButton(r);
            // The colour lives in the row and not in a widget, so no widget signal reports the
            // change; the callback does so when one is set.
            if (changed)
                changed();
        });
        connect(menu->addAction(QStringLiteral("Default")), &QAction::triggered, this, [this, slot] {
            // An invalid colour is how the row records "Default"; collectValues() passes it on
            // unchanged.
            fontRows[slot].value = QColor();
            updateColorButton(fontRows[slot]);
            if (changed)
                changed();
        });
        details->addWidget(row.color);
        details->addStretch();
        column->addLayout(details);
        form->addRow(QLatin1String(scoreFontSlots[slot].label), field);
    }

    // "Score", then "Autoscroll" (made before the score group is filled, so
    // it follows "Score" in the list), then the colours.
    QVBoxLayout* scorePage = addPreferencesPage(QStringLiteral("Score")).second;
    QVBoxLayout* notation = addGroup(QStringLiteral("Notation and layout"), scorePage);
    QVBoxLayout* autoscrollPage = addPreferencesPage(QStringLiteral("Autoscroll")).second;

    // The ids decide what is hidden: 0 shows both, 1 hides the tab and 2 hides the standard
    // notation.
    notationGroup = addChoiceGroup(QStringLiteral("Notation"), QStringLiteral("NotationDisplay"),
                                   {QStringLiteral("Standard Notation and Tab"), QStringLiteral("Standard Notation only"),
                                    QStringLiteral("Tab only")},
                                   notation);
    auto* transposition = new QGroupBox(QStringLiteral("Score Transposition"));
    auto* transpositionRow = new QHBoxLayout(transposition);
    transpositionRow->setContentsMargins(8, 6, 8, 6);
    transpositionRow->setSpacing(10);
    // This group is put together by hand because a list stands between its two radio buttons. The
    // ids still matter to both directions of the transfer: 0 is fixed and 1 is automatic.
    transpositionGroup = new QButtonGroup(transposition);
    transpositionGroup->setObjectName(QStringLiteral("ScoreTranspositionMode"));
    auto* fixed = new QRadioButton(QStringLiteral("Fixed:"), transposition);
    fixed->setObjectName(QStringLiteral("ScoreTranspositionFixed"));
    fixedTransposition = new QComboBox(transposition);
    fixedTransposition->setObjectName(QStringLiteral("FixedScoreTransposition"));
    // The number of semitones is the item's data and the text is made from it: -2 reads "-2", 3
    // reads "+3" and 0 reads "Concert Pitch".
    for (int semitones = -6; semitones <= 6; ++semitones)
        fixedTransposition->addItem(semitones == 0 ? QStringLiteral("Concert Pitch")
                                                   : QStringLiteral("%1%2").arg(semitones > 0 ? "+" : "").arg(semitones),
                                    semitones);
    auto* automatic = new QRadioButton(QStringLiteral("Automatic Transposition"), transposition);
    automatic->setObjectName(QStringLiteral("ScoreTranspositionAutomatic"));
    transpositionGroup->addButton(fixed, 0);
    transpositionGroup->addButton(automatic, 1);
    transpositionRow->addWidget(fixed);
    transpositionRow->addWidget(fixedTransposition);
    transpositionRow->addWidget(automatic);
    transpositionRow->addStretch();
    connect(fixed, &QRadioButton::toggled, fixedTransposition, &QComboBox::setEnabled);
    notation->addWidget(transposition);

    zoom = new QComboBox;
    zoom->setObjectName(QStringLiteral("Zoom"));
    // The texts serve as the values here. setValues() looks for the number followed by a percent
    // sign and collectValues() cuts the last character off, so a level has to be written like
    // 125%.
    zoom->addItems(Preferences::zoomLevels());
    zoom->setFixedWidth(86);
    noteSpacing = spinBox("NoteSpacing", 50, 200, QStringLiteral("%"));
    progressiveScaling = spinBox("ProgressiveScaling", 0, 300, QStringLiteral("%"));
    for (QSpinBox* spin : {noteSpacing, progressiveScaling}) {
        // The step of 5 applies to the arrows and the wheel; a typed number may be any whole
        // percentage in the range.
        spin->setSingleStep(5);
        spin->setFixedWidth(86);
        spin->setKeyboardTracking(false);
    }
    const std::pair<const char*, QWidget*> rows[] = {{"Score Zoom", zoom},
                                                     {"Note Spacing", noteSpacing},
                                                     {"Progressive Scaling for Short Notes", progressiveScaling}};
    for (const auto& [label, widget] : rows) {
        QHBoxLayout* row = labelledRow(QLatin1String(label), widget);
        row->setSpacing(10);
        notation->addLayout(row);
    }
    autoMultitrack = makeCheckBox(QStringLiteral("Auto Switch to Multitrack View"), "AutoMultitrack", notation);
    showSidebar = makeCheckBox(QStringLiteral("Show Sidebar in Multitrack Horizontal Screen Mode"),
                               "ShowHorizontalSidebar", notation);
    showDynamics = makeCheckBox(QStringLiteral("Show Dynamic Notes"), "ShowDynamicNotes", notation);

    QVBoxLayout* autoscroll = addGroup(QStringLiteral("Autoscroll"), autoscrollPage);
    followPlayback = makeCheckBox(QStringLiteral("Enable Autoscroll"), "FollowPlayback", autoscroll);
    scrollModeGroup = addChoiceGroup(QStringLiteral("Scroll Mode"), QStringLiteral("ScrollMode"),
                                     {QStringLiteral("Screen by Screen"), QStringLiteral("Staff by Staff")}, autoscroll);
    for (QAbstractButton* button : scrollModeGroup->buttons())
        connect(followPlayback, &QCheckBox::toggled, button, &QAbstractButton::setEnabled);

    QVBoxLayout* colors = addGroup(QStringLiteral("Score colors"), addPreferencesPage(QStringLiteral("Colors and playhead")).second);
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 4, 0, 0);
    gridLayout->setSpacing(10);
    gridLayout->setColumnStretch(2, 1);
    // The handler keeps a reference to the colour, which works because the colours passed in are
    // members of the dialog and do not go away when this function returns.
    const auto colorButton = [this](ColorButton& color, const char* name) {
        color.button = new QPushButton;
        color.button->setObjectName(QLatin1String(name));
        color.button->setFixedWidth(102);
        color.button->setAutoDefault(false);
        connect(color.button, &QPushButton::clicked, this, [this, &color] { pickColor(color); });
    };
    const std::tuple<const char*, const char*, ColorButton*> scoreColors[] = {
        {"Paper Color", "ViewPaperColor", &paperColor},
        {"Text Color", "ViewTextColor", &textColor},
        {"Staff Color", "ViewStaffColor", &staffColor}};
    int gridRow = 0;
    for (const auto& [label, name, color] : scoreColors) {
        colorButton(*color, name);
        gridLayout->addWidget(new QLabel(QLatin1String(label)), gridRow, 0);
        gridLayout->addWidget(color->button, gridRow, 1);
        ++gridRow;
    }
    colors->addWidget(grid);
    colorButton(playheadColor, "ViewPlayheadColor");
    auto* playheadRow = new QHBoxLayout;
    playheadRow->addWidget(new QLabel(QStringLiteral("Playhead Color")));
    playheadRow->addWidget(playheadColor.button);
    playheadRow->addStretch(1);
    colors->addLayout(playheadRow);
    playheadThickness = new QComboBox;
    playheadThickness->setObjectName(QStringLiteral("PlayheadThickness"));
    // The position is one less than the thickness, a relation used in both directions of the
    // transfer, so the entries must run upwards from 1 without gaps.
    playheadThickness->addItems({"1", "2", "3", "4", "5"});
    auto* thicknessRow = new QHBoxLayout;
    thicknessRow->addWidget(new QLabel(QStringLiteral("Playhead Thickness")));
    thicknessRow->addWidget(playheadThickness);
    thicknessRow->addStretch(1);
    colors->addLayout(thicknessRow);
}

void PreferencesDialog::buildPlaybackPages()
{
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("Audio")).second;
        auto* box = new QGroupBox(QStringLiteral("Playback"));
        auto* layout = new QVBoxLayout(box);
        previewNotes = makeCheckBox(QStringLiteral("Playback During Editing"), "PreviewNotes", layout);
        page->addWidget(box);
    }
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("MIDI Outputs")).second;
        auto* box = new QGroupBox(QStringLiteral("MIDI Outputs"));
        auto* grid = new QGridLayout(box);
        // The device and patch names take the room, not the buttons.
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 1);
        const char* const headers[] = {"Port", "Device", "Instrument Patch", "Delay"};
        for (int column = 0; column < 4; ++column)
            grid->addWidget(new QLabel(QLatin1String(headers[column])), 0, column);
        // Ports count from 1 for the user, while the arrays count from 0. Port 3 thus fills grid
        // row 3, below the headings in row 0, and array entry 2.
        for (int port = 1; port <= 4; ++port) {
            const size_t i = size_t(port - 1);
            // The device list and listen button of port 1 have names without a number, such as
            // MidiDevice beside MidiDevice2. The patch and delay controls are numbered from 1 for
            // every port.
            const QString suffix = port == 1 ? QString() : QString::number(port);
            grid->addWidget(new QLabel(QString::number(port)), port, 0);

            auto* device = new QComboBox;
            device->setObjectName(QStringLiteral("MidiDevice") + suffix);
            // The marker tells a port that is switched off from one that follows the system's
            // choice; the listen button is enabled or disabled by it.
            device->addItem(QStringLiteral("None"), QStringLiteral("@none"));
            device->addItem(QStringLiteral("System default"), QString());
            for (const QString& name : outputDeviceNames)
                device->addItem(name, name);
            outputDevices[i] = device;
            grid->addWidget(device, port, 1);

            auto* patches = new QComboBox;
            patches->setObjectName(QStringLiteral("MidiPatch%1").arg(port));
            for (const InstrumentPatch& patch : patchLibrary.patches())
                patches->addItem(patch.name, patch.name);
            // "Import..." must stay the last entry, since importPatch() inserts new names at the
            // position just before the end.
            patches->insertSeparator(patches->count());
            patches->addItem(QStringLiteral("Import..."), QStringLiteral("@import"));
            patchLists[i] = patches;
            grid->addWidget(patches, port, 2);
            // The last real patch is remembered for each port, so that importPatch() has something
            // to return to. The import entry and an empty selection are left out of this memory.
            connect(patches, &QComboBox::currentIndexChanged, this, [this, i, patches] {
                const QString data = patches->currentData().toString();
                if (data != QLatin1String("@import") && patches->currentIndex() >= 0)
                    lastPatches[i] = data;
            });
            // This signal comes from a choice by the user and not from setCurrentIndex(), so
            // filling the list from the preferences cannot open the file dialog.
            connect(patches, &QComboBox::activated, this, [this, port, patches](int index) {
                if (patches->itemData(index).toString() == QLatin1String("@import"))
                    importPatch(port);
            });

            auto* delay = spinBox("", -500, 500, QStringLiteral(" ms"));
            delay->setObjectName(QStringLiteral("MidiDelay%1").arg(port));
            delay->setSingleStep(10);
            delay->setToolTip(QStringLiteral("Negative = earlier; positive = later. Applies at next playback."));
            delays[i] = delay;
            grid->addWidget(delay, port, 3);

            QPushButton* listen = zoza::theme::listenButton(box);
            listen->setObjectName(QStringLiteral("AudioSample") + suffix);
            listen->setAutoDefault(false);
            listenButtons[i] = listen;
            grid->addWidget(listen, port, 4);
            // The device is read at the moment of the click, so the sample is played on the one
            // now shown, even before the preferences are confirmed.
            connect(listen, &QPushButton::clicked, this, [this, device] {
                if (onListenDevice)
                    onListenDevice(device->currentData().toString());
            });
            // A port without a device has nothing to play. This handler covers later changes;
            // setValues() sets the button itself, because an unchanged index sends no signal.
            connect(device, &QComboBox::currentIndexChanged, this, [device, listen] {
                listen->setEnabled(device->currentData().toString() != QLatin1String("@none"));
            });
        }
        page->addWidget(box);
    }
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("MIDI Inputs")).second;
        auto* box = new QGroupBox(QStringLiteral("MIDI Inputs"));
        box->setObjectName(QStringLiteral("MidiInputs"));
        auto* form = new QFormLayout(box);
        midiInputEnabled = new QCheckBox(QStringLiteral("Enable MIDI note input"));
        midiInputEnabled->setObjectName(QStringLiteral("MidiInputEnabled"));
        form->addRow(midiInputEnabled);
        midiInputDevice = new QComboBox;
        midiInputDevice->setObjectName(QStringLiteral("MidiInputDevice"));
        midiInputDevice->addItem(QStringLiteral("None"), QString());
        // The inputs are listed once, when the page is built. A stored device that is not among
        // them is added by selectData() when the values are shown.
        for (const zoza::midi::InputDevice& device : zoza::midi::inputDevices())
            midiInputDevice->addItem(device.name, device.name);
        form->addRow(QStringLiteral("Device"), midiInputDevice);
        midiInputSensitivity = spinBox("MidiInputSensitivity", 0, 300, QStringLiteral(" ms"));
        form->addRow(QStringLiteral("Chord sensitivity"), midiInputSensitivity);
        midiInputChannels = new QComboBox;
        midiInputChannels->setObjectName(QStringLiteral("MidiInputChannels"));
        // The stored numbers do not follow the order of the list: the first entry is 2. The choice
        // must therefore be found and read by its data and not by its position.
        midiInputChannels->addItem(QStringLiteral("Automatic fingering"), 2);
        midiInputChannels->addItem(QStringLiteral("First channel for highest string"), 0);
        midiInputChannels->addItem(QStringLiteral("First channel for lowest string"), 1);
        form->addRow(QStringLiteral("String assignment"), midiInputChannels);
        // The casts give the three different widget classes one common type, which the braced list
        // needs.
        for (QWidget* widget : {static_cast<QWidget*>(midiInputDevice), static_cast<QWidget*>(midiInputSensitivity),
                                static_cast<QWidget*>(midiInputChannels)})
            connect(midiInputEnabled, &QCheckBox::toggled, widget, &QWidget::setEnabled);
        page->addWidget(box);
    }
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("Metronome")).second;
        auto* box = new QGroupBox(QStringLiteral("Metronome"));
        box->setObjectName(QStringLiteral("MetronomeSettings"));
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(QStringLiteral("Note (MIDI)")), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Velocity")), 0, 2);
        // Index 0 is the accented click and index 1 the unaccented one, in the widgets as in the
        // preferences. The grid row is one higher because of the headings.
        for (int i = 0; i < 2; ++i) {
            grid->addWidget(new QLabel(i == 0 ? QStringLiteral("Accented click") : QStringLiteral("Unaccented click")),
                            i + 1, 0);
            QSpinBox* note = spinBox("", 0, 127);
            note->setObjectName(QStringLiteral("MetronomeNote%1").arg(i));
            // The velocity starts at 1, unlike the note number: in MIDI a note-on with velocity 0
            // acts as a note-off and would be silent.
            QSpinBox* velocity = spinBox("", 1, 127);
            velocity->setObjectName(QStringLiteral("MetronomeVelocity%1").arg(i));
            QPushButton* listen = zoza::theme::listenButton(box);
            listen->setObjectName(QStringLiteral("MetronomeListen%1").arg(i));
            listen->setToolTip(QStringLiteral("Listen to this metronome click"));
            listen->setAutoDefault(false);
            metronomeNotes[size_t(i)] = note;
            metronomeVelocities[size_t(i)] = velocity;
            grid->addWidget(note, i + 1, 1);
            grid->addWidget(velocity, i + 1, 2);
            grid->addWidget(listen, i + 1, 3);
            // The click is played with the numbers shown at that moment, so an edit can be heard
            // before it is saved.
            connect(listen, &QPushButton::clicked, this, [this, note, velocity] {
                if (onListenMetronome)
                    onListenMetronome(note->value(), velocity->value());
            });
        }
        page->addWidget(box);
    }
}

void PreferencesDialog::buildPianoRollPages()
{
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("Piano Roll")).second;
        auto* multitrack = new QGroupBox(QStringLiteral("Multitrack display"));
        auto* multitrackForm = new QFormLayout(multitrack);
        alternateTrackOpacity = spinBox("PianoRollAlternateOpacity", 0, 100, QStringLiteral("%"));
        multitrackForm->addRow(QStringLiteral("Other track opacity"), alternateTrackOpacity);
        page->addWidget(multitrack);

        auto* shading = new QGroupBox(QStringLiteral("Pitch row shading"));
        auto* form = new QFormLayout(shading);
        // Adds a colour button and an opacity field to the form. The opacity comes in as a
        // reference to a pointer, so the new box ends up in the dialog's own member, where the
        // transfer functions find it.
        const auto stripe = [this, form](ColorButton& color, const char* colorName, const char* colorLabel,
                                         QSpinBox*& opacity, const char* opacityName, const char* opacityLabel) {
            color.button = new QPushButton;
            color.button->setObjectName(QLatin1String(colorName));
            color.button->setFixedWidth(108);
            color.button->setAutoDefault(false);
            connect(color.button, &QPushButton::clicked, this, [this, &color] {
                pickColor(color);
                // pickColor() changes the stored colour without any widget signal, so the change
                // is reported from here.
                if (changed)
                    changed();
            });
            form->addRow(QLatin1String(colorLabel), color.button);
            opacity = spinBox(opacityName, 0, 100, QStringLiteral("%"));
            form->addRow(QLatin1String(opacityLabel), opacity);
        };
        stripe(keyStripeColor, "PianoRollKeyStripeColor", "Piano roll stripe color", keyStripeOpacity,
               "PianoRollKeyStripeOpacity", "Piano roll stripe opacity");
        stripe(scaleStripeColor, "PianoRollScaleStripeColor", "Scale stripe color", scaleStripeOpacity,
               "PianoRollScaleStripeOpacity", "Scale stripe opacity");
        page->addWidget(shading);
        page->addStretch();
    }
    {
        QVBoxLayout* page = addPreferencesPage(QStringLiteral("Mouse wheel shortcuts")).second;
        auto* box = new QGroupBox(QStringLiteral("Mouse wheel shortcuts"));
        auto* form = new QFormLayout(box);
        // Rows in the order of the page; index into wheelLists (horizontal
        // zoom, vertical zoom, horizontal scroll, vertical scroll).
        const std::tuple<const char*, size_t, const char*, const char*> rows[] = {
            {"Horizontal scroll", 2, "PianoRollHorizontalScrollWheel", "PianoRollInvertHorizontalScroll"},
            {"Vertical scroll", 3, "PianoRollVerticalScrollWheel", "PianoRollInvertVerticalScroll"},
            {"Horizontal zoom", 0, "PianoRollHorizontalZoomWheel", "PianoRollInvertHorizontalZoom"},
            {"Vertical zoom", 1, "PianoRollVerticalZoomWheel", "PianoRollInvertVerticalZoom"}};
        // The page shows scrolling before zooming, but the arrays hold zooming first. The index in
        // the row keeps the two orders apart, so "Horizontal scroll" comes first on the page and
        // fills entry 2.
        for (const auto& [label, index, listName, invertName] : rows) {
            QComboBox* list = wheelGestureCombo(box, listName);
            auto* field = new QWidget(box);
            auto* row = new QHBoxLayout(field);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(list, 1);
            auto* invert = new QCheckBox(QStringLiteral("Invert"), field);
            invert->setObjectName(QLatin1String(invertName));
            row->addWidget(invert);
            form->addRow(QLatin1String(label), field);
            wheelLists[index] = list;
            wheelInverts[index] = invert;
            // A plain copy is made because a structured binding could not be captured by a lambda
            // before C++20.
            const size_t self = index;
            connect(list, &QComboBox::currentIndexChanged, this, [this, self] {
                // While setValues() fills the controls, trading gestures would disturb the set
                // being written, so the handler stays out of it.
                if (updating)
                    return;
                const int gesture = wheelLists[self]->currentData().toInt();
                const int previous = wheelGestures[self];
                // No two actions may share a gesture, so the list that already has the chosen one
                // receives the old one in exchange. From 0, 1, 2, 3, choosing 2 in the first list
                // gives 2, 1, 0, 3.
                for (size_t other = 0; other < 4; ++other) {
                    if (other != self && wheelGestures[other] == gesture) {
                        // Without the blocker, changing the other list would run this same handler
                        // for it in the middle of the exchange.
                        const QSignalBlocker blocker(wheelLists[other]);
                        wheelLists[other]->setCurrentIndex(wheelLists[other]->findData(previous));
                        wheelGestures[other] = previous;
                    }
                }
                // The own entry is written last: the loop above still needs the previous
                // assignment to find the list that has to give way.
                wheelGestures[self] = gesture;
            });
        }
        page->addWidget(box);
    }
    // The information a new score starts with, edited on the song of a fresh
    // document and saved with the preferences on OK.
    scoreInformationDefaults = new DefaultScoreInformationEditor(
        zoza::newScoreDocument().at(zoza::doc::document::song), settingsFile, this);
    addPage(QStringLiteral("Default Score Information"), scoreInformationDefaults, nullptr, true);
}

// Selects an entry by its stored data. A value missing from the list either leaves the selection
// alone or, with addMissing, is appended and selected. The stored value stays as that entry's
// data, so collectValues() returns it unchanged even if, say, a MIDI device is unplugged at the
// moment.
void PreferencesDialog::selectData(QComboBox* combo, const QVariant& value, bool addMissing)
{
    if (!writes(combo))
        return;
    const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else if (addMissing) {
        combo->addItem(value.toString() + QStringLiteral(" (unavailable)"), value);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

void PreferencesDialog::showColor(ColorButton& color, const QColor& value)
{
    // The colour and its button are skipped together when this control may not be written in the
    // current pass; otherwise the two would disagree.
    if (!writes(color.button))
        return;
    color.value = value;
    color.button->setText(value.name().toUpper());
    color.button->setStyleSheet(buttonStyle(value, true));
}

void PreferencesDialog::pickColor(ColorButton& color)
{
    const QColor picked = QColorDialog::getColor(color.value, this, QStringLiteral("Select Color"));
    // Cancelling the colour dialog gives an invalid colour, and the earlier one is kept. Unlike
    // showColor(), a choice made here is stored without asking writes().
    if (!picked.isValid())
        return;
    color.value = picked;
    color.button->setText(picked.name().toUpper());
    color.button->setStyleSheet(buttonStyle(picked, true));
}

void PreferencesDialog::setWheelGestures(const Preferences& values)
{
    // The order is that of the wheel lists: horizontal zoom, vertical zoom, horizontal scroll,
    // vertical scroll. The four names have to stay in step with the indices used when the page is
    // built.
    const std::array<int, 4> wanted{int(values.horizontalZoomWheel), int(values.verticalZoomWheel),
                                    int(values.horizontalScrollWheel), int(values.verticalScrollWheel)};
    // A full pass takes over the wanted set as a whole. A pass limited to visible controls starts
    // from the present assignment and replaces parts of it.
    std::array<int, 4> result = limitToVisible ? wheelGestures : wanted;
    if (limitToVisible) {
        bool conflict = false;
        for (size_t first = 0; first < 4; ++first) {
            if (!wheelLists[first]->isVisibleTo(this))
                continue;
            // Follow the chain of lists that must trade gestures with this one;
            // only a chain of visible lists that closes may change.
            size_t at = first;
            bool closed = false;
            // Suppose the lists hold 0, 1, 2, 3 and 1, 0, 2, 3 is wanted. The first list needs
            // gesture 1, held by the second, which in turn needs 0, held by the first: the chain
            // closes and both may change. If the second is hidden, the chain breaks and the first
            // keeps its gesture.
            for (int step = 0; step < 4; ++step) {
                const auto holder = std::find(wheelGestures.begin(), wheelGestures.end(), wanted[at]);
                if (holder == wheelGestures.end())
                    break;
                const size_t next = size_t(holder - wheelGestures.begin());
                // A list that already has its wanted gesture is its own holder, so its chain
                // closes in the first step and it raises no conflict.
                if (next == first) {
                    closed = true;
                    break;
                }
                if (!wheelLists[next]->isVisibleTo(this))
                    break;
                at = next;
            }
            // Accepting closed chains alone keeps the gestures distinct, as each one given up is
            // taken by another list of the same chain.
            if (closed)
                result[first] = wanted[first];
            else
                conflict = true;
        }
        // The message is shown once after the loop, however many lists were left unchanged.
        if (conflict)
            QMessageBox::information(this, QStringLiteral("Default"),
                                     QStringLiteral("Clear the filter to reset conflicting mouse wheel shortcuts together."));
    }
    wheelGestures = result;
    for (size_t i = 0; i < 4; ++i) {
        if (!writes(wheelLists[i]))
            continue;
        // The assignment is already settled in the array; blocking the signal keeps the list's
        // handler from running while the display catches up.
        const QSignalBlocker blocker(wheelLists[i]);
        wheelLists[i]->setCurrentIndex(wheelLists[i]->findData(wheelGestures[i]));
    }
}

void PreferencesDialog::setValues(const Preferences& values, bool visibleOnly)
{
    // The earlier state of the flag is restored at the end, so a call made while another update is
    // running does not end that update early.
    const bool wasUpdating = updating;
    updating = true;
    // The limit is a member because writes() and setWheelGestures() are called without it as an
    // argument. It is cleared again at the end, so later writes are not restricted by this call.
    limitToVisible = visibleOnly;
    const auto check = [this](QAbstractButton* button, bool on) {
        if (writes(button))
            button->setChecked(on);
    };
    const auto number = [this](QSpinBox* spin, int value) {
        if (writes(spin))
            spin->setValue(value);
    };
    const auto choose = [this](QButtonGroup* group, int id) {
        // An id without a button is ignored and the present choice stays. Checking one button of
        // an exclusive group unchecks the others, so nothing needs to be cleared first.
        if (QAbstractButton* button = group->button(id); button && writes(button))
            button->setChecked(true);
    };

    check(reopenLastFile, values.reopenLastFile);
    check(automaticBackup, values.automaticBackup);
    number(undoCache, values.undoCacheMiB);
    check(checkUpdates, values.checkUpdates);

    const QStringList appearances{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
    // An unknown appearance gives index -1, which the maximum turns into 0, "Light".
    choose(appearanceGroup, std::max<int>(0, int(appearances.indexOf(values.appearance))));
    // A size other than 20 or 25 falls to the first choice, which collectValues() then saves as
    // 16.
    choose(iconSizeGroup, values.iconSize == 20 ? 1 : values.iconSize == 25 ? 2 : 0);
    choose(timelineGroup, std::clamp(values.timelineSize, 0, 2));

    for (size_t slot = 0; slot < fontRows.size(); ++slot) {
        ScoreFontRow& row = fontRows[slot];
        const ScoreFontSetting& font = values.fonts[slot];
        // A family that is not installed is kept as an extra entry, whereas an unknown bold or
        // italic number below leaves the selection as it is.
        selectData(row.family, font.family, true);
        number(row.size, font.size);
        selectData(row.bold, font.bold, false);
        selectData(row.italic, font.italic, false);
        if (writes(row.color)) {
            row.value = font.color;
            updateColorButton(row);
        }
    }

    // If both parts are marked as hidden, the standard notation counts as the hidden one and the
    // tab is shown.
    choose(notationGroup, values.hideStandardNotation ? 2 : values.hideTab ? 1 : 0);
    choose(transpositionGroup, values.fixedTransposition ? 0 : 1);
    selectData(fixedTransposition, values.transpositionSemitones, false);
    // The list is enabled here directly because the radio button sends no signal when its state
    // did not change.
    fixedTransposition->setEnabled(transpositionGroup->checkedId() == 0);
    if (writes(zoom)) {
        const int index = zoom->findText(QStringLiteral("%1%").arg(values.zoom));
        // A zoom outside the offered levels leaves the list on its present entry.
        if (index >= 0)
            zoom->setCurrentIndex(index);
    }
    number(noteSpacing, values.noteSpacing);
    number(progressiveScaling, values.progressiveScaling);
    check(autoMultitrack, values.autoMultitrack);
    check(showSidebar, values.showHorizontalSidebar);
    check(showDynamics, values.showDynamics);

    check(followPlayback, values.followPlayback);
    choose(scrollModeGroup, values.screenScroll ? 0 : 1);

    showColor(paperColor, values.paperColor);
    showColor(textColor, values.textColor);
    showColor(staffColor, values.staffColor);
    showColor(playheadColor, values.playheadColor);
    // The clamp keeps the index within 0 to 4: a stored thickness of 9 selects the last entry, 5.
    if (writes(playheadThickness))
        playheadThickness->setCurrentIndex(std::clamp(values.playheadThickness, 1, 5) - 1);

    check(previewNotes, values.previewNotes);
    for (size_t i = 0; i < 4; ++i) {
        selectData(outputDevices[i], values.outputDevice(int(i) + 1), true);
        listenButtons[i]->setEnabled(outputDevices[i]->currentData().toString() != QLatin1String("@none"));
        if (writes(patchLists[i])) {
            int index = patchLists[i]->findData(values.patches[i]);
            // A patch that is no longer in the library is replaced by "General MIDI", unlike a
            // missing device, which keeps its name in the list.
            if (index < 0)
                index = patchLists[i]->findData(QStringLiteral("General MIDI"));
            patchLists[i]->setCurrentIndex(index);
            // The memory for importPatch() is set here too, since the list sends no signal when
            // the patch found was already selected.
            lastPatches[i] = patchLists[i]->currentData().toString();
        }
        number(delays[i], values.delays[i]);
    }

    check(midiInputEnabled, values.midiInputEnabled);
    selectData(midiInputDevice, values.midiInputDevice, true);
    number(midiInputSensitivity, values.midiInputSensitivity);
    selectData(midiInputChannels, values.midiInputChannels, false);
    // This comes after the check box has been set and follows its actual state, which may differ
    // from the record when the box was not allowed to change.
    for (QWidget* widget : {static_cast<QWidget*>(midiInputDevice), static_cast<QWidget*>(midiInputSensitivity),
                            static_cast<QWidget*>(midiInputChannels)})
        widget->setEnabled(midiInputEnabled->isChecked());

    for (size_t i = 0; i < 2; ++i) {
        number(metronomeNotes[i], values.metronomeNotes[i]);
        number(metronomeVelocities[i], values.metronomeVelocities[i]);
    }

    number(alternateTrackOpacity, values.alternateTrackOpacity);
    showColor(keyStripeColor, values.keyStripeColor);
    number(keyStripeOpacity, values.keyStripeOpacity);
    showColor(scaleStripeColor, values.scaleStripeColor);
    number(scaleStripeOpacity, values.scaleStripeOpacity);
    setWheelGestures(values);
    // The indices are those of the wheel lists, with the two zooms before the two scrolls.
    check(wheelInverts[0], values.invertHorizontalZoom);
    check(wheelInverts[1], values.invertVerticalZoom);
    check(wheelInverts[2], values.invertHorizontalScroll);
    check(wheelInverts[3], values.invertVerticalScroll);

    limitToVisible = false;
    updating = wasUpdating;
}

void PreferencesDialog::collectValues()
{
    // Starting from the initial record keeps the settings that have no control on these pages; a
    // new field without a line below would keep its initial value.
    Preferences p = initialPreferences;
    p.reopenLastFile = reopenLastFile->isChecked();
    p.automaticBackup = automaticBackup->isChecked();
    p.undoCacheMiB = undoCache->value();
    p.checkUpdates = checkUpdates->isChecked();
    // With no button checked, the appearance of the initial record stays.
    if (QAbstractButton* button = appearanceGroup->checkedButton())
        p.appearance = button->text();
    // Turns the id back into a size, so id 1 gives 20. A group with nothing checked reports -1,
    // which the clamp treats as the first choice.
    p.iconSize = std::array<int, 3>{16, 20, 25}[size_t(std::clamp(iconSizeGroup->checkedId(), 0, 2))];
    p.timelineSize = std::clamp(timelineGroup->checkedId(), 0, 2);
    for (size_t slot = 0; slot < fontRows.size(); ++slot) {
        const ScoreFontRow& row = fontRows[slot];
        ScoreFontSetting& font = p.fonts[slot];
        font.family = row.family->currentData().toString();
        font.size = row.size->value();
        font.bold = row.bold->currentData().toInt();
        font.italic = row.italic->currentData().toInt();
        font.color = row.value;
    }
    p.hideStandardNotation = notationGroup->checkedId() == 2;
    p.hideTab = notationGroup->checkedId() == 1;
    p.fixedTransposition = transpositionGroup->checkedId() == 0;
    p.transpositionSemitones = fixedTransposition->currentData().toInt();
    bool ok = false;
    // "125%" loses its last character and becomes 125. A text that is not a number then gives 0.
    const int zoomValue = zoom->currentText().chopped(1).toInt(&ok, 10);
    p.zoom = ok ? zoomValue : 0;
    p.noteSpacing = noteSpacing->value();
    p.progressiveScaling = progressiveScaling->value();
    p.autoMultitrack = autoMultitrack->isChecked();
    p.showHorizontalSidebar = showSidebar->isChecked();
    p.showDynamics = showDynamics->isChecked();
    p.followPlayback = followPlayback->isChecked();
    p.screenScroll = scrollModeGroup->checkedId() == 0;
    p.paperColor = paperColor.value;
    p.textColor = textColor.value;
    p.staffColor = staffColor.value;
    p.playheadColor = playheadColor.value;
    p.playheadThickness = playheadThickness->currentIndex() + 1;
    p.previewNotes = previewNotes->isChecked();
    // The first port has a field of its own, and ports 2 to 4 fill entries 0 to 2 of the other
    // array, hence the index shifted by one.
    p.playbackDevice = outputDevices[0]->currentData().toString();
    for (size_t i = 1; i < 4; ++i)
        p.portDevices[i - 1] = outputDevices[i]->currentData().toString();
    for (size_t i = 0; i < 4; ++i) {
        p.patches[i] = patchLists[i]->currentData().toString();
        p.delays[i] = delays[i]->value();
    }
    p.midiInputEnabled = midiInputEnabled->isChecked();
    p.midiInputDevice = midiInputDevice->currentData().toString();
    p.midiInputSensitivity = midiInputSensitivity->value();
    p.midiInputChannels = midiInputChannels->currentData().toInt();
    for (size_t i = 0; i < 2; ++i) {
        p.metronomeNotes[i] = metronomeNotes[i]->value();
        p.metronomeVelocities[i] = metronomeVelocities[i]->value();
    }
    p.alternateTrackOpacity = alternateTrackOpacity->value();
    p.keyStripeColor = keyStripeColor.value;
    p.keyStripeOpacity = keyStripeOpacity->value();
    p.scaleStripeColor = scaleStripeColor.value;
    p.scaleStripeOpacity = scaleStripeOpacity->value();
    // The gestures are read from the lists, whose data uses the numbers of the enumeration. The
    // handlers keep the lists and the stored assignment equal, so either would give the same
    // answer.
    const auto gesture = [this](size_t i) { return WheelGesture(wheelLists[i]->currentData().toInt()); };
    p.horizontalZoomWheel = gesture(0);
    p.verticalZoomWheel = gesture(1);
    p.horizontalScrollWheel = gesture(2);
    p.verticalScrollWheel = gesture(3);
    p.invertHorizontalZoom = wheelInverts[0]->isChecked();
    p.invertVerticalZoom = wheelInverts[1]->isChecked();
    p.invertHorizontalScroll = wheelInverts[2]->isChecked();
    p.invertVerticalScroll = wheelInverts[3]->isChecked();
    // The record is stored in one step at the end, so editedPreferences does not hold a
    // half-filled state in between.
    editedPreferences = p;
}

void PreferencesDialog::importPatch(int port)
{
    const size_t i = size_t(port - 1);
    QComboBox* list = patchLists[i];
    {
        // The list leaves "Import..." before the file dialog opens, so a cancelled or failed
        // import shows the earlier patch again. If that patch is not found, the first entry is
        // taken.
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(std::max(0, list->findData(lastPatches[i])));
    }
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Instrument Patch"), QString(),
                                                      QStringLiteral("Zororo Pro patches (*.gpp)"));
    if (path.isEmpty())
        return;
    try {
        const QString name = patchLibrary.importPatchFile(path);
        // A file whose name was already present is not recorded as newly imported. The path of a
        // new one points into the gpp folder beside the settings file.
        if (!existingPatchFiles.contains(name + QStringLiteral(".gpp")))
            importedPatchFiles.insert(QFileInfo(settingsFile).absolutePath() + QStringLiteral("/gpp/") + name +
                                      QStringLiteral(".gpp"));
        // The new patch becomes available to the other ports as well. A name already in a list is
        // not added twice, and the insert position keeps "Import..." at the end.
        for (QComboBox* other : patchLists)
            if (other->findData(name) < 0)
                other->insertItem(other->count() - 1, name, name);
        // The signal is no longer blocked here, so selecting the new patch also updates the port's
        // remembered one.
        list->setCurrentIndex(list->findData(name));
    } catch (const std::exception& error) {
        // An exception from the import arrives before any list has been extended, so the lists
        // stay as they were and the port shows its earlier patch.
        QMessageBox::warning(this, QStringLiteral("Instrument Patch"), QString::fromUtf8(error.what()));
    }
}
