/*
 * Two dialogs that each turn one integer field of a measure header into widgets and back. The
 * constructors copy the header into both `initial` and `result` and set the widgets from it.
 * accept() rebuilds `result` from `initial` and overwrites just the edited field, so the other
 * fields pass through unchanged. Cancelling leaves `result` equal to the header passed in.
 */
#include "repeat_dialogs.h"

#include "bar_dialog_kit.h"
#include "document_access.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace zoza {

namespace mh = zoza::doc::measureHeader;

namespace {

// The vertical layout both dialogs start from.
QVBoxLayout* repeatDialogLayout(QDialog* dialog)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 12);
    return layout;
}

} // namespace

RepeatCloseDialog::RepeatCloseDialog(const zoza::Json& header, QWidget* parent)
    : QDialog(parent), initial(header), result(header)
{
    setObjectName(QStringLiteral("RepeatCloseDialog"));
    setWindowTitle(QStringLiteral("Repeat Close"));
    QVBoxLayout* layout = repeatDialogLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Play"), this));
    const int repeats = header.value(mh::repeatClose, -1);
    countSpin = new QSpinBox(this);
    countSpin->setObjectName(QStringLiteral("RepeatCount"));
    // The box shows plays while the header stores repeats, so a stored 3 shows as 4. The upper
    // limit grows with the stored value: 150 gives the range 2 to 151 and is not cut to 99. A
    // missing field reads as -1 and shows as 2.
    countSpin->setRange(2, std::max(repeats + 1, 99));
    countSpin->setValue(std::max(repeats + 1, 2));
    countSpin->setFixedWidth(72);
    row->addWidget(countSpin);
    row->addWidget(new QLabel(QStringLiteral("times"), this));
    layout->addLayout(row);
    barDialogs::addDialogButtons(this, layout);
    // Comes last, because the size hint depends on the widgets already in the layout.
    setFixedSize(sizeHint());
}

RepeatCloseDialog::~RepeatCloseDialog() = default;

void RepeatCloseDialog::accept()
{
    result = initial;
    // Undoes the constructor's + 1. Accepting the untouched 2 of a bar without a repeat stores 1.
    result[mh::repeatClose] = countSpin->value() - 1;
    QDialog::accept();
}

AlternateEndingsDialog::AlternateEndingsDialog(const zoza::Json& header, QWidget* parent)
    : QDialog(parent), initial(header), result(header)
{
    setObjectName(QStringLiteral("AlternateEndingsDialog"));
    setWindowTitle(QStringLiteral("Alternate Ending"));
    QVBoxLayout* layout = repeatDialogLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Alternate Ending"), this);
    auto* grid = new QGridLayout(box);
    grid->setSpacing(12);
    const int bits = header.value(mh::repeatAlternative, 0);
    for (int i = 1; i <= 8; ++i) {
        auto* ending = new QCheckBox(QStringLiteral("%1.").arg(i), box);
        ending->setObjectName(QStringLiteral("AlternateEnding_%1").arg(i));
        // Ending i is bit i - 1: a stored 5 (binary 101) checks endings 1 and 3.
        ending->setChecked((bits >> (i - 1)) & 1);
        // Four boxes to a row: ending 6 lands in row 1, column 1.
        grid->addWidget(ending, (i - 1) / 4, (i - 1) % 4);
        endingBoxes.append(ending);
    }
    layout->addWidget(box);
    barDialogs::addDialogButtons(this, layout);
    setFixedSize(sizeHint());
}

AlternateEndingsDialog::~AlternateEndingsDialog() = default;

void AlternateEndingsDialog::accept()
{
    int mask = 0;
    // The list position is the bit number, so the boxes must stay in the order in which they were
    // appended.
    for (int k = 0; k < endingBoxes.size(); ++k) {
        if (endingBoxes[k]->isChecked())
            mask |= 1 << k;
    }
    result = initial;
    result[mh::repeatAlternative] = mask;
    QDialog::accept();
}

} // namespace zoza
