#pragma once

// The MIDI import dialog: one row per track of a read MIDI file with its
// import tick, tuning, octave shift, output port and channels and instrument;
// two grids for quantising note starts and lengths. Every change checks that
// the ticked tracks fit their tunings and the channel rules; Import converts
// the file into a fretted score document kept for the caller.

#include "midi_reader.h"
#include "midi_to_score.h"

#include "zoza_json.h"

#include <QDialog>
#include <QSpinBox>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace zoza::dialogs {

// The octave shift box: "Same" for 0, "+2" above, "-2" below.
class MidiImportOctaveSpin : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    ~MidiImportOctaveSpin() override;

    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

class MidiImport : public QDialog
{
public:
    struct TrackRow {
        QPushButton* trackButton = nullptr;
        MidiImportOctaveSpin* octave = nullptr;
        QComboBox* program = nullptr;
        QSpinBox* port = nullptr;
        QSpinBox* channel = nullptr;
        QSpinBox* effectChannel = nullptr;
        QLabel* fitLabel = nullptr;
        QTableWidgetItem* rangeItem = nullptr;
        zoza::Json track;  // the score track this row becomes
        QString fitKey;    // the inputs of the last fit check
        QString fitMessage;
        bool fits = true;
    };

    using Audition = std::function<void(QList<int> pitches, int port, int channel, int program, int bank,
                                        bool octaveDoubling)>;

    MidiImport(zoza::midiImport::MidiFile file, zoza::Json baseDocument, std::array<QStringList, 4> programNames,
               QString settingsFile, QWidget* parent);
    ~MidiImport() override;

    void accept() override;

    zoza::midiImport::MidiFile file;
    zoza::Json baseDocument;
    QString settingsFile;
    std::array<QStringList, 4> programNames;
    QTableWidget* table = nullptr;
    QComboBox* positionGrid = nullptr;
    QComboBox* lengthGrid = nullptr;
    QLabel* status = nullptr;
    QPushButton* importButton = nullptr;
    const zoza::Json* presets = nullptr;
    std::vector<TrackRow> rows;
    bool validating = false;
    Audition audition;
    zoza::Json importedDocument; // null until an import succeeds

    std::vector<zoza::midiImport::ImportTrackSettings> importSettings() const;
    void validate();
    void updateRange(int row);
    void fillPrograms(int row, int program);
    void updateTrackButton(int row);
    QString rowLabel(int row) const;
    // Runs the track properties dialog on the row's track (its tuning, name,
    // colour ...) and takes the result when accepted.
    void editTrack(int row);

  private:
    bool isDrumRow(int row) const;
};

} // namespace zoza::dialogs
