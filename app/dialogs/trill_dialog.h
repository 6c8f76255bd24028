#pragma once

// The trill of a note: the trill fret and the period as a note value.

#include "effect_dialog_base.h"

class QComboBox;
class QSpinBox;

class TrillDialog : public EffectDialogBase
{
public:
    TrillDialog(const zoza::Json& trill, QWidget* parent, int maximumFret, int noteFret);
    ~TrillDialog() override;

    // The base's rule, then the shown period becomes that of the next new trill.
    void accept() override;
    zoza::Json effect() const override;

    QSpinBox* fretSpin = nullptr;
    QComboBox* periodCombo = nullptr;

    // The period accepted last (16 at start): the period of a new trill.
    static int lastTrillPeriod;
};
