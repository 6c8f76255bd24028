/*
 * Shows a bar's meter and splits its length in eighths over four beam boxes. A new numerator or
 * denominator runs resetBeamGroups, which fills the boxes with the default grouping; a changed
 * beam box runs updateBeamTotal, which compares the sum with the bar and switches OK. While the
 * code itself fills the boxes, the updating flag holds that check back. The constructor connects
 * the signals only after loading the stored meter and beams, or loading would replace the stored
 * groups.
 */
#include "time_signature_dialog.h"

#include "bar_dialog_kit.h"
#include "document_access.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace zoza {

namespace {

namespace ts = zoza::doc::timeSignature;

// Empty or unreadable text gives 0, which updateBeamTotal refuses for either number.
int comboValue(const QComboBox* box)
{
    return box->currentText().toInt(nullptr, 10);
}

} // namespace

TimeSignatureDialog::TimeSignatureDialog(const zoza::Json& measureHeader, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TimeSignatureDialog"));
    setWindowTitle(QStringLiteral("Time Signature"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    layout->addLayout(row);

    auto* meterBox = new QGroupBox(QStringLiteral("Time Signature"), this);
    auto* meterLayout = new QHBoxLayout(meterBox);
    meterLayout->setContentsMargins(10, 10, 10, 10);
    meterLayout->setSpacing(6);
    numeratorBox = new QComboBox(meterBox);
    numeratorBox->setObjectName(QStringLiteral("Numerator"));
    numeratorBox->setAccessibleName(QStringLiteral("Numerator"));
    numeratorBox->setEditable(true);
    numeratorBox->setInsertPolicy(QComboBox::NoInsert);
    // The list ends at 32, but numbers up to 128 can be typed. The validator checks typing only,
    // so a larger stored numerator is still shown, with OK disabled by updateBeamTotal.
    numeratorBox->setValidator(new QIntValidator(1, 128, numeratorBox));
    for (int n = 1; n <= 32; ++n)
        numeratorBox->addItem(QString::number(n));
    numeratorBox->setFixedWidth(60);
    denominatorBox = new QComboBox(meterBox);
    denominatorBox->setObjectName(QStringLiteral("Denominator"));
    denominatorBox->setAccessibleName(QStringLiteral("Denominator"));
    for (const char* value : {"1", "2", "4", "8", "16", "32"})
        denominatorBox->addItem(QString::fromLatin1(value));
    denominatorBox->setFixedWidth(60);
    meterLayout->addWidget(numeratorBox);
    meterLayout->addWidget(new QLabel(QStringLiteral("/"), meterBox));
    meterLayout->addWidget(denominatorBox);
    row->addWidget(meterBox);
    auto* extent = new QVBoxLayout;
    row->addLayout(extent);
    applyToGroup = barDialogs::addApplyToGroup(extent, this, QStringLiteral("MeterExtent"));

    auto* beamBox = new QGroupBox(QStringLiteral("Beam Eighth Notes By"), this);
    auto* beamLayout = new QHBoxLayout(beamBox);
    beamLayout->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            beamLayout->addWidget(new QLabel(QStringLiteral("+"), beamBox));
        beamBoxes[size_t(i)] = new QSpinBox(beamBox);
        beamBoxes[size_t(i)]->setObjectName(QStringLiteral("BeamGroup%1").arg(i + 1));
        beamBoxes[size_t(i)]->setRange(0, 128);
        beamBoxes[size_t(i)]->setFixedWidth(48);
        beamLayout->addWidget(beamBoxes[size_t(i)]);
    }
    beamLayout->addWidget(new QLabel(QStringLiteral("="), beamBox));
    totalLabel = new QLabel(beamBox);
    totalLabel->setObjectName(QStringLiteral("TotalEighthNotes"));
    totalLabel->setMinimumWidth(28);
    beamLayout->addWidget(totalLabel);
    layout->addWidget(beamBox);

    errorLabel = new QLabel(this);
    errorLabel->setWordWrap(true);
    layout->addWidget(errorLabel);
    buttonBox = barDialogs::addDialogButtons(this, layout);

    const zoza::Json& meter = measureHeader.at(zoza::doc::measureHeader::timeSignature);
    numeratorBox->setCurrentText(QString::number(meter.at(ts::numerator).get<int>()));
    const QString denominator =
        QString::number(meter.at(ts::denominator).at(zoza::doc::duration::value).get<int>());
    // A denominator the list does not offer (one read from a file) gets an
    // entry of its own: showing another value would change the meter on OK.
    if (denominatorBox->findText(denominator) < 0)
        denominatorBox->addItem(denominator);
    denominatorBox->setCurrentText(denominator);
    // The defaults go in first, so a meter with no stored beams, or fewer than four, still has a
    // full set; the stored numbers then overwrite them box by box. 4/4 without beams stays at 2,
    // 2, 2, 2.
    resetBeamGroups();
    updating = true;
    const zoza::Json& beams = meter.value(ts::beams, zoza::Json::array());
    for (size_t i = 0; i < beamBoxes.size() && beams.is_array() && i < beams.size(); ++i)
        beamBoxes[i]->setValue(beams.at(i).get<int>());
    updating = false;
    updateBeamTotal();

    connect(numeratorBox, &QComboBox::currentTextChanged, this, [this] { resetBeamGroups(); });
    connect(denominatorBox, &QComboBox::currentTextChanged, this, [this] { resetBeamGroups(); });
    for (QSpinBox* box : beamBoxes) {
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (!updating)
                updateBeamTotal();
        });
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TimeSignatureDialog::~TimeSignatureDialog() = default;

void TimeSignatureDialog::resetBeamGroups()
{
    if (updating)
        return;
    updating = true;
    const int num = comboValue(numeratorBox);
    const int den = comboValue(denominatorBox);
    bool divisible = false;
    int total = 0;
    int group = 2;
    if (den >= 1) {
        // A bar lasts num * 8 / den eighths: 6/8 gives 6 and 5/4 gives 10. 3/16 gives 24 / 16, no
        // whole number, so the boxes go to 0 and are disabled.
        divisible = (num * 8) % den == 0;
        total = divisible ? num * 8 / den : 0;
        group = den == 8 && num % 3 == 0 ? 3 : 2;
    }
    // The first three boxes take a group each, or what is left, and the last takes the rest: 6/8
    // gives 3, 3, 0, 0, while 7/8 gives 2, 2, 2, 1 and 5/4 gives 2, 2, 2, 4.
    for (size_t i = 0; i < beamBoxes.size(); ++i) {
        const int value = i + 1 < beamBoxes.size() ? std::min(group, total) : total;
        beamBoxes[i]->setValue(value);
        total -= value;
        beamBoxes[i]->setEnabled(divisible);
    }
    updating = false;
    // One check of the finished set, since the boxes' own signals were ignored while updating was
    // set.
    updateBeamTotal();
}

void TimeSignatureDialog::updateBeamTotal()
{
    const int num = comboValue(numeratorBox);
    const int den = comboValue(denominatorBox);
    int sum = 0;
    for (const QSpinBox* box : beamBoxes)
        sum += box->value();
    bool ok = false;
    if (den < 1) {
        totalLabel->clear();
    } else {
        // The total may be a fraction: 3/16 shows as 1.5 and 5/32 as 1.25.
        totalLabel->setText(QString::number(double(num) * 8 / den, 'g', 5));
        // The sum counts only when the bar is a whole number of eighths: 4/4 needs 8, while for
        // 3/16 the boxes are ignored and OK stays enabled. The test of den above keeps the
        // remainder and the division from meeting zero.
        ok = num >= 1 && num <= 128 && ((num * 8) % den != 0 || sum == num * 8 / den);
    }
    errorLabel->setText(ok ? QString() : QStringLiteral("Beam groups must add up to the total."));
    errorLabel->setVisible(!ok);
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

} // namespace zoza
