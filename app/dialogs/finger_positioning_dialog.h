#pragma once

// "Automatic Finger Positioning": gives every note of the cursor track in a
// range of bars a new string and fret through the automatic placement.

#include "zoza_json.h"

#include <QDialog>

class QSpinBox;

namespace zoza::dialogs {

class ToolOptions : public QDialog
{
public:
    ToolOptions(const zoza::Json& song, int track, int bar, QWidget* parent);
    ~ToolOptions() override;

    void accept() override;

    zoza::Json song;
    int track = 0;
    QSpinBox* FirstBar = nullptr; // 1-based
    QSpinBox* LastBar = nullptr;
    zoza::Json result;
};

} // namespace zoza::dialogs
