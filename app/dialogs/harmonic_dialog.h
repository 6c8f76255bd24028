#pragma once

// The harmonic of a note: artificial (a pitch class and an octave), tapped (a
// right-hand fret), pinch or semi.

#include "effect_dialog_base.h"

class QComboBox;
class QSpinBox;

class HarmonicDialog : public EffectDialogBase
{
public:
    HarmonicDialog(const zoza::Json& harmonic, QWidget* parent, int maximumFret, int tappedFret, int notePitch,
                   int noteFret);
    ~HarmonicDialog() override;

    zoza::Json effect() const override;

    QComboBox* typeCombo = nullptr;   // data 2..5
    QComboBox* pitchCombo = nullptr;  // data: just x 3 + accidental + 1
    QComboBox* octaveCombo = nullptr; // 0 loco, 1 8va, 2 15ma
    QSpinBox* tapFretSpin = nullptr;
};
