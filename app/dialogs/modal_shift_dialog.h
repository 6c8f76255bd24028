#pragma once

// "Modal Shift": moves the notes of a scope from one scale to another on the
// same root, degree by degree, then re-fingers every touched track. A live
// label counts the notes the current scale covers; "Detect" fills in root and
// current scale from the music. Remembers its scope and root under
// "ModalShift/" in the settings file.

#include "shift_scope.h"
#include "zoza_json.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace zoza::dialogs {

class ModalShift : public QDialog
{
public:
    // `song`: the song object; `track`, `bar`: the 0-based cursor; the bool
    // is unused; an empty `settingsPath` reads and writes nothing;
    // `notationShifts`: per track, the semitones its notation staff adds.
    ModalShift(const zoza::Json& song, int track, int bar, bool, QWidget* parent, QString settingsPath,
               std::vector<int> notationShifts);
    ~ModalShift() override;

    void setSelectionRange(int firstBar, int lastBar, qint64 firstTick, qint64 lastTick, int voice,
                           bool allVoices);
    // Ignored unless root is 0..11 and scaleIndex indexes the scale library.
    void setCurrentScale(int root, int scaleIndex);
    void refreshMatchCount();
    void done(int r) override;
    void accept() override;

    zoza::Json song;
    QLabel* matchLabel = nullptr;
    std::vector<int> notationShifts;
    int track = 0;
    QComboBox* rootCombo = nullptr;
    QToolButton* currentScaleButton = nullptr;
    QToolButton* targetScaleButton = nullptr;
    QString settingsPath;
    ShiftScope scope;
    zoza::Json result;

private:
    QToolButton* makeScalePicker(const char* objectName, int index);
    void runDetection();
    int shiftOf(int track) const;
};

} // namespace zoza::dialogs
