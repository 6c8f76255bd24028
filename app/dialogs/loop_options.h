#pragma once

// The "Play Looped" dialog: which part of the score looped playback repeats
// (the whole song, a bar range or the current selection) and whether it plays
// as a simple loop or as a speed trainer that changes the tempo on every pass.
// The caller reads the widgets after exec(); the dialog stores nothing.

#include "zoza_json_fwd.h"

#include <QDialog>

class QRadioButton;
class QSpinBox;

namespace zoza::dialogs {

class LoopOptions : public QDialog
{
public:
    // currentBar, firstBar and lastBar are 0-based; a negative firstBar or
    // lastBar presets none. mode: 0 whole song, 1 bar range, 2 current
    // selection (offered only when hasSelection).
    LoopOptions(const zoza::Json& song, int currentBar, QWidget* parent, bool speedTrainer, int startPercent,
                int endPercent, int stepPercent, int mode, int firstBar, int lastBar, bool hasSelection);
    ~LoopOptions() override;

    QSpinBox* StartTempoPercent = nullptr;
    QSpinBox* EndTempoPercent = nullptr;
    QSpinBox* TempoStepPercent = nullptr;
    QSpinBox* LoopFirstBar = nullptr; // 1-based
    QSpinBox* LoopLastBar = nullptr;
    QRadioButton* SimpleLoop = nullptr;
    QRadioButton* SpeedTrainer = nullptr;
    QRadioButton* LoopWholeSong = nullptr;
    QRadioButton* LoopBarRange = nullptr;
    QRadioButton* LoopSelection = nullptr;
};

} // namespace zoza::dialogs
