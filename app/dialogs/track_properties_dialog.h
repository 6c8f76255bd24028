#pragma once

// The "Track Properties" dialog: a track's name, colour and staves, and for
// instrument tracks its strings and tuning (with the user tuning library),
// frets, capo, the 12-string and short banjo string options and the score
// style options. Percussion tracks get a small form (name, colour, staves).
// It never changes a document: after an accepted exec() `result` holds the
// edited copy of the track. Only the user tuning library is written while it
// is open (tuning_editor.cpp).

#include "stored_library.h"
#include "zoza_json.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace zoza {

class TuningCapoOverlay;
class TuningPitchEdit;
class TuningStringLine;

// The item data of the "Library tunings" box.
inline constexpr int PresetValuesRole = Qt::UserRole;           // compact JSON of the pitches
inline constexpr int PresetLibraryIndexRole = Qt::UserRole + 1; // -2 blank, -1 stock, else library index
inline constexpr int PresetSimulate12Role = Qt::UserRole + 2;
inline constexpr int PresetBanjoRole = Qt::UserRole + 3;
inline constexpr int PresetProgramRole = Qt::UserRole + 4;      // only when the entry names one

class AddTrackPropertiesDialog : public QDialog
{
public:
    // The track must carry every member of the default Track object; one of
    // the wrong kind raises the JSON library's type error. An empty
    // settingsPath means the user's own settings file. isNew: the track is
    // being added (default tuning, colour and program by string count).
    AddTrackPropertiesDialog(const zoza::Json& track, QWidget* parent, QString settingsPath, bool isNew,
                             QStringList programNames);
    ~AddTrackPropertiesDialog() override;

    // Refuses silently (staying open) with a blank name or without any
    // staff; otherwise builds `result` and closes.
    void accept() override;
    void reject() override;

    // The pitches of the shown string rows, top row first.
    zoza::Json tuningValues() const;
    bool is12StringChecked() const;

    void applyStringCount();
    void applyDefaultTuning();
    void fillTuningPresets();
    void addPresetItem(const zoza::Json& entry, int index);
    void syncPresetToTuning();
    void applyPreset(int index);
    void previewTuning();

    // The tuning library (tuning_editor.cpp).
    void editTuning();
    // Applies `changes` to the stored library (see LibraryChanges) and takes
    // the library as it is then; false, with the user told why, when not.
    bool saveTuningLibrary(const LibraryChanges& changes);
    void deleteSavedTuning();
    // True when the stored library text does not parse (checked again on
    // disk): nothing may be saved then. Tells the user the first time.
    bool refuseUnreadableLibrary();

    zoza::Json track;
    QLineEdit* nameEdit = nullptr;
    QComboBox* colourBox = nullptr;
    QComboBox* stringCountBox = nullptr; // null in the percussion form
    QComboBox* presetBox = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* removeButton = nullptr;
    QSpinBox* capoBox = nullptr;
    QSpinBox* fretsBox = nullptr;
    QList<TuningPitchEdit*> pitchBoxes;
    QList<TuningStringLine*> stringLines;
    TuningCapoOverlay* capoOverlay = nullptr;
    std::map<std::string, QCheckBox*> options;
    bool syncing = false;
    bool isNew = false;
    QString settingsPath;
    QStringList programNames;
    zoza::Json library;
    int program = 0;
    zoza::Json result;
    std::function<void(int)> pitchPreview;
    std::function<void(const QList<int>&)> tuningPreview;
    std::function<void()> tuningLibraryChanged;
    // The stored library text could not be read: it is never overwritten,
    // and the user has been told so (once).
    bool libraryUnreadable = false;
    bool libraryWarningShown = false;
};

} // namespace zoza
