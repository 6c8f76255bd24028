#pragma once

// The "Mix Table" dialog: the mix table change of one beat. Four items have
// controls (instrument, volume, pan and tempo, each switched on by its box,
// the last three spread over a number of beats, volume and pan optionally on
// all tracks) together with the tempo's name and visibility; the change's
// other items pass through unchanged. "Clear" removes the whole change. The
// caller reads `result` after exec() returns Accepted: the new change, or
// null when the beat is to have none.

#include "zoza_json.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace zoza::dialogs {

class MixTable : public QDialog
{
public:
    // change: the beat's "mixTableChange" (an object, or null for none).
    // patchNames: program names 0..127 of the track's port (possibly fewer).
    // mixState: the values in force at the cursor under "instrument",
    // "volume", "balance" and "tempo", in the items' scales.
    // percussion: offer the drum kits instead of the programs.
    MixTable(const zoza::Json& change, const QStringList& patchNames, QWidget* parent, const zoza::Json& mixState,
             bool percussion);
    ~MixTable() override;

    void accept() override;

    // Row slots, in the order of the change's items; only instrument, volume,
    // balance and tempo have widgets.
    enum Row { Instrument, Volume, Balance, Chorus, Reverb, Phaser, Tremolo, Tempo, RowCount };

    bool cleared = false; // "Clear" was pressed
    zoza::Json input;     // the change handed in

    std::array<QCheckBox*, RowCount> enableBoxes{};
    std::array<QCheckBox*, RowCount> allTracksBoxes{};
    std::array<QSpinBox*, RowCount> valueSpins{};
    std::array<QComboBox*, RowCount> durationCombos{};
    // The rows as shown at construction (pan in the stored scale).
    std::array<int, RowCount> initialValues{};
    std::array<int, RowCount> initialDurations{};
    std::array<bool, RowCount> initialAllTracks{};

    QComboBox* instrumentCombo = nullptr;
    QComboBox* tempoNameCombo = nullptr;
    QCheckBox* hideTempoCheck = nullptr;

    zoza::Json result; // the input until accept() builds the new change
};

} // namespace zoza::dialogs
