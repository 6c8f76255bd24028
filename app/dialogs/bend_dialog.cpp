/*
 * Edits a bend or tremolo bar effect as a preset, an amount and a list of points. Three hidden
 * widgets hold the state: the preset combo, the amount spin box and the point table. The visible
 * buttons, amount list and curve write into them through signals or the click callback. Choosing a
 * preset or an amount rebuilds the table from the preset's shape, while a click on the curve
 * changes single points. Each change ends by handing the table's points to the curve, and effect()
 * later reads the same widgets to build the result.
 */
#include "bend_dialog.h"

#include "bend_curve_editor.h"
#include "bend_curves.h"
#include "document_access.h"
#include "screen_fit.h"
#include "settings_paths.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace doc = zoza::doc;

namespace {

// The points (position, value) of a preset for the amount v in quarter tones.
std::vector<std::pair<int, int>> presetShape(int preset, int v)
{
    // Positions run from 0 to 12 over the note. With one step, v = 4, so preset 2 gives (0,0),
    // (6,4), (12,0). The amount itself is positive; downward tremolo shapes negate it here.
    switch (preset) {
    case 1: return {{0, 0}, {6, v}, {12, v}};
    case 2: return {{0, 0}, {6, v}, {12, 0}};
    case 3: return {{0, 0}, {4, v}, {8, 0}, {12, v}};
    case 4: return {{0, v}, {12, v}};
    case 5: return {{0, v}, {12, 0}};
    case 6: return {{0, 0}, {6, -v}, {12, 0}};
    case 7: return {{0, 0}, {12, -v}};
    case 8: return {{0, -v}, {12, 0}};
    case 9: return {{0, 0}, {6, v}, {12, 0}};
    case 10: return {{0, v}, {12, 0}};
    case 11: return {{0, 0}, {12, -v}};
    default: return {{0, 0}, {12, v}};
    }
}

zoza::Json bendPoint(int position, int value, bool vibrato)
{
    return zoza::Json{{doc::typeTag, "BendPoint"},
                      {doc::bendPoint::position, position},
                      {doc::bendPoint::value, value},
                      {doc::bendPoint::vibrato, vibrato}};
}

} // namespace

// The order matters: widgets get their starting values before their signals are connected, and
// settingUp is cleared only once everything applyPreset touches exists. In this body `effect` is
// the parameter, not the method of that name.
BendEffectDialog::BendEffectDialog(const zoza::Json& effect, bool tremoloBar, QWidget* parent)
    : EffectDialogBase(effect, tremoloBar ? QStringLiteral("TremoloBarDialog") : QStringLiteral("BendEffectDialog"),
                       tremoloBar ? QStringLiteral("Tremolo Bar") : QStringLiteral("Bend Type"), parent)
    , tremoloBar(tremoloBar)
{
    enableBox = new QCheckBox(QStringLiteral("Enable effect"));
    enableBox->setObjectName(QStringLiteral("EffectEnabled"));
    enableBox->setChecked(true);
    layout->addWidget(enableBox);
    connect(enableBox, &QCheckBox::toggled, this, [this] { modified = true; });

    auto* columns = new QHBoxLayout;
    auto* presetColumn = new QVBoxLayout;
    auto* amountColumn = new QVBoxLayout;
    auto* curveColumn = new QVBoxLayout;
    columns->addLayout(presetColumn);
    columns->addLayout(amountColumn);
    columns->addLayout(curveColumn, 1);
    layout->addLayout(columns);
    presetColumn->addWidget(new QLabel(tremoloBar ? QStringLiteral("Tremolo bar type") : QStringLiteral("Bend type")));
    amountColumn->addWidget(new QLabel(QStringLiteral("Steps")));

    const bool stored = effect.is_object();
    const QStringList labels = tremoloBar ? QStringList{"Custom", "Dip", "Dive", "Release up", "Inverted dip",
                                                        "Return", "Release down"}
                                          : QStringList{"Custom", "Bend", "Bend and release",
                                                        "Bend, release and bend", "Prebend", "Prebend and release"};
    // Values run parallel to the labels, one number per label. The combo index is only a row; code
    // that needs the preset reads the item's data.
    const QList<int> values = tremoloBar ? QList<int>{0, 6, 7, 8, 9, 10, 11} : QList<int>{0, 1, 2, 3, 4, 5};
    // A stored effect with no readable type falls back to 0, "Custom"; a new one starts as "Dip"
    // or "Bend".
    const int preset = stored ? zoza::enumValueOr(effect.value(doc::bendEffect::type, zoza::Json()), 0)
                              : (tremoloBar ? 6 : 1);
    presetCombo = makeValueCombo(QStringLiteral("BendPreset"), labels, values, preset);

    amountSpin = new QDoubleSpinBox;
    amountSpin->setObjectName(QStringLiteral("BendAmount"));
    amountSpin->setDecimals(2);
    amountSpin->setSuffix(QStringLiteral(" steps"));
    amountSpin->setRange(tremoloBar ? 0.5 : 0.25, tremoloBar ? 6 : 3);
    amountSpin->setSingleStep(tremoloBar ? 0.5 : 0.25);
    // The effect stores hundredths of a step, so 150 shows as 1.50. The clamp can alter an unusual
    // stored amount: 700 becomes 3 in a bend dialog. That is why effect() writes the amount back
    // only after an edit.
    const double amount = (stored ? zoza::enumValueOr(effect, 100) : 100) / 100.0;
    amountSpin->setValue(std::clamp(amount, amountSpin->minimum(), amountSpin->maximum()));
    // These two never enter a layout. The dialog as parent gives them an owner, and hidden they go
    // on serving as the model behind the buttons and the list.
    presetCombo->setParent(this);
    presetCombo->hide();
    amountSpin->setParent(this);
    amountSpin->hide();

    auto* presets = new QButtonGroup(this);
    // Index 0, "Custom", gets no button, so an effect of that type opens with no preset checked.
    for (int index = 1; index < presetCombo->count(); ++index) {
        const int value = presetCombo->itemData(index).toInt();
        auto* button = new BendPresetButton(value);
        button->setText(presetCombo->itemText(index));
        button->setToolTip(presetCombo->itemText(index));
        button->setCheckable(true);
        // The text starts 44 px in and ends 5 px before the edge: long labels
        // widen the button instead of being cut.
        button->setMinimumSize(std::max(180, 49 + button->fontMetrics().horizontalAdvance(button->text())), 29);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setObjectName(QStringLiteral("BendPresetButton%1").arg(value));
        presets->addButton(button, index);
        button->setChecked(index == presetCombo->currentIndex());
        presetColumn->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, index] {
            // Setting the combo to its current index emits nothing, so a second press on the same
            // preset applies it directly; this resets a curve that was changed by hand. Otherwise
            // the index change leads to applyPreset through the connection made further down.
            if (presetCombo->currentIndex() == index)
                applyPreset();
            else
                presetCombo->setCurrentIndex(index);
        });
    }
    presetColumn->addStretch();
    // Keeps the checked button in step with the combo. The ids are combo indexes, not preset
    // numbers.
    connect(presetCombo, &QComboBox::currentIndexChanged, this, [presets](int index) {
        for (QAbstractButton* button : presets->buttons()) {
            const QSignalBlocker quiet(button);
            button->setChecked(presets->id(button) == index);
        }
    });

    amountList = new QListWidget;
    amountList->setObjectName(QStringLiteral("BendAmounts"));
    amountList->setFixedWidth(70);
    amountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Twelve rows cover the whole range: 0.25 to 3 steps for a bend, 0.5 to 6 for the tremolo bar.
    // The text function is given quarter tones, hence 2 * r for the half-step rows.
    for (int r = 1; r <= 12; ++r) {
        auto* item = new QListWidgetItem(tremoloBar ? zoza::bendAmountText(2 * r, false)
                                                    : zoza::bendAmountText(r, true));
        item->setTextAlignment(Qt::AlignCenter);
        amountList->addItem(item);
    }
    // Inverse of the row handler below: 0.75 steps in a bend and 1.5 on the tremolo bar both give
    // row 2.
    auto rowOfAmount = [tremoloBar](double value) {
        return tremoloBar ? roundAway(value * 2) - 1 : roundAway(value * 4) - 1;
    };
    amountList->setCurrentRow(rowOfAmount(amountSpin->value()));
    amountColumn->addWidget(amountList);
    connect(amountList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means that no row is current, which carries no amount.
        if (row >= 0)
            amountSpin->setValue((row + 1) * (this->tremoloBar ? 0.5 : 0.25));
    });
    connect(amountSpin, &QDoubleSpinBox::valueChanged, this, [this, rowOfAmount](double value) {
        // Without the blocker the list would write its own row value back: 1.10 steps in a bend
        // selects row 3, and that row would reset the amount to 1.00.
        const QSignalBlocker quiet(amountList);
        amountList->setCurrentRow(rowOfAmount(value));
    });
    connect(presetCombo, &QComboBox::currentIndexChanged, this, [this] { relabelAmounts(); });
    relabelAmounts();

    curveView = new BendCurvePreview;
    curveView->tremoloBar = tremoloBar;
    curveView->setObjectName(QStringLiteral("BendPreview"));
    curveView->setMinimumSize(320, tremoloBar ? 285 : 245);
    curveColumn->addWidget(curveView, 1);

    pointTable = new QTableWidget(0, 3);
    pointTable->setObjectName(QStringLiteral("BendPoints"));
    pointTable->setHorizontalHeaderLabels({"Position", "Steps", "Vibrato"});
    pointTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    pointTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pointTable->setMinimumHeight(120);
    layout->addWidget(pointTable);
    // Rows connect their signals only after being filled, so loading stored points does not mark
    // the effect as modified.
    if (stored) {
        if (const auto points = effect.find(doc::bendEffect::points); points != effect.end() && points->is_array())
            for (const zoza::Json& point : *points)
                addPointRow(point);
    }

    auto* editRow = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add point"));
    add->setObjectName(QStringLiteral("BendAddPoint"));
    auto* remove = new QPushButton(QStringLiteral("Remove point"));
    remove->setObjectName(QStringLiteral("BendRemovePoint"));
    editRow->addWidget(add);
    editRow->addWidget(remove);
    editRow->addStretch();
    layout->addLayout(editRow);
    // The new point starts at the end of the note with value 0. Another point may already be
    // there; the table accepts duplicates.
    connect(add, &QPushButton::clicked, this, [this] {
        addPointRow(bendPoint(12, 0, false));
        modified = true;
        refreshCurve();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // No current row means nothing is selected to remove.
        if (pointTable->currentRow() < 0)
            return;
        pointTable->removeRow(pointTable->currentRow());
        modified = true;
        refreshCurve();
    });

    connect(presetCombo, &QComboBox::currentIndexChanged, this, [this] { applyPreset(); });
    connect(amountSpin, &QDoubleSpinBox::valueChanged, this, [this] {
        // Records that the amount was chosen in this dialog; effect() checks the mark before
        // replacing a stored amount.
        amountSpin->setProperty("edited", true);
        applyPreset();
    });
    curveView->pointClicked = [this](int position, int value, bool right) { curveClicked(position, value, right); };

    // The table is hidden but stays the only store of the points: the curve gets copies, and
    // effect() reads the rows.
    pointTable->hide();
    add->hide();
    remove->hide();
    // applyPreset returns at once while this flag is set, so it has to be cleared before the call
    // below.
    settingUp = false;
    // An existing effect shows its own points, even when they differ from its preset's shape. Only
    // a null effect is filled from the default preset, which also marks it as modified.
    if (!effect.is_null())
        refreshCurve();
    else
        applyPreset();

    enableBox->hide();
    addEffectButtons();
    // The lookup is by object name; if no button carries it, the restyling is skipped.
    if (auto* listen = findChild<QToolButton*>(QStringLiteral("EffectPreview"))) {
        listen->setText(QStringLiteral("Listen"));
        listen->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/listen.png")));
        listen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The hint goes above the curve once the rest is built.
    auto* hint = new QLabel(QStringLiteral("Click to add/remove points; right-click for vibrato"));
    curveColumn->insertWidget(0, hint);
    resizeWithinScreen(this, {650, tremoloBar ? 390 : 350});
}

BendEffectDialog::~BendEffectDialog() = default;

void BendEffectDialog::relabelAmounts()
{
    const int preset = presetCombo->currentData().toInt();
    // The listed presets go below the starting pitch or come up from below it, so their amounts
    // are shown as negative. Only the labels change: the spin box keeps a positive amount, and
    // presetShape applies the sign to the points.
    const bool down = tremoloBar && (preset == 6 || preset == 7 || preset == 8 || preset == 11);
    const int sign = down ? -1 : 1;
    for (int r = 1; r <= 12; ++r) {
        amountList->item(r - 1)->setText(tremoloBar ? zoza::bendAmountText(sign * 2 * r, false)
                                                    : zoza::bendAmountText(sign * r, true));
    }
}

// Replaces all rows with the preset's shape, so points placed by hand and their vibrato marks are
// lost.
void BendEffectDialog::applyPreset()
{
    if (settingUp)
        return;
    modified = true;
    clearRows();
    const int preset = presetCombo->currentData().toInt();
    // Steps become quarter tones: 1.5 steps give v = 6, and preset 7 then yields (0,0) and
    // (12,-6).
    const int v = roundAway(amountSpin->value() * 4);
    for (const auto& [position, value] : presetShape(preset, v))
        addPointRow(bendPoint(position, value, false));
    refreshCurve();
}

// The removed rows' editors may outlive this call; nameless, they are never
// mistaken for the new rows' editors.
void BendEffectDialog::clearRows()
{
    for (int row = 0; row < pointTable->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            if (QWidget* cell = pointTable->cellWidget(row, column))
                cell->setObjectName(QString());
    pointTable->setRowCount(0);
}

// The curve receives a sorted copy, so every change to the table needs this call before it shows.
void BendEffectDialog::refreshCurve()
{
    curveView->points = tablePoints();
    curveView->update();
}

// Appends at the end whatever the point's position; tablePoints does the ordering. The names carry
// the row number at insertion and are not renumbered when an earlier row is removed.
void BendEffectDialog::addPointRow(const zoza::Json& point)
{
    const int row = pointTable->rowCount();
    pointTable->insertRow(row);
    auto* item = new QTableWidgetItem;
    // The whole original object travels with the row as text, so members this dialog does not edit
    // are still there when tablePoints rebuilds the point.
    item->setData(Qt::UserRole, QString::fromStdString(point.dump()));
    pointTable->setItem(row, 0, item);

    auto* position = new QSpinBox;
    position->setObjectName(QStringLiteral("BendPosition_%1").arg(row));
    position->setRange(0, 12);
    position->setValue(point.is_object() ? intMemberOr(point, doc::bendPoint::position, 0) : 0);
    auto* value = new QDoubleSpinBox;
    value->setObjectName(QStringLiteral("BendValue_%1").arg(row));
    value->setDecimals(2);
    value->setRange(tremoloBar ? -6 : 0, tremoloBar ? 6 : 3);
    value->setSingleStep(tremoloBar ? 0.5 : 0.25);
    const int quarterTones = point.is_object() ? zoza::enumValueOr(point, 0) : 0;
    // Quarter tones become steps, so 6 shows as 1.50. The spin box limits the value to its range:
    // 16 would be 4 steps and becomes 3 in a bend, which is then what tablePoints returns.
    value->setValue(quarterTones * 0.25);
    auto* vibrato = new QCheckBox;
    vibrato->setObjectName(QStringLiteral("BendVibrato_%1").arg(row));
    vibrato->setChecked(zoza::valueVibrato(point, false));
    pointTable->setCellWidget(row, 0, position);
    pointTable->setCellWidget(row, 1, value);
    pointTable->setCellWidget(row, 2, vibrato);
    auto changed = [this] {
        modified = true;
        refreshCurve();
    };
    // Connected after the values are set, so that filling a row neither marks the effect as
    // modified nor redraws the curve once per field.
    connect(position, &QSpinBox::valueChanged, this, changed);
    connect(value, &QDoubleSpinBox::valueChanged, this, changed);
    connect(vibrato, &QCheckBox::toggled, this, changed);
}

// Rebuilds the points from the rows on each call: the stored object first, then the three edited
// members on top. An empty table gives an empty array.
zoza::Json BendEffectDialog::tablePoints() const
{
    std::vector<zoza::Json> points;
    for (int row = 0; row < pointTable->rowCount(); ++row) {
        zoza::Json point;
        const QTableWidgetItem* item = pointTable->item(row, 0);
        // Parsing without exceptions returns a discarded value for bad text; that is not an
        // object, so the next check replaces it with a bare BendPoint.
        if (item && item->data(Qt::UserRole).isValid())
            point = zoza::Json::parse(item->data(Qt::UserRole).toString().toStdString(), nullptr, false);
        if (!point.is_object())
            point = zoza::Json{{doc::typeTag, "BendPoint"}};
        const auto* position = qobject_cast<QSpinBox*>(pointTable->cellWidget(row, 0));
        const auto* value = qobject_cast<QDoubleSpinBox*>(pointTable->cellWidget(row, 1));
        const auto* vibrato = qobject_cast<QCheckBox*>(pointTable->cellWidget(row, 2));
        point[doc::bendPoint::position] = position ? position->value() : 0;
        // Back from steps to quarter tones, rounded because the box allows amounts in between:
        // 1.10 steps become 4.
        point[doc::bendPoint::value] = value ? roundAway(value->value() * 4) : 0;
        point[doc::bendPoint::vibrato] = vibrato && vibrato->isChecked();
        points.push_back(std::move(point));
    }
    // Rows can be in any order, but the curve is drawn in array order. The stable sort keeps
    // points with equal positions in row order, so a vertical jump keeps its direction.
    std::stable_sort(points.begin(), points.end(), [](const zoza::Json& a, const zoza::Json& b) {
        return a.at(doc::bendPoint::position).get<int>() < b.at(doc::bendPoint::position).get<int>();
    });
    return zoza::Json(points);
}

zoza::Json BendEffectDialog::effect() const
{
    // Starts from a copy of the original effect, so members not edited here are carried over.
    zoza::Json bend = initial.is_object() ? initial : zoza::Json{{doc::typeTag, "BendEffect"}};
    setEnumMember(bend, doc::bendEffect::type, "BendType", presetCombo->currentData().toInt());
    bend[doc::bendEffect::points] = tablePoints();
    // An existing effect keeps its stored amount untouched unless it was changed here, which
    // avoids replacing it with the clamped and rounded one on screen. A new effect always gets
    // one.
    if (!initial.is_null() && !amountSpin->property("edited").toBool())
        return bend;
    // Stored in hundredths of a step, unlike the points' quarter tones: 1.25 steps give 125 here
    // but 5 in a point.
    bend[doc::bendEffect::value] = roundAway(amountSpin->value() * 100);
    return bend;
}

// Takes at face value the position and quarter-tone value already snapped by the curve. With a
// point at (6,4), a left click on (6,4) removes it and one on (6,8) moves it to 8; a right click
// anywhere at position 6 toggles its vibrato and leaves the value alone. The chosen preset stays
// as it is, so the new points are stored under that type.
void BendEffectDialog::curveClicked(int position, int value, bool rightButton)
{
    zoza::Json points = tablePoints();
    // Only the position decides the match. If several points share it, the first in sorted order
    // is the one changed.
    auto found = std::find_if(points.begin(), points.end(), [position](const zoza::Json& point) {
        return point.at(doc::bendPoint::position).get<int>() == position;
    });
    if (found == points.end()) {
        // A right click on an empty position adds the point with vibrato already on.
        points.push_back(bendPoint(position, value, rightButton));
    } else if (rightButton) {
        (*found)[doc::bendPoint::vibrato] = !found->value(doc::bendPoint::vibrato, false);
    } else if ((*found)[doc::bendPoint::value] == value) {
        points.erase(found);
    } else {
        (*found)[doc::bendPoint::value] = value;
    }
    // The points are a separate copy, so the rows can be dropped and rebuilt from it. A newly
    // added point lands in the last row, and refreshCurve puts it in order for drawing.
    clearRows();
    for (const zoza::Json& point : points)
        addPointRow(point);
    modified = true;
    refreshCurve();
}
