#pragma once

// The stroke (brush) of a beat: its speed in six steps and the rasgueado flag.

#include "effect_dialog_base.h"

class QCheckBox;
class QSlider;

class BrushDialog : public EffectDialogBase
{
public:
    // direction: 1 up, 2 down; `rasgueado`: the beat effect's flag.
    BrushDialog(const zoza::Json& stroke, int direction, QWidget* parent, bool rasgueado);
    ~BrushDialog() override;

    zoza::Json effect() const override;

    // The slider step (0..5) of a stored stroke speed.
    static int speedStep(int value);

    int direction = 0;
    QSlider* speedSlider = nullptr;
    QCheckBox* rasgueadoBox = nullptr;
};
