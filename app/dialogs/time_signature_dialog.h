#pragma once

// The "Time Signature" dialog: the meter of a bar as numerator and
// denominator, the grouping of eighth notes under beams (four numbers that
// must add up to the bar's length in eighths) and an "Apply To" extent. It
// produces no JSON: the owner reads the member widgets after exec().

#include "zoza_json_fwd.h"

#include <QDialog>
#include <array>

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace zoza {

class TimeSignatureDialog : public QDialog
{
public:
    // measureHeader: a header with "timeSignature" {"numerator",
    // "denominator": {"value"}, "beams"}.
    TimeSignatureDialog(const zoza::Json& measureHeader, QWidget* parent);
    ~TimeSignatureDialog() override;

    // The default grouping of the current meter: groups of three eighths in
    // x/8 meters whose numerator is a multiple of 3, else of two, the rest in
    // the last box; all boxes disabled when the bar is no whole number of
    // eighths.
    void resetBeamGroups();
    // The total, the error text and the OK button.
    void updateBeamTotal();

    QComboBox* numeratorBox = nullptr;
    QComboBox* denominatorBox = nullptr;
    QButtonGroup* applyToGroup = nullptr;
    std::array<QSpinBox*, 4> beamBoxes{};
    QLabel* totalLabel = nullptr;
    QLabel* errorLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    bool updating = false;
};

} // namespace zoza
