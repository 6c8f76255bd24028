/*
 * Builds a form from a JSON track, keeps its controls consistent during editing and turns them
 * back into JSON on acceptance. The pitch boxes hold the actual tuning: the string count, the
 * presets and the step buttons write into them, and a change there looks up the matching preset
 * again. The `syncing` flag holds that lookup back while several boxes change together, and
 * blocked signals keep a preset found by the lookup from being applied in turn. Percussion tracks
 * leave the constructor early, so their string widgets stay null and the code shared by both forms
 * has to allow for that.
 */
#include "track_properties_dialog.h"

#include "document_access.h"
#include "music_libraries.h"
#include "piano_roll_notes.h"
#include "settings_paths.h"
#include "stored_text_edit.h"
#include "theme.h"
#include "track_colour.h"
#include "tuning_library.h"
#include "tuning_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace zoza {

namespace {

// Raises the JSON library's type error when the value is not a string.
QString text(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The stock presets as JSON, made once.
const Json& stockPresets()
{
    static const Json presets = tuningPresets();
    return presets;
}

// A boolean member of a library entry; false when absent or not a boolean
// (the library is the user's own text).
bool flag(const Json& entry, const char* key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

void clearSelection(QSpinBox* box)
{
    // QAbstractSpinBox::lineEdit() is protected, so the editor is found as a child widget instead.
    if (auto* edit = box->findChild<QLineEdit*>())
        edit->deselect();
}

struct StyleOption {
    const char* key;
    const char* text;
};

// The constructor relies on this order: entry 0 is a member of the track itself, the others belong
// to its settings, and entry 6 is the one checked for a new track.
constexpr StyleOption styleOptions[] = {
    {doc::track::indicateTuning, "Indicate Tuning on the Score"},
    {doc::trackSettings::showRhythm, "Show Rhythm with Tab"},
    {doc::trackSettings::extendRhythmic, "Extend Rhythm inside the Tab"},
    {doc::trackSettings::forceHorizontal, "Force Horizontal Beams"},
    {doc::trackSettings::diagramList, "Chord Diagram at Top of Score"},
    {doc::trackSettings::diagramsInScore, "Chord Diagrams in the Score"},
    {doc::trackSettings::diagramsAreBelow, "Chord Names in the Score"},
};

} // namespace

AddTrackPropertiesDialog::AddTrackPropertiesDialog(const Json& trackObject, QWidget* parent, QString settingsFile,
                                                   bool adding, QStringList names)
    : QDialog(parent), track(trackObject), isNew(adding),
      settingsPath(settingsFile.isEmpty() ? settingsFilePath() : std::move(settingsFile)),
      programNames(std::move(names))
{
    // 1.
    program = track.at(doc::track::channel).at(doc::midiChannel::instrument).get<int>();
    const bool percussion = track.at(doc::track::isPercussionTrack).get<bool>();
    const Json& strings = track.at(doc::track::strings);
    const int s = int(strings.size());
    // At least seven rows are built whatever the track has, so raising the string count only needs
    // to show rows, not create them.
    const int rows = std::max(7, s);
    // Extra height for rows beyond the seventh, added to whatever lies below them: 6 strings give
    // 0, 8 strings give 20 and a dialog 416 high.
    const int e = 20 * (rows - 7);
    const Json& settings = track.at(doc::track::settings);

    // 2.
    setObjectName(percussion ? QStringLiteral("AddPercussionPropertiesDialog")
                             : QStringLiteral("AddInstrumentPropertiesDialog"));
    setWindowTitle(QStringLiteral("Track Properties"));
    setFixedSize(percussion ? QSize(415, 182) : QSize(710, 396 + e));
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // 3.
    makeGeometryLabel(this, QStringLiteral("Name of the track"), QRect(16, 12, 240, 16));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("TrackName"));
    nameEdit->setMaxLength(40);
    showStoredText(nameEdit, track.at(doc::track::name).get<std::string>());
    nameEdit->setGeometry(percussion ? QRect(16, 30, 220, 22) : QRect(16, 30, 240, 22));

    // 4.
    const Json& colour = track.at(doc::track::color);
    makeGeometryLabel(this, QStringLiteral("Color"),
                      percussion ? QRect(252, 12, 145, 16) : QRect(270, 12, 145, 16));
    colourBox = makeColorCombo(this,
                               QColor(colour.at(doc::color::r).get<int>(), colour.at(doc::color::g).get<int>(),
                                      colour.at(doc::color::b).get<int>()),
                               QStringLiteral("TrackColor"));
    colourBox->setGeometry(percussion ? QRect(252, 30, 145, 22) : QRect(270, 30, 145, 22));

    // 5.
    auto* notation = new QGroupBox(QStringLiteral("Notation"), this);
    notation->setGeometry(percussion ? QRect(16, 62, 381, 75) : QRect(432, 12, 262, 75));
    addTrackOptionCheckBox(this, notation, QStringLiteral("Standard Notation"), doc::trackSettings::notation,
                           QRect(12, 26, 235, 18), settings.at(doc::trackSettings::notation).get<bool>());
    addTrackOptionCheckBox(this, notation,
                           percussion ? QStringLiteral("Tablature [fret = MIDI note]") : QStringLiteral("Tablature"),
                           doc::trackSettings::tablature,
                           percussion ? QRect(12, 48, 340, 18) : QRect(12, 48, 235, 18),
                           settings.at(doc::trackSettings::tablature).get<bool>());

    // 6.
    if (percussion) {
        // The small form ends here. The tuning members remain null or empty, and `options` holds
        // only the two notation boxes.
        addFixedOkCancelButtons(this, QRect(194, 144, 201, 25), Qt::Horizontal);
        nameEdit->selectAll();
        nameEdit->setFocus(Qt::OtherFocusReason);
        return;
    }

    // 7.
    makeGeometryLabel(this, QStringLiteral("Strings"), QRect(16, 62, 45, 16));
    makeGeometryLabel(this, QStringLiteral("Library tunings"), QRect(72, 62, 246, 16));

    // 8.
    stringCountBox = new QComboBox(this);
    stringCountBox->setObjectName(QStringLiteral("TrackStrings"));
    stringCountBox->setGeometry(16, 80, 48, 22);
    // A new track offers 4 to 7 strings. An existing one also gets its own count when that lies
    // outside: 3 strings give 3 to 7, 8 strings give 4 to 8.
    const int first = isNew || s > 3 ? 4 : s;
    const int last = isNew ? 7 : rows;
    for (int k = first; k <= last; ++k)
        stringCountBox->addItem(QString::number(k), k);
    // Done before currentIndexChanged is connected; otherwise selecting the stored count would
    // replace the stored pitches with the defaults.
    stringCountBox->setCurrentIndex(stringCountBox->findData(s));

    // 9.
    presetBox = new QComboBox(this);
    presetBox->setObjectName(QStringLiteral("TrackTuningPreset"));
    presetBox->setGeometry(72, 80, 306, 22);
    library = loadTuningLibrary(settingsPath);
    libraryUnreadable = tuningLibraryUnreadable(settingsPath);

    // 10.
    auto* tuning = new QGroupBox(QStringLiteral("Tuning"), this);
    tuning->setGeometry(16, 110, 362, 174 + e);
    for (int i = 0; i < rows; ++i) {
        const QString number = QString::number(i + 1);
        auto* row = new QWidget(tuning);
        row->setObjectName(QStringLiteral("TrackStringRow_") + number);
        row->setGeometry(8, 22 + 20 * i, 344, 20);

        auto* listen = new QToolButton(row);
        listen->setObjectName(QStringLiteral("TrackStringPreview_") + number);
        listen->setGeometry(0, 0, 22, 20);
        listen->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/listen.png")));
        listen->setIconSize(QSize(17, 17));
        listen->setFocusPolicy(Qt::NoFocus);

        auto* line = new TuningStringLine(row);
        line->setGeometry(28, 0, 223, 20);
        stringLines.append(line);

        auto* box = new TuningPitchEdit(row);
        box->setObjectName(QStringLiteral("TrackString_") + number);
        box->setGeometry(260, 0, 57, 20);
        box->setRange(0, 127);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Rows beyond the stored strings get a falling placeholder pitch, with 0 as the floor: the
        // seventh row (i = 6) of a six-string track starts at 65 - 30 = 35.
        box->setValue(i < s ? strings.at(size_t(i)).at(doc::zororoString::value).get<int>()
                            : std::max(0, 65 - 5 * i));
        box->setToolTip(pitchName(box->value()));
        pitchBoxes.append(box);
        // The value was set before the handler below exists, so the line's pitch has to be copied
        // by hand. Connecting earlier would also run syncPresetToTuning() before the add and
        // remove buttons are created.
        line->pitch = box->value();
        // Runs for typed, stepped and programmatic changes alike. `syncing` suppresses only the
        // preset lookup inside syncPresetToTuning(); the tooltip and the drawn string are
        // refreshed regardless.
        QObject::connect(box, &QSpinBox::valueChanged, this, [this, box, line](int value) {
            box->setToolTip(pitchName(value));
            if (line->pitch != value) {
                line->pitch = value;
                line->update();
            }
            syncPresetToTuning();
        });
        QObject::connect(listen, &QToolButton::clicked, this, [this, box] {
            // Tested at the click and not when connecting, so the callback can be assigned after
            // construction.
            if (pitchPreview)
                pitchPreview(box->value());
        });
        for (int step : {1, -1}) {
            auto* button = new TuningStepButton(row);
            button->step = step;
            button->setObjectName(QStringLiteral("TrackString_%1_%2").arg(number, step > 0 ? QStringLiteral("Up") : QStringLiteral("Down")));
            // The two buttons share the 20-pixel row, up in the upper half and down in the lower.
            button->setGeometry(320, step > 0 ? 0 : 10, 20, 10);
            button->setIconSize(QSize(9, 9));
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QToolButton::clicked, this, [box, step] {
                // The box's range clamps the result, so stepping up from 127 or down from 0
                // changes nothing.
                box->setValue(box->value() + step);
                clearSelection(box);
            });
        }
    }

    // 11.
    QObject::connect(stringCountBox, &QComboBox::currentIndexChanged, this, [this] { applyDefaultTuning(); });
    // Connected while the box is still empty; fillTuningPresets() and syncPresetToTuning() block
    // this signal when they change the box themselves.
    QObject::connect(presetBox, &QComboBox::currentIndexChanged, this, [this](int index) { applyPreset(index); });

    // 12.
    addButton = new QToolButton(this);
    addButton->setObjectName(QStringLiteral("TrackTuningAdd"));
    addButton->setGeometry(382, 80, 21, 22);
    addButton->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Tuning_Add.png")));
    addButton->setIconSize(QSize(18, 18));
    QObject::connect(addButton, &QToolButton::clicked, this, [this] { editTuning(); });
    removeButton = new QToolButton(this);
    removeButton->setObjectName(QStringLiteral("TrackTuningRemove"));
    removeButton->setGeometry(405, 80, 21, 22);
    removeButton->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Tuning_Remove.png")));
    removeButton->setIconSize(QSize(18, 18));
    removeButton->setToolTip(QStringLiteral("Delete saved tuning"));
    QObject::connect(removeButton, &QToolButton::clicked, this, [this] { deleteSavedTuning(); });

    // 13.
    QPushButton* listenAll = zoza::theme::listenButton(this);
    listenAll->setObjectName(QStringLiteral("TrackTuningPreview"));
    listenAll->setGeometry(16, 358 + e, 97, 25);
    QObject::connect(listenAll, &QPushButton::clicked, this, [this] { previewTuning(); });

    // 14.
    for (int step : {1, -1}) {
        auto* button = new TuningStepButton(this);
        button->step = step;
        button->setObjectName(step > 0 ? QStringLiteral("TrackTuningUp") : QStringLiteral("TrackTuningDown"));
        button->setGeometry(382, step > 0 ? 185 : 210, 26, 22);
        button->setIconSize(QSize(13, 13));
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, this, [this, step] {
            // Without the flag each box would trigger its own lookup, and a half-shifted tuning
            // could briefly match some preset. One lookup follows once all the boxes are done.
            syncing = true;
            // Only the shown rows move: with six strings the hidden seventh row keeps its pitch.
            const int n = std::min<int>(stringCountBox->currentData().toInt(), int(pitchBoxes.size()));
            for (int i = 0; i < n; ++i) {
                pitchBoxes[i]->setValue(pitchBoxes[i]->value() + step);
                clearSelection(pitchBoxes[i]);
            }
            syncing = false;
            syncPresetToTuning();
        });
    }

    // 15.
    makeGeometryLabel(this, QStringLiteral("Frets"), QRect(16, 291 + e, 45, 16));
    makeGeometryLabel(this, QStringLiteral("Capo"), QRect(80, 291 + e, 45, 16));
    fretsBox = new QSpinBox(this);
    fretsBox->setObjectName(QStringLiteral("TrackFrets"));
    fretsBox->setGeometry(16, 310 + e, 50, 22);
    // The range comes before the value because a spin box clamps what it is given. A fret count
    // outside 1 to 99 shows as the nearer limit, and accept() stores what is shown.
    fretsBox->setRange(1, 99);
    fretsBox->setValue(track.at(doc::track::fretCount).get<int>());
    capoBox = new QSpinBox(this);
    capoBox->setObjectName(QStringLiteral("TrackCapo"));
    capoBox->setGeometry(80, 310 + e, 50, 22);
    capoBox->setRange(0, 36);
    capoBox->setValue(track.at(doc::track::offset).get<int>());

    // 16.
    QCheckBox* twelve = addTrackOptionCheckBox(this, this, QStringLiteral("Simulate 12 String Zororo"),
                                               doc::track::is12StringedZororoTrack, QRect(148, 294 + e, 240, 18),
                                               track.at(doc::track::is12StringedZororoTrack).get<bool>());
    QCheckBox* banjo = addTrackOptionCheckBox(this, this, QStringLiteral("Short 5th Banjo String"),
                                              doc::track::isBanjoTrack, QRect(148, 316 + e, 240, 18),
                                              track.at(doc::track::isBanjoTrack).get<bool>());

    // 17.
    capoOverlay = new TuningCapoOverlay(tuning);
    const int shown = stringCountBox->currentData().toInt();
    // The overlay starts level with the first row and covers 20 pixels for each shown string, so
    // six strings give a height of 120. applyStringCount() keeps the height up to date afterwards.
    capoOverlay->setGeometry(76, 22, 11, 20 * shown);
    capoOverlay->setFixedHeight(20 * shown);
    capoOverlay->capo = capoBox->value();
    capoOverlay->setVisible(capoOverlay->capo > 0);
    // The rows are siblings of the overlay in the same group box, so it has to be stacked above
    // them to be seen.
    capoOverlay->raise();
    QObject::connect(capoBox, &QSpinBox::valueChanged, this, [this](int value) {
        capoOverlay->capo = value;
        capoOverlay->setVisible(value > 0);
        capoOverlay->update();
    });

    // 18.
    for (int i = 0; i < stringLines.size(); ++i) {
        TuningStringLine* line = stringLines[i];
        line->twelveString = twelve->isChecked();
        // The line is the context object, so the connection ends with it and the lambda cannot
        // outlive the pointer it holds.
        QObject::connect(twelve, &QCheckBox::toggled, line, [line](bool on) {
            line->twelveString = on;
            line->update();
        });
        // The short banjo string is the fifth, index 4. At least seven lines were built, so this
        // branch is always reached, even when that row is hidden.
        if (i == 4) {
            line->banjo = banjo->isChecked();
            QObject::connect(banjo, &QCheckBox::toggled, line, [line](bool on) {
                line->banjo = on;
                line->update();
            });
        }
    }

    // 19.
    auto* style = new QGroupBox(QStringLiteral("Style"), this);
    style->setGeometry(432, 104, 262, 191);
    for (int j = 0; j < 7; ++j) {
        const StyleOption& option = styleOptions[j];
        // A new track ignores the stored style flags and starts with only the last option checked.
        bool checked = j == 6;
        if (!isNew)
            checked = j == 0 ? track.at(option.key).get<bool>() : settings.at(option.key).get<bool>();
        addTrackOptionCheckBox(this, style, QString::fromLatin1(option.text), option.key,
                               QRect(12, 23 + 23 * j, 244, 18), checked);
    }
    QCheckBox* showRhythm = options.at(doc::trackSettings::showRhythm);
    QCheckBox* extend = options.at(doc::trackSettings::extendRhythmic);
    QObject::connect(showRhythm, &QCheckBox::toggled, extend, &QCheckBox::setEnabled);
    // toggled is emitted only on a change, so the initial enabled state has to be set separately.
    extend->setEnabled(showRhythm->isChecked());
    // These calls need everything above: the option boxes, the overlay, and the add and remove
    // buttons that the preset lookup enables. For a new track applyDefaultTuning() then replaces
    // the pitches and repeats both steps.
    applyStringCount();
    fillTuningPresets();
    if (isNew)
        applyDefaultTuning();
    addFixedOkCancelButtons(this, QRect(493, 358 + e, 201, 25), Qt::Horizontal);

    // 20.
    nameEdit->selectAll();
    nameEdit->setFocus(Qt::OtherFocusReason);
}

AddTrackPropertiesDialog::~AddTrackPropertiesDialog() = default;

Json AddTrackPropertiesDialog::tuningValues() const
{
    Json values = Json::array();
    if (!stringCountBox)
        return values;
    bool ok = false;
    const int n = stringCountBox->currentData().toInt(&ok);
    // With no current item the data is an invalid variant and the conversion fails, which gives an
    // empty tuning rather than one of zero strings taken from a bad number.
    if (!ok)
        return values;
    for (int i = 0; i < n && i < pitchBoxes.size(); ++i)
        values.push_back(pitchBoxes[i]->value());
    return values;
}

bool AddTrackPropertiesDialog::is12StringChecked() const
{
    // The percussion form never adds this option, so a missing entry counts as unchecked.
    const auto option = options.find(doc::track::is12StringedZororoTrack);
    return option != options.end() && option->second->isChecked();
}

void AddTrackPropertiesDialog::applyStringCount()
{
    const int n = stringCountBox->currentData().toInt();
    // Hiding the parent row also hides its listen button, drawn string and step buttons. A hidden
    // box keeps its pitch, but tuningValues() stops before it.
    for (int i = 0; i < pitchBoxes.size(); ++i)
        pitchBoxes[i]->parentWidget()->setVisible(i < n);
    if (capoOverlay) {
        capoOverlay->setFixedHeight(20 * n);
        capoOverlay->update();
    }
    const auto banjo = options.find(doc::track::isBanjoTrack);
    if (banjo != options.end()) {
        // Only a five-string track can have the short string. For other counts the box is also
        // unchecked, so accept() cannot store a leftover setting; unchecking also updates the
        // drawn fifth line through its toggled handler.
        banjo->second->setEnabled(n == 5);
        if (n != 5)
            banjo->second->setChecked(false);
    }
}

// Runs whenever the string count changes, for existing tracks too: pitches and colour are then
// replaced, while the program is chosen only for a new track.
void AddTrackPropertiesDialog::applyDefaultTuning()
{
    if (syncing)
        return;
    syncing = true;
    const int n = stringCountBox->currentData().toInt();
    static const std::vector<int> four = {43, 38, 33, 28};
    static const std::vector<int> five = {43, 38, 33, 28, 23};
    static const std::vector<int> other = {64, 59, 55, 50, 45, 40, 35};
    // Counts other than 4 and 5 take the start of the seven-value list: 6 strings get 64, 59, 55,
    // 50, 45, 40, and 7 add 35. An eighth row keeps the pitch it had.
    const std::vector<int>& defaults = n == 4 ? four : n == 5 ? five : other;
    for (int i = 0; i < std::min<int>(n, int(defaults.size())) && i < pitchBoxes.size(); ++i) {
        pitchBoxes[i]->setValue(defaults[size_t(i)]);
        clearSelection(pitchBoxes[i]);
    }
    const QColor colour = n <= 5 ? QColor(255, 255, 0) : QColor(255, 0, 0);
    if (isNew)
        program = n <= 5 ? 34 : 30;
    // The colour is found by value and not by position; if no item holds it, the current choice
    // stays.
    for (int i = 0; i < colourBox->count(); ++i) {
        if (colourBox->itemData(i).value<QColor>() == colour) {
            colourBox->setCurrentIndex(i);
            break;
        }
    }
    // Must be cleared before the refill, whose closing syncPresetToTuning() returns at once while
    // the flag is set.
    syncing = false;
    applyStringCount();
    fillTuningPresets();
}

void AddTrackPropertiesDialog::fillTuningPresets()
{
    // Clearing and refilling move the current index, which would otherwise call applyPreset() on a
    // half-built list.
    presetBox->blockSignals(true);
    presetBox->clear();
    presetBox->addItem(QString());
    // -2 marks the blank entry, shown when the pitches match no preset. It carries no pitch data.
    presetBox->setItemData(0, -2, PresetLibraryIndexRole);
    for (const Json& preset : stockPresets())
        addPresetItem(preset, -1);
    // The library position is stored with the item because the two numberings differ: stock
    // presets come first and entries of another string count are left out.
    for (size_t i = 0; i < library.size(); ++i)
        addPresetItem(library[i], int(i));
    presetBox->blockSignals(false);
    syncPresetToTuning();
}

void AddTrackPropertiesDialog::addPresetItem(const Json& entry, int index)
{
    const Json values = entry.value(doc::tuningPreset::values, Json::array());
    // Only tunings of the current string count are listed: with six strings selected, an entry of
    // five values is skipped. An entry without values counts as empty.
    if (int(values.size()) != stringCountBox->currentData().toInt())
        return;
    const int item = presetBox->count();
    presetBox->addItem(text(entry.at(doc::tuningPreset::name)));
    // Kept as compact text, such as [64,59,55,50,45,40], because syncPresetToTuning() compares it
    // with the dump of the current pitches as a plain string. A change of format has to be made on
    // both sides.
    presetBox->setItemData(item, QString::fromStdString(values.dump()), PresetValuesRole);
    presetBox->setItemData(item, index, PresetLibraryIndexRole);
    presetBox->setItemData(item, flag(entry, doc::tuningPreset::simulate12), PresetSimulate12Role);
    presetBox->setItemData(item, flag(entry, doc::tuningPreset::banjo), PresetBanjoRole);
    // When the entry names no integer program the role stays unset, and applyPreset() sees that as
    // an invalid variant.
    const auto instrument = entry.find(doc::tuningPreset::instrument);
    if (instrument != entry.end() && instrument->is_number_integer())
        presetBox->setItemData(item, instrument->get<int>(), PresetProgramRole);
}

void AddTrackPropertiesDialog::syncPresetToTuning()
{
    if (syncing || !presetBox)
        return;
    const QString key = QString::fromStdString(tuningValues().dump());
    // Index 0, the blank entry, stands for no match. The first match wins, so a stock preset comes
    // before a saved one with the same pitches.
    int index = 0;
    for (int i = 1; i < presetBox->count(); ++i) {
        if (presetBox->itemData(i, PresetValuesRole).toString() == key) {
            index = i;
            break;
        }
    }
    // With signals on, merely matching a preset by pitch would run applyPreset() and overwrite the
    // 12-string and banjo options and, for a new track, the program.
    presetBox->blockSignals(true);
    presetBox->setCurrentIndex(index);
    presetBox->blockSignals(false);
    const int r = presetBox->itemData(index, PresetLibraryIndexRole).toInt();
    // The blank entry (-2) can be added but not removed, a stock one (-1) allows neither, and a
    // saved one (0 or more) allows both. An unreadable library disables adding only once the user
    // has been warned, so the first click still reaches editTuning().
    addButton->setEnabled(r != -1 && !(libraryUnreadable && libraryWarningShown));
    removeButton->setEnabled(r >= 0);
    if (libraryUnreadable && libraryWarningShown)
        addButton->setToolTip(QStringLiteral("The saved tunings could not be read"));
    else if (r == -1)
        addButton->setToolTip(QStringLiteral("Stock tuning cannot be edited"));
    else if (r >= 0)
        addButton->setToolTip(QStringLiteral("Edit saved tuning"));
    else
        addButton->setToolTip(QStringLiteral("Add this tuning to the library"));
}

void AddTrackPropertiesDialog::applyPreset(int index)
{
    // The blank entry and an empty box (-1) leave the pitches as they are.
    if (index <= 0)
        return;
    const QByteArray data = presetBox->itemData(index, PresetValuesRole).toString().toUtf8();
    // With exceptions turned off, bad text yields a discarded value, which the array test below
    // rejects. `data` is a named variable because the parser reads through pointers into it.
    const Json values = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (!values.is_array())
        return;
    // Otherwise the first changed box would look up a mixture of old and new pitches and move the
    // selection in the middle of the loop.
    syncing = true;
    for (size_t i = 0; i < values.size() && int(i) < pitchBoxes.size(); ++i) {
        pitchBoxes[int(i)]->setValue(values[i].get<int>());
        clearSelection(pitchBoxes[int(i)]);
    }
    syncing = false;
    if (const auto twelve = options.find(doc::track::is12StringedZororoTrack); twelve != options.end())
        twelve->second->setChecked(presetBox->itemData(index, PresetSimulate12Role).toBool());
    if (const auto banjo = options.find(doc::track::isBanjoTrack); banjo != options.end())
        banjo->second->setChecked(presetBox->itemData(index, PresetBanjoRole).toBool());
    const QVariant presetProgram = presetBox->itemData(index, PresetProgramRole);
    // An existing track keeps its program, and a preset without one leaves the earlier choice in
    // place.
    if (isNew && presetProgram.isValid())
        program = presetProgram.toInt();
    // Makes up for the lookups held back above and refreshes the add and remove buttons, which is
    // needed even when no pitch actually changed.
    syncPresetToTuning();
}

void AddTrackPropertiesDialog::previewTuning()
{
    QList<int> pitches;
    for (const Json& value : tuningValues())
        pitches.append(value.get<int>());
    if (tuningPreview)
        tuningPreview(pitches);
}

// All edits go into a copy of `track`, so members the form does not show are kept. `track` itself
// stays unchanged, which the comparison of the strings further down depends on.
void AddTrackPropertiesDialog::accept()
{
    // 1, 2.
    if (nameEdit->text().trimmed().isEmpty()) {
        nameEdit->setFocus();
        return;
    }
    if (!options.at(doc::trackSettings::notation)->isChecked() &&
        !options.at(doc::trackSettings::tablature)->isChecked())
        return;
    // 3 - 6.
    Json edited = track;
    takeEditedText(nameEdit, edited[doc::track::name]);
    const QColor colour = colourBox->currentData().value<QColor>();
    edited[doc::track::color][doc::color::r] = colour.red();
    edited[doc::track::color][doc::color::g] = colour.green();
    edited[doc::track::color][doc::color::b] = colour.blue();
    // For an existing track the stored instrument is left alone.
    if (isNew)
        edited[doc::track::channel][doc::midiChannel::instrument] = program;
    edited[doc::track::settings][doc::trackSettings::forceChannels] = false;
    // 7.
    for (const auto& [key, box] : options) {
        // The option's key decides its place: a member the track already has, such as the banjo
        // flag, is set there, and any other key goes into the settings.
        if (edited.is_object() && edited.contains(key))
            edited[key] = box->isChecked();
        else
            edited[doc::track::settings][key] = box->isChecked();
    }
    // 8.
    if (stringCountBox) {
        const Json values = tuningValues();
        Json strings = Json::array();
        // Strings are numbered from 1 starting at the top row, so a tuning beginning 64, 59 gives
        // number 1 the value 64 and number 2 the value 59.
        for (size_t i = 0; i < values.size(); ++i) {
            Json string = Json::object();
            string[doc::typeTag] = "ZororoString";
            string[doc::zororoString::number] = int(i) + 1;
            string[doc::zororoString::value] = values[i];
            strings.push_back(std::move(string));
        }
        edited[doc::track::strings] = std::move(strings);
        edited[doc::track::fretCount] = fretsBox->value();
        edited[doc::track::offset] = capoBox->value();
        // Replaces what the loop above stored: the extend box can stay checked while it is
        // disabled, and it counts only together with the rhythm option.
        edited[doc::track::settings][doc::trackSettings::extendRhythmic] =
            options.at(doc::trackSettings::showRhythm)->isChecked() &&
            options.at(doc::trackSettings::extendRhythmic)->isChecked();
        // The transposition is recalculated only when the strings differ, so other edits keep the
        // stored value. The last row decides: a four-string tuning ending in 28 gives 12, a
        // six-string one ending in 40 gives 0.
        if (edited.at(doc::track::strings) != track.at(doc::track::strings) && !values.empty())
            edited[doc::track::clefTranspose] = values.back().get<int>() <= 33 ? 12 : 0;
    }
    // Set before the base call, because closing the dialog lets the caller of exec() continue and
    // read it.
    result = std::move(edited);
    // 9.
    QDialog::accept();
}

void AddTrackPropertiesDialog::reject()
{
    // `result` is not touched, so a cancelled dialog leaves no edited track behind.
    QDialog::reject();
}

} // namespace zoza
