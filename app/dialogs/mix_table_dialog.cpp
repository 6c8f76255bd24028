/*
 * Edits the mix change of one point in the score through a fixed-size window with rows for
 * instrument, volume, pan and tempo. The constructor fills the controls from the change, or from
 * the current mix state where the change has no item, and remembers the values it started with. On
 * OK, accept() starts from the input change and writes ticked rows as items and unticked ones as
 * null, leaving members it has no controls for as they were. The result equals the input until OK,
 * and may become null when nothing worth keeping remains.
 */
#include "mix_table_dialog.h"

#include "default_objects.h"
#include "dialog_kit.h"
#include "document_access.h"
#include "mixer_widgets.h"
#include "stored_text_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zoza::dialogs {

namespace {

namespace mix = zoza::doc::mixTableChange;
namespace item = zoza::doc::mixTableItem;
namespace wah = zoza::doc::wahEffect;

// Indexed by the Row value, so the order here must match the enum. The same keys find items in the
// change, plain numbers in the mix state and the suffixes of the widget names.
constexpr std::array<const char*, MixTable::RowCount> rowKeys = {
    mix::instrument, mix::volume, mix::balance, mix::chorus, mix::reverb, mix::phaser, mix::tremolo, mix::tempo};

// The rows with controls, in the order they are built and read back.
constexpr std::array<MixTable::Row, 4> editableRows = {MixTable::Instrument, MixTable::Volume, MixTable::Balance,
                                                       MixTable::Tempo};

// Starting values for a row with no usable number, in stored units: 8 for balance is the centre of
// 0 to 16 and shows as 0.
int rowDefault(MixTable::Row row)
{
    switch (row) {
    case MixTable::Instrument: return 24;
    case MixTable::Volume: return 13;
    case MixTable::Balance: return 8;
    default: return 120;
    }
}

// A number member as an int (fractions rounded), else the fallback.
int numberOr(const zoza::Json& object, const char* key, int fallback)
{
    if (!object.is_object())
        return fallback;
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number())
        return fallback;
    // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
    // int.
    if (member->is_number_integer())
        return int(std::clamp<long long>(member->get<long long>(), INT_MIN, INT_MAX));
    // Halves round away from zero (2.5 gives 3). Infinity and NaN take the fallback, and the clamp
    // comes before the cast because converting an out-of-range double to int is undefined.
    const double value = member->get<double>();
    return std::isfinite(value) ? int(std::clamp(std::round(value), double(INT_MIN), double(INT_MAX))) : fallback;
}

// Only a real boolean counts; a number such as 1 or a string gives the fallback.
bool flagOr(const zoza::Json& object, const char* key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    const auto member = object.find(key);
    return member != object.end() && member->is_boolean() ? member->get<bool>() : fallback;
}

// The item of a row when the change holds one (an object), else null.
const zoza::Json* presentItem(const zoza::Json& change, const char* key)
{
    if (!change.is_object())
        return nullptr;
    const auto member = change.find(key);
    // The pointer leads into the change itself, so it must not be used after that member is
    // replaced or erased.
    return member != change.end() && member->is_object() ? &*member : nullptr;
}

// Returns the widget with its own type, so creating, naming and positioning fit in one expression.
// An empty name leaves the object name unset.
template <class Widget>
Widget* placed(Widget* widget, const QString& objectName, int x, int y, int width, int height)
{
    if (!objectName.isEmpty())
        widget->setObjectName(objectName);
    widget->setGeometry(x, y, width, height);
    return widget;
}

QString rowName(const char* pattern, MixTable::Row row)
{
    return QString::fromLatin1(pattern).arg(QLatin1String(rowKeys[size_t(row)]));
}

// A value that is not listed gives index -1 and so no selection. That is why the constructor adds
// an entry for an unlisted drum kit or a duration above 16 before calling this.
void selectData(QComboBox* combo, int data)
{
    combo->setCurrentIndex(combo->findData(data));
}

} // namespace

MixTable::MixTable(const zoza::Json& change, const QStringList& patchNames, QWidget* parent,
                   const zoza::Json& mixState, bool percussion)
    : QDialog(parent), input(change), result(change)
{
    setObjectName(QStringLiteral("MixTableChangeDialog"));
    setWindowTitle(QStringLiteral("Mix Table"));
    // The controls sit at absolute coordinates without a layout, so the window must not be
    // resized.
    setFixedSize(423, 228);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    auto* newValue = placed(new QLabel(QStringLiteral("New value"), this), QString(), 105, 49, 94, 16);
    newValue->setAlignment(Qt::AlignCenter);
    auto* transition = placed(new QLabel(QStringLiteral("Transition"), this), QString(), 205, 49, 89, 16);
    transition->setAlignment(Qt::AlignCenter);

    for (const Row row : editableRows) {
        const char* key = rowKeys[size_t(row)];
        const zoza::Json* present = presentItem(change, key);
        // A stored item wins over the mix state: with volume 10 in the change and 12 in the state
        // the row shows 10; without the item it shows 12, disabled. An item lacking a numeric
        // value goes straight to the row default, not to the mix state.
        const int initial = present ? numberOr(*present, item::value, rowDefault(row))
                                    : numberOr(mixState, key, rowDefault(row));
        const int rowY = row == Volume ? 68 : row == Balance ? 96 : 130;
        // Gathers the row's widgets so that its tick box can enable and disable them together.
        QList<QWidget*> controls;

        const QString boxText = QString::fromLatin1(row == Instrument ? "Instrument"
                                                    : row == Volume   ? "Volume"
                                                    : row == Balance  ? "Pan"
                                                                      : "Tempo");
        auto* enable = row == Instrument
                           ? placed(new QCheckBox(boxText, this), rowName("MixEnable_%1", row), 13, 22, 80, 19)
                           : placed(new QCheckBox(boxText, this), rowName("MixEnable_%1", row), 13, rowY + 2, 92, 19);
        enableBoxes[size_t(row)] = enable;

        if (row == Instrument) {
            instrumentCombo = placed(new QComboBox(this), rowName("MixValue_%1", row), 96, 20, 308, 22);
            if (percussion) {
                for (const DrumKit& kit : drumKitNames())
                    instrumentCombo->addItem(QStringLiteral("%1 - %2").arg(kit.program).arg(kit.name), kit.program);
                // Keeps a program outside the known kits selectable, so pressing OK does not
                // change it.
                if (instrumentCombo->findData(initial) < 0)
                    instrumentCombo->addItem(QStringLiteral("Drum kit (program %1)").arg(initial), initial);
            } else {
                for (int program = 0; program < 128; ++program) {
                    const QString name =
                        program < patchNames.size() ? patchNames[program] : QStringLiteral("Program %1").arg(program);
                    instrumentCombo->addItem(QStringLiteral("%1 - %2").arg(program).arg(name), program);
                }
            }
            selectData(instrumentCombo, initial);
            controls << instrumentCombo;
        } else if (row == Tempo) {
            auto* spin = placed(makeSpinBox("", 1, 999, initial), rowName("MixValue_%1", row), 119, 130, 65, 22);
            spin->setParent(this);
            valueSpins[size_t(row)] = spin;
            controls << spin;
        } else {
            const bool pan = row == Balance;
            // Pan is stored as 0 to 16 but shown as -8 to 8: a stored 3 appears as -5, and
            // accept() adds the 8 back.
            const int shift = pan ? 8 : 0;
            auto* spin = placed(makeSpinBox("", pan ? -8 : 0, pan ? 8 : 16, initial - shift),
                                rowName("MixValue_%1", row), 160, rowY, 39, 22);
            spin->setParent(this);
            // The slider is what the user sees; the hidden spin box holds the value that accept()
            // reads.
            spin->hide();
            valueSpins[size_t(row)] = spin;
            auto* slider = new MixerSlider(this);
            placed(slider, rowName("MixSlider_%1", row), pan ? 117 : 105, rowY, pan ? 76 : 94, 22);
            slider->setFocusPolicy(Qt::WheelFocus);
            slider->setMinimumWidth(45);
            slider->setMaximumHeight(22);
            slider->setProperty("HandleWidth", 19);
            slider->setProperty("FillBothSides", pan);
            slider->setRange(spin->minimum(), spin->maximum());
            slider->setValue(spin->value());
            // The two follow each other without looping, since setting a value that is already
            // current emits no signal.
            connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            controls << slider << spin;
        }

        if (row != Instrument) {
            const int duration = present ? numberOr(*present, item::duration, 0) : 0;
            auto* combo = placed(new QComboBox(this), rowName("MixDuration_%1", row), 205, rowY, 89, 22);
            combo->addItem(QStringLiteral("Immediately"), 0);
            for (int beats = 1; beats <= 16; ++beats)
                combo->addItem(QStringLiteral("%1 beat%2").arg(beats).arg(QLatin1String(beats == 1 ? "" : "s")), beats);
            // Longer stored durations get their own entry; 24, for instance, is added as "24
            // beats" and selected.
            if (duration > 16)
                combo->addItem(QStringLiteral("%1 beats").arg(duration), duration);
            selectData(combo, duration);
            durationCombos[size_t(row)] = combo;
            initialDurations[size_t(row)] = duration;
            controls << combo;
        }
        if (row == Volume || row == Balance) {
            auto* all = placed(new QCheckBox(QStringLiteral("All Tracks"), this), rowName("MixAll_%1", row), 309,
                               rowY + 2, 103, 19);
            const bool allTracks = present && flagOr(*present, item::allTracks, false);
            all->setChecked(allTracks);
            allTracksBoxes[size_t(row)] = all;
            initialAllTracks[size_t(row)] = allTracks;
            controls << all;
        }
        // Kept in stored units, before the pan shift, because accept() compares it after adding
        // the shift back.
        initialValues[size_t(row)] = initial;

        if (row == Tempo) {
            // The name and the hide flag belong to the change as a whole, not to the tempo item,
            // but they are enabled together with the tempo row.
            tempoNameCombo = placed(new QComboBox(this), QStringLiteral("MixTempoName"), 119, 156, 175, 22);
            tempoNameCombo->setEditable(true);
            tempoNameCombo->addItems({QString(), QStringLiteral("Slow"), QStringLiteral("Slower"),
                                      QStringLiteral("Moderate"), QStringLiteral("Fast"), QStringLiteral("Faster"),
                                      QStringLiteral("Galloping"), QStringLiteral("Blasting"),
                                      QStringLiteral("Magical"), QStringLiteral("In a High Speed Way")});
            QLineEdit* line = tempoNameCombo->lineEdit();
            line->setMaxLength(64);
            line->setPlaceholderText(QStringLiteral("<Blank>"));
            line->setObjectName(QStringLiteral("MixTempoName"));
            std::string name;
            if (change.is_object()) {
                const auto stored = change.find(mix::tempoName);
                if (stored != change.end() && stored->is_string())
                    name = stored->get<std::string>();
            }
            // Must follow addItems: filling an empty combo box selects its first entry, here the
            // blank one, which would replace the text.
            showStoredText(line, name);
            hideTempoCheck = placed(new QCheckBox(QStringLiteral("Hide Tempo"), this), QStringLiteral("MixHideTempo"),
                                    309, 158, 103, 19);
            hideTempoCheck->setChecked(flagOr(change, mix::hideTempo, false));
            controls << tempoNameCombo << hideTempoCheck;
        }

        enable->setChecked(present != nullptr);
        for (QWidget* control : controls) {
            // Set directly as well as connected, because the box got its state before the
            // connection existed.
            control->setEnabled(present != nullptr);
            connect(enable, &QCheckBox::toggled, control, &QWidget::setEnabled);
        }
    }

    auto* clear = placed(new QPushButton(QStringLiteral("Clear"), this), QStringLiteral("ClearMixEvent"), 13, 190, 97, 25);
    // Only the controls change here; the event is dropped on OK, and only if no row has been
    // ticked again by then. Rows without controls have no box, hence the null check.
    connect(clear, &QPushButton::clicked, this, [this] {
        cleared = true;
        for (QCheckBox* box : enableBoxes) {
            if (box)
                box->setChecked(false);
        }
        tempoNameCombo->setEditText(QString());
        hideTempoCheck->setChecked(false);
    });

    auto* buttons = placed(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), QString(), 205,
                           190, 201, 25);
    connect(buttons, &QDialogButtonBox::accepted, this, &MixTable::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MixTable::reject);
}

MixTable::~MixTable() = default;

void MixTable::accept()
{
    const zoza::Json defaultChange = zoza::templateFor("MixTableChange");
    // Starting from the input carries over what the dialog does not show, such as chorus or reverb
    // items and an existing wah.
    zoza::Json built = input.is_object() ? input : defaultChange;
    built.erase(mix::gpifOffset);

    bool anyEnabled = false;
    for (const Row row : editableRows) {
        const size_t r = size_t(row);
        const char* key = rowKeys[r];
        if (!enableBoxes[r]->isChecked()) {
            built[key] = nullptr;
            continue;
        }
        anyEnabled = true;
        const zoza::Json* current = presentItem(built, key);
        // A copy, so members of the item that are not edited here survive and the assignment to
        // built[key] below cannot disturb it.
        zoza::Json entry = current ? *current : zoza::templateFor("MixTableItem");
        // Asks the input, not the built change: a row that had no item there gets all its members
        // written, even those left at their starting values.
        const bool present = presentItem(input, key) != nullptr;

        const int value = row == Instrument ? instrumentCombo->currentData().toInt()
                                            : valueSpins[r]->value() + (row == Balance ? 8 : 0);
        // An untouched value keeps its stored form. A stored 7.6 shows as 8 and, if left at 8,
        // stays 7.6.
        if (!present || value != initialValues[r])
            entry[item::value] = value;
        if (row != Instrument) {
            const int duration = durationCombos[r]->currentData().toInt();
            if (!present || duration != initialDurations[r])
                entry[item::duration] = duration;
        }
        if (row == Volume || row == Balance) {
            const bool allTracks = allTracksBoxes[r]->isChecked();
            if (!present || allTracks != initialAllTracks[r])
                entry[item::allTracks] = allTracks;
        }
        built[key] = std::move(entry);
    }

    takeEditedText(tempoNameCombo->lineEdit(), built[mix::tempoName]);
    built[mix::hideTempo] = hideTempoCheck->isChecked();

    if (anyEnabled) {
        // A missing wah and a null one are treated alike: a change with an active row gets the
        // template wah.
        if (built.value(mix::wah, zoza::Json()).is_null())
            built[mix::wah] = zoza::templateFor("WahEffect");
    } else if (cleared) {
        // After Clear the whole change goes, including items and a wah that the dialog does not
        // show.
        built = nullptr;
    } else {
        // Without an active item the change is kept only when it still holds
        // something of its own (another item, an active wah).
        zoza::Json comparison = built;
        const zoza::Json& wahEffect = comparison.value(mix::wah, zoza::Json());
        // A wah with value -1, or no numeric value, and display off counts as none, so it does not
        // keep the change alive.
        if (wahEffect.is_object() && numberOr(wahEffect, wah::value, -1) == -1 && !flagOr(wahEffect, wah::display, false))
            comparison[mix::wah] = nullptr;
        // Overwritten in the comparison copy only, so the name and flag entered in the dialog have
        // no say in whether the change is kept.
        comparison[mix::tempoName] = "";
        comparison[mix::hideTempo] = true;
        // With a null input and no ticked row the result is null again, even if a tempo name is
        // present.
        if (comparison == defaultChange || input.is_null())
            built = nullptr;
    }
    // Stored before the base accept(), which closes the dialog and emits its signals, so receivers
    // already see the new result.
    result = std::move(built);
    QDialog::accept();
}

} // namespace zoza::dialogs
