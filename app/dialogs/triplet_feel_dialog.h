#pragma once

// The triplet feel of a bar, with the "Apply To" choice that extends it to
// the following bars.

#include "effect_dialog_base.h"

class QButtonGroup;
class QComboBox;

class TripletFeelDialog : public EffectDialogBase
{
public:
    // `header`: the bar's measure header (an object).
    TripletFeelDialog(const zoza::Json& header, QWidget* parent);
    ~TripletFeelDialog() override;

    // The opened header with its "tripletFeel" set to the chosen feel.
    zoza::Json effect() const override;

    QComboBox* feelCombo = nullptr;
    // "Apply To": 0 one bar, 1 until the next change (default), 2 until the end.
    QButtonGroup* applyToGroup = nullptr;
};
