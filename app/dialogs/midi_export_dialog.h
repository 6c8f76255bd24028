#pragma once

// The "Export MIDI" dialog: which tracks to write and how each is prepared
// (guitar octave and velocities, split at program changes, controllers
// removed), the drum map for percussion notes and the options kept between
// exports. It only collects choices; the caller reads them after exec().

#include "midi_export.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace zoza {
struct Score;
}

namespace zoza::midiExport {

class ExportMidiDialog : public QDialog
{
public:
    struct TrackChecks {
        QCheckBox* exportBox = nullptr;
        QCheckBox* zororo = nullptr;
        QCheckBox* split = nullptr;
        QCheckBox* clean = nullptr;
    };

    ExportMidiDialog(const zoza::Score& score, const ExportMidiOptions& options, QWidget* parent);
    ~ExportMidiDialog() override;

    // The choices as the caller reads them after exec().
    ExportMidiOptions chosenOptions() const;
    std::vector<bool> exportTicks() const;
    std::vector<TrackExportFlags> trackFlags() const;
    // The chosen drum map, or null for "General MIDI".
    const DrumMap* chosenDrumMap() const;

    QComboBox* drumMapBox = nullptr;
    QCheckBox* splitUnmapped = nullptr;
    QCheckBox* alwaysCleanCC = nullptr;
    QCheckBox* alwaysShreddage = nullptr;
    QCheckBox* alwaysSplitProgramChanges = nullptr;
    QCheckBox* includeMarkers = nullptr;
    std::vector<DrumMap> maps; // in combo order after "General MIDI"
    std::vector<TrackChecks> tracks;
    std::vector<bool> zororoCapable;
    QPushButton* okButton = nullptr;
};

} // namespace zoza::midiExport
