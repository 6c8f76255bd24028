#pragma once

// "Intelligent Scale Detection": ranks the roots and scales that fit the notes
// of a part of the song and hands the chosen pair back through a callback.
// The dialog only reads the song.

#include "zoza_json.h"

#include <QDialog>
#include <QtGlobal>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace zoza::dialogs {

class IntelligentScaleDetection : public QDialog
{
public:
    // Keeps a reference to `song`, which must outlive the dialog; runs one
    // analysis before returning.
    IntelligentScaleDetection(const zoza::Json& song, int track, int bar, QWidget* parent);
    ~IntelligentScaleDetection() override;

    // Recomputes the result list from the scope and the options.
    void analyze();

    struct Selection {
        int firstBar = -1;
        int lastBar = -1;
        int voice = 0;
        qint64 firstTick = 0;
        qint64 lastTick = 0;
        bool allVoices = false;
    };

    const zoza::Json& song;
    std::vector<int> pitchOffsets; // semitones added to track i's pitches
    int track = 0;
    int bar = 0;
    Selection selection;
    QRadioButton* barRange = nullptr;      // "ScaleDetectionBarRange"
    QRadioButton* selectionOnly = nullptr; // "ScaleDetectionSelection"
    QRadioButton* wholeTrack = nullptr;    // "ScaleDetectionWholeTrack"
    QSpinBox* firstBar = nullptr;          // "FirstBar"
    QSpinBox* lastBar = nullptr;           // "LastBar"
    QCheckBox* allTracks = nullptr;        // "ScaleDetectionAllTracks"
    QCheckBox* diatonicOnly = nullptr;     // "ScaleDetectionBasicOnly"
    QTreeWidget* results = nullptr;        // "ScaleDetectionResults"
    QPushButton* setScale = nullptr;
    std::function<void(int root, int scaleIndex)> resultCallback;

private:
    void takeCurrent();
};

} // namespace zoza::dialogs
