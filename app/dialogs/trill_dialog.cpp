/*
 * Edits a trill's fret and period and builds the changed trill as JSON. The constructor fills the
 * two controls from the given trill, or from defaults when it is not an object, and effect()
 * writes them back over the initial data. The period accepted last is shared by all trill dialogs
 * through a static member.
 */
#include "trill_dialog.h"

#include "document_access.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace doc = zoza::doc;

int TrillDialog::lastTrillPeriod = 16;

TrillDialog::TrillDialog(const zoza::Json& trill, QWidget* parent, int maximumFret, int noteFret)
    : EffectDialogBase(trill, QStringLiteral("TrillDialog"), QStringLiteral("Trill"), parent)
{
    auto* note = new QGroupBox(QStringLiteral("Trill Note"));
    note->setMinimumWidth(270);
    auto* form = new QFormLayout(note);
    layout->addWidget(note);

    // A new trill starts one fret above the note, or on the last fret: note fret 24 with a maximum
    // of 24 gives 24.
    int fret = std::min(noteFret + 1, maximumFret);
    if (trill.is_object()) {
        if (const auto stored = trill.find(doc::trillEffect::fret);
            stored != trill.end() && stored->is_number_integer())
            fret = stored->get<int>();
    }
    fretSpin = new QSpinBox;
    fretSpin->setObjectName(QStringLiteral("TrillFret"));
    fretSpin->setRange(0, maximumFret);
    fretSpin->setValue(fret);
    fretSpin->setMaximumWidth(70);
    form->addRow(QStringLiteral("Fret:"), fretSpin);

    int period = lastTrillPeriod;
    if (trill.is_object())
        period = zoza::enumValueOr(trill.value(doc::trillEffect::duration, zoza::Json()), lastTrillPeriod);
    periodCombo = makeValueCombo(QStringLiteral("TrillDuration"), {"1/16", "1/32", "1/64", "1/128"},
                                 {16, 32, 64, 128}, period);
    addNoteValueSelector(periodCombo, QStringLiteral("Period"));

    // Connected only after both controls have their starting values, so that filling them does not
    // count as a modification.
    connect(fretSpin, &QSpinBox::valueChanged, this, [this] { modified = true; });
    connect(periodCombo, &QComboBox::currentIndexChanged, this, [this] { modified = true; });

    setMinimumWidth(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addDialogButtons();
    fretSpin->setFocus();
    fretSpin->selectAll();
}

TrillDialog::~TrillDialog() = default;

void TrillDialog::accept()
{
    EffectDialogBase::accept();
    lastTrillPeriod = periodCombo->currentData().toInt();
}

zoza::Json TrillDialog::effect() const
{
    // Starting from the opened trill keeps its other members. Likewise, an existing duration
    // object only gets a new value, while a missing one is built afresh.
    zoza::Json trill = initial.is_object() ? initial : zoza::Json{{doc::typeTag, "TrillEffect"}};
    trill[doc::trillEffect::fret] = fretSpin->value();
    const int period = periodCombo->currentData().toInt();
    if (auto duration = trill.find(doc::trillEffect::duration); duration != trill.end() && duration->is_object())
        (*duration)[doc::duration::value] = period;
    else
        trill[doc::trillEffect::duration] = makeDuration(period);
    return trill;
}
