#pragma once

// The grace note of a note: fret, dead or not, before or on the beat,
// duration, dynamic and transition, with its own immediate preview toggle.

#include "effect_dialog_base.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QSpinBox;
class QToolButton;

class GraceNoteDialog : public EffectDialogBase
{
public:
    GraceNoteDialog(const zoza::Json& grace, QWidget* parent, int maximumFret, int noteFret);
    ~GraceNoteDialog() override;

    zoza::Json effect() const override;

    // The dynamic step (0 ppp .. 7 fff) of a stored velocity.
    static int dynamicOfVelocity(int velocity);

    QSpinBox* fretSpin = nullptr;
    QButtonGroup* durationGroup = nullptr;   // ids 16, 32, 64
    QButtonGroup* dynamicGroup = nullptr;    // ids 0..7
    QButtonGroup* transitionGroup = nullptr; // ids 0 none, 1 slide, 2 bend, 3 hammer
    QCheckBox* deadBox = nullptr;
    QRadioButton* onBeatRadio = nullptr;
    QToolButton* previewButton = nullptr;
    // Called at once on every change while the preview toggle is on.
    std::function<void(const zoza::Json&)> gracePreview;

private:
    void controlChanged();
};
