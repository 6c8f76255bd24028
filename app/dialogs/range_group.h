#pragma once

// The "Apply to" group that tool dialogs embed: a range of bars, the voices
// and a set of tracks, and the walk over the beats they choose.

#include "zoza_json.h"

#include <QGroupBox>

#include <functional>

class QComboBox;
class QListWidget;
class QSpinBox;

namespace zoza::dialogs {

class Range : public QGroupBox
{
public:
    // `song` is a song object, read once; `track` the cursor track (its item
    // starts checked), `bar` the 0-based cursor bar ("FirstBar" starts there,
    // "LastBar" at the last bar).
    Range(const zoza::Json& song, int track, int bar, QWidget* parent);
    ~Range() override;

    QSpinBox* FirstBar = nullptr;     // "FirstBar", 1-based
    QSpinBox* LastBar = nullptr;      // "LastBar", 1-based
    QListWidget* TrackScope = nullptr; // "TrackScope", one checkable item per track
    QComboBox* VoiceScope = nullptr;  // "VoiceScope": 0 both voices, 1 voice 1, 2 voice 2

    // Calls `visit(beat, track)` for every beat of `song` in the chosen scope:
    // checked tracks in order, bars FirstBar..LastBar, voice 0 then voice 1,
    // beats in order. Bars, voices or beats the song lacks are skipped.
    void forEachBeat(zoza::Json& song, const std::function<void(zoza::Json& beat, int track)>& visit) const;
};

} // namespace zoza::dialogs
