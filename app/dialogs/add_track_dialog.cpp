/*
 * Lays out two radio groups at fixed pixel positions and keeps no state beyond the checked
 * buttons. The constructor does all the work: it gives each button an id within its group, and
 * those ids are the only result a caller reads.
 */
#include "add_track_dialog.h"

#include "track_colour.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

namespace zoza {

AddTrackDialog::AddTrackDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddTrackDialog"));
    setWindowTitle(QStringLiteral("Add a Track"));
    setSmallDialogFont(this, QSize(270, 175));

    typeGroup = new QButtonGroup(this);
    positionGroup = new QButtonGroup(this);

    auto* type = new QGroupBox(QStringLiteral("Type"), this);
    type->setGeometry(12, 9, 130, 57);
    auto* instrument = new QRadioButton(QStringLiteral("Instrument"), type);
    instrument->setObjectName(QStringLiteral("AddTrackInstrument"));
    instrument->setGeometry(8, 17, 114, 17);
    instrument->setChecked(true);
    auto* drums = new QRadioButton(QStringLiteral("Drums"), type);
    drums->setObjectName(QStringLiteral("AddTrackPercussion"));
    drums->setGeometry(8, 35, 114, 17);
    // The group reports a choice by these ids, not by the label, so a label can change freely
    // while the numbers have to stay.
    typeGroup->addButton(instrument, 0);
    typeGroup->addButton(drums, 1);

    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    position->setGeometry(12, 73, 130, 89);
    const char* names[] = {"First", "Last", "Before", "After"};
    for (int id = 0; id < 4; ++id) {
        const QString text = QString::fromLatin1(names[id]);
        auto* button = new QRadioButton(text, position);
        button->setObjectName(QStringLiteral("AddTrack") + text);
        // Rows sit 16 px apart: id 3 starts at 15 + 48 = 63 and ends at 80, inside the 89 px box.
        button->setGeometry(8, 15 + 16 * id, 114, 17);
        // "Last" starts checked, as "Instrument" does above, so neither group reports -1 for an
        // untouched dialog.
        button->setChecked(id == 1);
        positionGroup->addButton(button, id);
    }

    addFixedOkCancelButtons(this, QRect(159, 14, 97, 57), Qt::Vertical);
}

AddTrackDialog::~AddTrackDialog() = default;

} // namespace zoza
