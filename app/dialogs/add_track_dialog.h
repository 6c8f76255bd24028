#pragma once

// The first step of adding a track: an instrument or a drum track, and where
// it goes. The caller reads the two groups' checked ids after exec().

#include <QDialog>

class QButtonGroup;

namespace zoza {

class AddTrackDialog : public QDialog
{
public:
    explicit AddTrackDialog(QWidget* parent);
    ~AddTrackDialog() override;

    QButtonGroup* typeGroup = nullptr;     // 0 "Instrument", 1 "Drums"
    QButtonGroup* positionGroup = nullptr; // 0 "First", 1 "Last", 2 "Before", 3 "After"
};

} // namespace zoza
