#pragma once

// The "Tempo" dialog: the song's starting tempo, its name and whether the
// score hides the tempo mark. Tempo changes inside the song belong to the mix
// table; the dialog's help text links there instead.

#include "zoza_json.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace zoza {

class TempoDialog : public QDialog
{
public:
    // song: an object with "tempo", "tempoName" and "hideTempo" (defaults
    // 120, empty and false when absent; a member of the wrong type throws the
    // JSON library's type_error). fontFamily: the notation font's family.
    TempoDialog(const zoza::Json& song, QWidget* parent, QString fontFamily);
    ~TempoDialog() override;

    // The three members as the user left them; then Accepted.
    void accept() override;

    zoza::Json initial;
    QSpinBox* bpmSpin = nullptr;
    QLineEdit* nameEdit = nullptr;
    QCheckBox* hiddenBox = nullptr;
    // "tempo", "tempoName" and "hideTempo"; rewritten on OK.
    zoza::Json result;
    // Set when the user followed the "Mix Table" link (which rejects).
    bool mixTableRequested = false;
};

} // namespace zoza
