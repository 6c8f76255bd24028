#pragma once

// The bend of a note or, in tremolo-bar mode, the tremolo bar of a beat:
// preset shapes, an amount, and the curve edited by clicks. The working list
// of points lives in a hidden table; the curve editor shows it.

#include "effect_dialog_base.h"

class BendCurvePreview;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QTableWidget;

class BendEffectDialog : public EffectDialogBase
{
public:
    BendEffectDialog(const zoza::Json& effect, bool tremoloBar, QWidget* parent);
    ~BendEffectDialog() override;

    zoza::Json effect() const override;

    // The points of the current preset and amount replace the table.
    void applyPreset();
    void refreshCurve();
    void addPointRow(const zoza::Json& point);
    // The table's points, stably sorted by position.
    zoza::Json tablePoints() const;

    bool tremoloBar = false;
    QComboBox* presetCombo = nullptr;     // "BendPreset", data = BendType
    QDoubleSpinBox* amountSpin = nullptr; // "BendAmount", in whole steps
    QTableWidget* pointTable = nullptr;   // "BendPoints", hidden
    BendCurvePreview* curveView = nullptr; // "BendPreview"
    QListWidget* amountList = nullptr;    // "BendAmounts"
    bool settingUp = true;

private:
    void relabelAmounts();
    void clearRows();
    void curveClicked(int position, int value, bool rightButton);
};
