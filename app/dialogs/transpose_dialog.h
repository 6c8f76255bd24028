#pragma once

// Moves the pitched notes of a part of the song up or down by semitones, then
// re-fingers every touched track; notes that cannot be placed are octave
// shifted, deleted, or the user goes back to the dialog. Remembers its
// choices under "Transpose/" in the settings file.

#include "shift_scope.h"
#include "zoza_json.h"

#include <QDialog>
#include <QString>

class QSpinBox;

namespace zoza::dialogs {

class Transpose : public QDialog
{
public:
    // `song`: the song object; `track`, `bar`: the 0-based cursor; an empty
    // `settingsFile` reads and writes nothing.
    Transpose(const zoza::Json& song, int track, int bar, QWidget* parent, QString settingsFile);
    ~Transpose() override;

    // The score view's selection (0-based ordered bars, ordered ticks, the
    // cursor voice, whether it covers whole bars).
    void setSelection(int firstBar, int lastBar, qint64 firstTick, qint64 lastTick, int voice, bool wholeBars);
    void done(int r) override;
    void accept() override;

    zoza::Json song;
    int track = 0;
    QString settingsFile;
    ShiftScope scope;
    QSpinBox* semitones = nullptr;
    zoza::Json result;
};

} // namespace zoza::dialogs
