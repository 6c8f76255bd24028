#pragma once

// One dialog for three per-string setups of the Tools menu: let ring, palm
// mute and dynamics. The user ticks strings and picks a value per string; the
// value is written into every note on those strings of the cursor track over
// a range of bars, optionally only inside the score view's selection.

#include "zoza_json.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;

namespace zoza::dialogs {

class Range;

class Selector : public QDialog
{
public:
    // `noteKey`: "letRing" or "palmMute" (effect flags) or "velocity".
    Selector(const zoza::Json& song, int track, int bar, QString noteKey, QWidget* parent);
    ~Selector() override;

    // The score view's selection: 0-based ordered bars and ordered ticks.
    // Enables and checks "Selection".
    void setSelection(int firstBar, int lastBar, qint64 firstTick, qint64 lastTick);
    void accept() override;

    zoza::Json song;
    QString noteKey;
    Range* range = nullptr;
    QList<QCheckBox*> stringChecks; // element s - 1 for string s
    QList<QComboBox*> valueBoxes;   // hidden, element s - 1 for string s
    QLabel* errorLabel = nullptr;
    QCheckBox* useSelection = nullptr;
    int selectionFirstBar = -1;
    int selectionLastBar = -1;
    qint64 selectionFirstTick = 0;
    qint64 selectionLastTick = 0;
    zoza::Json result;
};

} // namespace zoza::dialogs
