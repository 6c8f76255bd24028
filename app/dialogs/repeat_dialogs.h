#pragma once

// The two small dialogs of a bar's repeat: how often a repeated section is
// played ("repeatClose", the number of repeats, -1 for none) and which passes
// of a repeat play the bar ("repeatAlternative", bit i - 1 for ending i).
// Each edits a copy of one measure header; the owner reads `result` after
// exec() returned Accepted.

#include "zoza_json.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QSpinBox;

namespace zoza {

class RepeatCloseDialog : public QDialog
{
public:
    // header: a measure header; a "repeatClose" that is not an integer
    // throws the JSON library's type_error.
    RepeatCloseDialog(const zoza::Json& header, QWidget* parent);
    ~RepeatCloseDialog() override;

    void accept() override;

    zoza::Json initial;
    QSpinBox* countSpin = nullptr; // plays, 2 at least
    zoza::Json result;
};

class AlternateEndingsDialog : public QDialog
{
public:
    AlternateEndingsDialog(const zoza::Json& header, QWidget* parent);
    ~AlternateEndingsDialog() override;

    // Endings 1..8 as bits 0..7; higher stored bits are dropped.
    void accept() override;

    zoza::Json initial;
    QList<QCheckBox*> endingBoxes; // ending 1 first
    zoza::Json result;
};

} // namespace zoza
